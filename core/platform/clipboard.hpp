#pragma once

// Copying plain text to the system clipboard without making the caller
// wait: under Wayland through wl-copy, under X11 through xclip, and in a
// terminal of neither (over ssh, say) through an OSC 52 sequence that the
// terminal UI's back end writes between frames.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/error/error.hpp"
#include "core/platform/subprocess.hpp"

namespace mw::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's text with `text`. Answers at once; a failure
  // answered here (Io, its text for the user) means the text cannot reach
  // any clipboard.
  [[nodiscard]] virtual Result<void> copy_text(std::string_view text) = 0;

 protected:
  Clipboard() = default;
};

enum class ClipboardRoute : std::uint8_t { WlCopy, Xclip, Osc52 };

// wl-copy when `wayland_display` (WAYLAND_DISPLAY) is set, else xclip when
// `display` (DISPLAY) is, else OSC 52; an empty value counts as unset.
[[nodiscard]] ClipboardRoute choose_clipboard_route(const char* wayland_display, const char* display) noexcept;

// The same from this process's environment.
[[nodiscard]] ClipboardRoute clipboard_route_from_environment() noexcept;

// The terminal sequence that sets the clipboard ("c") to `text`:
// ESC "]52;c;" base64 BEL.
[[nodiscard]] std::string osc52_sequence(std::string_view text);

// The clipboard of this session. The tools run on a worker thread of its
// own, one at a time, with the text on their standard input and their
// output on /dev/null (they leave a process behind that serves the
// selection); while one runs, only the newest text waits, older waiting
// texts are dropped. A tool's failure is kept for take_failure. The OSC 52
// route hands the sequence to `write_to_terminal` on the caller's thread;
// without one that route has no clipboard.
//
// copy_text and take_failure may be called from any thread. Destruction
// waits for the running and the waiting copy. `runner` must outlive it.
class SystemClipboard final : public Clipboard {
 public:
  using TerminalWriter = std::function<void(std::string sequence)>;

  SystemClipboard(ProcessRunner& runner, ClipboardRoute route, TerminalWriter write_to_terminal = {});
  ~SystemClipboard() override;
  SystemClipboard(const SystemClipboard&) = delete;
  SystemClipboard& operator=(const SystemClipboard&) = delete;

  [[nodiscard]] Result<void> copy_text(std::string_view text) override;

  // The text of the last tool failure since the previous call ("program not
  // found: xclip", "xclip failed with exit status 1"), once.
  [[nodiscard]] std::optional<std::string> take_failure();

  // The command a copy runs on its route (none for OSC 52).
  [[nodiscard]] static std::optional<Command> command_for(ClipboardRoute route, std::string text);

 private:
  void work();

  ProcessRunner* runner_;
  ClipboardRoute route_;
  TerminalWriter write_to_terminal_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::string> waiting_;
  std::optional<std::string> failure_;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the rest is ready
};

}  // namespace mw::platform
