// PLACEHOLDER: replaced by the versions bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> versions_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError versions_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::shared_ptr<CoreFuture> get_note_versions(const std::shared_ptr<MarblewickCore>&, std::string) { return versions_placeholder(); }
std::shared_ptr<CoreFuture> get_note_version(const std::shared_ptr<MarblewickCore>&, std::string, std::int64_t) { return versions_placeholder(); }
std::shared_ptr<CoreFuture> restore_note_version(const std::shared_ptr<MarblewickCore>&, std::string, std::int64_t) { return versions_placeholder(); }
std::shared_ptr<CoreFuture> diff_note_versions(const std::shared_ptr<MarblewickCore>&, std::string, std::int64_t, std::int64_t) { return versions_placeholder(); }
std::shared_ptr<CoreFuture> get_note_version_number(const std::shared_ptr<MarblewickCore>&, std::string) { return versions_placeholder(); }
std::shared_ptr<CoreFuture> set_note_version_number(const std::shared_ptr<MarblewickCore>&, std::string, std::int64_t) { return versions_placeholder(); }

}  // namespace mw::ffi::bodies
