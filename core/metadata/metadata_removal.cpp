// Reading what a note text already carries, and taking one form out.

#include "core/metadata/body_text.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/security/path.hpp"

#include <utility>
#include <vector>

namespace mw {

namespace {

using metadata::indentation;
using metadata::is_blank;

// Matches at any indentation and with anything after the colon, so a nested header and a flow
// mapping on the same line both count.
bool is_header_line(std::string_view line) {
  const std::string_view trimmed = security::trim_white_space(line);
  return !trimmed.empty() && trimmed.starts_with("marblewick:");
}

// Yields at least one line, and a final LF yields an empty last one: "a\n" gives "a" and "". A CR
// stays in its line, and the views live only as long as `text`.
std::vector<std::string_view> split_line_views(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(from));
      return lines;
    }
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
}

ExistingMetadata metadata_from(const std::optional<std::string>& id, const std::vector<std::string>& workspaces,
                               const std::optional<std::string>& alias, bool sync) {
  // The parsers report whether sync is on, the result whether it is off, hence the negation.
  return ExistingMetadata{.id = id, .workspaces = workspaces, .alias = alias, .sync_disabled = !sync};
}

// Inline code spans of one line as [open, close) byte ranges: a run of N
// backticks opens one and the next run of exactly N closes it.
std::vector<std::pair<std::size_t, std::size_t>> code_spans(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '`') {
      ++i;
      continue;
    }
    // The whole run is measured first, since its length decides which later run can close it.
    std::size_t run_end = line.find_first_not_of('`', i);
    if (run_end == std::string_view::npos) run_end = line.size();
    const std::size_t run = run_end - i;
    std::size_t search = run_end;
    std::optional<std::size_t> close;
    while (search < line.size()) {
      const std::size_t next = line.find('`', search);
      if (next == std::string_view::npos) break;
      std::size_t next_end = line.find_first_not_of('`', next);
      if (next_end == std::string_view::npos) next_end = line.size();
      if (next_end - next == run) {
        close = next_end;
        break;
      }
      // A run of another length is content of the span. In "``a`b``" the single backtick at 3 is
      // passed over and the pair at 5 closes, giving the span [0, 7).
      search = next_end;
    }
    if (!close) {
      i = run_end;  // an unmatched run is literal text
      continue;
    }
    spans.emplace_back(i, *close);
    // Scanning resumes behind the closing run, so spans come out in order and do not overlap.
    i = *close;
  }
  return spans;
}

// Describes an open code fence, kept so that a later line can be measured against it.
struct Fence {
  char marker = 0;
  // At least 3 for a fence that fence_of returns.
  std::size_t run = 0;
};

// The fence a line opens or closes: its character and run, when the line's
// text begins with three backticks or three tildes.
std::optional<Fence> fence_of(std::string_view line) {
  // Indentation is ignored, and text after the run, such as a language name, is allowed because an
  // opening fence may have one.
  const std::string_view text = security::trim_white_space(line);
  for (const char marker : {'`', '~'}) {
    if (text.starts_with(std::string(3, marker))) {
      std::size_t run = text.find_first_not_of(marker);
      if (run == std::string_view::npos) run = text.size();
      return Fence{marker, run};
    }
  }
  return std::nullopt;
}

// A closing fence has the same character, at least the same run and nothing behind it. So "```"
// does not close "````", and "```cpp" does not close "```".
bool closes(const Fence& open, std::string_view line) {
  const auto fence = fence_of(line);
  if (!fence || fence->marker != open.marker || fence->run < open.run) return false;
  const std::string_view text = security::trim_white_space(line);
  return security::trim_white_space(text.substr(fence->run)).empty();
}

}  // namespace

namespace frontmatter_injector {

std::optional<std::string> extract_existing_uuid(std::string_view text) {
  if (auto document = ParsedDocument::parse(text)) {
    // The front matter's id wins over a comment's when the document holds both.
    if (document->frontmatter && document->frontmatter->marblewick.id) return document->frontmatter->marblewick.id;
    if (document->html_comment && document->html_comment->meta && document->html_comment->meta->id) {
      return document->html_comment->meta->id;
    }
  }
  // Reached both when the document failed to parse and when it parsed without an id, so broken
  // front matter does not hide an id in a comment.
  if (auto comment = ParsedComment::parse(text); comment && comment->meta && comment->meta->id) {
    return comment->meta->id;
  }
  return std::nullopt;
}

ExistingMetadata extract_existing_metadata(std::string_view text) {
  // The block the notebook writes itself is read without a YAML parser.
  if (auto own = read_own_block(text)) return metadata_from(std::string(own->id), {}, std::nullopt, !own->sync_disabled);
  if (auto document = ParsedDocument::parse(text); document && document->frontmatter) {
    const MarblewickMeta& block = document->frontmatter->marblewick;
    // A block with neither an id nor an enabled value counts as no metadata, and the comment is
    // tried next. All fields come from one form; the two are not mixed.
    if (block.id || block.enabled) return metadata_from(block.id, block.workspaces, block.alias, block.sync);
  }
  if (auto comment = ParsedComment::parse(text); comment && comment->meta) {
    const HtmlCommentMeta& meta = *comment->meta;
    return metadata_from(meta.id, meta.workspaces, meta.alias, meta.sync);
  }
  return {};
}

std::optional<std::string> remove_marblewick_block(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  if (!document || !document->raw_frontmatter) return std::nullopt;
  const std::vector<std::string_view> lines = split_line_views(*document->raw_frontmatter);
  // Checked ahead of the filtering, so a front matter without the block answers none and not an
  // unchanged copy.
  bool has_header = false;
  for (const std::string_view line : lines) has_header = has_header || is_header_line(line);
  if (!has_header) return std::nullopt;

  std::vector<std::string_view> kept;
  // Blank lines seen inside the block, held until the next line shows whether they belong to it or
  // to the keys after it.
  std::vector<std::string_view> held_blanks;
  bool in_block = false;
  std::size_t header_indentation = 0;
  // With "title: x", "marblewick:", "  id: a", "" and "tags: y", the title is kept, the header and
  // its id are dropped, and the blank line is held. "tags: y" stands at the header's depth, so it
  // ends the block and is kept with the blank before it.
  for (const std::string_view line : lines) {
    if (is_header_line(line)) {
      in_block = true;
      header_indentation = indentation(line);
      held_blanks.clear();
    } else if (!in_block) {
      kept.push_back(line);
    } else if (is_blank(line)) {
      held_blanks.push_back(line);
    } else if (indentation(line) <= header_indentation) {
      kept.insert(kept.end(), held_blanks.begin(), held_blanks.end());
      held_blanks.clear();
      kept.push_back(line);
      in_block = false;
    } else {
      // A deeper line proves the block goes on, so the blanks before it were inside and go too.
      // Blanks still held after the last line are dropped as well.
      held_blanks.clear();
    }
  }

  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(kept[i]);
  }
  // Nothing but white space is left, so the delimiters go as well. A remaining YAML comment is
  // enough to keep the front matter.
  if (security::trim_white_space(joined).empty()) return metadata::alone_as_body(std::move(document->body));
  return "---\n" + joined + "\n---\n" + document->body;
}

}  // namespace frontmatter_injector

