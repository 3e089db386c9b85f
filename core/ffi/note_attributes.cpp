// PLACEHOLDER: replaced by the note listing, attribute and deletion bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
std::shared_ptr<CoreFuture> attributes_unavailable() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
}  // namespace

std::shared_ptr<CoreFuture> list_notes(const std::shared_ptr<MarblewickCore>&, std::string) { return attributes_unavailable(); }
std::shared_ptr<CoreFuture> get_note(const std::shared_ptr<MarblewickCore>&, std::string) { return attributes_unavailable(); }
std::shared_ptr<CoreFuture> rename_note(const std::shared_ptr<MarblewickCore>&, std::string, std::string) {
  return attributes_unavailable();
}
std::shared_ptr<CoreFuture> set_note_alias(const std::shared_ptr<MarblewickCore>&, std::string,
                                           std::optional<std::string>) {
  return attributes_unavailable();
}
std::shared_ptr<CoreFuture> toggle_note_pin(const std::shared_ptr<MarblewickCore>&, std::string) {
  return attributes_unavailable();
}
std::shared_ptr<CoreFuture> move_note(const std::shared_ptr<MarblewickCore>&, std::string, std::string) {
  return attributes_unavailable();
}
std::shared_ptr<CoreFuture> reorder_note(const std::shared_ptr<MarblewickCore>&, std::string, std::int64_t) {
  return attributes_unavailable();
}
std::shared_ptr<CoreFuture> delete_note(const std::shared_ptr<MarblewickCore>&, std::string) { return attributes_unavailable(); }

}  // namespace mw::ffi::bodies
