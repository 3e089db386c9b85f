// The dictation engine's free functions. Each works on the process's one
// dictation daemon, made at the first call that needs it; when it cannot be
// made (the models folder cannot be created) every call that can fail
// answers that error again, and the others give their fallbacks.
#include "core/ffi/bodies.hpp"

#include <utility>
#include <variant>

#include "core/dictation/daemon.hpp"
#include "core/dictation/keys.hpp"
#include "core/ffi/ffi_error.hpp"

namespace mw::ffi {

namespace {

// Both sides number their cases alike, from 1 on the core's side and from
// 0 in the records.
dictation::ModelSize core_model_size(ModelSize size) {
  // Nothing checks the range: record value 0 becomes core value 1 and 2 becomes 3, so a size added
  // on one side must be added at the same place on the other.
  return static_cast<dictation::ModelSize>(static_cast<int>(size) + 1);
}
// Exact inverse of `core_model_size`: core value 3 gives record value 2. Both must shift by the
// same amount, or a size read with the settings and saved unchanged would come back as its
// neighbour.
ModelSize ffi_model_size(dictation::ModelSize size) { return static_cast<ModelSize>(static_cast<int>(size) - 1); }

AppFormattingRule ffi_app_rule(const dictation::AppFormattingRule& rule) {
  return AppFormattingRule{.bundleId = rule.bundle_id,
                           .addPunctuation = rule.add_punctuation,
                           .capitalize = rule.capitalize,
                           .removeFillers = rule.remove_fillers,
                           .destructiveCommandsEnabled = rule.destructive_commands_enabled};
}

// Takes the rule by value so that the bundle id can be moved out of it; the flags are plain
// copies.
dictation::AppFormattingRule core_app_rule(AppFormattingRule rule) {
  return dictation::AppFormattingRule{.bundle_id = std::move(rule.bundleId),
                                      .add_punctuation = rule.addPunctuation,
                                      .capitalize = rule.capitalize,
                                      .remove_fillers = rule.removeFillers,
                                      .destructive_commands_enabled = rule.destructiveCommandsEnabled};
}

// Keeps the order of the rules and gives an empty list for an empty one. Both the saved settings
// and the presets are converted here, so they reach the application in the same form.
std::vector<AppFormattingRule> ffi_app_rules(const std::vector<dictation::AppFormattingRule>& rules) {
  std::vector<AppFormattingRule> converted;
  converted.reserve(rules.size());
  for (const auto& rule : rules) converted.push_back(ffi_app_rule(rule));
  return converted;
}

// The activation mode is matched by name, not by number as the model size is: `toggle` stays
// `toggle`, and whatever else the core holds is shown as `pushToTalk`. A third mode would need its
// own case here and in `core_dictation_settings`.
DictationSettings ffi_dictation_settings(const dictation::DictationSettings& settings) {
  return DictationSettings{
      .enabled = settings.enabled,
      .activationMode = settings.activation_mode == dictation::ActivationMode::toggle ? ActivationMode::toggle
                                                                                      : ActivationMode::pushToTalk,
      .autoStopOnSilence = settings.auto_stop_on_silence,
      .hotkeyKey = settings.hotkey_key,
      .hotkeyModifiers = settings.hotkey_modifiers,
      .language = settings.language,
      .modelSize = ffi_model_size(settings.model_size),
      .addPunctuation = settings.add_punctuation,
      .capitalizeSentences = settings.capitalize_sentences,
      .removeFillers = settings.remove_fillers,
      .appRules = ffi_app_rules(settings.app_rules),
      .voiceCommandsEnabled = settings.voice_commands_enabled,
      .deleteCommandsEnabled = settings.delete_commands_enabled,
  };
}

// Starts from default-constructed core settings and overwrites them field by field, so a core
// field without an assignment here would be saved with its default and not with its stored value.
// A new setting therefore has to be added in both directions.
dictation::DictationSettings core_dictation_settings(DictationSettings settings) {
  dictation::DictationSettings converted;
  converted.enabled = settings.enabled;
  converted.activation_mode = settings.activationMode == ActivationMode::toggle ? dictation::ActivationMode::toggle
                                                                                 : dictation::ActivationMode::pushToTalk;
  converted.auto_stop_on_silence = settings.autoStopOnSilence;
  converted.hotkey_key = std::move(settings.hotkeyKey);
  converted.hotkey_modifiers = std::move(settings.hotkeyModifiers);
  converted.language = std::move(settings.language);
  converted.model_size = core_model_size(settings.modelSize);
  converted.add_punctuation = settings.addPunctuation;
  converted.capitalize_sentences = settings.capitalizeSentences;
  converted.remove_fillers = settings.removeFillers;
  // Drops whatever rules default-constructed settings may hold, so that the result has exactly the
  // caller's rules; an empty list is saved as no rules, not as the defaults.
  converted.app_rules.clear();
  for (auto& rule : settings.appRules) converted.app_rules.push_back(core_app_rule(std::move(rule)));
  converted.voice_commands_enabled = settings.voiceCommandsEnabled;
  converted.delete_commands_enabled = settings.deleteCommandsEnabled;
  return converted;
}

// `Disabled` is not tested for but is what remains after the other cases, so a state added to the
// core shows as `Disabled` until it gets a line here.
DictationState ffi_dictation_state(const dictation::DictationState& state) {
  using Core = dictation::DictationState;
  if (state.is<Core::Idle>()) return DictationState{DictationState::Idle{}};
  if (state.is<Core::Recording>()) return DictationState{DictationState::Recording{}};
  if (state.is<Core::Processing>()) return DictationState{DictationState::Processing{}};
  // The one case with data: `get_if` gives a pointer to the error inside the const state, or null
  // for another case, and the message is copied out.
  if (const auto* failed = std::get_if<Core::Error>(&state.value)) {
    return DictationState{DictationState::Error{.message = failed->message}};
  }
  return DictationState{DictationState::Disabled{}};
}

// Runs `body` on the process's daemon, made first when there is none.
template <class T, class Body>
std::expected<T, FfiError> on_dictation_daemon(Body&& body) {
  // Asked for on each call and never kept here. The answer is an expected around a pointer-like
  // handle, hence the double dereference below: once for the expected, once for the daemon.
  auto daemon = dictation::get_or_create_daemon();
  if (!daemon) return std::unexpected(FfiError::from(daemon.error()));
  // The body answers with a core error, and this is the one place where it becomes an `FfiError`;
  // bodies pass their errors on unconverted. It runs before this function returns, which is why
  // callers may capture their parameters by reference.
  auto done = body(**daemon);
  if (!done) return std::unexpected(FfiError::from(done.error()));
  // An expected of void has no value to move out, so the other branch must not even be compiled
  // for it.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    // Only the value is taken: the body's result has another error type than this function's and
    // cannot be returned as it is.
    return std::move(*done);
  }
}

// Runs `body` on the daemon, or gives `fallback` when there is none.
template <class T, class Body>
T on_dictation_daemon_or(T fallback, Body&& body) {
  auto daemon = dictation::get_or_create_daemon();
  // The reason is dropped here, because the callers' return types have no place for an error. They
  // cannot tell the fallback from the same answer given by a working daemon.
  if (!daemon) return fallback;
  return body(**daemon);
}

}  // namespace

