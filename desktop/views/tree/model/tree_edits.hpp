#pragma once

// The changes the sidebar tree makes to its own nodes and cached items
// between full loads, without Qt: renames shown at once, a folder's
// children hung in, items moved in the cached list, and the folders a
// move may go to.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/date.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"

namespace mw::views::tree {

class TreeOrder;

// Renames the note or folder with `id` in `node` or below it; `now` becomes
// its updatedAt. A note rename never touches a folder and a folder rename
// never a note, even when their ids are equal.
using RenameTransform = TreeNode (*)(const TreeNode& node, std::string_view id, std::string_view name,
                                     models::Date now);

// The note node with `id` renamed (its id, depth and place kept); any
// other node with its children transformed the same way.
[[nodiscard]] TreeNode rename_note_node(const TreeNode& node, std::string_view id, std::string_view name,
                                        models::Date now);
// The folder node with `id` renamed, its children transformed too; any
// other node with its children transformed the same way.
[[nodiscard]] TreeNode rename_folder_node(const TreeNode& node, std::string_view id, std::string_view name,
                                          models::Date now);
// Every node through `transform`, then the top level in sibling order
// again; deeper levels keep their order until they are built anew.
[[nodiscard]] std::vector<TreeNode> rename_in_nodes(const std::vector<TreeNode>& nodes, std::string_view id,
                                                    std::string_view name, RenameTransform transform, models::Date now,
                                                    const TreeOrder& order);
// The same rename of the note (a note transform) or folder in the flat
// item list; false when it holds no such item.
bool rename_in_items(std::vector<models::TreeItem>& items, std::string_view id, std::string_view name,
                     RenameTransform transform, models::Date now);

// Gives the folder node with `folder_id` the children `children`, as they
// are: at each level the first such folder takes them and that level's walk
// ends; the nodes before it are searched below first. False when no folder
// has the id.
bool set_children_of(std::vector<TreeNode>& nodes, std::string_view folder_id, const std::vector<TreeNode>& children);

// The first node with `id` anywhere in `nodes`, depth first; null when none.
[[nodiscard]] const TreeNode* find_node(const std::vector<TreeNode>& nodes, std::string_view id);
// The same among folder nodes only.
[[nodiscard]] const TreeNode* find_folder_node(const std::vector<TreeNode>& nodes, std::string_view id);

// Moves the first note with `id` to folder `to_directory` in `items`,
// every other field kept; answers the folder it was in, none when `items`
// holds no such note. Folders of the same id are passed over.
std::optional<std::string> move_note_in_items(std::vector<models::TreeItem>& items, std::string_view id,
                                              std::string_view to_directory);
// The same for the first folder with `id`, put under `to_parent`.
std::optional<std::string> move_directory_in_items(std::vector<models::TreeItem>& items, std::string_view id,
                                                   std::string_view to_parent);

// Every folder of the flat item list but the root, whatever level it is
// on and whether or not it was ever opened, by name (a stable sort).
[[nodiscard]] std::vector<models::Directory> folders_by_name(const std::vector<models::TreeItem>& items,
                                                             std::string_view root_id, const TreeOrder& order);
// Where `folder` lies below the root: the names of its folders from the
// one under the root down to it, "/"-joined ("Projects/Alpha"). A parent
// that is not among `folders` (the root, or one not known) ends the path.
[[nodiscard]] std::string folder_path(const models::Directory& folder, const std::vector<models::Directory>& folders);

// The folders a move may go to: the root first (unless it is the one
// moved), then `folders` without the folder `moved_folder_id`; its own
// subfolders stay listed.
[[nodiscard]] std::vector<models::Directory> move_destinations(const std::vector<models::Directory>& folders,
                                                               const std::optional<models::Directory>& root,
                                                               std::optional<std::string_view> moved_folder_id);

}  // namespace mw::views::tree
