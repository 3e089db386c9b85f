/*
 * Edits a note's Markdown for an editor: each operation takes the whole text with offsets or a
 * line index and returns the new text, a cursor and sometimes a selection. Offsets are counted in
 * characters as CharacterOffsets cuts them, while the cutting and splicing is done in UTF-16
 * units, so most operations convert on the way in and add up character lengths on the way out.
 * Inline toggles work on a selection, block toggles on every line a selection touches, and the
 * remaining edits on one line named by index. apply_toolbar_action picks the operation for a
 * button, and the _utf16 variant wraps it for callers that count in UTF-16 units. No state is kept
 * between calls.
 */
#include "core/markdown/formatter.hpp"

#include "core/markdown/line_patterns.hpp"
#include "core/text/graphemes.hpp"
#include "core/text/utf16.hpp"

#include <algorithm>
#include <utility>

namespace mw::markdown::formatter {
namespace formatter_detail {

// A UTF-16 text cut into characters, with the views each operation needs.
struct Characters {
  // A view, not a copy: the string behind it must stay alive and unchanged while slices are in
  // use.
  std::u16string_view text;
  CharacterOffsets offsets;

  explicit Characters(std::u16string_view t) : text(t), offsets(t) {}

  [[nodiscard]] std::size_t count() const noexcept { return offsets.count(); }
  // An index past the last character is clamped by utf16_offset, so at(count()) and anything
  // beyond it give the same end position.
  [[nodiscard]] std::size_t at(std::size_t index) const noexcept { return offsets.utf16_offset(index); }
  // Characters [begin, end).
  [[nodiscard]] std::u16string_view slice(std::size_t begin, std::size_t end) const noexcept {
    // begin must not exceed end, since the length is an unsigned difference. Ends beyond the last
    // character are cut back to it, which makes character(count()) an empty view.
    return text.substr(at(begin), at(end) - at(begin));
  }
  [[nodiscard]] std::u16string_view character(std::size_t index) const noexcept { return slice(index, index + 1); }
};

// An offset from a caller, as a position in a string of `count` characters.
std::size_t clamp_offset(std::int64_t offset, std::size_t count) noexcept {
  // Zero and negative offsets both land at the start, so the cast to an unsigned type below sees
  // positive values only.
  if (offset <= 0) return 0;
  return std::min(static_cast<std::size_t>(offset), count);
}

// Segments the whole text on each call, so its cost grows with the text. The signed result lets
// callers mix it with cursor arithmetic.
std::int64_t signed_length(std::u16string_view text) { return static_cast<std::int64_t>(character_count(text)); }

// The shared way out when there is nothing to edit: the text passes through and no selection is
// reported.
FormatResult unchanged(std::u16string content, std::int64_t cursor) {
  return {std::move(content), cursor, std::nullopt};
}

// The answer to a line index that names no line.
FormatResult unchanged_at_end(std::u16string content) {
  // Measured before the move below, which hands the string away.
  const std::int64_t end = signed_length(content);
  return unchanged(std::move(content), end);
}

// A character that is one tab or space separator alone: a space carrying a
// combining mark is something the reader sees.
bool is_horizontal_space_character(std::u16string_view character) {
  if (character.empty()) return false;
  if (character.size() == 1) return patterns::is_horizontal_space(character.front());
  // Beyond the 16-bit range a character is a surrogate pair, joined here into its code point: D83D
  // DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (character.size() == 2 && utf16::is_high_surrogate(character[0]) && utf16::is_low_surrogate(character[1])) {
    return patterns::is_horizontal_space(0x10000 + ((static_cast<char32_t>(character[0]) - 0xD800) << 10) +
                                         (static_cast<char32_t>(character[1]) - 0xDC00));
  }
  // Whatever is left has several code units that are not one surrogate pair, such as a space
  // followed by a combining mark, and counts as visible.
  return false;
}

// True for empty text as well, since the loop then finds no character to object to.
bool is_blank(std::u16string_view text) {
  const Characters chars(text);
  for (std::size_t i = 0; i < chars.count(); ++i) {
    if (!is_horizontal_space_character(chars.character(i))) return false;
  }
  return true;
}

// `text` begins and ends with `marker`, whole characters, and neither end
// doubles its first character: "**a**" in "**", but "***a***" neither in
// "**" nor in "*", and "****" not in "**".
bool is_wrapped(std::u16string_view text, std::u16string_view marker) {
  // With no marker there is no first character to compare, and the index n - m - 1 below could
  // drop under zero.
  if (marker.empty()) return false;
  const Characters chars(text);
  const Characters marker_chars(marker);
  const std::size_t m = marker_chars.count();
  const std::size_t n = chars.count();
  // The two markers may not share characters: "***" has 3 characters and cannot hold "**" twice,
  // which takes 4.
  if (n < 2 * m) return false;
  if (chars.slice(0, m) != marker || chars.slice(n - m, n) != marker) return false;
  const std::u16string_view first = marker_chars.character(0);
  // Looks at the neighbour just inside each marker. For "****" and "**", character 2 is again an
  // asterisk, so the text counts as a bare run and not as an empty pair.
  return chars.character(m) != first && chars.character(n - m - 1) != first;
}

// `text` without the first and the last `marker`, once is_wrapped() holds.
std::u16string_view inner_text(std::u16string_view text, std::u16string_view marker) {
  // Counts in UTF-16 units, which is right because is_wrapped() has matched both ends against the
  // marker unit for unit.
  return text.substr(marker.size(), text.size() - 2 * marker.size());
}

// One line of a selection that spans lines: its white space kept in front,
// then unwrapped or wrapped alone.
std::u16string toggle_line(std::u16string_view line, std::u16string_view marker) {
  const Characters chars(line);
  // begin and end close in on the visible part of the line. The second loop stops at begin, so a
  // line of white space alone ends with both equal.
  std::size_t begin = 0;
  while (begin < chars.count() && is_horizontal_space_character(chars.character(begin))) ++begin;
  std::size_t end = chars.count();
  while (end > begin && is_horizontal_space_character(chars.character(end - 1))) --end;
  // A blank line inside the selection comes back as it was, so no empty marker pairs appear
  // between paragraphs.
  if (begin == end) return std::u16string(line);
  const std::u16string_view leading = chars.slice(0, begin);
  const std::u16string_view trimmed = chars.slice(begin, end);
  std::u16string out(leading);
  // Judged on the trimmed text, so an indented "  **a**" is still recognised and becomes "  a".
  if (is_wrapped(trimmed, marker)) {
    // The trailing white space goes with the markers.
    out += inner_text(trimmed, marker);
  } else {
    out += marker;
    out += chars.slice(begin, chars.count());
    out += marker;
  }
  return out;
}

// The note's lines: where each starts and ends, in UTF-16 and in
// characters. The end is the position before the line's LF.
struct NoteLines {
  Characters chars;
  // Sorted ascending, one entry per line; holding() relies on the order for its binary search.
  std::vector<std::size_t> starts;  // UTF-16

