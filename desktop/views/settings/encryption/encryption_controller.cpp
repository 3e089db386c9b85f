/*
 * Keeps the provider twice, as a guarded QObject and as the interface cast from it, which is null
 * for an object of another type.
 */
#include "desktop/views/settings/encryption/encryption_controller.hpp"

namespace mw::views::settings {

void EncryptionController::set_provider(QObject* provider) {
  if (provider == provider_object_.data()) return;
  provider_object_ = provider;
  provider_ = dynamic_cast<state::EncryptionDataProvider*>(provider);
  emit providerChanged();
}

state::EncryptionDataProvider* EncryptionController::provider() const {
  // The cast pointer does not notice the object's deletion; the QPointer does, so it is asked
  // first.
  return provider_object_.isNull() ? nullptr : provider_;
}

}  // namespace mw::views::settings
