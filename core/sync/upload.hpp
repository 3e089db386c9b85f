#pragma once

// Uploading one local note file: reading and parsing it, making sure its
// note exists in the cloud (registered under the file's own id when it does
// not), and the versioned upload of its body with its alias, workspaces and
// tags. The note id always comes from the file's metadata; a file without
// one is never uploaded, and nothing here writes an id into a file.
//
// The expected version of an upload is the note's sync base (the cloud
// version this device's text was based on, core/sync/sync_base.hpp), so a
// file that missed newer cloud edits never overwrites them:
//   - a body unchanged since its base is not uploaded; when the cloud moved
//     on since, the cloud's text is written into the file (the guarded write
//     of core/sync/local_writes.hpp, inside the allowed roots only);
//   - a body changed since its base is sent against the base version, and
//     when the cloud moved on too the cloud client records a conflict with
//     both texts (for the desktop to show), this device's text is kept as
//     a conflict copy beside the note and the file takes the cloud's text,
//     so that the note is one again.
// Without a base the expected version is the cloud version read just
// before. Every accepted upload or registration records the new base.
//
// A note the cloud keeps encrypted is never overwritten with plain text:
// WARN "Skipping content upload of encrypted note {id}: the daemon cannot
// encrypt", and its body stays unsent. On an account whose notes are
// encrypted (core/supabase/account_key.hpp) no text goes up at all: a note
// the cloud lacks is not registered, an edit or a restored note's text is
// not sent, and INFO "Note {id} waits in its file: ..." says so, once for
// each text that waits when the context keeps its KeyWaits (at every pass
// otherwise); the desktop holding the key sends it sealed. A note the cloud
// lacks is recorded in the context's local notebook when that does not know
// it, since the desktop sends the notebook's notes. A wait ends once the
// cloud holds the file's text, or the note is no longer sent.
//
// While a note is being written its id is marked as syncing (SyncingGuard),
// so the echo of the write is skipped. Errors of the cloud client pass
// through unchanged; the errors made here are Daemon texts.
//
// A full scan passes its CloudSnapshot: what it already knows of the cloud
// then stands in for the per-file lookups, and only what differs is sent.

#include <filesystem>
#include <optional>
#include <string>

#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/sync/sync_context.hpp"

namespace mw::sync {

class CloudSnapshot;

// The file read without following a final link, then parsed. Fails with
// Daemon "failed to read file {path}: {error}" or "failed to parse document
// {path}: {error}".
[[nodiscard]] Result<ParsedDocument> read_and_parse_file(const std::filesystem::path& path);

// The note's name as registration derives it from its file: the file name
// without its last extension ("a.b.md" gives "a.b"; ".md" and "notes" stay
// whole), "Untitled" without a file name or for one that is not UTF-8.
[[nodiscard]] std::string note_name_from_path(const std::filesystem::path& path);

// None, untouched, for a document without an id and for a note of another
// notebook of this home (the context's other_notebooks), whose file is left alone
// (sync_parsed_file_to_cloud leaves it too). Otherwise the id, after
// dropping a held removal of the note (the file carrying its id is its new
// path): nothing for `sync: false`; for a note tombstoned by this device's
// own removal (core/sync/sync_base.hpp), the note restored (INFO
// "Restoring note {id} from {path}: ...": its deletion cleared, the body
// uploaded as a new version, its labels), and for one tombstoned
// elsewhere nothing but a DEBUG line; for a note the cloud lacks, its row
// (root directory, the file's name, origin discovered), its first content
// at version 1 and its labels; and for every live note this device's path
// of it. Fails when the lookup, the insert, the first upload or the
// restore's clearing of the deletion fails (the file is then left alone).
[[nodiscard]] Result<std::optional<std::string>> ensure_note_registered(const SyncContext& context,
                                                                        const std::filesystem::path& path,
                                                                        const ParsedDocument& document,
                                                                        CloudSnapshot* snapshot = nullptr);

// read_and_parse_file, ensure_note_registered, then sync_parsed_file_to_cloud.
// Fails only with the errors of the first two.
[[nodiscard]] Result<void> sync_file_to_cloud(const SyncContext& context, const std::filesystem::path& path,
                                              CloudSnapshot* snapshot = nullptr);

// The upload of a parsed file, as described above: the cloud copy of a
// `sync: false` note is removed; a tombstoned note's file goes (kept as a
// conflict copy when edited since its base or without a base); otherwise
// the body when its hash differs from the cloud's, then the labels. Logs
// its problems and never fails.
void sync_parsed_file_to_cloud(const SyncContext& context, const std::filesystem::path& path,
                               const ParsedDocument& document, CloudSnapshot* snapshot = nullptr);

// Deletes the cloud copy of a local-only note, when there is one. Fails
// with the lookup's error or Daemon "failed to delete cloud copy of note:
// {error}".
[[nodiscard]] Result<void> cleanup_cloud_note_if_exists(supabase::SupabaseClient& client, const std::string& note_id,
                                                        CloudSnapshot* snapshot = nullptr);

}  // namespace mw::sync
