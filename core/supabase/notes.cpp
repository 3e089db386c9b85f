// The notes of the hosted "notes" table: listing, content, creation,
// removal with its tombstone (and its undoing), and the plain edits.

#include "core/data/json/json.hpp"
#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {
namespace {

// The tables that hold rows of a note besides its own, cleaned in this
// order before the tombstone is written.
constexpr std::string_view dependent_tables[] = {"note_tags", "note_workspaces", "device_note_mappings",
                                                 "conflicts", "note_versions",   "shared_workspace_notes"};

// The first row of a creation's reply, as a note.
Result<std::optional<Note>> first_note(const net::HttpResponse& reply) {
  // There are three outcomes: an error when the body can't be decoded, an empty optional when it
  // holds no rows, and the note itself. insert_note_with_id relies on the middle one to notice an
  // id that was already stored.
  auto notes = decode_notes(reply.body.expose());
  if (!notes) return std::unexpected(std::move(notes.error()));
  if (notes->empty()) return std::nullopt;
  return std::move(notes->front());
}

// Only this device's path goes with the note: another device finds its
// file through its own path when the removal reaches it, and removes that
// path itself. Without a device of its own the client removes none.
Result<void> remove_own_mapping(SupabaseClient& client, const std::string& note_filter) {
  const auto device_id = client.current_device_id();
  if (!device_id) return {};
  auto device = id_equals(*device_id);
  if (!device) return std::unexpected(std::move(device.error()));
  // note_filter is a finished filter from id_equals, not a bare id. The device_id pair is what
  // spares the other devices' rows; with the note alone, all paths of the note would go.
  auto removed = client.remove("device_note_mappings", {{"device_id", *device}, {"note_id", note_filter}});
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

}  // namespace

// Lists the live notes of one directory. The deleted_at filter leaves tombstoned rows out, and a
// directory without notes gives an empty list, not an error.
Result<std::vector<Note>> SupabaseClient::fetch_notes(const ops::FetchNotes& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.directory_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = accepted(
      get_with_query("notes",
                     {{"directory_id", *filter}, {"select", std::string(note_select_list)}, {"deleted_at", "is.null"}}),
      "Failed to fetch notes", "fetch_notes_failed", {{"directory_id", request.directory_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return decode_notes(reply->body.expose());
}

// A missing note and an empty one are kept apart: no live row is not_found, while a row whose
// content is null gives an empty string.
Result<std::string> SupabaseClient::fetch_note_content(const ops::FetchNoteContent& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = accepted(get_with_query("notes", {{"id", *filter}, {"select", "content"}, {"deleted_at", "is.null"}}),
                        "Failed to fetch note content", "fetch_note_content_failed", {{"note_id", request.note_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<ContentRow>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::not_found("note " + request.note_id));
  return std::move(rows->front().content).value_or("");
}

Result<Note> SupabaseClient::add_note(const ops::AddNote& request) {
  std::lock_guard lock(mutex_);
  // The id is made on the client from its own clock. A version 7 UUID begins with the time, so ids
  // made later sort after earlier ones.
  const InsertNoteRequest body{.id = security::generate_uuid_v7(seams_.clock->wall_now()),
                               .directory_id = request.directory_id,
                               .name = request.name,
                               .origin = std::string(to_text(NoteOrigin::Created)),
                               .user_id = auth_.user_id};
  auto reply = accepted(post("notes", json::to_string(body)), "Failed to add note", "add_note_failed",
                        {{"directory_id", request.directory_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto note = first_note(*reply);
  if (!note) return std::unexpected(std::move(note.error()));
  // note holds an optional inside a Result: the check above was for a decoding error, this one is
  // for a reply without a row.
  if (!*note) return std::unexpected(Error::supabase("no note returned"));
  return std::move(**note);
}

// Passing no version leaves the row's encryption fields at the defaults of InsertNoteRequest.
Result<Note> SupabaseClient::add_note_with_id(const ops::AddNoteWithId& request) {
  return insert_note_with_id(request, std::nullopt);
}

// Creates the row already marked as encrypted, so there is no moment at which it exists as a plain
// note waiting for a second write.
Result<Note> SupabaseClient::add_sealed_note_with_id(const ops::AddNoteWithId& request,
                                                     std::int64_t encryption_version) {
  return insert_note_with_id(request, encryption_version);
}

// Safe to repeat with the same id: the first call inserts the row, and a later one finds it and
// returns what is stored. That row may differ from the request, for instance after a rename, and
// neither the name nor the sealed version asked for is applied to it.
Result<Note> SupabaseClient::insert_note_with_id(const ops::AddNoteWithId& request,
                                                 std::optional<std::int64_t> sealed_version) {
  std::lock_guard lock(mutex_);
  InsertNoteRequest body{.id = request.note_id,
                         .directory_id = request.directory_id,
                         .name = request.name,
                         .origin = std::string(to_text(request.origin)),
                         .sort_order = request.sort_order,
                         .user_id = auth_.user_id};
  // Both fields are set together, so a row marked encrypted here also states its version.
  if (sealed_version) {
    body.is_encrypted = true;
    body.encryption_version = *sealed_version;
  }
  // With ignore-duplicates an id that is already taken is no refusal. The reply is a success
  // without that row, which is why an empty reply is followed by a read instead of an error.
  auto inserted = post_with_prefer("notes", json::to_string(body), "resolution=ignore-duplicates");
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (!is_success(inserted->status)) {
    log_refusal("Failed to add note with ID", "add_note_with_id_failed", inserted->status,
                {{"note_id", request.note_id}});
    return std::unexpected(refusal_with_code("Failed to add note with ID", inserted->status));
  }
  auto note = first_note(*inserted);
  if (!note) return std::unexpected(std::move(note.error()));
  if (*note) return std::move(**note);

  // The id was there already: the insert left the stored row alone.
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // Limited to live rows. If the id belongs to a tombstoned note, the insert is skipped and this
  // read finds nothing either, so the call fails and the removed note is not handed out as a new
  // one.
  auto stored =
      get_with_query("notes", {{"id", *filter}, {"deleted_at", "is.null"}, {"select", std::string(note_select_list)}});
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!is_success(stored->status)) return std::unexpected(Error::supabase("Note not found after idempotent insert"));
  auto found = first_note(*stored);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::unexpected(Error::supabase("Note not found after insert"));
  return std::move(**found);
}

// Cleans the dependent tables first and writes the tombstone last. A cleaning error is logged and
// passed over, so the outcome rests on soft_delete_note. The note's own row stays in the table,
// marked by deleted_at.
Result<void> SupabaseClient::remove_note(const ops::RemoveNote& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  for (const std::string_view table : dependent_tables) {
    // Best effort: a table that could not be cleaned must not keep the note alive.
    Result<void> cleaned;
    // This table is singled out because the general branch deletes by note alone and would take
    // the other devices' paths too.
    if (table == "device_note_mappings") {
      cleaned = remove_own_mapping(*this, *filter);
    } else if (auto reply = remove(table, {{"note_id", *filter}}); !reply) {
      cleaned = std::unexpected(std::move(reply.error()));
    }
    // cleaned starts out as a success and changes only when a call returns an error.
    if (!cleaned) {
      log_warning("Failed to clean up " + std::string(table) + " during note removal",
                  {{"note_id", request.note_id}, {"error", cleaned.error().display()}});
    }
  }
  // Locks mutex_ a second time on the same thread, which needs a recursive mutex.
  return soft_delete_note(request.note_id);
}

// The tombstone is a time in deleted_at; the reads and edits here that ask for "is.null" pass over
// such a row from then on.
Result<void> SupabaseClient::soft_delete_note(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  const std::string now = now_text();
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // Filters by id alone and does not look at the rows changed. Removing a note twice is accepted
  // and renews the time, and an id that matches no row ends in success as well.
  auto reply = accepted(patch("notes", {{"id", *filter}}, JsonBody().with("deleted_at", now).done()),
                        "Failed to soft-delete note", "soft_delete_note_failed", {{"note_id", note_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

// True only for a row that exists and carries a deletion time. False covers both a live note and
// an unknown id, so it doesn't prove that the note exists.
Result<bool> SupabaseClient::is_note_tombstoned(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply =
      accepted_quietly(get_with_query("notes", {{"select", "id"}, {"id", *filter}, {"deleted_at", "not.is.null"}}),
                       "check note tombstone failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<IdOnly>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  return !rows->empty();
}

// Undoes the tombstone and nothing else: tags, workspace links and other rows deleted by
// remove_note are not brought back.
Result<void> SupabaseClient::revive_note(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // The filter picks tombstoned rows only, so for a live note this changes nothing and still
  // succeeds. The empty optional stands for no deletion time, which is the state the live filters
  // look for.
  auto reply = accepted(patch("notes", {{"id", *filter}, {"deleted_at", "not.is.null"}},
                              JsonBody().with("deleted_at", std::optional<std::string>{}).done()),
                        "Failed to revive note", "revive_note_failed", {{"note_id", note_id}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

// ---- edits: one PATCH of the live row, judged by the rows it changed ---

namespace {

// What an edit says when the server refuses it. The texts are views, so they must outlive the
// call; the callers here pass string literals.
struct Edit {
  std::string_view message;
  std::string_view error_type;
  bool code_in_error;  // the returned text ends ": HTTP <code>"
};

// One edit: PATCH of the live row's columns in `body`. The rows it changed
// come back: none means the note is unknown or removed, and nothing was
// stored.
Result<void> send_edit(SupabaseClient& client, std::string_view note_id, std::string body, const Edit& edit) {
  // Checked before the request is built, so an id that id_equals refuses sends nothing.
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = client.patch_preferring("notes", {{"id", *filter}, {"deleted_at", "is.null"}, {"select", "id"}},
                                       std::move(body), "return=representation");
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Success is decided in two steps, first the status and then the ids that came back. One id
  // means the edit is stored. An empty list is not_found, even though the server accepted the
  // request.
  if (is_success(reply->status)) {
    auto rows = decode_rows<IdOnly>(reply->body.expose());
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::unexpected(Error::not_found("note " + std::string(note_id)));
    return {};
  }
  log_refusal(edit.message, edit.error_type, reply->status, {{"note_id", note_id}});
  // The refusal is logged in both cases. The flag decides only whether the caller also sees the
  // HTTP code in the error text; rename_note is the one edit here that leaves it out.
  if (edit.code_in_error) return std::unexpected(refusal_with_code(edit.message, reply->status));
  return std::unexpected(Error::supabase(std::string(edit.message)));
}

}  // namespace

Result<void> SupabaseClient::rename_note(const ops::RenameNote& request) {
  return send_edit(*this, request.note_id, with_writer(JsonBody().with("name", request.name), current_device_id()),
                   {"Failed to rename note", "rename_note_failed", false});
}

Result<void> SupabaseClient::update_note_content(const ops::UpdateNoteContent& request) {
  // Taken from the very text sent below, and stored in the same PATCH. Content and hash therefore
  // change together, and neither is left describing an older version.
  const std::string hash = security::compute_content_hash(request.content);
  return send_edit(*this, request.note_id,
                   JsonBody().with("content", request.content).with("content_hash", hash).done(),
                   {"Failed to update note content", "update_note_content_failed", true});
}

// A move rewrites directory_id and nothing else. Whether the directory exists is not checked here,
// so an unsuitable one shows up as a refusal from the server.
Result<void> SupabaseClient::move_note(const ops::MoveNote& request) {
  return send_edit(*this, request.note_id,
                   with_writer(JsonBody().with("directory_id", request.directory_id), current_device_id()),
                   {"Failed to move note", "move_note_failed", true});
}

// Changes the sort order of this one note; its neighbours keep theirs, so making room between them
// is up to the caller.
Result<void> SupabaseClient::reorder_note(const ops::ReorderNote& request) {
  return send_edit(*this, request.note_id, JsonBody().with("sort_order", request.sort_order).done(),
                   {"Failed to reorder note", "reorder_note_failed", true});
}

// Swaps the sealed text only if the row is still the one the caller worked from. It builds its own
// PATCH because send_edit has no place for the two extra conditions. The hash comes from the
// caller and is stored as given, unlike in update_note_content, which computes it.
Result<void> SupabaseClient::replace_sealed_content(std::string_view note_id, std::int64_t version, std::string sealed,
                                                    std::string content_hash) {
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  const Edit edit{"Failed to reseal note content", "reseal_note_content_failed", true};
  // The server tests the conditions and writes in one statement. If the caller read version 7 and
  // another write has since made it 8, "eq.7" matches no row and the newer content stays. The
  // is_encrypted condition likewise keeps sealed text out of a note that is no longer encrypted.
  auto reply = patch_preferring(
      "notes",
      {{"id", *filter},
       {"version_number", "eq." + std::to_string(version)},
       {"is_encrypted", "eq.true"},
       {"deleted_at", "is.null"},
       {"select", "id"}},
      with_writer(JsonBody().with("content", sealed).with("content_hash", content_hash), current_device_id()),
      "return=representation");
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) {
    log_refusal(edit.message, edit.error_type, reply->status, {{"note_id", note_id}});
    return std::unexpected(refusal_with_code(edit.message, reply->status));
  }
  auto rows = decode_rows<IdOnly>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Here not_found also covers a note that exists but has another version or is not encrypted. A
  // caller should read the note again before concluding that it is gone.
  if (rows->empty()) return std::unexpected(Error::not_found("note " + std::string(note_id)));
  return {};
}

}  // namespace mw::supabase
