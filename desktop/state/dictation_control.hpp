#pragma once

// Dictation as the settings' Dictation pane asks for it: its settings, the
// state the coordinator last set, the speech models and the permission
// checks, each the dictation store's. Without a store (its models folder
// could not be made) every call says that dictation could not open rather
// than answer a value of its own. Owned by AppState.

#include <optional>
#include <string>
#include <vector>

#include "desktop/state/providers/service_providers.hpp"

namespace mw::services {
class DictationSettingsStore;
}

namespace mw::state {

class DictationControl final : public DictationDataProvider {
 public:
  // The store outlives the part.
  explicit DictationControl(services::DictationSettingsStore* store) noexcept : store_(store) {}

  ProviderTask<models::DictationSettings> load_settings() override;
  ProviderTask<void> save_settings(models::DictationSettings settings) override;
  ProviderTask<models::DictationState> current_state() override;
  ProviderTask<std::vector<models::ModelInfo>> available_models() override;
  ProviderTask<void> download_model(models::ModelSize size, std::string language) override;
  ProviderTask<void> delete_model(models::ModelSize size, std::string language) override;
  ProviderTask<std::optional<models::ModelDownloadProgress>> download_progress() override;
  ProviderTask<bool> has_microphone_permission() override;
  ProviderTask<bool> has_accessibility_permission() override;
  ProviderTask<bool> request_microphone_permission() override;
  ProviderTask<void> open_accessibility_settings() override;

 private:
  services::DictationSettingsStore* store_;
};

}  // namespace mw::state
