#pragma once

// The steps that load and forget parts of the directory tree, shared by
// the notebook's consumers. Each works on the notebook state and, where it
// must, calls the back end with copies of the ids; a failure answers the
// error and leaves what each step says.

#include <string>
#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store::directory {

// Loads the directory's notes, then its child directories, and replaces
// its children with them, every child closed (whatever was open below it
// closes). Answers DirectoryOpened with the id and copies of both lists;
// the selection and the mode stay. Opening an open directory reloads it.
// Fails with NotFound "[directory::open] directory not found: " + id when
// the directory is not loaded, or the first fetch error; the tree is then
// unchanged.
[[nodiscard]] Result<NotebookTransition> open(NotebookState& state, std::string_view directory_id,
                                              CoreBackend& backend);

// Makes the directory visible. An open target answers Nothing without a
// back-end call. Otherwise walks up from the target, fetching each record,
// until the root or an open loaded ancestor, then opens the top of that
// path (which brings the next one into the tree) and each directory below
// it that is not open, down to the target; answers the last open's result.
// Fails with a fetch's or an open's error (opens done before stay), or
// with InvalidState "[directory::open_all] parent chain does not reach the
// root: " + id when the walk meets an id a second time (damaged or remote
// data), before anything is opened.
[[nodiscard]] Result<NotebookTransition> open_all(NotebookState& state, std::string_view directory_id,
                                                  CoreBackend& backend);

// Forgets the loaded directory's children, selects `directory` and sets
// DirectorySelected; answers DirectoryClosed with its id. Fails with
// NotFound "[directory::close] failed to find directory '" + name + "'"
// when it is not loaded; nothing changes then.
[[nodiscard]] Result<NotebookTransition> close(NotebookState& state, Directory directory);

// Selects `directory`, sets DirectoryMoreActions and answers
// DirectoryActionsShown with it. Never fails; does not look at the tree.
[[nodiscard]] NotebookTransition show_actions_dialog(NotebookState& state, Directory directory);

}  // namespace mw::store::directory
