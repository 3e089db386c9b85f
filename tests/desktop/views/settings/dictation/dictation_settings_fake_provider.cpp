/*
 * Answers the Dictation pane's calls from memory, as coroutines, so tests can steer loading,
 * saving and permission checks. The calls share the stored record, the counters and the armed
 * failures: a load or permission check is counted first, then returns its armed failure if there
 * is one, and otherwise gives its answer. A save can also stop at a gate until the test releases
 * it, which keeps it running for as long as needed.
 */
#include "tests/desktop/views/settings/dictation/dictation_settings_fake_provider.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mw::test::dictation_settings {

state::ProviderTask<models::DictationSettings> ScriptedDictationProvider::load_settings() {
  ++loads;
  if (auto failure = failure_of("load")) co_return std::unexpected(std::move(*failure));
  // A copy made here: GCC moves from a member named in co_return.
  models::DictationSettings copy = stored;
  co_return copy;
}

state::ProviderTask<void> ScriptedDictationProvider::save_settings(models::DictationSettings settings) {
  // Listed before the gate and the failure check, so `saves` counts attempts, held and failed ones
  // included, while `stored` changes only on success.
  saves.push_back(settings);
  if (hold_saves) {
    // Shared ownership keeps the gate alive after `release_saves` has emptied the list; this local
    // holds it across the suspension, which makes the awaiter's plain pointer valid.
    const auto gate = std::make_shared<Gate>();
    held_.push_back(gate);
    co_await GateAwaiter{gate.get()};
  }
  // Looked up after the gate, so a failure armed while the save is held still applies.
  if (auto failure = failure_of("save")) co_return std::unexpected(std::move(*failure));
  stored = std::move(settings);
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<models::DictationState> ScriptedDictationProvider::current_state() {
  co_return models::DictationState{models::DictationState::Idle{}};
}

state::ProviderTask<std::vector<models::ModelInfo>> ScriptedDictationProvider::available_models() {
  co_return std::vector<models::ModelInfo>{};
}

state::ProviderTask<void> ScriptedDictationProvider::download_model(models::ModelSize, std::string) {
  co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::internal, "no downloads here"});
}

state::ProviderTask<void> ScriptedDictationProvider::delete_model(models::ModelSize, std::string) {
  co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::internal, "no models here"});
}

state::ProviderTask<std::optional<models::ModelDownloadProgress>> ScriptedDictationProvider::download_progress() {
  co_return std::optional<models::ModelDownloadProgress>{};
}

state::ProviderTask<bool> ScriptedDictationProvider::has_microphone_permission() {
  ++microphone_checks;
  if (auto failure = failure_of("microphone")) co_return std::unexpected(std::move(*failure));
  co_return microphone;
}

state::ProviderTask<bool> ScriptedDictationProvider::has_accessibility_permission() {
  ++accessibility_checks;
  if (auto failure = failure_of("accessibility")) co_return std::unexpected(std::move(*failure));
  co_return accessibility;
}

state::ProviderTask<bool> ScriptedDictationProvider::request_microphone_permission() { co_return microphone; }

state::ProviderTask<void> ScriptedDictationProvider::open_accessibility_settings() {
  co_return std::unexpected(
      models::MarblewickError{models::MarblewickErrorKind::notSupported, "no accessibility settings to open"});
}

}  // namespace mw::test::dictation_settings
