#pragma once

// The encryption dialog: where the password is typed to unlock the key
// file or to confirm a new one. It shows one "*" per typed character and
// never the text.

#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog::encryption {

// Reads the step (`Context::encryption_step`: 0 looking up, 1 unlock, 3 a
// new key's password, 2 its confirmation) and the prompt's first line.
void draw(Frame& frame, Rect area, const Context& context);

}  // namespace mw::tui::views::dialog::encryption
