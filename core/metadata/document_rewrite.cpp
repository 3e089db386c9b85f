#include "core/metadata/body_text.hpp"
#include "core/metadata/extra_fields.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/security/path.hpp"
#include "core/text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace mw {

namespace {

// How much of the blank run after a comment goes with it: all of it (what
// an editor shows), or only the separator an injector writes below a new
// comment, at most two line feeds (a copy keeps the text's own blank lines).
constexpr std::size_t whole_run = static_cast<std::size_t>(-1);
constexpr std::size_t separator_only = 2;

// The body after the comment and the line breaks that follow it; nothing
// when the comment's end does not lie on a character of the body.
std::optional<std::string> after_comment(const ParsedDocument& document, std::size_t breaks = whole_run) {
  const std::optional<std::size_t>& end = document.html_comment->end;
  if (!end || !utf8::is_boundary(document.body, *end)) return std::nullopt;
  std::size_t from = *end;
  const auto is_break = [&](char c) { return c == '\n' || (breaks == whole_run && c == '\r'); };
  for (std::size_t taken = 0; taken < breaks && from < document.body.size() && is_break(document.body[from]); ++taken) {
    ++from;
  }
  return document.body.substr(from);
}

std::string name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quote_yaml_string(names[i]);
  }
  return out + "]";
}

std::string with_block(const std::vector<std::string>& lines, std::string_view body) {
  return "---\n" + fmt::format("{}", fmt::join(lines, "\n")) + "\n---\n" + std::string(body);
}

// The title and the user's own keys; the user's lines are kept for a key
// the writer would change. None when the keys' values, their aliases
// expanded, are too large to write and check.
std::optional<std::vector<std::string>> outer_lines(const ParsedDocument& document) {
  std::vector<std::string> lines;
  const Frontmatter& block = *document.frontmatter;
  if (block.title) lines.push_back("title: " + quote_yaml_string(*block.title));
  if (!metadata::push_extra_fields_verified(lines, block.extra_fields, document.raw_frontmatter)) return std::nullopt;
  return lines;
}

enum class SyncLine { always, when_false };

Error not_read_back(std::string_view why) {
  return Error::frontmatter(fmt::format("rebuilt metadata would not read back: {}", why));
}

bool same_block(const MarblewickMeta& a, const MarblewickMeta& b) {
  return a.enabled == b.enabled && a.id == b.id && a.workspaces == b.workspaces && a.sync == b.sync &&
         a.alias == b.alias && a.tags == b.tags;
}

bool same_keys(const Frontmatter& a, const Frontmatter& b) {
  if (a.extra_fields.size() != b.extra_fields.size()) return false;
  for (auto x = a.extra_fields.begin(), y = b.extra_fields.begin(); x != a.extra_fields.end(); ++x, ++y) {
    if (x->first != y->first) return false;
  }
  return true;
}

// Each of the user's entries was checked alone; only the whole text tells
// whether the note keeps its id and every key.
Result<std::string> read_back(std::string text, const ParsedDocument& before, const MarblewickMeta& meta) {
  const Result<ParsedDocument> again = ParsedDocument::parse(text);
  if (!again) return std::unexpected(not_read_back(again.error().display()));
  if (!again->frontmatter) return std::unexpected(not_read_back("no front matter"));
  const Frontmatter& block = *again->frontmatter;
  if (block.marblewick.id != meta.id) return std::unexpected(not_read_back("the note id would change"));
  if (!same_block(block.marblewick, meta)) return std::unexpected(not_read_back("the marblewick block would differ"));
  if (before.frontmatter) {
    if (block.title != before.frontmatter->title) return std::unexpected(not_read_back("the title would change"));
    if (!same_keys(block, *before.frontmatter)) return std::unexpected(not_read_back("a key would be lost"));
  } else if (block.title || !block.extra_fields.empty()) {
    return std::unexpected(not_read_back("keys would be added"));
  }
  if (again->body != before.body) return std::unexpected(not_read_back("the body would change"));
  return text;
}

// The id as the block's own line writes it, in its quotes, when that line
// says `id` so: a rewrite of the block keeps the user's form of it.
std::string written_id(const ParsedDocument& document, const std::string& id) {
  if (document.raw_frontmatter) {
    std::string_view rest = *document.raw_frontmatter;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      // A key of the block below "marblewick:", indented.
      if (line.empty() || (line.front() != ' ' && line.front() != '\t')) continue;
      line = security::trim_white_space(line);
      if (!line.starts_with("id:")) continue;
      const std::string_view value = security::trim_white_space(line.substr(3));
      for (const char quote : {'"', '\''}) {
        if (value.size() == id.size() + 2 && value.front() == quote && value.back() == quote &&
            value.substr(1, id.size()) == id) {
          return std::string(value);
        }
      }
    }
  }
  return quote_yaml_string(id);
}

