/*
 * Removes the local files of notes that the cloud lists as deleted. One pass fetches the
 * tombstones, reads the device mappings, then resolves each note to a file and removes it under a
 * SyncingGuard. A failed fetch or mapping read ends the pass with 0, while a failed removal is
 * logged and the loop goes on to the next note.
 */
#include "core/sync/tombstones.hpp"

#include <spdlog/spdlog.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/error/os_error.hpp"
#include "core/net/http_client.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/note_paths.hpp"
#include "core/sync/syncing_notes.hpp"

namespace mw::sync {

namespace {

struct TombstoneRow {
  std::string id;
};
MW_RECORD(TombstoneRow, MW_FIELD(id));

// The status is checked before the rows are decoded, so a refused request becomes an error and is
// not mistaken for an empty list.
Result<std::vector<TombstoneRow>> fetch_tombstones(supabase::SupabaseClient& client) {
  auto reply = client.get_with_query("notes", {{"select", "id"}, {"deleted_at", "not.is.null"}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!net::is_success(reply->status)) {
    return std::unexpected(Error::supabase("fetch tombstoned notes failed: " + net::status_text(reply->status)));
  }
  return supabase::decode_rows<TombstoneRow>(reply->body.expose());
}

}  // namespace

std::uint64_t apply_tombstones_from_cloud(const SyncContext& context) {
  auto tombstones = fetch_tombstones(context.client);
  if (!tombstones) {
    spdlog::warn("Failed to fetch tombstoned notes: {}", tombstones.error().display());
    return 0;
  }
  if (tombstones->empty()) {
    spdlog::debug("No tombstoned notes in cloud");
    return 0;
  }
  spdlog::debug("Found {} tombstoned notes in cloud, checking local files", tombstones->size());

  const auto mappings = read_device_mappings(context.client, tombstones->front().id);
  // Found in the failure field means that nothing failed. On any other value the pass stops before
  // a file is touched.
  if (mappings.failure != MappedPath::Kind::Found) return 0;
  std::uint64_t deleted = 0;
  // Lives outside the loop so that a folder scan made for one note can serve the later ones.
  std::optional<NotesFolderFiles> scanned;
  // Gathered once for the whole pass; the lookup below lower-cases the tombstone's id to match.
  const std::set<std::string> others =
      context.other_notebooks != nullptr ? context.other_notebooks->note_ids() : std::set<std::string>{};
  for (const auto& tombstone : *tombstones) {
    // Another notebook's note of this home keeps its file.
    if (others.contains(security::ascii_lower(tombstone.id))) continue;
    const auto mapped = file_of_removed_note(find_mapped_path(mappings.mappings, tombstone.id, context.allowed_roots),
                                             tombstone.id, context, scanned);
    if (mapped.kind != MappedPath::Kind::Found) continue;
    // Marked before the file changes. FromCloud keeps is_note_uploading from reporting this
    // removal as an upload.
    SyncingGuard guard(tombstone.id, SyncDirection::FromCloud);
    spdlog::info("Deleting local file to honor cloud tombstone note_id={} path={}", tombstone.id,
                 display_path(mapped.path));
    auto removed = remove_local_file(mapped.path, tombstone.id, context.debouncer, context.bases,
                                     UnsyncedText::Remove, file_note::process_writer_seam(), context.config_dir);
    if (!removed) {
      spdlog::warn("Failed to delete local file {} for tombstoned note: {}", display_path(mapped.path),
                   removed.error().display());
    } else if (removed->outcome != LocalRemoval::Outcome::Refused &&
               deleted < std::numeric_limits<std::uint64_t>::max()) {
      ++deleted;
    }
    // Reached after a failed or refused removal too, so the mark lingers in each case instead of
    // being cleared at once.
    guard.complete();
  }
  if (deleted > 0) {
    spdlog::info("Applied tombstones from cloud deleted={} tombstones={}", deleted, tombstones->size());
  }
  return deleted;
}

}  // namespace mw::sync
