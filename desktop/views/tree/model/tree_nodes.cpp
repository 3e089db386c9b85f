/*
 * Works in two stages. Building groups the flat items by parent, sorts one level at a time and
 * hangs children under expanded folders; flattening walks the nodes depth first and appends the
 * rows to draw, applying search and note filter. Flattening asks the set of expanded ids and not
 * the nodes' is_expanded, so both stages should be given the same set. search_rows runs both with
 * every folder open.
 */
#include "desktop/views/tree/model/tree_nodes.hpp"

#include <algorithm>
#include <utility>

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include "desktop/views/tree/model/tree_order.hpp"

namespace mw::views::tree {

namespace {

// Lowercased as plain text, the same for every locale.
std::string lowercased_for_search(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps "I" lowering to "i"; under Turkish rules it would become a dotless
  // letter and a search for "i" would miss it.
  unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  unicode.toUTF8String(lowered);
  return lowered;
}

// Only `text` is lowered here; the search must come in lowered already, which flatten_rows does
// once for the whole walk.
bool contains_search(std::string_view text, const std::string& lowered_search) {
  return lowercased_for_search(text).find(lowered_search) != std::string::npos;
}

// A note is found by its alias and by its file name.
bool matches_search(const models::TreeItem& item, const std::string& lowered_search) {
  if (contains_search(item.display_name(), lowered_search)) return true;
  const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value);
  return row != nullptr && contains_search(row->note.name, lowered_search);
}

void append_rows(const std::vector<TreeNode>& nodes, const std::string& lowered_search, const FolderStates& folders,
                 const NotePassesFilter& note_passes_filter, std::vector<TreeRow>& into) {
  const bool searching = !lowered_search.empty();
  for (const auto& node : nodes) {
    const bool matches = !searching || matches_search(node.item, lowered_search);
    // A folder that does not match shows only above what matches inside it.
    if (!matches && (node.children.empty() || !folders.expanded.contains(node.id))) continue;
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&node.item.value)) {
      if (!matches) continue;
      // An empty std::function throws when called, so it is tested first.
      if (note_passes_filter && !note_passes_filter(row->note)) continue;
    }
    // Remembers where this node's row goes, so that the end of the loop can tell whether anything
    // was added after it.
    const std::size_t own_row = into.size();
    // The rows that follow are its children; the row need not carry them.
    into.push_back(TreeRow::node(TreeNode{node.id, node.item, node.depth, {}, node.is_expanded}));
    if (!node.item.is_directory() || !folders.expanded.contains(node.id)) continue;
    if (!node.children.empty()) {
      // The search goes down unchanged: a folder that matches does not bring along children that
      // do not. If they are all left out, it keeps its row without a placeholder, as placeholders
      // are only for folders with no children at all.
      append_rows(node.children, lowered_search, folders, note_passes_filter, into);
      // The folder's row was added before it was known whether anything inside matches. If it went
      // in at index 4 and the size is still 5, nothing followed and it is taken out again. Nested
      // folders have done the same by now, so an empty chain disappears from the bottom up.
      if (!matches && into.size() == own_row + 1) into.pop_back();
    } else if (folders.loading.contains(node.id)) {
      // Loading is asked before failed, so a folder being fetched again shows as loading even
      // while its id is still in `failed`.
      into.push_back(TreeRow::loading_placeholder(node.id, node.depth + 1));
    } else if (folders.failed.contains(node.id)) {
      into.push_back(TreeRow::failed_placeholder(node.id, node.depth + 1));
    } else {
      into.push_back(TreeRow::empty_placeholder(node.id, node.depth + 1));
    }
  }
}

// A folder whose parent is itself marks a root; it is not its own child.
bool names_itself_as_parent(const models::TreeItem& item) {
  const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value);
  return row && row->directory.parent_id == row->directory.id;
}

// `ancestors` holds the folders above `nodes`: a folder listed below itself
// through a loop of parents gets no children again, so building ends.
void attach_below(std::vector<TreeNode>& nodes, const IdSet& expanded, const ChildrenByParent& children_by_parent,
                  const TreeOrder& order, std::vector<std::string>& ancestors) {
  if (expanded.empty() || nodes.empty()) return;
  for (auto& node : nodes) {
    if (!node.item.is_directory() || !expanded.contains(node.id)) continue;
    // With A and B each other's parent and both expanded, A gets B, that B gets A, and this inner
    // A is found among the ancestors and left without children.
    if (std::find(ancestors.begin(), ancestors.end(), node.id) != ancestors.end()) continue;
    const auto entry = children_by_parent.find(node.id);
    // An expanded folder with no entry gets an empty list, replacing any children it had.
    // build_nodes takes its items by value, so the map keeps its own.
    auto children = entry == children_by_parent.end() ? std::vector<TreeNode>{}
                                                      : build_nodes(entry->second, node.depth + 1, expanded, order);
    // Pushed only for the walk below this node, so the list is the path from the top and siblings
    // do not block one another.
    ancestors.push_back(node.id);
    attach_below(children, expanded, children_by_parent, order, ancestors);
    ancestors.pop_back();
    node.children = std::move(children);
  }
}

}  // namespace

TreeNode TreeNode::of(models::TreeItem item, int depth, bool is_expanded) {
  // Read before the item is moved from in the next line.
  std::string id = item.id();
  return {std::move(id), std::move(item), depth, {}, is_expanded};
}

