/*
 * Decides what a drop on a tree row means, without carrying it out. The dropped text must first
 * match the drag this tree remembers; then both ids are looked up in the item list, and the kinds
 * of the dragged and target rows choose between a reorder, a move and a refusal. Text from
 * elsewhere, a drop on the dragged row itself or an id no longer in the list gives the default
 * decision. Folder moves also pass through folder_move_refusal, which keeps a folder out of itself
 * and its own subfolders.
 */
#include "desktop/views/tree/model/tree_drops.hpp"

#include <unordered_set>

#include "core/security/canonical_uuid.hpp"
#include "desktop/views/tree/model/tree_item_names.hpp"

namespace mw::views::tree {

namespace {

// The first note or folder with `id`, as the tree's search finds it.
const models::TreeItem* drop_item_with_id(const std::vector<models::TreeItem>& items, std::string_view id) {
  for (const auto& item : items) {
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row && row->note.id == id) {
      return &item;
    }
    if (const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value); row && row->directory.id == id) {
      return &item;
    }
  }
  return nullptr;
}

const models::Directory* drop_folder_with_id(const std::vector<models::TreeItem>& items, std::string_view id) {
  for (const auto& item : items) {
    if (const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value); row && row->directory.id == id) {
      return &row->directory;
    }
  }
  return nullptr;
}

// The dragged node's id when the text names the drag under way.
std::optional<std::string> drag_of_this_tree(std::string_view dropped_text,
                                             const std::optional<std::string>& dragged_id) {
  if (!dragged_id) return std::nullopt;
  const auto dropped = security::validate_uuid(trimmed_white_space(dropped_text));
  if (!dropped) return std::nullopt;
  const auto remembered = security::validate_uuid(*dragged_id);
  if (!remembered || *remembered != *dropped) return std::nullopt;
  // The ids are compared in the form validate_uuid returns, but the remembered spelling is passed
  // on, since the row lookups compare ids character by character.
  return *dragged_id;
}

DropDecision folder_move(const std::string& folder_id, const std::string& destination_id,
                         const std::vector<models::TreeItem>& items, bool expand) {
  // The refusal's text travels in the decision with both ids, and a refused move never expands the
  // destination.
  if (auto refusal = folder_move_refusal(folder_id, destination_id, items)) {
    return {DropKind::refuse, folder_id, destination_id, std::move(*refusal), false, {}};
  }
  return {DropKind::move_folder_to_folder, folder_id, destination_id, {}, expand, {}};
}

}  // namespace

DropDecision decide_drop(std::string_view dropped_text, std::string_view target_row_id,
                         const std::vector<models::TreeItem>& items, const std::optional<std::string>& dragged_id) {
  const auto node_id = drag_of_this_tree(dropped_text, dragged_id);
  if (!node_id || *node_id == target_row_id) return {};
  const models::TreeItem* dragged = drop_item_with_id(items, *node_id);
  const models::TreeItem* target = drop_item_with_id(items, target_row_id);
  if (dragged == nullptr || target == nullptr) return {};

  const auto* target_note = std::get_if<models::TreeItem::NoteRow>(&target->value);
  const auto* target_folder = std::get_if<models::TreeItem::DirectoryRow>(&target->value);
  if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&dragged->value)) {
    const models::Note& note = row->note;
    if (target_folder != nullptr) {
      return {DropKind::move_note_to_folder, note.id, target_folder->directory.id, {}, true, {}};
    }
    // Two notes in the same folder mean a reorder. Otherwise the dragged note joins the folder of
    // the note it was dropped on: a note from folder A dropped on one in folder B moves to B.
    if (target_note->note.directory_id == note.directory_id) {
      return {DropKind::reorder_note, note.id, target_note->note.id, {}, false, note.directory_id};
    }
    return {DropKind::move_note_to_folder, note.id, target_note->note.directory_id, {}, false, {}};
  }
  // drop_item_with_id returns only note and folder rows, so what is not a note here is a folder.
  // For the same reason target_note is set whenever target_folder is null.
  const models::Directory& folder = std::get<models::TreeItem::DirectoryRow>(dragged->value).directory;
  if (target_folder != nullptr) return folder_move(folder.id, target_folder->directory.id, items, true);
  // Dropping a folder on a note aims at the folder holding that note, so dropping it on a note
  // directly inside itself is refused as a move into itself.
  return folder_move(folder.id, target_note->note.directory_id, items, false);
}

std::optional<std::string> folder_move_refusal(std::string_view folder_id, std::string_view destination_id,
                                               const std::vector<models::TreeItem>& items) {
  if (destination_id == folder_id) return std::string(cannot_move_into_itself);
  // Up from the destination; a loop of parents in the list ends the walk.
  std::unordered_set<std::string_view> passed;
  std::string_view at = destination_id;
  // With C inside B inside A, moving A to C checks C's parent B, steps up to B, finds A as its
  // parent and refuses. The views in the set point into items, which must stay unchanged during
  // the walk.
  while (passed.insert(at).second) {
    const models::Directory* folder = drop_folder_with_id(items, at);
    // A destination or parent that is not in the list ends the walk, and the move is allowed.
    if (folder == nullptr || folder->parent_id.empty() || folder->parent_id == folder->id) break;
    if (folder->parent_id == folder_id) return std::string(cannot_move_into_subfolder);
    at = folder->parent_id;
  }
  return std::nullopt;
}

}  // namespace mw::views::tree
