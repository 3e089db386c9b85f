#pragma once

// Changes to notes that already exist: removal with everything that refers
// to them, the row fields kept only in the database (name, directory, sort
// order, alias, pin) and the sync flag kept only in the note file. Each operation needs the Db exclusively from its
// first step to its last. Ids are validated and used in their canonical form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend/requests/notes.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// Deletes the note's NoteVersion rows, then its snapshot folder
// (data_dir/versions/<id>; none without a data directory). A folder that
// cannot be removed, absent included, is only a warning "Failed to remove
// version history directory" (fields `path`, `error`).
// Fails with the delete's error (the folder then stays).
[[nodiscard]] Result<void> delete_note_versions(Db& db, const Uuid& note_id);

// Removes the note: its rows in NoteVersion, NoteTag, NoteWorkspace,
// Conflict and DeviceNoteMapping and its Note row, all in one transaction
// with the record of its deletion for the sync daemon where this device
// mapped a file to it (record_note_deletion);
// after the commit its snapshot folder (as delete_note_versions) and its
// memory text. The note's own file, its conflict folders and mirrors whose
// source it is stay. An id without a note succeeds and removes nothing.
// Fails with: Validation from validate_uuid; a statement's error or the
// commit's, and then nothing at all is removed.
[[nodiscard]] Result<void> remove_note(Db& db, const ops::RemoveNote& request);

// remove_note's two halves for callers that remove many notes in one
// transaction of their own: the rows (inside it), then, once it committed,
// the snapshot folder and the memory text.
[[nodiscard]] Result<void> delete_note_rows(Db& db, const Uuid& note_id);
void forget_removed_note(Db& db, const Uuid& note_id);

// The row updates below each change one Note row, set its updated_at to the
// current time and touch no file. An id without a note succeeds and changes
// nothing. Each fails with Validation from validate_uuid for the note id
// before anything runs, otherwise only with the update's error.

// Sets the name as passed (untrimmed). Fails also with validate_note_name's
// error.
[[nodiscard]] Result<void> rename_note(Db& db, const ops::RenameNote& request);
// Moves the note to `directory_id` (canonical; its existence is not
// checked). Fails also with Validation for the directory id.
[[nodiscard]] Result<void> move_note(Db& db, const ops::MoveNote& request);
// Sets the sort order (any value); no other note is renumbered.
[[nodiscard]] Result<void> reorder_note(Db& db, const ops::ReorderNote& request);
// Sets the alias as passed, or clears it. Fails also with
// validate_note_name's error for a given alias. The file's metadata block
// keeps its own alias.
[[nodiscard]] Result<void> update_note_alias(Db& db, const ops::UpdateNoteAlias& request);
// Flips the pinned flag and answers the new state.
// Fails also with RowConversion when no single note has the id (nothing
// written).
[[nodiscard]] Result<bool> toggle_note_pin(Db& db, const ops::ToggleNotePin& request);
// Records whether the note's text is sealed, and under which encryption
// version (cleared with the flag when none is given). The text itself is
// not touched.
[[nodiscard]] Result<void> set_note_encryption_status(Db& db, const ops::SetNoteEncryptionStatus& request);

// The `sync` flag of the note file's metadata block: the front matter's
// product block when there is a front matter, else the metadata comment's;
// true without either, and always true on the memory storage.
// Fails with: Validation for the id; fetch_note_content's errors; the
// parse's Frontmatter error.
[[nodiscard]] Result<bool> get_note_sync(Db& db, const ops::GetNoteSync& request);

// Rewrites the note file with its metadata block's `sync` set to `sync`; the
// Note row is not changed. Does nothing on the memory storage.
// Fails with: Validation for the id; resolve_note_path's errors; NotFound
// "failed to read note file at {path}: {read error}"; the parse's error;
// atomic_write's errors (the file then keeps its old text).
[[nodiscard]] Result<void> set_note_sync(Db& db, const ops::SetNoteSync& request);

}  // namespace mw::local
