// PLACEHOLDER: replaced by the registration bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> registration_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError registration_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::shared_ptr<CoreFuture> inject_and_register(const std::shared_ptr<MarblewickCore>&, std::vector<std::string>, FfiInjectionMethod, std::string, std::string) { return registration_placeholder(); }
std::shared_ptr<CoreFuture> track_via_toml(const std::shared_ptr<MarblewickCore>&, std::vector<std::string>, FfiTomlConfigType, std::string, std::string, std::optional<std::string>) { return registration_placeholder(); }

}  // namespace mw::ffi::bodies