namespace html_comment_injector {

std::optional<std::string> remove_marblewick_comment(std::string_view text) {
  auto comment = ParsedComment::parse(text);
  if (!comment || !comment->meta || !comment->start || !comment->end) return std::nullopt;
  const std::string_view before = text.substr(0, *comment->start);
  std::string_view after = text.substr(*comment->end);
  while (!after.empty() && (after.front() == '\r' || after.front() == '\n')) after.remove_prefix(1);
  // Without text above the comment the remainder starts at its first line that is not empty, and
  // any white space in front is dropped.
  if (security::trim_white_space(before).empty()) return std::string(after);

  // Trailing white space only: a byte-order mark in front is no white space.
  const std::string_view trimmed = security::trim_white_space(before);
  // The trimmed view is a slice of `before`, so the pointer difference is its offset. For "  x \n"
  // that is 2 plus length 1, keeping "  x" with its leading spaces.
  const std::string_view kept = before.substr(0, static_cast<std::size_t>(trimmed.data() - before.data()) + trimmed.size());
  std::string out(kept);
  // The breaks after the comment were all taken above, so this single LF separates the two parts.
  out.push_back('\n');
  out.append(after);
  return out;
}

// Ranges are gathered first and cut afterwards, so every offset refers to the unchanged text while
// the lines are walked.
std::string strip_all_displaced_marblewick_comments(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::optional<Fence> open_fence;
  std::size_t line_start = 0;
  // The bound includes text.size() so that an empty last line still gets its turn; the loop is
  // left through `last`.
  while (line_start <= text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    const bool last = line_end == std::string_view::npos;
    if (last) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    if (line.ends_with('\r')) line.remove_suffix(1);

    // Fence lines only change the state and are not searched. Inside an open fence, one that does
    // not close it is plain content.
    if (const auto fence = fence_of(line)) {
      if (!open_fence) {
        open_fence = fence;
      } else if (closes(*open_fence, line)) {
        open_fence.reset();
      }
    } else if (!open_fence && indentation(line) < 4) {
      // Reached only outside a fence and below four columns of indentation, where Markdown would
      // begin an indented code block.
      const auto spans = code_spans(line);
      std::size_t from = 0;
      for (;;) {
        const std::size_t at = line.find(html_comment_marker, from);
        if (at == std::string_view::npos) break;
        // Moves past this marker at once, so each `continue` below goes on to the next one and
        // does not find the same one again.
        from = at + 1;
        bool in_code = false;
        for (const auto& [open, close] : spans) in_code = in_code || (at >= open && at < close);
        const std::size_t absolute = line_start + at;
        // A cut may run over several lines, which are still visited. A marker lying inside the
        // previous cut must not start a second, overlapping range.
        if (in_code || (!ranges.empty() && absolute < ranges.back().second)) continue;

        // Only a comment that reads as metadata is cut: prose showing the
        // syntax, or a broken comment, stays as written.
        auto comment = ParsedComment::parse(text.substr(absolute));
        if (!comment || !comment->meta || !comment->end) continue;
        // Spaces and tabs before the comment go with it, but not past the start of its line.
        std::size_t begin = absolute;
        while (begin > line_start && (text[begin - 1] == ' ' || text[begin - 1] == '\t')) --begin;
        std::size_t end = absolute + *comment->end;
        // At most one line break is taken, so a comment alone on its line takes that line with it
        // while blank lines below stay.
        if (text.substr(end).starts_with("\r\n")) {
          end += 2;
        } else if (text.substr(end).starts_with('\n')) {
          end += 1;
        }
        ranges.emplace_back(begin, end);
        if (end > line_start + line.size()) break;  // the rest of this line lies inside the cut
        // Further comments on the same line are looked for behind the cut; `from` counts from the
        // line's start, `end` from the text's.
        from = end - line_start;
      }
    }
    if (last) break;
    line_start = line_end + 1;
  }

  if (ranges.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  // The ranges are ascending and do not overlap, which keeps `begin - copied` from wrapping around
  // in unsigned arithmetic.
  for (const auto& [begin, end] : ranges) {
    out.append(text.substr(copied, begin - copied));
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace html_comment_injector

}  // namespace mw
