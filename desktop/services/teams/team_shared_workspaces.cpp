/*
 * Reads and writes the workspaces a team shares and the links that put notes in them. The helpers
 * in the unnamed namespace build a Request, which sends nothing until it is called with a client;
 * the service methods check their input, hand the Request to the manager and map what comes back.
 * An id that fails its check turns into a refused Request, so it reaches the caller along the same
 * path as a backend failure. Updates and deletes yield a count of changed rows, which
 * `some_changed` turns into success or notFound.
 */
#include <utility>

#include "core/data/json/json.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"
#include "desktop/services/teams/team_records.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/services/teams/team_support.hpp"

namespace mw::services {
namespace teams {
namespace {

using WorkspaceKind = models::MarblewickErrorKind;
using supabase::PostgrestQuery;

constexpr std::string_view workspace_missing = "Shared workspace not found or you don't have permission";
constexpr std::string_view link_missing = "Note is not in this shared workspace or you don't have permission";

// Create and update both call this before they build a request, so a blank name sends nothing. "
// Plans " gives "Plans"; "   " gives the validation failure. The result is a copy because
// `trimmed` only views the caller's text.
CloudResult<std::string> workspace_name(std::string_view name) {
  const std::string_view trimmed = security::trim_white_space(name);
  if (trimmed.empty()) return std::unexpected(failure_of(WorkspaceKind::validation, "Workspace name cannot be empty"));
  return std::string(trimmed);
}

// Trimmed; nothing left is no description.
std::optional<std::string> workspace_description(const std::optional<std::string>& description) {
  if (!description) return std::nullopt;
  const std::string_view trimmed = security::trim_white_space(*description);
  // Blank text and an absent description end up as the same nullopt, so passing "  " to an update
  // counts as giving no description rather than as a new, empty one.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Uses up the rows: each is moved from as it is converted. Order and number stay as the reply had
// them, so sorting is left to the query.
std::vector<models::SharedWorkspace> workspaces_of(std::vector<SharedWorkspaceRecord>&& rows,
                                                   const platform::Clock& clock) {
  std::vector<models::SharedWorkspace> found;
  found.reserve(rows.size());
  for (auto& row : rows) found.push_back(to_shared_workspace(std::move(row), clock));
  return found;
}

// Takes the query as a Result so that callers can pass on the outcome of `id_eq` or `ids_in`
// unchecked; a failed one is refused here and nothing is sent.
Request<std::vector<models::SharedWorkspace>> workspace_list(Result<PostgrestQuery> query,
                                                             const platform::Clock& clock) {
  if (!query) return refused<std::vector<models::SharedWorkspace>>(query.error());
  // The conversion runs only when the reply is in, long after this function has returned, and
  // holds the clock by reference. The clock must therefore outlive the Request, not just this
  // call; the same goes for the other helpers that take one.
  return converted<std::vector<SharedWorkspaceRecord>, std::vector<models::SharedWorkspace>>(
      notes::read_rows<SharedWorkspaceRecord>(shared_workspaces_table, std::move(*query), "shared workspace rows"),
      [&clock](std::vector<SharedWorkspaceRecord>&& rows) { return workspaces_of(std::move(rows), clock); });
}

Request<models::SharedWorkspace> inserted_workspace(const std::string& team_id, std::string name,
                                                    const std::optional<std::string>& description,
                                                    std::optional<std::string> color, std::optional<std::string> icon,
                                                    const platform::Clock& clock) {
  // The team id travels in the body, not in a filter, so `id_eq` never sees it; it has to be put
  // in canonical form explicitly before it is written.
  auto team = canonical_id(team_id);
  if (!team) return refused<models::SharedWorkspace>(team.error());
  const SharedWorkspaceCreateRequest body{.team_id = std::move(*team),
                                          .name = std::move(name),
                                          .description = workspace_description(description),
                                          .color = std::move(color),
                                          .icon = std::move(icon)};
  // The body becomes JSON text here, while the local still exists. Asking for the row back with
  // all its columns lets the result be built from what the backend stored, not from the arguments.
  return converted<SharedWorkspaceRecord, models::SharedWorkspace>(
      notes::read_object<SharedWorkspaceRecord>("POST", shared_workspaces_table, PostgrestQuery().select("*"),
                                                notes::rows_back(), json::to_string(body), "shared workspace row"),
      [&clock](SharedWorkspaceRecord&& row) { return to_shared_workspace(std::move(row), clock); });
}

Request<models::SharedWorkspace> one_workspace(const std::string& id, const platform::Clock& clock) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  if (!query) return refused<models::SharedWorkspace>(query.error());
  return converted<SharedWorkspaceRecord, models::SharedWorkspace>(
      notes::read_one<SharedWorkspaceRecord>(shared_workspaces_table, std::move(*query), "shared workspace row"),
      [&clock](SharedWorkspaceRecord&& row) { return to_shared_workspace(std::move(row), clock); });
}

// The time is set on every call, so an update with all the optional arguments absent still sends a
// PATCH, one that changes `updated_at` alone. `name` must arrive already trimmed, whereas the
// description is trimmed here.
Request<std::size_t> updated_workspace(const std::string& id, std::optional<std::string> name,
                                       const std::optional<std::string>& description, std::optional<std::string> color,
                                       std::optional<std::string> icon, std::string now) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<std::size_t>(query.error());
  const SharedWorkspaceUpdateRequest body{.name = std::move(name),
                                          .description = workspace_description(description),
                                          .color = std::move(color),
                                          .icon = std::move(icon),
                                          .updated_at = std::move(now)};
  // The count is the number of ids that come back: 1 for a row that was changed, 0 when the filter
  // matched nothing the user may change.
  return changed_rows<IdRow>("PATCH", shared_workspaces_table, std::move(*query), "id", json::to_string(body));
}

Request<std::size_t> deleted_workspace(const std::string& id) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<std::size_t>(query.error());
  return changed_rows<IdRow>("DELETE", shared_workspaces_table, std::move(*query), "id");
}

Request<void> inserted_link(const std::string& workspace_id, const std::string& note_id) {
  // Both ids are checked before the body is built. If both are malformed, the workspace's error is
  // the one reported.
  auto workspace = canonical_id(workspace_id);
  if (!workspace) return refused<void>(workspace.error());
  auto note = canonical_id(note_id);
  if (!note) return refused<void>(note.error());
  const AddNoteRequest body{.workspace_id = std::move(*workspace), .note_id = std::move(*note)};
  // No rows are asked back, unlike in the updates and deletes: the insert either succeeds or fails
  // as a request, so there is no count to judge.
  return notes::reply_unread(
      notes::postgrest("POST", workspace_notes_table, PostgrestQuery(), {}, json::to_string(body)));
}

Request<std::size_t> deleted_link(const std::string& workspace_id, const std::string& note_id) {
  auto query = PostgrestQuery().id_eq("workspace_id", workspace_id);
  if (!query) return refused<std::size_t>(query.error());
  // Both filters are needed to single out one link. With the workspace filter alone, the DELETE
  // would take every note out of the workspace.
  auto both = std::move(*query).id_eq("note_id", note_id);
  if (!both) return refused<std::size_t>(both.error());
  // A link is known by its two ids together, so both key columns are asked back; the list must
  // match the fields `WorkspaceNoteKeyRow` reads.
  return changed_rows<WorkspaceNoteKeyRow>("DELETE", workspace_notes_table, std::move(*both), "workspace_id,note_id");
}

std::vector<std::string> note_ids_of(std::vector<NoteRef>&& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (auto& row : rows) ids.push_back(std::move(row.note_id));
  return ids;
}

Request<std::vector<std::string>> linked_note_ids(const std::string& workspace_id) {
  auto query = PostgrestQuery().select("note_id").id_eq("workspace_id", workspace_id);
  if (!query) return refused<std::vector<std::string>>(query.error());
  return converted<std::vector<NoteRef>, std::vector<std::string>>(
      notes::read_rows<NoteRef>(workspace_notes_table, std::move(*query), "shared workspace note rows"),
      [](std::vector<NoteRef>&& rows) { return note_ids_of(std::move(rows)); });
}

// The note's links, then, with the same client, the workspaces they name
// (repeats kept); no links, no second request.
Request<std::vector<models::SharedWorkspace>> workspaces_holding(const std::string& note_id,
                                                                 const platform::Clock& clock) {
  auto query = PostgrestQuery().select("workspace_id").id_eq("note_id", note_id);
  if (!query) return refused<std::vector<models::SharedWorkspace>>(query.error());
  auto links =
      notes::read_rows<SharedWorkspaceNoteRef>(workspace_notes_table, std::move(*query), "shared workspace note rows");
  // The Request owns the first read and does not consume it when called, so it can be run
  // repeatedly. Each run makes both reads afresh: if the second fails on the network, a retry
  // begins again with the links.
  return [links = std::move(links),
          &clock](supabase::SupabaseClient& client) -> CloudResult<std::vector<models::SharedWorkspace>> {
    auto found = links(client);
    if (!found) return std::unexpected(std::move(found.error()));
    // A note that is in no workspace is an ordinary success with an empty list, not notFound.
    if (found->empty()) return std::vector<models::SharedWorkspace>{};
    std::vector<std::string> ids;
    ids.reserve(found->size());
    for (auto& link : *found) ids.push_back(std::move(link.workspace_id));
    // This query can only be built here, since its ids come from the first reply. Links naming A,
    // B and A give the filter A, B, A, yet a matching row comes back once, so the result holds A
    // and B at most.
    return workspace_list(PostgrestQuery().select("*").ids_in("id", ids), clock)(client);
  };
}

}  // namespace
}  // namespace teams

