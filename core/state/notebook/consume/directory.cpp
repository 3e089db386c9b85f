#include "core/state/notebook/consume/directory.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/backend/directory_walk.hpp"
#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/notefiles/note_service.hpp"
#include "core/platform/user_paths.hpp"
#include "core/state/notebook/breadcrumb.hpp"
#include "core/state/notebook/directory.hpp"

namespace mw::store::directory {

namespace {

// A note below a directory about to go, with its file on this device.
struct LeavingNote {
  Note note;
  std::filesystem::path path;
  // What the notebook last recorded of its text, read while its history is
  // there: the file is removed only while it holds that or what this
  // process last read or wrote, so that a later save is kept as a copy.
  std::optional<std::string> recorded;
};

// The note as the tree shows it, where its directory is open: the version
// the user last saw, which a save another program made since (taken in by
// the indexer meanwhile) has not reached.
const Note& as_shown(const DirectoryItem& tree, const Note& note) {
  const DirectoryItem* directory = tree.find(note.directory_id);
  if (directory == nullptr || !directory->children) return note;
  const auto& shown = directory->children->notes;
  const auto found = std::ranges::find(shown, note.id, &Note::id);
  return found != shown.end() ? *found : note;
}

// Every note of the subtree that has a file here. Read before the removal,
// while the back end still names the paths; a note whose path cannot be
// read keeps its file, as removing it alone would.
Result<std::vector<LeavingNote>> notes_with_files_below(CoreBackend& backend, const DirectoryItem& tree,
                                                        const std::string& directory_id,
                                                        const file_note::WriterSeam* seam) {
  NoteService service(backend);
  std::vector<LeavingNote> leaving;
  auto walked = walk_directory_notes(backend, directory_id, [&](std::vector<Note> notes) {
    for (Note& note : notes) {
      auto path = service.get_note_file_path(note.id);
      if (!path || !*path) continue;
      std::optional<std::string> recorded;
      if (note.origin == NoteOrigin::Created) recorded = service.recorded_text_hash(as_shown(tree, note), seam);
      leaving.push_back({std::move(note), std::filesystem::path(**path), std::move(recorded)});
    }
    return false;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return leaving;
}

}  // namespace

Result<NotebookTransition> add(NotebookState& state, CoreBackend& backend, std::string_view name) {
  auto parent = state.get_selected_directory();
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto added = backend.add_directory({.parent_id = parent->id, .name = std::string(name)});
  if (!added) return std::unexpected(std::move(added.error()));

  DirectoryItem* item = state.root.find_mut(parent->id);
  if (item == nullptr) {
    return std::unexpected(Error::not_found("[directory::add] parent directory not found: " + parent->id));
  }
  if (item->children) {
    auto directories = backend.fetch_directories({.parent_id = parent->id});
    if (!directories) return std::unexpected(std::move(directories.error()));
    // The fetch cannot change the tree, so the item found above still
    // stands.
    std::vector<DirectoryItem> children;
    children.reserve(directories->size());
    for (Directory& child : *directories) children.push_back(DirectoryItem::closed(std::move(child)));
    item->children->directories = std::move(children);
  }
  state.selected = *added;
  state.inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
  return NoteTreeTransition::DirectoryAdded{.directory = std::move(*added)};
}

Result<NotebookTransition> rename(NotebookState& state, CoreBackend& backend, std::string_view name) {
  auto selected = state.get_selected_directory();
  if (!selected) return std::unexpected(std::move(selected.error()));
  const std::string new_name(name);
  if (auto renamed = backend.rename_directory({.directory_id = selected->id, .name = new_name}); !renamed) {
    return std::unexpected(std::move(renamed.error()));
  }
  if (auto logged =
          backend.log({.category = "directory::rename",
                       .message = "  id: " + selected->id + "\nfrom: " + selected->name + "\n  to: " + new_name});
      !logged) {
    return std::unexpected(std::move(logged.error()));
  }
  auto stored = backend.fetch_directory({.directory_id = selected->id});
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!state.root.rename_directory(*stored)) {
    return std::unexpected(Error::not_found("[directory::rename] failed to find directory"));
  }
  state.selected = *stored;
  state.inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
  if (auto crumbs = breadcrumb::update_breadcrumbs(state, backend); !crumbs) {
    return std::unexpected(std::move(crumbs.error()));
  }
  return NoteTreeTransition::DirectoryRenamed{.directory = std::move(*stored)};
}

Result<NotebookTransition> remove(NotebookState& state, CoreBackend& backend) {
  auto selected = state.get_selected_directory();
  if (!selected) return std::unexpected(std::move(selected.error()));
  if (selected->id == state.root.directory.id) return NotebookTransition::Alert{"Cannot remove the root directory"};
  auto* notebook = backend.as<local::LocalBackend>();
  const auto seam = notebook ? std::optional(notebook->db().writer_seam()) : std::nullopt;
  auto leaving = notes_with_files_below(backend, state.root, selected->id, seam ? &*seam : nullptr);
  if (!leaving) return std::unexpected(std::move(leaving.error()));
  if (auto removed = backend.remove_directory({.directory_id = selected->id}); !removed) {
    return std::unexpected(std::move(removed.error()));
  }
  // The files are dealt with as removing each note alone deals with them.
  const auto paths = platform::UserPaths::from_environment();
  std::vector<std::string> kept_copies;
  for (LeavingNote& gone : *leaving) {
    auto cleaned =
        NoteService::cleanup_note_file(gone.note, gone.path, paths, seam ? &*seam : nullptr, std::move(gone.recorded));
    if (!cleaned) continue;
    for (const auto& copy : cleaned->kept_copies) kept_copies.push_back(display_path(copy));
  }
  const DirectoryItem* parent = state.root.remove_directory(*selected);
  if (parent == nullptr)
    return std::unexpected(Error::not_found("[directory::remove] failed to find parent directory"));
  Directory parent_directory = parent->directory;
  state.selected = parent_directory;
  state.inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
  return NoteTreeTransition::DirectoryRemoved{
      .directory = std::move(*selected), .parent = std::move(parent_directory), .kept_copies = std::move(kept_copies)};
}

Result<NotebookTransition> settle_moved(NotebookState& state, CoreBackend& backend,
                                        std::string_view target_directory_id, SelectedItem moved) {
  if (auto closed = close(state, state.root.directory); !closed) return std::unexpected(std::move(closed.error()));
  if (auto opened = open_all(state, target_directory_id, backend); !opened) {
    return std::unexpected(std::move(opened.error()));
  }
  state.selected = std::move(moved);
  state.return_to_selection_mode();
  if (auto crumbs = breadcrumb::update_breadcrumbs(state, backend); !crumbs) {
    return std::unexpected(std::move(crumbs.error()));
  }
  return NoteTreeTransition::MoveMode{MoveStep::Moved};
}

Result<NotebookTransition> move_directory(NotebookState& state, CoreBackend& backend,
                                          std::string_view target_directory_id) {
  auto moved = state.get_selected_directory();
  if (!moved) return std::unexpected(std::move(moved.error()));
  if (moved->id == target_directory_id) {
    state.inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
    return NoteTreeTransition::MoveMode{MoveStep::Cancelled};
  }
  if (auto done = backend.move_directory({.directory_id = moved->id, .parent_id = std::string(target_directory_id)});
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  // The selection names its new parent, so H and R act on where it is now.
  moved->parent_id = std::string(target_directory_id);
  return settle_moved(state, backend, target_directory_id, std::move(*moved));
}

}  // namespace mw::store::directory
