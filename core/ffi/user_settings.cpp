// PLACEHOLDER: replaced by the user settings bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> user_settings_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError user_settings_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::shared_ptr<CoreFuture> get_user_settings(const std::shared_ptr<MarblewickCore>&) { return user_settings_placeholder(); }
std::shared_ptr<CoreFuture> save_user_settings(const std::shared_ptr<MarblewickCore>&, FfiUserSettings, bool) { return user_settings_placeholder(); }

}  // namespace mw::ffi::bodies
