#pragma once

// A note's text: the one save every front end makes of it, the one restore
// of an earlier version, the one version rule for a writer that is not a
// save, and the id fix. They keep these promises on every storage that
// keeps files:
//  1. A text is written only over the text its writer read: the note's
//     file is compared with that as it is replaced, by the one writer
//     (core/notefiles/note_writer.hpp), so another program's text is never
//     written over; it stays at the path or is kept beside the note, and
//     the answer names it (ChangedOnDisk, `kept_copies`).
//  2. With the notebook at hand, the text a write replaces is in the
//     note's history first (the one version rule, keep_replaced_text),
//     unless it needs no place there (the note's own text in another form,
//     a new file's first text); where the history cannot keep it, nothing
//     is written.
//  3. A front end's text goes under the note's own id, its hidden block
//     put back, so the file names its own note.
//  4. A file gone or renamed away is not made again unless a save asks
//     for it, and a read-only one is refused.
// Each call that takes the notebook uses its database exclusively from its
// first statement to its last, as every operation does.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/conflicts.hpp"
#include "core/backend/requests/notes.hpp"
#include "core/data/conflict.hpp"
#include "core/data/version.hpp"
#include "core/error/error.hpp"

namespace mw::local {

class LocalBackend;

// A write of a note's text over the text its writer last saw: the one save
// every front end makes (save_note_text).
struct NoteSave {
  std::string note_id;
  std::string text;
  // `text` is the file's text as display_content showed it: the block it
  // hid is put back before anything else.
  bool shown = false;
  // The version the writer started from; none: the stored one.
  std::optional<std::int64_t> expected_version;
  // The content hash (security::compute_content_hash) of the file's text as
  // the writer saw it; none: no file text was seen, the version alone
  // decides.
  std::optional<std::string> seen_hash;
  // The text an editor was shown of the file (display_content) when it last
  // read or wrote it. While the file still shows it, the write goes over the
  // stored version (a version moved on by a write of that same text is no
  // conflict); when it does not and the stored version is still the
  // expected one, another program changed the file: ChangedOnDisk. Else
  // the versioned write decides.
  std::optional<std::string> seen_display;
  // For a versioned write: the content hash of the note's text as the
  // writer read it at `expected_version` (a sealed note's opened). Where the
  // note still has that number but another text (the cloud gave the number
  // again), the write is a Conflict (PresentFile::read_hash). None: the
  // number alone decides.
  std::optional<std::string> read_hash;
  // A sealed note's texts, used only where the note's row says it is
  // sealed: `opened` reads the file's text as a note (for the comparison
  // above and for the block put back), `seal` seals the text to write once
  // its metadata is back. A `text` that `opened` reads already is sealed and
  // is written as given. Empty: the texts are taken as they are.
  std::function<Result<std::string>(const std::string& file_text)> opened;
  std::function<Result<std::string>(std::string text)> seal;
  // False: the file is written without a version of its own (a plain
  // write, a resolution, the terminal UI's save of a file-backed note).
  // True: the versioned write of update_note_content_versioned. Either way
  // the text the file held is kept first by the one version rule
  // (keep_replaced_text).
  bool versioned = true;
  // A file gone from the note's path, with no file carrying the note's id
  // found elsewhere (a file renamed or moved on disk is written where it is
  // found, either way), is written anew there (the terminal UI's editor
  // holds a path; a proxy client set it); else that is NotFound.
  bool recreate_missing = false;
  // ChangedOnDisk keeps the edits in a conflict copy beside the file; false:
  // the caller keeps them (an editor that still shows them).
  bool copy_on_change = true;
  // The write puts the note's own text back in another form (its block's
  // sync flag) or gives a new note's file its first text: what it replaces
  // needs no place in the history.
  bool replaces_no_text = false;
  // `text` as the terminal UI's editor holds it: without the file's last
  // line break and in line feeds; it gets that break and the file's line
  // endings (metadata::note_line_break) back.
  bool editor_lines = false;
  // With `editor_lines`: whether that break is there, as the editor read
  // the file (a text saved since may end in a line break of its own, an
  // empty last line); none: as the file is now.
  std::optional<bool> last_break;
  // `text` is the whole of the file's text as its writer means it: written
  // as given, no block put back (the back end's own writes of a text).
  bool as_given = false;
  // What a text the file holds already comes to.
  enum class Unchanged {
    Written,
    // Not written (Saved with `unchanged`).
    Kept,
    // Not written when the two differ only by trailing white space either.
    KeptBarTrailingWhiteSpace,
  };
  Unchanged unchanged = Unchanged::Written;
};

struct NoteSaved {
  enum class Outcome { Saved, ChangedOnDisk, Conflict, NotFound };
  Outcome outcome = Outcome::Saved;
  // Saved: the version now stored (the expected one for a write without
  // versions).
  std::int64_t version = 0;
  // Saved: the text the file holds now. ChangedOnDisk: the file's text, which
  // stays.
  std::string file_text;
  // Conflict: the record of the newer version elsewhere.
  std::optional<ConflictInfo> conflict;
  // ChangedOnDisk: where the edits were kept (when copy_on_change).
  std::optional<std::filesystem::path> conflict_copy;
  // NotFound: why (the error read_note would answer).
  std::optional<Error> missing;
  // Saved: nothing was written, the file held the text already.
  bool unchanged = false;
  // Saved: where texts other programs wrote into the note's file as it was
  // replaced were kept (conflict copies beside it), for the answer to name.
  std::vector<std::filesystem::path> kept_copies;
};

// Writes `save.text` for the note, in this order:
//  1. the note's row and its file are read once (fetch_note_and_content);
//     no row fails as fetch_note does; a file that cannot be read, or that
//     now names another note (a valid id that is not this note's), is
//     NotFound and stays as it is (unless `recreate_missing` and nothing is
//     at the path any more);
//  2. a file whose hash is not `seen_hash` is ChangedOnDisk: the file stays;
//     so is one that no longer shows `seen_display` at the expected version;
//  3. the text is note_text_to_write over the file's text (opened, for a
//     sealed note, then sealed again), so the file always names its own
//     note; with `unchanged` set, a text the file holds already is Saved
//     without a write;
//  4. a read-only file is refused (file_note::refuse_read_only), the file
//     kept;
//  5. the write: versioned (Saved with the new version, or Conflict with the
//     record of update_note_content_versioned) or the file alone. The file
//     is compared with what was read in step 1 and only then exchanged with
//     the old one (file_note::replace_seen_file_at): when another program
//     wrote the file in between, nothing is shown and the answer is
//     ChangedOnDisk (a versioned write then changes no row); a text another
//     program wrote as the exchange ran is kept beside the note and named
//     in `kept_copies`.
// On the memory storage there is no file: steps 1 to 4 come down to the
// versioned write of the text as given.
// Fails with the id's Validation, the row read's errors, the errors of
// update_note_content_versioned and of the write, and those of the conflict
// copy.
[[nodiscard]] Result<NoteSaved> save_note_text(LocalBackend& backend, const NoteSave& save);

// The back end's two writes of a note's text (core/local/store/note_save.hpp)
// with the writer's text put under the note's own id, as every front end's
// save has it (a proxy server's client's text).
[[nodiscard]] Result<void> update_note_text_under_id(LocalBackend& backend, const ops::UpdateNoteContent& request);
[[nodiscard]] Result<UpdateResult> update_note_text_under_id(LocalBackend& backend,
                                                             const ops::UpdateNoteContentVersioned& request);

// The one version rule (core/local/store/versions.hpp), for a writer of a
// note's file that is not a save (the id fix): `replaced`, the text the
// file holds as it is about to be replaced, is in the note's history
// afterwards. Nothing to do where the storage keeps no snapshots.
// Fails with: Validation when `note_id` is no UUID text; the snapshot's
// errors (nothing stored: the caller must not write then).
[[nodiscard]] Result<void> keep_replaced_text(LocalBackend& backend, std::string_view note_id,
                                              std::string_view replaced);

// The duplicate-id dialog's fix: the file at `path` given `new_id` in place
// of the id it carries (replace_note_id, core/metadata/id_rewrite.hpp; no
// other byte changes), by the one writer over the text read, so that a text
// another program writes meanwhile is never written over (FileWrite
// "{path}: changed by another program", the file as it is) and one written
// into the file as it goes is kept beside it. With `notebook`, its writer's
// keeper, and where the file is this device's file of the note whose id it
// carried, that text is kept in the note's history first; without, the
// process's keeper. Answers the conflict copies made. Fails with the read's
// and replace_note_id's errors, the history's (nothing written), and the
// write's.
[[nodiscard]] Result<std::vector<std::filesystem::path>> give_file_new_id(LocalBackend* notebook,
                                                                          const std::filesystem::path& path,
                                                                          std::string_view new_id);

// The one restore, which every front end's restore is: snapshot
// `version_number`'s text saved over the note by save_note_text, at the
// version the note holds now, so the text it replaces is kept by the one
// version rule, a file another program writes as it goes is kept beside the
// note, a file gone or renamed away is not made again and a read-only one
// is refused (a file that holds the text already is not written again);
// then the text as the file holds it is recorded as the note's newest
// snapshot, made by no device. A sealed note's snapshot is written
// sealed: sealed already as it is, plain sealed by `seal` (`opened` and
// `seal` as NoteSave has them; without them, as it is).
struct VersionRestore {
  std::string note_id;
  std::int64_t version_number = 0;
  // The note version the restore was asked over; none: the stored one.
  std::optional<std::int64_t> expected_version;
  std::function<Result<std::string>(const std::string& file_text)> opened;
  std::function<Result<std::string>(std::string text)> seal;
};
struct RestoredVersion {
  // The newest snapshot: the restored text.
  NoteVersion snapshot;
  // The note's version now.
  std::int64_t version = 0;
  // Where texts other programs wrote into the note's file as it was
  // replaced were kept, for the answer to name.
  std::vector<std::filesystem::path> kept_copies;
};
// Fails with: Validation when `note_id` is no UUID text; fetch_note_version's
// errors (nothing written); the version number's read; MergeConflict "note
// {id} was modified while restoring version" when the note is not at
// `expected_version` (nothing written) or moved on as it was written (the
// conflict recorded); unsaved_text_error's for a file gone or changed by
// another program meanwhile; the save's errors; then create_note_version's
// (the note holds the restored text).
[[nodiscard]] Result<RestoredVersion> restore_note_version(LocalBackend& backend, const VersionRestore& restore);

// What a writer that keeps no edits of its own (an agent, a proxy client)
// hears of a save that wrote nothing: for NotFound its error; for
// ChangedOnDisk InvalidState "another program wrote the note's file
// meanwhile; it is kept, and the text sent is in {copy}" (`no file` without
// a copy), a text clients hear with its reason (is_told_with_reason).
// Precondition: the outcome is NotFound or ChangedOnDisk.
[[nodiscard]] Error unsaved_text_error(NoteSaved saved);

// The same for the file at `path` that the caller holds as the note's (the
// terminal UI's editor), without the notebook: the file alone is written
// (`versioned`, `expected_version`, `opened` and `seal` are not used), and
// the answer's `version` is 0. The file names another note: NotFound. A
// symbolic link at `path` fails with Security "path is a symbolic link:
// {path}"; a file that is there but cannot be read, with that read's error.
// `keep` is given the text the file holds before it is replaced (never for
// an unchanged or missing file); its failure is the save's, the file as it
// was.
[[nodiscard]] Result<NoteSaved> save_note_file(
    const NoteSave& save, const std::filesystem::path& path,
    const std::function<Result<void>(std::string_view replaced)>& keep = {});

// Step 3 alone, for a back end that keeps no files (its own versioned write
// decides the rest): `save.text`, shaped and with the hidden block put back
// as `save` asks, under the note's id over `current` (the text stored now;
// none: nothing yet) by file_note::text_under_note_id. Fails with
// validate_note_content's Validation.
[[nodiscard]] Result<std::string> note_text_to_write(const NoteSave& save, std::optional<std::string_view> current);

// The indexer's writer of a copy's new id (index::NoteFileWriter, for
// Indexer::create): the one writer of note files, over the text the
// indexer read; false where another program changed the file meanwhile.
[[nodiscard]] std::function<Result<bool>(const std::filesystem::path&, std::string_view, const std::string&)>
note_file_writer();

}  // namespace mw::local
