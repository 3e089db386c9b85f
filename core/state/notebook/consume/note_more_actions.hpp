#pragma once

// The note actions menu. The front end draws it and runs most of its rows
// itself; what reaches the core is closing it, renaming the note, setting
// or clearing its alias and removing it. Keys are handed back.

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/event/event.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store::note_more_actions {

// A key answers Unhandled with the event. Cancel and
// CloseNoteActionsDialog go back to NoteSelected and answer Nothing;
// RenameNote, SetNoteAlias and RemoveNote run note::rename, set_alias and
// remove on the selected note. Without a selected note those fail with
// InvalidState "selected note not found" and the menu stays open; every
// other event is Todo "Notebook::NoteTree::NoteMoreActions::consume".
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event);

}  // namespace mw::store::note_more_actions
