#pragma once

// How the daemon changes a note file because of the cloud: the body
// replaced with the cloud's while the file keeps its own metadata block,
// and the file removed. Both act only on a file that carries the note's id,
// and neither destroys text the cloud has not seen:
//   - a file whose id is not the note's (compared in lower case) is left
//     alone, with WARN "Refusing to change {path} for note {id}: the file
//     does not carry that note id";
//   - a file whose body changed since its sync base (core/sync/
//     sync_base.hpp) is not rewritten with a cloud text no newer than that
//     base (the edit's upload is still to come); when the cloud moved on
//     past the base, the note is split: a front end that shows conflicts
//     (LocalEdit::Leave) has the file left alone; the daemon
//     (LocalEdit::KeepAsConflictCopy), which has no one to show it to,
//     keeps this device's text as a conflict copy beside the note
//     (core/notefiles/cleanup.hpp's naming, its metadata stripped) and
//     writes the cloud's, so that the note syncs again; before a removal
//     such a file is kept as a conflict copy too;
//   - without a base, a body that is neither the cloud's previous content
//     (when known) nor its new one is an edit too: the daemon keeps it as a
//     conflict copy before it is replaced, a front end leaves it.
// Which text is an edit is the one rule of core/sync/synced_text.hpp.
// Every write is marked in the debouncer just before it happens and goes
// through the one writer of note files (file_note::replace_seen_file) over
// the text read; after it the note's sync base is the cloud version and the
// body written. Files are read without following a final link.
//
// Blocking file I/O on the calling thread; no state of its own; safe from
// any thread (the sync base store locks itself).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/notefiles/file_note.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/sync/sync_base.hpp"
#include "core/watcher/debouncer.hpp"

