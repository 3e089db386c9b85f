#pragma once

// The editor's vocabulary for the markup at the start of a line: what kind
// of line it is and what its text is, the markup a kind of line starts
// with, and what the next line starts with when Enter is pressed at the
// end of one. Nothing here looks at indentation except
// strip_block_prefix: a line that starts with spaces or tabs is a
// paragraph, and no prefix made here is indented.
//
// A "character" is a user-perceived character (an extended grapheme
// cluster): "- " followed by a combining mark does not start with "- ",
// because the space and the mark are one character. Offsets are UTF-16.
//
// Pure functions: any thread may call them at once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mw::markdown::patterns {

// The kind of a line. A bullet keeps no marker, so prefixes made from a
// kind use "-" for bullets and checkboxes.
struct BlockType {
  struct Heading {
    int level = 1;
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  struct Numbered {
    std::u16string number;  // the digits as written
    friend bool operator==(const Numbered&, const Numbered&) = default;
  };
  struct Checkbox {
    bool checked = false;
    friend bool operator==(const Checkbox&, const Checkbox&) = default;
  };
  struct Bullet {
    friend bool operator==(const Bullet&, const Bullet&) = default;
  };
  struct Blockquote {
    friend bool operator==(const Blockquote&, const Blockquote&) = default;
  };
  struct Paragraph {
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
  };

  std::variant<Heading, Numbered, Checkbox, Bullet, Blockquote, Paragraph> kind;

  // The canonical markup of this kind: "## ", "01. ", "- [x] ", "- ", "> "
  // or "" for a paragraph.
  [[nodiscard]] std::u16string prefix() const;

  friend bool operator==(const BlockType&, const BlockType&) = default;
};

struct HeadingLine {
  int level = 1;
  std::u16string content;  // after the hashes and their space, untrimmed
  friend bool operator==(const HeadingLine&, const HeadingLine&) = default;
};

struct CheckboxLine {
  bool checked = false;
  std::u16string content;
  friend bool operator==(const CheckboxLine&, const CheckboxLine&) = default;
};

struct BulletLine {
  std::u16string marker;  // with its space: "- ", "* " or "+ "
  std::u16string content;
  friend bool operator==(const BulletLine&, const BulletLine&) = default;
};

struct NumberedLine {
  std::u16string number;  // as written, "01" stays "01"
  std::u16string content;
  friend bool operator==(const NumberedLine&, const NumberedLine&) = default;
};

struct TypedLine {
  BlockType type;
  std::u16string content;
  friend bool operator==(const TypedLine&, const TypedLine&) = default;
};

struct PrefixedLine {
  std::u16string prefix;
  std::u16string content;
  friend bool operator==(const PrefixedLine&, const PrefixedLine&) = default;
};

// "" below level 1, else `level` hashes and a space.
[[nodiscard]] std::u16string heading_prefix(int level);
// "- [x] " or "- [ ] ".
[[nodiscard]] std::u16string checkbox_prefix(bool checked);

[[nodiscard]] std::optional<HeadingLine> parse_heading(std::u16string_view line);
// A list marker, a space and "[x]", "[X]", "[ ]" or "[]"; the content
// loses one space after the box.
[[nodiscard]] std::optional<CheckboxLine> parse_checkbox(std::u16string_view line);
// None when the text after the marker starts with "[": "- [link](x)" is
// no bullet.
[[nodiscard]] std::optional<BulletLine> parse_bullet(std::u16string_view line);
// Numeric characters (any with a Unicode numeric value), ".", a space,
// then the content, possibly empty.
[[nodiscard]] std::optional<NumberedLine> parse_numbered(std::u16string_view line);
// The text after "> ", or "" for ">" alone.
[[nodiscard]] std::optional<std::u16string> parse_blockquote(std::u16string_view line);

// Always answers: a line of no other kind is a paragraph, its content the
// whole line.
[[nodiscard]] TypedLine detect_block_type(std::u16string_view line);
// Stricter: whether the line begins with complete markup, as typed at the
// start of a rendered row ("- [ ] " needs its last space, "[]" and ">"
// alone do not count).
[[nodiscard]] std::optional<TypedLine> detect_block_syntax(std::u16string_view line);
// The canonical prefix of the line's kind and its content: "* item" gives
// ("- ", "item").
[[nodiscard]] PrefixedLine extract_prefix_and_content(std::u16string_view line);
// The content once the indentation and the markup are gone.
[[nodiscard]] std::u16string strip_block_prefix(std::u16string_view line);

// What the next line starts with when Enter is pressed at the end of a
// line with `prefix` followed by `text`: an empty item ends its list or
// quote (""), bullets and quotes go on, a checkbox goes on unchecked as
// "- [ ] ", a number goes on with its successor. A number with no
// successor in 64 bits gives "".
[[nodiscard]] std::u16string continuation_prefix(std::u16string_view prefix, std::u16string_view text);

// Character tests shared by the line readers.

// Unicode White_Space (tab, CR, LF, NEL, the space separators, ...).
[[nodiscard]] bool is_white_space(char32_t c) noexcept;
// Tab and the space separators: white space that does not end a line.
[[nodiscard]] bool is_horizontal_space(char32_t c) noexcept;
// Whether a character ends at `at`. Exact next to the markup characters
// these readers look for (ASCII, quotes, white space); between two other
// characters it may see a boundary inside a character, which no test here
// depends on.
[[nodiscard]] bool is_character_boundary(std::u16string_view text, std::size_t at) noexcept;
// Where the character that starts at `at` ends.
[[nodiscard]] std::size_t next_character(std::u16string_view text, std::size_t at) noexcept;
// Prefix and suffix tests that compare whole characters.
[[nodiscard]] bool starts_with(std::u16string_view text, std::u16string_view prefix) noexcept;
[[nodiscard]] bool ends_with(std::u16string_view text, std::u16string_view suffix) noexcept;
// Without Unicode white space at both ends.
[[nodiscard]] std::u16string_view trim_white_space(std::u16string_view text) noexcept;
// Without tabs and space separators at both ends (a CR stays).
[[nodiscard]] std::u16string_view trim_horizontal_space(std::u16string_view text) noexcept;
// Without the leading spaces and tabs.
[[nodiscard]] std::u16string_view trim_leading_spaces_and_tabs(std::u16string_view text) noexcept;

}  // namespace mw::markdown::patterns
