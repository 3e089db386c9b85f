/*
 * Reads notes from the cloud table and hands them to callers as models, text or single values. The
 * helpers at the top build a query and pair it with a conversion, and the service's coroutines run
 * the result through `manager_`. Lists, single notes, existence tests and text go through
 * `on_client` and see live rows only. The version number and the encryption flag go through
 * `with_valid_session` as a repeatable operation and also see deleted rows. Editing builds on the
 * text read: display and restore both start from `fetch_note_content`, which has already opened
 * sealed text.
 */
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/notefiles/file_note.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"

namespace mw::services {
namespace {

using supabase::Is;
using supabase::PostgrestQuery;

// The live notes in sync that `query` picks, in the backend's order.
Request<std::vector<models::Note>> synced_note_list(Result<PostgrestQuery> query, const platform::Clock& clock) {
  // An id the query builder rejects arrives here as an error and becomes a refused request, so the
  // callers can build and await without a check between.
  if (!query) return refused<std::vector<models::Note>>(query.error());
  // `eq` matches a stored true only, so a row whose "sync" is null is not listed.
  query->is("deleted_at", Is::null).eq("sync", "true");
  auto rows = notes::read_rows<notes::NoteRecord>(notes::notes_table, std::move(*query), "note rows");
  // The conversion holds the clock by reference and runs when the answer arrives, so the clock
  // must outlive the request.
  return converted<std::vector<notes::NoteRecord>, std::vector<models::Note>>(
      std::move(rows), [&clock](std::vector<notes::NoteRecord>&& records) {
        std::vector<models::Note> found;
        found.reserve(records.size());
        for (auto& record : records) found.push_back(notes::to_note(std::move(record), clock));
        return found;
      });
}

// Unlike the lists, this does not filter on "sync": a note kept out of every list can still be
// read by its id.
Request<models::Note> live_note(const std::string& id, const platform::Clock& clock) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  if (!query) return refused<models::Note>(query.error());
  query->is("deleted_at", Is::null);
  auto row = notes::read_one<notes::NoteRecord>(notes::notes_table, std::move(*query), "note row");
  return converted<notes::NoteRecord, models::Note>(
      std::move(row), [&clock](notes::NoteRecord&& record) { return notes::to_note(std::move(record), clock); });
}

// Reads a list rather than one row, so that no match is an empty list and answers false instead of
// failing. The id column and a limit of one keep the answer small.
Request<bool> live_note_exists(const std::string& id) {
  auto query = PostgrestQuery().select("id").id_eq("id", id);
  if (!query) return refused<bool>(query.error());
  query->is("deleted_at", Is::null).limit(1);
  auto rows = notes::read_rows<notes::IdRecord>(notes::notes_table, std::move(*query), "note ids");
  return converted<std::vector<notes::IdRecord>, bool>(
      std::move(rows), [](std::vector<notes::IdRecord>&& found) { return !found.empty(); });
}

// The live note's text and its flag, from one row, so that they always
// belong together.
Request<notes::ContentRecord> stored_content(const std::string& id) {
  auto query = PostgrestQuery().select("content,is_encrypted").id_eq("id", id);
  if (!query) return refused<notes::ContentRecord>(query.error());
  query->is("deleted_at", Is::null);
  return notes::read_one<notes::ContentRecord>(notes::notes_table, std::move(*query), "note content");
}

// One column of the note row `id`, deleted or not, run again by the
// session wrapper after a refused session.
template <class Row, class T>
SupabaseClientManager::Operation<T> note_column(SupabaseClientManager& manager, const std::string& id,
                                                std::string_view column, T (*value_of)(Row&&)) {
  // Both branches fill the request, so a rejected id surfaces when the operation runs and the
  // callers handle one kind of failure. `value_of` is a plain function pointer and carries no
  // state from one run to the next.
  Request<T> request;
  if (auto query = PostgrestQuery().select(column).id_eq("id", id)) {
    request = converted<Row, T>(notes::read_one<Row>(notes::notes_table, std::move(*query), "note row"), value_of);
  } else {
    request = refused<T>(query.error());
  }
  return sent_each_run(manager, std::move(request));
}

std::int64_t version_column_of(notes::VersionRecord&& row) { return row.version_number; }
bool encrypted_flag_of(notes::EncryptionRecord&& row) { return row.is_encrypted.value_or(false); }

// The edited text as the note stores it, by the notebook's one rule: the
// hidden block back, the note's own id in it; a text it refuses is said.
CloudResult<std::string> restored_form(const std::string& stored, const std::string& edited,
                                       const std::string& note_id) {
  auto restored = file_note::shown_text_under_note_id(stored, edited, note_id);
  // The notebook's own error is turned into the failure type that the service's callers expect.
  if (!restored) return std::unexpected(CloudFailure::of(restored.error()));
  return std::move(*restored);
}

}  // namespace

