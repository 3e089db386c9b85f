#pragma once

// The shell behind the terminal panel as the panel holds it: its
// pseudo-terminal, the parser state carried from one read to the next and
// the buffer each read lands in; and what a main-loop pass applies of its
// output: one read at most, and no more of it than a bounded amount of
// grid work, so that the keys are read again soon whatever the shell
// writes.

#include "core/platform/pty_shell.hpp"
#include "tui/terminal/error.hpp"
#include "tui/terminal/grid.hpp"
#include "tui/terminal/parser.hpp"

#include <array>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mw::tui::terminal {

struct TerminalShell {
  static constexpr std::size_t kReadBufferSize = 4096;
  // The grid cells one pass may write for the shell, a millisecond or two
  // (bench/README.md). On a pane of 400x74 a read of `ls -l` lines stays
  // under it; a read of short lines or whole-screen edits is spread over a
  // few passes.
  static constexpr std::uint64_t kCellsPerPass = std::uint64_t{1} << 22;

  std::unique_ptr<platform::PtyShell> pty;
  VtParser parser;
  std::array<char, kReadBufferSize> read_buffer{};
  // What of the last read is not applied yet: `read_buffer` from
  // `unapplied_from` to `unapplied_to`. Nothing is read before it is.
  std::size_t unapplied_from = 0;
  std::size_t unapplied_to = 0;
  // What the shell has not taken yet, in order: offered again on later
  // passes, so that a shell that stops reading never stalls one.
  std::string pending_input;
};

// What one read did.
enum class ShellOutput : std::uint8_t {
  Quiet,  // nothing was waiting, or bytes were applied to the grid
  Ended,  // the shell is gone (and reaped): drop it; showing or focusing the panel starts another
};

// Applies to `grid` what is left of the last read or else reads at most one
// buffer of what the shell wrote, without waiting; either way it stops once
// the grid has written `kCellsPerPass` cells (plus at most the two screens
// of the byte that reached them), keeping the rest for the next call.
// Fails with `TerminalError::Read`.
[[nodiscard]] std::expected<ShellOutput, TerminalError> read_shell_output(TerminalShell& shell, TerminalGrid& grid);

// What a paste writes to the shell: line feeds as the carriage returns the
// Enter key sends and, when the shell asked for bracketed paste, the text
// between the start and end markers with every escape byte left out, so
// that no pasted text can end the bracket early and run the rest as typed.
[[nodiscard]] std::vector<std::uint8_t> paste_bytes(std::string_view pasted, bool bracketed);

}  // namespace mw::tui::terminal
