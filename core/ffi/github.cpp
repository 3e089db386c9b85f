// PLACEHOLDER: replaced by the github bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> github_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError github_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::expected<FfiDeviceFlowResponse, FfiError> github_start_device_flow(MarblewickCore&) { return std::unexpected(github_placeholder_error()); }
std::expected<FfiPollStatus, FfiError> github_poll_once(MarblewickCore&, std::string) { return std::unexpected(github_placeholder_error()); }
std::expected<void, FfiError> github_store_token(MarblewickCore&, SecretBytes) { return std::unexpected(github_placeholder_error()); }
std::expected<std::optional<std::string>, FfiError> github_get_token(MarblewickCore&) { return std::unexpected(github_placeholder_error()); }
std::shared_ptr<CoreFuture> github_get_status(const std::shared_ptr<MarblewickCore>&) { return github_placeholder(); }
std::shared_ptr<CoreFuture> github_set_repo_config(const std::shared_ptr<MarblewickCore>&, std::string, std::string, std::string) { return github_placeholder(); }
std::shared_ptr<CoreFuture> github_disconnect(const std::shared_ptr<MarblewickCore>&) { return github_placeholder(); }
std::shared_ptr<CoreFuture> github_set_error(const std::shared_ptr<MarblewickCore>&, std::string) { return github_placeholder(); }
std::shared_ptr<CoreFuture> github_update_last_sync(const std::shared_ptr<MarblewickCore>&) { return github_placeholder(); }

}  // namespace mw::ffi::bodies