Result<std::string> rebuild_frontmatter(const ParsedDocument& document, const MarblewickMeta& meta, SyncLine sync_line) {
  std::optional<std::vector<std::string>> outer = outer_lines(document);
  if (!outer) return std::unexpected(not_read_back("its values are too large to check once their aliases are expanded"));
  std::vector<std::string>& lines = *outer;
  std::vector<std::string> inner;
  if (meta.enabled) inner.emplace_back("  enabled: true");
  if (meta.id) inner.push_back("  id: " + written_id(document, *meta.id));
  if (!meta.workspaces.empty()) inner.push_back("  workspaces: " + name_list(meta.workspaces));
  if (sync_line == SyncLine::always) {
    inner.emplace_back(meta.sync ? "  sync: true" : "  sync: false");
  } else if (!meta.sync) {
    inner.emplace_back("  sync: false");
  }
  if (meta.alias) inner.push_back("  alias: " + quote_yaml_string(*meta.alias));
  if (!meta.tags.empty()) inner.push_back("  tags: " + name_list(meta.tags));

  if (inner.empty()) {
    lines.emplace_back("marblewick: {}");
  } else {
    lines.push_back("marblewick:\n" + fmt::format("{}", fmt::join(inner, "\n")));
  }
  return read_back(with_block(lines, document.body), document, meta);
}

// A document without metadata gets a block holding one field.
Result<std::string> new_block(const ParsedDocument& document, std::string line, const MarblewickMeta& meta) {
  return read_back("---\nmarblewick:\n  " + line + "\n---\n" + document.body, document, meta);
}

bool same_meta(const HtmlCommentMeta& a, const HtmlCommentMeta& b) {
  return a.enabled == b.enabled && a.id == b.id && a.workspaces == b.workspaces && a.sync == b.sync &&
         a.alias == b.alias;
}

// A front matter put above a comment would hide it, and the note's id with
// it, from every later read; so the comment itself is rewritten in its
// place, and only when it then reads back as `meta`.
Result<std::string> rewrite_comment(const ParsedDocument& document, const HtmlCommentMeta& meta) {
  const ParsedComment& comment = *document.html_comment;
  const std::string& body = document.body;
  if (!comment.start || !comment.end || *comment.start > *comment.end || *comment.end > body.size() ||
      (comment.raw && body.compare(*comment.start, *comment.end - *comment.start, *comment.raw) != 0)) {
    return std::unexpected(not_read_back("the comment cannot be placed"));
  }
  Result<std::string> written = ParsedComment::serialize(meta);
  if (!written) return std::unexpected(std::move(written.error()));
  std::string out = body.substr(0, *comment.start) + *written + body.substr(*comment.end);

  const Result<ParsedDocument> reread = ParsedDocument::parse(out);
  if (!reread) return std::unexpected(not_read_back(reread.error().display()));
  if (!reread->html_comment || !reread->html_comment->meta || !same_meta(*reread->html_comment->meta, meta)) {
    return std::unexpected(not_read_back("the comment would not hold the new metadata"));
  }
  return out;
}

// A front matter too large to write anew loses its product block's lines
// instead, the user's own lines kept as they are; when what is left would
// still read with an id, only the body is kept.
std::string without_block_lines(std::string_view text, const ParsedDocument& document) {
  if (auto removed = frontmatter_injector::remove_marblewick_block(text)) {
    const Result<ParsedDocument> again = ParsedDocument::parse(*removed);
    if (again && !again->marblewick_id()) return std::move(*removed);
  }
  return metadata::alone_as_body(document.body);
}

}  // namespace

bool ParsedDocument::hides_frontmatter() const {
  if (!frontmatter) return false;
  const Frontmatter& block = *frontmatter;
  return !block.title && block.extra_fields.empty() && block.marblewick.tags.empty() && !block.marblewick.alias;
}

bool ParsedDocument::hides_comment() const {
  return !frontmatter && html_comment && html_comment->meta && !html_comment->meta->alias;
}

std::string ParsedDocument::display_content() const {
  if (hides_frontmatter()) return body;
  if (frontmatter) return "---\n" + raw_frontmatter.value_or("") + "\n---\n" + body;
  if (hides_comment()) return after_comment(*this).value_or(body);
  return body;
}

std::string ParsedDocument::restore_hidden_metadata(std::string_view edited) const {
  if (hides_frontmatter() && raw_frontmatter) return "---\n" + *raw_frontmatter + "\n---\n" + std::string(edited);
  if (hides_comment() && html_comment->raw) {
    std::string out = *html_comment->raw;
    if (!edited.starts_with('\n')) out += '\n';
    return out + std::string(edited);
  }
  return std::string(edited);
}

Result<std::string> ParsedDocument::rebuild_with_sync(bool sync) const {
  if (frontmatter) {
    MarblewickMeta meta = frontmatter->marblewick;
    meta.sync = sync;
    return rebuild_frontmatter(*this, meta, SyncLine::always);
  }
  if (html_comment && html_comment->meta) {
    HtmlCommentMeta meta = *html_comment->meta;
    meta.sync = sync;
    return rewrite_comment(*this, meta);
  }
  return new_block(*this, std::string("sync: ") + (sync ? "true" : "false"), MarblewickMeta{.sync = sync});
}

