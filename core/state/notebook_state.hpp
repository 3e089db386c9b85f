#pragma once

// `NotebookState`: everything the store knows about an open notebook: the
// loaded part of the directory tree, the selection, the input mode and the
// open note tabs. Built once right after a back end was opened, then
// changed only by the steps that dispatch runs; the front end reads it
// between dispatches.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/state/directory_item.hpp"
#include "core/state/inner_state.hpp"

namespace mw::store {

// The note or directory selected in the tree: copies of the records, not
// references into the tree.
class SelectedItem {
 public:
  struct None {
    bool operator==(const None&) const = default;
  };
  using Value = std::variant<None, Note, Directory>;

  SelectedItem(None v = {}) : value(v) {}
  SelectedItem(Note note) : value(std::move(note)) {}
  SelectedItem(Directory directory) : value(std::move(directory)) {}

  const Note* note() const noexcept { return std::get_if<Note>(&value); }
  const Directory* directory() const noexcept { return std::get_if<Directory>(&value); }

  bool operator==(const SelectedItem&) const = default;

  Value value;
};

// One open note.
struct Tab {
  // The note as the editor has it. Its `version_number` is the version
  // whose text the editor was given; a save is written only over that
  // version and moves it on.
  Note note;
  // Names from the root directory down to the note's directory, then the
  // note's name; empty until computed.
  std::vector<std::string> breadcrumbs;
  // The note's file on this device, when the back end knows one.
  std::optional<std::string> path;

  bool operator==(const Tab&) const = default;
};

struct NotebookState {
  std::optional<std::size_t> editing;  // index into `tabs` of the active tab
  SelectedItem selected;
  InnerState inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
  DirectoryItem root;
  std::vector<Tab> tabs;

  // Reads the root directory, its notes and its child directories, in that
  // order, and answers the state over them: the root open (its children
  // closed) and selected, the note tree in DirectorySelected, no tabs.
  // Fails with InvalidState "[NotebookState::new] empty db" for a null
  // back end, else with the first back-end error; nothing is built then.
  [[nodiscard]] static Result<NotebookState> create(CoreBackend* backend);

  // The active tab. InvalidState "tab index is none" when none is active,
  // NotFound "tab not found" when the index is past the tabs.
  [[nodiscard]] Result<const Tab*> get_editing() const;
  // InvalidState "selected note not found" unless a note is selected.
  [[nodiscard]] Result<Note> get_selected_note() const;
  // InvalidState "selected directory not found" unless a directory is.
  [[nodiscard]] Result<Directory> get_selected_directory() const;
  // The selected note's or directory's id; InvalidState "selected item not
  // found" when nothing is selected.
  [[nodiscard]] Result<std::string> get_selected_id() const;

  // Back to the note tree's selection mode: NoteSelected with a note
  // selected, DirectorySelected with a directory; unchanged with nothing.
  void return_to_selection_mode() noexcept;

  bool operator==(const NotebookState&) const = default;
};

}  // namespace mw::store
