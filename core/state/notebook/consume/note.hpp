#pragma once

// The note operations of the note tree that go through the back end:
// opening the selected note into a tab, adding a note to the selected
// directory and moving the selected note. Each starts from the selection
// (InvalidState "selected note not found" / "selected directory not found"
// before anything else happens), changes the back end first, then the
// tree, the tabs, the selection and the mode; a failure answers the error
// and leaves what was already done.

#include <optional>
#include <string>
#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store::note {

// Opens the selected note: reads its version, then its text, and shows the
// text without its hidden metadata block (a text that does not parse is
// shown as stored). The first tab of the note is reused; otherwise a tab is
// appended, with the note's file on this device when the back end knows a
// device and a path (a failed path lookup opens it without one). The tab
// becomes active, its note carries the version just read (so the next save
// is written over exactly the text shown), the editor's idle normal mode is
// set and the breadcrumbs are recomputed. Answers NoteOpened with the note
// as selected and the shown text. A failed read changes nothing; a
// breadcrumb failure leaves the tab and the mode.
[[nodiscard]] Result<NotebookTransition> open(NotebookState& state, CoreBackend& backend);

// Adds the note `name` to the selected directory, reloads that directory's
// notes, selects the new note and sets NoteSelected; answers NoteAdded.
[[nodiscard]] Result<NotebookTransition> add(NotebookState& state, CoreBackend& backend, std::string_view name);

// Moves the selected note into `target_directory_id`. Only once the back
// end has moved it do its open tabs name the target; then the tree closes
// down to the root and opens again down to the target, the moved note
// (naming the target) is selected, NoteSelected set and the breadcrumbs
// recomputed; answers MoveMode Moved. A refused move changes nothing.
[[nodiscard]] Result<NotebookTransition> move_note(NotebookState& state, CoreBackend& backend,
                                                   std::string_view target_directory_id);

// The note actions menu's steps on `note`, a copy of the selected note.
// Each changes the back end first, then the tree, every tab of the note,
// the selection (NoteSelected) and, after a rename or removal, the
// breadcrumbs. A failure before the selection step leaves the state as it
// was; a breadcrumb failure leaves what was changed.

// Renames the note to `name` (as given) and logs "note::rename"; answers
// NoteRenamed with the record as the back end now holds it.
[[nodiscard]] Result<NotebookTransition> rename(NotebookState& state, CoreBackend& backend, const Note& note,
                                                const std::string& name);

// Sets the note's alias, or clears it without one, and logs
// "note::set_alias"; answers NoteAliasSet with the record now held.
[[nodiscard]] Result<NotebookTransition> set_alias(NotebookState& state, CoreBackend& backend, const Note& note,
                                                   const std::optional<std::string>& alias);

// Removes the note (NoteService::delete_note: the record, then its file on
// this device by origin, with the configuration files of the environment's
// user), drops it from the tree and its first tab, selects its directory
// and sets DirectorySelected; answers NoteRemoved, naming the copies the
// texts other programs saved into its file were kept in.
[[nodiscard]] Result<NotebookTransition> remove(NotebookState& state, CoreBackend& backend, const Note& note);

// Creates the note `name` (as given) in `directory`, backed by a new file
// at `path` (NoteService::create), reloads the directory's notes, selects
// the note, sets NoteSelected and logs "note::add_file"; answers NoteAdded.
// A refused creation is BackendError with its text and changes nothing.
[[nodiscard]] Result<NotebookTransition> add_file(NotebookState& state, CoreBackend& backend,
                                                  const Directory& directory, const std::string& name,
                                                  const std::string& path);

}  // namespace mw::store::note
