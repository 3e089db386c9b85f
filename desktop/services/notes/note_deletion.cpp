#include <functional>
#include <string>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/notes/note_support.hpp"

namespace mw::services {
namespace {

using supabase::PostgrestQuery;

std::string deleted_at_text(std::optional<std::string> deleted_at) {
  notes::DeletedAtBody body;
  body.deleted_at = std::move(deleted_at);
  return json::to_string(body);
}

// A PATCH of the note with `id` whose answer is not read; `extra` are
// filters of our own beside the id.
Request<void> patch_note_rows(const std::string& id, net::FormPairs extra, std::string body) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<void>(query.error());
  net::FormPairs filters = std::move(*query).pairs();
  for (auto& pair : extra) filters.push_back(std::move(pair));
  return [filters = std::move(filters), body = std::move(body)](supabase::SupabaseClient& client) -> CloudResult<void> {
    return done(client.send_postgrest("PATCH", notes::notes_table, filters, notes::rows_back(), body));
  };
}

// Only a live note is stamped, so a second deletion keeps the first time.
SupabaseClientManager::Operation<void> note_deletion(SupabaseClientManager& manager, std::string id) {
  return [&manager, id = std::move(id)]() {
    return manager.on_client(
        patch_note_rows(id, {{"deleted_at", "is.null"}}, deleted_at_text(notes::now_text(manager))));
  };
}

// Only a deleted note is written: the backend stamps "updated_at" on every
// row an update touches, so restoring a live note by its id alone would
// mark it changed for every device.
SupabaseClientManager::Operation<void> note_restore(SupabaseClientManager& manager, std::string id) {
  return [&manager, id = std::move(id)]() {
    return manager.on_client(patch_note_rows(id, {{"deleted_at", "not.is.null"}}, deleted_at_text(std::nullopt)));
  };
}

// A directory procedure whose answer is not read.
SupabaseClientManager::Operation<void> directory_procedure(SupabaseClientManager& manager, std::string name,
                                                           const std::string& id) {
  notes::DirectoryIdParams params;
  params.dir_id = id;
  Request<void> request = [name = std::move(name),
                           params = json::to_string(params)](supabase::SupabaseClient& client) -> CloudResult<void> {
    return done(client.post_rpc(name, params));
  };
  return sent_each_run(manager, std::move(request));
}

}  // namespace

QCoro::Task<CloudResult<void>> NoteService::delete_note(std::string id) {
  co_return co_await manager_.with_retry(3, note_deletion(manager_, std::move(id)));
}

QCoro::Task<CloudResult<void>> NoteService::restore_note(std::string id) {
  co_return co_await manager_.with_retry(3, note_restore(manager_, std::move(id)));
}

QCoro::Task<CloudResult<void>> NoteService::delete_directory(std::string id) {
  co_return co_await manager_.with_retry(3, directory_procedure(manager_, "soft_delete_directory", id));
}

QCoro::Task<CloudResult<void>> NoteService::restore_directory(std::string id) {
  co_return co_await manager_.with_retry(3, directory_procedure(manager_, "restore_directory", id));
}

QCoro::Task<CloudResult<void>> NoteService::permanently_delete_directory(std::string id) {
  co_return co_await manager_.with_retry(3, directory_procedure(manager_, "permanent_delete_directory", id));
}

}  // namespace mw::services
