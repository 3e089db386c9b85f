#pragma once

// Notes that live in a file the user chose: checking a path before such a
// note is created there, creating one, and the rules of a note file's text
// and name. The one writer of a note file's bytes is note_writer.hpp's:
// a caller that writes includes it.
// Each sees the file system at the moment of the call only; none keeps
// state, and all may run on any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/security/atomic_write.hpp"

namespace mw {
struct ParsedDocument;
}

namespace mw::file_note {

struct WriterSeam;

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
// written; a refused mapping removes the file, then the record (the file by
// the writer's removal, over the text written: another program's since
// stays). Failures
// of those removals are logged as warnings; the step's own error is
// returned. `storage` is handed to the write (null: the real file system).
// The text written is remembered as `seam` (null: the process's) remembers
// a write (remember_written), for a removal to compare with.
[[nodiscard]] Result<Note> create_file_note(CoreBackend& backend, const NewFileNote& note,
                                            const security::StableStorage* storage = nullptr,
                                            const WriterSeam* seam = nullptr);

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
//     removed again by the writer's removal through `seam` (none: the
//     process's), which keeps what another program wrote there since (a
//     failed removal only logged), and its error returned.
// `storage` is handed to the write (null: the real file system).
[[nodiscard]] Result<std::filesystem::path> materialize_note(CoreBackend& backend, std::string_view note_id,
                                                             std::string_view name, std::string_view content,
                                                             const std::filesystem::path& notes_dir,
                                                             const security::StableStorage* storage = nullptr,
                                                             const WriterSeam* seam = nullptr);

// Whether `document` carries `note_id` (ASCII case ignored).
[[nodiscard]] bool carries_note_id(const ParsedDocument& document, std::string_view note_id);
// Whether the file at `path` reads (no final link), parses and carries it:
// what tells a note's own file from another that now holds its path.
[[nodiscard]] bool file_carries_note_id(const std::filesystem::path& path, std::string_view note_id);

}  // namespace mw::file_note
