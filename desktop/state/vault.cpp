#include "desktop/state/vault.hpp"

#include <QPointer>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace vault_steps {

// What the notes sealed in the open notebook say of a key just imported.
enum class ImportedKeyVerdict {
  opens,            // one of them opened under it
  opens_none,       // one failed to decrypt and none opened
  nothing_to_check  // no notebook, no sealed note, or none readable either way
};

// A note that fails to decrypt, as against one whose file or row is missing.
bool is_decryption_failure(const bridge::CallError& error) {
  const ffi::FfiError* core_error = error.core_error();
  return core_error != nullptr && core_error->kind == ffi::FfiErrorKind::EncryptionError;
}

// Tries the sealed notes one by one until one opens; none when the part
// went away meanwhile. Their texts are dropped unseen.
QCoro::Task<std::optional<ImportedKeyVerdict>> check_imported_key(QPointer<Vault> self, bridge::MarblewickCore& core) {
  auto listed = co_await bound(self, core.get_recent_notes(std::numeric_limits<std::uint32_t>::max()), std::nullopt);
  if (!listed) co_return ImportedKeyVerdict::nothing_to_check;
  std::vector<std::string> sealed_ids;
  for (const ffi::FfiNote& note : *listed) {
    if (note.is_encrypted) sealed_ids.push_back(note.id);
  }
  bool failed_to_decrypt = false;
  for (std::string& id : sealed_ids) {
    auto opened = co_await bound(self, core.get_note_content(std::move(id)), std::nullopt);
    if (opened) co_return ImportedKeyVerdict::opens;
    if (is_decryption_failure(opened.error())) failed_to_decrypt = true;
  }
  co_return failed_to_decrypt ? ImportedKeyVerdict::opens_none : ImportedKeyVerdict::nothing_to_check;
}

}  // namespace vault_steps

Vault::Vault(bridge::MarblewickCore& core, std::function<void()> key_held,
             std::function<QCoro::Task<void>()> key_set_up, QObject* parent)
    : QObject(parent), core_(core), key_held_(std::move(key_held)), key_set_up_(std::move(key_set_up)) {}

QCoro::Task<bool> Vault::is_encryption_configured() {
  QPointer<Vault> self(this);
  auto status = co_await bound(self, core_.get_encryption_status_in_worker(), false);
  co_return status && status->is_configured;
}

QCoro::Task<bool> Vault::is_unlocked() {
  QPointer<Vault> self(this);
  auto status = co_await bound(self, core_.get_encryption_status_in_worker(), false);
  co_return status && status->is_unlocked;
}

ProviderTask<void> Vault::setup_encryption(SecretString password) {
  QPointer<Vault> self(this);
  auto done = co_await bound(self, core_.setup_encryption(std::move(password)), std::unexpected(state_gone()));
  if (done && key_set_up_) co_await bound(self, key_set_up_(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<void> Vault::unlock(SecretString password) {
  QPointer<Vault> self(this);
  auto done = co_await bound(self, core_.unlock_vault(std::move(password)), std::unexpected(state_gone()));
  if (done && key_held_) key_held_();
  co_return provider_result(std::move(done));
}

ProviderTask<void> Vault::lock() {
  QPointer<Vault> self(this);
  auto done = co_await bound(self, core_.lock_vault(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<SecretString> Vault::export_recovery_key(SecretString password) {
  QPointer<Vault> self(this);
  // Derives a key from the password (a second or so): on a worker thread.
  auto exported =
      co_await bound(self, core_.export_recovery_key_in_worker(std::move(password)), std::unexpected(state_gone()));
  if (!exported) co_return std::unexpected(provider_error(exported.error()));
  SecretString key(std::move(*exported));
  co_return key;
}

ProviderTask<void> Vault::import_recovery_key(SecretString recovery_key, SecretString new_password) {
  QPointer<Vault> self(this);
  auto done = co_await bound(self, core_.import_recovery_key(std::move(recovery_key), std::move(new_password)),
                             std::unexpected(state_gone()));
  if (!done) co_return std::unexpected(provider_error(done.error()));
  // The core takes any well-formed key; only the notes sealed here tell
  // whether it is theirs.
  const auto verdict =
      co_await bound(self, vault_steps::check_imported_key(self, core_), std::unexpected(state_gone()));
  if (!verdict) co_return std::unexpected(state_gone());
  if (*verdict != vault_steps::ImportedKeyVerdict::opens_none) {
    if (key_held_) key_held_();
    ProviderResult<void> stands;
    co_return stands;
  }
  // The core refuses an import over a key file, so the one there now is
  // the one just written.
  auto removed = co_await bound(self, core_.reset_encryption(), std::unexpected(state_gone()));
  if (!removed) {
    app_state_log().warn("A recovery key that opens no note was imported and its key file could not be removed");
    co_return std::unexpected(provider_error(removed.error()));
  }
  co_return std::unexpected(wrong_recovery_key_error());
}

ProviderTask<void> Vault::reset_encryption() {
  QPointer<Vault> self(this);
  auto done = co_await bound(self, core_.reset_encryption(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

}  // namespace mw::state
