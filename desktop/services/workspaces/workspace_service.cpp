/*
 * Carries out the workspace operations in two layers: a function in the inner namespace builds a
 * Request, a callable that takes the client, and a WorkspaceService coroutine hands it to the
 * manager, which decides how often it runs. Ids are checked while the request is built, and a bad
 * one gives a refused request, so its error comes back through the same path as a failed send.
 * Because a request may run more than once, its callable keeps what it needs and must not use it
 * up. Updates and removals ask for the changed rows, since PostgREST also answers a filter that
 * matched nothing with success.
 */
#include "desktop/services/workspaces/workspace_service.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "core/text/utf8.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"
#include "desktop/services/workspaces/workspace_records.hpp"

namespace mw::services {
namespace workspaces {
namespace {

using Kind = models::MarblewickErrorKind;
using supabase::PostgrestHeaders;
using supabase::PostgrestQuery;

// Names the kind of thing in the errors of fetch_workspace and create_workspace.
constexpr std::string_view workspace_entity = "workspace";
// Counts the tries after the first: with the waits of 1, 2 and 4 s, an operation is sent up to
// four times and waits 7 s in all.
constexpr int workspace_network_retries = 3;
// One text for two cases, because the backend answers both a missing row and a forbidden one with
// an empty list.
constexpr std::string_view workspace_unchanged = "Workspace not found or you don't have permission";
constexpr std::string_view link_unchanged = "Note is not in this workspace or you don't have permission";

// This order is the database's. merged_by_name sorts again under the user's locale, so the same
// workspaces can come in another order there.
PostgrestQuery all_workspaces_by_name() {
  return PostgrestQuery().select("*").order("name", supabase::Order::ascending, supabase::Nulls::last);
}

// Shared by the full list, the workspaces of one note and the note associations. The query must
// select every key that WorkspaceRecord requires, or the whole answer fails to read.
Request<std::vector<models::Workspace>> workspace_list(PostgrestQuery query) {
  return converted<std::vector<WorkspaceRecord>, std::vector<models::Workspace>>(
      notes::read_rows<WorkspaceRecord>(workspaces_table, std::move(query), "workspace rows"), &to_workspaces);
}

Request<models::Workspace> one_workspace(const std::string& id) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  // id_eq gives an error and no query when it refuses the id, so this check has to come before the
  // query is dereferenced.
  if (!query) return refused<models::Workspace>(query.error());
  return converted<WorkspaceRecord, models::Workspace>(
      notes::read_one<WorkspaceRecord>(workspaces_table, std::move(*query), "workspace row"),
      [](WorkspaceRecord&& row) { return to_workspace(std::move(row)); });
}

Request<std::optional<models::Workspace>> workspace_named(std::string name) {
  // ilike ignores letter case but reads wildcards, hence the escaped pattern. The name is needed
  // again for the limit and for the comparison, so it is not moved away here.
  auto query = PostgrestQuery()
                   .select("*")
                   .ilike("name", notes::literal_name_pattern(name))
                   .is("deleted_at", supabase::Is::null);
  // With a stand-in for `*`, the first match may be another name.
  if (name.find('*') == std::string::npos) query.limit(1);
  // The reply is read as a list even when limited to one row, so that no match is an empty
  // optional and not an error.
  return converted<std::vector<WorkspaceRecord>, std::optional<models::Workspace>>(
      notes::read_rows<WorkspaceRecord>(workspaces_table, std::move(query), "workspace rows"),
      [wanted = utf8::lower_case(name)](std::vector<WorkspaceRecord>&& rows) -> std::optional<models::Workspace> {
        // The match is decided here, not by the backend: both names must lower-case to the same
        // text, as "Work" and "WORK" both become "work". For "a*b" the pattern may also bring
        // "axb", which fails this comparison and is passed over.
        const auto found = std::ranges::find_if(
            rows, [&wanted](const WorkspaceRecord& row) { return utf8::lower_case(row.name) == wanted; });
        if (found == rows.end()) return std::nullopt;
        return to_workspace(std::move(*found));
      });
}

// The bodies stay out of the coroutines' frames (GCC 12 refuses internal
// types there).
Request<models::Workspace> inserted_workspace(std::string name, std::optional<std::string> description,
                                              std::optional<std::string> color, std::optional<std::string> icon) {
  // The body is turned into text once, while the request is built, so each run sends the same
  // bytes. It holds no id; the returned row supplies that.
  const CreateRequest body{.name = std::move(name),
                           .description = std::move(description),
                           .color = std::move(color),
                           .icon = std::move(icon)};
  return converted<WorkspaceRecord, models::Workspace>(
      notes::read_object<WorkspaceRecord>("POST", workspaces_table, PostgrestQuery().select("*"), notes::rows_back(),
                                          json::to_string(body), "workspace row"),
      [](WorkspaceRecord&& row) { return to_workspace(std::move(row)); });
}

// `send`, whose reply lists the rows it changed by their key: none is
// `unchanged`, as notFound.
template <class KeyRow>
Request<void> changing_a_row(Request<net::HttpResponse> send, std::string_view what, std::string_view unchanged) {
  // The texts are copied into the callable, because it runs after this function has returned and
  // the views might by then point at nothing.
  return [send = std::move(send), what = std::string(what),
          unchanged = std::string(unchanged)](supabase::SupabaseClient& client) -> CloudResult<void> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // KeyRow has to match the column the query selects: ChangedIdRecord goes with "id",
    // NoteIdRecord with "note_id". With another column the required key would be missing and a
    // change that succeeded would be reported as a failure.
    auto rows = rows_of<KeyRow>(*reply, what);
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::unexpected(notes::failure_of(Kind::notFound, unchanged));
    return {};
  };
}

// Unlike the insert, this builds its body text inside the callable, because the time in it differs
// from run to run. The manager is held by reference for its clock and must outlive the request.
Request<void> updated_workspace(const SupabaseClientManager& manager, const std::string& id, std::string name,
                                std::optional<std::string> description, std::optional<std::string> color,
                                std::optional<std::string> icon) {
  auto query = PostgrestQuery().select("id").id_eq("id", id);
  if (!query) return refused<void>(query.error());
  return [&manager, query = std::move(*query),
          body = UpdateRequest{.name = std::move(name),
                               .description = std::move(description),
                               .color = std::move(color),
                               .icon = std::move(icon),
                               .updated_at = {}}](supabase::SupabaseClient& client) mutable -> CloudResult<void> {
    // Stamped when this run starts, not when the first did.
    body.updated_at = date_formatting::now_string(manager.clock());
    // The query is copied, not moved, so that a second run still has its filter.
    auto send = notes::postgrest("PATCH", workspaces_table, query, notes::rows_back(), json::to_string(body));
    // Wrapped and run on the spot: the inner request lives for this one run only.
    return changing_a_row<ChangedIdRecord>(std::move(send), "updated workspace ids", workspace_unchanged)(client);
  };
}

// Selecting "id" and asking for the rows back makes the DELETE answer with the keys it removed,
// which changing_a_row then counts.
Request<void> deleted_workspace(const std::string& id) {
  auto query = PostgrestQuery().select("id").id_eq("id", id);
  if (!query) return refused<void>(query.error());
  return changing_a_row<ChangedIdRecord>(
      notes::postgrest("DELETE", workspaces_table, std::move(*query), notes::rows_back()), "deleted workspace ids",
      workspace_unchanged);
}

Request<std::vector<std::string>> note_ids_in(const std::string& workspace_id) {
  auto query = PostgrestQuery().select("note_id").id_eq("workspace_id", workspace_id);
  if (!query) return refused<std::vector<std::string>>(query.error());
  // An unknown workspace and one without notes both give an empty list here, not an error.
  return converted<std::vector<NoteIdRecord>, std::vector<std::string>>(
      notes::read_rows<NoteIdRecord>(note_workspaces_table, std::move(*query), "note workspace rows"),
      [](std::vector<NoteIdRecord>&& rows) {
        std::vector<std::string> ids;
        ids.reserve(rows.size());
        for (auto& row : rows) ids.push_back(std::move(row.note_id));
        return ids;
      });
}

// Takes two requests, because the second needs the ids that the first returns. Both sit in one
// callable, so a retry starts again from the links and does not reuse ids from a failed run.
Request<std::vector<models::Workspace>> workspaces_of_note(const std::string& note_id) {
  auto query = PostgrestQuery().select("workspace_id").id_eq("note_id", note_id);
  if (!query) return refused<std::vector<models::Workspace>>(query.error());
  return [links = notes::read_rows<WorkspaceIdRecord>(note_workspaces_table, std::move(*query), "note workspace rows")](
             supabase::SupabaseClient& client) -> CloudResult<std::vector<models::Workspace>> {
    auto found = links(client);
    if (!found) return std::unexpected(std::move(found.error()));
    // A note without links is done here; there are no ids to build the second query from.
    if (found->empty()) return std::vector<models::Workspace>();
    std::vector<std::string> ids;
    ids.reserve(found->size());
    for (auto& link : *found) ids.push_back(std::move(link.workspace_id));
    auto workspaces = PostgrestQuery().select("*").ids_in("id", ids);
    // By now the request is already running, so a refused id is returned as this run's failure;
    // refused() above serves the errors found while building.
    if (!workspaces) return std::unexpected(CloudFailure::of(workspaces.error()));
    // The filter picks workspace rows, so an id that occurs twice among the links still gives its
    // workspace once, and the order of the links is not kept.
    return workspace_list(std::move(*workspaces))(client);
  };
}

Request<void> linked_note(const std::string& note_id, const std::string& workspace_id) {
  // These ids travel in the body and pass through no id_eq, so they are validated here, both
  // before anything is built.
  auto note = security::validate_uuid(note_id);
  if (!note) return refused<void>(note.error());
  auto workspace = security::validate_uuid(workspace_id);
  if (!workspace) return refused<void>(workspace.error());
  PostgrestHeaders headers;
  // No conflict column: the table's own key says what a duplicate is.
  headers.prefer.resolution = supabase::Resolution::merge_duplicates;
  // Takes the text of the validated ids, not the arguments as they came in.
  const AssignmentRequest body{.note_id = note->text(), .workspace_id = workspace->text()};
  // No changing_a_row here: a link that is already there counts as success, so there are no
  // returned rows to count.
  return notes::reply_unread(
      notes::postgrest("POST", note_workspaces_table, PostgrestQuery(), headers, json::to_string(body)));
}

Request<void> unlinked_note(const std::string& note_id, const std::string& workspace_id) {
  auto query = PostgrestQuery().select("note_id").id_eq("note_id", note_id);
  if (!query) return refused<void>(query.error());
  // Both filters are needed: with the first alone, the DELETE would remove the note from all of
  // its workspaces. The query is moved through the second id_eq, so only `both` may be used from
  // here on.
  auto both = std::move(*query).id_eq("workspace_id", workspace_id);
  if (!both) return refused<void>(both.error());
  return changing_a_row<NoteIdRecord>(
      notes::postgrest("DELETE", note_workspaces_table, std::move(*both), notes::rows_back()), "removed link ids",
      link_unchanged);
}

// Both requests are built up front but run one after the other, and the workspaces are fetched
// only when there are links to join them to.
Request<std::vector<models::NoteWorkspaceAssociation>> all_note_workspaces() {
  return [links = notes::read_rows<NoteWorkspaceRecord>(note_workspaces_table, PostgrestQuery().select("*"),
                                                        "note workspace rows"),
          known = workspace_list(all_workspaces_by_name())](
             supabase::SupabaseClient& client) -> CloudResult<std::vector<models::NoteWorkspaceAssociation>> {
    auto found = links(client);
    if (!found) return std::unexpected(std::move(found.error()));
    if (found->empty()) return std::vector<models::NoteWorkspaceAssociation>();
    auto workspaces = known(client);
    if (!workspaces) return std::unexpected(std::move(workspaces.error()));
    // The join is done here rather than in the query, so one list of workspaces serves all notes.
    return grouped_by_note(*found, *workspaces);
  };
}

// The manager is needed only for its clock, which is read when the rows are converted and not when
// the request is built. It is held by reference and must outlive the request.
Request<std::vector<models::SharedWorkspace>> shared_workspace_list(const SupabaseClientManager& manager) {
  auto query = PostgrestQuery().select("*").order("name", supabase::Order::ascending, supabase::Nulls::last);
  return converted<std::vector<SharedWorkspaceRecord>, std::vector<models::SharedWorkspace>>(
      notes::read_rows<SharedWorkspaceRecord>(shared_workspaces_table, std::move(query), "shared workspace rows"),
      [&manager](std::vector<SharedWorkspaceRecord>&& rows) {
        std::vector<models::SharedWorkspace> found;
        found.reserve(rows.size());
        for (auto& row : rows) found.push_back(to_shared_workspace(std::move(row), manager.clock()));
        return found;
      });
}

}  // namespace
}  // namespace workspaces

