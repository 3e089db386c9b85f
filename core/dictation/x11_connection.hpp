#pragma once

// One connection to an X server and what the dictation engine reads through
// it: the active window (EWMH `_NET_ACTIVE_WINDOW`, else the input focus),
// and a window's class, process id and title.
//
// Xlib's headers stay inside the .cpp files (their macros, `None`, `Status`
// and the like, would leak into every file that includes this one), so
// windows are plain numbers here. A connection is used by one thread at a
// time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mw::dictation {

// The process's one Xlib set-up, before any connection: threads on, and a
// protocol error (a window gone between two requests) left to the request's
// own reply instead of ending the process.
void prepare_xlib_once();

// An X11 window id.
using X11WindowId = std::uint64_t;

class X11Connection {
 public:
  // The display named (empty: the one DISPLAY names); none when it cannot be
  // opened.
  [[nodiscard]] static std::optional<X11Connection> open(std::string_view display_name);

  X11Connection(X11Connection&&) noexcept;
  X11Connection& operator=(X11Connection&&) noexcept;
  ~X11Connection();

  // The window the user types into: the root's `_NET_ACTIVE_WINDOW` when a
  // window manager keeps one, else the window that holds the input focus.
  [[nodiscard]] std::optional<X11WindowId> focused_window();
  // Only the root's `_NET_ACTIVE_WINDOW`.
  [[nodiscard]] std::optional<X11WindowId> active_window();
  // The class (second string) of WM_CLASS.
  [[nodiscard]] std::optional<std::string> window_class(X11WindowId window);
  [[nodiscard]] std::optional<std::int32_t> window_pid(X11WindowId window);
  // `_NET_WM_NAME` (UTF-8), else WM_NAME; empty when it has neither.
  [[nodiscard]] std::string window_name(X11WindowId window);
  // Whether `window` is `ancestor` or lies inside it (a toolkit often focuses
  // a child of its top-level window).
  [[nodiscard]] bool window_within(X11WindowId window, X11WindowId ancestor);

  // The Xlib `Display*`, for the other X11 files of this room.
  [[nodiscard]] void* raw() const noexcept;

 private:
  struct Impl;
  explicit X11Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mw::dictation