std::string TreeRow::id() const {
  struct {
    std::string operator()(const TreeNode& node) const { return node.id; }
    // The prefix keeps a placeholder's id apart from that of the folder it stands under, which has
    // a row of its own in the same list.
    std::string operator()(const EmptyPlaceholder& row) const { return "empty-" + row.parent_id; }
    std::string operator()(const LoadingPlaceholder& row) const { return "loading-" + row.parent_id; }
    std::string operator()(const FailedPlaceholder& row) const { return "failed-" + row.parent_id; }
  } tree_row_id;
  return std::visit(tree_row_id, value);
}

std::string TreeRow::placeholder_parent_id() const {
  struct {
    std::string operator()(const TreeNode&) const { return {}; }
    std::string operator()(const EmptyPlaceholder& row) const { return row.parent_id; }
    std::string operator()(const LoadingPlaceholder& row) const { return row.parent_id; }
    std::string operator()(const FailedPlaceholder& row) const { return row.parent_id; }
  } parent_of;
  // The visitor needs an overload for each kind of row, so a new kind does not compile until it is
  // handled here and in id().
  return std::visit(parent_of, value);
}

int TreeRow::depth() const {
  return std::visit([](const auto& row) { return row.depth; }, value);
}

ChildrenByParent children_by_parent_id(const std::vector<models::TreeItem>& items) {
  ChildrenByParent by_parent;
  for (const auto& item : items) {
    if (!item.is_note() && !item.is_directory()) continue;
    if (auto parent = item.parent_directory_id(); parent && !names_itself_as_parent(item)) {
      by_parent[*parent].push_back(item);
    }
  }
  return by_parent;
}

std::vector<models::TreeItem> children_of(std::string_view folder_id, const std::vector<models::TreeItem>& items) {
  std::vector<models::TreeItem> children;
  for (const auto& item : items) {
    if (!item.is_note() && !item.is_directory()) continue;
    // An item without a parent is an empty optional and equals no folder id, not even an empty
    // one.
    if (item.parent_directory_id() == folder_id && !names_itself_as_parent(item)) children.push_back(item);
  }
  return children;
}

std::vector<TreeNode> build_nodes(std::vector<models::TreeItem> items, int depth, const IdSet& expanded,
                                  const TreeOrder& order) {
  std::vector<TreeNode> nodes;
  nodes.reserve(items.size());
  for (auto& item : order.sorted_items(std::move(items))) {
    // Looked up before the item is moved into the node, as its id is needed for it.
    const bool is_expanded = expanded.contains(item.id());
    nodes.push_back(TreeNode::of(std::move(item), depth, is_expanded));
  }
  return nodes;
}

void attach_expanded_children(std::vector<TreeNode>& nodes, const IdSet& expanded,
                              const ChildrenByParent& children_by_parent, const TreeOrder& order) {
  std::vector<std::string> ancestors;
  attach_below(nodes, expanded, children_by_parent, order, ancestors);
}

std::vector<TreeNode> build_tree(const std::vector<models::TreeItem>& items, std::string_view root_id,
                                 const IdSet& expanded, const TreeOrder& order) {
  // Grouped once, so that each expanded folder finds its children by a hash lookup instead of a
  // pass over all items.
  const ChildrenByParent by_parent = children_by_parent_id(items);
  const auto top = by_parent.find(std::string(root_id));
  // Building starts at the root's children and only goes down, so an item whose parents do not
  // lead to `root_id` does not appear.
  auto nodes = top == by_parent.end() ? std::vector<TreeNode>{} : build_nodes(top->second, 0, expanded, order);
  attach_expanded_children(nodes, expanded, by_parent, order);
  return nodes;
}

void flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text, const FolderStates& folders,
                  const NotePassesFilter& note_passes_filter, std::vector<TreeRow>& into) {
  // An empty result means no search to append_rows, which then lets every node match.
  const std::string lowered_search = search_text.empty() ? std::string{} : lowercased_for_search(search_text);
  append_rows(nodes, lowered_search, folders, note_passes_filter, into);
}

std::vector<TreeRow> flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text,
                                  const FolderStates& folders, const NotePassesFilter& note_passes_filter) {
  std::vector<TreeRow> rows;
  flatten_rows(nodes, search_text, folders, note_passes_filter, rows);
  return rows;
}

std::vector<TreeRow> search_rows(const std::vector<models::TreeItem>& items, std::string_view root_id,
                                 std::string_view search_text, const TreeOrder& order,
                                 const NotePassesFilter& note_passes_filter) {
  // Marking every folder as expanded makes build_tree fill in all levels, and lets flattening look
  // inside each of them.
  IdSet every_folder;
  for (const auto& item : items) {
    if (item.is_directory()) every_folder.insert(item.id());
  }
  const auto nodes = build_tree(items, root_id, every_folder, order);
  const IdSet none;
  // FolderStates only refers to its sets, so they are locals that outlive the call. With nothing
  // loading or failed, a matching folder without children gets the empty placeholder.
  return flatten_rows(nodes, search_text, FolderStates{every_folder, none, none}, note_passes_filter);
}

void flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text, const IdSet& expanded,
                  const IdSet& loading, const NotePassesFilter& note_passes_filter, std::vector<TreeRow>& into) {
  // With no failures to report, an open folder without children shows as loading or empty.
  const IdSet none_failed;
  flatten_rows(nodes, search_text, FolderStates{expanded, loading, none_failed}, note_passes_filter, into);
}

std::vector<TreeRow> flatten_rows(const std::vector<TreeNode>& nodes, std::string_view search_text,
                                  const IdSet& expanded, const IdSet& loading,
                                  const NotePassesFilter& note_passes_filter) {
  std::vector<TreeRow> rows;
  flatten_rows(nodes, search_text, expanded, loading, note_passes_filter, rows);
  return rows;
}

}  // namespace mw::views::tree
