// PLACEHOLDER: replaced by the content bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> content_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
[[maybe_unused]] FfiError content_placeholder_error() { return FfiError{FfiErrorKind::DatabaseError, "not available yet"}; }
}  // namespace

std::shared_ptr<CoreFuture> get_note_content(const std::shared_ptr<MarblewickCore>&, std::string) { return content_placeholder(); }
std::shared_ptr<CoreFuture> get_display_content(const std::shared_ptr<MarblewickCore>&, std::string) { return content_placeholder(); }
std::shared_ptr<CoreFuture> restore_content(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return content_placeholder(); }

}  // namespace mw::ffi::bodies
