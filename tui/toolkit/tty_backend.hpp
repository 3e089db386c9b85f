#pragma once

// The terminal itself: raw mode, the alternate screen, and the way back.
//
// `open` saves the terminal's settings, prepares everything the restore
// needs (terminal_restore.hpp: a crash, std::terminate or a second
// terminating signal carries it out without allocating), then switches
// the terminal to raw mode (ECHO, ICANON, ISIG, IEXTEN, IXON, ICRNL and
// OPOST off; nothing else changes) and onto the alternate screen, and asks
// for the key reports that tell Ctrl+Enter, Ctrl+I and Ctrl+Esc apart
// (the kitty protocol's disambiguate flag, modifyOtherKeys 2) and
// bracketed paste, so a paste comes as one event. Mouse and focus reports
// stay off. While
// the alternate screen is up, standard error goes to an unlinked
// temporary file, so stray writes to fd 2 (a library's warning, a child
// process) cannot scribble over the screen; the restore plays it back on
// the main screen. Terminating signals and window changes become the
// notices of signals.hpp.
//
// The restore happens once: `restore()` or the destructor, whichever comes
// first (or a crash or exit() before either); it undoes the key reports,
// resets the look, shows the cursor, leaves the alternate screen, puts the
// settings back and then standard error. One open back end at a time; main
// thread only.

#include <memory>
#include <string_view>

#include "tui/toolkit/backend.hpp"

namespace mw::tui {

struct TtyOptions {
  int input_fd = 0;   // the terminal whose settings change
  int output_fd = 1;  // where the screen's bytes go
  bool capture_stderr = true;
};

class TtyBackend final : public Backend {
 public:
  // Fails when `input_fd` is no terminal, when another back end is open,
  // or when the terminal cannot be switched (then it is left as it was).
  [[nodiscard]] static Result<std::unique_ptr<TtyBackend>> open(TtyOptions options = {});

  // Restores, printing "Failed to restore terminal: " and the error to
  // standard error if that fails.
  ~TtyBackend() override;
  TtyBackend(const TtyBackend&) = delete;
  TtyBackend& operator=(const TtyBackend&) = delete;

  // From TIOCGWINSZ on the output, else the input.
  Result<Size> size() override;
  Result<void> write(std::string_view bytes) override;

  // Gives the terminal back now; later calls do nothing and succeed.
  [[nodiscard]] Result<void> restore();

 private:
  explicit TtyBackend(TtyOptions options) : options_(options) {}

  TtyOptions options_;
  bool restored_ = false;
};

}  // namespace mw::tui
