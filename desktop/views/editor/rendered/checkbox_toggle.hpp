#pragma once

// Ticking and unticking a task item by rewriting the box on its line: a
// ticked box ("[x]" or "[X]") becomes "[ ]", an empty one ("[ ]" or "[]")
// becomes "[x]"; the indentation, the marker and the spaces in front of the
// box and everything after it stay as written. Qt-free; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace mw::views::editor::rendered {

// The line with its box turned over; none when the line is no task item
// (no list marker followed by a box at its start).
[[nodiscard]] std::optional<std::u16string> toggled_checkbox_line(std::u16string_view line);

}  // namespace mw::views::editor::rendered
