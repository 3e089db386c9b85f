#include "core/dictation/x11_hotkey.hpp"

#include "core/dictation/x11_connection.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace mw::dictation {

class X11HotkeyGrab {
 public:
  Display* display = nullptr;
  KeyCode keycode = 0;  // 0: nothing grabbed
  unsigned int modifiers = 0;
  bool connection_lost = false;
};

namespace {

// A grab on the exact modifiers would not fire with Caps Lock or Num Lock
// (Mod2) on, so each of their variants is grabbed too.
constexpr unsigned int x11_hotkey_lock_variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The modifiers an event's state is compared on; the lock modifiers and
// the rest lie outside.
constexpr unsigned int x11_hotkey_compared_modifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Xlib's error handler is process-wide and its default ends the process, so
// a grab swaps in a handler that records the errors of its own connection
// and hands every other connection's to the handler it replaced.
std::mutex x11_hotkey_grab_errors_mutex;
std::atomic<Display*> x11_hotkey_grab_errors_display{nullptr};
std::atomic<XErrorHandler> x11_hotkey_replaced_error_handler{nullptr};
bool x11_hotkey_grab_refused = false;
int x11_hotkey_grab_other_error = 0;

int x11_hotkey_record_grab_error(Display* display, XErrorEvent* event) {
  if (display != x11_hotkey_grab_errors_display.load()) {
    const XErrorHandler replaced = x11_hotkey_replaced_error_handler.load();
    return replaced != nullptr ? replaced(display, event) : 0;
  }
  if (event->error_code == BadAccess) {
    x11_hotkey_grab_refused = true;
  } else {
    x11_hotkey_grab_other_error = event->error_code;
  }
  return 0;
}

void x11_hotkey_ungrab(Display* display, KeyCode keycode, unsigned int modifiers) {
  const Window root = DefaultRootWindow(display);
  for (const unsigned int variant : x11_hotkey_lock_variants) XUngrabKey(display, keycode, modifiers | variant, root);
}

// Grabs every variant; the BadAccess of a combination another client holds
// arrives asynchronously, hence the sync under the recording handler.
Result<void> x11_hotkey_grab_all(Display* display, KeyCode keycode, unsigned int modifiers, const std::string& text) {
  bool refused = false;
  int other_error = 0;
  {
    std::lock_guard lock(x11_hotkey_grab_errors_mutex);
    x11_hotkey_grab_refused = false;
    x11_hotkey_grab_other_error = 0;
    x11_hotkey_grab_errors_display.store(display);
    x11_hotkey_replaced_error_handler.store(XSetErrorHandler(x11_hotkey_record_grab_error));
    const Window root = DefaultRootWindow(display);
    for (const unsigned int variant : x11_hotkey_lock_variants) {
      XGrabKey(display, keycode, modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    XSetErrorHandler(x11_hotkey_replaced_error_handler.load());
    x11_hotkey_grab_errors_display.store(nullptr);
    refused = x11_hotkey_grab_refused;
    other_error = x11_hotkey_grab_other_error;
  }
  if (!refused && other_error == 0) return {};
  x11_hotkey_ungrab(display, keycode, modifiers);
  XSync(display, False);
  if (refused) {
    spdlog::warn("Hotkey taken by another application hotkey={}", text);
    return std::unexpected(Error::daemon("Hotkey " + text + " is taken by another application"));
  }
  spdlog::warn("Hotkey grab failed hotkey={} x_error={}", text, other_error);
  return std::unexpected(
      Error::daemon("Hotkey " + text + " cannot be grabbed: X error " + std::to_string(other_error)));
}

}  // namespace

void X11HotkeyGrabClose::operator()(X11HotkeyGrab* grab) const noexcept {
  if (grab == nullptr) return;
  // A connection the server dropped is left as it is: Xlib would end the
  // process on the first write to it.
  if (grab->display != nullptr && !grab->connection_lost) {
    if (grab->keycode != 0) x11_hotkey_ungrab(grab->display, grab->keycode, grab->modifiers);
    XCloseDisplay(grab->display);  // flushes the ungrab and waits for the server
  }
  delete grab;
}

Result<X11HotkeyGrabHandle> open_x11_hotkey_grab(const std::string& display_name,
                                                 const X11HotkeyCombination& combination) {
  prepare_xlib_once();

  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) {
    const std::string shown = display_name.empty() ? std::string(XDisplayName(nullptr)) : display_name;
    spdlog::error("Cannot open X display for the hotkey display={}", shown);
    return std::unexpected(Error::daemon("Cannot open X display \"" + shown + "\" for the hotkey"));
  }
  X11HotkeyGrabHandle grab(new X11HotkeyGrab);
  grab->display = display;
  grab->modifiers = combination.modifiers;

  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  if (detectable == False) spdlog::warn("Detectable auto-repeat unavailable; a held hotkey repeats");

  const KeyCode keycode = combination.keysym ? XKeysymToKeycode(display, *combination.keysym) : 0;
  if (keycode == 0) {
    spdlog::info("Hotkey key not on this keyboard; it will not fire hotkey={}", combination.text);
    return grab;
  }
  if (auto grabbed = x11_hotkey_grab_all(display, keycode, combination.modifiers, combination.text); !grabbed) {
    return std::unexpected(std::move(grabbed).error());
  }
  grab->keycode = keycode;
  return grab;
}

void run_x11_hotkey_grab(X11HotkeyGrab& grab, int wake_fd, const std::function<void(bool pressed)>& matched) {
  run_x11_hotkey_grab_events(grab, wake_fd, [&](const X11HotkeyKeyEvent& event) {
    if (event.exact_modifiers) matched(event.pressed);
  });
}

bool x11_hotkey_grabs_a_key(const X11HotkeyGrab& grab) noexcept { return grab.keycode != 0; }

void run_x11_hotkey_grab_events(X11HotkeyGrab& grab, int wake_fd,
                                const std::function<void(const X11HotkeyKeyEvent& event)>& report) {
  Display* display = grab.display;
  const int connection = ConnectionNumber(display);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      if (grab.keycode == 0 || event.xkey.keycode != grab.keycode) continue;
      const bool pressed = event.type == KeyPress;
      const bool exact = (event.xkey.state & x11_hotkey_compared_modifiers) == grab.modifiers;
      if (pressed && !exact) continue;
      report({.pressed = pressed,
              .exact_modifiers = exact,
              .time = static_cast<std::uint32_t>(event.xkey.time),
              .state = event.xkey.state});
    }
    pollfd waits[2] = {{connection, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      spdlog::error("Hotkey listener cannot wait for events errno={}", errno);
      return;
    }
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      grab.connection_lost = true;
      spdlog::error("Hotkey listener lost its X connection");
      return;
    }
  }
}

}  // namespace mw::dictation
