// PLACEHOLDER: replaced by the error log bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> error_log_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError error_log_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::expected<std::vector<FfiErrorLogEntry>, FfiError> get_recent_errors(MarblewickCore&, std::uint32_t) { return std::unexpected(error_log_placeholder_error()); }
std::expected<void, FfiError> clear_error_log(MarblewickCore&) { return std::unexpected(error_log_placeholder_error()); }

}  // namespace mw::ffi::bodies
