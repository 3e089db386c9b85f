#pragma once

// The note steps of the notebook: selecting a note, reloading one open
// directory's notes, and the save path of edited note content.

#include <string>
#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store::note {

// Selects `note` and sets NoteSelected; answers Nothing. Never fails; does
// not look at the tree.
[[nodiscard]] NotebookTransition select(NotebookState& state, Note note);

// Reloads the notes of the loaded directory when it is open (its child
// directories stay); a closed one is left alone without a back-end call.
// Fails with NotFound "[note] directory not found: " + id when the
// directory is not loaded, or with the fetch's error (the old list stays).
[[nodiscard]] Result<void> refresh_directory_notes(NotebookState& state, std::string_view directory_id,
                                                   CoreBackend& backend);

// Saves the editor's `content` of the note `note_id`, whatever the mode,
// by the notebook's one save (local::save_note_text) on a local back end,
// else by the back end's versioned write of local::note_text_to_write.
//
// The stored text is read first; the edited text, trailing white space
// trimmed, gets the stored text's hidden metadata block back (a stored
// text that does not parse leaves it as it is) and always names its own
// note. When both differ only by trailing white space nothing is written. Otherwise the text is written
// only over the version the editor was given: the note's open tab's
// version, else that of the note's record in the loaded tree, else the
// version the back end holds now. A write moves that version on in every
// copy of the note the state holds (tabs, tree, selection), so the
// editor's next save follows its own.
//
// Answers MarkClean with the note id when nothing was written or the write
// went through. When another writer changed the note since, nothing is
// overwritten: the back end records a conflict holding both texts, and the
// answer is an Alert naming the note and the conflict (the editor stays
// modified; a later save refreshes the same open conflict).
//
// A note file another program wrote while the save ran is kept, the
// edits go to a conflict copy beside it, and the answer is an Alert naming
// the note and the copy. A note file gone, or one at the note's path that
// now names another note, is not written: NotFound, as reading the note
// says.
//
// Fails with the back end's error (reading, the version lookup, writing,
// or a store that cannot record a conflict); nothing was written then. The
// tree, the tabs, the selection and the mode change only by the version.
[[nodiscard]] Result<NotebookTransition> update_content(NotebookState& state, CoreBackend& backend,
                                                        const std::string& note_id, std::string_view content);

}  // namespace mw::store::note
