/*
 * Reads and writes rows of the hosted conflicts table and hands them out as ConflictInfo. When the
 * device id is known, create_conflict first looks for an unresolved row of the same note and
 * device and refreshes it through update_conflict_versions; otherwise it inserts a new row. Both
 * paths work out the version the two sides parted from and take its text from the note's
 * snapshots, going on with an empty base text when none can be fetched.
 */
#include <spdlog/spdlog.h>


#include "core/error/os_error.hpp"
#include "core/security/uuid.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/conflict_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/version_rows.hpp"

namespace mw::supabase {

namespace {

// The note version both sides parted from: the one the stale writer
// expected. A note never stood above its present version, so an expected
// version at or past the cloud's names no text this note had.
std::int64_t base_version_of(std::int64_t local_version, std::int64_t remote_version) {
  // A writer that expected 3 while the cloud stands at 5 gives base 3. An expected 5 or 6 against
  // a cloud at 5 gives 0, as does anything below 1.
  if (local_version >= 1 && local_version < remote_version) return local_version;
  return 0;
}

// A named function to pass to converted; the row is taken by value because to_conflict is called
// on an rvalue and may take its strings.
ConflictInfo conflict_of(ConflictRow row) { return std::move(row).to_conflict(); }

}  // namespace

// Covers every note, and the query asks for no order, so callers must not rely on one.
Result<std::vector<ConflictInfo>> SupabaseClient::fetch_unresolved_conflicts(const ops::FetchUnresolvedConflicts&) {
  return converted(success_rows<ConflictRow>(get_with_query("conflicts", {{"resolved", "eq.false"}}),
                                            "fetch unresolved conflicts"),
                   conflict_of);
}

// Resolved conflicts are returned along with open ones, as the query filters on the note alone.
Result<std::vector<ConflictInfo>> SupabaseClient::fetch_note_conflicts(const ops::FetchNoteConflicts& request) {
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return converted(
      success_rows<ConflictRow>(get_with_query("conflicts", {{"note_id", *filter}}), "fetch note conflicts"),
      conflict_of);
}

Result<ConflictInfo> SupabaseClient::fetch_conflict(const ops::FetchConflict& request) {
  auto filter = id_equals(request.conflict_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<ConflictRow>(get_with_query("conflicts", {{"id", *filter}}), "fetch conflict");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A request that succeeds but matches no row is reported as conflict_not_found, which callers
  // can tell from a failed request.
  if (rows->empty()) return std::unexpected(Error::conflict_not_found(request.conflict_id));
  return std::move(rows->front()).to_conflict();
}

Result<bool> SupabaseClient::has_unresolved_conflicts(const ops::HasUnresolvedConflicts& request) {
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // Only ids are asked for, since whether a row exists is the whole answer. A failed request comes
  // back as an error and must not be read as "no conflicts".
  auto rows = success_rows<IdOnly>(
      get_with_query("conflicts", {{"note_id", *filter}, {"resolved", "eq.false"}, {"select", "id"}}),
      "check unresolved conflicts");
  if (!rows) return std::unexpected(std::move(rows.error()));
  return !rows->empty();
}

Result<ConflictInfo> SupabaseClient::create_conflict(std::string_view note_id, std::int64_t local_version,
                                                     std::int64_t remote_version, std::string_view local_content,
                                                     std::string_view remote_content,
                                                     std::optional<std::string> remote_device_id) {
  // Taken before the look-up, because the choice between updating and inserting rests on what the
  // look-up finds.
  std::lock_guard lock(mutex_);
  // Without a device id the look-up is skipped and the call goes straight to the insert.
  if (current_device_id_) {
    auto open = fetch_unresolved_conflict_for_note(note_id, current_device_id_);
    if (!open) return std::unexpected(std::move(open.error()));
    // The open row keeps its id and gets the new versions and texts, so repeated clashes on one
    // note from one device refresh one conflict instead of piling up rows.
    if (*open) {
      return update_conflict_versions((*open)->id, local_version, remote_version, local_content, remote_content,
                                      std::move(remote_device_id));
    }
  }

  // The id is made here, not by the server. A version 7 UUID starts with its timestamp, so ids
  // sort roughly by creation time.
  const std::string id = security::generate_uuid_v7(seams_.clock->wall_now());
  const std::int64_t base_version = base_version_of(local_version, remote_version);
  // Any error in fetching the base text, a failed request as much as a missing snapshot, becomes
  // an empty base_content and does not stop the conflict from being recorded. base_version keeps
  // its number even then.
  const InsertConflictRequest insert{.id = id,
                                     .note_id = std::string(note_id),
                                     .base_version = base_version,
                                     .local_version = local_version,
                                     .remote_version = remote_version,
                                     .base_content = fetch_note_version_content(note_id, base_version).value_or(""),
                                     .local_content = std::string(local_content),
                                     .remote_content = std::string(remote_content),
                                     .local_device_id = current_device_id_,
                                     .remote_device_id = std::move(remote_device_id),
                                     .user_id = auth_.user_id};
  // Success needs four things in turn: a reply, a success status, a body that decodes into rows,
  // and at least one row. The conflict returned is built from the server's row, not from the
  // request.
  auto reply = post("conflicts", json::to_string(insert));
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) return std::unexpected(refused("create conflict", reply->status));
  auto rows = rows_of_text<ConflictRow>(display_lossy(reply->body.expose()), "Create conflict response",
                                        "create_conflict_decode_failed", "create conflict");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::supabase("no conflict returned"));
  return std::move(rows->front()).to_conflict();
}

