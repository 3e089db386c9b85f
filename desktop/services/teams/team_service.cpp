/*
 * Carries out the team operations against the backend: creating, reading, changing and deleting
 * teams, and reading and changing their memberships. Free functions build the requests and turn
 * rows into models; the service's coroutines check the configuration first, then their input, and
 * send the requests through the client manager. Failures travel as values, and a write counts the
 * rows it got back to learn whether it reached anything. The owner is guarded before membership
 * changes: removing, re-roling and leaving read the team first and compare ids. Creating a team
 * takes two writes, with a deletion to undo the first when the second fails.
 */
#include "desktop/services/teams/team_service.hpp"

#include <spdlog/spdlog.h>

#include <unordered_set>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"
#include "desktop/services/teams/team_records.hpp"
#include "desktop/services/teams/team_support.hpp"

namespace mw::services {
namespace teams {

using Kind = models::MarblewickErrorKind;
using supabase::PostgrestQuery;

CloudFailure failure_of(Kind kind, std::string message) { return notes::failure_of(kind, std::move(message)); }

// Empty means the caller may go on. The operations below ask this before anything else, so an
// unconfigured client is reported ahead of bad input or a missing session.
std::optional<CloudFailure> unconfigured(const SupabaseClientManager& manager) {
  if (manager.is_configured()) return std::nullopt;
  return detail::not_initialized();
}

// A session whose user id is no UUID is treated like no session at all. The id handed on is the
// validator's text rather than the session's spelling, and goes into filters and bodies as such.
CloudResult<SignedInUser> signed_in_user(const SupabaseClientManager& manager) {
  auto session = manager.session();
  if (!session) return std::unexpected(failure_of(Kind::authentication, "Not logged in"));
  auto id = security::validate_uuid(session->user_id);
  if (!id) return std::unexpected(failure_of(Kind::authentication, "Not logged in"));
  return SignedInUser{.id = id->text(), .email = session->email};
}

CloudResult<std::string> canonical_id(std::string_view id) {
  auto checked = security::validate_uuid(id);
  if (!checked) return std::unexpected(CloudFailure::of(checked.error()));
  return checked->text();
}

// Compares the validated forms, so spellings the validator brings to one text count as equal. A
// text that is no UUID equals nothing, not even itself.
bool same_id(std::string_view a, std::string_view b) {
  auto left = security::validate_uuid(a);
  auto right = security::validate_uuid(b);
  return left && right && left->text() == right->text();
}

Request<models::Team> one_team(const std::string& id, const platform::Clock& clock) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  // An id the filter does not accept becomes a refused request, so callers meet this failure in
  // the same awaited result as one from the network.
  if (!query) return refused<models::Team>(query.error());
  // The conversion holds the clock by reference and runs when the answer arrives: the clock has to
  // outlive the request, not just this call.
  return converted<TeamRecord, models::Team>(notes::read_one<TeamRecord>(teams_table, std::move(*query), "team row"),
                                             [&clock](TeamRecord&& row) { return to_team(std::move(row), clock); });
}

CloudFailure team_read_failure(const CloudFailure& failure, std::string_view id) {
  return notes::fetch_failure(failure, "team", id);
}

// PostgREST answers an update or delete whose filter matches no row with success, so the count
// decides. Zero can mean a missing row or one that row-level rules hide; the two look the same
// from here, which is why the callers' messages name both.
CloudResult<void> some_changed(const CloudResult<std::size_t>& count, std::string message) {
  if (!count) return std::unexpected(count.error());
  if (*count == 0) return std::unexpected(failure_of(Kind::notFound, std::move(message)));
  return {};
}

namespace {

constexpr std::size_t max_team_name_length = 100;

// The trimmed name, or the validation failure of a name no team may have.
CloudResult<std::string> team_name(std::string_view name) {
  // Trimmed before it is measured: 100 letters with a space at each end pass, and the spaces are
  // not stored. A name of spaces alone is refused as empty.
  const std::string_view trimmed = security::trim_white_space(name);
  if (trimmed.empty()) return std::unexpected(failure_of(Kind::validation, "Team name cannot be empty"));
  // Counts what a reader sees as characters, not bytes: 100 letters "é" take 200 bytes in UTF-8
  // when precomposed and still fit.
  if (security::count_grapheme_clusters(trimmed) > max_team_name_length) {
    return std::unexpected(failure_of(Kind::validation, "Team name must be 100 characters or less"));
  }
  return std::string(trimmed);
}

// The bodies stay out of the coroutines' frames (GCC 12 refuses internal
// types there).
Request<models::Team> inserted_team(std::string name, std::optional<std::string> description,
                                    const platform::Clock& clock) {
  // The body is written out as text before this function returns, so the request does not depend
  // on the local. A description without a value is left out of it.
  const CreateTeamRequest body{.name = std::move(name), .description = std::move(description)};
  return converted<TeamRecord, models::Team>(
      notes::read_object<TeamRecord>("POST", teams_table, PostgrestQuery().select("*"), notes::rows_back(),
                                     json::to_string(body), "team row"),
      [&clock](TeamRecord&& row) { return to_team(std::move(row), clock); });
}

// The creator's own membership, as owner: the teams a user sees are those
// with a membership of theirs, and this backend adds none by itself.
Request<TeamMemberRecord> owner_membership(const std::string& team_id, const std::string& user_id) {
  const AddMemberRequest body{.team_id = team_id, .user_id = user_id, .role = "owner"};
  return notes::read_object<TeamMemberRecord>("POST", members_table, PostgrestQuery().select("*"), notes::rows_back(),
                                              json::to_string(body), "team member row");
}

// Keeps the first row of each team, in the order the backend sent them.
std::vector<models::Team> distinct_teams(std::vector<TeamRecord>&& rows, const platform::Clock& clock) {
  std::vector<models::Team> found;
  std::unordered_set<std::string> seen;
  for (auto& row : rows) {
    // The set takes its own copy of the id here, before `to_team` moves the row's strings away.
    if (!seen.insert(row.id).second) continue;
    found.push_back(to_team(std::move(row), clock));
  }
  return found;
}

Request<std::vector<models::Team>> teams_of(const std::string& user_id, const platform::Clock& clock) {
  // "!inner" makes the filter on the embedded membership drop teams without a match; with a plain
  // embed PostgREST would return the other readable teams as well, with an empty list inside. The
  // embedded key comes back in each row and is ignored by the row reader.
  auto query = PostgrestQuery().select("*,team_members!inner(user_id)").id_eq("team_members.user_id", user_id);
  if (!query) return refused<std::vector<models::Team>>(query.error());
  return converted<std::vector<TeamRecord>, std::vector<models::Team>>(
      notes::read_rows<TeamRecord>(teams_table, std::move(*query), "team rows"),
      [&clock](std::vector<TeamRecord>&& rows) { return distinct_teams(std::move(rows), clock); });
}

Request<std::size_t> updated_team(const std::string& id, std::optional<std::string> name,
                                  std::optional<std::string> description, std::string now) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<std::size_t>(query.error());
  // A missing name or description is left out and keeps its stored value. The time is written in
  // any case, so a call that gives neither still sends a valid change and touches the row.
  const TeamUpdateRequest body{.name = std::move(name), .description = std::move(description), .updated_at = now};
  // Asks back just the "id" column, which is all that `IdRow` needs; the request yields how many
  // such rows returned.
  return changed_rows<IdRow>("PATCH", teams_table, std::move(*query), "id", json::to_string(body));
}

// Serves both the user's deletion and the undoing of a half-made team in `create_team`.
Request<std::size_t> deleted_team(const std::string& id) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<std::size_t>(query.error());
  return changed_rows<IdRow>("DELETE", teams_table, std::move(*query), "id");
}

