#pragma once

// Which application receives dictated text, and the permission queries of
// the exported dictation functions, on X11.
//
// The application is the one whose window is active (the root window's
// `_NET_ACTIVE_WINDOW`): its WM_CLASS class names it, and known classes are
// mapped to the bundle ids the preset rules are keyed by, so that a rule
// made for a terminal or an editor follows it here too. Other classes stand
// as they are, so rules can be keyed by X11 class names.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::dictation {

struct AppContext {
  std::string bundle_id;  // the mapped WM_CLASS class
  std::string name;       // the window's title
  std::int32_t pid = -1;  // -1 when the window names no process

  bool operator==(const AppContext&) const = default;
};

// The bundle id that stands for an X11 WM_CLASS class (compared ignoring
// ASCII letter case); the class itself when none does.
[[nodiscard]] std::string bundle_id_for_x11_class(std::string_view wm_class);

// The application of the active window on the display named (empty: the one
// DISPLAY names). Fails with `Error::daemon` "No frontmost application
// found" without a display, an active window or a WM_CLASS.
[[nodiscard]] Result<AppContext> frontmost_application(std::string_view display_name = {});

// The microphone's status as the exported functions number it: 3
// (authorized) when the default source opens, else 2 (denied). The desktop
// session grants no per-application right to ask for; whether the source
// opens is all there is to know.
[[nodiscard]] std::uint32_t microphone_authorization_status(const std::function<bool()>& default_source_opens);

// Nothing to ask on X11: succeeds at once.
[[nodiscard]] Result<void> request_microphone_access();

// Typing into other windows needs nothing but a connection to the display.
[[nodiscard]] bool accessibility_trusted(std::string_view display_name = {});

}  // namespace mw::dictation
