/*
 * Reads notes, directories, label links, versions and conflicts from the backend under mutex_,
 * either with one filtered request or page by page. The paged reads go through read_all_pages,
 * which gathers the rows in memory, so one failed page discards the pages before it. The reads of
 * the user's own rows first build a user_id filter from the session and stop without a request
 * when nobody is signed in. The lock is held across all pages of a read, so other calls that need
 * mutex_ wait until the last page is in.
 */
#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/shared_workspace_rows.hpp"
#include "core/supabase/rows/sync_rows.hpp"

namespace mw::supabase {

namespace {

// Every row of `table`, page after page in a fixed order, until a page
// comes back empty: a server that caps its replies below `page_size` still
// gives every row, the next page starting where the last one ended.
template <class Row>
Result<std::vector<Row>> read_all_pages(SupabaseClient& client, std::string_view table, std::string_view select,
                                        std::string_view order, std::size_t page_size, std::string_view action,
                                        const net::FormPairs& filters = {}) {
  // A limit of 0 would ask for no rows, and the empty page would end the loop as if the table were
  // empty.
  if (page_size == 0) page_size = 1;
  std::vector<Row> all;
  for (std::size_t offset = 0;;) {
    // Copied afresh for each page: appending to one shared list would send the earlier limits and
    // offsets again.
    net::FormPairs query = filters;
    query.insert(query.end(), {{"select", std::string(select)},
                               {"order", std::string(order)},
                               {"limit", std::to_string(page_size)},
                               {"offset", std::to_string(offset)}});
    auto page = success_rows<Row>(client.get_with_query(table, query), action);
    if (!page) return std::unexpected(std::move(page.error()));
    if (page->empty()) return all;
    // Advances by the rows received, not by page_size. With page_size 1000 and a server cap of
    // 400, a table of 900 rows is read at offsets 0, 400 and 800, and the empty page at 900 ends
    // the loop. A short page is therefore no sign of the end, and a complete read costs one extra
    // request. `order` must settle every tie, or rows could change places between pages and be
    // missed or repeated.
    offset += page->size();
    all.insert(all.end(), std::make_move_iterator(page->begin()), std::make_move_iterator(page->end()));
  }
}

}  // namespace

// Gives nullopt rather than an error when no live note has this id, so a tombstoned note reads the
// same as an absent one.
Result<std::optional<std::string>> SupabaseClient::fetch_note_content_hash(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<HashRow>(
      get_with_query("notes", {{"id", *filter}, {"select", "content_hash"}, {"deleted_at", "is.null"}}),
      "fetch note content hash");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::nullopt;
  return std::move(rows->front().content_hash);
}

// The mirror of the hash read: only a tombstoned row matches, so nullopt covers both a live note
// and an id with no visible row.
Result<std::optional<std::string>> SupabaseClient::fetch_note_deleted_at(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<DeletedAtRow>(
      get_with_query("notes", {{"id", *filter}, {"select", "deleted_at"}, {"deleted_at", "not.is.null"}}),
      "fetch note tombstone");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::nullopt;
  return std::move(rows->front().deleted_at);
}

// Unlike the two reads above, a missing or tombstoned note is a not_found error here, as there is
// no state to hand back.
Result<NoteUploadState> SupabaseClient::fetch_note_upload_state(std::string_view note_id) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<NoteUploadState>(
      get_with_query("notes",
                     {{"id", *filter}, {"select", "version_number,is_encrypted"}, {"deleted_at", "is.null"}}),
      "fetch note version number");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::not_found("note " + std::string(note_id)));
  return rows->front();
}

// Sends no deleted_at filter, so tombstoned notes are listed too, and the caller tells them apart
// by that column.
Result<std::vector<NoteSyncState>> SupabaseClient::list_note_sync_states(std::size_t page_size) {
  std::lock_guard lock(mutex_);
  return read_all_pages<NoteSyncState>(*this, "notes",
                                       "id,version_number,content_hash,sync,is_encrypted,alias,deleted_at", "id.asc",
                                       page_size, "list note states");
}