std::vector<models::TeamMember> members_of(std::vector<TeamMemberRecord>&& rows, const platform::Clock& clock) {
  std::vector<models::TeamMember> found;
  found.reserve(rows.size());
  for (auto& row : rows) found.push_back(to_team_member(std::move(row), clock));
  return found;
}

Request<std::vector<models::TeamMember>> team_members(const std::string& team_id, const platform::Clock& clock) {
  auto query = PostgrestQuery().select("*").id_eq("team_id", team_id);
  if (!query) return refused<std::vector<models::TeamMember>>(query.error());
  // Longest-standing members first, and any without a joining time at the end. `members_of` keeps
  // this order.
  query->order("joined_at", supabase::Order::ascending, supabase::Nulls::last);
  return converted<std::vector<TeamMemberRecord>, std::vector<models::TeamMember>>(
      notes::read_rows<TeamMemberRecord>(members_table, std::move(*query), "team member rows"),
      [&clock](std::vector<TeamMemberRecord>&& rows) { return members_of(std::move(rows), clock); });
}

// Both filters are needed to name one membership: with the team's alone, the deletion and the role
// change built on this would reach every member of the team. The first id that is refused ends the
// building, and its error is returned.
Result<PostgrestQuery> membership_query(const std::string& team_id, const std::string& user_id) {
  auto query = PostgrestQuery().id_eq("team_id", team_id);
  if (!query) return query;
  return std::move(*query).id_eq("user_id", user_id);
}

