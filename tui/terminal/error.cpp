/*
 * Turns pseudo-terminal failures into the terminal's own error kinds and builds the sentence shown
 * for each. from() picks the factory for the step that failed and passes its message on; display()
 * later puts a fixed prefix before that text.
 */
#include "tui/terminal/error.hpp"

namespace mw::tui::terminal {

TerminalError TerminalError::from(const platform::PtyError& error) {
  using platform::PtyErrorKind;
  switch (error.kind) {
    case PtyErrorKind::Allocation:
      return pty_allocation(error.message);
    case PtyErrorKind::Resize:
      return resize(error.message);
    case PtyErrorKind::Spawn:
      return spawn(error.message);
    case PtyErrorKind::Read:
      return read(error.message);
    case PtyErrorKind::Write:
      return write(error.message);
  }
  // Reached for a kind that no case above matches; its message is kept, under the Spawn prefix.
  return spawn(error.message);
}

std::string TerminalError::display() const {
  switch (kind_) {
    case Kind::PtyAllocation:
      return "PTY allocation failed: " + detail_;
    case Kind::Spawn:
      return "failed to spawn shell: " + detail_;
    case Kind::Read:
      return "failed to read from terminal: " + detail_;
    case Kind::Write:
      return "failed to write to terminal: " + detail_;
    case Kind::Resize:
      return "failed to resize terminal: " + detail_;
    case Kind::NotInitialized:
      return "terminal not initialized";
    case Kind::NoTty:
      return "Terminal requires a real terminal environment (TTY)";
  }
  return detail_;
}

}  // namespace mw::tui::terminal
