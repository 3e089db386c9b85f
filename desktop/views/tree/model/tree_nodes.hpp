#pragma once

// The sidebar tree's nodes and drawn rows, without Qt: one level of nodes
// built from a folder's items, the children of expanded folders filled in,
// and the tree flattened into the rows the list draws.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"

namespace mw::views::tree {

class TreeOrder;

struct TreeNode {
  std::string id;
  models::TreeItem item;
  int depth = 0;
  // Filled only for a folder that is (or was) expanded.
  std::vector<TreeNode> children;
  bool is_expanded = false;

  // The item's id, no children.
  [[nodiscard]] static TreeNode of(models::TreeItem item, int depth, bool is_expanded);

  friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

struct TreeRow {
  struct EmptyPlaceholder {
    std::string parent_id;
    int depth = 0;
    friend bool operator==(const EmptyPlaceholder&, const EmptyPlaceholder&) = default;
  };
  struct LoadingPlaceholder {
    std::string parent_id;
    int depth = 0;
    friend bool operator==(const LoadingPlaceholder&, const LoadingPlaceholder&) = default;
  };
  // Under an open folder whose children could not be fetched; opening it
  // again asks once more.
  struct FailedPlaceholder {
    std::string parent_id;
    int depth = 0;
    friend bool operator==(const FailedPlaceholder&, const FailedPlaceholder&) = default;
  };

  std::variant<TreeNode, EmptyPlaceholder, LoadingPlaceholder, FailedPlaceholder> value;

  [[nodiscard]] static TreeRow node(TreeNode node) { return {std::move(node)}; }
  [[nodiscard]] static TreeRow empty_placeholder(std::string parent_id, int depth) {
    return {EmptyPlaceholder{std::move(parent_id), depth}};
  }
  [[nodiscard]] static TreeRow loading_placeholder(std::string parent_id, int depth) {
    return {LoadingPlaceholder{std::move(parent_id), depth}};
  }
  [[nodiscard]] static TreeRow failed_placeholder(std::string parent_id, int depth) {
    return {FailedPlaceholder{std::move(parent_id), depth}};
  }

  // The list's row identity and what a drop names as the row under the
  // pointer: the node's id, or "empty-", "loading-" or "failed-" and the
  // folder's id.
  [[nodiscard]] std::string id() const;
  [[nodiscard]] int depth() const;

  [[nodiscard]] bool is_node() const { return value.index() == 0; }
  [[nodiscard]] bool is_empty_placeholder() const { return value.index() == 1; }
  [[nodiscard]] bool is_loading_placeholder() const { return value.index() == 2; }
  [[nodiscard]] bool is_failed_placeholder() const { return value.index() == 3; }
  // The folder a placeholder stands under; empty for a node.
  [[nodiscard]] std::string placeholder_parent_id() const;
  // Null for a placeholder.
  [[nodiscard]] const TreeNode* as_node() const { return std::get_if<TreeNode>(&value); }

  friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

using IdSet = std::unordered_set<std::string>;
// Folder id to its notes and folders, in the order of the flat list.
using ChildrenByParent = std::unordered_map<std::string, std::vector<models::TreeItem>>;
// Whether a note may be listed; an empty function lets every note through.
using NotePassesFilter = std::function<bool(const models::Note&)>;

// Notes under their folder, folders under their parent; the other kinds
// have no parent and are left out, and so is a folder naming itself as its
// parent (a root). Nothing sorted, no parent checked.
[[nodiscard]] ChildrenByParent children_by_parent_id(const std::vector<models::TreeItem>& items);
// The notes and folders whose parent is `folder_id`, in the given order.
[[nodiscard]] std::vector<models::TreeItem> children_of(std::string_view folder_id,
                                                        const std::vector<models::TreeItem>& items);

// One level in sibling order; a node is expanded when its id is in
// `expanded`. No children are attached.
[[nodiscard]] std::vector<TreeNode> build_nodes(std::vector<models::TreeItem> items, int depth, const IdSet& expanded,
                                                const TreeOrder& order);

// Gives every expanded folder among `nodes` its children, recursively;
// every other node is left as it is. Along a loop of parents a folder gets
// its children once.
void attach_expanded_children(std::vector<TreeNode>& nodes, const IdSet& expanded,
                              const ChildrenByParent& children_by_parent, const TreeOrder& order);

// The whole tree from the flat item list: the root folder's children at
// depth 0, the expanded folders filled in. The root itself is no node.
[[nodiscard]] std::vector<TreeNode> build_tree(const std::vector<models::TreeItem>& items, std::string_view root_id,
                                               const IdSet& expanded, const TreeOrder& order);

// What the rows show of the folders: which are open, which are having
// their children fetched, and which could not have them fetched.
struct FolderStates {
  const IdSet& expanded;
  const IdSet& loading;
  const IdSet& failed;
};

// Appends the rows of `nodes` to `into`; a row's node comes without its
// children, which are the rows after it. With a search text a node is
// listed when its display name or a note's file name contains it, letter
// case ignored; a folder also when a row below it is listed. A note must
// also pass the filter. An expanded folder without children gets one
// placeholder a level deeper: loading while its id is in `loading`, else
// empty.
void flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text, const IdSet& expanded,
                  const IdSet& loading, const NotePassesFilter& note_passes_filter, std::vector<TreeRow>& into);
[[nodiscard]] std::vector<TreeRow> flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text,
                                                const IdSet& expanded, const IdSet& loading,
                                                const NotePassesFilter& note_passes_filter = {});
// The same, where an open folder without children whose fetch failed (and
// is not being fetched again) gets the failed placeholder instead.
void flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text, const FolderStates& folders,
                  const NotePassesFilter& note_passes_filter, std::vector<TreeRow>& into);
[[nodiscard]] std::vector<TreeRow> flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text,
                                                const FolderStates& folders,
                                                const NotePassesFilter& note_passes_filter = {});

// The rows of a search over the whole notebook, whichever folders are open:
// each match under the folders that lead to it, those folders shown open.
[[nodiscard]] std::vector<TreeRow> search_rows(const std::vector<models::TreeItem>& items, std::string_view root_id,
                                               std::string_view search_text, const TreeOrder& order,
                                               const NotePassesFilter& note_passes_filter = {});

}  // namespace mw::views::tree