Request<std::size_t> deleted_membership(const std::string& team_id, const std::string& user_id) {
  auto query = membership_query(team_id, user_id);
  if (!query) return refused<std::size_t>(query.error());
  // The column list has to cover the fields of `TeamMemberKeyRow`: rows are read strictly, and a
  // missing key would fail the answer although the deletion went through.
  return changed_rows<TeamMemberKeyRow>("DELETE", members_table, std::move(*query), "team_id,user_id");
}

Request<std::size_t> changed_role(const std::string& team_id, const std::string& user_id, models::TeamRole role) {
  auto query = membership_query(team_id, user_id);
  if (!query) return refused<std::size_t>(query.error());
  // `role_text` gives the word `role_of` reads back. The owner role does not get here from
  // `update_member_role`, which refuses it.
  const RoleChangeRequest body{.role = std::string(role_text(role))};
  return changed_rows<TeamMemberKeyRow>("PATCH", members_table, std::move(*query), "team_id,user_id",
                                        json::to_string(body));
}

constexpr std::string_view member_missing = "Team member not found or you don't have permission";

}  // namespace
}  // namespace teams

CloudTeamService::CloudTeamService(SupabaseClientManager& manager, NoteService& notes)
    : manager_(manager), notes_(notes) {}

// Name and session are both checked before the first write, so a failure of either leaves nothing
// behind. The name comes first: a blank one is reported even when nobody is signed in.
QCoro::Task<CloudResult<models::Team>> CloudTeamService::create_team(std::string name,
                                                                     std::optional<std::string> description) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto trimmed = teams::team_name(name);
  if (!trimmed) co_return std::unexpected(std::move(trimmed.error()));
  auto user = teams::signed_in_user(manager_);
  if (!user) co_return std::unexpected(std::move(user.error()));
  auto team = co_await manager_.on_client<models::Team>(
      teams::inserted_team(std::move(*trimmed), std::move(description), manager_.clock()));
  if (!team) co_return std::unexpected(notes::write_failure(team.error(), "team", "create"));
  // A backend that adds the owner itself answers the second as a duplicate.
  auto joined = co_await manager_.on_client<teams::TeamMemberRecord>(teams::owner_membership(team->id, user->id));
  // A duplicate means the membership is already there, which is the state wanted, so it counts as
  // success. Any other failure undoes the team.
  if (!joined && !teams::is_duplicate_error(joined.error())) {
    // A team without its owner's membership is listed for nobody: take it
    // back rather than leave it behind.
    auto removed = co_await manager_.on_client<std::size_t>(teams::deleted_team(team->id));
    if (!removed) spdlog::warn("A team whose owner could not join is left behind team_id={}", team->id);
    // The caller gets the reason the membership failed, whatever became of the clean-up; a failed
    // deletion is just logged with the team's id.
    co_return std::unexpected(notes::write_failure(joined.error(), "team", "create"));
  }
  co_return team;
}

// The id is taken by value so that it lives in the coroutine's frame: the failure message reads it
// after the wait, when a caller's string might be gone.
QCoro::Task<CloudResult<models::Team>> CloudTeamService::fetch_team(std::string id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto team = co_await manager_.on_client<models::Team>(teams::one_team(id, manager_.clock()));
  if (!team) co_return std::unexpected(teams::team_read_failure(team.error(), id));
  co_return team;
}

// Lists by membership, not by ownership: a team the user owns shows up through the owner's
// membership that `create_team` sees to.
QCoro::Task<CloudResult<std::vector<models::Team>>> CloudTeamService::fetch_teams() {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto user = teams::signed_in_user(manager_);
  if (!user) co_return std::unexpected(std::move(user.error()));
  co_return co_await manager_.on_client<std::vector<models::Team>>(teams::teams_of(user->id, manager_.clock()));
}

QCoro::Task<CloudResult<void>> CloudTeamService::update_team(std::string id, std::optional<std::string> name,
                                                             std::optional<std::string> description) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  // Stays empty when no name is given, which leaves the stored one alone. A given name has to meet
  // the same rules as at creation, so an empty string is a validation failure, not a way to clear
  // it.
  std::optional<std::string> new_name;
  if (name) {
    auto trimmed = teams::team_name(*name);
    if (!trimmed) co_return std::unexpected(std::move(trimmed.error()));
    new_name = std::move(*trimmed);
  }
  auto changed = co_await manager_.on_client<std::size_t>(teams::updated_team(
      id, std::move(new_name), std::move(description), date_formatting::now_string(manager_.clock())));
  co_return teams::some_changed(changed, "Team not found or you don't have permission");
}

