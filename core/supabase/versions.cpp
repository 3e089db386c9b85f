/*
 * Keeps the numbered snapshots of a note's text in the cloud and reads, compares and restores
 * them. Storing one picks a number, inserts the row and then prunes old rows, sparing those that
 * open conflicts may still need as merge input. Restoring and diffing are built on the same
 * single-snapshot fetch, and a restore goes through the versioned content update instead of
 * writing the note directly. Transport errors and refused ids go back to the caller as errors,
 * while pruning after an insert is best effort.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/merge/line_diff.hpp"
#include "core/security/integrity.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/conflict_rows.hpp"
#include "core/supabase/rows/version_rows.hpp"

namespace mw::supabase {

namespace {

constexpr std::int64_t kept_snapshots = 50;
constexpr std::uint8_t snapshot_retries = 3;

// Adding 1 to the largest int64 would be signed overflow, which is undefined, so that value is
// returned unchanged.
std::int64_t saturating_next(std::int64_t number) {
  return number == std::numeric_limits<std::int64_t>::max() ? number : number + 1;
}

}  // namespace

// The mutex is held across all retries and the prune, so two calls on one client cannot pick a
// number at the same time. Another writer still can, and that is what the collision handling is
// for. `held_version` is the note version the text belongs to; when empty, the row is stored
// without one.
Result<std::int64_t> SupabaseClient::create_note_version_snapshot(std::string_view note_id, std::string_view content,
                                                                   std::optional<std::int64_t> held_version) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // The number tried last: a highest number that cannot be read must not
  // send the same number again after it collided.
  std::int64_t tried = 0;
  // Counts retries, not attempts: values 0 to 3 allow up to four inserts.
  for (std::uint8_t retries = 0;; ++retries) {
    // Read again on each round, because the writer that took the number has raised the highest
    // one.
    auto highest = get_with_query("note_versions", {{"note_id", *filter},
                                                    {"select", "version_number"},
                                                    {"order", "version_number.desc"},
                                                    {"limit", "1"}});
    if (!highest) return std::unexpected(std::move(highest.error()));
    // The fallback when the highest number cannot be read: 1 on the first round, otherwise one
    // above the last try. Say 7 is read, so 8 is tried and collides. If the next read is refused,
    // 9 is tried; if it shows 10, the larger of 9 and 11 wins and 11 is tried.
    std::int64_t number = saturating_next(tried);
    if (is_success(highest->status)) {
      auto rows = decode_rows<VersionNumRow>(highest->body.expose());
      if (rows && !rows->empty()) number = std::max(number, saturating_next(rows->front().version_number));
    }
    tried = number;

    const InsertNoteVersionRequest row{.note_id = std::string(note_id),
                                       .version_number = number,
                                       .content = std::string(content),
                                       .device_id = current_device_id_,
                                       .user_id = auth_.user_id,
                                       .note_version = held_version};
    auto inserted = post("note_versions", json::to_string(row));
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    // The snapshot is stored by now, so the outcome of the prune is dropped and cannot turn this
    // into a failure.
    if (is_success(inserted->status)) {
      (void)prune_note_versions(note_id, kept_snapshots);
      return number;
    }
    // Both statuses count as a number already taken and lead to another round.
    const bool collided = inserted->status == 400 || inserted->status == 409;
    // Tested before the kind of failure: on the last attempt any refusal gives this error, while
    // on earlier ones a status other than 400 or 409 ends the loop at once with its own error.
    if (retries >= snapshot_retries) {
      return std::unexpected(Error::supabase("create version snapshot failed after 3 retries"));
    }
    if (!collided) return std::unexpected(refused("create version snapshot", inserted->status));
    spdlog::warn("Version insert conflict, retrying note_id={} attempt={} version={}", note_id, retries + 1, number);
  }
}

// Works out one cutoff number and deletes the note's snapshots numbered below it. Success does not
// prove that anything was deleted: a refused listing and a failed delete both end as success.
Result<void> SupabaseClient::prune_note_versions(std::string_view note_id, std::int64_t max_versions) {
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto listed = get_with_query("note_versions", {{"note_id", *filter},
                                                 {"select", "version_number,note_version"},
                                                 {"order", "version_number.desc"}});
  if (!listed) return std::unexpected(std::move(listed.error()));
  if (!is_success(listed->status)) return {};
  // A reply that cannot be decoded becomes an empty list, which the size test below turns into
  // nothing to prune.
  const auto numbers =
      decode_rows<SnapshotNumbersRow>(listed->body.expose()).value_or(std::vector<SnapshotNumbersRow>{});
  // Must precede the cast to unsigned: -1 would become a huge limit and pass as nothing to prune.
  if (max_versions < 0) return std::unexpected(Error::backend_error("max_versions overflow"));
  if (numbers.size() <= static_cast<std::uint64_t>(max_versions)) return {};

  // The list runs from the highest number down, and the size test above guarantees that this index
  // exists.
  std::int64_t cutoff = numbers[static_cast<std::size_t>(max_versions)].version_number;
  // Without the open conflicts nothing is known to be safe: a pruned base
  // text would leave a conflict nothing to merge against.
  auto protected_from = min_protected_version(note_id);
  if (!protected_from) return std::unexpected(std::move(protected_from.error()));
  // The 0 that stands for no open conflict fails this test and leaves the cutoff as it is.
  if (*protected_from >= 1) {
    // Every snapshot holding that note version or a later one stays; one
    // whose version is unknown counts as holding the version of its number.
    for (const SnapshotNumbersRow& row : numbers) {
      // Snapshot numbers and note versions are separate counts. With cutoff 20 and protection from
      // note version 7, snapshot 12 holding version 7 lowers the cutoff to 12. Snapshot 11 without
      // a version counts as 11 and lowers it to 11, and snapshot 10 holding version 6 changes
      // nothing. The delete is a strict "less than", so 11 itself stays.
      if (row.note_version.value_or(row.version_number) >= *protected_from) {
        cutoff = std::min(cutoff, row.version_number);
      }
    }
  }
  // Numbers are handed out from 1 up, so a lower cutoff could match none of them and the request
  // is spared.
  if (cutoff < 1) return {};
  (void)remove("note_versions", {{"note_id", *filter}, {"version_number", "lt." + std::to_string(cutoff)}});
  return {};
}

// Returns the lowest note version named by any unresolved conflict of the note, or 0 when there is
// none. Conflicts with versions 4, 6, 9 and 5, 5, 8 give 4. A failed query must stay an error and
// not become 0, since the prune would read 0 as nothing to protect.
Result<std::int64_t> SupabaseClient::min_protected_version(std::string_view note_id) {
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<ConflictVersionRow>(
      get_with_query("conflicts", {{"note_id", *filter},
                                   {"resolved", "eq.false"},
                                   {"select", "base_version,local_version,remote_version"}}),
      "fetch open conflict versions");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return 0;
  std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
  for (const auto& row : *rows) lowest = std::min({lowest, row.base_version, row.local_version, row.remote_version});
  return lowest;
}

// Newest first; `restore_note_version` relies on this order when it takes the front entry.
Result<std::vector<NoteVersionInfo>> SupabaseClient::fetch_note_versions(const ops::FetchNoteVersions& request) {
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return converted(success_rows<NoteVersionRow>(
                       get_with_query("note_versions", {{"note_id", *filter}, {"order", "version_number.desc"}}),
                       "fetch note versions"),
                   [](NoteVersionRow row) { return std::move(row).to_info(); });
}

Result<NoteVersion> SupabaseClient::fetch_note_version(const ops::FetchNoteVersion& request) {
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  const std::string number = std::to_string(request.version_number);
  auto rows = success_rows<NoteVersionRow>(
      get_with_query("note_versions", {{"note_id", *filter}, {"version_number", "eq." + number}}),
      "fetch note version");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // An empty result is a successful query, so it gets its own error, distinct from a failed
  // request.
  if (rows->empty()) {
    return std::unexpected(Error::version_not_found("version " + number + " not found for note " + request.note_id));
  }
  return std::move(rows->front()).to_version();
}

// Writes an old snapshot's text as the note's new content. The result is the newest snapshot
// listed after the write, so its number need not be the requested one.
Result<NoteVersion> SupabaseClient::restore_note_version(const ops::RestoreNoteVersion& request) {
  auto wanted = fetch_note_version({.note_id = request.note_id, .version_number = request.version_number});
  if (!wanted) return std::unexpected(std::move(wanted.error()));
  auto current = fetch_note_version_number({.note_id = request.note_id});
  if (!current) return std::unexpected(std::move(current.error()));
  // The version read just before is passed as the expected one, so an edit that lands in between
  // shows up as a conflict instead of being overwritten. The hash is taken from the very text
  // being sent.
  auto updated = update_note_content_versioned({.note_id = request.note_id,
                                                .content = wanted->content,
                                                .expected_version = *current,
                                                .content_hash = security::compute_content_hash(wanted->content)});
  if (!updated) return std::unexpected(std::move(updated.error()));
  // A conflict arrives inside a successful result, so the error check above does not catch it.
  if (std::holds_alternative<UpdateResult::Conflict>(updated->outcome)) {
    return std::unexpected(Error::merge_conflict("note " + request.note_id + " was modified while restoring version"));
  }
  auto listed = fetch_note_versions({.note_id = request.note_id});
  if (!listed) return std::unexpected(std::move(listed.error()));
  if (listed->empty()) return std::unexpected(Error::not_found("no versions after restore"));
  return fetch_note_version({.note_id = request.note_id, .version_number = listed->front().version_number});
}

// The two numbers are used in the order given and need not ascend. If either snapshot is missing,
// its fetch error is returned and no diff is made.
Result<VersionDiff> SupabaseClient::diff_note_versions(const ops::DiffNoteVersions& request) {
  auto from = fetch_note_version({.note_id = request.note_id, .version_number = request.from_version});
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = fetch_note_version({.note_id = request.note_id, .version_number = request.to_version});
  if (!to) return std::unexpected(std::move(to.error()));
  merge::LineDiff diff = merge::diff_lines(from->content, to->content);
  return VersionDiff{.from_version = request.from_version,
                     .to_version = request.to_version,
                     .diff = std::move(diff.text),
                     .additions = diff.additions,
                     .deletions = diff.deletions};
}

Result<NoteVersion> SupabaseClient::create_note_version(const ops::CreateNoteVersion& request) {
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // A snapshot of the note's present text holds its present version; of any
  // other text, no version known.
  std::optional<std::int64_t> held;
  // The tests run from the outside in: the query worked, a live note was found, its text equals
  // the request's exactly. If one fails, the version stays unknown and the snapshot is still made;
  // pruning then judges it by its own number.
  if (auto current = fetch_live_content(*filter); current && *current && (*current)->content == request.content) {
    held = (*current)->version_number;
  }
  auto number = create_note_version_snapshot(request.note_id, request.content, held);
  if (!number) return std::unexpected(std::move(number.error()));
  // Read back so that the caller gets the row as stored.
  return fetch_note_version({.note_id = request.note_id, .version_number = *number});
}

// Covers notes that are not marked deleted. Unlike the listing in the prune, a refused status is
// an error here, so it cannot be mistaken for an account without notes.
Result<std::vector<NoteIdVersion>> SupabaseClient::fetch_all_note_id_versions(const ops::FetchAllNoteIdVersions&) {
  auto reply = get_with_query("notes", {{"select", "id,version_number"}, {"deleted_at", "is.null"}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) {
    return std::unexpected(report_failure("Failed to fetch all note ID versions", "fetch_all_note_id_versions_failed",
                                          reply->status));
  }
  return converted(decode_rows<NoteIdVersionRow>(reply->body.expose()),
                   [](NoteIdVersionRow row) { return NoteIdVersion(std::move(row.id), row.version_number); });
}

}  // namespace mw::supabase
