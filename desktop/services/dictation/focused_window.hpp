#pragma once

// Which X11 window, and in it which accessible object, has the keyboard.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "desktop/services/dictation/parts.hpp"

namespace mw::services {

// The process of the window that has the focus; none without a display,
// a focused window or its _NET_WM_PID.
[[nodiscard]] std::optional<std::int32_t> focused_window_pid(const std::string& display_name = {});

class X11FocusedWindow final : public FocusedWindow {
 public:
  // `display_name` empty: the one DISPLAY names.
  explicit X11FocusedWindow(std::string display_name = {}) : display_name_(std::move(display_name)) {}

  // "window <id>", and " field <bus name> <path>" when the accessibility
  // bus names the focused object of that window's application; none
  // without a display or a focused window.
  [[nodiscard]] std::optional<std::string> frontmost_window() override;
  // The focused window's WM_CLASS as the formatting rules' bundle ids name
  // applications.
  [[nodiscard]] std::optional<std::string> frontmost_application() override;

 private:
  std::string display_name_;
};

}  // namespace mw::services
