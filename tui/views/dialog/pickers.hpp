#pragma once

// The notebook's small list pickers: the tag picker and the colour picker
// of a new tag, the workspace picker, the note picker of a shared
// workspace, and the two path pickers (a new mirror's target, a download's
// place). Each draws centred in `area`; its list keeps its scroll offset.

#include "tui/context/dialogs.hpp"
#include "tui/context/notebook.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog {

namespace tag_picker {
void draw(Frame& frame, Rect area, NotebookContext& notebook);
}  // namespace tag_picker

namespace tag_color_picker {
void draw(Frame& frame, Rect area, NotebookContext& notebook);
}  // namespace tag_color_picker

namespace workspace_picker {
void draw(Frame& frame, Rect area, NotebookContext& notebook);
}  // namespace workspace_picker

namespace note_picker {
void draw(Frame& frame, Rect area, NotePickerDialogContext& dialog);
}  // namespace note_picker

namespace mirror_path {
void draw(Frame& frame, Rect area, NotebookContext& notebook);
}  // namespace mirror_path

namespace download {
void draw(Frame& frame, Rect area, NotebookContext& notebook);
}  // namespace download

}  // namespace mw::tui::views::dialog
