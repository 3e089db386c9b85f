/*
 * Creates notes and folders, replaces the content of notes under a version check, and changes
 * single fields of existing rows over PostgREST. The free functions build bodies, filters and
 * requests; the NoteService methods run them through the manager and hand failures back as values.
 * Content is written both to the note row and to a row per version number, in separate requests,
 * so the order counts: creation writes the note first and then version 1, while
 * update_note_content writes the new version row first and then the note. When the second write
 * does not take, the row of the first is deleted again. Field changes need no such pairing and go
 * through one retried PATCH.
 */
#include <spdlog/spdlog.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"

namespace mw::services {
namespace {

using supabase::Is;
using supabase::PostgrestQuery;

// The count that each field setter below hands to with_retry; the creations and the content
// updates do not use it.
constexpr int field_update_retries = 3;
// Given by update_note_content both when the new version row cannot be inserted and when the note
// is no longer at the version that was read.
constexpr std::string_view lost_resolution_race = "Note was modified by another device during conflict resolution";


// A registered machine's id: a UUID in its hyphenated form, any case.
bool is_registered_device_id(const std::string& id) {
  // Parsing alone is not enough: the lengths are compared so that a spelling the validator might
  // accept but writes out differently is turned away. An id of 32 bare digits, for instance, can't
  // match a hyphenated text of 36 characters. Case does not change the length, so it does not
  // matter.
  auto parsed = security::validate_uuid(id);
  return parsed && parsed->text().size() == id.size();
}

// Both content paths report a lost race through this, so a caller can recognise it by the conflict
// kind and not by the message.
CloudFailure content_conflict(std::string message) {
  return notes::failure_of(models::MarblewickErrorKind::conflict, std::move(message));
}

// ---- creation ---------------------------------------------------------------

std::string new_note_body(std::string directory_id, std::string name, notes::StoredText stored,
                          std::optional<std::string> device_id) {
  // The text and its encryption flag come from the same StoredText, so the row can't claim an
  // encryption its content does not have. The version of the encryption is set for encrypted text
  // only; for plain text the field keeps its default.
  notes::CreateNoteBody body;
  body.directory_id = std::move(directory_id);
  body.name = std::move(name);
  body.content = std::move(stored.text);
  body.is_encrypted = stored.is_encrypted;
  if (stored.is_encrypted) body.encryption_version = 1;
  body.last_device_id = std::move(device_id);
  return json::to_string(body);
}

// Asks for the created row back, because create_note needs the new id for the version row and
// builds its returned note from this answer.
Request<notes::NoteRecord> note_insert(std::string body) {
  return notes::read_object<notes::NoteRecord>("POST", notes::notes_table, PostgrestQuery().select("*"),
                                               notes::rows_back(), std::move(body), "created note");
}

// The content must be the text as stored in the note row, already encrypted where the note is, and
// not the caller's original text.
Request<void> first_version_insert(std::string note_id, std::string content) {
  const notes::CreateVersionBody body{
      .note_id = std::move(note_id), .version_number = 1, .content = std::move(content)};
  return notes::reply_unread(
      notes::postgrest("POST", notes::versions_table, PostgrestQuery(), {}, json::to_string(body)));
}

// Undoes a creation whose version row failed. An id the filter does not accept yields a refused
// request carrying that error, so the caller awaits and checks the result in one way for both
// cases.
Request<void> note_removal(const std::string& id) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<void>(query.error());
  return notes::reply_unread(notes::postgrest("DELETE", notes::notes_table, std::move(*query), notes::rows_back()));
}

Request<notes::DirectoryRecord> directory_insert(std::optional<std::string> parent_id, std::string name) {
  // One marker of the top level is written, whatever the caller left out.
  const notes::CreateDirectoryBody body{.parent_id = std::move(parent_id).value_or("root"), .name = std::move(name)};
  return notes::read_object<notes::DirectoryRecord>("POST", notes::directories_table, PostgrestQuery().select("*"),
                                                    notes::rows_back(), json::to_string(body), "created directory");
}

// ---- the guarded content update ---------------------------------------------

// The version of the live note `id`; a deleted note is not found, so
// nothing is ever written into it.
SupabaseClientManager::Operation<std::int64_t> live_version_read(SupabaseClientManager& manager,
                                                                 const std::string& id) {
  // The id is checked while the filter is built; a bad one becomes an operation that is refused
  // with the filter's error when it runs.
  auto query = PostgrestQuery().select("version_number").id_eq("id", id);
  if (!query) return sent_each_run(manager, refused<std::int64_t>(query.error()));
  query->is("deleted_at", Is::null);
  auto read = notes::read_one<notes::VersionRecord>(notes::notes_table, std::move(*query), "note version");
  // Unwraps the record to its bare number, so that update_note_content can compute the next
  // version directly; a read failure passes through unchanged.
  Request<std::int64_t> request = [read =
                                       std::move(read)](supabase::SupabaseClient& client) -> CloudResult<std::int64_t> {
    auto row = read(client);
    if (!row) return std::unexpected(std::move(row.error()));
    return row->version_number;
  };
  return sent_each_run(manager, std::move(request));
}

// Content and version number travel in one body, so a single PATCH changes both and the note never
// shows new text under an old number.
std::string guarded_content_body(std::string content, std::int64_t version, std::string now,
                                 std::optional<std::string> device_id) {
  const notes::ContentUpdateBody body{.content = std::move(content),
                                      .version_number = version,
                                      .updated_at = std::move(now),
                                      .last_device_id = std::move(device_id)};
  return json::to_string(body);
}

// Both conditions are needed: the note id alone would match the whole version history of the note,
// and the removal built on this filter would delete it all. A rejected id is returned as the error
// it is.
Result<PostgrestQuery> version_row_filter(const std::string& note_id, std::int64_t version) {
  auto query = PostgrestQuery().id_eq("note_id", note_id);
  if (query) query->eq("version_number", std::to_string(version));
  return query;
}

// Of the version row, only one this machine wrote: where the insert's
// answer was lost, another writer's row of the same number may be the one
// there, and it is never taken.
Result<PostgrestQuery> written_here(Result<PostgrestQuery> filter, const std::optional<std::string>& device_id) {
  // A machine without an id wrote its row with no device id. That case needs the null test, since
  // in SQL a comparison by equality is never true for null.
  if (!filter) return filter;
  if (device_id) return std::move(*filter).id_eq("device_id", *device_id);
  filter->is("device_id", Is::null);
  return filter;
}

// Takes the filter as a result, so an error from building it arrives here and turns into a refused
// request in place of a DELETE.
Request<void> version_row_removal(Result<PostgrestQuery> filter) {
  if (!filter) return refused<void>(filter.error());
  return notes::reply_unread(notes::postgrest("DELETE", notes::versions_table, std::move(*filter), notes::rows_back()));
}

// The clean-up is a side step: its failure is only logged, and the caller still gets the outcome
// of the update itself.
void log_kept_version_row(const std::string& note_id, std::int64_t version, const CloudFailure& failure) {
  spdlog::error("Failed to remove version {} of note {}: {}", version, note_id, failure.localized_description);
}

// ---- field updates ----------------------------------------------------------

// A PATCH of the row `id` of `table` with `body`, the update time stamped
// afresh for every run.
template <class Body>
SupabaseClientManager::Operation<void> field_update(SupabaseClientManager& manager, std::string_view table,
                                                    std::string id, Body body) {
  // The operation may run several times, so it keeps id and body and copies the body for each run.
  // The manager is held by reference and the table as a view: both must outlive the operation,
  // which is why the setters await it before they return.
  return [&manager, table, id = std::move(id), body = std::move(body)]() {
    Body stamped = body;
    stamped.updated_at = notes::now_text(manager);
    Request<void> request;
    // A rejected id still goes through on_client, as a refused request, so each run ends in the
    // same kind of task.
    if (auto query = PostgrestQuery().id_eq("id", id)) {
      request = notes::reply_unread(
          notes::postgrest("PATCH", table, std::move(*query), notes::rows_back(), json::to_string(stamped)));
    } else {
      request = refused<void>(query.error());
    }
    return manager.on_client<void>(std::move(request));
  };
}

// The update time is left empty here and in the builders below, because field_update fills it in
// for each run; a body sent without passing through there would carry no time.
notes::RenameNoteBody rename_body(std::string name, std::optional<std::string> device_id) {
  return {.name = std::move(name), .updated_at = {}, .last_device_id = std::move(device_id)};
}

// An absent alias is a value of its own and is passed on as absent, not replaced by an empty text.
notes::AliasBody alias_body(std::optional<std::string> alias, std::optional<std::string> device_id) {
  return {.alias = std::move(alias), .updated_at = {}, .last_device_id = std::move(device_id)};
}

notes::PinBody pin_body(bool pinned, std::optional<std::string> device_id) {
  return {.is_pinned = pinned, .updated_at = {}, .last_device_id = std::move(device_id)};
}

notes::SyncBody sync_body(bool enabled, std::optional<std::string> device_id) {
  return {.sync = enabled, .updated_at = {}, .last_device_id = std::move(device_id)};
}

notes::MoveNoteBody move_body(std::string directory_id, std::optional<std::string> device_id) {
  return {.directory_id = std::move(directory_id), .updated_at = {}, .last_device_id = std::move(device_id)};
}

// Unlike the other field bodies this one names no device, and it serves notes and folders alike.
notes::SortOrderBody sort_order_body(std::int64_t sort_order) { return {.sort_order = sort_order, .updated_at = {}}; }

}  // namespace

