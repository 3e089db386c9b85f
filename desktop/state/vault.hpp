#pragma once

// The notebook's at-rest encryption as the settings' Security pane and the
// encryption page ask for it: set up, unlock, lock, the recovery key and
// the reset, each the core's. An imported key is checked against the notes
// sealed here before it stands. Owned by AppState.

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

#include "desktop/state/providers/service_providers.hpp"

namespace mw::bridge {
class MarblewickCore;
}

namespace mw::state {

class Vault final : public QObject, public EncryptionDataProvider {
  Q_OBJECT

 public:
  // `core` outlives the part; `key_held` runs once an imported key stands
  // or an unlock took the key, for the cloud's notes listed locked for want
  // of it and the notes saved here that waited for it; a set-up ends once
  // `key_set_up` has sealed the notes the cloud holds in the clear.
  Vault(bridge::MarblewickCore& core, std::function<void()> key_held,
        std::function<QCoro::Task<void>()> key_set_up = {}, QObject* parent = nullptr);

  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  QCoro::Task<bool> is_encryption_configured() override;
  QCoro::Task<bool> is_unlocked() override;
  ProviderTask<void> setup_encryption(SecretString password) override;
  ProviderTask<void> unlock(SecretString password) override;
  ProviderTask<void> lock() override;
  ProviderTask<SecretString> export_recovery_key(SecretString password) override;
  ProviderTask<void> import_recovery_key(SecretString recovery_key, SecretString new_password) override;
  ProviderTask<void> reset_encryption() override;

 private:
  bridge::MarblewickCore& core_;
  std::function<void()> key_held_;
  std::function<QCoro::Task<void>()> key_set_up_;
};

}  // namespace mw::state
