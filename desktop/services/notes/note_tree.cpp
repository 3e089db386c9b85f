// The tree listings and the change sets of the note service.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/supabase/client.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/notes/request_group.hpp"

namespace mw::services {
namespace notes {
namespace {

using supabase::Nulls;
using supabase::Order;
using supabase::PostgrestQuery;

// Rows per page of the full tree; a full first page is always counted.
constexpr std::uint64_t tree_page_size = 1000;

// The rows of `table` every listing but the deletions takes: live rows,
// and of notes only those in sync.
PostgrestQuery live_tree_rows(std::string_view table) {
  auto query = PostgrestQuery().select("*").is("deleted_at", supabase::Is::null);
  if (table == notes_table) query.eq("sync", "true");
  return query;
}

// Page `page` of the whole tree's rows of `table`. The id breaks ties of
// equal names, so that the pages, read apart, neither skip nor repeat rows
// of one name.
template <class Row>
Request<std::vector<Row>> tree_page(std::string_view table, std::uint64_t page) {
  auto query =
      live_tree_rows(table).order("name", Order::ascending, Nulls::last).order("id", Order::ascending, Nulls::last);
  supabase::PostgrestHeaders headers;
  headers.range = supabase::RowRange{.first = page * tree_page_size, .last = (page + 1) * tree_page_size - 1};
  auto send = postgrest("GET", table, std::move(query), std::move(headers));
  return [send = std::move(send),
          what = std::string(table) + " rows"](supabase::SupabaseClient& client) -> CloudResult<std::vector<Row>> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return rows_of<Row>(*reply, what);
  };
}

// The exact number of the whole tree's rows of `table`; none when the
// answer gives no number.
Request<std::optional<std::uint64_t>> tree_count(std::string_view table) {
  supabase::PostgrestHeaders headers;
  headers.prefer.count = supabase::Count::exact;
  auto send = postgrest("HEAD", table, live_tree_rows(table), std::move(headers));
  return [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<std::optional<std::uint64_t>> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    const auto range = reply->header("Content-Range");
    if (!range) return std::optional<std::uint64_t>();
    return supabase::content_range_total(*range);
  };
}

// The children of one folder: its folders, or its notes, by name.
template <class Row>
Request<std::vector<Row>> tree_level_rows(std::string_view table, std::string_view parent_column,
                                          const std::string& parent_id) {
  auto query = live_tree_rows(table).eq(parent_column, parent_id).order("name", Order::ascending, Nulls::last);
  return read_rows<Row>(table, std::move(query), std::string(table) + " rows");
}

// The change listings take the cursor's own instant too: a change in the
// same millisecond as the cursor (the finest the filter's text holds) is
// never lost, and each listing names a row once.
template <class Row>
Request<std::vector<Row>> changed_rows(std::string_view table, models::Date since) {
  auto query =
      live_tree_rows(table).gte("updated_at", time_text(since)).order("updated_at", Order::ascending, Nulls::last);
  return read_rows<Row>(table, std::move(query), std::string(table) + " rows");
}

// Whatever their sync: a note taken out of sync and then deleted is still
// gone from every machine that has it.
Request<std::vector<IdRecord>> deleted_id_rows(std::string_view table, models::Date since) {
  auto query = PostgrestQuery().select("id").gte("deleted_at", time_text(since));
  return read_rows<IdRecord>(table, std::move(query), std::string(table) + " deleted rows");
}

// Appends the rows of `page` whose id is not in `seen` yet, in order.
template <class Row>
void append_unseen_rows(std::vector<Row>& rows, std::unordered_set<std::string>& seen, std::vector<Row> page) {
  for (auto& row : page) {
    if (seen.insert(row.id).second) rows.push_back(std::move(row));
  }
}

template <class Row>
std::vector<Row> rows_once_each(std::vector<Row> rows) {
  std::vector<Row> kept;
  std::unordered_set<std::string> seen;
  append_unseen_rows(kept, seen, std::move(rows));
  return kept;
}

std::vector<models::Note> tree_notes_of(std::vector<NoteRecord> rows, const platform::Clock& clock) {
  std::vector<models::Note> found;
  found.reserve(rows.size());
  for (auto& row : rows) found.push_back(to_note(std::move(row), clock));
  return found;
}

std::vector<models::Directory> tree_directories_of(std::vector<DirectoryRecord> rows, const platform::Clock& clock) {
  std::vector<models::Directory> found;
  found.reserve(rows.size());
  for (auto& row : rows) found.push_back(to_directory(std::move(row), clock));
  return found;
}

std::vector<std::string> tree_ids_of(std::vector<IdRecord> rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (auto& row : rows) ids.push_back(std::move(row.id));
  return ids;
}

// The folders, then the notes.
std::vector<models::TreeItem> tree_items_of(std::vector<DirectoryRecord> directories, std::vector<NoteRecord> notes,
                                            const platform::Clock& clock) {
  std::vector<models::TreeItem> items;
  items.reserve(directories.size() + notes.size());
  for (auto& row : directories) items.push_back(models::TreeItem::directory(to_directory(std::move(row), clock)));
  for (auto& row : notes) items.push_back(models::TreeItem::note(to_note(std::move(row), clock)));
  return items;
}

}  // namespace

// Every row of one kind of the whole tree, each once, in `group`: the first
// page; when it is full, the count; then every further page at once, in
// page order. A count lower than the full first page means rows went
// between the two requests, and those that moved up into the first page's
// range would be in no page: the first page is read again then (once; a
// count still lower is taken as that page's own).
template <class Row>
QCoro::Task<CloudResult<std::vector<Row>>> read_tree_kind(SupabaseClientManager& manager, RequestGroup& group,
                                                          std::string_view table) {
  std::vector<Row> first;
  std::uint64_t total = 0;
  for (bool again = true;; again = false) {
    auto page = co_await manager.on_client(group.guarded(tree_page<Row>(table, 0)));
    group.take(page);
    if (!page) co_return std::unexpected(std::move(page.error()));
    first = std::move(*page);
    if (first.size() < tree_page_size) co_return rows_once_each(std::move(first));
    auto counted = co_await manager.on_client(group.guarded(tree_count(table)));
    group.take(counted);
    if (!counted) co_return std::unexpected(std::move(counted.error()));
    total = counted->value_or(first.size());
    if (total >= first.size() || !again) break;
  }
  total = std::max<std::uint64_t>(total, first.size());

  const std::uint64_t pages = (total + tree_page_size - 1) / tree_page_size;
  std::vector<QCoro::Task<CloudResult<std::vector<Row>>>> later;
  for (std::uint64_t page = 1; page < pages; ++page) {
    later.push_back(manager.on_client(group.guarded(tree_page<Row>(table, page))));
  }
  std::vector<Row> rows;
  std::unordered_set<std::string> seen;
  append_unseen_rows(rows, seen, std::move(first));
  for (auto& task : later) {
    auto page = co_await task;
    group.take(page);
    if (page && !group.failure()) append_unseen_rows(rows, seen, std::move(*page));
  }
  if (group.failure()) co_return std::unexpected(*group.failure());
  co_return rows;
}

}  // namespace notes