// ---- creation -----------------------------------------------------------------

QCoro::Task<CloudResult<models::Note>> NoteService::create_note(std::string directory_id, std::string name,
                                                                std::string content) {
  // Checked before anything is encrypted or sent, so a bad name costs no request and leaves
  // nothing behind.
  if (auto valid = notes::check_name(name); !valid) co_return std::unexpected(CloudFailure::of(valid.error()));
  if (!manager_.is_configured()) co_return std::unexpected(detail::not_initialized());
  auto stored = co_await notes::text_for_new_note(encryption_, std::move(content));
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  // Copied before the stored text is moved into the note's body, because the version row must hold
  // exactly the same text. Encrypting a second time could give a different one.
  const std::string text = stored->text;
  auto insert = sent_each_run(manager_, note_insert(new_note_body(std::move(directory_id), std::move(name),
                                                                 std::move(*stored), device_.current_device_id())));
  auto created = co_await manager_.with_valid_session<notes::NoteRecord>(std::move(insert));
  if (!created) co_return std::unexpected(notes::write_failure(created.error(), "note", "create"));

  // The version row refers to the note by the id the server returned, so it can only be written
  // after the insert has been answered.
  auto version_request = first_version_insert(created->id, text);
  auto versioned = co_await manager_.on_client<void>(std::move(version_request));
  if (!versioned) {
    // A note without its first version could never be updated.
    auto removal = note_removal(created->id);
    auto removed = co_await manager_.on_client<void>(std::move(removal));
    if (!removed) {
      spdlog::error("Failed to clean up orphaned note {}: {}", created->id, removed.error().localized_description);
    }
    // The caller learns why the creation failed, not how the clean-up went; a failed removal
    // appears in the log alone.
    co_return std::unexpected(std::move(versioned.error()));
  }
  co_return notes::to_note(std::move(*created), manager_.clock());
}