  explicit NoteLines(std::u16string_view text) : chars(text), starts(utf16::line_starts(text)) {}

  [[nodiscard]] std::size_t count() const noexcept { return starts.size(); }
  [[nodiscard]] std::size_t begin(std::size_t line) const noexcept { return starts[line]; }
  [[nodiscard]] std::size_t end(std::size_t line) const noexcept {
    // A line ends one unit before the next one starts, which leaves the LF out. The last line has
    // no successor and runs to the end of the text.
    return line + 1 < starts.size() ? starts[line + 1] - 1 : chars.text.size();
  }
  [[nodiscard]] std::u16string_view text(std::size_t line) const noexcept {
    return chars.text.substr(begin(line), end(line) - begin(line));
  }
  [[nodiscard]] std::size_t character_begin(std::size_t line) const noexcept {
    // An LF always closes a character, so a line start falls on a character boundary and this
    // conversion rounds nothing.
    return chars.offsets.character_at(begin(line));
  }
  [[nodiscard]] std::size_t character_end(std::size_t line) const noexcept {
    return chars.offsets.character_at(end(line));
  }
  // The line that holds character offset `offset`: its start, its end
  // and everything between.
  [[nodiscard]] std::size_t holding(std::size_t offset) const noexcept {
    const std::size_t unit = chars.at(offset);
    const auto after = std::upper_bound(starts.begin(), starts.end(), unit);
    return static_cast<std::size_t>(after - starts.begin()) - 1;
  }
  // The line a caller names, or none.
  [[nodiscard]] std::optional<std::size_t> line(std::int64_t index) const noexcept {
    // The sign is tested first, because the comparison with the line count is done unsigned.
    if (index < 0 || static_cast<std::uint64_t>(index) >= starts.size()) return std::nullopt;
    return static_cast<std::size_t>(index);
  }
};

using utf16::replaced;

std::int64_t as_signed(std::size_t value) noexcept { return static_cast<std::int64_t>(value); }

// A line's new text when `line` gets a new whole-line edit, with the
// cursor at the new line's end.
FormatResult replace_line_cursor_at_end(const NoteLines& lines, std::size_t line, const std::u16string& new_line) {
  // The edit leaves everything before the line alone, so the line's old character start still
  // holds in the new text, and the cursor is that start plus the new length.
  return {replaced(lines.chars.text, lines.begin(line), lines.end(line), new_line),
          as_signed(lines.character_begin(line)) + signed_length(new_line), std::nullopt};
}

}  // namespace formatter_detail

