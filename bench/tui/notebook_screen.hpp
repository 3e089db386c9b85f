#pragma once

// A screen shaped like the notebook: the status line on the top row, the
// note tree on the left (a list with a titled right border), the open note
// on the right (a paragraph with titles above and below), and a bordered
// dialog over the middle. The terminal's benchmarks draw it too, so it
// lives here on its own.

#include <string>
#include <vector>

#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/list.hpp"

namespace mw::tui::bench {

struct NotebookScreen {
  std::vector<std::string> tree_rows;  // indented names, some wide
  std::vector<std::string> note_lines;
  ListState tree_state;
  std::size_t top_line = 0;  // the first note line shown
};

// A tree of 300 rows and a note of 2,000 lines, the 40th row selected.
NotebookScreen make_notebook_screen();

// One pass of the widgets over the whole frame.
void draw_notebook_screen(Frame& frame, NotebookScreen& screen);

}  // namespace mw::tui::bench
