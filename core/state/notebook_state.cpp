#include "core/state/notebook_state.hpp"

#include <utility>

namespace mw::store {

Result<NotebookState> NotebookState::create(CoreBackend* backend) {
  if (backend == nullptr) return std::unexpected(Error::invalid_state("[NotebookState::new] empty db"));
  auto root = backend->fetch_directory({.directory_id = backend->root_id()});
  if (!root) return std::unexpected(std::move(root.error()));
  auto notes = backend->fetch_notes({.directory_id = root->id});
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto directories = backend->fetch_directories({.parent_id = root->id});
  if (!directories) return std::unexpected(std::move(directories.error()));

  NotebookState state;
  state.selected = *root;
  state.root = DirectoryItem::opened(std::move(*root), std::move(*notes), *directories);
  return state;
}

Result<const Tab*> NotebookState::get_editing() const {
  if (!editing) return std::unexpected(Error::invalid_state("tab index is none"));
  if (*editing >= tabs.size()) return std::unexpected(Error::not_found("tab not found"));
  return &tabs[*editing];
}

Result<Note> NotebookState::get_selected_note() const {
  if (const Note* note = selected.note()) return *note;
  return std::unexpected(Error::invalid_state("selected note not found"));
}

Result<Directory> NotebookState::get_selected_directory() const {
  if (const Directory* directory = selected.directory()) return *directory;
  return std::unexpected(Error::invalid_state("selected directory not found"));
}

Result<std::string> NotebookState::get_selected_id() const {
  if (const Note* note = selected.note()) return note->id;
  if (const Directory* directory = selected.directory()) return directory->id;
  return std::unexpected(Error::invalid_state("selected item not found"));
}

void NotebookState::return_to_selection_mode() noexcept {
  if (selected.note() != nullptr) {
    inner = InnerState::note_tree(NoteTreeState::NoteSelected);
  } else if (selected.directory() != nullptr) {
    inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
  }
}

}  // namespace mw::store
