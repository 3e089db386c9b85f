#include "tui/context/terminal_poll.hpp"

namespace mw::tui {

void poll_terminal(Context& c, std::chrono::system_clock::time_point now) {
  auto& panel = c.terminal;
  if (!panel.enabled || !panel.shell) return;
  const auto output = terminal::read_shell_output(*panel.shell, panel.grid);
  if (!output) {
    c.status_message = {"Terminal read error: " + output.error().display(), now};
    return;
  }
  if (*output != terminal::ShellOutput::Ended) return;
  // The shell has gone (and is reaped): the panel's next start makes
  // another. Keys would have nowhere to go, so the notes get them back.
  panel.shell.reset();
  if (!panel.focused) return;
  panel.focused = false;
  if (c.notebook.mode.kind == NotebookModeKind::Terminal) c.notebook.mode = NotebookModeKind::NoteTree;
}

}  // namespace mw::tui
