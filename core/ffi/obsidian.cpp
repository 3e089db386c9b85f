// PLACEHOLDER: replaced by the obsidian bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> obsidian_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError obsidian_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::expected<FfiVaultInfo, FfiError> detect_obsidian_vault(MarblewickCore&, std::string) { return std::unexpected(obsidian_placeholder_error()); }
std::expected<std::vector<FfiObsidianFile>, FfiError> scan_obsidian_vault(MarblewickCore&, std::string, FfiScanOptions) { return std::unexpected(obsidian_placeholder_error()); }
std::shared_ptr<CoreFuture> import_obsidian_vault(const std::shared_ptr<MarblewickCore>&, std::string, std::vector<std::string>, FfiImportOptions) { return obsidian_placeholder(); }

}  // namespace mw::ffi::bodies