WorkspaceService::WorkspaceService(SupabaseClientManager& manager) : manager_(manager) {}

QCoro::Task<CloudResult<std::vector<models::Workspace>>> WorkspaceService::fetch_workspaces() {
  auto operation = sent_each_run(manager_, workspaces::workspace_list(workspaces::all_workspaces_by_name()));
  co_return co_await manager_.with_retry<std::vector<models::Workspace>>(workspaces::workspace_network_retries,
                                                                         std::move(operation));
}

QCoro::Task<CloudResult<models::Workspace>> WorkspaceService::fetch_workspace(std::string id) {
  auto operation = sent_each_run(manager_, workspaces::one_workspace(id));
  auto workspace =
      co_await manager_.with_retry<models::Workspace>(workspaces::workspace_network_retries, std::move(operation));
  // `id` is read again after the wait. It is a by-value parameter and so lives in the coroutine's
  // frame; a reference could outlive the caller's string.
  if (!workspace)
    co_return std::unexpected(notes::answered_fetch_failure(workspace.error(), workspaces::workspace_entity, id));
  co_return workspace;
}

// on_client sends the lookup once, so a network failure comes straight back to the caller.
QCoro::Task<CloudResult<std::optional<models::Workspace>>> WorkspaceService::fetch_workspace_named(std::string name) {
  co_return co_await manager_.on_client<std::optional<models::Workspace>>(workspaces::workspace_named(std::move(name)));
}

