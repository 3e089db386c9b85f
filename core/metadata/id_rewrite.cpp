/*
 * Replaces the id inside a note's metadata by splicing new bytes into the original text, not by
 * writing the document out again. The parser decides which form the note uses; the comment form is
 * serialised again with one field changed, while the front matter form is searched line by line
 * for its id line. Line offsets refer to the whole text, byte-order mark included, so all that
 * lies outside the splice is copied unchanged. The front matter result is parsed again before it
 * is returned.
 */
#include "core/metadata/id_rewrite.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/metadata/byte_order_mark.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/text_lines.hpp"

namespace mw {
namespace {

// Only space and tab count as blank here; a CR is already cut off by the line splitter.
constexpr std::string_view kBlank = " \t";

std::unexpected<Error> fail(std::string message) { return std::unexpected(Error::frontmatter(std::move(message))); }

// One line of the text: where its content lies, its ending not included.
struct RawLine {
  std::size_t start = 0;
  std::size_t length = 0;  // without "\n" and a "\r" before it
};

// Offsets count from the start of `text`, not from `from`. "a\r\nb\n" read from 0 gives {0, 1} and
// {3, 1}; the final line break adds no empty line.
std::vector<RawLine> split_lines(std::string_view text, std::size_t from) {
  std::vector<RawLine> lines;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::size_t length = end - from;
    if (length > 0 && text[from + length - 1] == '\r') --length;
    lines.push_back({from, length});
    from = next;
  }
  return lines;
}

// A tab counts as one column, and a blank line reports its whole length.
std::size_t space_tab_indentation(std::string_view line) {
  const std::size_t first = line.find_first_not_of(kBlank);
  return first == std::string_view::npos ? line.size() : first;
}

bool is_space_tab_blank(std::string_view line) { return line.find_first_not_of(kBlank) == std::string_view::npos; }

bool is_delimiter(std::string_view line) { return metadata::is_delimiter_line(line); }

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The new content of the front matter's one id line, and which line it is.
struct IdLine {
  std::size_t index = 0;
  std::string content;
};

// Finds the block's own id: a flow mapping's "id" pair, or the "id:" line
// among the block's direct children (a nested mapping's "id" is the user's).
std::optional<IdLine> find_id_line(std::string_view text, const std::vector<RawLine>& lines, std::size_t first,
                                   std::size_t last, std::string_view quoted) {
  // Gives a line without its ending, so replacement content built from it carries no line break
  // either.
  const auto content = [&](std::size_t i) { return text.substr(lines[i].start, lines[i].length); };
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view line = content(i);
    const std::size_t indent = space_tab_indentation(line);
    // The first header line decides: every path below returns, so a later one is not looked at.
    if (!line.substr(indent).starts_with("marblewick:")) continue;
    const std::string_view value = trimmed(line.substr(indent + std::string_view("marblewick:").size()));
    if (value.starts_with('{')) {
      // replace_flow_field does not add a key it cannot find, so a mapping without an id has to be
      // turned away here.
      if (!frontmatter_injector::has_yaml_flow_key(value, "id")) return std::nullopt;
      return IdLine{i, frontmatter_injector::replace_flow_field(line, "id", quoted)};
    }
    // The first non-blank line of the block sets the depth of its direct children. If that is 2,
    // an "id:" at depth 4 belongs to a nested mapping and is passed over.
    std::optional<std::size_t> child_indent;
    for (std::size_t j = i + 1; j < last; ++j) {
      const std::string_view child = content(j);
      if (is_space_tab_blank(child)) continue;
      const std::size_t depth = space_tab_indentation(child);
      // A line no deeper than the header is outside the block, so an "id:" from there on is not
      // the block's.
      if (depth <= indent) break;
      if (!child_indent) child_indent = depth;
      if (depth == *child_indent && child.substr(depth).starts_with("id:")) {
        return IdLine{j, std::string(depth, ' ') + "id: " + std::string(quoted)};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

Result<std::string> replace_comment_id(std::string_view text, std::string_view new_id) {
  auto comment = ParsedComment::parse(text);
  // The offsets are checked for presence, order and range before they cut the text; substr throws
  // when its start lies past the end.
  if (!comment || !comment->meta || !comment->start || !comment->end || *comment->start > *comment->end ||
      *comment->end > text.size()) {
    return fail("failed to update HTML comment metadata");
  }
  HtmlCommentMeta meta = *comment->meta;
  // The other fields are those the parser read, so they are written back with their values.
  meta.id = std::string(new_id);
  auto written = ParsedComment::serialize(meta);
  if (!written) return fail("failed to update HTML comment metadata");
  std::string out(text.substr(0, *comment->start));
  out += *written;
  out += text.substr(*comment->end);
  return out;
}

}  // namespace

Result<std::string> replace_note_id(std::string_view text, std::string_view new_id) {
  auto document = ParsedDocument::parse(text);
  if (!document) {
    // An error may have no message text, in which case the pointer is null and its display form is
    // used.
    const std::string* message = document.error().text();
    return fail("failed to parse file: " + (message ? *message : document.error().display()));
  }
  // The comment form is tried first and is final: once the parser reports a comment, the front
  // matter is not searched.
  if (document->html_comment) return replace_comment_id(text, new_id);
  if (!document->frontmatter) return fail("file does not contain marblewick metadata");

  // The length of what precedes the first line. With a UTF-8 byte-order mark this is 3, so the
  // opening delimiter is recognised while offsets still fit `text`.
  const std::size_t after_mark = text.size() - metadata::without_byte_order_marks(text).size();
  const std::vector<RawLine> lines = split_lines(text, after_mark);
  const auto content = [&](std::size_t i) { return text.substr(lines[i].start, lines[i].length); };
  std::size_t closing = 1;
  while (closing < lines.size() && !is_delimiter(content(closing))) ++closing;
  // The empty test comes first, as content(0) would otherwise index an empty vector. Reaching the
  // end of the lines means no closing delimiter was found.
  if (lines.empty() || !is_delimiter(content(0)) || closing >= lines.size()) {
    return fail("failed to update frontmatter metadata");
  }
  // Looked for separately so that a note without the block gets a different error from a block
  // whose id line cannot be found.
  bool has_block = false;
  for (std::size_t i = 1; i < closing && !has_block; ++i) {
    has_block = content(i).substr(space_tab_indentation(content(i))).starts_with("marblewick:");
  }
  if (!has_block) return fail("file does not contain marblewick metadata");

  const std::string quoted = frontmatter_injector::escape_yaml_string(new_id);
  const auto id_line = find_id_line(text, lines, 1, closing, quoted);
  if (!id_line) return fail("failed to update frontmatter metadata");
  const RawLine& replaced = lines[id_line->index];
  std::string out(text.substr(0, replaced.start));
  out += id_line->content;
  // The stored length leaves out the ending, so this copy begins with the line's own LF or CR LF.
  out += text.substr(replaced.start + replaced.length);

  // Only a text that reads back with the new id is offered.
  auto reread = ParsedDocument::parse(out);
  if (!reread || reread->marblewick_id() != std::optional<std::string>(new_id)) {
    return fail("failed to update frontmatter metadata");
  }
  return out;
}

}  // namespace mw