QCoro::Task<CloudResult<models::Directory>> NoteService::create_directory(std::optional<std::string> parent_id,
                                                                          std::string name) {
  if (auto valid = notes::check_name(name); !valid) co_return std::unexpected(CloudFailure::of(valid.error()));
  // The parent may be absent, which places the folder at the top level; directory_insert settles
  // that before the body is written.
  auto insert = sent_each_run(manager_, directory_insert(std::move(parent_id), std::move(name)));
  auto created = co_await manager_.with_valid_session<notes::DirectoryRecord>(std::move(insert));
  if (!created) co_return std::unexpected(notes::write_failure(created.error(), "directory", "create"));
  co_return notes::to_directory(std::move(*created), manager_.clock());
}

// ---- content ------------------------------------------------------------------

QCoro::Task<CloudResult<void>> NoteService::save_note_content(std::string id, std::string content) {
  if (!manager_.is_configured()) co_return std::unexpected(detail::not_initialized());
  const auto device_id = device_.current_device_id();
  // The atomic path needs a registered device id. Without one the save takes update_note_content,
  // which does its own version check in separate requests and also accepts a missing id.
  if (!device_id || !is_registered_device_id(*device_id)) {
    co_return co_await update_note_content(std::move(id), std::move(content));
  }
  // The version is read first and passed along as the one this save builds on. The id is copied
  // here and in the next call because both need it.
  auto version = co_await fetch_current_version_number(id);
  if (!version) co_return std::unexpected(std::move(version.error()));
  auto result = co_await update_note_content_atomic(id, std::move(content), *version, *device_id);
  if (!result) co_return std::unexpected(std::move(result.error()));
  // A call that went through can still report a conflict, so success is looked at apart from the
  // failure check above. The conflict's id goes into the message, or "unknown" when none was
  // given.
  if (result->success) co_return CloudResult<void>();
  co_return std::unexpected(content_conflict(
      "Note was modified by another device (conflict ID: " + result->conflict_id.value_or("unknown") + ")"));
}

