#pragma once

// The directory operations of the note tree that go through the back end:
// adding a child to the selected directory, renaming, removing and moving
// the selected directory. Each starts from the selected directory
// (InvalidState "selected directory not found" before anything else
// happens), changes the back end first, then the tree, the selection and
// the mode; a failure answers the error and leaves what was already done
// (the back end keeps a change that a later step failed after).

#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store::directory {

// Adds the directory `name` below the selected one. An open parent has its
// child directories read again (each closed; its notes stay); a closed one
// is left alone without a fetch. Selects the new directory, sets
// DirectorySelected and answers DirectoryAdded. NotFound "[directory::add]
// parent directory not found: " + id when the parent is no longer loaded.
[[nodiscard]] Result<NotebookTransition> add(NotebookState& state, CoreBackend& backend, std::string_view name);

// Renames the selected directory, writes one "directory::rename" log
// entry, reads the record back and puts it into the tree and the
// selection (DirectorySelected), then recomputes the breadcrumbs; answers
// DirectoryRenamed with the record as stored. NotFound "[directory::rename]
// failed to find directory" when it is not loaded.
[[nodiscard]] Result<NotebookTransition> rename(NotebookState& state, CoreBackend& backend, std::string_view name);

// Removes the selected directory and takes it out of the tree; the files
// of the notes below it are cleaned up as NoteService::delete_note cleans
// one (read first: a failed listing removes nothing). Its parent is
// selected (DirectorySelected); answers DirectoryRemoved, naming the copies
// the texts other programs saved into those files were kept in. The tree's
// root is refused with Alert "Cannot remove the root directory" without a
// back-end call. NotFound "[directory::remove] failed to find parent
// directory" when the parent is not loaded.
[[nodiscard]] Result<NotebookTransition> remove(NotebookState& state, CoreBackend& backend);

// Moves the selected directory below `target_directory_id`: the tree closes
// down to the root and opens again down to the target, the directory
// (now naming the target as its parent) is selected, DirectorySelected set
// and the breadcrumbs recomputed; answers MoveMode Moved. The directory's
// own id as target answers MoveMode Cancelled in DirectorySelected without
// a back-end call; a move the back end refuses (into the directory's own
// subtree, for one) answers its error and changes nothing.
[[nodiscard]] Result<NotebookTransition> move_directory(NotebookState& state, CoreBackend& backend,
                                                        std::string_view target_directory_id);

// What follows a move the back end made: the whole tree closes down to
// the root, then opens from the root down to `target_directory_id`, so only
// that way is open; `moved` becomes the selection in its selection mode and
// the breadcrumbs are recomputed. Answers MoveMode Moved, or the first
// failing step's error (directory::close, directory::open_all, the
// breadcrumbs), leaving what was done before it.
[[nodiscard]] Result<NotebookTransition> settle_moved(NotebookState& state, CoreBackend& backend,
                                                      std::string_view target_directory_id, SelectedItem moved);

}  // namespace mw::store::directory
