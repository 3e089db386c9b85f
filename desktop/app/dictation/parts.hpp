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

// The global hotkey. on_hotkey_down comes once per new press of the
// configured key with exactly its modifiers, never for a key repeat.
// on_hotkey_up comes, in push-to-talk mode, on every release of a held
// press; in toggle mode only on a release after a hold of at least
// HotkeyPressFilter::hold_threshold, so that a quick tap leaves a toggled
// recording running. In both modes a press still held after
// HotkeyPressFilter::stuck_key_timeout counts as released then (a release
// the monitor missed must not leave a recording running). A monitor gets
// these rules by feeding its key events to a HotkeyPressFilter.
class HotkeyMonitor {
 public:
  virtual ~HotkeyMonitor() = default;

  // Takes effect for the next key event, whether monitoring or not; a held
  // press is forgotten. An unknown key name falls back to Space, unknown
  // modifier names are ignored.
  virtual void configure(const std::string& key, const std::vector<std::string>& modifiers,
                         models::ActivationMode mode) = 0;
  // Nothing when already monitoring; when the hotkey cannot be taken (no
  // permission, another client holds it) is_monitoring stays false.
  virtual void start() = 0;
  // Nothing when not monitoring.
  virtual void stop() = 0;
  [[nodiscard]] virtual bool is_monitoring() const = 0;

  std::function<void()> on_hotkey_down;
  std::function<void()> on_hotkey_up;
};

// The on-device speech engine. Its events come later, on the GUI thread,
// except a start that fails, whose on_error may come before
// start_recording returns.
class DictationEngine {
 public:
  virtual ~DictationEngine() = default;

  // Nothing when already recording. Without a loaded model, or when capture
  // cannot start, on_error tells why. With `auto_stop`, silence ends the
  // recording through on_auto_stop.
  virtual void start_recording(bool auto_stop) = 0;
  // Nothing when not recording. Audio too short to transcribe ends in
  // on_cancelled; else the transcription ends in on_transcription_complete,
  // in on_cancelled when it is empty, or in on_error.
  virtual void stop_recording() = 0;
  // Discards the recording and a pending transcription; no event follows.
  virtual void cancel_recording() = 0;
  // Returns at once and loads in the background: nothing when this model is
  // loaded or a load runs; a failure reaches on_error.
  virtual void load_model(const std::string& variant) = 0;

  [[nodiscard]] virtual bool is_recording() const = 0;
  [[nodiscard]] virtual std::optional<std::string> loaded_model_variant() const = 0;
  // Whether transcripts get their punctuation.
  virtual void set_add_punctuation_enabled(bool enabled) = 0;

  std::function<void(const std::string& text)> on_transcription_complete;
  std::function<void(const std::string& text)> on_partial_transcription;
  std::function<void(const std::string& message)> on_error;
  std::function<void()> on_auto_stop;
  std::function<void()> on_cancelled;
};

class TextInjector {
 public:
  virtual ~TextInjector() = default;

  // Types `text` as given into the focused window; false when no way of
  // typing it worked. A clipboard borrowed for pasting is given back.
  [[nodiscard]] virtual bool inject_text(const std::string& text) = 0;
};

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

// Which window has the keyboard.
class FocusedWindow {
 public:
  virtual ~FocusedWindow() = default;

  // An id that compares equal only for the same window; none when the
  // platform cannot tell.
  [[nodiscard]] virtual std::optional<std::string> frontmost_window() = 0;
};

}  // namespace mw::shell
