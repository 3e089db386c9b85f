/*
 * Settles one hosted conflict by writing the chosen text over the note and then marking the
 * conflict row resolved. Both public resolve calls end in write_conflict_resolution, which reads
 * the conflict, checks the device and the note's version, obtains the text and patches the note.
 * The patch applies only while the note still stands at the conflict's remote version. The
 * conflict row is marked last, so a note write that fails or loses a race leaves the conflict
 * open.
 */
#include "core/supabase/conflict_resolution.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "core/data/timestamp.hpp"
#include "core/merge/auto_merge.hpp"
#include "core/security/integrity.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/conflict_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/update_rows.hpp"

namespace mw::supabase {

// Front matter that is present but empty counts as none and falls through to the metadata comment.
// Raw front matter "title: A" with body "x" gives "---\ntitle: A\n---\nx".
std::string reconstruct_with_local_frontmatter(const ParsedDocument& local, std::string_view body) {
  if (local.raw_frontmatter && !local.raw_frontmatter->empty()) {
    return "---\n" + *local.raw_frontmatter + "\n---\n" + std::string(body);
  }
  if (!local.html_comment || !local.html_comment->raw) return std::string(body);
  return *local.html_comment->raw + "\n" + std::string(body);
}

Result<std::string> attempt_auto_merge(const ConflictInfo& conflict) {
  return merge::resolved_content(conflict, ConflictResolution::AutoMerge, reconstruct_with_local_frontmatter);
}

// With neither text nor hash given, the text follows from request.resolution and the hash is
// computed from that text.
Result<void> SupabaseClient::resolve_conflict(const ops::ResolveConflict& request) {
  return write_conflict_resolution(request, std::nullopt, std::nullopt);
}

// The caller's text replaces the merge step, so request.resolution is here only recorded on the
// conflict row. The device and version checks still apply. The hash is stored as given and must
// belong to exactly this text.
Result<void> SupabaseClient::resolve_conflict_with_text(const ops::ResolveConflict& request, std::string resolved,
                                                        std::string content_hash) {
  return write_conflict_resolution(request, std::move(resolved), std::move(content_hash));
}

Result<void> SupabaseClient::write_conflict_resolution(const ops::ResolveConflict& request,
                                                       std::optional<std::string> given,
                                                       std::optional<std::string> given_hash) {
  std::lock_guard lock(mutex_);
  auto conflict = fetch_conflict({.conflict_id = request.conflict_id});
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  const std::string& note_id = conflict->note_id;

  if (current_device_id_ != conflict->local_device_id && current_device_id_ != conflict->remote_device_id) {
    log_error("Device not authorized to resolve conflict",
              {{"error_type", "conflict_resolution_unauthorized"}, {"conflict_id", request.conflict_id}});
    return std::unexpected(Error::permission_denied("Device not authorized to resolve conflict"));
  }

  // Checked before any merging: if the conflict was recorded against version 7 and the note is now
  // at 8, the resolved text would know nothing of 8 and would overwrite it.
  auto actual = fetch_note_version_number({.note_id = note_id});
  if (!actual) return std::unexpected(std::move(actual.error()));
  const std::int64_t expected = conflict->remote_version;
  if (*actual != expected) {
    log_warning("Note modified since conflict detected", {{"note_id", note_id},
                                                          {"conflict_id", request.conflict_id},
                                                          {"expected", std::to_string(expected)},
                                                          {"actual", std::to_string(*actual)}});
    return std::unexpected(Error::merge_conflict("note " + note_id + " modified since conflict detected (expected " +
                                                 std::to_string(expected) + ", found " + std::to_string(*actual) +
                                                 ")"));
  }

  auto resolved = given ? Result<std::string>(std::move(*given))
                        : merge::resolved_content(*conflict, request.resolution, reconstruct_with_local_frontmatter);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The patch stores expected + 1, which would be signed overflow at the largest value.
  if (expected == std::numeric_limits<std::int64_t>::max()) {
    log_error("Version overflow during conflict resolution", {{"note_id", note_id}, {"version", std::to_string(expected)}});
    return std::unexpected(Error::backend_error("version overflow for note " + note_id));
  }

  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // The text being replaced survives as a snapshot, when it can be read; it
  // holds the conflict's remote version when it was read at that version.
  if (auto current = fetch_live_content(*filter); current && *current && (*current)->content &&
                                                  *(*current)->content != *resolved) {
    // With expected at 7, a text read at version 7 is kept as version 7; one read after another
    // writer moved the note to 8 is kept without a version, so it cannot pass for 7's text. The
    // snapshot's own result is dropped, so failing to take it does not stop the resolution.
    const auto held = (*current)->version_number == expected ? std::optional(expected) : std::nullopt;
    (void)create_note_version_snapshot(note_id, *(*current)->content, held);
  }

  const UpdateNoteRequest body{.content = *resolved,
                               .version_number = expected + 1,
                               .last_device_id = current_device_id_,
                               .content_hash = given_hash ? *given_hash : security::compute_content_hash(*resolved)};
  // The version filter makes this a compare and swap: a write that lands after the check above
  // leaves no row matching, and the patch changes nothing. That shows as a successful reply with
  // an empty list, which is why emptiness is tested apart from errors.
  auto written = patch_returning<IdOnly>(
      "notes", {{"id", *filter}, {"version_number", "eq." + std::to_string(expected)}, {"select", "id"}},
      json::to_string(body));
  if (!written) return std::unexpected(std::move(written.error()));
  if (written->empty()) {
    return std::unexpected(
        Error::merge_conflict("note " + note_id + " modified during conflict resolution (version race)"));
  }
  return sync_conflict_resolution(request.conflict_id, request.resolution);
}

Result<void> SupabaseClient::sync_conflict_resolution(std::string_view conflict_id, ConflictResolution resolution) {
  auto filter = id_equals(conflict_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // The time comes from this client's clock. The filter names only the id, so marking a row a
  // second time replaces its earlier resolution and time.
  const ResolveConflictPayload body{
      .resolved = true, .resolution = resolution, .resolved_at = format_timestamp_offset(seams_.clock->wall_now())};
  return success_only(patch("conflicts", {{"id", *filter}}, json::to_string(body)), "mark conflict resolved");
}

}  // namespace mw::supabase
