#pragma once

// The add method dialog: how the files chosen on the discovery screen join
// the notebook (an id in the front matter or a comment, the user's or the
// project's configuration file, or a mirror for a single file).

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::add_method {

void draw(Frame& frame, Rect area, const AddMethodDialogContext& dialog);

}  // namespace mw::tui::views::dialog::add_method
