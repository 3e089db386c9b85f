/*
 * Loads and drops parts of the directory tree held in the notebook state. `open` replaces one
 * directory's children with freshly fetched lists, and `open_all` builds on it: it walks up by
 * parent id to the root or something already open, then opens downward. `close` and
 * `show_actions_dialog` make no back-end call; they set the selection and the mode together.
 */
#include "core/state/notebook/directory.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace mw::store::directory {

namespace {

// A directory that is not loaded counts as closed, so `open_all` walks up for it.
bool is_open(const NotebookState& state, std::string_view directory_id) {
  const DirectoryItem* item = state.root.find(directory_id);
  return item != nullptr && item->is_open();
}

}  // namespace

Result<NotebookTransition> open(NotebookState& state, std::string_view directory_id, CoreBackend& backend) {
  DirectoryItem* item = state.root.find_mut(directory_id);
  if (item == nullptr) {
    return std::unexpected(Error::not_found("[directory::open] directory not found: " + std::string(directory_id)));
  }
  auto notes = backend.fetch_notes({.directory_id = std::string(directory_id)});
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto directories = backend.fetch_directories({.parent_id = std::string(directory_id)});
  if (!directories) return std::unexpected(std::move(directories.error()));

  // The fetches cannot change the tree, so the item found above still
  // stands.
  *item = DirectoryItem::opened(std::move(item->directory), std::move(*notes), *directories);
  return NoteTreeTransition::DirectoryOpened{
      .directory_id = item->directory.id,
      .notes = item->children->notes,
      .directories = item->children->directories,
  };
}

Result<NotebookTransition> open_all(NotebookState& state, std::string_view directory_id, CoreBackend& backend) {
  if (is_open(state, directory_id)) return NotebookTransition::Nothing{};

  // From the target up to the first directory already open (or the root).
  std::vector<std::string> path;
  std::set<std::string, std::less<>> seen;
  std::string current(directory_id);
  for (;;) {
    // Two directories that name each other as parent would loop forever: the walk sees A, B, then
    // A again, where the insert fails.
    if (!seen.insert(current).second) {
      return std::unexpected(
          Error::invalid_state("[directory::open_all] parent chain does not reach the root: " + current));
    }
    auto record = backend.fetch_directory({.directory_id = current});
    if (!record) return std::unexpected(std::move(record.error()));
    path.push_back(record->id);
    if (is_root(*record)) break;
    if (is_open(state, record->parent_id)) {
      path.push_back(record->parent_id);
      break;
    }
    current = std::move(record->parent_id);
  }
  // Collected from the target upward, such as c, b, a, but needed from the top: `open` finds a
  // directory only once it has been loaded into the tree.
  std::ranges::reverse(path);

  // The first open refreshes the directory where the walk stopped, so the
  // next one of the path shows up as a closed item; each open below does
  // the same for the one after it.
  auto opened = open(state, path.front(), backend);
  if (!opened) return opened;
  for (auto step = path.begin() + 1; step != path.end(); ++step) {
    if (is_open(state, *step)) continue;
    opened = open(state, *step, backend);
    if (!opened) return opened;
  }
  return opened;
}

Result<NotebookTransition> close(NotebookState& state, Directory directory) {
  DirectoryItem* item = state.root.find_mut(directory.id);
  if (item == nullptr) {
    return std::unexpected(Error::not_found("[directory::close] failed to find directory '" + directory.name + "'"));
  }
  // The children hold the levels below them, so the whole loaded subtree goes at once.
  item->children.reset();
  // Copied out first, because the next line moves `directory` into the selection.
  std::string id = directory.id;
  state.selected = std::move(directory);
  state.inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
  return NoteTreeTransition::DirectoryClosed{.directory_id = std::move(id)};
}

NotebookTransition show_actions_dialog(NotebookState& state, Directory directory) {
  // A copy here, since the answer takes the original by move.
  state.selected = directory;
  state.inner = InnerState::note_tree(NoteTreeState::DirectoryMoreActions);
  return NoteTreeTransition::DirectoryActionsShown{.directory = std::move(directory)};
}

}  // namespace mw::store::directory