QCoro::Task<CloudResult<models::SharedWorkspace>> CloudTeamService::create_shared_workspace(
    std::string team_id, std::string name, std::optional<std::string> description, std::optional<std::string> color,
    std::optional<std::string> icon) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto trimmed = teams::workspace_name(name);
  if (!trimmed) co_return std::unexpected(std::move(trimmed.error()));
  auto workspace = co_await manager_.on_client<models::SharedWorkspace>(teams::inserted_workspace(
      team_id, std::move(*trimmed), description, std::move(color), std::move(icon), manager_.clock()));
  // Failures of the request are reworded as a failed create of a shared workspace; the name's
  // validation failure above has already left unchanged.
  if (!workspace) co_return std::unexpected(notes::write_failure(workspace.error(), "shared workspace", "create"));
  co_return workspace;
}

QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> CloudTeamService::fetch_shared_workspaces(
    std::string team_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto query = supabase::PostgrestQuery().select("*").id_eq("team_id", team_id);
  // Ordering applies only to a query that was built. A failed one is passed on as it is, and
  // `workspace_list` refuses it.
  if (query) query->order("name", supabase::Order::ascending, supabase::Nulls::last);
  co_return co_await manager_.on_client<std::vector<models::SharedWorkspace>>(
      teams::workspace_list(std::move(query), manager_.clock()));
}