// Moves a note from version n to n + 1 in three steps: read n, insert the version row n + 1, then
// patch the note on condition that it is still at n. With a note at 7, row 8 goes in first and the
// note is then set to 8. If another machine got to 8 in the meantime, the patch does not match and
// row 8 is taken out again.
QCoro::Task<CloudResult<void>> NoteService::update_note_content(std::string id, std::string content) {
  auto stored = co_await text_to_store(id, std::move(content));
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  // The version row, the patch and the later check all use this one stored text; the check
  // compares against what was sent, so the text must not be prepared anew in between.
  const std::string text = std::move(*stored);
  const auto device_id = device_.current_device_id();

  auto read = live_version_read(manager_, id);
  auto current = co_await manager_.with_valid_session<std::int64_t>(std::move(read));
  if (!current) {
    co_return std::unexpected(notes::fetch_failure(current.error(), "note", id));
  }
  const std::int64_t next = *current + 1;

  auto insert = notes::guarded_version_insert(id, next, text, device_id);
  auto inserted = co_await manager_.on_client<void>(std::move(insert));
  if (!inserted) {
    // Without an answer the row may have gone in all the same; left there,
    // it would refuse every later update of the note.
    if (inserted.error().domain == FailureDomain::url_loading) {
      // Whether the row exists is unknown here, and if it does it may be another machine's, so the
      // removal is narrowed to rows with this machine's device id, or with none if it has none.
      auto removal = version_row_removal(written_here(version_row_filter(id, next), device_id));
      auto removed = co_await manager_.on_client<void>(std::move(removal));
      if (!removed) log_kept_version_row(id, next, removed.error());
    }
    // The note row has not been touched at this point, so it keeps its old content and version.
    co_return std::unexpected(content_conflict(std::string(lost_resolution_race)));
  }

  // The condition uses the version that was read, the body the next one. Using the same number for
  // both would either never match or leave the version standing still.
  auto patch = notes::guarded_content_patch(id, *current,
                                            guarded_content_body(text, next, notes::now_text(manager_), device_id));
  auto changed = co_await manager_.on_client<bool>(std::move(patch));
  if (changed && *changed) co_return CloudResult<void>();
  // Asked both after a failed patch and after one that changed nothing: the write may have arrived
  // although its answer did not. If the note holds the new version with this text, the update
  // counts as done and its version row must stay.
  auto check = notes::update_landed(id, next, text);
  auto landed = co_await manager_.on_client<bool>(std::move(check));
  if (landed && *landed) co_return CloudResult<void>();

  // The note did not take the new version: its version row must go too,
  // or every later update would be refused by it.
  auto removal = version_row_removal(version_row_filter(id, next));
  auto removed = co_await manager_.on_client<void>(std::move(removal));
  if (!removed) log_kept_version_row(id, next, removed.error());
  // A patch that failed reports its own error; one that was answered but matched no note at the
  // old version is reported as a conflict.
  if (!changed) co_return std::unexpected(std::move(changed.error()));
  co_return std::unexpected(content_conflict(std::string(lost_resolution_race)));
}

