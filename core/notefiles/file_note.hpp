#pragma once

// Notes that live in a file the user chose: checking a path before such a
// note is created there, creating one, and saving new content into one.
// Each sees the file system at the moment of the call only; none keeps
// state, and all may run on any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/platform/file_system.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/side_syncs.hpp"
#include "core/security/spare_files.hpp"

namespace mw {
struct ParsedDocument;
}

namespace mw::file_note {

// Checks that a new note file may be created at `path`; creates nothing.
// Refusals, in this order ({path} with undecodable bytes replaced):
//   Security      "path is a symbolic link: {path}"   (dangling ones too)
//   AlreadyExists "{path}"                            (any existing entry)
//   InvalidPath   "no parent directory"               (the empty path)
//   InvalidPath   "parent directory does not exist: {parent}"
//   InvalidPath   "parent is not a directory: {parent}"
// A bare file name has an empty parent, which does not exist. The parent
// is examined following links.
[[nodiscard]] Result<void> validate_file_path(const std::filesystem::path& path);

// Replaces the content of the note file at `path` atomically. A path that
// is a symbolic link is refused with Security "path is a symbolic link:
// {path}" and nothing is touched, and so is a read-only file
// (refuse_read_only); a failed write comes back as FileWrite "{path}: {the
// write error's display text}" and the file keeps its old content.
[[nodiscard]] Result<void> update_file_note_content(const std::filesystem::path& path, std::string_view content);

// What create_file_note makes.
struct NewFileNote {
  std::string_view name;
  std::string_view directory_id;
  std::string_view content;
  const std::vector<std::string>& workspaces;
  const std::filesystem::path& path;
};

// Creates a note of origin Created whose text lives at `note.path`: checks
// the path (validate_file_path), writes `content` under a metadata block
// with a fresh version 7 id, adds the record with that id and, with a
// current device, maps the path to it. The write never replaces an entry:
// one that appears at the path after the check makes it fail with FileWrite
// "{path}: {cause}" and stays as it was. A refused record removes the file
// written; a refused mapping removes the file, then the record. Failures
// of those removals are logged as warnings; the step's own error is
// returned. `storage` is handed to the write (null: the real file system).
[[nodiscard]] Result<Note> create_file_note(CoreBackend& backend, const NewFileNote& note,
                                            const security::StableStorage* storage = nullptr);

// A note's name as a file stem: ASCII letters and digits, every other
// alphanumeric character and "-", "." and "_" kept; every other character
// becomes "-"; runs of "-" collapse to one and leading and trailing ones go.
// No case change and no length limit; the slug may be empty.
[[nodiscard]] std::string note_file_slug(std::string_view name);

// The text the file of the note `note_id` holds when `text` is written to
// it, the file holding `current` until now (none: no file yet). The one rule
// every write of a note's text follows, so that the file always names its
// own note and nothing else:
//  - over a file that names no note, or another, the text is kept as it is
//    (such a file is not this note's to claim);
//  - a text that names the note (its front matter's block, else its
//    metadata comment; ids compared in canonical form) is kept byte for byte;
//  - a text whose block or comment names another note, or an id that is no
//    UUID, or none, gets the note's id in its place, the block's other
//    values kept;
//  - a text without metadata gets the note's in the form `current` has it
//    (a comment for a comment, else a front matter), with the workspaces,
//    alias and sync flag `current` gives the note;
//  - a text that cannot be read as a note (a first line of dashes that opens
//    no front matter: a rule, an unclosed or malformed block), or one whose
//    block the injector cannot edit safely, gets a new block in front of
//    it, so that it reads back byte for byte below the block.
// Byte order marks the text begins with become one in front. Pure; never
// fails.
[[nodiscard]] std::string text_under_note_id(std::optional<std::string_view> current, std::string_view text,
                                             std::string_view note_id);

// `shown`, a text that display_content showed of `current` (none: no text
// yet), as the note `note_id` stores it: the block the display hid put back
// (a `current` that does not parse hid nothing), then text_under_note_id
// over `current`. Fails with validate_note_content's Validation.
[[nodiscard]] Result<std::string> shown_text_under_note_id(std::optional<std::string_view> current,
                                                           std::string_view shown, std::string_view note_id);

// `content` as a new file of `note_id` holds it: text_under_note_id without
// a file before, except that a text whose metadata is a comment gets a
// front matter naming the note in front of it. Never fails; the Result is
// the callers'.
[[nodiscard]] Result<std::string> text_with_note_id(std::string_view content, std::string_view note_id);

// The one writer of a note file's bytes. Every write over a note's file
// (a save, plain or versioned, a restore, a resolution, the delete's strip,
// the cloud's texts) comes here, and it keeps these promises:
//  - The file is compared with what the writer read (`seen`) before the new
//    text becomes visible: a text the compare rejects is never shown at the
//    path, and nothing is swapped back.
//  - After the exchange a name is unlinked only while it still names the
//    file the writer staged or held: another program's file that took a
//    name meanwhile is never removed.
//  - The displaced file is freed only when it is known that no one can
//    still write into it: a read lease held across its unlink and unbroken
//    after it, and no other name. Where that cannot be known (no lease on
//    this file system, another user's file, a writer holding it open, a
//    lease broken as it went) it is kept aside (kept_aside.hpp) and looked
//    at again; a file that is not what the writer read is kept beside the
//    note as a conflict copy and answered.
//  - A lease's break never ends the process (platform::FileSystem).
//  - Every step goes through `seam.fs`, so a test can act between any two.
// The versions of the texts it replaces are the caller's (copies of what it
// read, never another name of the file).

// Where the writer reaches the file system, where it keeps files it cannot
// free yet, and the threads a freed file is closed on (none: inline).
struct WriterSeam {
  const platform::FileSystem& fs = platform::system_file_system();
  KeptAside& kept;
  security::SyncThreads* threads = nullptr;
};
// The process's own keeper, for writers without a notebook's.
[[nodiscard]] KeptAside& process_kept_aside();

// What a write did: whether the text is at the path, and the conflict
// copies another program's texts were kept in (this write's and those an
// earlier one kept aside and found changed), for the answer to name.
struct Replaced {
  bool written = false;
  std::vector<std::filesystem::path> kept_copies;
};

// Puts `text` at `target` while the file there still holds `seen` (none:
// while nothing is there), staged beside it under a temporary file's name
// (swept as atomic_write's leftovers are) and exchanged with it. Where the
// file system cannot exchange, the file gets a hidden second name first and
// the text is renamed over it. Keeps the file's permission bits; refuses a
// symbolic link at `target` (Security "path is a symbolic link: {path}").
// Fails with atomic_write's errors for the staging and FileWrite "atomic
// rename to {path}: {error}".
[[nodiscard]] Result<Replaced> replace_seen_file(const std::filesystem::path& target, std::string_view text,
                                                 const std::optional<std::string>& seen,
                                                 const WriterSeam& seam = {.kept = process_kept_aside()});
// The same for the entry `name` of the open directory `directory` (an
// O_PATH descriptor will do), never looked up by path again; `shown` is the
// path the messages name. With `syncs` the staged text's flush runs beside
// the tasks the caller added there (all of them done before the rename),
// and the directory's flush after the rename is started there, for the
// caller to wait for before it answers (beside its own sync); without, both
// are done here. With `ahead`, the text goes into the folder's spare file
// when one is ready, and the next is made on its threads. With `early`, the
// text it staged for this entry is taken instead, once its flush is done.
struct StagingAhead {
  security::SpareFiles& spares;
  security::SyncThreads& threads;
  const platform::FileSystem& fs = platform::system_file_system();
};
class StagedReplacement;
[[nodiscard]] Result<Replaced> replace_seen_file_at(int directory, const std::filesystem::path& name,
                                                    const std::filesystem::path& shown, std::string_view text,
                                                    const std::optional<std::string>& seen, const WriterSeam& seam,
                                                    security::SideSyncs* syncs = nullptr,
                                                    const StagingAhead* ahead = nullptr,
                                                    StagedReplacement* early = nullptr);

// Removes the note's file at `target` while it still holds `seen`, with
// the writer's promises: the name is moved to a hidden one, never unlinked,
// and another program's file found to have taken it since the compare is
// put back (or kept beside the note); the file is freed only where no one
// can still write into it (else kept aside, or kept beside the note as a conflict copy when
// what it holds is no longer `seen`, and answered). `written` answers
// whether the file is gone (also where nothing was there); false where the
// file holds another text now, or another program's file took the name,
// which then stay as they are.
[[nodiscard]] Result<Replaced> remove_seen_file(const std::filesystem::path& target, const std::string& seen,
                                                const WriterSeam& seam = {.kept = process_kept_aside()});
[[nodiscard]] Result<Replaced> remove_seen_file_at(int directory, const std::filesystem::path& name,
                                                   const std::filesystem::path& shown, const std::string& seen,
                                                   const WriterSeam& seam);

// replace_seen_file for a writer with nothing to answer but success:
// FileWrite "{path}: changed by another program" where the file no longer
// held `seen` (none: where something is there now), left as it is.
[[nodiscard]] Result<void> write_over_seen(const std::filesystem::path& path, std::string_view text,
                                           const std::optional<std::string>& seen);

// A save's new text staged before the save's other work, its data's flush
// started at once, so that the work up to the exchange runs beside that
// flush. Made by stage_replacement and taken by replace_seen_file_at for the
// same folder, entry and text; one never taken leaves nothing behind.
class StagedReplacement {
 public:
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;
  ~StagedReplacement();

