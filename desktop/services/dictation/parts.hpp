#pragma once

// What the dictation coordinator drives of dictation's machinery: the global
// hotkey, the speech engine, typing into the focused window and which window
// that is. Each is used
// on the GUI thread only and calls its handlers there.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/dictation.hpp"

namespace mw::services {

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
  // press is forgotten. A combination that cannot be a hotkey (an unknown
  // key or modifier name, a reserved system shortcut) is refused: nothing
  // is watched until the next configure, and failure() says why.
  virtual void configure(const std::string& key, const std::vector<std::string>& modifiers,
                         models::ActivationMode mode) = 0;
  // Nothing when already monitoring; when the hotkey cannot be taken (no
  // display, another client holds it, a refused combination) is_monitoring
  // stays false and failure() says why.
  virtual void start() = 0;
  // Nothing when not monitoring.
  virtual void stop() = 0;
  [[nodiscard]] virtual bool is_monitoring() const = 0;
  // Why the last configure or start left the hotkey unwatched; empty while
  // monitoring or before the first start.
  [[nodiscard]] virtual std::string failure() const = 0;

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
  // loaded or a load runs; a failure reaches on_error. `language` is the
  // spoken language the model is for and transcribes in.
  virtual void load_model(const std::string& variant, const std::string& language) = 0;

  [[nodiscard]] virtual bool is_recording() const = 0;
  [[nodiscard]] virtual std::optional<std::string> loaded_model_variant() const = 0;
  [[nodiscard]] virtual std::optional<std::string> loaded_model_language() const = 0;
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
  // The spoken edits: `count` characters before the caret, the focused
  // application's undo and redo. False when the keys could not be sent.
  [[nodiscard]] virtual bool delete_backwards(std::size_t count) = 0;
  [[nodiscard]] virtual bool undo() = 0;
  [[nodiscard]] virtual bool redo() = 0;
};

// Which window, and in it which text field, has the keyboard.
class FocusedWindow {
 public:
  virtual ~FocusedWindow() = default;

  // An id that compares equal only for the same window and, where the
  // accessibility bus tells it, the same focused field; none when the
  // platform cannot tell.
  [[nodiscard]] virtual std::optional<std::string> frontmost_window() = 0;
  // The application of that window, as the formatting rules name it; none
  // when it cannot be told.
  [[nodiscard]] virtual std::optional<std::string> frontmost_application() = 0;
};

}  // namespace mw::services