// Collects the UTF-16 position of every character boundary in ascending order. The other methods
// index or search this list, so a character's number is its place in it.
CharacterOffsets::CharacterOffsets(std::u16string_view text) {
  const graphemes::Clusters clusters(text);
  boundaries_.reserve(clusters.boundaries().size());
  for (const std::size_t boundary : clusters.boundaries()) {
    // A CR LF is one cluster but two characters here: lines end at the LF.
    if (!boundaries_.empty()) {
      const std::size_t start = boundaries_.back();
      // Adds the position between CR and LF. For "a\r\nb" the cluster boundaries 0, 1, 3, 4 become
      // 0, 1, 2, 3, 4, so the LF is a character of its own and the next line's start is
      // unaffected.
      if (boundary == start + 2 && text[start] == u'\r' && text[start + 1] == u'\n') boundaries_.push_back(start + 1);
    }
    boundaries_.push_back(boundary);
  }
}

// Clamps rather than fails: an index past the end gives the last boundary.
std::size_t CharacterOffsets::utf16_offset(std::size_t index) const noexcept {
  return boundaries_[std::min(index, boundaries_.size() - 1)];
}

// The inverse of utf16_offset, rounding down: with boundaries 0, 1, 3, 4 an offset of 2 lies
// inside character 1 and gives 1. Offsets at or past the end give the character count.
std::size_t CharacterOffsets::character_at(std::size_t offset) const noexcept {
  if (offset >= boundaries_.back()) return count();
  const auto after = std::upper_bound(boundaries_.begin(), boundaries_.end(), offset);
  return static_cast<std::size_t>(after - boundaries_.begin()) - 1;
}

std::size_t character_count(std::u16string_view text) { return CharacterOffsets(text).count(); }

