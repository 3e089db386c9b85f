#pragma once

// The shell behind the terminal panel as the panel holds it: its
// pseudo-terminal, the parser state carried from one read to the next and
// the buffer each read lands in; and the one read a main-loop pass makes.

#include "core/platform/pty_shell.hpp"
#include "tui/terminal/error.hpp"
#include "tui/terminal/grid.hpp"
#include "tui/terminal/parser.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace mw::tui::terminal {

struct TerminalShell {
  static constexpr std::size_t kReadBufferSize = 4096;

  std::unique_ptr<platform::PtyShell> pty;
  VtParser parser;
  std::array<char, kReadBufferSize> read_buffer{};
  // What the shell has not taken yet, in order: offered again on later
  // passes, so that a shell that stops reading never stalls one.
  std::string pending_input;
};

// What one read did.
enum class ShellOutput : std::uint8_t {
  Quiet,  // nothing was waiting, or bytes were applied to the grid
  Ended,  // the shell is gone (and reaped): drop it, the next toggle starts another
};

// Reads at most one buffer of what the shell wrote, without waiting, and
// applies it to `grid`. Fails with `TerminalError::Read`.
[[nodiscard]] std::expected<ShellOutput, TerminalError> read_shell_output(TerminalShell& shell, TerminalGrid& grid);

}  // namespace mw::tui::terminal
