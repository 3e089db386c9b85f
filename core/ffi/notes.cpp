// PLACEHOLDER: replaced by the note creation and content bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
std::shared_ptr<CoreFuture> notes_unavailable() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
}  // namespace

std::expected<FfiNoteName, FfiError> generate_unique_note_name(MarblewickCore&, std::string) {
  return std::unexpected(FfiError{FfiErrorKind::DatabaseError, "not available yet"});
}
std::shared_ptr<CoreFuture> create_note(const std::shared_ptr<MarblewickCore>&, std::string, std::string, std::string) {
  return notes_unavailable();
}
std::shared_ptr<CoreFuture> update_note_content(const std::shared_ptr<MarblewickCore>&, std::string, std::string) {
  return notes_unavailable();
}

}  // namespace mw::ffi::bodies
