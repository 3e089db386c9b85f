// The quit menu: leave for the entry screen or quit, saving first when the
// editor asked for it.

#include "tui/app/app.hpp"

namespace mw::tui {

void App::handle_open_quit_menu(bool save_first) {
  if (save_first) save();
  context.quit_menu = QuitMenu{.quit = Action(TuiActionKind::Quit),
                               .menu = Action(TuiActionKind::ReturnToEntry),
                               .message = "Leave the notebook?"};
}

}  // namespace mw::tui