// Tries the cases in a fixed order: caret, markers inside the selection, markers just outside it,
// plain text on one line, then text over several lines. Removal is tested before wrapping, so a
// second press undoes the first instead of nesting markers.
FormatResult toggle_inline_format(std::u16string content, std::u16string_view marker, std::int64_t selection_start,
                                  std::int64_t selection_end) {
  using namespace formatter_detail;
  const Characters chars(content);
  const std::size_t n = chars.count();
  const std::size_t s = clamp_offset(selection_start, n);
  // An end before the start collapses to a caret at the start: 5 and 2 become 5 and 5.
  const std::size_t e = std::max(s, clamp_offset(selection_end, n));
  // An empty marker has nothing to add or remove; the cursor goes to the selection's end.
  if (marker.empty()) return unchanged(std::move(content), as_signed(e));

  const std::int64_t marker_length = signed_length(marker);
  const std::size_t unit_start = chars.at(s);
  const std::size_t unit_end = chars.at(e);
  const std::int64_t start = as_signed(s);

  // A caret gets an empty pair with the cursor between its halves: "**" at character 4 inserts
  // "****" and puts the cursor at 6.
  if (s == e) {
    std::u16string pair(marker);
    pair += marker;
    return {replaced(content, unit_start, unit_end, pair), start + marker_length, std::nullopt};
  }

  const std::u16string_view selected = chars.slice(s, e);
  // The selection includes its markers. "**a**" selected as 0 to 5 becomes "a", selected as 0 to
  // 1.
  if (is_wrapped(selected, marker)) {
    const std::u16string_view inner = inner_text(selected, marker);
    const std::int64_t end = start + signed_length(inner);
    return {replaced(content, unit_start, unit_end, inner), end, CharacterRange{start, end}};
  }

  // Markers just outside the selection, unless they belong to a longer run
  // of the marker's character (one asterisk of a bold pair is no italic).
  const auto m = static_cast<std::size_t>(marker_length);
  // The view points into the marker's own storage, so it outlives the temporary Characters it was
  // taken from.
  const std::u16string_view first = Characters(marker).character(0);
  // The two length tests come first because s - m and e + m are only meaningful once there is room
  // for a marker on both sides. With "bold" selected in "**bold**", "**" matches, but "*" finds
  // another asterisk further out and falls through to wrapping.
  const bool surrounded = s >= m && n - e >= m && chars.slice(s - m, s) == marker && chars.slice(e, e + m) == marker &&
                          (s == m || chars.character(s - m - 1) != first) &&
                          (e + m == n || chars.character(e + m) != first);
  if (surrounded) {
    const std::int64_t lower = start - marker_length;
    const std::int64_t upper = lower + signed_length(selected);
    // The replaced stretch is wider than the selection, from s - m to e + m, so the text is put
    // together from three parts. For "**bold**" with 2 to 6 selected, the selection moves to 0 to
    // 4.
    std::u16string out(content.substr(0, chars.at(s - m)));
    out += selected;
    out += std::u16string_view(content).substr(chars.at(e + m));
    return {std::move(out), upper, CharacterRange{lower, upper}};
  }

  // The new selection covers the text without its markers, while the cursor goes past the closing
  // one: "word" at 0 to 4 in "**" gives selection 2 to 6 and cursor 8. Keeping the markers outside
  // lets the next press find them there.
  if (selected.find(u'\n') == std::u16string_view::npos) {
    std::u16string wrapped(marker);
    wrapped += selected;
    wrapped += marker;
    const std::int64_t lower = start + marker_length;
    const std::int64_t upper = lower + signed_length(selected);
    const std::int64_t cursor = start + signed_length(wrapped);
    return {replaced(content, unit_start, unit_end, wrapped), cursor, CharacterRange{lower, upper}};
  }

  std::u16string replacement;
  std::size_t line_begin = 0;
  // Works line by line, putting back each LF, so "**a**\nb" in "**" turns into "a\n**b**".
  while (true) {
    const std::size_t feed = selected.find(u'\n', line_begin);
    // On the last line feed is npos, and substr cuts the oversized length down to what remains.
    // After a trailing LF that remainder is an empty line, which toggle_line returns as it is.
    replacement += toggle_line(selected.substr(line_begin, feed - line_begin), marker);
    if (feed == std::u16string_view::npos) break;
    replacement += u'\n';
    line_begin = feed + 1;
  }
  // The selection covers the whole replacement, markers included, since the lines may have changed
  // in different ways.
  const std::int64_t end = start + signed_length(replacement);
  return {replaced(content, unit_start, unit_end, replacement), end, CharacterRange{start, end}};
}

