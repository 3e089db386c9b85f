/*
 * Works the shell's output into the grid a bounded piece per call, and turns pasted text into
 * bytes for the shell. The offsets in TerminalShell carry the state between calls: a new read
 * happens only once unapplied_from has caught up with unapplied_to, which keeps the bytes in order
 * with a single buffer.
 */
#include "tui/terminal/shell.hpp"

namespace mw::tui::terminal {

namespace {

void apply_unapplied(TerminalShell& shell, TerminalGrid& grid) {
  const std::string_view rest(shell.read_buffer.data() + shell.unapplied_from,
                              shell.unapplied_to - shell.unapplied_from);
  // The count feed answers moves the offset, so a pass that stops at the cell limit resumes at the
  // first byte not yet taken.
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
      // Overwriting the buffer loses nothing: this point is reached only when the last read was
      // fully applied.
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

std::vector<std::uint8_t> paste_bytes(std::string_view pasted, bool bracketed) {
  constexpr std::string_view start = "\x1b[200~";
  constexpr std::string_view end = "\x1b[201~";
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pasted.size() + (bracketed ? start.size() + end.size() : 0));
  const auto append = [&bytes](std::string_view text) {
    for (const char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
  };
  if (bracketed) append(start);
  for (std::size_t i = 0; i < pasted.size(); ++i) {
    const char c = pasted[i];
    if (bracketed && c == '\x1b') continue;
    if (c == '\n' && i > 0 && pasted[i - 1] == '\r') continue;  // CR LF is one Enter
    // "a\r\nb" becomes a, CR, b, while "\n\n" stays two CRs.
    bytes.push_back(static_cast<std::uint8_t>(c == '\n' ? '\r' : c));
  }
  if (bracketed) append(end);
  return bytes;
}

}  // namespace mw::tui::terminal
