// What changed since a time: ten reads, one after the other.

#include "core/supabase/client.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/directory_rows.hpp"
#include "core/supabase/rows/label_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {
namespace {

// A "note_tags" row holds the assignment's four texts as they are.
using NoteTagRow = NoteTagAssignment;

// The two overloads let read_as handle both link tables alike. NoteTagRow is an alias of its
// record, so this one hands the row straight back; the other moves the fields across one by one.
NoteTagAssignment to_assignment(NoteTagRow row) { return row; }
NoteWorkspaceAssignment to_assignment(NoteWorkspaceRow row) {
  return NoteWorkspaceAssignment{.note_id = std::move(row.note_id),
                                 .workspace_id = std::move(row.workspace_id),
                                 .assigned_at = std::move(row.assigned_at),
                                 .updated_at = std::move(row.updated_at)};
}

// The rows of one read as records, in reply order; a refused status fails
// with "fetch <table> failed: <status>", a row that does not decode with
// Network.
template <class Row, class Record>
Result<std::vector<Record>> read_as(SupabaseClient& client, std::string_view table, const net::FormPairs& query,
                                    Record (*convert)(Row)) {
  // The table name goes into the error text, so a failed sync tells which of its reads was
  // refused.
  auto reply = accepted_quietly(client.get_with_query(table, query), "fetch " + std::string(table) + " failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<Row>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Record> records;
  records.reserve(rows->size());
  // Each row is moved into `convert`, which takes it by value, so `rows` holds only moved-from
  // values afterwards.
  for (Row& row : *rows) records.push_back(convert(std::move(row)));
  return records;
}

// The live rows of a soft-deleting table changed after the filter's time.
template <class Row, class Record>
Result<std::vector<Record>> changed(SupabaseClient& client, std::string_view table, const std::string& after,
                                    Record (*convert)(Row)) {
  // A row that is already soft-deleted is left out here even when its `updated_at` is new;
  // fetch_deleted_ids reports it by id instead.
  return read_as<Row, Record>(client, table, {{"select", "*"}, {"updated_at", after}, {"deleted_at", "is.null"}},
                              convert);
}

// The ids of a table's rows soft-deleted after `since`.
Result<std::vector<std::string>> fetch_deleted_ids(SupabaseClient& client, std::string_view table,
                                                   const std::string& since) {
  // `since` is the bare time and the operator is added here. "gt." is strict, so a row deleted
  // exactly at `since` is not listed.
  auto reply = accepted_quietly(client.get_with_query(table, {{"select", "id"}, {"deleted_at", "gt." + since}}),
                                "fetch deleted " + std::string(table) + " failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto rows = decode_rows<IdOnly>(reply->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<std::string> ids;
  ids.reserve(rows->size());
  for (IdOnly& row : *rows) ids.push_back(std::move(row.id));
  return ids;
}

}  // namespace

// Fills the delta table by table and returns it only when every read has succeeded. The first
// failure drops what was read so far, so a caller never gets a new `sync_timestamp` with part of
// the changes.
Result<SyncDelta> SupabaseClient::sync_since(const ops::SyncSince& request) {
  std::lock_guard lock(mutex_);
  // Checked before any read, so without a valid token the sync ends before the first table is
  // asked for.
  if (auto fresh = ensure_valid_token(); !fresh) return std::unexpected(std::move(fresh.error()));
  SyncDelta delta;
  // Taken before the first read: a row changed meanwhile comes again next time.
  delta.sync_timestamp = now_text();
  // A since of "2024-05-01T00:00:00Z" becomes "gt.2024-05-01T00:00:00Z", the form that `changed`
  // and the link query put into their filters as it is.
  const std::string after = "gt." + request.since;

  auto notes = changed<NoteRow, Note>(*this, "notes", after, to_note);
  if (!notes) return std::unexpected(std::move(notes.error()));
  delta.changed_notes = std::move(*notes);
  auto directories = changed<DirectoryRow, Directory>(*this, "directories", after, to_directory);
  if (!directories) return std::unexpected(std::move(directories.error()));
  delta.changed_directories = std::move(*directories);
  // to_label is a template, so its record type has to be spelled out to get a function pointer for
  // `convert`.
  auto tags = changed<TagRow, TagData>(*this, "tags", after, to_label<TagData>);
  if (!tags) return std::unexpected(std::move(tags.error()));
  delta.changed_tags = std::move(*tags);
  auto workspaces = changed<WorkspaceRow, WorkspaceData>(*this, "workspaces", after, to_label<WorkspaceData>);
  if (!workspaces) return std::unexpected(std::move(workspaces.error()));
  delta.changed_workspaces = std::move(*workspaces);

  // Each pair ties a table to the list its ids go into. The reads follow the ones above, so a row
  // soft-deleted in between can be in both the changed and the deleted list.
  for (auto [table, ids] : {std::pair{"notes", &delta.deleted_note_ids},
                            std::pair{"directories", &delta.deleted_directory_ids},
                            std::pair{"tags", &delta.deleted_tag_ids},
                            std::pair{"workspaces", &delta.deleted_workspace_ids}}) {
    // Takes `request.since` and not `after`: fetch_deleted_ids adds the "gt." itself, and `after`
    // would make it "gt.gt.".
    auto deleted = fetch_deleted_ids(*this, table, request.since);
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    *ids = std::move(*deleted);
  }

  // Both link tables share this query, which has no `deleted_at` filter, so it asks for every link
  // updated after the time.
  const net::FormPairs links{{"select", "*"}, {"updated_at", after}};
  auto note_tags = read_as<NoteTagRow, NoteTagAssignment>(*this, "note_tags", links, to_assignment);
  if (!note_tags) return std::unexpected(std::move(note_tags.error()));
  delta.changed_note_tags = std::move(*note_tags);
  auto note_workspaces =
      read_as<NoteWorkspaceRow, NoteWorkspaceAssignment>(*this, "note_workspaces", links, to_assignment);
  if (!note_workspaces) return std::unexpected(std::move(note_workspaces.error()));
  delta.changed_note_workspaces = std::move(*note_workspaces);
  return delta;
}

}  // namespace mw::supabase
