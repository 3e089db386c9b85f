#pragma once

// The help screen: what the program does and its main keys. Any key
// closes it.

#include <span>
#include <string_view>

#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::help {

struct HelpLine {
  std::string_view text;
  bool heading = false;
};

// The text, line by line.
[[nodiscard]] std::span<const HelpLine> lines() noexcept;

void draw(Frame& frame);

}  // namespace mw::tui::views::dialog::help