namespace bodies {

std::expected<DictationSettings, FfiError> get_dictation_settings() {
  // The return type is spelled out because the lambda returns an unexpected on one path and a
  // record on the other, from which no single type could be deduced.
  return on_dictation_daemon<DictationSettings>([](dictation::DictationDaemon& daemon) -> Result<DictationSettings> {
    auto settings = daemon.get_settings();
    if (!settings) return std::unexpected(std::move(settings.error()));
    return ffi_dictation_settings(*settings);
  });
}

std::expected<void, FfiError> save_dictation_settings(DictationSettings settings) {
  return on_dictation_daemon<void>([&settings](dictation::DictationDaemon& daemon) {
    // Moving out of the captured settings is sound only because the helper runs the body at most
    // once.
    return daemon.save_settings(core_dictation_settings(std::move(settings)));
  });
}

// `Disabled` is also the answer when there is no daemon. Reading the state can itself be the call
// that makes the daemon.
DictationState get_dictation_state() {
  return on_dictation_daemon_or(DictationState{DictationState::Disabled{}}, [](dictation::DictationDaemon& daemon) {
    return ffi_dictation_state(daemon.get_state());
  });
}

std::expected<void, FfiError> start_dictation() {
  return on_dictation_daemon<void>([](dictation::DictationDaemon& daemon) { return daemon.start_dictation(); });
}

std::expected<std::string, FfiError> stop_dictation() {
  return on_dictation_daemon<std::string>([](dictation::DictationDaemon& daemon) { return daemon.stop_dictation(); });
}

std::expected<void, FfiError> cancel_dictation() {
  return on_dictation_daemon<void>([](dictation::DictationDaemon& daemon) { return daemon.cancel_dictation(); });
}

// An empty list means either that the daemon lists no models or that there is no daemon.
std::vector<ModelInfo> get_available_whisper_models() {
  return on_dictation_daemon_or(std::vector<ModelInfo>{}, [](dictation::DictationDaemon& daemon) {
    std::vector<ModelInfo> models;
    for (const auto& model : daemon.get_available_models()) {
      models.push_back(ModelInfo{.size = ffi_model_size(model.size),
                                 .language = model.language,
                                 .downloaded = model.downloaded,
                                 .fileSizeBytes = model.file_size_bytes,
                                 .ramUsageMb = model.ram_usage_mb});
    }
    return models;
  });
}

// Answers only once the daemon's download call has returned, so a caller that wants to show
// progress has to ask `get_model_download_progress` from another thread meanwhile.
std::expected<void, FfiError> download_whisper_model(ModelSize size, std::string language) {
  return on_dictation_daemon<void>([&](dictation::DictationDaemon& daemon) {
    return daemon.download_model_blocking(core_model_size(size), language);
  });
}

std::expected<void, FfiError> delete_whisper_model(ModelSize size, std::string language) {
  return on_dictation_daemon<void>(
      [&](dictation::DictationDaemon& daemon) { return daemon.delete_model(core_model_size(size), language); });
}

std::optional<ModelDownloadProgress> get_model_download_progress() {
  return on_dictation_daemon_or(std::optional<ModelDownloadProgress>{},
                                [](dictation::DictationDaemon& daemon) -> std::optional<ModelDownloadProgress> {
                                  auto progress = daemon.get_download_progress();
                                  // No progress to report and no daemon both come out as nullopt.
                                  if (!progress) return std::nullopt;
                                  return ModelDownloadProgress{.size = ffi_model_size(progress->size),
                                                               .language = progress->language,
                                                               .bytesDownloaded = progress->bytes_downloaded,
                                                               .totalBytes = progress->total_bytes,
                                                               .percent = progress->percent};
                                });
}

bool check_microphone_permission() {
  return on_dictation_daemon_or(false, [](dictation::DictationDaemon& daemon) {
    // Status 3 is the only one answered with true; a status not yet determined (0) gives false
    // like the rest. The lambda lets the status function ask this daemon whether its microphone
    // opens.
    return dictation::microphone_authorization_status([&daemon] { return daemon.microphone_opens(); }) == 3;
  });
}

// The daemon is not used for the answer, yet it has to exist: without one the result is false
// whatever the system would say.
bool check_accessibility_permission() {
  return on_dictation_daemon_or(false, [](dictation::DictationDaemon&) { return dictation::accessibility_trusted(); });
}

// Neither the answer to the request nor a missing daemon is reported; the caller learns the
// outcome from `check_microphone_permission`.
void request_microphone_permission() {
  (void)on_dictation_daemon_or(false, [](dictation::DictationDaemon& daemon) {
    // Only a status not yet determined (0) is asked about.
    if (dictation::microphone_authorization_status([&daemon] { return daemon.microphone_opens(); }) == 0) {
      (void)dictation::request_microphone_access();
    }
    // The helper must return a value, so the body gives a dummy one, which the cast to void
    // discards.
    return true;
  });
}

// Without a daemon nothing is opened, and the caller is not told.
void open_accessibility_settings() {
  (void)on_dictation_daemon_or(false, [](dictation::DictationDaemon&) {
    dictation::TextInjector::open_accessibility_settings();
    return true;
  });
}

// Needs no daemon, so the presets can be listed even when the models folder cannot be created.
std::vector<AppFormattingRule> get_preset_app_rules() { return ffi_app_rules(dictation::AppFormattingRule::presets()); }

// Judges the key and modifiers passed in, not the saved ones, and works without a daemon, so a
// hotkey can be tried before it is saved.
std::optional<std::string> check_hotkey_conflict(std::string key, std::vector<std::string> modifiers) {
  return dictation::check_hotkey_conflict(key, modifiers);
}

}  // namespace bodies

}  // namespace mw::ffi
