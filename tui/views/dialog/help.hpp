#pragma once

// The help screen: what the program does and the keys of the screen in
// front. Any key closes it.

#include <string_view>
#include <vector>

#include "tui/context/screens.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::help {

struct HelpLine {
  std::string_view text;
  bool heading = false;
};

// The text for `screen`, line by line: its keys, then the guide.
[[nodiscard]] std::vector<HelpLine> lines(Screen screen);

void draw(Frame& frame, Screen screen);

}  // namespace mw::tui::views::dialog::help
