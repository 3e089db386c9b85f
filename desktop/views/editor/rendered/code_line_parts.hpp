#pragma once

// An indented code line cut into the indentation that makes it code and
// the rest, so that a line rebuilt as prefix + content carries its
// indentation once. The row's text view shows the whole line; its caret
// offsets less the prefix's length count in the content. Qt-free.

#include <string>
#include <string_view>

namespace mw::views::editor::rendered {

struct CodeLineParts {
  // A tab when the line starts with one, else four spaces; empty for a line
  // that starts with neither (no code line).
  std::u16string prefix;
  // The line after the prefix; prefix + content is always the line.
  std::u16string content;

  friend bool operator==(const CodeLineParts&, const CodeLineParts&) = default;
};

[[nodiscard]] CodeLineParts code_line_parts(std::u16string_view line);

}  // namespace mw::views::editor::rendered
