#pragma once

// The loaded part of a notebook's directory tree: one `DirectoryItem` per
// directory, whose children are present exactly when it is open. The tree
// owns its records; the steps of core/state/notebook/ load and forget parts
// of it.
//
// Ids compare as exact byte strings. The searches look into open
// directories only and never at notes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/data/note.hpp"

namespace mw::store {

struct DirectoryItem;

// What an open directory holds, in the order the back end answered.
struct DirectoryItemChildren {
  std::vector<DirectoryItem> directories;  // each starts closed
  std::vector<Note> notes;

  bool operator==(const DirectoryItemChildren&) const;
};

// One element of the flattened tree: a directory's or a note's id and
// name, and its depth. Borrows from the tree: valid until it changes.
struct TreeEntry {
  std::string_view id;
  std::string_view name;
  std::uint64_t depth = 0;

  bool operator==(const TreeEntry&) const = default;
};

struct DirectoryItem {
  Directory directory;
  std::optional<DirectoryItemChildren> children;  // absent while closed

  // A closed item for `directory`.
  static DirectoryItem closed(Directory directory) { return {std::move(directory), std::nullopt}; }
  // An open item holding `notes` and `directories`, each of them closed.
  static DirectoryItem opened(Directory directory, std::vector<Note> notes, const std::vector<Directory>& directories);

  bool is_open() const noexcept { return children.has_value(); }

  // The item with `directory_id`, searched depth first, pre-order: this item
  // first, then each open child in list order. Nothing when it is not
  // loaded. The pointer is valid only until the tree next changes.
  [[nodiscard]] const DirectoryItem* find(std::string_view directory_id) const noexcept;
  [[nodiscard]] DirectoryItem* find_mut(std::string_view directory_id) noexcept;

  // Replaces the whole record of the loaded item with `directory`'s id; its
  // children stay. Whether such an item was found.
  [[nodiscard]] bool rename_directory(const Directory& directory);
  // Replaces the first note with `note`'s id in the loaded list of its
  // directory. False when that directory is not loaded or not open; true
  // otherwise, also when no note of the list has the id (nothing changes).
  [[nodiscard]] bool rename_note(const Note& note);
  // Removes every note with `note`'s id from its open directory's list;
  // the directory's item, or null when it is not loaded or not open.
  [[nodiscard]] DirectoryItem* remove_note(const Note& note);
  // Removes every child with `directory`'s id (and all loaded below it)
  // from its open parent; the parent's item, or null when the parent is not
  // loaded or not open.
  [[nodiscard]] DirectoryItem* remove_directory(const Directory& directory);

  // This item at `depth`, then for each child directory its own flattening
  // at depth + 1, then one entry per note at depth + 1. Depths saturate at
  // the largest value.
  [[nodiscard]] std::vector<TreeEntry> tree_items(std::uint64_t depth) const;

  bool operator==(const DirectoryItem&) const;
};

// Whether `directory` is a root: its parent id is its own id.
[[nodiscard]] inline bool is_root(const Directory& directory) noexcept { return directory.parent_id == directory.id; }

}  // namespace mw::store
