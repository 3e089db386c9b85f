/*
 * Recognises what kind of block a single markdown line is, splits it into prefix and content, and
 * works out the prefix that Enter puts on the next line. Matching goes through starts_with, which
 * besides equal units requires a character boundary after the prefix, so a marker that carries a
 * combining mark is not a marker. That boundary test rests on ICU's character properties, and
 * next_character steps by it. The parse functions each try one form; detect_block_type combines
 * them and falls back to a paragraph, while detect_block_syntax asks for stricter forms and may
 * find nothing. No state is shared beyond constant tables.
 */
#include "core/markdown/line_patterns.hpp"

#include "core/text/utf16.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace mw::markdown::patterns {
namespace line_patterns_detail {

// Each ends in its space, so at most one can match a line and its size less one is the level.
// Seven "#" match none of them.
constexpr std::array<std::u16string_view, 6> heading_prefixes{u"###### ", u"##### ", u"#### ", u"### ", u"## ", u"# "};
constexpr std::array<char16_t, 3> list_markers{u'-', u'*', u'+'};
constexpr std::array<std::u16string_view, 3> bullet_prefixes{u"- ", u"* ", u"+ "};

// The code point that starts at `at` (a lone surrogate stands for itself).
char32_t code_point_at(std::u16string_view text, std::size_t at) noexcept {
  const char16_t unit = text[at];
  if (utf16::is_high_surrogate(unit) && at + 1 < text.size() && utf16::is_low_surrogate(text[at + 1])) {
    // Each surrogate gives ten bits. D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(text[at + 1]) - 0xDC00);
  }
  return unit;
}

// Where the code point that starts at `at` ends.
std::size_t code_point_end(std::u16string_view text, std::size_t at) noexcept {
  // Only a joined pair reaches 0x10000, so the value alone tells whether one or two units were
  // read.
  return code_point_at(text, at) >= 0x10000 ? at + 2 : at + 1;
}

// The code point that ends at `at`.
char32_t code_point_before(std::u16string_view text, std::size_t at) noexcept {
  // Needs at to be at least 1; callers test for the start of the text first.
  const char16_t unit = text[at - 1];
  if (utf16::is_low_surrogate(unit) && at >= 2 && utf16::is_high_surrogate(text[at - 2])) {
    return code_point_at(text, at - 2);
  }
  return unit;
}

std::int32_t break_class(char32_t c) noexcept {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

bool is_control_class(std::int32_t value) noexcept {
  return value == U_GCB_CONTROL || value == U_GCB_CR || value == U_GCB_LF;
}

// The first character that equals `wanted`, or npos.
std::size_t find_character(std::u16string_view text, char16_t wanted) noexcept {
  for (std::size_t at = 0; at < text.size(); at = next_character(text, at)) {
    // The second test asks that the character be this one unit, so a "." with a combining mark
    // after it is passed over.
    if (text[at] == wanted && next_character(text, at) == at + 1) return at;
  }
  return std::u16string_view::npos;
}

// Wider than the ASCII digits: a Roman numeral character or a fraction such as "½" counts too.
// parse_decimal is the narrower test.
bool has_numeric_value(char32_t c) noexcept { return u_getNumericValue(static_cast<UChar32>(c)) != U_NO_NUMERIC_VALUE; }

// A signed decimal of ASCII digits, as a whole; none when it does not fit.
std::optional<std::int64_t> parse_decimal(std::u16string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated below zero, which holds the most negative value too.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return std::nullopt;
    const std::int64_t digit = unit - u'0';
    // Division rounds toward zero, which makes this the exact limit for the next step. At
    // -922337203685477580 the digit 8 still fits and gives the lowest value; the digit 9 moves the
    // limit to -922337203685477579 and is refused before anything overflows.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  return value;
}

// Widens byte by byte, which is right for ASCII only; it is used on the output of std::to_string.
std::u16string ascii_to_utf16(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace line_patterns_detail

// Includes line breaks, which is_horizontal_space leaves out.
bool is_white_space(char32_t c) noexcept { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_horizontal_space(char32_t c) noexcept {
  return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Decides from the code points on either side of the offset alone. The order of the tests matters:
// CR LF has to be joined before the control rule would split it, and that rule has to come before
// the one for extending marks, so a mark after a line break stands by itself.
bool is_character_boundary(std::u16string_view text, std::size_t at) noexcept {
  // Both ends count as boundaries, also for the empty text; this also keeps the reads below inside
  // the text.
  if (at == 0 || at >= text.size()) return true;
  if (utf16::is_low_surrogate(text[at]) && utf16::is_high_surrogate(text[at - 1])) return false;
  const std::int32_t before = line_patterns_detail::break_class(line_patterns_detail::code_point_before(text, at));
  const std::int32_t after = line_patterns_detail::break_class(line_patterns_detail::code_point_at(text, at));
  if (before == U_GCB_CR && after == U_GCB_LF) return false;
  if (line_patterns_detail::is_control_class(before) || line_patterns_detail::is_control_class(after)) return true;
  if (after == U_GCB_EXTEND || after == U_GCB_ZWJ || after == U_GCB_SPACING_MARK) return false;
  // A prepending character holds on to what follows it; any other pair that gets this far is
  // split.
  return before != U_GCB_PREPEND;
}

std::size_t next_character(std::u16string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return text.size();
  // Moves by at least one code point before asking for a boundary, so loops built on this function
  // always advance.
  std::size_t end = line_patterns_detail::code_point_end(text, at);
  while (end < text.size() && !is_character_boundary(text, end)) end = line_patterns_detail::code_point_end(text, end);
  return end;
}

bool starts_with(std::u16string_view text, std::u16string_view prefix) noexcept {
  // "# " followed by a combining acute accent does not start with "# ", because the accent belongs
  // to the space.
  return text.starts_with(prefix) && is_character_boundary(text, prefix.size());
}

bool ends_with(std::u16string_view text, std::u16string_view suffix) noexcept {
  // The boundary is checked where the suffix begins, so a suffix that is only the tail of a longer
  // character does not match.
  return text.ends_with(suffix) && is_character_boundary(text, text.size() - suffix.size());
}

std::u16string_view trim_white_space(std::u16string_view text) noexcept {
  std::size_t begin = 0;
  // Goes by code points, not whole characters: a space is trimmed even when a combining mark
  // follows it, unlike in trim_leading_spaces_and_tabs.
  while (begin < text.size() && is_white_space(line_patterns_detail::code_point_at(text, begin))) {
    begin = line_patterns_detail::code_point_end(text, begin);
  }
  std::size_t end = text.size();
  while (end > begin && is_white_space(line_patterns_detail::code_point_before(text, end))) {
    end -= line_patterns_detail::code_point_before(text, end) >= 0x10000 ? 2 : 1;
  }
  return text.substr(begin, end - begin);
}

std::u16string_view trim_horizontal_space(std::u16string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size() && is_horizontal_space(line_patterns_detail::code_point_at(text, begin))) {
    begin = line_patterns_detail::code_point_end(text, begin);
  }
  std::size_t end = text.size();
  // Stopping at begin keeps a text of nothing but spaces from being trimmed twice; the result is
  // then empty.
  while (end > begin && is_horizontal_space(line_patterns_detail::code_point_before(text, end))) {
    end -= line_patterns_detail::code_point_before(text, end) >= 0x10000 ? 2 : 1;
  }
  return text.substr(begin, end - begin);
}

std::u16string_view trim_leading_spaces_and_tabs(std::u16string_view text) noexcept {
  std::size_t begin = 0;
  // A space that carries a combining mark is another character.
  while (begin < text.size() && (text[begin] == u' ' || text[begin] == u'\t') &&
         is_character_boundary(text, begin + 1)) {
    ++begin;
  }
  return text.substr(begin);
}

// Writes the standard form of the block, not what was typed, since a bullet or checkbox does not
// record its marker: "* a" gives "- ".
std::u16string BlockType::prefix() const {
  struct Prefix {
    std::u16string operator()(const Heading& heading) const { return heading_prefix(heading.level); }
    std::u16string operator()(const Numbered& numbered) const { return numbered.number + u". "; }
    std::u16string operator()(const Checkbox& checkbox) const { return checkbox_prefix(checkbox.checked); }
    std::u16string operator()(const Bullet&) const { return u"- "; }
    std::u16string operator()(const Blockquote&) const { return u"> "; }
    std::u16string operator()(const Paragraph&) const { return {}; }
  };
  return std::visit(Prefix{}, kind);
}

std::u16string heading_prefix(int level) {
  // Also keeps a negative level from becoming a huge length in the cast below.
  if (level < 1) return {};
  std::u16string prefix(static_cast<std::size_t>(level), u'#');
  prefix.push_back(u' ');
  return prefix;
}

std::u16string checkbox_prefix(bool checked) { return checked ? u"- [x] " : u"- [ ] "; }

std::optional<HeadingLine> parse_heading(std::u16string_view line) {
  for (const std::u16string_view prefix : line_patterns_detail::heading_prefixes) {
    if (starts_with(line, prefix)) {
      // "### " has four units, hence level 3.
      return HeadingLine{static_cast<int>(prefix.size()) - 1, std::u16string(line.substr(prefix.size()))};
    }
  }
  return std::nullopt;
}

std::optional<CheckboxLine> parse_checkbox(std::u16string_view line) {
  for (const char16_t marker : line_patterns_detail::list_markers) {
    const std::u16string marker_and_space{marker, u' '};
    if (!starts_with(line, marker_and_space)) continue;
    std::u16string_view rest = line.substr(2);
    bool checked = false;
    if (starts_with(rest, u"[x]") || starts_with(rest, u"[X]")) {
      checked = true;
      rest.remove_prefix(3);
    } else if (starts_with(rest, u"[ ]")) {
      rest.remove_prefix(3);
    } else if (starts_with(rest, u"[]")) {
      rest.remove_prefix(2);
    } else {
      // No other marker can match once this one has, so the search ends here.
      return std::nullopt;
    }
    // The space after the box is optional and only one is taken: "- [x]done" gives "done", and "-
    // [x]  a" keeps one space before "a".
    if (starts_with(rest, u" ")) rest.remove_prefix(1);
    return CheckboxLine{checked, std::u16string(rest)};
  }
  return std::nullopt;
}

std::optional<BulletLine> parse_bullet(std::u16string_view line) {
  for (const std::u16string_view prefix : line_patterns_detail::bullet_prefixes) {
    if (!starts_with(line, prefix)) continue;
    const std::u16string_view content = line.substr(prefix.size());
    // Keeps lines shaped like a checkbox, finished or not, from being taken as bullets.
    if (starts_with(content, u"[")) return std::nullopt;
    return BulletLine{std::u16string(prefix), std::u16string(content)};
  }
  return std::nullopt;
}

std::optional<NumberedLine> parse_numbered(std::u16string_view line) {
  // The characters before the first "." alone, each numeric (its first code
  // point has a numeric value): read only until one is not, so a long line
  // costs a few characters.
  std::size_t dot = std::u16string_view::npos;
  for (std::size_t at = 0; at < line.size(); at = next_character(line, at)) {
    if (line[at] == u'.' && next_character(line, at) == at + 1) {
      dot = at;
      break;
    }
    if (!line_patterns_detail::has_numeric_value(line_patterns_detail::code_point_at(line, at))) return std::nullopt;
  }
  // Refuses a line without a "." and one that begins with it; an empty line ends here as well.
  if (dot == std::u16string_view::npos || dot == 0) return std::nullopt;
  const std::u16string_view number = line.substr(0, dot);
  const std::u16string_view rest = line.substr(dot + 1);
  // The space is what separates a list item from a decimal: "12. Milk" gives "12" and "Milk",
  // while "1.5 kg" is refused.
  if (!starts_with(rest, u" ")) return std::nullopt;
  return NumberedLine{std::u16string(number), std::u16string(rest.substr(1))};
}

std::optional<std::u16string> parse_blockquote(std::u16string_view line) {
  if (starts_with(line, u"> ")) return std::u16string(line.substr(2));
  // A bare ">" is an empty quote, but ">a" without the space is not a quote.
  if (line == u">") return std::u16string();
  return std::nullopt;
}

// No line satisfies two of these parsers: they need different first characters, and parse_bullet
// refuses the "[" that parse_checkbox requires. The order therefore does not change the result,
// but it would if one of them were loosened.
TypedLine detect_block_type(std::u16string_view line) {
  if (auto heading = parse_heading(line)) {
    return {BlockType{BlockType::Heading{heading->level}}, std::move(heading->content)};
  }
  if (auto checkbox = parse_checkbox(line)) {
    return {BlockType{BlockType::Checkbox{checkbox->checked}}, std::move(checkbox->content)};
  }
  if (auto bullet = parse_bullet(line)) return {BlockType{BlockType::Bullet{}}, std::move(bullet->content)};
  if (auto numbered = parse_numbered(line)) {
    return {BlockType{BlockType::Numbered{std::move(numbered->number)}}, std::move(numbered->content)};
  }
  if (auto quoted = parse_blockquote(line)) return {BlockType{BlockType::Blockquote{}}, std::move(*quoted)};
  return {BlockType{BlockType::Paragraph{}}, std::u16string(line)};
}

// Stricter than detect_block_type: a checkbox needs its inner character and the space after the
// bracket, and a bare ">" does not count. An ordinary line gives nullopt instead of a paragraph,
// so a caller can tell that no prefix was found.
std::optional<TypedLine> detect_block_syntax(std::u16string_view line) {
  for (const std::u16string_view prefix : line_patterns_detail::heading_prefixes) {
    if (starts_with(line, prefix)) {
      return TypedLine{BlockType{BlockType::Heading{static_cast<int>(prefix.size()) - 1}},
                       std::u16string(line.substr(prefix.size()))};
    }
  }
  for (const char16_t marker : line_patterns_detail::list_markers) {
    const std::u16string checked_lower{marker, u' ', u'[', u'x', u']', u' '};
    const std::u16string checked_upper{marker, u' ', u'[', u'X', u']', u' '};
    const std::u16string unchecked{marker, u' ', u'[', u' ', u']', u' '};
    if (starts_with(line, checked_lower) || starts_with(line, checked_upper)) {
      // Six units: marker, space, the three of the box, and the space after it.
      return TypedLine{BlockType{BlockType::Checkbox{true}}, std::u16string(line.substr(6))};
    }
    if (starts_with(line, unchecked)) {
      return TypedLine{BlockType{BlockType::Checkbox{false}}, std::u16string(line.substr(6))};
    }
  }
  for (const std::u16string_view prefix : line_patterns_detail::bullet_prefixes) {
    // With the bracket test, "- [x]" without its final space is neither a checkbox nor a bullet
    // here and gives nothing.
    if (starts_with(line, prefix) && !starts_with(line.substr(prefix.size()), u"[")) {
      return TypedLine{BlockType{BlockType::Bullet{}}, std::u16string(line.substr(prefix.size()))};
    }
  }
  if (starts_with(line, u"> ")) return TypedLine{BlockType{BlockType::Blockquote{}}, std::u16string(line.substr(2))};
  if (auto numbered = parse_numbered(line)) {
    return TypedLine{BlockType{BlockType::Numbered{std::move(numbered->number)}}, std::move(numbered->content)};
  }
  return std::nullopt;
}

PrefixedLine extract_prefix_and_content(std::u16string_view line) {
  TypedLine typed = detect_block_type(line);
  // The prefix is the standard one and can differ in length from what was removed: "- []a" loses 4
  // units but gives "- [ ] ", which has 6. Its size is no offset into the line.
  return {typed.type.prefix(), std::move(typed.content)};
}

std::u16string strip_block_prefix(std::u16string_view line) {
  // The parsers look only at the very start, so the indent has to go first. One prefix is removed,
  // not all: "  - # a" gives "# a". A paragraph loses just its indent.
  return detect_block_type(trim_leading_spaces_and_tabs(line)).content;
}

std::u16string continuation_prefix(std::u16string_view prefix, std::u16string_view text) {
  // Enter on an empty item ends the list or quote instead.
  if (trim_horizontal_space(text).empty()) return {};
  for (const std::u16string_view bullet : line_patterns_detail::bullet_prefixes) {
    // The typed marker is kept here, so a "* " list goes on with "* ".
    if (prefix == bullet) return std::u16string(prefix);
  }
  for (const char16_t marker : line_patterns_detail::list_markers) {
    // A new item starts unchecked whatever the previous one was, and its marker becomes "-".
    if (starts_with(prefix, std::u16string{marker, u' ', u'['})) return checkbox_prefix(false);
  }
  if (const std::size_t dot = line_patterns_detail::find_character(prefix, u'.'); dot != std::u16string_view::npos) {
    // Continues by value, not by spelling: "9. " gives "10. " and "007. " gives "8. ". A number
    // that is not plain ASCII digits falls through and ends with no prefix.
    if (const auto number = line_patterns_detail::parse_decimal(prefix.substr(0, dot))) {
      // The largest number has no successor: the list is not continued.
      if (*number == std::numeric_limits<std::int64_t>::max()) return {};
      return line_patterns_detail::ascii_to_utf16(std::to_string(*number + 1)) + u". ";
    }
  }
  if (prefix == u"> ") return std::u16string(prefix);
  // Headings and paragraphs come to this point: the next line starts without a prefix.
  return {};
}

}  // namespace mw::markdown::patterns
