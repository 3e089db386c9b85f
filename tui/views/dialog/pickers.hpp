#pragma once

// The notebook's small list pickers: the tag picker and the colour picker
// of a new tag, the workspace picker, the note picker of a shared
// workspace, and the two path pickers (a new mirror's target, a download's
// place). Each draws centred in `area` and answers its list's window.

#include "tui/context/dialogs.hpp"
#include "tui/context/drawing.hpp"
#include "tui/context/notebook.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog {

namespace tag_picker {
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook);
}  // namespace tag_picker

namespace tag_color_picker {
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook);
}  // namespace tag_color_picker

namespace workspace_picker {
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook);
}  // namespace workspace_picker

namespace note_picker {
ShownLists draw(Frame& frame, Rect area, const NotePickerDialogContext& dialog);
}  // namespace note_picker

namespace mirror_path {
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook);
}  // namespace mirror_path

namespace download {
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook);
}  // namespace download

}  // namespace mw::tui::views::dialog
