// PLACEHOLDER: replaced by the note push bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
[[maybe_unused]] std::shared_ptr<CoreFuture> note_push_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
}  // namespace

std::shared_ptr<CoreFuture> sync_note_to_cloud(const std::shared_ptr<MarblewickCore>&, std::string) { return note_push_placeholder(); }
std::shared_ptr<CoreFuture> sync_note_deletion_to_cloud(const std::shared_ptr<MarblewickCore>&, std::string) { return note_push_placeholder(); }

}  // namespace mw::ffi::bodies
