// The settings panes' calls: the vault and the core's error log.

#include <QPointer>

#include <QCoro/QCoroFuture>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/bridge/convert/status.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {
namespace service_provider_steps {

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

// Tries the sealed notes one by one until one opens; none when the state
// went away meanwhile. Their texts are dropped unseen.
QCoro::Task<std::optional<ImportedKeyVerdict>> check_imported_key(QPointer<AppState> self) {
  auto listed =
      co_await bound(self, self->core().get_recent_notes(std::numeric_limits<std::uint32_t>::max()), std::nullopt);
  if (!listed) co_return ImportedKeyVerdict::nothing_to_check;
  std::vector<std::string> sealed_ids;
  for (const ffi::FfiNote& note : *listed) {
    if (note.is_encrypted) sealed_ids.push_back(note.id);
  }
  bool failed_to_decrypt = false;
  for (std::string& id : sealed_ids) {
    auto opened = co_await bound(self, self->core().get_note_content(std::move(id)), std::nullopt);
    if (opened) co_return ImportedKeyVerdict::opens;
    if (is_decryption_failure(opened.error())) failed_to_decrypt = true;
  }
  co_return failed_to_decrypt ? ImportedKeyVerdict::opens_none : ImportedKeyVerdict::nothing_to_check;
}

}  // namespace service_provider_steps

// ---- the vault ----

QCoro::Task<bool> AppState::is_encryption_configured() {
  QPointer<AppState> self(this);
  auto status = co_await core_.get_encryption_status_in_worker();
  if (!self || !status) co_return false;
  co_return status->is_configured;
}

QCoro::Task<bool> AppState::is_unlocked() {
  QPointer<AppState> self(this);
  auto status = co_await core_.get_encryption_status_in_worker();
  if (!self || !status) co_return false;
  co_return status->is_unlocked;
}

ProviderTask<void> AppState::setup_encryption(SecretString password) {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.setup_encryption(std::move(password)), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<void> AppState::unlock(SecretString password) {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.unlock_vault(std::move(password)), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<void> AppState::lock() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.lock_vault(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<SecretString> AppState::export_recovery_key(SecretString password) {
  QPointer<AppState> self(this);
  // Derives a key from the password (a second or so): on a worker thread.
  auto exported =
      co_await bound(self, core_.export_recovery_key_in_worker(std::move(password)), std::unexpected(state_gone()));
  if (!exported) co_return std::unexpected(provider_error(exported.error()));
  SecretString key(std::move(*exported));
  co_return key;
}

ProviderTask<void> AppState::import_recovery_key(SecretString recovery_key, SecretString new_password) {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.import_recovery_key(std::move(recovery_key), std::move(new_password)),
                             std::unexpected(state_gone()));
  if (!done) co_return std::unexpected(provider_error(done.error()));
  // The core takes any well-formed key; only the notes sealed here tell
  // whether it is theirs.
  const auto verdict = co_await service_provider_steps::check_imported_key(self);
  if (!self || !verdict) co_return std::unexpected(state_gone());
  if (*verdict != service_provider_steps::ImportedKeyVerdict::opens_none) {
    // The cloud's notes listed locked for want of this key come down now.
    if (self->can_push()) self->sync_now();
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

ProviderTask<void> AppState::reset_encryption() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.reset_encryption(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

// ---- the error log ----

ProviderTask<std::vector<models::ErrorLogEntry>> AppState::recent_errors(long long count) {
  if (count < 0 || count > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
    co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::validation,
                                                      "the number of entries must lie between 0 and 4294967295"});
  }
  QPointer<AppState> self(this);
  auto read = co_await bound(self, core_.get_recent_errors_in_worker(static_cast<std::uint32_t>(count)),
                             std::unexpected(state_gone()));
  if (!read) co_return std::unexpected(provider_error(read.error()));
  std::vector<models::ErrorLogEntry> entries = converted_rows(*read);
  co_return entries;
}

ProviderTask<void> AppState::clear_errors() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.clear_error_log_in_worker(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

}  // namespace mw::state
