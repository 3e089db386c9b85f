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

// One key event of the grabbed key, as the server stamped it.
struct X11HotkeyKeyEvent {
  bool pressed = false;
  // Exactly the combination's modifiers were held. Always so for a press;
  // a release after a modifier was let go first has other modifiers.
  bool exact_modifiers = false;
  // The server's time in milliseconds; it wraps after about 49.7 days, so
  // only differences (taken modulo 2^32) mean anything.
  std::uint32_t time = 0;
  // The event's X11 modifier state.
  std::uint32_t state = 0;
};

// As run_x11_hotkey_grab, calling `report` for each press of the key with
// exactly the combination's modifiers and for every release of the key,
// whatever is held then.
void run_x11_hotkey_grab_events(X11HotkeyGrab& grab, int wake_fd,
                                const std::function<void(const X11HotkeyKeyEvent& event)>& report);

// Whether the grab holds a key: false when the combination named none or
// its key is not on this keyboard.
[[nodiscard]] bool x11_hotkey_grabs_a_key(const X11HotkeyGrab& grab) noexcept;

}  // namespace mw::dictation
