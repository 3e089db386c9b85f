#pragma once

// The input modes of marblewick-tui-probe, for the tests that type into it
// under tmux. Both quit on Ctrl+C (as the terminal UI's main loop does), a
// terminating signal or the end of input, answering the exit status: 0, or
// 1 when the terminal failed.
//
//   --keys              names every event that comes, the newest last
//   --textarea [--mask] a text area edited by its default key table, with a
//                       status row (cursor, selection, yank buffer)

#include <cstddef>
#include <deque>
#include <string>

#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/text_area.hpp"

namespace mw::tui::probe {

int run_keys();
int run_text_area(bool mask);

// The screens, apart from the terminal, so tests can draw them too.
void draw_keys_screen(Frame& frame, const std::deque<std::string>& names);
void draw_text_area_screen(Frame& frame, const TextArea& area, bool mask);

}  // namespace mw::tui::probe