QCoro::Task<CloudResult<models::Workspace>> WorkspaceService::create_workspace(std::string name,
                                                                               std::optional<std::string> description,
                                                                               std::optional<std::string> color,
                                                                               std::optional<std::string> icon) {
  auto operation = sent_each_run(manager_, workspaces::inserted_workspace(std::move(name), std::move(description),
                                                                          std::move(color), std::move(icon)));
  // Never sent again after a network failure: the lost insert may have
  // landed, and a second would make a second workspace.
  auto workspace = co_await manager_.with_valid_session<models::Workspace>(std::move(operation));
  // Only the error is rewritten, into a write error that names the entity and the action; a
  // created workspace passes through as the backend returned it.
  if (!workspace)
    co_return std::unexpected(notes::answered_write_failure(workspace.error(), workspaces::workspace_entity, "create"));
  co_return workspace;
}

QCoro::Task<CloudResult<void>> WorkspaceService::update_workspace(std::string id, std::string name,
                                                                  std::optional<std::string> description,
                                                                  std::optional<std::string> color,
                                                                  std::optional<std::string> icon) {
  // The id is checked in this call, before the manager is involved. The request refers to manager_
  // and is awaited below, so the service must stay alive until the task ends.
  auto operation =
      sent_each_run(manager_, workspaces::updated_workspace(manager_, id, std::move(name), std::move(description),
                                                            std::move(color), std::move(icon)));
  co_return co_await manager_.with_retry<void>(workspaces::workspace_network_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> WorkspaceService::delete_workspace(std::string id) {
  auto operation = sent_each_run(manager_, workspaces::deleted_workspace(id));
  co_return co_await manager_.with_retry<void>(workspaces::workspace_network_retries, std::move(operation));
}

QCoro::Task<CloudResult<std::vector<std::string>>> WorkspaceService::fetch_note_ids(std::string workspace_id) {
  auto operation = sent_each_run(manager_, workspaces::note_ids_in(workspace_id));
  co_return co_await manager_.with_retry<std::vector<std::string>>(workspaces::workspace_network_retries,
                                                                   std::move(operation));
}

QCoro::Task<CloudResult<std::vector<models::Workspace>>> WorkspaceService::fetch_workspaces_for_note(
    std::string note_id) {
  // One operation covers both requests of workspaces_of_note, so the retry count applies to the
  // pair and not to each.
  auto operation = sent_each_run(manager_, workspaces::workspaces_of_note(note_id));
  co_return co_await manager_.with_retry<std::vector<models::Workspace>>(workspaces::workspace_network_retries,
                                                                         std::move(operation));
}

QCoro::Task<CloudResult<void>> WorkspaceService::add_note(std::string note_id, std::string workspace_id) {
  // Sending this again is harmless, since a duplicate link is merged, so unlike create_workspace
  // it may use with_retry.
  auto operation = sent_each_run(manager_, workspaces::linked_note(note_id, workspace_id));
  co_return co_await manager_.with_retry<void>(workspaces::workspace_network_retries, std::move(operation));
}

QCoro::Task<CloudResult<void>> WorkspaceService::remove_note(std::string note_id, std::string workspace_id) {
  auto operation = sent_each_run(manager_, workspaces::unlinked_note(note_id, workspace_id));
  co_return co_await manager_.with_retry<void>(workspaces::workspace_network_retries, std::move(operation));
}

QCoro::Task<CloudResult<std::vector<models::NoteWorkspaceAssociation>>> WorkspaceService::fetch_all_note_workspaces() {
  auto operation = sent_each_run(manager_, workspaces::all_note_workspaces());
  co_return co_await manager_.with_retry<std::vector<models::NoteWorkspaceAssociation>>(
      workspaces::workspace_network_retries, std::move(operation));
}

QCoro::Task<CloudResult<std::vector<models::Workspace>>> WorkspaceService::fetch_workspaces_without_retry() {
  // Builds the same request as fetch_workspaces; only the way it is sent differs.
  co_return co_await manager_.on_client<std::vector<models::Workspace>>(
      workspaces::workspace_list(workspaces::all_workspaces_by_name()));
}

QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> WorkspaceService::fetch_shared_workspace_records() {
  // A default stop_token has no source behind it, so this fetch cannot be stopped from outside.
  co_return co_await shared_workspaces_until(std::stop_token());
}

// Exists apart from fetch_shared_workspace_records so that fetch_workspace_items can end the
// retries early through `stop`.
QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> WorkspaceService::shared_workspaces_until(
    std::stop_token stop) {
  auto operation = sent_each_run(manager_, workspaces::shared_workspace_list(manager_));
  co_return co_await manager_.with_retry<std::vector<models::SharedWorkspace>>(workspaces::workspace_network_retries,
                                                                               std::move(operation), std::move(stop));
}

QCoro::Task<CloudResult<std::vector<models::WorkspaceDisplayItem>>> WorkspaceService::fetch_workspace_items() {
  // Both start here and run side by side; they are joined in this order.
  std::stop_source stop_shared;
  auto personal_task = fetch_workspaces();
  auto shared_task = shared_workspaces_until(stop_shared.get_token());
  // The personal result is taken first even if the shared fetch has already failed, which is what
  // lets a personal failure win.
  auto personal = co_await std::move(personal_task);
  if (!personal) {
    // The stop comes before the wait. The other way round, a shared fetch in the middle of its
    // retries could hold back the personal error for up to 7 s of waits. Its own result is
    // dropped.
    stop_shared.request_stop();
    (void)co_await std::move(shared_task);
    co_return std::unexpected(std::move(personal.error()));
  }
  auto shared = co_await std::move(shared_task);
  // A shared failure discards the personal list already fetched, so the caller gets the whole list
  // or an error.
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  // Both lists come sorted by the database, but two sorted lists put end to end are not sorted, so
  // the merge orders them anew.
  co_return workspaces::merged_by_name(*personal, *shared);
}

}  // namespace mw::services