QCoro::Task<CloudResult<models::SharedWorkspace>> CloudTeamService::fetch_shared_workspace(std::string id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto workspace = co_await manager_.on_client<models::SharedWorkspace>(teams::one_workspace(id, manager_.clock()));
  // `id` is still intact here because `one_workspace` takes it by reference; the mapping needs it
  // along with the error.
  if (!workspace) co_return std::unexpected(notes::fetch_failure(workspace.error(), "shared workspace", id));
  co_return workspace;
}

QCoro::Task<CloudResult<void>> CloudTeamService::update_shared_workspace(std::string id,
                                                                         std::optional<std::string> name,
                                                                         std::optional<std::string> description,
                                                                         std::optional<std::string> color,
                                                                         std::optional<std::string> icon) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  // Stays empty when no name is given, which leaves the stored name alone. A name that is given
  // but blank ends the call with a failure, while a blank description is merely dropped.
  std::optional<std::string> new_name;
  if (name) {
    auto trimmed = teams::workspace_name(*name);
    if (!trimmed) co_return std::unexpected(std::move(trimmed.error()));
    new_name = std::move(*trimmed);
  }
  // The body is built outside the coroutine's frame (GCC 12 mishandles
  // aggregate temporaries there).
  auto changed = co_await manager_.on_client<std::size_t>(
      teams::updated_workspace(id, std::move(new_name), description, std::move(color), std::move(icon),
                               date_formatting::now_string(manager_.clock())));
  // A failed request keeps its own error; only a successful reply with a count of 0 becomes
  // notFound with this message.
  co_return teams::some_changed(changed, std::string(teams::workspace_missing));
}

QCoro::Task<CloudResult<void>> CloudTeamService::delete_shared_workspace(std::string id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto changed = co_await manager_.on_client<std::size_t>(teams::deleted_workspace(id));
  co_return teams::some_changed(changed, std::string(teams::workspace_missing));
}

QCoro::Task<CloudResult<void>> CloudTeamService::add_note_to_shared_workspace(std::string workspace_id,
                                                                              std::string note_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  // The failure goes out as it came, without the rewording `create_shared_workspace` applies.
  co_return co_await manager_.on_client<void>(teams::inserted_link(workspace_id, note_id));
}

QCoro::Task<CloudResult<void>> CloudTeamService::remove_note_from_shared_workspace(std::string workspace_id,
                                                                                   std::string note_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto changed = co_await manager_.on_client<std::size_t>(teams::deleted_link(workspace_id, note_id));
  co_return teams::some_changed(changed, std::string(teams::link_missing));
}

QCoro::Task<CloudResult<std::vector<std::string>>> CloudTeamService::fetch_shared_workspace_note_ids(
    std::string workspace_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  co_return co_await manager_.on_client<std::vector<std::string>>(teams::linked_note_ids(workspace_id));
}

QCoro::Task<CloudResult<std::vector<models::Note>>> CloudTeamService::fetch_shared_workspace_notes(
    std::string workspace_id) {
  // The configuration check happens inside this call, so it is not repeated. Any failure of the
  // link read returns before the note service is asked.
  auto ids = co_await fetch_shared_workspace_note_ids(std::move(workspace_id));
  if (!ids) co_return std::unexpected(std::move(ids.error()));
  co_return co_await notes_.fetch_notes_by_ids(std::move(*ids));
}

QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> CloudTeamService::fetch_shared_workspaces_for_note(
    std::string note_id) {
  // Repeating is harmless because the Request only reads. It is built once, with the note id
  // checked at that point, and then sent anew on each run.
  co_return co_await manager_.with_retry<std::vector<models::SharedWorkspace>>(
      3, sent_each_run<std::vector<models::SharedWorkspace>>(manager_,
                                                             teams::workspaces_holding(note_id, manager_.clock())));
}

}  // namespace mw::services