Result<std::optional<ConflictInfo>> SupabaseClient::fetch_unresolved_conflict_for_note(
    std::string_view note_id, const std::optional<std::string>& local_device_id) {
  // In SQL an equality test never matches null, so rows without a local device need "is.null" in
  // place of an id filter.
  std::string device = "is.null";
  if (local_device_id) {
    auto filter = id_equals(*local_device_id);
    if (!filter) return std::unexpected(std::move(filter.error()));
    device = std::move(*filter);
  }
  auto note = id_equals(note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  auto rows = success_rows<ConflictRow>(
      get_with_query("conflicts",
                     {{"note_id", *note}, {"resolved", "eq.false"}, {"local_device_id", device}, {"limit", "1"}}),
      "fetch unresolved conflict for note");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // An empty optional means the look-up worked and found no open conflict; a failed look-up is an
  // error, so create_conflict does not insert on the strength of it.
  if (rows->empty()) return std::nullopt;
  return std::move(rows->front()).to_conflict();
}

Result<ConflictInfo> SupabaseClient::update_conflict_versions(std::string_view conflict_id,
                                                              std::int64_t local_version,
                                                              std::int64_t remote_version,
                                                              std::string_view local_content,
                                                              std::string_view remote_content,
                                                              std::optional<std::string> remote_device_id) {
  const std::int64_t base_version = base_version_of(local_version, remote_version);
  // The caller passes only the conflict id, and the stored row supplies the note id needed to find
  // the base text. An unknown conflict also fails here, before anything is written.
  auto stored = fetch_conflict({.conflict_id = std::string(conflict_id)});
  if (!stored) return std::unexpected(std::move(stored.error()));
  // Versions, texts and devices are replaced together, base included, so that a later merge does
  // not compare new sides with the base of an earlier clash.
  const UpdateConflictRequest update{
      .base_version = base_version,
      .local_version = local_version,
      .remote_version = remote_version,
      .base_content = fetch_note_version_content(stored->note_id, base_version).value_or(""),
      .local_content = std::string(local_content),
      .remote_content = std::string(remote_content),
      .local_device_id = current_device_id(),
      .remote_device_id = std::move(remote_device_id)};
  auto filter = id_equals(conflict_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = patch_returning<ConflictRow>("conflicts", {{"id", *filter}}, json::to_string(update));
  if (!rows) return std::unexpected(std::move(rows.error()));
  // The row was there when read above, so an empty list means the patch no longer matched it.
  if (rows->empty()) return std::unexpected(Error::supabase("no conflict returned after update"));
  return std::move(rows->front()).to_conflict();
}

// Two numbers are in play: note_version is the version of the note the text belongs to,
// version_number the snapshot's own. If version 3 was saved as snapshots 10 and 12, the query
// picks 12.
Result<std::string> SupabaseClient::fetch_note_version_content(std::string_view note_id, std::int64_t version_number) {
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  const std::string number = std::to_string(version_number);
  // Only a snapshot known to hold exactly that version serves: any other
  // text as the base would make a merge drop or revive lines without a word.
  // Snapshots of one version hold one text; the newest is kept longest.
  auto rows = success_rows<SnapshotContentRow>(get_with_query("note_versions", {{"note_id", *filter},
                                                                               {"note_version", "eq." + number},
                                                                               {"select", "content"},
                                                                               {"order", "version_number.desc"},
                                                                               {"limit", "1"}}),
                                               "fetch note version content");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Having no snapshot of that version is an error and not an empty text, since a version may
  // truly be empty. Both callers here choose to treat the two alike.
  if (rows->empty()) {
    return std::unexpected(
        Error::version_not_found("version " + number + " not found for note " + std::string(note_id)));
  }
  return std::move(rows->front().content);
}

}  // namespace mw::supabase