Result<std::vector<std::string>> SupabaseClient::list_deleted_directory_ids(std::size_t page_size) {
  std::lock_guard lock(mutex_);
  auto rows = read_all_pages<IdOnly>(*this, "directories", "id", "id.asc", page_size, "list deleted directories",
                                    {{"deleted_at", "not.is.null"}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<std::string> ids;
  ids.reserve(rows->size());
  for (auto& row : *rows) ids.push_back(std::move(row.id));
  return ids;
}

// LabelKind<Record> supplies the link table and the name of its id column. A note can have several
// links, so ordering by note_id alone would leave ties between pages; the second column settles
// them.
template <class Record>
Result<std::vector<NoteLabelLink<Record>>> SupabaseClient::list_note_label_links(std::size_t page_size) {
  std::lock_guard lock(mutex_);
  const std::string id_column(LabelKind<Record>::id_column);
  return read_all_pages<NoteLabelLink<Record>>(*this, LabelKind<Record>::links, "note_id," + id_column,
                                               "note_id.asc," + id_column + ".asc", page_size,
                                               "list " + std::string(LabelKind<Record>::links));
}

// The template body lives in this source file, so other files can link only against the kinds
// instantiated here. A further Record needs its own line.
template Result<std::vector<NoteLabelLink<TagData>>> SupabaseClient::list_note_label_links<TagData>(std::size_t);
template Result<std::vector<NoteLabelLink<WorkspaceData>>> SupabaseClient::list_note_label_links<WorkspaceData>(
    std::size_t);

}  // namespace mw::supabase

namespace mw::supabase {
namespace {

// The filter of the session user's own rows.
Result<net::FormPairs> own_rows(const SupabaseClient& client) {
  // The id comes from the session and not from a parameter, so callers cannot ask for another
  // user's rows by mistake.
  auto user = client.user_id();
  if (!user) return std::unexpected(Error::not_authenticated());
  auto owner = id_equals(*user);
  if (!owner) return std::unexpected(std::move(owner.error()));
  return net::FormPairs{{"user_id", std::move(*owner)}};
}

// Joins the owner filter with `more` and pages by id, so `table` needs both a user_id and an id
// column.
template <class Row>
Result<std::vector<Row>> own_pages(SupabaseClient& client, std::string_view table, std::string_view select,
                                   std::size_t page_size, std::string_view action,
                                   net::FormPairs more = {}) {
  auto filters = own_rows(client);
  if (!filters) return std::unexpected(std::move(filters.error()));
  filters->insert(filters->end(), more.begin(), more.end());
  return read_all_pages<Row>(client, table, select, "id.asc", page_size, action, *filters);
}

}  // namespace

// Tombstoned notes come too, with deleted_at set, because no filter leaves them out.
Result<std::vector<AccountNoteText>> SupabaseClient::list_own_note_texts(std::size_t page_size) {
  std::lock_guard lock(mutex_);
  return own_pages<AccountNoteText>(*this, "notes", "id,version_number,content,is_encrypted,deleted_at", page_size,
                                    "list own note texts");
}

Result<std::vector<VersionText>> SupabaseClient::list_own_version_texts(std::size_t page_size) {
  std::lock_guard lock(mutex_);
  return own_pages<VersionText>(*this, "note_versions", "id,content", page_size, "list own version texts");
}

Result<std::vector<ConflictTexts>> SupabaseClient::list_own_conflict_texts(std::size_t page_size) {
  std::lock_guard lock(mutex_);
  return own_pages<ConflictTexts>(*this, "conflicts", "id,base_content,local_content,remote_content,note_id",
                                  page_size, "list own conflict texts");
}

// Asks for one id at most, since a single row settles the answer. A tombstoned note counts as
// well, as deleted_at is not filtered.
Result<bool> SupabaseClient::has_own_sealed_note() {
  std::lock_guard lock(mutex_);
  auto filters = own_rows(*this);
  if (!filters) return std::unexpected(std::move(filters.error()));
  filters->insert(filters->end(), {{"is_encrypted", "eq.true"}, {"select", "id"}, {"limit", "1"}});
  auto rows = success_rows<IdOnly>(get_with_query("notes", *filters), "find a sealed note");
  if (!rows) return std::unexpected(std::move(rows.error()));
  return !rows->empty();
}

// Takes no lock itself because the listing does. The count costs that whole listing, with all its
// pages and batches.
Result<std::size_t> SupabaseClient::count_own_shared_notes() {
  auto ids = list_own_shared_note_ids();
  if (!ids) return std::unexpected(std::move(ids.error()));
  return ids->size();
}

// Works in two steps: gather the note ids of all visible links, then ask the notes table which of
// them are live and belong to the user. Without links the second step sends nothing and the list
// is empty.
Result<std::vector<std::string>> SupabaseClient::list_own_shared_note_ids() {
  std::lock_guard lock(mutex_);
  auto filters = own_rows(*this);
  if (!filters) return std::unexpected(std::move(filters.error()));
  auto links = read_all_pages<SharedWorkspaceNoteMapping>(*this, "shared_workspace_notes", "note_id",
                                                          "workspace_id.asc,note_id.asc", 1000,
                                                          "list shared workspace notes");
  if (!links) return std::unexpected(std::move(links.error()));
  std::vector<std::string> ids;
  ids.reserve(links->size());
  for (auto& link : *links) ids.push_back(std::move(link.note_id));
  // Sorting must come first, as unique drops only neighbouring repeats. A note linked into two
  // workspaces, as in c, a, c, becomes a, c, c and then a, c.
  std::ranges::sort(ids);
  ids.erase(std::ranges::unique(ids).begin(), ids.end());
  // The links name team members' notes too: only the user's own count.
  constexpr std::size_t batch = 100;
  std::vector<std::string> own;
  // Bounds the length of each id filter: 250 ids go out as 100, 100 and 50, the min keeping the
  // last span inside the list. A failed batch fails the whole call.
  for (std::size_t at = 0; at < ids.size(); at += batch) {
    auto in_list = ids_in(std::span(ids).subspan(at, std::min(batch, ids.size() - at)));
    if (!in_list) return std::unexpected(std::move(in_list.error()));
    net::FormPairs query = *filters;
    query.insert(query.end(), {{"id", std::move(*in_list)}, {"deleted_at", "is.null"}, {"select", "id"}});
    auto rows = success_rows<IdOnly>(get_with_query("notes", query), "list own shared notes");
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (auto& row : *rows) own.push_back(std::move(row.id));
  }
  // Rows within a batch arrive in no requested order, so the joined list is sorted once at the
  // end.
  std::ranges::sort(own);
  return own;
}

}  // namespace mw::supabase
