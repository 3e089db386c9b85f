// Teams and their members on the hosted backend: the team with its owner
// membership, the reads, the changes, and the client-side role rules of
// membership changes and of the ownership transfer (see client.hpp).

#include <spdlog/spdlog.h>

#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/rows/team_rows.hpp"

namespace mw::supabase {

// Guards the session with session_mutex_, not mutex_, and returns a copy, so the id stays valid if
// the session changes after the lock is dropped. Callers such as create_team already hold mutex_
// here, which fixes the order: mutex_ first, then session_mutex_. Taking them the other way round
// could deadlock.
Result<std::string> SupabaseClient::session_user_id() const {
  std::lock_guard session(session_mutex_);
  if (!auth_.user_id) return std::unexpected(Error::not_authenticated());
  return *auth_.user_id;
}

// The email is checked apart from the id, so this can fail as not authenticated while
// session_user_id succeeds.
Result<std::string> SupabaseClient::session_email() const {
  std::lock_guard session(session_mutex_);
  if (!auth_.user_email) return std::unexpected(Error::not_authenticated());
  return *auth_.user_email;
}

// Makes the team and its owner membership with two separate requests, so no transaction covers
// both. A refused membership is undone by deleting the team again.
Result<TeamData> SupabaseClient::create_team(const ops::CreateTeam& request) {
  std::lock_guard lock(mutex_);
  // Read once and used for both inserts, so the team and its membership name the same user even if
  // the session changes in between.
  auto owner = session_user_id();
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto inserted = post("teams", json::to_string(InsertTeamRequest{
                                    .name = request.name, .description = request.description, .owner_id = *owner}));
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (!is_success(inserted->status)) return std::unexpected(refused("create team", inserted->status));
  auto rows = decode_rows<TeamRow>(inserted->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::supabase("no team returned"));
  TeamData team = to_team(std::move(rows->front()));

  // Can only follow the first insert, because the link needs the id in the row the server
  // returned.
  auto membership = post(
      "team_members", json::to_string(InsertTeamMemberRequest{.team_id = team.id, .user_id = *owner, .role = "owner"}));
  if (!membership) return std::unexpected(std::move(membership.error()));
  if (is_success(membership->status)) return team;

  // A team nobody owns is of no use to anyone: take it back.
  spdlog::warn("Failed to add owner as team member, rolling back team creation team_id={}", team.id);
  auto filter = id_equals(team.id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // An error from the removal is only logged; it must not hide why the creation failed.
  if (auto removed = remove("teams", {{"id", *filter}}); !removed) {
    spdlog::error("Failed to rollback team creation - orphaned team may exist team_id={} error={}", team.id,
                  removed.error().display());
  }
  // The caller sees the refused membership as the cause, with its status, whatever the removal
  // gave.
  return std::unexpected(refused("add team owner", membership->status));
}

// An empty reply becomes team_not_found, which also covers a team the server does not show to this
// user.
Result<TeamData> SupabaseClient::fetch_team(const ops::FetchTeam& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.team_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<TeamRow>(get_with_query("teams", {{"id", *filter}}), "fetch team");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::team_not_found(request.team_id));
  return to_team(std::move(rows->front()));
}

// No row is not an error here: an unknown team id gives an empty list, where fetch_team would
// fail.
Result<std::vector<TeamMember>> SupabaseClient::fetch_team_members(const ops::FetchTeamMembers& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.team_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return converted(
      success_rows<TeamMemberRow>(get_with_query("team_members", {{"team_id", *filter}}), "fetch team members"),
      to_member);
}

// Both inner calls lock mutex_ again on the same thread, so this relies on a mutex that its holder
// may lock twice. The outer lock keeps other locked calls of this client from running between the
// two reads. Reading the team first turns an unknown id into team_not_found instead of a team with
// no members.
Result<TeamWithMembers> SupabaseClient::fetch_team_with_members(const ops::FetchTeamWithMembers& request) {
  std::lock_guard lock(mutex_);
  auto team = fetch_team({.team_id = request.team_id});
  if (!team) return std::unexpected(std::move(team.error()));
  auto members = fetch_team_members({.team_id = request.team_id});
  if (!members) return std::unexpected(std::move(members.error()));
  return TeamWithMembers{.team = std::move(*team), .members = std::move(*members)};
}

Result<std::vector<TeamData>> SupabaseClient::fetch_user_teams(const ops::FetchUserTeams&) {
  std::lock_guard lock(mutex_);
  auto user = session_user_id();
  if (!user) return std::unexpected(std::move(user.error()));
  auto user_filter = id_equals(*user);
  if (!user_filter) return std::unexpected(std::move(user_filter.error()));
  auto memberships = success_rows<TeamMemberRow>(get_with_query("team_members", {{"user_id", *user_filter}}),
                                                 "fetch user team memberships");
  if (!memberships) return std::unexpected(std::move(memberships.error()));
  // Leaves before the id filter is built, so a user without teams costs one request and gets an
  // empty list.
  if (memberships->empty()) return std::vector<TeamData>{};

  // One request for every team, a team named twice sent twice.
  std::vector<std::string> team_ids;
  team_ids.reserve(memberships->size());
  for (auto& membership : *memberships) team_ids.push_back(std::move(membership.team_id));
  auto in_list = ids_in(team_ids);
  if (!in_list) return std::unexpected(std::move(in_list.error()));
  // A team the server does not return is left out without an error, so the list can be shorter
  // than the memberships.
  return converted(success_rows<TeamRow>(get_with_query("teams", {{"id", *in_list}}), "fetch user teams"), to_team);
}

Result<TeamData> SupabaseClient::update_team(const ops::UpdateTeam& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.team_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = patch_returning<TeamRow>(
      "teams", {{"id", *filter}},
      json::to_string(UpdateTeamRequest{.name = request.name, .description = request.description}));
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Also what a refusal by the access rules looks like: no row changed.
  if (rows->empty()) return std::unexpected(Error::team_not_found(request.team_id));
  return to_team(std::move(rows->front()));
}

// Unlike update_team, this makes no team_not_found error of its own; the outcome rests on the
// reply to the delete.
Result<void> SupabaseClient::delete_team(const ops::DeleteTeam& request) {
  std::lock_guard lock(mutex_);
  auto filter = id_equals(request.team_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return success_only(remove("teams", {{"id", *filter}}), "delete team");
}

}  // namespace mw::supabase
