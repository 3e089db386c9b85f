#pragma once

// Note metadata as the local database holds it: the row records read from
// the note tables, the conversion of a note row into the shared `Note`, and
// the lookups of notes by id.
//
// The lookups read only; like every operation on a `Db` they need it
// exclusively from their first statement to their last.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/notes.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// One row of the Note table; fields read the columns of the same name.
struct NoteRow {
  std::string id;
  std::string directory_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;
  std::optional<std::string> alias;
  std::string origin;
  bool is_pinned = false;
  std::int64_t sort_order = 0;
};
MW_RECORD(NoteRow, MW_FIELD(id), MW_FIELD(directory_id), MW_FIELD(name), MW_FIELD(created_at), MW_FIELD(updated_at),
          MW_FIELD(version_number), MW_FIELD(last_device_id), MW_FIELD(is_encrypted), MW_FIELD(encryption_version),
          MW_FIELD(alias), MW_FIELD(origin), MW_FIELD(is_pinned), MW_FIELD(sort_order));

// The Note columns that NoteRow reads, in its field order.
[[nodiscard]] const std::vector<std::string>& note_row_columns();

// A note's pin flag read on its own.
struct PinnedRow {
  bool is_pinned = false;
};
MW_RECORD(PinnedRow, MW_FIELD(is_pinned));

// One NoteTag link.
struct NoteTagPairRow {
  std::string note_id;
  std::string tag_id;
};
MW_RECORD(NoteTagPairRow, MW_FIELD(note_id), MW_FIELD(tag_id));

// One NoteWorkspace link.
struct NoteWorkspacePairRow {
  std::string note_id;
  std::string workspace_id;
};
MW_RECORD(NoteWorkspacePairRow, MW_FIELD(note_id), MW_FIELD(workspace_id));

// The shared record of a row; never fails. Fields are taken over as they
// are; the origin text is parsed, an unknown one giving `Created` with the
// warning "unknown note origin value, defaulting to Created" (field
// `origin`). The content hash is absent and `sync` is true.
[[nodiscard]] Note to_note(NoteRow row);

// The note with this id.
// Fails with: the statement's error; RowConversion when no row, more than
// one row or an undecodable row is found ("not found" when none).
[[nodiscard]] Result<Note> fetch_note(Db& db, const Uuid& id);

// The notes among `ids` that have a row, in the order the database answers,
// each once however often it is listed. An empty list answers an empty list
// without a statement. A text that is no UUID can name no row and is
// passed over with a warning (canonical_stored_ids); the others are looked
// up by their canonical form.
// Fails with the statement's error, or RowConversion when any row cannot be
// decoded (then no note is answered).
[[nodiscard]] Result<std::vector<Note>> fetch_notes_by_ids(Db& db, const std::vector<std::string>& ids);

// Returns a note name (or alias) unchanged, or fails with Validation in the
// order of validate_string under "note name": a NUL byte, ill-formed UTF-8,
// empty once trimmed, more than 255 characters ("note name exceeds maximum
// length of 255 characters (got {characters})"), a control character other
// than TAB, LF and CR. The length counts user-perceived characters
// (grapheme clusters), not bytes or code points.
[[nodiscard]] Result<std::string> validate_note_name(std::string name);

// The notes whose directory is `directory_id` (canonical), in the order the
// database answers; sub-directories are not descended into. An id that no
// directory has answers an empty list.
// Fails with: Validation from validate_uuid (no statement runs); the
// statement's error; RowConversion when any row cannot be decoded.
[[nodiscard]] Result<std::vector<Note>> fetch_notes(Db& db, const ops::FetchNotes& request);

// The notes whose name matches the LIKE `pattern` once both are lower-cased
// by the connection's Unicode lower(), in the order the database answers.
// Fails with the statement's error; RowConversion when any row cannot be
// decoded.
[[nodiscard]] Result<std::vector<Note>> fetch_notes_named_like(Db& db, std::string_view pattern);

// How many notes the database holds, in every directory, reachable or not.
// Fails with the statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::uint64_t> count_notes(Db& db);

// At most `limit` notes, the most recently changed first (`updated_at`
// descending, then `id` descending, so that equal times keep one order).
// A limit of 0 answers none without a statement. Errors as above.
[[nodiscard]] Result<std::vector<Note>> fetch_recent_notes(Db& db, std::uint32_t limit);

// Creates a note row under a new time-ordered id, origin "created", every
// other column at its default, and answers it read back. Creates no file;
// on the memory storage the note's text starts as the empty text. Neither
// the directory's existence nor the name's uniqueness is checked.
// Fails with: Validation for a directory id that is no UUID, then for a name
// refused by `note_name_field` (nothing written); the insert's error
// (nothing written); the read-back's error (the row then stays).
[[nodiscard]] Result<Note> add_note(Db& db, const ops::AddNote& request);

// As add_note under the caller's id (canonical), with the given origin and
// sort order (any value).
// Fails with: Validation for the note id, the directory id, the name, in
// that order; AlreadyExists "note with id {note_id as passed} already
// exists" when a note has the id; then as add_note.
[[nodiscard]] Result<Note> add_note_with_id(Db& db, const ops::AddNoteWithId& request);

// Appends a line to the Log table.
// Fails with the insert's error.
[[nodiscard]] Result<void> log(Db& db, const ops::Log& request);

}  // namespace mw::local
