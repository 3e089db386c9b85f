/*
 * Reads conflict rows, opens their sealed texts and settles a conflict by writing the chosen text
 * into its note. The free functions build requests that take a client when they run; the members
 * wrap these into operations and leave sessions and retries to the manager. Every resolution first
 * opens the conflict, then picks or builds a text without writing anything, and ends in `settle`,
 * which uploads, marks the row and reads the note's version in that order. The check on opening is
 * an early one; the filter of the conditional mark decides when two devices resolve the same row.
 */
#include "desktop/services/notes/conflict_service.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "core/data/conflict.hpp"
#include "core/data/json/json.hpp"
#include "core/merge/three_way_merge.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/base64.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/notes/conflict_records.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"

namespace mw::services {
namespace {

using models::ConflictInfo;
using models::MarblewickErrorKind;
using supabase::Nulls;
using supabase::Order;
using supabase::PostgrestHeaders;
using supabase::PostgrestQuery;

constexpr int conflict_read_retries = 3;
constexpr std::string_view already_resolved = "Conflict already resolved";
constexpr std::string_view base_pruned =
    "Auto-merge unavailable: base version was pruned. Please choose Keep Local or Keep Remote.";
// A resolution by a text of the user's own; no resolution reads it back.
constexpr std::string_view manual_resolution = "manual";

using ConflictList = std::vector<ConflictInfo>;

// The rows `query` picks, newest first, converted on the worker so that no
// row record waits in a coroutine's frame.
Request<ConflictList> conflict_list(Result<PostgrestQuery> query, const platform::Clock& clock) {
  // A note id the query builder rejects becomes a request as well, so the callers handle it like
  // any other failed read and need no branch of their own.
  if (!query) return refused<ConflictList>(query.error());
  query->order("created_at", Order::descending, Nulls::last);
  auto rows = notes::read_rows<notes::ConflictRecord>(notes::conflicts_table, std::move(*query), "conflict rows");
  // The request may run more than once under retry: the lambda is not mutable, so a run leaves
  // `rows` as it was. `clock` is held by reference and must outlive every run; the callers pass
  // the manager's.
  return [rows = std::move(rows), &clock](supabase::SupabaseClient& client) -> CloudResult<ConflictList> {
    auto read = rows(client);
    if (!read) return std::unexpected(std::move(read.error()));
    ConflictList found;
    found.reserve(read->size());
    for (auto& record : *read) found.push_back(notes::to_conflict_info(std::move(record), clock));
    return found;
  };
}

// The reads share this one meaning of unresolved and differ only in the columns they ask for.
// `conditional_mark` repeats the same filter, so a change here belongs there too.
PostgrestQuery unresolved_rows(std::string_view columns) {
  return PostgrestQuery().select(columns).eq("resolved", "false");
}

// Does not filter on `resolved`: a resolved row must still be found, so that `open_conflict` can
// tell "already resolved" from a row that does not exist.
Request<ConflictInfo> one_conflict(const std::string& id, const platform::Clock& clock) {
  auto query = PostgrestQuery().select(notes::conflict_columns).id_eq("id", id);
  if (!query) return refused<ConflictInfo>(query.error());
  auto row = notes::read_one<notes::ConflictRecord>(notes::conflicts_table, std::move(*query), "conflict row");
  return [row = std::move(row), &clock](supabase::SupabaseClient& client) -> CloudResult<ConflictInfo> {
    auto read = row(client);
    if (!read) return std::unexpected(std::move(read.error()));
    return notes::to_conflict_info(std::move(*read), clock);
  };
}

Request<bool> any_unresolved() {
  // One row is enough to answer the question, however many conflicts wait; an empty answer is a
  // plain false and not an error.
  auto rows = notes::read_rows<notes::IdRecord>(notes::conflicts_table,
                                                unresolved_rows(notes::conflict_columns).limit(1), "conflict rows");
  return [rows = std::move(rows)](supabase::SupabaseClient& client) -> CloudResult<bool> {
    auto read = rows(client);
    if (!read) return std::unexpected(std::move(read.error()));
    return !read->empty();
  };
}

Request<std::int64_t> unresolved_count() {
  PostgrestHeaders headers;
  headers.prefer.count = supabase::Count::exact;
  auto send = notes::postgrest("HEAD", notes::conflicts_table, unresolved_rows("id"), std::move(headers));
  return [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<std::int64_t> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    const auto range = reply->header("Content-Range");
    // An absent header and a header without a readable total both count as 0. A request that
    // failed has already returned its error above, so it never shows up as a zero.
    if (!range) return std::int64_t{0};
    return static_cast<std::int64_t>(supabase::content_range_total(*range).value_or(0));
  };
}

// Whether the row was still unresolved when the mark went in: only such a
// row comes back.
Request<bool> conditional_mark(const std::string& id, std::string body) {
  auto query = PostgrestQuery().select("id").id_eq("id", id);
  if (!query) return refused<bool>(query.error());
  // Makes the check and the write one step in the database. If two devices mark the same row, the
  // first PATCH sets `resolved` and the second then matches nothing, so its answer is an empty
  // list and the result is false.
  query->eq("resolved", "false");
  // The changed rows are asked back because their number is the only sign of success here: a PATCH
  // that matches no row is no error to PostgREST. Selecting just "id" keeps the note texts out of
  // the answer.
  auto send = notes::postgrest("PATCH", notes::conflicts_table, std::move(*query), notes::rows_back(), std::move(body));
  return [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<bool> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto marked = rows_of<notes::IdRecord>(*reply, "marked conflict");
    if (!marked) return std::unexpected(std::move(marked.error()));
    return !marked->empty();
  };
}

CloudFailure conflict_failure(std::string_view message) {
  return notes::failure_of(MarblewickErrorKind::conflict, std::string(message));
}

// The text a resolution stores: the core's, so that both of the user's
// programs write one vocabulary.
std::string stored_resolution(models::ConflictResolution resolution) {
  // Maps the model's enumerators to the core's, whose `to_text` supplies the stored words. A new
  // enumerator needs a case here, or it would be stored as an auto-merge by the return below.
  switch (resolution) {
    case models::ConflictResolution::keepLocal:
      return std::string(to_text(ConflictResolution::KeepLocal));
    case models::ConflictResolution::keepRemote:
      return std::string(to_text(ConflictResolution::KeepRemote));
    case models::ConflictResolution::autoMerge:
      break;
  }
  return std::string(to_text(ConflictResolution::AutoMerge));
}

// Built outside the coroutines: the result has no empty state.
models::UpdateResult new_version_result(std::int64_t version) {
  return models::UpdateResult{models::UpdateResult::Success{version}};
}

}  // namespace

ConflictService::ConflictService(SupabaseClientManager& manager, NoteService& notes, EncryptionService& encryption)
    : manager_(manager), notes_(notes), encryption_(encryption) {}

// The shared end of the list reads. Only the read is repeated by the retry; decryption follows
// once, on the rows that finally arrived, and a failed read is passed on unchanged.
QCoro::Task<CloudResult<ConflictList>> ConflictService::listed(
    std::function<QCoro::Task<CloudResult<ConflictList>>()> read) {
  auto found = co_await manager_.with_retry<ConflictList>(conflict_read_retries, std::move(read));
  if (!found) co_return found;
  co_return co_await decrypt_conflicts(std::move(*found));
}

QCoro::Task<CloudResult<ConflictList>> ConflictService::fetch_unresolved_conflicts() {
  auto read = sent_each_run(manager_, conflict_list(unresolved_rows(notes::conflict_columns), manager_.clock()));
  co_return co_await listed(std::move(read));
}

QCoro::Task<CloudResult<ConflictList>> ConflictService::fetch_conflicts(std::string note_id) {
  auto query = PostgrestQuery().select(notes::conflict_columns).id_eq("note_id", note_id);
  auto read = sent_each_run(manager_, conflict_list(std::move(query), manager_.clock()));
  co_return co_await listed(std::move(read));
}

QCoro::Task<CloudResult<ConflictList>> ConflictService::fetch_unresolved_conflicts(std::string note_id) {
  // `id_eq` checks the id and yields a result rather than a query, so a rejected id travels inside
  // `query` until `conflict_list` turns it into a refused request.
  auto query = unresolved_rows(notes::conflict_columns).id_eq("note_id", note_id);
  auto read = sent_each_run(manager_, conflict_list(std::move(query), manager_.clock()));
  co_return co_await listed(std::move(read));
}

QCoro::Task<CloudResult<ConflictInfo>> ConflictService::fetch_conflict(std::string id) {
  auto read = sent_each_run(manager_, one_conflict(id, manager_.clock()));
  auto found = co_await manager_.with_retry<ConflictInfo>(conflict_read_retries, std::move(read));
  // The failure is rewritten with the entity and the id, which is why `id` is only lent to
  // `one_conflict` and not moved into it.
  if (!found) co_return std::unexpected(notes::fetch_failure(found.error(), "conflict", id));
  co_return co_await decrypt_conflict(std::move(*found));
}

QCoro::Task<CloudResult<bool>> ConflictService::has_unresolved_conflicts() {
  auto read = sent_each_run(manager_, any_unresolved());
  co_return co_await manager_.with_retry<bool>(conflict_read_retries, std::move(read));
}

QCoro::Task<CloudResult<std::int64_t>> ConflictService::unresolved_conflict_count() {
  auto read = sent_each_run(manager_, unresolved_count());
  co_return co_await manager_.with_retry<std::int64_t>(conflict_read_retries, std::move(read));
}

QCoro::Task<CloudResult<ConflictInfo>> ConflictService::open_conflict(std::string id) {
  auto conflict = co_await fetch_conflict(std::move(id));
  // Stops before anything is uploaded. A failed fetch skips this test and is returned as it is by
  // the line below, so callers see either an error or an unresolved conflict.
  if (conflict && conflict->resolved) co_return std::unexpected(conflict_failure(already_resolved));
  co_return conflict;
}

QCoro::Task<CloudResult<models::UpdateResult>> ConflictService::resolve_conflict(
    std::string id, models::ConflictResolution resolution) {
  // `id` is copied here because `settle` needs it again to mark the row.
  auto conflict = co_await open_conflict(id);
  if (!conflict) co_return std::unexpected(std::move(conflict.error()));
  std::string text;
  switch (resolution) {
    case models::ConflictResolution::keepLocal:
      text = std::move(conflict->local_content);
      break;
    case models::ConflictResolution::keepRemote:
      text = std::move(conflict->remote_content);
      break;
    // A merge that fails returns before any write, so the conflict stays unresolved and the user
    // can still pick a side or supply a text.
    case models::ConflictResolution::autoMerge: {
      auto merged = three_way_merge(*conflict);
      if (!merged) co_return std::unexpected(CloudFailure::of(std::move(merged.error())));
      text = std::move(*merged);
      break;
    }
  }
  co_return co_await settle(std::move(id), std::move(conflict->note_id), std::move(text),
                            stored_resolution(resolution));
}

QCoro::Task<CloudResult<models::UpdateResult>> ConflictService::resolve_keeping_local(std::string id) {
  co_return co_await resolve_conflict(std::move(id), models::ConflictResolution::keepLocal);
}

QCoro::Task<CloudResult<models::UpdateResult>> ConflictService::resolve_keeping_remote(std::string id) {
  co_return co_await resolve_conflict(std::move(id), models::ConflictResolution::keepRemote);
}

QCoro::Task<CloudResult<models::UpdateResult>> ConflictService::resolve_manually(std::string id, std::string content) {
  // Goes through the same check as the other resolutions; the conflict is also needed for its note
  // id, which the caller does not pass.
  auto conflict = co_await open_conflict(id);
  if (!conflict) co_return std::unexpected(std::move(conflict.error()));
  // The note's file is tracked by the id in its front matter: a merged
  // text without it would leave the file untracked on every device.
  auto text = file_note::text_with_note_id(content, conflict->note_id);
  // Content that cannot take the note's id is reported as invalid input, with neither the note nor
  // the row touched.
  if (!text) co_return std::unexpected(notes::failure_of(MarblewickErrorKind::validation, text.error().display()));
  co_return co_await settle(std::move(id), std::move(conflict->note_id), std::move(*text),
                            std::string(manual_resolution));
}

QCoro::Task<CloudResult<models::UpdateResult>> ConflictService::settle(std::string id, std::string note_id,
                                                                       std::string text, std::string resolution) {
  // The upload must come before the mark. If it fails, the row is still unresolved and the
  // resolution can be tried again; in the other order a row could be recorded as resolved while
  // the note never got the text. An error from a later step does not undo the upload.
  auto uploaded = co_await notes_.update_note_content(note_id, std::move(text));
  if (!uploaded) co_return std::unexpected(std::move(uploaded.error()));
  auto marked = co_await mark_resolved(std::move(id), std::move(resolution));
  if (!marked) co_return std::unexpected(std::move(marked.error()));
  // The version is read from the note afterwards, so it is the one the note holds at that moment.
  // This is the last use of `note_id`, hence the move here and the copy for the upload.
  auto note = co_await notes_.fetch_note(std::move(note_id));
  if (!note) co_return std::unexpected(std::move(note.error()));
  co_return new_version_result(note->version_number);
}

QCoro::Task<CloudResult<void>> ConflictService::mark_resolved(std::string id, std::string resolution) {
  notes::MarkResolvedBody body;
  body.resolution = std::move(resolution);
  // The time and the body are fixed before the operation is built, so a repeat after a refused
  // session sends the same `resolved_at`.
  body.resolved_at = notes::now_text(manager_);
  auto mark = sent_each_run(manager_, conditional_mark(id, json::to_string(body)));
  auto marked = co_await manager_.with_valid_session<bool>(std::move(mark));
  if (!marked) co_return std::unexpected(std::move(marked.error()));
  if (!*marked) co_return std::unexpected(conflict_failure(already_resolved));
  co_return CloudResult<void>();
}

QCoro::Task<ConflictList> ConflictService::decrypt_conflicts(ConflictList conflicts) {
  if (!encryption_.is_unlocked()) co_return conflicts;
  // Each conflict is moved out and put back into its own slot, one after another, so the order and
  // the number of conflicts stay as they were given.
  for (auto& conflict : conflicts) conflict = co_await decrypt_conflict(std::move(conflict));
  co_return conflicts;
}

QCoro::Task<ConflictInfo> ConflictService::decrypt_conflict(ConflictInfo conflict) {
  // Asked again for each conflict, since this method is also called directly and the vault can be
  // locked while a list is being worked through; the remaining conflicts then stay as stored.
  if (!encryption_.is_unlocked()) co_return conflict;
  // These pointers reach into `conflict`, which lives in the coroutine's frame across the awaits.
  // It must not be moved or have its base replaced before the loop ends. A missing base is left
  // out and stays missing.
  std::vector<std::string*> texts = {&conflict.local_content, &conflict.remote_content};
  if (conflict.base_content) texts.push_back(&*conflict.base_content);
  for (std::string* text : texts) {
    // Plain markdown is no Base64 and stays as it is.
    if (text->empty() || !security::base64_decode(*text)) continue;
    // Base64 that decodes is only a hint: a note whose whole text is "abcd" decodes as well.
    // Decryption decides, and its failure is dropped on purpose so that such a text is kept
    // unchanged.
    auto opened = co_await encryption_.decrypt(*text);
    if (opened) *text = std::move(*opened);
  }
  co_return conflict;
}

std::expected<std::string, models::MarblewickError> ConflictService::three_way_merge(const ConflictInfo& conflict) {
  // Tests for an absent base, not an empty one: an empty base text still goes into the merge as a
  // common ancestor with no lines.
  if (!conflict.base_content) {
    return std::unexpected(models::MarblewickError{MarblewickErrorKind::conflict, std::string(base_pruned)});
  }
  auto merged = merge::three_way_merge(*conflict.base_content, conflict.local_content, conflict.remote_content);
  if (merged) return std::move(*merged);
  // Overlapping changes are something the user can settle, so they keep the conflict kind and the
  // merge's own text. Any other failure, or a merge conflict that carries no text, is reported as
  // internal.
  if (merged.error().kind() == ErrorKind::MergeConflict && merged.error().text()) {
    return std::unexpected(models::MarblewickError{MarblewickErrorKind::conflict, *merged.error().text()});
  }
  return std::unexpected(models::MarblewickError{MarblewickErrorKind::internal, merged.error().display()});
}

}  // namespace mw::services
