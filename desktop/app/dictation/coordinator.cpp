/*
 * Runs dictation from hotkey or pill tap to typed text. User input and engine callbacks arrive at
 * the handlers, which read the current state, move it between idle, recording, processing, error
 * and disabled through `publish`, and drive the engine. A finished transcript goes to `inject`,
 * which shapes it into steps and carries them out in the window the recording began in. `set_up`
 * must run before any callback can arrive; `shut_down` stops the work, and the destructor
 * withdraws the callbacks.
 */
#include "desktop/app/dictation/coordinator.hpp"

#include <QPointer>
#include <QString>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/logger.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

#include "core/text/utf8.hpp"
#include "desktop/services/dictation/log.hpp"

namespace mw::shell {
namespace {

using State = models::DictationState;
using models::ActivationMode;

// Joins several lambdas into one visitor for `std::visit`. A state added to the variant without a
// matching lambda fails to compile, so both visitors here must be extended with it.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// The application state shows no queue length.
ffi::DictationState for_app_state(const State& state) {
  using Shown = ffi::DictationState;
  return std::visit(Overloaded{
                        [](const State::Disabled&) { return Shown{Shown::Disabled{}}; },
                        [](const State::Idle&) { return Shown{Shown::Idle{}}; },
                        [](const State::Recording&) { return Shown{Shown::Recording{}}; },
                        [](const State::Processing&) { return Shown{Shown::Processing{}}; },
                        [](const State::Error& error) { return Shown{Shown::Error{.message = error.message}}; },
                    },
                    state.value);
}

template <class Case>
bool is(const State& state) {
  return std::holds_alternative<Case>(state.value);
}

// "Control+Option+Space".
std::string hotkey_text(const models::DictationSettings& settings) {
  return fmt::format("{}+{}", fmt::join(settings.hotkey_modifiers, "+"), settings.hotkey_key);
}

// Unicode white space and line breaks only: nothing worth typing.
bool is_blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

// Counts code points, not bytes: a precomposed "é" takes two bytes in UTF-8 and counts as one.
std::size_t characters(const std::string& text) {
  const auto points = utf8::code_points(text);
  return static_cast<std::size_t>(std::distance(points.begin(), points.end()));
}

// "Disabled", "Ready", "Recording", "Processing (<queue length>)" or the
// error's message.
std::string log_description(const State& state) {
  return std::visit(
      Overloaded{
          [](const State::Disabled&) { return std::string("Disabled"); },
          [](const State::Idle&) { return std::string("Ready"); },
          [](const State::Recording&) { return std::string("Recording"); },
          [](const State::Processing& processing) { return fmt::format("Processing ({})", processing.queue_length); },
          [](const State::Error& error) { return error.message; },
      },
      state.value);
}

}  // namespace

// `handle_settings_change` compares these names with the variant the engine reports as loaded, so
// a name spelt differently from the engine's would reload the model at every settings change.
std::string_view model_name(models::ModelSize size) noexcept {
  switch (size) {
    case models::ModelSize::tiny:
      return "openai_whisper-tiny";
    case models::ModelSize::base:
      return "openai_whisper-base";
    case models::ModelSize::small:
      return "openai_whisper-small";
    case models::ModelSize::medium:
      return "openai_whisper-medium";
  }
  // Reached only by a value outside the enumerators, which is treated as the base model.
  return "openai_whisper-base";
}

DictationCoordinator::DictationCoordinator(DictationParts parts, state::AppState& app_state, AppSignals& app_signals,
                                           QObject* parent)
    : QObject(parent), parts_(parts), app_state_(app_state), signals_(app_signals) {}

DictationCoordinator::~DictationCoordinator() {
  // Destruction only cuts the ties that lead back to this object; stopping the monitor and the
  // recording is left to `shut_down`.
  QObject::disconnect(settings_changes_);
  if (error_reset_) error_reset_->cancel();
  withdraw_handlers();
}

void DictationCoordinator::set_up() {
  auto& log = services::dictation_log();
  const models::DictationSettings settings = parts_.settings.load();
  configure_monitor(settings);
  if (settings.enabled) {
    // With dictation disabled no state is published here.
    publish(State{State::Idle{}});
    load_model_later(settings.model_size, settings.language);
  }
  log.info("Hotkey configured: {}, mode: {}, enabled: {}", hotkey_text(settings), to_text(settings.activation_mode),
           settings.enabled);
  // Before the monitor starts, so that a key pressed right after the start finds its handler.
  install_handlers();
  const bool trusted = parts_.permissions.accessibility_trusted();
  log.info("Accessibility permission: {}", trusted);
  if (settings.enabled) {
    log.info("Starting hotkey monitor...");
    parts_.monitor.start();
    if (parts_.monitor.is_monitoring()) {
      log.info("Monitor started successfully, isMonitoring: true");
    } else {
      log.error("⚠️ Input Monitoring permission NOT granted!");
      // Shown from the event loop, after `set_up` has returned. The queued call is dropped if this
      // object is destroyed first.
      QMetaObject::invokeMethod(
          this, [this] { parts_.permissions.show_input_monitoring_alert(); }, Qt::QueuedConnection);
    }
  } else {
    log.info("Dictation disabled, not starting monitor");
  }
  if (!trusted) log.error("Accessibility permission not granted (may be needed for some features)");
  // Queued: a settings pane that saves from inside a handler of ours is not
  // re-entered.
  settings_changes_ = connect(&signals_, &AppSignals::dictationSettingsDidChange, this,
                              &DictationCoordinator::handle_settings_change, Qt::QueuedConnection);
}

void DictationCoordinator::shut_down() {
  QObject::disconnect(settings_changes_);
  if (error_reset_) error_reset_->cancel();
  parts_.engine.cancel_recording();
  parts_.monitor.stop();
  parts_.pill.hide();
}

void DictationCoordinator::handle_hotkey_down() {
  auto& log = services::dictation_log();
  log.info("🎯 Hotkey DOWN detected!");
  // Settings are loaded anew at each press, so a change counts even before the queued settings
  // handler has run.
  const models::DictationSettings settings = parts_.settings.load();
  if (!may_record(settings, "Dictation not enabled, ignoring hotkey")) return;
  const State state = current_state();
  const bool toggle = settings.activation_mode == ActivationMode::toggle;
  log.info("Current state: {}, mode: {}", log_description(state), to_text(settings.activation_mode));
  parts_.engine.set_add_punctuation_enabled(settings.add_punctuation);

  // Processing ignores the key in both modes. While recording, a press stops a toggle recording,
  // but in push-to-talk it is ignored, since there the release ends it. From idle or error a press
  // starts a recording.
  if (is<State::Processing>(state)) {
    log.info("Still processing, ignoring hotkey");
  } else if (is<State::Recording>(state)) {
    if (toggle) {
      log.info("Stopping recording (toggle)");
      stop_into_processing();
    } else {
      log.info("Already recording (push-to-talk), ignoring hotkey down");
    }
  } else {
    if (is<State::Error>(state)) {
      log.info(toggle ? "Clearing error state and starting recording (toggle)"
                      : "Clearing error state and starting recording (push-to-talk)");
      // The new recording replaces the error now, so its timed return to idle is no longer needed.
      // Were the timer left running, its own state check would still spare the recording.
      if (error_reset_) error_reset_->cancel();
    } else if (toggle) {
      log.info("Starting recording (toggle, autoStop: {})", settings.auto_stop_on_silence);
    } else {
      log.info("Starting recording (push-to-talk)");
    }
    // A held key ends a push-to-talk recording, not silence.
    begin_recording(toggle && settings.auto_stop_on_silence);
  }
}

void DictationCoordinator::handle_hotkey_up() {
  services::dictation_log().info("🎯 Hotkey UP detected!");
  const models::DictationSettings settings = parts_.settings.load();
  // A release may find no recording: the press was refused, or silence ended the recording while
  // the key was still down.
  if (!settings.enabled || !is<State::Recording>(current_state())) return;
  services::dictation_log().info("Stopping recording (key release)");
  stop_into_processing();
}

// The transcript is the user's own words: the log gets its length only.
void DictationCoordinator::handle_transcription_complete(const std::string& text) {
  auto& log = services::dictation_log();
  log.info("Transcription complete: {} characters", characters(text));
  const State state = current_state();
  if (is<State::Recording>(state)) {
    // Accepted as if processing had begun: the text goes on to the same blank check and injection,
    // and the state moves straight from recording to its end.
    log.info("Transcription arrived during recording (recognizer auto-finalized)");
  } else if (!is<State::Processing>(state)) {
    log.info("Not in active state ({}), ignoring transcription", log_description(state));
    return;
  }
  if (is_blank(text)) {
    log.info("Empty transcription, skipping injection");
    publish(State{State::Idle{}});
    return;
  }
  inject(text);
}

void DictationCoordinator::handle_partial_transcription(const std::string& text) {
  // Partial text only feeds the pill; the state stays as it is and nothing is typed until the
  // complete transcript arrives.
  parts_.pill.set_current_transcription(text);
  parts_.pill.resize_to_fit();
}

void DictationCoordinator::handle_error(const std::string& message) {
  auto& log = services::dictation_log();
  log.error("Dictation error: {}", message);
  const State state = current_state();
  // An error that arrives once the work has ended or been cancelled is logged but not shown.
  if (is<State::Processing>(state) || is<State::Recording>(state)) {
    show_error(message);
  } else {
    log.info("Not in active state ({}), ignoring error", log_description(state));
  }
}

void DictationCoordinator::handle_auto_stop() {
  services::dictation_log().info("Auto-stop triggered (silence detected)");
  // The user may have stopped the recording just before the silence was noticed; the check keeps
  // the engine from being stopped a second time.
  if (is<State::Recording>(current_state())) stop_into_processing();
}

void DictationCoordinator::handle_cancelled() {
  services::dictation_log().info("Recording cancelled (no speech detected)");
  publish(State{State::Idle{}});
}

void DictationCoordinator::handle_pill_cancel() {
  // This serves a recording and a transcription in progress alike. Once the state is idle, a
  // transcript that still arrives is ignored by `handle_transcription_complete`.
  parts_.engine.cancel_recording();
  publish(State{State::Idle{}});
}

// A tap starts a recording only as the hotkey would: dictation enabled and
// the microphone allowed.
void DictationCoordinator::handle_pill_tap() {
  const State state = current_state();
  if (is<State::Processing>(state)) return;
  if (is<State::Recording>(state)) {
    stop_into_processing();
    return;
  }
  const models::DictationSettings settings = parts_.settings.load();
  if (!may_record(settings, "Dictation not enabled, ignoring pill tap")) return;
  // Silence may end the recording in either activation mode, as no key is held after a tap.
  begin_recording(settings.auto_stop_on_silence);
}

void DictationCoordinator::handle_settings_change() {
  auto& log = services::dictation_log();
  const models::DictationSettings settings = parts_.settings.load();
  log.info("Settings changed, reconfiguring: {}", hotkey_text(settings));
  // The new settings may change the very key that would have ended this recording, so it is
  // dropped rather than left without a way to stop it.
  if (parts_.engine.is_recording()) {
    log.info("Cancelling active recording before reconfiguring hotkey");
    parts_.engine.cancel_recording();
    publish(State{State::Idle{}});
  }
  configure_monitor(settings);
  if (!settings.enabled) {
    publish(State{State::Disabled{}});
    log.info("Stopping monitor after settings change");
    parts_.monitor.stop();
    return;
  }
  // A running monitor needs only the new configuration above. One that failed to start earlier
  // gets another attempt with each settings change.
  if (!parts_.monitor.is_monitoring()) {
    log.info("Starting monitor after settings change");
    parts_.monitor.start();
  }
  // Only the disabled state is lifted; a transcription in progress or an error on show outlasts a
  // settings change.
  if (is<State::Disabled>(current_state())) {
    log.info("Restoring idle state after re-enabling dictation");
    publish(State{State::Idle{}});
  }
  const std::string_view name = model_name(settings.model_size);
  // Both must match to keep the model. Saving a new hotkey returns here, while going from "en" to
  // "de" with the same size reloads.
  if (parts_.engine.loaded_model_variant() == name && parts_.engine.loaded_model_language() == settings.language) {
    return;
  }
  log.info("Model size or language changed to {} ({}), reloading", name, settings.language);
  load_model_later(settings.model_size, settings.language);
}

// State changes go through here so that the settings store, the application state and the pill
// agree. The application state gets the reduced form, the pill the full one with the queue length.
void DictationCoordinator::publish(State state) {
  parts_.settings.set_current_state(state);
  app_state_.set_dictation_state(for_app_state(state));
  parts_.pill.update_state(state);
}

bool DictationCoordinator::may_record(const models::DictationSettings& settings, std::string_view not_enabled_line) {
  if (!settings.enabled) {
    services::dictation_log().error("{}", not_enabled_line);
    return false;
  }
  if (!parts_.permissions.microphone_authorized()) {
    services::dictation_log().error("Microphone permission not granted, requesting...");
    // The request runs from the event loop, after the key or tap handler has returned. This
    // attempt records nothing: once access is granted, the user has to press or tap again.
    QMetaObject::invokeMethod(
        this, [this] { parts_.permissions.request_microphone_access(); }, Qt::QueuedConnection);
    return false;
  }
  return true;
}

// Published before the engine starts, so that a start that fails at once
// finds the state recording and shows its error.
void DictationCoordinator::begin_recording(bool auto_stop) {
  // Remembered for `inject`, which types only if this window is still in front when the transcript
  // arrives.
  recording_window_ = parts_.focused_window.frontmost_window();
  publish(State{State::Recording{}});
  parts_.engine.start_recording(auto_stop);
}

void DictationCoordinator::stop_into_processing() {
  // Published before the engine stops: if the engine delivered its result from inside
  // `stop_recording`, publishing afterwards would overwrite the idle or error state that result
  // had set, and dictation would stay in processing.
  publish(State{State::Processing{0}});
  parts_.engine.stop_recording();
}

// Typing into another window than the one the user dictated for could put
// the words anywhere (a chat, a terminal); then, as when typing fails, the
// text waits on the clipboard instead.
void DictationCoordinator::inject(const std::string& text) {
  auto& log = services::dictation_log();
  if (parts_.focused_window.frontmost_window() != recording_window_) {
    log.error("Frontmost window changed since the recording began, text not typed");
    keep_on_clipboard(text);
    show_error(std::string(injection_failed_message));
    return;
  }
  const std::optional<std::string> application = parts_.focused_window.frontmost_application();
  services::DictatedEdit edit = shaper_.shape(parts_.settings.load(), text, application);
  // Having no steps is a normal end, not a failure: the state returns to idle and the clipboard is
  // left alone.
  if (edit.steps.empty()) {
    log.info("Nothing to type");
    publish(State{State::Idle{}});
    return;
  }
  // Collects the text of the type steps that succeeded. It is thus always a prefix of the text of
  // all type steps joined, which the failure branch relies on.
  std::string typed;
  for (const services::DictatedStep& step : edit.steps) {
    if (!carry_out(step)) {
      log.error("Text injection failed");
      // What was not typed yet waits on the clipboard.
      std::string rest;
      // Joins the text of all type steps, then cuts off what was typed. For type "Hello ", erase
      // 1, type ", world" with the last step failing, `rest` is "Hello , world" and `typed` has 6
      // bytes, so ", world" is kept. A step that failed part-way is kept whole, because `typed`
      // grows only after success. Steps already carried out are not reversed.
      for (const services::DictatedStep& left : edit.steps) {
        if (left.kind == services::DictatedStep::Kind::type) rest += left.text;
      }
      keep_on_clipboard(rest.substr(std::min(typed.size(), rest.size())));
      show_error(std::string(injection_failed_message));
      return;
    }
    if (step.kind == services::DictatedStep::Kind::type) typed += step.text;
  }
  log.info("Text injected successfully");
  publish(State{State::Idle{}});
}

bool DictationCoordinator::carry_out(const services::DictatedStep& step) {
  switch (step.kind) {
    case services::DictatedStep::Kind::type:
      return parts_.injector.inject_text(step.text);
    case services::DictatedStep::Kind::erase:
      return parts_.injector.delete_backwards(step.count);
    case services::DictatedStep::Kind::undo:
      return parts_.injector.undo();
    case services::DictatedStep::Kind::redo:
      return parts_.injector.redo();
  }
  // A kind outside the enumerators counts as a failed step, so `inject` stops there.
  return false;
}

void DictationCoordinator::keep_on_clipboard(const std::string& text) {
  // A failed copy is only logged; the callers show the injection error either way.
  if (auto copied = parts_.clipboard.copy_text(text); !copied) {
    services::dictation_log().error("Could not keep the dictated text on the clipboard: {}", *copied.error().text());
    return;
  }
  services::dictation_log().info("Dictated text kept on the clipboard");
}

void DictationCoordinator::show_error(std::string message) {
  publish(State{State::Error{.message = std::move(message)}});
  // Each error gets its own timer. Without the cancel, a second error shown half-way through the
  // first one's time would be cleared by the first timer, too early.
  if (error_reset_) error_reset_->cancel();
  error_reset_ = state::TaskHandle{};
  // The lambda captures nothing and takes what it needs as parameters: these are kept in the
  // coroutine's frame, whereas captures would die with the temporary lambda at the end of this
  // statement. The sleeper is passed by reference and must outlive the wait.
  [](QPointer<DictationCoordinator> self, platform::Sleeper& sleeper, std::stop_token stop) -> QCoro::Task<void> {
    if (!co_await state::wait_on(sleeper, error_display_time, stop)) co_return;
    // The coordinator may be gone by now, which the `QPointer` shows as null, or may have moved on
    // to another state, which must not be reset to idle.
    if (self && is<State::Error>(self->current_state())) self->publish(State{State::Idle{}});
  }(QPointer<DictationCoordinator>(this), parts_.sleeper, error_reset_->token());
}

void DictationCoordinator::configure_monitor(const models::DictationSettings& settings) {
  parts_.monitor.configure(settings.hotkey_key, settings.hotkey_modifiers, settings.activation_mode);
}

void DictationCoordinator::load_model_later(models::ModelSize size, std::string language) {
  // Lets the caller finish before loading begins. Size and language are captured by value, so the
  // load uses the settings that asked for it even if they change meanwhile.
  QMetaObject::invokeMethod(
      this,
      [this, size, language = std::move(language)] {
        parts_.engine.load_model(std::string(model_name(size)), language);
      },
      Qt::QueuedConnection);
}

void DictationCoordinator::install_handlers() {
  handlers_installed_ = true;
  parts_.monitor.on_hotkey_down = [this] { handle_hotkey_down(); };
  parts_.monitor.on_hotkey_up = [this] { handle_hotkey_up(); };
  parts_.engine.on_transcription_complete = [this](const std::string& text) { handle_transcription_complete(text); };
  parts_.engine.on_partial_transcription = [this](const std::string& text) { handle_partial_transcription(text); };
  parts_.engine.on_error = [this](const std::string& message) { handle_error(message); };
  parts_.engine.on_auto_stop = [this] { handle_auto_stop(); };
  parts_.engine.on_cancelled = [this] { handle_cancelled(); };
}

void DictationCoordinator::withdraw_handlers() {
  // A coordinator that was never set up must not clear handlers that something else placed on the
  // same monitor and engine.
  if (!handlers_installed_) return;
  parts_.monitor.on_hotkey_down = nullptr;
  parts_.monitor.on_hotkey_up = nullptr;
  parts_.engine.on_transcription_complete = nullptr;
  parts_.engine.on_partial_transcription = nullptr;
  parts_.engine.on_error = nullptr;
  parts_.engine.on_auto_stop = nullptr;
  parts_.engine.on_cancelled = nullptr;
}

}  // namespace mw::shell
