#pragma once

// The editor's normal-mode commands on the focused note's text area: the
// motions and edits the store's key parsing answers with, carried out with
// the text area's own moves (its word motions and its stops at the text's
// edges).

#include "core/state/transition.hpp"
#include "tui/context/notebook.hpp"

namespace mw::tui::editing_normal_mode {

// Cuts the text strictly between the pair of `open` and `close` around the
// cursor into the yank buffer; nothing without such a pair or with an empty
// one. Equal delimiters are quotes (one behind an odd number of
// backslashes does not count); others nest.
void delete_inside_delimiter(EditorItem& editor, char32_t open, char32_t close);

// A delimiter command (45 to 55) on the focused editor, then the linewise
// flag off, the note modified and the register refreshed, found pair or
// not; false for any other command.
bool apply_delimiter_command(NotebookContext& notebook, store::EditorCommand command);

}  // namespace mw::tui::editing_normal_mode
