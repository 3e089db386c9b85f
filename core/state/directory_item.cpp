/*
 * Edits and searches the loaded directory tree in place. The mutating methods locate their target
 * through find_mut, which reuses the recursive walk of find, so a record below a closed directory
 * is out of reach for them. Changes to a note or child list also need that list's directory to be
 * open. tree_items turns the nested structure into a flat list whose depths alone carry the
 * nesting.
 */
#include "core/state/directory_item.hpp"

#include <algorithm>
#include <limits>

namespace mw::store {

bool DirectoryItemChildren::operator==(const DirectoryItemChildren& other) const {
  return directories == other.directories && notes == other.notes;
}

bool DirectoryItem::operator==(const DirectoryItem& other) const {
  return directory == other.directory && children == other.children;
}

DirectoryItem DirectoryItem::opened(Directory directory, std::vector<Note> notes,
                                    const std::vector<Directory>& directories) {
  DirectoryItemChildren children{.directories = {}, .notes = std::move(notes)};
  children.directories.reserve(directories.size());
  for (const Directory& child : directories) children.directories.push_back(closed(child));
  return {std::move(directory), std::move(children)};
}

const DirectoryItem* DirectoryItem::find(std::string_view directory_id) const noexcept {
  if (directory.id == directory_id) return this;
  if (!children) return nullptr;
  for (const DirectoryItem& child : children->directories) {
    if (const DirectoryItem* found = child.find(directory_id)) return found;
  }
  return nullptr;
}

DirectoryItem* DirectoryItem::find_mut(std::string_view directory_id) noexcept {
  // The cast only takes back the const added by as_const: this method runs on a non-const item, so
  // everything it owns may be modified.
  return const_cast<DirectoryItem*>(std::as_const(*this).find(directory_id));
}

bool DirectoryItem::rename_directory(const Directory& renamed) {
  DirectoryItem* item = find_mut(renamed.id);
  if (item == nullptr) return false;
  // Only the record changes, so the item keeps its place in the tree even if the new record names
  // another parent. It works on closed items too.
  item->directory = renamed;
  return true;
}

bool DirectoryItem::rename_note(const Note& note) {
  DirectoryItem* item = find_mut(note.directory_id);
  if (item == nullptr || !item->children) return false;
  auto& notes = item->children->notes;
  auto found = std::ranges::find(notes, note.id, &Note::id);
  if (found != notes.end()) *found = note;
  return true;
}

DirectoryItem* DirectoryItem::remove_note(const Note& note) {
  DirectoryItem* item = find_mut(note.directory_id);
  if (item == nullptr || !item->children) return nullptr;
  std::erase_if(item->children->notes, [&](const Note& n) { return n.id == note.id; });
  return item;
}

// The lookup goes by parent id. For an open root, whose parent id is its own, that finds the root
// itself; no child carries its id, so nothing is erased and the root is returned.
DirectoryItem* DirectoryItem::remove_directory(const Directory& removed) {
  DirectoryItem* parent = find_mut(removed.parent_id);
  if (parent == nullptr || !parent->children) return nullptr;
  std::erase_if(parent->children->directories,
                [&](const DirectoryItem& child) { return child.directory.id == removed.id; });
  return parent;
}

namespace {

// Appends in pre-order, directories before notes. A root at 0 holding note n2 and open directory A
// with note n1 gives root 0, A 1, n1 2, n2 1.
void flatten(const DirectoryItem& item, std::uint64_t depth, std::vector<TreeEntry>& out) {
  out.push_back({item.directory.id, item.directory.name, depth});
  if (!item.children) return;
  // Unsigned addition would wrap the largest depth to 0 and place children above their parent.
  const std::uint64_t inner = depth == std::numeric_limits<std::uint64_t>::max() ? depth : depth + 1;
  for (const DirectoryItem& child : item.children->directories) flatten(child, inner, out);
  for (const Note& note : item.children->notes) out.push_back({note.id, note.name, inner});
}

}  // namespace

std::vector<TreeEntry> DirectoryItem::tree_items(std::uint64_t depth) const {
  std::vector<TreeEntry> entries;
  flatten(*this, depth, entries);
  return entries;
}

}  // namespace mw::store
