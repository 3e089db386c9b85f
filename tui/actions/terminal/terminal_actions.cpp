// The embedded terminal's actions: showing and hiding the panel (a shell
// starts when it shows or takes the keyboard without one), the keyboard
// going to it and back, the bytes typed into the shell, and the panel's
// place and size, which are remembered as settings.

#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/platform/pty_shell.hpp"
#include "tui/actions/terminal/terminal_actions.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/terminal/error.hpp"
#include "tui/terminal/shell.hpp"

namespace mw::tui {
namespace {

constexpr std::uint16_t kSizeStep = 5;
constexpr std::uint16_t kSmallest = 5;
constexpr std::uint16_t kLargest = 75;

// The shell on a pseudo-terminal of the grid's size.
std::expected<terminal::TerminalShell, terminal::TerminalError> start_shell(
    const TerminalContext& panel, const std::function<bool()>& stdout_is_terminal) {
  const bool is_terminal = stdout_is_terminal ? stdout_is_terminal() : ::isatty(STDOUT_FILENO) == 1;
  if (!is_terminal) return std::unexpected(terminal::TerminalError::no_tty());
  const terminal::TerminalGrid& grid = panel.grid;
  auto pty = platform::start_pty_shell({.rows = grid.height, .columns = grid.width});
  if (!pty) return std::unexpected(terminal::TerminalError::from(pty.error()));
  terminal::TerminalShell shell;
  shell.pty = std::move(*pty);
  return shell;
}

// False, with the alert saying why, when none could be started.
bool start_panel_shell(TerminalContext& panel, ModalState& modal, const std::function<bool()>& stdout_is_terminal) {
  auto shell = start_shell(panel, stdout_is_terminal);
  if (!shell) {
    Feedback::alert(modal, "Failed to spawn terminal: " + shell.error().display());
    return false;
  }
  panel.shell = std::move(*shell);
  // A new shell asks for its own modes.
  panel.grid.bracketed_paste = false;
  return true;
}

}  // namespace

TerminalPanelActions& TerminalPanelActions::of(App& app) { return app.terminal_panel(); }

void TerminalPanelActions::store_terminal_setting(std::string_view key, std::string_view value) {
  store_setting_(key, value);
  push_settings_();
}

void TerminalPanelActions::toggle_terminal() {
  TerminalContext& panel = panel_;
  panel.enabled = !panel.enabled;
  if (panel.enabled && !panel.shell && !start_panel_shell(panel, modal_, stdout_is_terminal_)) panel.enabled = false;
  store_terminal_setting("terminal_enabled", panel.enabled ? "true" : "false");
}

void TerminalPanelActions::focus_terminal() {
  TerminalContext& panel = panel_;
  if (!panel.enabled) {
    toggle_terminal();
  } else if (!panel.shell) {
    // Shown without one (its shell ended, or the panel was shown at start):
    // keys need a shell to go to.
    (void)start_panel_shell(panel, modal_, stdout_is_terminal_);
  }
  if (!panel.enabled || !panel.shell) return;  // the alert says why
  panel.focused = true;
  notebook_.mode = NotebookModeKind::Terminal;
}

void TerminalPanelActions::unfocus_terminal() {
  panel_.focused = false;
  notebook_.mode = NotebookModeKind::NoteTree;
}

void TerminalPanelActions::terminal_input(std::span<const std::uint8_t> bytes) {
  auto& shell = panel_.shell;
  if (!shell || !shell->pty || bytes.empty()) return;
  shell->pending_input.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  flush_terminal_input();
}

void TerminalPanelActions::terminal_paste(std::string_view pasted) {
  terminal_input(terminal::paste_bytes(pasted, panel_.grid.bracketed_paste));
}

void TerminalPanelActions::flush_terminal_input() {
  auto& shell = panel_.shell;
  if (!shell || !shell->pty) return;
  std::string& pending = shell->pending_input;
  while (!pending.empty()) {
    const auto taken = shell->pty->write_some(pending);
    if (!taken) {
      // What could not be written is dropped with the failure; the shell
      // stays for what comes next.
      pending.clear();
      Feedback::alert(modal_, "Terminal write error: " + terminal::TerminalError::from(taken.error()).display());
      return;
    }
    if (*taken == 0) return;  // the shell is not reading: later passes go on
    pending.erase(0, *taken);
  }
}

void TerminalPanelActions::toggle_terminal_position() {
  TerminalPosition& position = panel_.position;
  position = position == TerminalPosition::Right ? TerminalPosition::Bottom : TerminalPosition::Right;
  store_terminal_setting("terminal_position", position == TerminalPosition::Right ? "right" : "bottom");
}

void TerminalPanelActions::increase_terminal_size() {
  std::uint16_t& size = panel_.size;
  size = std::min<std::uint16_t>(size > UINT16_MAX - kSizeStep ? UINT16_MAX : size + kSizeStep, kLargest);
  store_terminal_setting("terminal_size", std::to_string(size));
}

void TerminalPanelActions::decrease_terminal_size() {
  std::uint16_t& size = panel_.size;
  size = std::max<std::uint16_t>(size < kSizeStep ? 0 : size - kSizeStep, kSmallest);
  store_terminal_setting("terminal_size", std::to_string(size));
}

}  // namespace mw::tui