QCoro::Task<CloudResult<std::vector<models::TreeItem>>> NoteService::fetch_tree_items(std::string parent_id) {
  auto directories = co_await manager_.on_client(
      notes::tree_level_rows<notes::DirectoryRecord>(notes::directories_table, "parent_id", parent_id));
  if (!directories) co_return std::unexpected(std::move(directories.error()));
  auto found = co_await manager_.on_client(
      notes::tree_level_rows<notes::NoteRecord>(notes::notes_table, "directory_id", parent_id));
  if (!found) co_return std::unexpected(std::move(found.error()));
  co_return notes::tree_items_of(std::move(*directories), std::move(*found), manager_.clock());
}

QCoro::Task<CloudResult<std::vector<models::TreeItem>>> NoteService::fetch_full_tree() {
  notes::RequestGroup group;
  auto directory_listing = notes::read_tree_kind<notes::DirectoryRecord>(manager_, group, notes::directories_table);
  auto note_listing = notes::read_tree_kind<notes::NoteRecord>(manager_, group, notes::notes_table);
  auto directories = co_await directory_listing;
  auto found = co_await note_listing;
  if (group.failure()) co_return std::unexpected(*group.failure());
  if (!directories) co_return std::unexpected(std::move(directories.error()));
  if (!found) co_return std::unexpected(std::move(found.error()));
  co_return notes::tree_items_of(std::move(*directories), std::move(*found), manager_.clock());
}

