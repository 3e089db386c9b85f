/*
 * Uploads a note's text only if the cloud still holds the version the caller started from, and
 * otherwise decides between harmless and real divergence. The conditional write comes first; only
 * when it matches no row is the cloud's state read and compared. Equal content then counts as
 * success at the cloud's version, and different content is recorded as a conflict. The replaced
 * text is read before the write and saved as a snapshot after it, and a failed snapshot does not
 * undo the update.
 */
#include <spdlog/spdlog.h>

#include <limits>

#include "core/error/os_error.hpp"
#include "core/merge/auto_merge.hpp"
#include "core/metadata/byte_order_mark.hpp"
#include "core/security/path.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/update_rows.hpp"
#include "core/supabase/rows/version_rows.hpp"

namespace mw::supabase {

namespace {

// A note text as equivalence compares it: without a byte-order mark, with
// LF line ends, and without the line breaks at its end. Any other white
// space is text (four leading spaces make a code block).
std::string comparable(std::string_view text) {
  text = metadata::without_byte_order_marks(text);
  // Must run before the trimming loop, which removes only LF: "a" followed by CRLF would otherwise
  // end as "a" with a stray CR and differ from plain "a".
  std::string lines = merge::normalize_line_endings(text);
  while (lines.ends_with('\n')) lines.pop_back();
  return lines;
}

// Whether the cloud already holds what the caller meant to upload. Both
// hashes decide alone; otherwise an encrypted note never matches, and plain
// ones must be the same whole text, front matter included: a change of tags
// or status alone is a change.
bool equivalent(std::string_view content, const std::optional<std::string>& content_hash,
                const NoteVersionState& state, std::string_view remote) {
  // Differing hashes mean different content even where the texts would compare equal. With a hash
  // on one side only, the checks below decide.
  if (content_hash && state.content_hash) return *content_hash == *state.content_hash;
  if (state.is_encrypted) return false;
  return comparable(content) == comparable(remote);
}

}  // namespace

Result<UpdateResult> SupabaseClient::update_note_content_versioned(const ops::UpdateNoteContentVersioned& request) {
  std::lock_guard lock(mutex_);
  const std::int64_t expected = request.expected_version;
  // Version 7 becomes 8. At the largest value the version stays as it is, because adding one would
  // overflow a signed integer, which is undefined behaviour.
  const std::int64_t new_version = expected == std::numeric_limits<std::int64_t>::max() ? expected : expected + 1;
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));

  // Has to happen before the patch, which overwrites the text. An empty optional means no snapshot
  // can be made, yet the update still goes ahead.
  auto replaced = fetch_live_content(*filter);
  if (!replaced) return std::unexpected(std::move(replaced.error()));
  std::optional<std::string> previous;
  std::optional<std::int64_t> previous_version;
  if (*replaced) {
    previous = std::move((*replaced)->content);
    previous_version = (*replaced)->version_number;
  }

  const UpdateNoteRequest body{.content = request.content,
                               .version_number = new_version,
                               .last_device_id = current_device_id_,
                               .content_hash = request.content_hash};
  // The version filter makes check and write one step on the server. With expected 7, a row at 7
  // is written as 8, while a row already at 9 matches nothing and comes back as an empty list, so
  // another device's change is not overwritten.
  auto matched = patch_returning<IdOnly>("notes",
                                               {{"id", *filter},
                                                {"version_number", "eq." + std::to_string(expected)},
                                                {"deleted_at", "is.null"},
                                                {"select", "id"}},
                                               json::to_string(body));
  if (!matched) return std::unexpected(std::move(matched.error()));
  if (!matched->empty()) {
    // Unchanged text needs no snapshot, and without a text read beforehand there is nothing to
    // save.
    if (previous && *previous != request.content) {
      // The text read is the one replaced only when it was read at the
      // version the write matched; otherwise its version is unknown.
      const auto held = previous_version == expected ? std::optional(expected) : std::nullopt;
      // The note is already updated at this point, so a snapshot error is logged and not returned;
      // returning it would report a failed upload that in fact took place.
      if (auto snapshot = create_note_version_snapshot(request.note_id, *previous, held); !snapshot) {
        spdlog::warn("Version snapshot failed — continuing with successful update note_id={} error={}",
                     request.note_id, snapshot.error().display());
      }
    }
    return UpdateResult{UpdateResult::Success{new_version}};
  }

  // No row matched, so the version moved on or the note is tombstoned, gone or hidden. Filtering
  // on deleted_at again leaves a row only in the first case; the others end in not_found below.
  auto state_reply = get_with_query(
      "notes", {{"id", *filter},
                {"deleted_at", "is.null"},
                {"select", "version_number,content,last_device_id,content_hash,is_encrypted"}});
  if (!state_reply) return std::unexpected(std::move(state_reply.error()));
  if (!is_success(state_reply->status)) {
    return std::unexpected(refused("fetch note state for conflict", state_reply->status));
  }
  auto states = rows_of_text<NoteVersionState>(display_lossy(state_reply->body.expose()), "Conflict state",
                                               "conflict_state_decode_failed", "conflict state",
                                               " note_id=" + request.note_id);
  if (!states) return std::unexpected(std::move(states.error()));
  if (states->empty()) return std::unexpected(Error::not_found("note " + request.note_id));
  NoteVersionState& state = states->front();
  // A null content is compared, and passed on to the conflict, as empty text.
  const std::string remote = state.content.value_or("");

  if (equivalent(request.content, request.content_hash, state, remote)) {
    spdlog::info(
        "Content equivalent despite version mismatch — skipping conflict creation note_id={} local_version={} "
        "remote_version={}",
        request.note_id, expected, state.version_number);
    // Reports the cloud's version, not new_version, as nothing was written: with expected 7 and
    // the cloud at 9, the caller must continue from 9.
    return UpdateResult{UpdateResult::Success{state.version_number}};
  }
  // The device id is moved out of the row, so state must not be read for it after this call.
  auto conflict = create_conflict(request.note_id, expected, state.version_number, request.content, remote,
                                  std::move(state.last_device_id));
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  return UpdateResult{UpdateResult::Conflict{std::move(*conflict)}};
}

// Takes a finished filter, not a bare note id. Only a failed request is an error; a refused
// status, an undecodable body or no row gives nullopt, since the text serves just the snapshot and
// its absence should not block an upload.
Result<std::optional<VersionedContentRow>> SupabaseClient::fetch_live_content(const std::string& id_filter) {
  auto reply = get_with_query(
      "notes", {{"id", id_filter}, {"select", "content,version_number"}, {"deleted_at", "is.null"}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) return std::nullopt;
  auto rows = decode_rows<VersionedContentRow>(reply->body.expose());
  if (!rows || rows->empty()) return std::nullopt;
  return std::move(rows->front());
}

Result<std::int64_t> SupabaseClient::fetch_note_version_number(const ops::FetchNoteVersionNumber& request) {
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<VersionNumRow>(
      get_with_query("notes", {{"id", *filter}, {"select", "version_number"}, {"deleted_at", "is.null"}}),
      "fetch note version number");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A tombstoned note is filtered out and so reported as not found, the same as an unknown id.
  if (rows->empty()) return std::unexpected(Error::not_found("note " + request.note_id));
  return rows->front().version_number;
}

}  // namespace mw::supabase
