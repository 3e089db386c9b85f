/*
 * Changes nodes and flat items by id. A rename builds changed copies: rename_in_nodes and
 * rename_in_items both run one of the two node transforms, which recurse through
 * with_children_renamed. Moves and set_children_of write in place instead. Nodes hold their own
 * copies of the items, so a change to the flat list does not show in nodes already built, nor the
 * other way round.
 */
#include "desktop/views/tree/model/tree_edits.hpp"

#include <algorithm>

#include "desktop/views/tree/model/tree_order.hpp"

namespace mw::views::tree {

namespace {

// Starts from an empty child list, so the old subtree is not copied only to be replaced.
// `transform` is the calling rename itself, which makes this its recursive step.
TreeNode with_children_renamed(const TreeNode& node, std::string_view id, std::string_view name, models::Date now,
                               RenameTransform transform) {
  TreeNode renamed{node.id, node.item, node.depth, {}, node.is_expanded};
  renamed.children.reserve(node.children.size());
  for (const auto& child : node.children) renamed.children.push_back(transform(child, id, name, now));
  return renamed;
}

}  // namespace

TreeNode rename_note_node(const TreeNode& node, std::string_view id, std::string_view name, models::Date now) {
  if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&node.item.value); row && row->note.id == id) {
    TreeNode renamed = node;
    auto& note = std::get<models::TreeItem::NoteRow>(renamed.item.value).note;
    note.name = std::string(name);
    note.updated_at = now;
    return renamed;
  }
  if (node.children.empty()) return node;
  return with_children_renamed(node, id, name, now, &rename_note_node);
}

TreeNode rename_folder_node(const TreeNode& node, std::string_view id, std::string_view name, models::Date now) {
  // A leaf that is not the folder is copied as it is. A folder with children goes on even when it
  // matches, because its subtree is transformed too.
  if (node.children.empty()) {
    const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&node.item.value);
    if (row == nullptr || row->directory.id != id) return node;
  }
  TreeNode renamed = with_children_renamed(node, id, name, now, &rename_folder_node);
  if (auto* row = std::get_if<models::TreeItem::DirectoryRow>(&renamed.item.value); row && row->directory.id == id) {
    row->directory.name = std::string(name);
    row->directory.updated_at = now;
  }
  return renamed;
}

std::vector<TreeNode> rename_in_nodes(const std::vector<TreeNode>& nodes, std::string_view id, std::string_view name,
                                      RenameTransform transform, models::Date now, const TreeOrder& order) {
  std::vector<TreeNode> renamed;
  renamed.reserve(nodes.size());
  for (const auto& node : nodes) renamed.push_back(transform(node, id, name, now));
  // Sorted only after the loop, since a new name can change a node's place among its siblings.
  return order.sorted_nodes(std::move(renamed));
}

bool rename_in_items(std::vector<models::TreeItem>& items, std::string_view id, std::string_view name,
                     RenameTransform transform, models::Date now) {
  bool found = false;
  for (auto& item : items) {
    // Wrapped in a childless node so that the tree's transform serves the flat list too. Depth and
    // expanded flag are fillers; only the item is taken back.
    TreeNode renamed = transform(TreeNode::of(item, 0, false), id, name, now);
    // A hit is told by the item having changed; the same name again still counts when `now`
    // differs from the stored date.
    if (renamed.item == item) continue;
    item = std::move(renamed.item);
    found = true;
  }
  return found;
}

bool set_children_of(std::vector<TreeNode>& nodes, std::string_view folder_id, const std::vector<TreeNode>& children) {
  bool found = false;
  for (auto& node : nodes) {
    if (node.id == folder_id && node.item.is_directory()) {
      // Only the child list is replaced: the depths in `children` must already fit, and the node's
      // is_expanded stays as it was.
      node.children = children;
      return true;
    }
    // The recursive call stands left of the `||`; the other way round, an earlier hit would skip
    // the search below the remaining nodes.
    found = set_children_of(node.children, folder_id, children) || found;
  }
  return found;
}

const TreeNode* find_node(const std::vector<TreeNode>& nodes, std::string_view id) {
  for (const auto& node : nodes) {
    if (node.id == id) return &node;
    if (const TreeNode* below = find_node(node.children, id)) return below;
  }
  return nullptr;
}

const TreeNode* find_folder_node(const std::vector<TreeNode>& nodes, std::string_view id) {
  for (const auto& node : nodes) {
    if (node.id == id && node.item.is_directory()) return &node;
    if (const TreeNode* below = find_folder_node(node.children, id)) return below;
  }
  return nullptr;
}

std::optional<std::string> move_note_in_items(std::vector<models::TreeItem>& items, std::string_view id,
                                              std::string_view to_directory) {
  for (auto& item : items) {
    auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value);
    if (row == nullptr || row->note.id != id) continue;
    // Writes the new folder and hands back the old one, which as `to_directory` of a second call
    // reverses the move.
    return std::exchange(row->note.directory_id, std::string(to_directory));
  }
  return std::nullopt;
}

std::optional<std::string> move_directory_in_items(std::vector<models::TreeItem>& items, std::string_view id,
                                                   std::string_view to_parent) {
  for (auto& item : items) {
    auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value);
    if (row == nullptr || row->directory.id != id) continue;
    return std::exchange(row->directory.parent_id, std::string(to_parent));
  }
  return std::nullopt;
}

std::vector<models::Directory> folders_by_name(const std::vector<models::TreeItem>& items, std::string_view root_id,
                                               const TreeOrder& order) {
  std::vector<models::TreeItem> folders;
  for (const auto& item : items) {
    if (item.is_directory() && item.id() != root_id) folders.push_back(item);
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const models::TreeItem& a, const models::TreeItem& b) { return order.folder_precedes(a, b); });
  std::vector<models::Directory> directories;
  directories.reserve(folders.size());
  for (auto& folder : folders) directories.push_back(std::get<models::TreeItem::DirectoryRow>(folder.value).directory);
  return directories;
}

std::string folder_path(const models::Directory& folder, const std::vector<models::Directory>& folders) {
  std::string path = folder.name;
  const models::Directory* at = &folder;
  // A chain no longer than the folders themselves: a loop of parents ends.
  for (std::size_t steps = 0; steps < folders.size() && !at->is_root(); ++steps) {
    const auto parent = std::ranges::find(folders, at->parent_id, &models::Directory::id);
    // A folder that is its own parent ends the path before its name is repeated. A longer loop
    // runs into the step limit: with just A and B naming each other as parent, the path of A grows
    // to "B/A", then "A/B/A", and stops after two steps.
    if (parent == folders.end() || parent->id == at->id) break;
    path = parent->name + "/" + path;
    at = &*parent;
  }
  return path;
}

std::vector<models::Directory> move_destinations(const std::vector<models::Directory>& folders,
                                                 const std::optional<models::Directory>& root,
                                                 std::optional<std::string_view> moved_folder_id) {
  std::vector<models::Directory> destinations;
  destinations.reserve(folders.size() + 1);
  // With no moved folder the comparison with an empty optional is unequal for every id, so nothing
  // is left out. `folders` should not hold the root, or it would be listed twice; folders_by_name
  // leaves it out.
  if (root && root->id != moved_folder_id) destinations.push_back(*root);
  for (const auto& folder : folders) {
    if (folder.id != moved_folder_id) destinations.push_back(folder);
  }
  return destinations;
}

}  // namespace mw::views::tree