QCoro::Task<CloudResult<NoteService::ChangeSet>> NoteService::fetch_changes(models::Date since) {
  notes::RequestGroup group;
  auto notes_task =
      manager_.on_client(group.guarded(notes::changed_rows<notes::NoteRecord>(notes::notes_table, since)));
  auto directories_task =
      manager_.on_client(group.guarded(notes::changed_rows<notes::DirectoryRecord>(notes::directories_table, since)));
  auto deleted_notes_task = manager_.on_client(group.guarded(notes::deleted_id_rows(notes::notes_table, since)));
  auto deleted_directories_task =
      manager_.on_client(group.guarded(notes::deleted_id_rows(notes::directories_table, since)));
  auto changed_notes = co_await notes_task;
  group.take(changed_notes);
  auto changed_directories = co_await directories_task;
  group.take(changed_directories);
  auto deleted_notes = co_await deleted_notes_task;
  group.take(deleted_notes);
  auto deleted_directories = co_await deleted_directories_task;
  group.take(deleted_directories);
  if (group.failure()) co_return std::unexpected(*group.failure());

  ChangeSet changes;
  changes.notes = notes::tree_notes_of(notes::rows_once_each(std::move(*changed_notes)), manager_.clock());
  changes.directories =
      notes::tree_directories_of(notes::rows_once_each(std::move(*changed_directories)), manager_.clock());
  changes.deleted_note_ids = notes::tree_ids_of(notes::rows_once_each(std::move(*deleted_notes)));
  changes.deleted_directory_ids = notes::tree_ids_of(notes::rows_once_each(std::move(*deleted_directories)));
  co_return changes;
}

QCoro::Task<CloudResult<std::vector<models::Note>>> NoteService::fetch_notes_updated(models::Date since) {
  auto rows = co_await manager_.on_client(notes::changed_rows<notes::NoteRecord>(notes::notes_table, since));
  if (!rows) co_return std::unexpected(std::move(rows.error()));
  co_return notes::tree_notes_of(notes::rows_once_each(std::move(*rows)), manager_.clock());
}

QCoro::Task<CloudResult<std::vector<std::string>>> NoteService::fetch_deleted_note_ids(models::Date since) {
  auto rows = co_await manager_.on_client(notes::deleted_id_rows(notes::notes_table, since));
  if (!rows) co_return std::unexpected(std::move(rows.error()));
  co_return notes::tree_ids_of(notes::rows_once_each(std::move(*rows)));
}

QCoro::Task<CloudResult<std::vector<models::Directory>>> NoteService::fetch_directories_updated(models::Date since) {
  auto rows = co_await manager_.on_client(notes::changed_rows<notes::DirectoryRecord>(notes::directories_table, since));
  if (!rows) co_return std::unexpected(std::move(rows.error()));
  co_return notes::tree_directories_of(notes::rows_once_each(std::move(*rows)), manager_.clock());
}

QCoro::Task<CloudResult<std::vector<std::string>>> NoteService::fetch_deleted_directory_ids(models::Date since) {
  auto rows = co_await manager_.on_client(notes::deleted_id_rows(notes::directories_table, since));
  if (!rows) co_return std::unexpected(std::move(rows.error()));
  co_return notes::tree_ids_of(notes::rows_once_each(std::move(*rows)));
}

}  // namespace mw::services