// Swaps whatever block prefix the line has for a heading prefix, using only the line index and no
// selection.
FormatResult apply_heading(std::u16string content, std::int64_t line_index, int level) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const auto line = lines.line(line_index);
  if (!line) return unchanged_at_end(std::move(content));
  // Trimming first lets an indented line be recognised; the indentation is not put back.
  const patterns::TypedLine typed =
      patterns::detect_block_type(patterns::trim_leading_spaces_and_tabs(lines.text(*line)));
  const std::u16string new_line = patterns::heading_prefix(level) + typed.content;
  const std::int64_t end = as_signed(lines.character_begin(*line)) + signed_length(new_line);
  // The content is the tail of the new line, so its start is found by counting back from the end,
  // whatever the length of the heading prefix.
  return {replaced(content, lines.begin(*line), lines.end(*line), new_line), end,
          CharacterRange{end - signed_length(typed.content), end}};
}

// Works in two passes: the first classifies each touched line, the second rewrites them. The
// choice between adding and removing depends on all lines together, so no line can be written
// before the last one is read.
FormatResult toggle_block_prefix(std::u16string content, std::int64_t selection_start, std::int64_t selection_end,
                                 std::u16string_view prefix) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const std::size_t n = lines.chars.count();
  const std::size_t s = clamp_offset(selection_start, n);
  const std::size_t e = std::max(s, clamp_offset(selection_end, n));

  // Both ends widen to whole lines, so a caret alone affects the line it stands in.
  const std::size_t first = lines.holding(s);
  std::size_t last = lines.holding(e);
  // A selection that ends just after a line feed leaves the next line alone,
  // except at the end of the note, where the last line is always taken.
  if (s < e && last > 0 && lines.character_begin(last) == e) --last;
  if (e >= n) last = lines.count() - 1;

  // Holds views into the note, which must therefore stay untouched until the block is built.
  struct Affected {
    std::u16string_view text;
    std::optional<patterns::TypedLine> typed;  // none for a blank line
  };
  std::vector<Affected> affected;
  affected.reserve(last - first + 1);
  bool any = false;
  bool all_carry_prefix = true;
  for (std::size_t line = first; line <= last; ++line) {
    const std::u16string_view text = lines.text(line);
    const std::u16string_view bare = patterns::trim_leading_spaces_and_tabs(text);
    if (bare.empty()) {
      affected.push_back({text, std::nullopt});
      continue;
    }
    patterns::TypedLine typed = patterns::detect_block_type(bare);
    any = true;
    // One line with text but without the prefix is enough to make the whole action an addition.
    all_carry_prefix = all_carry_prefix && typed.type.prefix() == prefix;
    affected.push_back({text, std::move(typed)});
  }
  // With only blank lines there is no line to prefix, so the note stays as it is.
  if (!any) return unchanged(std::move(content), as_signed(e));

  std::u16string block;
  for (std::size_t i = 0; i < affected.size(); ++i) {
    if (i > 0) block += u'\n';
    const Affected& line = affected[i];
    // Blank lines pass through and have no say in the decision above.
    if (!line.typed) {
      block += line.text;
    } else if (all_carry_prefix) {
      block += line.typed->content;
    } else if (line.typed->type.prefix() == prefix) {
      // While adding, a line that already has the prefix stays as it is, so a mixed selection ends
      // up uniform and the next press can remove the prefix everywhere.
      block += line.text;
    } else {
      // Replaces the line's former block prefix instead of stacking the new one in front of it.
      block += prefix;
      block += line.typed->content;
    }
  }
  const std::int64_t lower = as_signed(lines.character_begin(first));
  const std::int64_t upper = lower + signed_length(block);
  return {replaced(content, lines.begin(first), lines.end(last), block), upper, CharacterRange{lower, upper}};
}

