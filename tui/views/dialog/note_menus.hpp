#pragma once

// The actions menus of a tree row: the note's (the full list, or the short
// one of a note only in the cloud) and the directory's. Each draws a small
// centred list over `area`; the notebook's key map moves its selection and
// runs the chosen row. Drawing keeps the list scrolled to its selection.

#include "tui/context/drawing.hpp"
#include "tui/context/notebook.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog {

namespace note_actions {
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook);
}  // namespace note_actions

namespace directory_actions {
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook);
}  // namespace directory_actions

}  // namespace mw::tui::views::dialog
