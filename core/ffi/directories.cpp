// PLACEHOLDER: replaced by the directories bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
std::shared_ptr<CoreFuture> directories_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
}  // namespace

std::shared_ptr<CoreFuture> list_directories(const std::shared_ptr<MarblewickCore>&, std::string) { return directories_placeholder(); }
std::shared_ptr<CoreFuture> create_directory(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return directories_placeholder(); }
std::shared_ptr<CoreFuture> rename_directory(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return directories_placeholder(); }
std::shared_ptr<CoreFuture> delete_directory(const std::shared_ptr<MarblewickCore>&, std::string) { return directories_placeholder(); }
std::shared_ptr<CoreFuture> move_directory(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return directories_placeholder(); }
std::shared_ptr<CoreFuture> reorder_directory(const std::shared_ptr<MarblewickCore>&, std::string, std::int64_t) { return directories_placeholder(); }
std::shared_ptr<CoreFuture> get_root_directory(const std::shared_ptr<MarblewickCore>&) { return directories_placeholder(); }

}  // namespace mw::ffi::bodies