// The selection counts characters of line_content, not of the note. The line is rebuilt from
// prefix and line_content, so these two must describe the named line: its current text in the note
// is overwritten without being read.
FormatResult insert_link(std::u16string content, std::int64_t line_index, std::int64_t selection_start,
                         std::int64_t selection_end, std::u16string_view line_content, std::u16string_view prefix) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const auto line = lines.line(line_index);
  if (!line) return unchanged_at_end(std::move(content));

  const Characters chars(line_content);
  const std::size_t s = clamp_offset(selection_start, chars.count());
  const std::size_t e = clamp_offset(selection_end, chars.count());
  const std::u16string_view before = chars.slice(0, s);
  const std::u16string_view after = chars.slice(e, chars.count());
  // Where the inserted or unwrapped text starts, in characters of the note.
  const std::int64_t begin = as_signed(lines.character_begin(*line)) + signed_length(prefix) + signed_length(before);

  std::u16string new_line(prefix);
  new_line += before;
  FormatResult result;
  if (s < e) {
    // Cut anew, so the indices below count from the start of the selection.
    const Characters selected(chars.slice(s, e));
    const std::size_t count = selected.count();
    std::optional<std::size_t> close_bracket;
    std::optional<std::size_t> open_paren;
    for (std::size_t i = 0; i < count && !(close_bracket && open_paren); ++i) {
      const std::u16string_view character = selected.character(i);
      if (!close_bracket && character == u"]") close_bracket = i;
      if (!open_paren && character == u"(") open_paren = i;
    }
    // Both positions are checked for presence before they are compared, which keeps the optionals
    // from being read empty.
    const bool is_link = selected.character(0) == u"[" && selected.character(count - 1) == u")" && close_bracket &&
                         open_paren && *close_bracket < *open_paren;
    if (is_link) {
      const std::u16string_view text = selected.slice(1, *close_bracket);
      // Unlinking keeps only the text between the first character and the first "]"; the
      // destination is dropped.
      new_line += text;
      const std::int64_t end = begin + signed_length(text);
      result.cursor_offset = end;
      result.selection_range = CharacterRange{begin, end};
    } else {
      new_line += u"[";
      new_line += selected.text;
      new_line += u"](url)";
      // Where "]" stands; "url" follows its "](".
      const std::int64_t bracket = begin + 1 + signed_length(selected.text);
      // Selects "url" so that typing replaces it. For "docs" at 0 the result is "[docs](url)": the
      // bracket is at 5, the selection 7 to 10 and the cursor 10.
      result.cursor_offset = bracket + 5;
      result.selection_range = CharacterRange{bracket + 2, bracket + 5};
    }
  } else {
    // Without selected text a template goes in, with its 9 characters "link text" selected, from
    // begin + 1 to begin + 10.
    new_line += u"[link text](url)";
    result.cursor_offset = begin + 10;
    result.selection_range = CharacterRange{begin + 1, begin + 10};
  }
  new_line += after;
  result.content = replaced(content, lines.begin(*line), lines.end(*line), new_line);
  return result;
}

