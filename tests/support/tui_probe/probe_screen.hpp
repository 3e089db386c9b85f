#pragma once

// The fixed screen of marblewick-tui-probe, shared with the tests that
// compare what tmux shows of the probe with a snapshot of the same drawing.

#include <cstddef>
#include <string>

#include "tui/toolkit/frame.hpp"

namespace mw::tui::probe {

struct ProbeState {
  std::size_t screen = 0;     // how many keys came so far
  std::string last_key = "";  // the last one's name
};

// A titled block around a styled paragraph (one word in #EBD255), a list of
// note names (CJK and emoji among them) whose selection moves with each
// screen, and a panel naming the screen and the last key.
void draw_probe_screen(Frame& frame, const ProbeState& state);

}  // namespace mw::tui::probe
