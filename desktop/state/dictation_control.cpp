/*
 * Forwards each dictation call to one store, after testing the store pointer that the constructor
 * received. A null pointer makes every store-backed call fail with the same error, so callers need
 * no separate way to ask whether dictation is available. Some calls return the store's answer at
 * once, while the model and permission calls await a task of the store. Opening the accessibility
 * settings is the one call that never looks at the store.
 */
#include "desktop/state/dictation_control.hpp"

#include <utility>

#include "desktop/services/dictation/settings_store.hpp"

namespace mw::state {
namespace dictation_control_steps {

// Shared by the null tests below so that they all fail with one kind and one text. The pointer is
// set in the constructor and not replaced afterwards, so a control built without a store keeps
// giving this answer.
models::MarblewickError dictation_unavailable() {
  return {models::MarblewickErrorKind::internal,
          "Dictation could not open its settings and speech models (the log says why)"};
}

}  // namespace dictation_control_steps

ProviderTask<models::DictationSettings> DictationControl::load_settings() {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  co_return store_->load();
}

ProviderTask<void> DictationControl::save_settings(models::DictationSettings settings) {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  co_return store_->save(settings);
}

ProviderTask<models::DictationState> DictationControl::current_state() {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  co_return store_->current_state();
}

ProviderTask<std::vector<models::ModelInfo>> DictationControl::available_models() {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  // The store is still in use while this coroutine is suspended, so it has to stay alive until the
  // task ends, not just until the call is made.
  co_return co_await store_->available_models();
}

ProviderTask<void> DictationControl::download_model(models::ModelSize size, std::string language) {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  co_return co_await store_->download_model(size, std::move(language));
}

ProviderTask<void> DictationControl::delete_model(models::ModelSize size, std::string language) {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  co_return co_await store_->delete_model(size, std::move(language));
}

ProviderTask<std::optional<models::ModelDownloadProgress>> DictationControl::download_progress() {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  // An empty optional is the store's own answer, while a missing store is an error: a caller must
  // test the two apart.
  co_return store_->download_progress();
}

// Nothing on this desktop asks the user: the microphone is allowed when a
// record stream opens, so asking is checking again.
ProviderTask<bool> DictationControl::has_microphone_permission() {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  co_return co_await store_->microphone_allowed();
}

ProviderTask<bool> DictationControl::has_accessibility_permission() {
  if (store_ == nullptr) co_return std::unexpected(dictation_control_steps::dictation_unavailable());
  co_return co_await store_->accessibility_allowed();
}

// Needs no null test of its own, since has_microphone_permission makes it.
ProviderTask<bool> DictationControl::request_microphone_permission() { co_return co_await has_microphone_permission(); }

ProviderTask<void> DictationControl::open_accessibility_settings() {
  co_return std::unexpected(models::MarblewickError{
      models::MarblewickErrorKind::internal,
      "This desktop has no accessibility settings to open: dictation writes into other applications through the "
      "session's accessibility bus (AT-SPI), which the desktop starts"});
}

}  // namespace mw::state