// Rebuilds the line as two, the second opened by the prefix that continuation_prefix gives, with
// the cursor right after that prefix. As in insert_link, the offset counts within line_content.
FormatResult split_line(std::u16string content, std::int64_t line_index, std::int64_t cursor_offset,
                        std::u16string_view line_content, std::u16string_view prefix) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const auto line = lines.line(line_index);
  if (!line) return unchanged_at_end(std::move(content));

  const Characters chars(line_content);
  const std::size_t k = clamp_offset(cursor_offset, chars.count());
  const std::u16string continuation = patterns::continuation_prefix(prefix, line_content);
  std::u16string head(prefix);
  head += chars.slice(0, k);
  std::u16string both = head;
  both += u'\n';
  both += continuation;
  both += chars.slice(k, chars.count());
  // The extra 1 is the LF between the two lines.
  const std::int64_t next_line_start = as_signed(lines.character_begin(*line)) + signed_length(head) + 1;
  return {replaced(content, lines.begin(*line), lines.end(*line), both), next_line_start + signed_length(continuation),
          std::nullopt};
}

// Joins the line to the one above by replacing both and the LF between them. Above a line with
// text, this line's own prefix is left out, as its content now continues that line.
FormatResult merge_with_previous_line(std::u16string content, std::int64_t line_index, std::u16string_view line_content,
                                      std::u16string_view prefix) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const auto line = lines.line(line_index);
  if (!line) return unchanged_at_end(std::move(content));
  // The first line has nothing above it to join.
  if (*line == 0) return unchanged(std::move(content), 0);

  const std::size_t previous = *line - 1;
  const std::u16string_view previous_text = lines.text(previous);
  // A blank line above gives way to the whole merged line, prefix included.
  std::u16string merged(is_blank(previous_text) ? prefix : previous_text);
  merged += line_content;
  const std::int64_t cursor = as_signed(lines.character_begin(previous)) + signed_length(previous_text);
  return {replaced(content, lines.begin(previous), lines.end(*line), merged), cursor, std::nullopt};
}

// Pulls the line below up to the end of this one. Its block prefix is stripped, so that no list or
// quote marker lands in the middle of the text.
FormatResult merge_with_next_line(std::u16string content, std::int64_t line_index, std::u16string_view line_content,
                                  std::u16string_view prefix) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const auto line = lines.line(line_index);
  // The last line has no successor, so it is answered like an index that names no line.
  if (!line || *line + 1 == lines.count()) return unchanged_at_end(std::move(content));

  std::u16string merged(prefix);
  merged += line_content;
  merged += patterns::strip_block_prefix(lines.text(*line + 1));
  // The cursor stays at the seam, between this line's content and the text pulled up.
  const std::int64_t cursor =
      as_signed(lines.character_begin(*line)) + signed_length(prefix) + signed_length(line_content);
  return {replaced(content, lines.begin(*line), lines.end(*line + 1), merged), cursor, std::nullopt};
}

// Adds two spaces in front, whatever the line holds; a blank line is indented too.
FormatResult indent_line(std::u16string content, std::int64_t line_index) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const auto line = lines.line(line_index);
  if (!line) return unchanged_at_end(std::move(content));
  std::u16string indented(u"  ");
  indented += lines.text(*line);
  return replace_line_cursor_at_end(lines, *line, indented);
}

// Takes off at most one step: two spaces, else a single space or tab. A line without any of these
// keeps its text, but the cursor still moves to its end.
FormatResult outdent_line(std::u16string content, std::int64_t line_index) {
  using namespace formatter_detail;
  const NoteLines lines(content);
  const auto line = lines.line(line_index);
  if (!line) return unchanged_at_end(std::move(content));
  std::u16string_view text = lines.text(*line);
  // Whole characters only: a space under a combining mark stays.
  if (patterns::starts_with(text, u"  ")) {
    text.remove_prefix(2);
  } else if (patterns::starts_with(text, u" ") || patterns::starts_with(text, u"\t")) {
    text.remove_prefix(1);
  }
  return replace_line_cursor_at_end(lines, *line, std::u16string(text));
}