Result<std::string> ParsedDocument::rebuild_with_workspaces(const std::vector<std::string>& workspaces) const {
  if (frontmatter) {
    MarblewickMeta meta = frontmatter->marblewick;
    meta.workspaces = workspaces;
    return rebuild_frontmatter(*this, meta, SyncLine::when_false);
  }
  if (html_comment && html_comment->meta) {
    HtmlCommentMeta meta = *html_comment->meta;
    meta.workspaces = workspaces;
    return rewrite_comment(*this, meta);
  }
  if (workspaces.empty()) return body;
  return new_block(*this, "workspaces: " + name_list(workspaces), MarblewickMeta{.workspaces = workspaces});
}

Result<std::string> ParsedDocument::rebuild_with_tags(const std::vector<std::string>& tags) const {
  if (frontmatter) {
    MarblewickMeta meta = frontmatter->marblewick;
    meta.tags = tags;
    return rebuild_frontmatter(*this, meta, SyncLine::when_false);
  }
  // The comment form has no tags, and a block above it would hide it.
  if (html_comment || tags.empty()) return body;
  return new_block(*this, "tags: " + name_list(tags), MarblewickMeta{.tags = tags});
}

namespace frontmatter {

std::string strip_marblewick_metadata(std::string_view text) {
  const Result<ParsedDocument> document = ParsedDocument::parse(text);
  if (!document) return std::string(text);
  if (document->frontmatter) {
    const std::optional<std::vector<std::string>> lines = outer_lines(*document);
    if (!lines) return without_block_lines(text, *document);
    if (lines->empty()) return metadata::alone_as_body(document->body);
    return with_block(*lines, document->body);
  }
  if (document->html_comment) return after_comment(*document, separator_only).value_or(document->body);
  return document->body;
}

namespace {

bool carries_product_block(const ParsedDocument& document) {
  return document.frontmatter && (document.frontmatter->marblewick.id || document.frontmatter->marblewick.enabled);
}

bool carries_note_comment(const ParsedDocument& document) {
  if (document.frontmatter || !document.html_comment || !document.html_comment->meta) return false;
  const HtmlCommentMeta& meta = *document.html_comment->meta;
  return meta.id || meta.enabled;
}

// How far a note's metadata reaches from the start of `text`, a normalised
// body, as ParsedDocument::parse would find it there: a front matter
// carrying a product block, or a comment carrying a note's id or `enabled`
// with the one line feed after it; 0 for neither. Reads no further than the
// block or comment (or, for a block that never closes, the text once).
std::size_t metadata_at_start(std::string_view text) {
  const std::string_view unmarked = metadata::without_byte_order_marks(text);
  const std::size_t marks = text.size() - unmarked.size();
  if (unmarked.starts_with("---")) {
    for (std::size_t close = unmarked.find("\n---", 3); close != std::string_view::npos;
         close = unmarked.find("\n---", close + 1)) {
      const std::size_t feed = unmarked.find('\n', close + 1);
      const std::size_t line_end = feed == std::string_view::npos ? unmarked.size() : feed;
      if (!metadata::is_delimiter_line(unmarked.substr(close + 1, line_end - close - 1))) continue;
      const std::string_view head = unmarked.substr(0, feed == std::string_view::npos ? unmarked.size() : feed + 1);
      const Result<ParsedDocument> block = ParsedDocument::parse(head);
      if (!block || !carries_product_block(*block) || !head.ends_with(block->body)) return 0;
      return marks + head.size() - block->body.size();
    }
    return 0;
  }
  const std::string_view rest = security::trim_leading_white_space(unmarked);
  if (!rest.starts_with(html_comment_marker)) return 0;
  const std::size_t at = text.size() - rest.size();
  const Result<ParsedComment> comment =
      ParsedComment::parse(text.substr(0, std::min(text.size(), at + max_html_comment_bytes)));
  if (!comment || !comment->meta || !comment->end || !(comment->meta->id || comment->meta->enabled)) return 0;
  std::size_t end = *comment->end;
  if (end < text.size() && text[end] == '\n') ++end;
  return end;
}

// `text` without the copies of a note's metadata it opens with.
std::string without_metadata_copies(std::string_view text) {
  while (const std::size_t taken = metadata_at_start(text)) text.remove_prefix(taken);
  return std::string(text);
}

}  // namespace

bool opens_with_own_block(std::string_view content) {
  const Result<ParsedDocument> document = ParsedDocument::parse(content);
  return document && document->frontmatter && !carries_product_block(*document);
}

std::string body_below_metadata(const ParsedDocument& document) {
  if (document.frontmatter || !document.html_comment) return without_metadata_copies(document.body);
  // Only the line feed a note's comment is written with goes with it: the
  // text's own blank lines are its own.
  const std::optional<std::string> below = after_comment(document, 1);
  return without_metadata_copies(below ? *below : document.body);
}

std::string synced_body(std::string_view content) {
  Result<ParsedDocument> document = ParsedDocument::parse(content);
  if (document && (carries_product_block(*document) || carries_note_comment(*document))) {
    return body_below_metadata(*document);
  }
  return std::string(content);
}

}  // namespace frontmatter

}  // namespace mw
