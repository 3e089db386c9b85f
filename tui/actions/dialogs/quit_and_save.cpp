// The dispatcher's arms that save before they go on: passing a key on to
// the notebook store, and the quit menu.

#include "tui/app/app.hpp"

namespace mw::tui {

void App::handle_save_and_pass_through(const std::optional<KeyInput>& key) {
  // A failed save reports itself; the key still goes on, so the user's
  // motion is never lost to it.
  save();
  if (key) handle_pass_through(*key);
}

void App::handle_open_quit_menu(bool save_first) {
  if (save_first) save();
  context.quit_menu = QuitMenu{.quit = Action(TuiActionKind::Quit),
                               .menu = Action(TuiActionKind::ReturnToEntry),
                               .message = "Leave the notebook?"};
}

}  // namespace mw::tui
