/*
 * Turns loaded lists into hash maps keyed by id and answers lookups from them. The tree's maps are
 * built apart from the object and take effect once handed to replace_tree, while workspaces and
 * tags are built in a local map that is then moved over the member. The lookups return copies, so
 * a value given out outlives the next replacement.
 */
#include "desktop/state/notebook_index.hpp"

#include <variant>

namespace mw::state {
namespace {

template <class Map>
std::optional<typename Map::mapped_type> found_in(const Map& map, const std::string& id) {
  const auto found = map.find(id);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

}  // namespace

// The root is entered as a folder but gets no row in `items`, since it comes apart from the list.
// With distinct ids, a root, one directory row and two note rows give 3 items, 2 folders and 2
// notes.
NotebookIndex::Tree NotebookIndex::tree_of(const models::Directory& root, const std::vector<models::TreeItem>& items) {
  Tree tree;
  tree.folders[root.id] = root;
  for (const auto& item : items) {
    tree.items.insert_or_assign(item.id(), item);
    if (const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value)) {
      tree.folders.insert_or_assign(row->directory.id, row->directory);
    } else if (const auto* note_row = std::get_if<models::TreeItem::NoteRow>(&item.value)) {
      tree.notes.insert_or_assign(note_row->note.id, note_row->note);
    }
  }
  return tree;
}

void NotebookIndex::replace_workspaces(const std::vector<models::WorkspaceDisplayItem>& items) {
  std::unordered_map<std::string, models::WorkspaceDisplayItem> by_id;
  by_id.reserve(items.size());
  // A repeated id keeps the later item.
  for (const auto& item : items) by_id.insert_or_assign(item.id, item);
  workspaces_ = std::move(by_id);
}

void NotebookIndex::replace_tags(const std::vector<models::Tag>& tags) {
  std::unordered_map<std::string, models::Tag> by_id;
  by_id.reserve(tags.size());
  for (const auto& tag : tags) by_id.insert_or_assign(tag.id, tag);
  tags_ = std::move(by_id);
}

std::optional<models::TreeItem> NotebookIndex::tree_item(const std::string& id) const {
  return found_in(tree_.items, id);
}

std::optional<models::Directory> NotebookIndex::folder(const std::string& id) const {
  return found_in(tree_.folders, id);
}

std::optional<models::Note> NotebookIndex::note(const std::string& id) const { return found_in(tree_.notes, id); }

std::optional<models::WorkspaceDisplayItem> NotebookIndex::workspace(const std::string& id) const {
  return found_in(workspaces_, id);
}

std::optional<models::Tag> NotebookIndex::tag(const std::string& id) const { return found_in(tags_, id); }

}  // namespace mw::state
