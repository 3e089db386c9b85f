// PLACEHOLDER: replaced by the vault bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> vault_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError vault_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::shared_ptr<CoreFuture> setup_encryption(const std::shared_ptr<MarblewickCore>&, SecretBytes) { return vault_placeholder(); }
std::shared_ptr<CoreFuture> unlock_vault(const std::shared_ptr<MarblewickCore>&, SecretBytes) { return vault_placeholder(); }
std::shared_ptr<CoreFuture> lock_vault(const std::shared_ptr<MarblewickCore>&) { return vault_placeholder(); }
std::expected<FfiEncryptionStatus, FfiError> get_encryption_status(MarblewickCore&) { return std::unexpected(vault_placeholder_error()); }
std::expected<std::string, FfiError> export_recovery_key(MarblewickCore&, SecretBytes) { return std::unexpected(vault_placeholder_error()); }
std::shared_ptr<CoreFuture> import_recovery_key(const std::shared_ptr<MarblewickCore>&, SecretBytes, SecretBytes) { return vault_placeholder(); }
std::shared_ptr<CoreFuture> reset_encryption(const std::shared_ptr<MarblewickCore>&) { return vault_placeholder(); }
std::shared_ptr<CoreFuture> rotate_encryption_key(const std::shared_ptr<MarblewickCore>&, SecretBytes) { return vault_placeholder(); }
std::expected<FfiKeyUsageStats, FfiError> get_key_usage_stats(MarblewickCore&) { return std::unexpected(vault_placeholder_error()); }
std::shared_ptr<CoreFuture> encrypt_content(const std::shared_ptr<MarblewickCore>&, std::string) { return vault_placeholder(); }
std::shared_ptr<CoreFuture> decrypt_content(const std::shared_ptr<MarblewickCore>&, std::string) { return vault_placeholder(); }

}  // namespace mw::ffi::bodies
