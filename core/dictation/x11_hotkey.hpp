#pragma once

// The X11 side of the dictation hotkey: a connection of its own that grabs
// one key combination on the root window and waits for its key events.
// Xlib stays behind this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error/error.hpp"

namespace mw::dictation {

struct X11HotkeyCombination {
  std::optional<std::uint32_t> keysym;  // none: nothing is grabbed
  std::uint32_t modifiers = 0;          // X11 modifier mask
  std::string text;                     // as messages show it, e.g. "Ctrl+Alt+Space"
};

class X11HotkeyGrab;
struct X11HotkeyGrabClose {
  // Releases the grab and closes the connection.
  void operator()(X11HotkeyGrab* grab) const noexcept;
};
using X11HotkeyGrabHandle = std::unique_ptr<X11HotkeyGrab, X11HotkeyGrabClose>;

// Opens `display_name` (empty: $DISPLAY) and grabs the combination with
// every Caps Lock and Num Lock variant. Fails with `Daemon` when the display
// cannot be opened or another client holds the combination (logged at WARN).
[[nodiscard]] Result<X11HotkeyGrabHandle> open_x11_hotkey_grab(const std::string& display_name,
                                                               const X11HotkeyCombination& combination);

// Waits on the connection until `wake_fd` becomes readable or the
// connection fails, calling `matched` with true for each press and false for
// each release of the key with exactly the combination's modifiers held.
// Auto-repeat is detectable: a held key repeats presses only. One thread at
// a time.
void run_x11_hotkey_grab(X11HotkeyGrab& grab, int wake_fd, const std::function<void(bool pressed)>& matched);

}  // namespace mw::dictation
