#include "tui/terminal/shell.hpp"

namespace mw::tui::terminal {

namespace {

void apply_unapplied(TerminalShell& shell, TerminalGrid& grid) {
  const std::string_view rest(shell.read_buffer.data() + shell.unapplied_from,
                              shell.unapplied_to - shell.unapplied_from);
  shell.unapplied_from += feed(shell.parser, grid, rest, TerminalShell::kCellsPerPass);
}

}  // namespace

std::expected<ShellOutput, TerminalError> read_shell_output(TerminalShell& shell, TerminalGrid& grid) {
  if (!shell.pty) return ShellOutput::Ended;
  // The end of the shell, like its next bytes, waits behind what it wrote.
  if (shell.unapplied_from < shell.unapplied_to) {
    apply_unapplied(shell, grid);
    return ShellOutput::Quiet;
  }
  const auto read = shell.pty->read(shell.read_buffer);
  if (!read) return std::unexpected(TerminalError::from(read.error()));
  switch (read->kind) {
    case platform::PtyRead::Kind::Data:
      shell.unapplied_from = 0;
      shell.unapplied_to = read->size;
      apply_unapplied(shell, grid);
      return ShellOutput::Quiet;
    case platform::PtyRead::Kind::WouldBlock:
      return ShellOutput::Quiet;
    case platform::PtyRead::Kind::Ended:
      return ShellOutput::Ended;
  }
  return ShellOutput::Quiet;
}

}  // namespace mw::tui::terminal
