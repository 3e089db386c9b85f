#pragma once

// The small dialogs that tell or ask one thing: the alert, the
// confirmation, the information dialog and the quit menu. Each draws the
// dialog whose state it is given over the whole frame.

#include "tui/context/dialogs.hpp"
#include "tui/toolkit/frame.hpp"

#include <string>
#include <string_view>

namespace mw::tui::views::dialog {

namespace alert {
// `over_typing`: typed keys pass it by (Context::alert_over_typing).
void draw(Frame& frame, std::string_view message, bool over_typing = false);
}
namespace confirm {
void draw(Frame& frame, const Confirmation& confirmation);
}
namespace info {
void draw(Frame& frame, const InfoDialog& dialog);
}
namespace quit_menu {
void draw(Frame& frame, const QuitMenu& menu);
}

}  // namespace mw::tui::views::dialog
