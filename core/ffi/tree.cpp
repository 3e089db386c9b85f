// PLACEHOLDER: replaced by the tree bodies.
#include "core/ffi/bodies.hpp"

namespace mw::ffi::bodies {
namespace {
std::shared_ptr<CoreFuture> tree_placeholder() {
  return CoreFuture::make(worker_pool(),
                          [] { return CallOutcome::failed({FfiErrorKind::DatabaseError, "not available yet"}); });
}
}  // namespace

std::shared_ptr<CoreFuture> is_descendant(const std::shared_ptr<MarblewickCore>&, std::string, std::string) { return tree_placeholder(); }
std::shared_ptr<CoreFuture> get_tree(const std::shared_ptr<MarblewickCore>&, std::string) { return tree_placeholder(); }
std::shared_ptr<CoreFuture> search_notes(const std::shared_ptr<MarblewickCore>&, std::string) { return tree_placeholder(); }
std::shared_ptr<CoreFuture> get_recent_notes(const std::shared_ptr<MarblewickCore>&, std::uint32_t) { return tree_placeholder(); }

}  // namespace mw::ffi::bodies