 private:
  StagedReplacement(int directory, std::filesystem::path name, std::string text, std::optional<mode_t> mode,
                    security::StagedFile staged, security::SyncThreads& threads, const platform::FileSystem& fs);
  friend std::unique_ptr<StagedReplacement> stage_replacement(int, const std::filesystem::path&,
                                                              const std::filesystem::path&, std::string_view,
                                                              const StagingAhead&);
  friend Result<Replaced> replace_seen_file_at(int, const std::filesystem::path&, const std::filesystem::path&,
                                               std::string_view, const std::optional<std::string>&,
                                               const WriterSeam&, security::SideSyncs*, const StagingAhead*,
                                               StagedReplacement*);
  security::SyncThreads& threads_;
  const platform::FileSystem& fs_;
  int directory_;
  std::filesystem::path name_;
  std::string text_;
  std::optional<mode_t> mode_;
  std::optional<security::StagedFile> staged_;
  security::SideSyncs flush_;
};
// `text` staged for replace_seen_file_at's later write of the entry `name`
// of `directory`; none where it cannot be staged now (the write then
// stages it itself, and says why it cannot).
[[nodiscard]] std::unique_ptr<StagedReplacement> stage_replacement(int directory, const std::filesystem::path& name,
                                                                   const std::filesystem::path& shown,
                                                                   std::string_view text, const StagingAhead& ahead);

// Refuses a write over the regular file at `path` that its permission bits
// make read-only for this process's user (root included, so that what the
// user chose holds for every user): FileWrite "{path}: the file is
// read-only, not written over". A missing file, or any other kind of entry,
// is no refusal here. Reads the file system at the moment of the call.
[[nodiscard]] Result<void> refuse_read_only(const std::filesystem::path& path);

// Gives an existing note without a file on this device one in `notes_dir`
// and maps it there; answers the file's path.
//  1. The current device first: DeviceNotFound "no device registered"
//     without one, before anything is written.
//  2. `notes_dir` and its missing ancestors are created owner-only (0700);
//     InvalidPath "failed to create directory: {error}".
//  3. The text is text_with_note_id of `content`.
//  4. The file is "{slug}.md" (note_file_slug), else "{stem}-{n}.{ext}"
//     for n = 1 to 99, the first name at which nothing exists. The write
//     never replaces an entry: a name taken between the look and the write
//     moves on to the next. AlreadyExists "too many files with name:
//     {stem}" when all are taken; Validation "file path contains invalid
//     UTF-8" for a path that is not; FileWrite "{path}: {error}" when the
//     write fails otherwise.
//  5. set_note_path for the device; when it fails the file written is
//     removed again (a failed removal only logged) and its error returned.
// `storage` is handed to the write (null: the real file system).
[[nodiscard]] Result<std::filesystem::path> materialize_note(CoreBackend& backend, std::string_view note_id,
                                                             std::string_view name, std::string_view content,
                                                             const std::filesystem::path& notes_dir,
                                                             const security::StableStorage* storage = nullptr);

// Whether `document` carries `note_id` (ASCII case ignored).
[[nodiscard]] bool carries_note_id(const ParsedDocument& document, std::string_view note_id);
// Whether the file at `path` reads (no final link), parses and carries it:
// what tells a note's own file from another that now holds its path.
[[nodiscard]] bool file_carries_note_id(const std::filesystem::path& path, std::string_view note_id);

}  // namespace mw::file_note
