// The quit menu: leave for the entry screen or quit, saving first when the
// editor asked for it.

#include "tui/actions/open/open.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {

void OpenActions::open_quit_menu(bool save_first) {
  if (save_first) p_.saves.save(EditorSaves::SaveKind::Ordinary);
  p_.context.quit_menu = QuitMenu{.quit = Action(TuiActionKind::Quit),
                                    .menu = Action(TuiActionKind::LeaveNotebook),
                                    .message = "Leave the notebook?"};
}

}  // namespace mw::tui