// ---- field updates ------------------------------------------------------------

QCoro::Task<CloudResult<void>> NoteService::rename_note(std::string id, std::string name) {
  if (auto valid = notes::check_name(name); !valid) co_return std::unexpected(CloudFailure::of(valid.error()));
  auto operation = field_update(manager_, notes::notes_table, std::move(id),
                                rename_body(std::move(name), device_.current_device_id()));
  // Repeating is harmless to the value: the PATCH sets a fixed name and not a change relative to
  // the old one, so a second run writes the same name with a newer time. The same holds for the
  // setters below.
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> NoteService::set_note_alias(std::string id, std::optional<std::string> alias) {
  auto operation = field_update(manager_, notes::notes_table, std::move(id),
                                alias_body(std::move(alias), device_.current_device_id()));
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> NoteService::pin_note(std::string id) {
  auto operation =
      field_update(manager_, notes::notes_table, std::move(id), pin_body(true, device_.current_device_id()));
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> NoteService::unpin_note(std::string id) {
  auto operation =
      field_update(manager_, notes::notes_table, std::move(id), pin_body(false, device_.current_device_id()));
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> NoteService::set_note_sync(std::string id, bool enabled) {
  auto operation =
      field_update(manager_, notes::notes_table, std::move(id), sync_body(enabled, device_.current_device_id()));
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> NoteService::move_note(std::string id, std::string to_directory) {
  auto operation = field_update(manager_, notes::notes_table, std::move(id),
                                move_body(std::move(to_directory), device_.current_device_id()));
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> NoteService::set_note_sort_order(std::string id, std::int64_t sort_order) {
  auto operation = field_update(manager_, notes::notes_table, std::move(id), sort_order_body(sort_order));
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> NoteService::set_directory_sort_order(std::string id, std::int64_t sort_order) {
  auto operation = field_update(manager_, notes::directories_table, std::move(id), sort_order_body(sort_order));
  co_return co_await manager_.with_retry<void>(field_update_retries, std::move(operation));
}

// ---- composed -----------------------------------------------------------------

QCoro::Task<CloudResult<bool>> NoteService::toggle_note_pin(std::string id) {
  // The current state has to be read first, because the setters write a fixed value and have no
  // notion of flipping it.
  auto note = co_await fetch_note(id);
  if (!note) co_return std::unexpected(std::move(note.error()));
  const bool pinned = note->is_pinned;
  CloudResult<void> changed;
  if (pinned) {
    changed = co_await unpin_note(std::move(id));
  } else {
    changed = co_await pin_note(std::move(id));
  }
  if (!changed) co_return std::unexpected(std::move(changed.error()));
  // The state after the change: a note that was pinned has gone through unpin_note, and the answer
  // is false.
  co_return !pinned;
}

QCoro::Task<CloudResult<bool>> NoteService::is_note_sync_enabled(std::string id) {
  auto note = co_await fetch_note(std::move(id));
  if (!note) co_return std::unexpected(std::move(note.error()));
  co_return note->sync;
}

QCoro::Task<CloudResult<bool>> NoteService::toggle_note_sync(std::string id) {
  auto note = co_await fetch_note(id);
  if (!note) co_return std::unexpected(std::move(note.error()));
  // Worked out once, so the value written and the value returned are the same; a note with sync on
  // gives false for both.
  const bool enabled = !note->sync;
  auto changed = co_await set_note_sync(std::move(id), enabled);
  if (!changed) co_return std::unexpected(std::move(changed.error()));
  co_return enabled;
}

}  // namespace mw::services
