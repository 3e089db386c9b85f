// PLACEHOLDER: replaced by the labels bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
std::shared_ptr<CoreFuture> labels_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
}  // namespace

std::shared_ptr<CoreFuture> list_tags(const std::shared_ptr<MarblewickCore>&) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> get_tag(const std::shared_ptr<MarblewickCore>&, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> create_tag(const std::shared_ptr<MarblewickCore>&, std::string, std::optional<std::string>, std::optional<std::string>, std::optional<std::string>) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> update_tag(const std::shared_ptr<MarblewickCore>&, std::string, std::optional<std::string>, std::optional<std::string>, std::optional<std::string>, std::optional<std::string>) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> delete_tag(const std::shared_ptr<MarblewickCore>&, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> get_note_tags(const std::shared_ptr<MarblewickCore>&, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> add_note_tag(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> remove_note_tag(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> get_all_note_tags(const std::shared_ptr<MarblewickCore>&) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> list_workspaces(const std::shared_ptr<MarblewickCore>&) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> get_workspace(const std::shared_ptr<MarblewickCore>&, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> create_workspace(const std::shared_ptr<MarblewickCore>&, std::string, std::optional<std::string>, std::optional<std::string>, std::optional<std::string>) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> update_workspace(const std::shared_ptr<MarblewickCore>&, std::string, std::optional<std::string>, std::optional<std::string>, std::optional<std::string>, std::optional<std::string>) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> delete_workspace(const std::shared_ptr<MarblewickCore>&, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> get_note_workspaces(const std::shared_ptr<MarblewickCore>&, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> add_note_workspace(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> remove_note_workspace(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> get_all_note_workspaces(const std::shared_ptr<MarblewickCore>&) { return labels_placeholder(); }
std::shared_ptr<CoreFuture> get_workspace_notes(const std::shared_ptr<MarblewickCore>&, std::string) { return labels_placeholder(); }

}  // namespace mw::ffi::bodies
