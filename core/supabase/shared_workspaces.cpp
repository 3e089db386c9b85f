// Workspaces a team shares on the hosted backend, and the notes linked into
// them. The client checks no membership or role here: the server's access
// rules decide which rows a user may see, make, change or delete.

#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/shared_workspace_rows.hpp"

namespace mw::supabase {
namespace {

// The links of one note or workspace, read by the column that names it.
struct LinkSide {
  std::string_view column;
  const std::string& id;
  std::string_view action;
};

// The rows the links name, read with their ids in one "in.(...)" filter
// and then `query` (repeats kept).
struct LinkedTable {
  std::string_view table;
  net::FormPairs query;
  std::string_view action;
};

// The links, then what they name in one request; no links, no second
// request. A linked id that is no UUID fails before it.
template <class Row, class Link>
Result<std::vector<Row>> linked_rows(SupabaseClient& client, const LinkSide& side, std::string Link::*linked,
                                     LinkedTable target) {
  auto filter = id_equals(side.id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto links = success_rows<Link>(
      client.get_with_query("shared_workspace_notes", {{std::string(side.column), *filter}}), side.action);
  if (!links) return std::unexpected(std::move(links.error()));
  if (links->empty()) return std::vector<Row>{};
  std::vector<std::string> ids;
  ids.reserve(links->size());
  for (auto& link : *links) ids.push_back(std::move(link.*linked));
  auto in_list = ids_in(ids);
  if (!in_list) return std::unexpected(std::move(in_list.error()));
  target.query.insert(target.query.begin(), {"id", std::move(*in_list)});
  return success_rows<Row>(client.get_with_query(target.table, target.query), target.action);
}

}  // namespace

Result<SharedWorkspaceData> SupabaseClient::create_shared_workspace(const ops::CreateSharedWorkspace& request) {
  std::lock_guard lock(mutex_);
  auto rows = success_rows<SharedWorkspaceRow>(
      post("shared_workspaces", json::to_string(InsertSharedWorkspaceRequest{.team_id = request.team_id,
                                                                             .name = request.name,
                                                                             .description = request.description,
                                                                             .color = request.color,
                                                                             .icon = request.icon,
                                                                             .created_by = auth_.user_id})),
      "create shared workspace");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::supabase("no workspace returned"));
  return to_shared_workspace(std::move(rows->front()));
}

Result<SharedWorkspaceData> SupabaseClient::fetch_shared_workspace(const ops::FetchSharedWorkspace& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.workspace_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<SharedWorkspaceRow>(get_with_query("shared_workspaces", {{"id", *filter}}),
                                               "fetch shared workspace");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::shared_workspace_not_found(request.workspace_id));
  return to_shared_workspace(std::move(rows->front()));
}

Result<std::vector<SharedWorkspaceData>> SupabaseClient::fetch_team_shared_workspaces(
    const ops::FetchTeamSharedWorkspaces& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.team_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return converted(success_rows<SharedWorkspaceRow>(get_with_query("shared_workspaces", {{"team_id", *filter}}),
                                                    "fetch team shared workspaces"),
                   to_shared_workspace);
}

Result<std::vector<SharedWorkspaceData>> SupabaseClient::fetch_user_shared_workspaces(
    const ops::FetchUserSharedWorkspaces&) {
  std::lock_guard lock(mutex_);
  // No filter: every shared workspace the access rules show this user.
  return converted(success_rows<SharedWorkspaceRow>(get_with_query("shared_workspaces", {{"order", "name.asc"}}),
                                                    "fetch user shared workspaces"),
                   to_shared_workspace);
}

Result<SharedWorkspaceData> SupabaseClient::update_shared_workspace(const ops::UpdateSharedWorkspace& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.workspace_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = patch_returning<SharedWorkspaceRow>(
      "shared_workspaces", {{"id", *filter}},
      json::to_string(UpdateSharedWorkspaceRequest{
          .name = request.name, .description = request.description, .color = request.color, .icon = request.icon}));
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::shared_workspace_not_found(request.workspace_id));
  return to_shared_workspace(std::move(rows->front()));
}

Result<void> SupabaseClient::delete_shared_workspace(const ops::DeleteSharedWorkspace& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.workspace_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // Its links stay for the server to deal with.
  return success_only(remove("shared_workspaces", {{"id", *filter}}), "delete shared workspace");
}

Result<void> SupabaseClient::add_note_to_shared_workspace(const ops::AddNoteToSharedWorkspace& request) {
  std::lock_guard lock(mutex_);
  // The ids go as given: the server decides what a link may name.
  return success_only(
      post("shared_workspace_notes",
           json::to_string(SharedWorkspaceLinkRequest{
               .workspace_id = request.workspace_id, .note_id = request.note_id, .added_by = auth_.user_id})),
      "add note to shared workspace");
}

Result<void> SupabaseClient::remove_note_from_shared_workspace(const ops::RemoveNoteFromSharedWorkspace& request) {
  std::lock_guard lock(mutex_);
  auto workspace = id_equals(request.workspace_id);
  if (!workspace) return std::unexpected(std::move(workspace.error()));
  auto note = id_equals(request.note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  return success_only(remove("shared_workspace_notes", {{"workspace_id", *workspace}, {"note_id", *note}}),
                      "remove note from shared workspace");
}

Result<std::vector<Note>> SupabaseClient::fetch_shared_workspace_notes(const ops::FetchSharedWorkspaceNotes& request) {
  std::lock_guard lock(mutex_);
  // A tombstoned or gone note simply does not come back.
  return converted(
      linked_rows<NoteRow>(*this, {"workspace_id", request.workspace_id, "fetch shared workspace notes"},
                           &SharedWorkspaceNoteMapping::note_id, {"notes", {{"deleted_at", "is.null"}}, "fetch notes"}),
      to_note);
}

Result<std::vector<SharedWorkspaceData>> SupabaseClient::fetch_note_shared_workspaces(
    const ops::FetchNoteSharedWorkspaces& request) {
  std::lock_guard lock(mutex_);
  return converted(linked_rows<SharedWorkspaceRow>(*this, {"note_id", request.note_id, "fetch note shared workspaces"},
                                                   &NoteSharedWorkspaceMapping::workspace_id,
                                                   {"shared_workspaces", {}, "fetch workspaces"}),
                   to_shared_workspace);
}

}  // namespace mw::supabase
