#pragma once

// Changes to notes that already exist: removal with everything that refers
// to them. Each operation needs the Db exclusively from its first step to
// its last. Ids are validated and used in their canonical form.

#include <string_view>

#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// Deletes the note's NoteVersion rows, then its snapshot folder
// (data_dir/versions/<id>; none without a data directory). A folder that
// cannot be removed, absent included, is only a warning "Failed to remove
// version history directory" (fields `path`, `error`).
// Fails with: Validation from validate_uuid (nothing touched); the delete's
// error (the folder then stays).
[[nodiscard]] Result<void> delete_note_versions(Db& db, std::string_view note_id);

// Removes the note: its rows in NoteVersion, NoteTag, NoteWorkspace,
// Conflict and DeviceNoteMapping and its Note row, all in one transaction;
// after the commit its snapshot folder (as delete_note_versions) and its
// memory text. The note's own file, its conflict folders and mirrors whose
// source it is stay. An id without a note succeeds and removes nothing.
// Fails with: Validation from validate_uuid; a statement's error or the
// commit's, and then nothing at all is removed.
[[nodiscard]] Result<void> remove_note(Db& db, std::string_view note_id);

}  // namespace mw::local
