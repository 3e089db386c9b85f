#include "desktop/views/sheets/files/directory_path.hpp"

#include <utility>

namespace mw::views::sheets {

DirectoryPathWalk::DirectoryPathWalk(models::Directory directory) { take(std::move(directory)); }

void DirectoryPathWalk::found(std::optional<models::Directory> parent) {
  if (!next_lookup_) return;
  next_lookup_.reset();
  // Met before: the chain has come round, and the path stops below it.
  if (!parent || met_.contains(parent->id)) return;
  take(std::move(*parent));
}

void DirectoryPathWalk::take(models::Directory folder) {
  met_.insert(folder.id);
  const bool root = folder.is_root();
  std::string parent_id = folder.parent_id;
  upward_.push_back(std::move(folder));
  // A root's parent id ("", itself or "root") names no folder to look up.
  if (!root && upward_.size() < max_depth) next_lookup_ = std::move(parent_id);
}

std::vector<models::Directory> DirectoryPathWalk::path() const { return {upward_.rbegin(), upward_.rend()}; }

}  // namespace mw::views::sheets