namespace mw::sync {

// "notes" in the configuration directory, created (owner-only) when
// missing; none, after WARN "Failed to create notes directory: {path}",
// when it cannot be made or something else holds its name.
[[nodiscard]] std::optional<std::filesystem::path> get_notes_directory(const std::filesystem::path& config_dir);

// The WARN of a file that does not carry the note's id.
void warn_not_carrying(const std::filesystem::path& path, std::string_view note_id);

// The text the file `current` becomes with the cloud's `content` as its
// body: with a front matter, "---\n", its YAML text, "\n---\n", then the
// body; with only a metadata comment, the comment as written, "\n", then
// the body; else the body alone. The body is `frontmatter::synced_body` of
// `content`: what follows a front matter that carries a product block (so
// the cloud's own metadata is dropped), else all of `content`, a block of
// the body's own included. Fails with Daemon "failed
// to parse document: {error}" when `current` does not parse.
[[nodiscard]] Result<std::string> text_with_cloud_body(std::string_view current, std::string_view content);

// A note text from the cloud, at the version that holds it.
struct CloudContent {
  std::string_view note_id;
  std::string_view content;
  std::int64_t version = 0;
  // The content it replaced, when the change says (a realtime update).
  std::optional<std::string_view> previous;
};

// What a write from the cloud does with a body edited here since its sync
// base, as described above.
enum class LocalEdit { Leave, KeepAsConflictCopy };

// For a caller that holds the note's history: keeps `replaced`, the text
// the file holds as the cloud's goes over it (read just before), there
// first; a failure writes nothing.
using KeepReplaced = std::function<Result<void>(std::string_view replaced)>;

struct LocalUpdate {
  enum class Outcome {
    Written,        // the file now holds the cloud's body
    AlreadyInStep,  // its body was the cloud's already; nothing written
    KeptLocalEdit,  // edited here since its sync base; nothing written (LocalEdit::Leave)
    Refused,        // the file does not carry the note's id (warned)
  };
  Outcome outcome = Outcome::Written;
  // Where the replaced text went, when it was kept first.
  std::optional<std::filesystem::path> conflict_copy;
};

// Brings the existing note file at `path` (a path the caller validated) to
// the cloud's content, as described above. Fails with Daemon "failed to
// read file {path}: {error}" (missing, a link, not UTF-8: nothing written),
// Daemon "failed to parse document: {error}", the sync base store's errors
// (nothing written), the conflict copy's errors (nothing written) and the
// note-file writer's (the old file, or its conflict copy, stays). The text
// is written through that writer (`seam`) over the text read: a file another
// program saved meanwhile is KeptLocalEdit, and a text it wrote as the cloud's
// went in is kept as the conflict copy. On success logs DEBUG "Updated local
// file: {path}" when it wrote. With `keep`, the text written over is handed
// to it first, and its failure is the answer (nothing written).
[[nodiscard]] Result<LocalUpdate> update_local_file(
    const std::filesystem::path& path, const CloudContent& cloud, watcher::SharedDebouncer& debouncer,
    SyncBaseStore& bases, LocalEdit local_edit,
    const file_note::WriterSeam& seam = {.kept = file_note::process_kept_aside()}, const KeepReplaced& keep = {});

// What a removal does with a file that has no sync base: nothing tells
// whether the cloud ever saw its text.
enum class UnsyncedText { Remove, Keep };

struct LocalRemoval {
  enum class Outcome {
    Removed,             // the file is gone
    Moved,               // moved into the data directory's removed folder
    AlreadyGone,         // there was no file
    KeptAsConflictCopy,  // edited here since its sync base: moved aside
    Refused,             // the file does not carry the note's id (warned), or is kept in removed already
  };
  Outcome outcome = Outcome::Removed;
  std::optional<std::filesystem::path> conflict_copy;
  std::optional<std::filesystem::path> moved_to;
};

// Whether `path` lies in the removed folder of the data directory
// `data_dir`, as written or with its links resolved.
[[nodiscard]] bool in_removed_folder(const std::filesystem::path& path, const std::filesystem::path& data_dir);

// The one removal of a note's file because the cloud deleted the note,
// for every pass of the daemon that meets such a deletion. Removes the note
// file at `path` (validated by the caller), as described above; with
// `unsynced` Keep, a file without a sync base is kept as a conflict copy
// too, and so is one another program writes as it is removed
// (file_note::remove_seen_file). With `data_dir` (the daemon's), a file
// below its notes folder is not freed but moved into its removed folder
// (notes_folder::removed_folder_name, made owner-only when missing) under
// its own name or the first numbered one free, over the text read
// (file_note::move_seen_file), where nothing syncs it and a served notebook
// finds it again; a file already in that folder stays (Refused). A notes
// folder on another file system than that folder is removed from as
// before. The note's sync base is forgotten once the file is gone. Fails
// with the read's error other than a missing file, the sync base store's,
// the conflict copy's, Io "{error}" when the file cannot be removed,
// FileWrite "failed to create {folder}: {error}" or "{folder} cannot hold
// a removed note's file: {error}" when the removed folder cannot be made or
// opened, or the move's errors: the file then stays where it is with its
// sync base, so that a later pass tries again. Logs INFO "Moved the local
// file of note {id} to {path}: it was deleted in the cloud" for a move; the
// callers log the attempt and a failure.
[[nodiscard]] Result<LocalRemoval> remove_local_file(
    const std::filesystem::path& path, std::string_view note_id, watcher::SharedDebouncer& debouncer,
    SyncBaseStore& bases, UnsyncedText unsynced = UnsyncedText::Remove,
    const file_note::WriterSeam& seam = {.kept = file_note::process_kept_aside()},
    const std::optional<std::filesystem::path>& data_dir = std::nullopt);

// Whether the file at `path` must be rewritten from `cloud`: with a cloud
// content hash, whether the hash of the file's body (read without
// following a final link, parsed) differs from it; when there is no hash or
// the file cannot be read or parsed, whether the note has no sync base in
// `bases`, or one at another cloud version than the cloud's now, or one
// that cannot be read (a WARN line).
[[nodiscard]] bool note_needs_local_content_update(const Note& cloud, SyncBaseStore& bases,
                                                   const std::filesystem::path& path);

}  // namespace mw::sync