// selection_start and selection_end are offsets in the note, except for Link, where they are
// offsets in line_content. Only Heading and Link use the line index.
FormatResult apply_toolbar_action(const EditorToolbarAction& action, std::u16string content,
                                  std::int64_t selection_start, std::int64_t selection_end,
                                  std::int64_t current_line_index, std::u16string_view line_content,
                                  std::u16string_view line_prefix) {
  using Kind = EditorToolbarAction::Kind;
  switch (action.kind) {
    case Kind::Heading:
      return apply_heading(std::move(content), current_line_index, action.level);
    case Kind::Bold:
      return toggle_inline_format(std::move(content), u"**", selection_start, selection_end);
    case Kind::Italic:
      return toggle_inline_format(std::move(content), u"*", selection_start, selection_end);
    case Kind::Strikethrough:
      return toggle_inline_format(std::move(content), u"~~", selection_start, selection_end);
    case Kind::BulletList:
      return toggle_block_prefix(std::move(content), selection_start, selection_end, u"- ");
    case Kind::NumberedList:
      // Every line gets "1. ": the editor's own list command renumbers.
      return toggle_block_prefix(std::move(content), selection_start, selection_end, u"1. ");
    case Kind::Checkbox:
      return toggle_block_prefix(std::move(content), selection_start, selection_end, u"- [ ] ");
    case Kind::Blockquote:
      return toggle_block_prefix(std::move(content), selection_start, selection_end, u"> ");
    case Kind::Link:
      return insert_link(std::move(content), current_line_index, selection_start, selection_end, line_content,
                         line_prefix);
    // These actions change no text here; the note comes back with the cursor at the selection's
    // end.
    case Kind::Undo:
    case Kind::Redo:
    case Kind::TogglePreview:
    case Kind::VersionHistory:
      break;
  }
  // Computed before the move, since it needs the text's length.
  const std::size_t end = formatter_detail::clamp_offset(selection_end, character_count(content));
  return formatter_detail::unchanged(std::move(content), formatter_detail::as_signed(end));
}

// Offsets are resolved against the new text, the one they refer to. Negative ones become 0 and
// those past the end become the end.
Utf16FormatResult to_utf16(FormatResult result) {
  const CharacterOffsets offsets(result.content);
  const auto unit = [&offsets](std::int64_t character) {
    return offsets.utf16_offset(character <= 0 ? 0 : static_cast<std::size_t>(character));
  };
  // Moving the content out first does no harm to the later conversions: they read the stored
  // boundaries and not the string.
  Utf16FormatResult out{std::move(result.content), unit(result.cursor_offset), std::nullopt};
  if (result.selection_range) {
    out.selection_range = TextRange{unit(result.selection_range->lower), unit(result.selection_range->upper)};
  }
  return out;
}

// Converts the selection to characters, runs the action and converts the result back. A range
// measured against the wrong text would point elsewhere, hence the choice of text below.
Utf16FormatResult apply_toolbar_action_utf16(const EditorToolbarAction& action, std::u16string content,
                                             std::size_t selection_start, std::size_t selection_end,
                                             std::int64_t current_line_index, std::u16string_view line_content,
                                             std::u16string_view line_prefix) {
  // A link's selection is of the line's content, every other one of the note.
  const CharacterOffsets offsets(action.kind == EditorToolbarAction::Kind::Link ? line_content
                                                                                : std::u16string_view(content));
  // Rounds down, so a selection that starts inside a character begins at its front.
  const auto start = static_cast<std::int64_t>(offsets.character_at(selection_start));
  // A selection that ends inside a character takes all of it.
  std::size_t end_character = offsets.character_at(selection_end);
  // With boundaries 0, 1, 3 an end of 2 gives character 1, whose start 1 is below 2, so the end
  // moves on to 2. An end past the text goes one beyond the count here and is clamped later by the
  // operation.
  if (offsets.utf16_offset(end_character) < selection_end) ++end_character;
  const auto end = static_cast<std::int64_t>(end_character);
  return to_utf16(
      apply_toolbar_action(action, std::move(content), start, end, current_line_index, line_content, line_prefix));
}

}  // namespace mw::markdown::formatter