QCoro::Task<CloudResult<std::vector<models::Note>>> NoteService::fetch_notes() {
  auto request = synced_note_list(PostgrestQuery().select("*"), manager_.clock());
  co_return co_await manager_.on_client<std::vector<models::Note>>(std::move(request));
}

QCoro::Task<CloudResult<std::vector<models::Note>>> NoteService::fetch_notes_in_directory(std::string directory_id) {
  auto request = synced_note_list(PostgrestQuery().select("*").id_eq("directory_id", directory_id), manager_.clock());
  co_return co_await manager_.on_client<std::vector<models::Note>>(std::move(request));
}

QCoro::Task<CloudResult<std::vector<models::Note>>> NoteService::fetch_notes_by_ids(std::vector<std::string> ids) {
  // No ids means an empty answer without a request. Otherwise the answer may be shorter than
  // `ids`, since deleted and unsynced notes drop out silently, and it need not follow their order.
  if (ids.empty()) co_return std::vector<models::Note>();
  auto request = synced_note_list(PostgrestQuery().select("*").ids_in("id", ids), manager_.clock());
  co_return co_await manager_.on_client<std::vector<models::Note>>(std::move(request));
}

// `id` is taken by value because the failure below names it after the await, when a caller's
// string might be gone.
QCoro::Task<CloudResult<models::Note>> NoteService::fetch_note(std::string id) {
  auto request = live_note(id, manager_.clock());
  auto note = co_await manager_.on_client<models::Note>(std::move(request));
  if (!note) co_return std::unexpected(notes::fetch_failure(note.error(), "note", id));
  co_return note;
}

// False means that no live row matched. A failed request stays an error and must not be taken for
// a missing note.
QCoro::Task<CloudResult<bool>> NoteService::note_exists(std::string id) {
  auto request = live_note_exists(id);
  co_return co_await manager_.on_client<bool>(std::move(request));
}

QCoro::Task<CloudResult<std::string>> NoteService::fetch_note_content(std::string id) {
  auto request = stored_content(id);
  auto stored = co_await manager_.on_client<notes::ContentRecord>(std::move(request));
  if (!stored) co_return std::unexpected(notes::fetch_failure(stored.error(), "note", id));
  // Null content reads as empty text. With null content and a flag of true, the next line returns
  // "" and nothing is passed to `open`.
  std::string text = std::move(stored->content).value_or("");
  if (!stored->is_encrypted.value_or(false) || text.empty()) co_return text;
  co_return co_await notes::open(encryption_, std::move(text));
}

QCoro::Task<CloudResult<models::DisplayContent>> NoteService::get_display_content(std::string note_id) {
  auto text = co_await fetch_note_content(std::move(note_id));
  if (!text) co_return std::unexpected(std::move(text.error()));
  co_return notes::display_form(*text);
}

// Reads the stored text afresh, so the hidden block comes from what the cloud holds now and not
// from what the editor was shown. It only returns the restored text; saving is left to the caller.
// The id is copied into the fetch because it is needed again afterwards.
QCoro::Task<CloudResult<std::string>> NoteService::restore_content(std::string note_id, std::string edited) {
  auto stored = co_await fetch_note_content(note_id);
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  co_return restored_form(*stored, edited, note_id);
}

// The number is true at the moment of the read; another device may raise it before the caller uses
// it.
QCoro::Task<CloudResult<std::int64_t>> NoteService::fetch_current_version_number(std::string id) {
  auto operation = note_column<notes::VersionRecord, std::int64_t>(manager_, id, "version_number", &version_column_of);
  auto version = co_await manager_.with_valid_session<std::int64_t>(std::move(operation));
  if (!version) co_return std::unexpected(notes::fetch_failure(version.error(), "note", id));
  co_return version;
}

QCoro::Task<CloudResult<bool>> NoteService::is_note_encrypted(std::string id) {
  auto operation = note_column<notes::EncryptionRecord, bool>(manager_, id, "is_encrypted", &encrypted_flag_of);
  auto encrypted = co_await manager_.with_valid_session<bool>(std::move(operation));
  if (!encrypted) co_return std::unexpected(notes::fetch_failure(encrypted.error(), "note", id));
  co_return encrypted;
}

}  // namespace mw::services
