#pragma once

// The application's dictation settings and speech models. The settings are
// JSON under "marblewick.dictation.settings" in the application's settings
// store; the models are the core's one model store (core/dictation/models),
// shared with the speech engine, so that there is one layout, one listing
// and one verified download. Used on the GUI thread.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/services/dictation/permissions.hpp"

class QSettings;

namespace mw::dictation {
class WhisperEngine;
}

namespace mw::platform {
struct UserPaths;
}

namespace mw::services {

using DictationResult = std::expected<void, models::MarblewickError>;

// Reads stored settings one key at a time: a key that is missing, null or
// does not read as its field takes that field's default, so one bad value
// (a model size a later version added, say) costs only itself. Text that is
// not a JSON object gives the defaults.
[[nodiscard]] models::DictationSettings decode_dictation_settings(std::string_view text);

// A download's progress as the views show it: against the size's estimate
// when the total is unknown (0), the percentage capped at 100.
[[nodiscard]] models::ModelDownloadProgress download_progress_of(models::ModelSize size, std::string language,
                                                                 std::uint64_t completed, std::uint64_t total);

class DictationSettingsStore {
 public:
  // `settings` and `models` outlive the store; `on_settings_changed` is
  // called after a save that changed the settings.
  DictationSettingsStore(QSettings& settings, std::shared_ptr<dictation::WhisperEngine> models,
                         std::function<void()> on_settings_changed, DictationPermissionChecks checks = {});
  // The store over this user's models folder (made when missing), with the
  // system's permission checks; the model store's error when there is no
  // home for it.
  [[nodiscard]] static Result<std::unique_ptr<DictationSettingsStore>> open(const platform::UserPaths& paths,
                                                                            QSettings& settings,
                                                                            std::function<void()> on_settings_changed);
  ~DictationSettingsStore();

  DictationSettingsStore(const DictationSettingsStore&) = delete;
  DictationSettingsStore& operator=(const DictationSettingsStore&) = delete;

  // Read afresh each time; the defaults when nothing is stored.
  [[nodiscard]] models::DictationSettings load() const;
  // Writes the settings and, when they differ from the stored ones (the
  // defaults when none were stored), announces the change. A write the
  // settings store refuses is an error and announces nothing.
  [[nodiscard]] DictationResult save(const models::DictationSettings& settings);

  // Only the dictation coordinator sets it; it starts disabled.
  [[nodiscard]] const models::DictationState& current_state() const noexcept { return state_; }
  void set_current_state(models::DictationState state) { state_ = std::move(state); }

  // Tiny to medium in the stored settings' language; "downloaded" only for
  // a model file that is usable, not a folder a download left half-done.
  // The model store waits for a running download, so this (and deletion)
  // waits on a worker thread, never on the GUI thread.
  [[nodiscard]] QCoro::Task<std::vector<models::ModelInfo>> available_models() const;

  // Fetches and verifies one model off the GUI thread; only the settings
  // view asks for it. Nothing is left behind on a failure.
  [[nodiscard]] QCoro::Task<DictationResult> download_model(models::ModelSize size, std::string language);
  // A model that is not there is deleted already.
  [[nodiscard]] QCoro::Task<DictationResult> delete_model(models::ModelSize size, std::string language);
  // None when no download runs.
  [[nodiscard]] std::optional<models::ModelDownloadProgress> download_progress() const;

  // The one model store, which the speech engine loads its model from too.
  [[nodiscard]] const std::shared_ptr<dictation::WhisperEngine>& models() const noexcept { return models_; }

  // Checked afresh on every call, off the GUI thread; false without a check.
  [[nodiscard]] QCoro::Task<bool> microphone_allowed() const;
  [[nodiscard]] QCoro::Task<bool> accessibility_allowed() const;

 private:
  QSettings& settings_;
  std::shared_ptr<dictation::WhisperEngine> models_;
  std::function<void()> on_settings_changed_;
  DictationPermissionChecks checks_;
  models::DictationState state_{models::DictationState::Disabled{}};
};

}  // namespace mw::services
