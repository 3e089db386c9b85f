#pragma once

// Stand-ins for the parts the dictation coordinator drives: each keeps what
// it was asked and lets the test play the platform's side (a key event, an
// engine event, a window taking the focus). The hotkey monitor judges its
// key events through the real HotkeyPressFilter over a hand-moved clock,
// and the sleeper's waits end when the test moves that clock past them.
// GUI thread only, except the sleeper.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/sleeper.hpp"
#include "desktop/app/dictation/parts.hpp"
#include "desktop/services/dictation/hotkey_press_filter.hpp"
#include "tests/support/clock_sleeper.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {

class FakeDictationSettings final : public shell::DictationSettingsSource {
 public:
  models::DictationSettings settings;
  models::DictationState state{models::DictationState::Disabled{}};

  models::DictationSettings load() override { return settings; }
  models::DictationState current_state() const override { return state; }
  void set_current_state(models::DictationState value) override { state = std::move(value); }
};

class FakeHotkeyMonitor final : public shell::HotkeyMonitor {
 public:
  struct Configured {
    std::string key;
    std::vector<std::string> modifiers;
    models::ActivationMode mode;
    friend bool operator==(const Configured&, const Configured&) = default;
  };

  explicit FakeHotkeyMonitor(const platform::Clock& clock) : filter_(clock) {}

  // Whether start takes the hotkey (the permission is granted).
  bool grants = true;
  std::vector<Configured> configured;
  int starts = 0;
  int stops = 0;

  void configure(const std::string& key, const std::vector<std::string>& modifiers,
                 models::ActivationMode mode) override {
    configured.push_back({key, modifiers, mode});
    filter_.configure(mode);
  }
  void start() override {
    ++starts;
    if (grants) monitoring_ = true;
  }
  void stop() override {
    ++stops;
    monitoring_ = false;
    filter_.clear();
  }
  bool is_monitoring() const override { return monitoring_; }
  std::string failure() const override { return monitoring_ || starts == 0 ? std::string() : "refused"; }

  // The configured combination going down and its key coming up; the
  // monitor's stuck-key timer firing.
  void press() { report(filter_.press()); }
  void release() { report(filter_.release()); }
  void check_stuck() { report(filter_.check_stuck()); }

 private:
  void report(services::HotkeyReport what) {
    if (!monitoring_) return;
    if (what == services::HotkeyReport::down && on_hotkey_down) on_hotkey_down();
    if (what == services::HotkeyReport::up && on_hotkey_up) on_hotkey_up();
  }

  services::HotkeyPressFilter filter_;
  bool monitoring_ = false;
};

class FakeDictationEngine final : public shell::DictationEngine {
 public:
  // Every call, in order: "start auto-stop on", "start auto-stop off",
  // "stop", "cancel", "load <variant>".
  std::vector<std::string> calls;
  // The message a start fails with at once, as without a model.
  std::optional<std::string> start_failure;
  bool recording = false;
  std::optional<std::string> loaded;
  std::optional<std::string> loaded_language;
  std::optional<bool> add_punctuation;

  void start_recording(bool auto_stop) override {
    calls.push_back(auto_stop ? "start auto-stop on" : "start auto-stop off");
    if (start_failure) {
      if (on_error) on_error(*start_failure);
      return;
    }
    recording = true;
  }
  void stop_recording() override {
    calls.emplace_back("stop");
    recording = false;
  }
  void cancel_recording() override {
    calls.emplace_back("cancel");
    recording = false;
  }
  void load_model(const std::string& variant, const std::string& language) override {
    calls.push_back("load " + variant + (language == "en" ? "" : " " + language));
    loaded = variant;
    loaded_language = language;
  }
  bool is_recording() const override { return recording; }
  std::optional<std::string> loaded_model_variant() const override { return loaded; }
  std::optional<std::string> loaded_model_language() const override { return loaded_language; }
  void set_add_punctuation_enabled(bool enabled) override { add_punctuation = enabled; }

  // The engine's events.
  void transcribed(const std::string& text) {
    recording = false;
    on_transcription_complete(text);
  }
  void partial(const std::string& text) { on_partial_transcription(text); }
  void fails(const std::string& message) { on_error(message); }
  void silence() { on_auto_stop(); }
  void discarded() {
    recording = false;
    on_cancelled();
  }
};

class FakeTextInjector final : public shell::TextInjector {
 public:
  bool succeeds = true;
  std::vector<std::string> attempts;

  bool inject_text(const std::string& text) override {
    attempts.push_back(text);
    return succeeds;
  }
  bool delete_backwards(std::size_t count) override {
    attempts.push_back("<erase " + std::to_string(count) + ">");
    return succeeds;
  }
  bool undo() override {
    attempts.emplace_back("<undo>");
    return succeeds;
  }
  bool redo() override {
    attempts.emplace_back("<redo>");
    return succeeds;
  }
};

class FakeDictationPill final : public shell::DictationPill {
 public:
  std::vector<models::DictationState> states;
  std::optional<std::string> transcription;
  int resizes = 0;
  int hides = 0;

  void update_state(const models::DictationState& state) override { states.push_back(state); }
  void set_current_transcription(std::optional<std::string> text) override { transcription = std::move(text); }
  void resize_to_fit() override { ++resizes; }
  void hide() override { ++hides; }
};

class FakeDictationPermissions final : public shell::DictationPermissions {
 public:
  bool microphone = true;
  bool accessibility = true;
  int microphone_requests = 0;
  int alerts = 0;

  bool microphone_authorized() override { return microphone; }
  void request_microphone_access() override { ++microphone_requests; }
  bool accessibility_trusted() override { return accessibility; }
  void show_input_monitoring_alert() override { ++alerts; }
};

class FakeFocusedWindow final : public shell::FocusedWindow {
 public:
  std::optional<std::string> window = "editor";
  std::optional<std::string> application;

  std::optional<std::string> frontmost_window() override { return window; }
  std::optional<std::string> frontmost_application() override { return application; }
};

}  // namespace mw::test
