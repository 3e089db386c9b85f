// A note's flags in the hosted "notes" table (alias, encryption status,
// pin, sync) and the activity entries of the "logs" table.

#include "core/data/json/json.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {
namespace {

// One PATCH of the live row, which asks for the rows it changed: none means
// the note is unknown or removed, and nothing was stored.
Result<void> set_flags(SupabaseClient& client, std::string_view note_id, std::string body, std::string_view message,
                       std::string_view error_type, std::initializer_list<LogField> more_fields = {}) {
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // PostgREST answers a PATCH that matches no row with success, so the status alone can't show
  // that the note is missing. "return=representation" asks for the changed rows, and select cuts
  // them down to their ids.
  auto reply = client.patch_preferring("notes", {{"id", *filter}, {"deleted_at", "is.null"}, {"select", "id"}},
                                       std::move(body), "return=representation");
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (is_success(reply->status)) {
    auto rows = decode_rows<IdOnly>(reply->body.expose());
    if (!rows) return std::unexpected(std::move(rows.error()));
    // Reached for an unknown id and for a tombstoned note alike; the deleted_at filter keeps the
    // two from being told apart.
    if (rows->empty()) return std::unexpected(Error::not_found("note " + std::string(note_id)));
    return {};
  }
  std::vector<LogField> fields{{"note_id", note_id}};
  // The note's id stands first in the log entry, followed by whatever fields the caller adds, such
  // as the flag it tried to set.
  fields.insert(fields.end(), more_fields);
  log_refusal(message, error_type, reply->status, fields);
  // The status goes to the log alone; the returned error carries just the message.
  return std::unexpected(Error::supabase(std::string(message)));
}

}  // namespace

Result<void> SupabaseClient::update_note_alias(const ops::UpdateNoteAlias& request) {
  return set_flags(*this, request.note_id, with_writer(JsonBody().with("alias", request.alias), current_device_id()),
                   "Failed to update note alias", "update_note_alias_failed");
}

Result<void> SupabaseClient::set_note_encryption_status(const ops::SetNoteEncryptionStatus& request) {
  // The flag and the version travel in one PATCH, so a row can't end up with one changed and the
  // other not.
  return set_flags(*this, request.note_id,
                   JsonBody()
                       .with("is_encrypted", request.is_encrypted)
                       .with("encryption_version", request.encryption_version)
                       .done(),
                   "Failed to set note encryption status", "set_note_encryption_status_failed");
}

// The wanted value is passed on as text for the log entry, so a refusal shows which way the flag
// was meant to go.
Result<void> SupabaseClient::set_note_sync(const ops::SetNoteSync& request) {
  return set_flags(*this, request.note_id, JsonBody().with("sync", request.sync).done(), "Failed to set note sync flag",
                   "set_note_sync_failed", {{"sync", request.sync ? "true" : "false"}});
}

// Stores the state it is given, so repeating the call changes nothing further. toggle_note_pin
// below depends on the stored state instead, and a repeat there turns the pin back.
Result<void> SupabaseClient::set_note_pin(std::string_view note_id, bool pinned) {
  return set_flags(*this, note_id, with_writer(JsonBody().with("is_pinned", pinned), current_device_id()),
                   "Failed to set note pin state", "set_note_pin_failed", {{"is_pinned", pinned ? "true" : "false"}});
}

Result<bool> SupabaseClient::toggle_note_pin(const ops::ToggleNotePin& request) {
  // Held from the read to the write, so that no other call taking this lock can change the pin in
  // between and have its change undone by a stale value.
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto read =
      accepted(get_with_query("notes", {{"select", "is_pinned"}, {"id", *filter}, {"deleted_at", "is.null"}}),
               "Failed to fetch note pin state", "toggle_note_pin_fetch_failed", {{"note_id", request.note_id}});
  if (!read) return std::unexpected(std::move(read.error()));
  auto rows = decode_rows<PinState>(read->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A missing row must end the call here, since there is no state to invert and front() needs a
  // row.
  if (rows->empty()) return std::unexpected(Error::not_found("Note not found: " + request.note_id));
  const bool pinned = !rows->front().is_pinned;
  // By id alone: the read just found the row live.
  auto written =
      accepted(patch("notes", {{"id", *filter}}, JsonBody().with("is_pinned", pinned).done()),
               "Failed to update note pin state", "toggle_note_pin_update_failed", {{"note_id", request.note_id}});
  if (!written) return std::unexpected(std::move(written.error()));
  // The answer is the new state: a note read as unpinned is written as pinned and gives true. It
  // is returned only once the write was accepted.
  return pinned;
}

// A stored false gives false, while a stored true or no live row gives true. A failed request or
// an undecodable reply stays an error and is not turned into that default.
Result<bool> SupabaseClient::get_note_sync(const ops::GetNoteSync& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply =
      accepted_quietly(get_with_query("notes", {{"id", *filter}, {"select", "sync"}, {"deleted_at", "is.null"}}),
                       "get note sync failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<SyncRow>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // No live row: nothing in the cloud holds the note back from syncing.
  return rows->empty() || rows->front().sync;
}

Result<void> SupabaseClient::log(const ops::Log& request) {
  std::lock_guard lock(mutex_);
  // user_id is optional and is handed over as it stands, so an entry can also be sent while no
  // user is known.
  const InsertLogRequest entry{.category = request.category, .message = request.message, .user_id = auth_.user_id};
  auto reply = accepted(post("logs", json::to_string(entry)), "Failed to write log entry", "log_failed");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

}  // namespace mw::supabase
