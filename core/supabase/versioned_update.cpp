#include <spdlog/spdlog.h>

#include <limits>

#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/path.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/update_rows.hpp"
#include "core/supabase/rows/version_rows.hpp"

namespace mw::supabase {

namespace {

// The body of a note text trimmed of white space; the whole text when it is
// no valid note document.
std::string trimmed_body(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  if (!document) return std::string(security::trim_white_space(text));
  return std::string(security::trim_white_space(document->body));
}

// Whether the cloud already holds what the caller meant to upload. Both
// hashes decide alone; otherwise an encrypted note never matches, and
// plain ones compare their bodies only, so two texts that differ in their
// front matter alone count as equal.
bool equivalent(std::string_view content, const std::optional<std::string>& content_hash,
                const NoteVersionState& state, std::string_view remote) {
  if (content_hash && state.content_hash) return *content_hash == *state.content_hash;
  if (state.is_encrypted) return false;
  return trimmed_body(content) == trimmed_body(remote);
}

}  // namespace

Result<UpdateResult> SupabaseClient::update_note_content_versioned(const ops::UpdateNoteContentVersioned& request) {
  std::lock_guard lock(mutex_);
  const std::int64_t expected = request.expected_version;
  const std::int64_t new_version = expected == std::numeric_limits<std::int64_t>::max() ? expected : expected + 1;
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));

  auto replaced = get_with_query("notes", {{"id", *filter}, {"select", "content"}, {"deleted_at", "is.null"}});
  if (!replaced) return std::unexpected(std::move(replaced.error()));
  std::optional<std::string> previous;
  if (is_success(replaced->status)) {
    auto rows = decode_rows<ContentRow>(replaced->body.expose());
    if (rows && !rows->empty()) previous = std::move(rows->front().content);
  }

  const UpdateNoteRequest body{.content = request.content,
                               .version_number = new_version,
                               .last_device_id = current_device_id_,
                               .content_hash = request.content_hash};
  auto matched = patch_returning<IdOnly>("notes",
                                               {{"id", *filter},
                                                {"version_number", "eq." + std::to_string(expected)},
                                                {"deleted_at", "is.null"},
                                                {"select", "id"}},
                                               json::to_string(body));
  if (!matched) return std::unexpected(std::move(matched.error()));
  if (!matched->empty()) {
    if (previous && *previous != request.content) {
      if (auto snapshot = create_note_version_snapshot(request.note_id, *previous); !snapshot) {
        spdlog::warn("Version snapshot failed — continuing with successful update note_id={} error={}",
                     request.note_id, snapshot.error().display());
      }
    }
    return UpdateResult{UpdateResult::Success{new_version}};
  }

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
  const std::string remote = state.content.value_or("");

  if (equivalent(request.content, request.content_hash, state, remote)) {
    spdlog::info(
        "Content equivalent despite version mismatch — skipping conflict creation note_id={} local_version={} "
        "remote_version={}",
        request.note_id, expected, state.version_number);
    return UpdateResult{UpdateResult::Success{state.version_number}};
  }
  auto conflict = create_conflict(request.note_id, expected, state.version_number, request.content, remote,
                                  std::move(state.last_device_id));
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  return UpdateResult{UpdateResult::Conflict{std::move(*conflict)}};
}

Result<std::int64_t> SupabaseClient::fetch_note_version_number(const ops::FetchNoteVersionNumber& request) {
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<VersionNumRow>(
      get_with_query("notes", {{"id", *filter}, {"select", "version_number"}, {"deleted_at", "is.null"}}),
      "fetch note version number");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::not_found("note " + request.note_id));
  return rows->front().version_number;
}

}  // namespace mw::supabase
