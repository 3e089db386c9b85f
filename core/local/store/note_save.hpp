#pragma once

// The one save of a note's edited text over what its writer saw: the note's
// metadata put back one way, the file compared with what was read as it is
// replaced, the version checked. NoteSave, NoteSaved and the contract are in
// core/local/note_text.hpp, through which front ends reach it.
//
// Needs the Db exclusively from its first step to its last, as every Db
// operation does. Another program may write the file meanwhile: that is
// what the exchange at the end finds out.

#include "core/backend/requests/conflicts.hpp"
#include "core/backend/requests/notes.hpp"
#include "core/backend/requests/versions.hpp"
#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/note_text.hpp"

namespace mw::local {

[[nodiscard]] Result<NoteSaved> save_note_text(Db& db, const NoteSave& save);

// Every write of a note's text through the notebook's writer seam
// (Db::writer_seam, remember_written) records what it wrote, in the
// notebook (a single-file notebook's Meta row), so that a later process
// removing the note knows it from another program's save: the content hash
// of `text`, now at `file`, at the note's version as the write leaves it.
// `note_id` is the note the writer wrote for; empty: the note whose id the
// text carries, where `file` is this device's file of it (else, or for a
// note this notebook does not hold, nothing is recorded). A record that
// cannot be made is logged and the older one stays: a later removal then
// keeps the file as a copy.
void record_written_text(Db& db, std::string_view note_id, const std::filesystem::path& file, std::string_view text);
// The content hash so recorded for the note, only while the note is at
// `version`, the one it was written at (a text written outside the
// notebook's seam, as a cloud text with its version, moves it on). None
// where nothing is recorded for that version or it cannot be read.
[[nodiscard]] std::optional<std::string> written_text_hash(Db& db, std::string_view note_id, std::int64_t version);
// The record goes with the note's rows (delete_note_rows).
[[nodiscard]] Result<void> forget_written_text(Db& db, const Uuid& note_id);

// The back end's two writes of a note's text, each one save of the file's
// text (not the shown one; a sealed note's sealed): the file replaced only
// while it holds what the save read, never over another note's file or a
// read-only one; a file gone from the note's path is made again there only
// when no file carries the note's id elsewhere. The text is written as
// given (NoteSave::as_given), or with `under_note_id` under the note's own
// id as every front end's save has it. The plain write moves no version;
// under the note's id it keeps the text it replaces by the one version
// rule, as given (the back end's own form of the same text) it does not. A
// text kept beside a file another program changed, or a note whose file is
// gone, fails with unsaved_text_error.
[[nodiscard]] Result<void> update_note_content(Db& db, const ops::UpdateNoteContent& request,
                                               bool under_note_id = false);
[[nodiscard]] Result<UpdateResult> update_note_content_versioned(Db& db,
                                                                 const ops::UpdateNoteContentVersioned& request,
                                                                 bool under_note_id = false);

// The one restore (note_text.hpp's restore_note_version), and the
// back end's operation, which answers the snapshot recorded and logs the
// copies kept.
[[nodiscard]] Result<RestoredVersion> restore_note_version(Db& db, const VersionRestore& restore);
[[nodiscard]] Result<NoteVersion> restore_note_version(Db& db, const ops::RestoreNoteVersion& request);

// A new note's first text, as given, over the file it was made with (its
// block alone): update_note_content's write, keeping nothing of what it
// replaces.
[[nodiscard]] Result<void> write_first_text(Db& db, std::string_view note_id, std::string text);

}  // namespace mw::local
