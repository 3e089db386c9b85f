/*
 * Turns a line index into a range of UTF-16 offsets and works from there: the edits splice new
 * text into that range, and the caret functions add to its start. Whatever takes a whole text
 * finds its line starts afresh and keeps nothing, so an index holds only for the text it was taken
 * from. The two caret mappings inside a line are inverse in purpose and split off the block prefix
 * the same way, so they must change together.
 */
#include "desktop/views/editor/rendered/rendered_lines.hpp"
#include "desktop/views/editor/rendered/inline_spans.hpp"

#include "core/markdown/inline_rendering.hpp"
#include "core/markdown/line_patterns.hpp"
#include "core/text/utf16.hpp"

#include <cstddef>

namespace mw::views::editor::rendered {
namespace rendered_lines_detail {

// Where line `index` starts and ends (before its LF), if it exists.
struct LineBounds {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<LineBounds> line_bounds(std::u16string_view content, const std::vector<std::size_t>& starts,
                                      std::int64_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= starts.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(index);
  // The next line's start less one leaves out the LF; the last line has none and runs to the end.
  // With "ab", an LF and "cd" the starts are 0 and 3, so the lines span 0 to 2 and 3 to 5.
  const std::size_t end = at + 1 < starts.size() ? starts[at + 1] - 1 : content.size();
  return LineBounds{starts[at], end};
}

std::optional<std::u16string> spliced(std::u16string_view content, std::size_t begin, std::size_t end,
                                      std::u16string_view replacement) {
  if (content.substr(begin, end - begin) == replacement) return std::nullopt;
  return utf16::replaced(content, begin, end, replacement);
}

}  // namespace rendered_lines_detail

std::u16string join_lines(const std::vector<std::u16string>& lines) {
  std::u16string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += u'\n';
    out += lines[i];
  }
  return out;
}

std::optional<std::u16string> replace_line(std::u16string_view content, std::int64_t index, std::u16string_view line) {
  using namespace rendered_lines_detail;
  const auto bounds = line_bounds(content, utf16::line_starts(content), index);
  if (!bounds) return std::nullopt;
  return spliced(content, bounds->begin, bounds->end, line);
}

std::optional<std::u16string> replace_lines(std::u16string_view content, std::int64_t start, std::int64_t end,
                                            std::u16string_view text) {
  using namespace rendered_lines_detail;
  if (end < start) return std::nullopt;
  const std::vector<std::size_t> starts = utf16::line_starts(content);
  const auto first = line_bounds(content, starts, start);
  if (!first) return std::nullopt;
  const std::int64_t last_index = static_cast<std::int64_t>(starts.size()) - 1;
  const auto last = line_bounds(content, starts, end < last_index ? end : last_index);
  // `last` has a value here: `start` is a real line and the cut `end` is not below it. The LF
  // after the last replaced line stays, so an empty `text` leaves one empty line.
  return spliced(content, first->begin, last->end, text);
}

std::int64_t line_start_utf16(std::u16string_view content, std::int64_t line) {
  const auto bounds = rendered_lines_detail::line_bounds(content, utf16::line_starts(content), line);
  return bounds ? static_cast<std::int64_t>(bounds->begin) : -1;
}

std::int64_t cursor_offset_in_content(std::u16string_view content, std::int64_t line, std::int64_t displayed_start) {
  const auto bounds = rendered_lines_detail::line_bounds(content, utf16::line_starts(content), line);
  if (!bounds) return -1;
  return static_cast<std::int64_t>(bounds->begin) +
         cursor_offset_in_line(content.substr(bounds->begin, bounds->end - bounds->begin), displayed_start);
}

std::int64_t cursor_offset_in_line(std::u16string_view line_text, std::int64_t displayed_start) {
  const std::u16string stripped = markdown::patterns::strip_block_prefix(line_text);
  // The length difference is the prefix length because stripping takes units from the front only.
  // In "- **ab**" a caret displayed after the "a" is 3 units into "**ab**", and with the prefix of
  // 2 it lands at 5.
  const auto prefix_length = static_cast<std::int64_t>(line_text.size() - stripped.size());
  if (stripped.empty()) return prefix_length + displayed_start;
  return prefix_length + markdown::displayed_position_to_raw(displayed_start, stripped, *inline_spans(stripped));
}

std::int64_t displayed_in_line(std::u16string_view line_text, std::int64_t offset) {
  const std::u16string stripped = markdown::patterns::strip_block_prefix(line_text);
  const auto prefix_length = static_cast<std::int64_t>(line_text.size() - stripped.size());
  // An offset within the prefix has no displayed counterpart, and subtracting would make it
  // negative.
  if (offset <= prefix_length) return 0;
  if (stripped.empty()) return offset - prefix_length;
  return markdown::raw_to_displayed_position(offset - prefix_length, stripped, *inline_spans(stripped));
}

LastLineTarget last_line_target(std::u16string_view content) {
  const std::vector<std::size_t> starts = utf16::line_starts(content);
  // Needs at least one line start, which even an empty text has; after a final LF the caret is 0.
  const std::size_t last = starts.size() - 1;
  return {static_cast<std::int64_t>(last), static_cast<std::int64_t>(content.size() - starts[last])};
}

}  // namespace mw::views::editor::rendered
