#pragma once

// A note's text and the file that holds it. On the memory storage the texts
// live in the Db's `memory_contents`; on the other storages each note is a
// file whose path on this device is kept in DeviceNoteMapping and, when the
// mapping is stale or missing, recovered from the attached file index.
//
// Each operation needs the Db exclusively from its first step to its last.
// The file system is not locked: another program may change a file between
// the checks and the read or write; writes replace the file in one step, so
// readers never see half of one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/notes.hpp"
#include "core/data/mirror.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// Copies a just-written note file to its mirrors and answers one result per
// enabled mirror. Mirrors are supplied by their owner; an empty hook means
// no mirror is synchronised.
using MirrorSync = std::function<Result<std::vector<MirrorSyncResult>>(const std::string& source_path)>;

// The path that the Db's file index holds for exactly `note_id`, as text
// (undecodable bytes replaced by U+FFFD); nothing without an index or for an
// id it does not hold. Holds the index's read lock only for the lookup.
[[nodiscard]] std::optional<std::string> resolve_path_from_index(Db& db, const Uuid& note_id);

// The path of the note's file on the current device.
//   - A mapped path that exists (metadata readable, links followed) is
//     answered as it is; nothing is written.
//   - A stale mapped path is replaced by the indexed path when that exists
//     (info "Recovered stale note path mapping from FileIndex"); without an
//     index entry it is answered unchanged when `allow_create`, else fails.
//   - Without a mapping, an indexed path that exists becomes the mapping
//     (info "Created new path mapping from FileIndex").
// Fails with: InvalidState "no device registered - cannot resolve note
// path"; Validation for a current device id that is no UUID; NotFound
//   "note {id} mapping stale ({old}), not found in FileIndex",
//   "note {id} mapping stale ({old}), FileIndex path ({indexed}) also missing",
//   "no file path mapping for note {id} on device {device}",
//   "resolved path {indexed} does not exist for note {id}";
// a statement's error. A failure leaves the mapping unchanged.
[[nodiscard]] Result<std::string> resolve_note_path(Db& db, const Uuid& note_id, bool allow_create);

// The note's text.
// Memory storage: texts are kept under the canonical form of the id;
// NotFound "note content not found: {id}" for an id never written.
// Otherwise: the errors of resolve_note_path (without creation), then
// NotFound "failed to read note file at {path}: {read error}" when the file
// cannot be read (missing, a symbolic link, not UTF-8, ...).
[[nodiscard]] Result<std::string> fetch_note_content(Db& db, const Uuid& note_id);
// The same for the notebook's own look at the note's block (its sync flag):
// not taken for a text a front end read, which a later removal of the
// note's file compares with.
[[nodiscard]] Result<std::string> fetch_note_content_unshown(Db& db, const Uuid& note_id);

// The operation: as above for the request's id, so any spelling of one UUID
// finds the same text. A text that is no UUID fails as an unknown id does on
// the memory storage (NotFound naming the text as given), and elsewhere,
// once a device is registered, with validate_uuid's Validation. The file
// is the note's as fetch_note_and_content finds it: moved on disk, or
// moved while a new file without the note's id took its old name.
[[nodiscard]] Result<std::string> fetch_note_content(Db& db, const ops::FetchNoteContent& request);

// The note (as fetch_note answers it) and its text (as fetch_note_content
// answers it), for `note_id` in canonical form. Where the device has a
// mapping whose file can be read, one statement reads the note's row and
// its path together and the file is opened without a check before; every
// other case takes the steps of the two calls, with their errors: the
// note's first, then the text's. (NoteAndContent: local_notebook.hpp.)
// A file gone from the mapped path is looked for by its id
// (refind_moved_note_file), and so is one whose file there names no note
// while it is a note that keeps its id in its file (neither sealed nor
// tracked by a configuration file): a file elsewhere carrying the id is
// the note's, the one at the old path is left as it is; where
// more than one carries it, the ambiguity's NotFound
// (move_to_file_carrying_id, note_file_search.hpp).
[[nodiscard]] Result<NoteAndContent> fetch_note_and_content(Db& db, const Uuid& note_id);
// As above; where the text was read from the mapped file, `place` gets the
// folder it was read through, for a write that follows to reach the same.
[[nodiscard]] Result<NoteAndContent> fetch_note_and_content(Db& db, const Uuid& note_id,
                                                            std::optional<path_places::OpenedPlace>& place);

// The write steps of save_note_text (core/local/store/note_save.hpp),
// which every writer of a note's text goes through; nothing else calls them.
//
// Replaces the note's text and answers the path written (for the caller to
// run the mirrors of once its own work stands), or nothing on the memory
// storage. Writes no Note row (its times and version stay). Memory storage:
// stores the text under the note id. Otherwise resolves the path (a stale,
// unindexed mapping is written at its old path), refuses a symbolic link
// there and replaces the file atomically (its directory must exist).
// Fails with: Validation for content over 10000000 bytes, with a NUL byte or not UTF-8 (nothing is resolved); the
// errors of resolve_note_path; Security "path is a symbolic link: {path}";
// the FileWrite errors of atomic_write (the old file then stays).
[[nodiscard]] Result<std::optional<std::string>> write_note_content(Db& db, const Uuid& note_id, std::string content);

// The note file of `note_id` at the resolved `path`, reached as
// write_note_file reaches it; any failure is NotFound "failed to read note
// file at {path}: {reason}".
[[nodiscard]] Result<std::string> read_note_file(const Db& db, std::string_view note_id, const std::string& path);

// The write of write_note_content once its steps before are done: the text
// already checked, the path resolved. Reaches the file's folder as every
// read and write of a note's file does (path_places::open_note_place, with
// the notebook's places; where note paths are confined, only over nothing
// or a file that carries `note_id`), refuses a symbolic link at `path`
// (Security "path is a symbolic link: {path}") and replaces the file
// atomically.
[[nodiscard]] Result<void> write_note_file(const Db& db, std::string_view note_id, const std::string& path,
                                           std::string_view checked_content);

// Runs `sync_mirrors` on `source_path`; its failures are only logged.
void sync_mirrors_for_source(const MirrorSync& sync_mirrors, const std::string& source_path);

}  // namespace mw::local
