#include "tui/terminal/shell.hpp"

namespace mw::tui::terminal {

std::expected<ShellOutput, TerminalError> read_shell_output(TerminalShell& shell, TerminalGrid& grid) {
  if (!shell.pty) return ShellOutput::Ended;
  const auto read = shell.pty->read(shell.read_buffer);
  if (!read) return std::unexpected(TerminalError::from(read.error()));
  switch (read->kind) {
    case platform::PtyRead::Kind::Data:
      feed(shell.parser, grid, std::string_view(shell.read_buffer.data(), read->size));
      return ShellOutput::Quiet;
    case platform::PtyRead::Kind::WouldBlock:
      return ShellOutput::Quiet;
    case platform::PtyRead::Kind::Ended:
      return ShellOutput::Ended;
  }
  return ShellOutput::Quiet;
}

}  // namespace mw::tui::terminal
