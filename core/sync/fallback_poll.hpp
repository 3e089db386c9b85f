#pragma once

// While realtime is down, the daemon polls the cloud instead: the note
// files of this device brought in line with the cloud (deletions, rewrites,
// files for notes that have none), then the local tags and workspaces made
// to match the cloud's, then one summary line. The sync loop decides when
// a run is due and awaits it; nothing here starts itself.

#include <cstdint>
#include <functional>
#include <string>

#include "core/error/error.hpp"
#include "core/local/local_backend.hpp"
#include "core/sync/sync_context.hpp"

namespace mw::sync {

// Batch limits of one note pass.
inline constexpr std::size_t fallback_examined_limit = 400;
inline constexpr std::size_t fallback_rewrite_limit = 250;
inline constexpr std::size_t fallback_materialize_limit = 100;
inline constexpr std::size_t fallback_rewrites_at_once = 8;

// What one note pass did; every count saturates.
struct FallbackNoteCounts {
  std::uint64_t updated = 0;            // files rewritten with the cloud's content
  std::uint64_t materialized = 0;       // files made for notes that had none here
  std::uint64_t deleted = 0;            // the tombstone pass's count
  std::uint64_t encrypted_skipped = 0;  // synced notes the daemon cannot decrypt
  std::uint64_t limited = 0;            // work left for a later pass by the limits
  std::uint64_t failures = 0;           // failed reads, refused paths, failed writes
  bool operator==(const FallbackNoteCounts&) const = default;
};

// One pending rewrite of an existing local file.
struct FallbackNoteUpdateAction {
  std::string note_id;
  std::filesystem::path path;  // validated against the allowed roots
  std::string content;
  std::int64_t version = 0;
};

// The note pass: the tombstones (apply_tombstones_from_cloud) first; then
// every live cloud note with the sync flag, in the cloud's order: encrypted
// ones counted and left alone; one whose mapped file is in line with the
// cloud passed over, counted against no limit; of the others at most 400
// examined (the rest counted in `limited`, for the next pass); one whose mapped file
// (validated against the allowed roots; a refused path is a failure) exists
// and differs from the cloud (note_needs_local_content_update, against the
// context's sync bases) is rewritten through update_local_file,
// at most 250 per pass and 8 at once on worker threads; one whose mapped
// file is missing although this device had the note (it has a sync base)
// was removed here, and its removal is held (the context's removals); one
// without a file here otherwise is given one (materialize_cloud_note), at
// most 100 per pass, one after another, unless this device's mappings
// could not be read (a note without a mapping then may have a file all the
// same, and materialising it would take its mapping from that file). Never
// fails: each problem is a WARN line ("Fallback poll: ...") and a count.
// Blocks on files and the network.
//
// `to_come`, when given, hears how many cloud notes are still to be placed
// here (this pass's work and what its limits leave) as soon as the pass
// knows, and again as its rewrites end and as each new file is made, so
// that a long pass can be followed while it runs.
using NotesToCome = std::function<void(std::uint64_t)>;
[[nodiscard]] FallbackNoteCounts reconcile_note_content_from_cloud(const SyncContext& context,
                                                                   const NotesToCome& to_come = {});

// The local tags made to match the cloud's: each cloud tag missing here is
// created under its cloud id (id, name and colour; a refused name is
// skipped silently); a local tag missing from the cloud is removed only
// when an earlier cloud list of this process held its id, so a tag made
// here and not uploaded yet stays. Answers the number of tags created and
// removed, or the error of either list's fetch (then nothing changed).
// DEBUG "Created local tag from cloud: {name} ({id})" and "Removed stale
// local tag: {name} ({id})".
[[nodiscard]] Result<std::uint64_t> sync_tags_from_cloud(supabase::SupabaseClient& client,
                                                         local::LocalBackend& db);
// The same for workspaces ("... local workspace ...").
[[nodiscard]] Result<std::uint64_t> sync_workspaces_from_cloud(supabase::SupabaseClient& client,
                                                               local::LocalBackend& db);

// Forgets the label ids earlier cloud lists held (a fresh process's state).
void forget_cloud_label_lists();

// One run: the note pass, the tags (DEBUG "Fallback poll: synced {n} tags"
// or "Fallback poll: failed to sync tags: {error}"), the workspaces (the
// same), then INFO "Fallback poll complete: notes(updated=…,
// materialized=…, deleted=…, encrypted_skipped=…, failures=…, limited=…),
// tags=…, workspaces=…". A failing step never skips a later one. Answers
// the note pass's counts; `limited` is what a next pass still has to place.
FallbackNoteCounts fallback_poll_from_cloud(const SyncContext& context, local::LocalBackend& db,
                                            const NotesToCome& to_come = {});

}  // namespace mw::sync
