#pragma once

// What the dictation coordinator drives: the stored settings with the one
// current state, the global hotkey, the speech engine, typing into the
// frontmost window, the floating pill, the permissions it asks about, and
// which window is frontmost. Every part is used on the GUI thread only, and
// calls its handlers there.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/dictation.hpp"
#include "desktop/services/dictation/parts.hpp"

namespace mw::shell {

class DictationSettingsSource {
 public:
  virtual ~DictationSettingsSource() = default;

  // The stored settings, read afresh on every call; the defaults when none
  // are stored or they do not read. Never fails.
  [[nodiscard]] virtual models::DictationSettings load() = 0;

  // The state every decision of the coordinator reads; it starts disabled
  // and only the coordinator sets it.
  [[nodiscard]] virtual models::DictationState current_state() const = 0;
  virtual void set_current_state(models::DictationState state) = 0;
};

// The hotkey monitor, the speech engine, the injector and the focus are the dictation
// services' own (desktop/services/dictation/parts.hpp).
using services::DictationEngine;
using services::FocusedWindow;
using services::HotkeyMonitor;
using services::TextInjector;

// The small floating window that shows a recording's progress.
class DictationPill {
 public:
  virtual ~DictationPill() = default;

  // Shown for recording, processing and an error; hidden, with its text
  // cleared, for idle and disabled.
  virtual void update_state(const models::DictationState& state) = 0;
  virtual void set_current_transcription(std::optional<std::string> text) = 0;
  // Shows the current state and text and fits the window to them.
  virtual void resize_to_fit() = 0;
  virtual void hide() = 0;

  // The pill's cancel control and a tap on the pill; the main window's
  // set-up points them at the coordinator.
  std::function<void()> on_cancel;
  std::function<void()> on_tap;
};

// The texts of the alert shown when the hotkey cannot be taken.
struct InputMonitoringAlert {
  static constexpr std::string_view message = "Input Monitoring Permission Required";
  static constexpr std::string_view informative_text =
      "Marblewick needs Input Monitoring permission to capture global hotkeys.\n"
      "\n"
      "Please enable it in:\n"
      "System Settings → Privacy & Security → Input Monitoring\n"
      "\n"
      "Add Marblewick to the list and enable it, then relaunch the app.";
  static constexpr std::string_view open_settings_button = "Open System Settings";
  static constexpr std::string_view later_button = "Later";
};

class DictationPermissions {
 public:
  virtual ~DictationPermissions() = default;

  [[nodiscard]] virtual bool microphone_authorized() = 0;
  // Asks the user; the answer is read again at the next press.
  virtual void request_microphone_access() = 0;
  [[nodiscard]] virtual bool accessibility_trusted() = 0;
  // The InputMonitoringAlert, warning style, its two buttons in that order;
  // the first opens the platform's settings for the permission.
  virtual void show_input_monitoring_alert() = 0;
};

}  // namespace mw::shell