// Deleting the same team twice succeeds once; the second call matches no row and reports not
// found.
QCoro::Task<CloudResult<void>> CloudTeamService::delete_team(std::string id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto changed = co_await manager_.on_client<std::size_t>(teams::deleted_team(id));
  co_return teams::some_changed(changed, "Team not found, already deleted, or you don't have permission");
}

QCoro::Task<CloudResult<std::vector<models::TeamMember>>> CloudTeamService::fetch_members(std::string team_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  co_return co_await manager_.on_client<std::vector<models::TeamMember>>(
      teams::team_members(team_id, manager_.clock()));
}

// All or nothing: a failure of either read fails the call, and the team's failure wins when both
// fail.
QCoro::Task<CloudResult<models::TeamWithMembers>> CloudTeamService::fetch_team_with_members(std::string team_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  // Both reads start here; the team is awaited first.
  auto team_read = fetch_team(team_id);
  // Started before the first wait, so the two reads overlap and the call takes about as long as
  // the slower one, not the sum.
  auto members_read = fetch_members(team_id);
  auto team = co_await std::move(team_read);
  if (!team) {
    // The members' read cannot be called back once sent: it is awaited and
    // dropped.
    (void)co_await std::move(members_read);
    co_return std::unexpected(std::move(team.error()));
  }
  auto members = co_await std::move(members_read);
  if (!members) co_return std::unexpected(std::move(members.error()));
  co_return models::TeamWithMembers{.team = std::move(*team), .members = std::move(*members)};
}

QCoro::Task<CloudResult<void>> CloudTeamService::remove_member(std::string team_id, std::string user_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  // The team is read for its owner's id, which the membership row does not carry. A team that
  // cannot be read therefore stops the removal before anything is deleted.
  auto team = co_await fetch_team(team_id);
  if (!team) co_return std::unexpected(std::move(team.error()));
  // The owner's membership has to stay: `fetch_teams` finds teams through memberships, so without
  // it the team would vanish from its owner's list.
  if (teams::same_id(user_id, team->owner_id)) {
    co_return std::unexpected(
        teams::failure_of(models::MarblewickErrorKind::validation, "Team owner cannot be removed"));
  }
  auto changed = co_await manager_.on_client<std::size_t>(teams::deleted_membership(team_id, user_id));
  co_return teams::some_changed(changed, std::string(teams::member_missing));
}

QCoro::Task<CloudResult<void>> CloudTeamService::update_member_role(std::string team_id, std::string user_id,
                                                                    models::TeamRole role) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  // Settled from the argument alone, before any request. Granting the role here would change a
  // membership row but not the team's `owner_id`, and the two would disagree about who owns the
  // team.
  if (role == models::TeamRole::owner) {
    co_return std::unexpected(
        teams::failure_of(models::MarblewickErrorKind::validation, "Owner role cannot be assigned directly"));
  }
  auto team = co_await fetch_team(team_id);
  if (!team) co_return std::unexpected(std::move(team.error()));
  // The same disagreement from the other side: lowering the owner's membership to admin would
  // leave `owner_id` pointing at someone whose row no longer says owner.
  if (teams::same_id(user_id, team->owner_id)) {
    co_return std::unexpected(
        teams::failure_of(models::MarblewickErrorKind::validation, "Team owner role cannot be changed"));
  }
  auto changed = co_await manager_.on_client<std::size_t>(teams::changed_role(team_id, user_id, role));
  co_return teams::some_changed(changed, std::string(teams::member_missing));
}

QCoro::Task<CloudResult<void>> CloudTeamService::leave_team(std::string team_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto user = teams::signed_in_user(manager_);
  if (!user) co_return std::unexpected(std::move(user.error()));
  auto team = co_await fetch_team(team_id);
  if (!team) co_return std::unexpected(std::move(team.error()));
  // `remove_member` would refuse the owner as well, but with a message about being removed;
  // checking here lets the answer say what an owner can do instead.
  if (teams::same_id(team->owner_id, user->id)) {
    co_return std::unexpected(teams::failure_of(models::MarblewickErrorKind::validation,
                                                "Team owner cannot leave the team. Transfer ownership or delete "
                                                "the team."));
  }
  // Goes through `remove_member` with the user's own id, so its checks run again: leaving costs
  // two reads of the team and one deletion. `team_id` is moved because this is its last use.
  co_return co_await remove_member(std::move(team_id), user->id);
}

}  // namespace mw::services
