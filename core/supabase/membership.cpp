// Membership changes and the ownership transfer on the hosted backend. The
// role rules here are the client's own, judged on the rows it read just
// before writing; the server's access rules decide what really changes.

#include <algorithm>

#include <spdlog/spdlog.h>

#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/rows/team_rows.hpp"

namespace mw::supabase {
namespace {

// The filters that name one membership: team first, then user.
Result<net::FormPairs> membership_filter(std::string_view team_id, std::string_view user_id) {
  // Both ids must pass id_equals before a filter exists, so a bad id ends the call before any
  // write goes out. The two pairs belong together: PostgREST joins them with AND, and a DELETE or
  // PATCH carrying team_id alone would reach every member row of that team.
  auto team = id_equals(team_id);
  if (!team) return std::unexpected(std::move(team.error()));
  auto user = id_equals(user_id);
  if (!user) return std::unexpected(std::move(user.error()));
  return net::FormPairs{{"team_id", std::move(*team)}, {"user_id", std::move(*user)}};
}

// The first member whose user id is exactly `user_id`.
const TeamMember* find_member(const std::vector<TeamMember>& members, std::string_view user_id) {
  const auto found =
      std::find_if(members.begin(), members.end(), [&](const TeamMember& m) { return m.user_id == user_id; });
  // The pointer leads into the caller's vector, so it holds only while that vector lives and is
  // not changed. Null means no such member.
  return found == members.end() ? nullptr : &*found;
}

// "<status> - <body>": a refused write as its failures quote it.
std::string status_and_body(const net::HttpResponse& reply) {
  return net::status_text(reply.status) + " - " + display_lossy(reply.body.expose());
}

}  // namespace

// The owner is taken from the team's own row, not from a role in "team_members". If the team can't
// be read, nothing is deleted.
Result<void> SupabaseClient::remove_team_member(const ops::RemoveTeamMember& request) {
  std::lock_guard lock(mutex_);
  auto team = fetch_team({.team_id = request.team_id});
  if (!team) return std::unexpected(std::move(team.error()));
  // Ids are hex text that may arrive in either case. Compared without case, "AB12" still matches a
  // stored "ab12", and the owner's row is not deleted under another spelling.
  if (security::equals_ignoring_ascii_case(request.user_id, team->owner_id)) {
    return std::unexpected(Error::cannot_remove_owner());
  }
  auto filter = membership_filter(request.team_id, request.user_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return success_only(remove("team_members", *filter), "remove team member");
}

// The user comes from the session, not from the request, so this call can remove nobody but the
// signed-in user. An owner is refused until transfer_team_ownership has put another id in
// owner_id.
Result<void> SupabaseClient::leave_team(const ops::LeaveTeam& request) {
  std::lock_guard lock(mutex_);
  auto user = session_user_id();
  if (!user) return std::unexpected(std::move(user.error()));
  auto team = fetch_team({.team_id = request.team_id});
  if (!team) return std::unexpected(std::move(team.error()));
  if (team->owner_id == *user) return std::unexpected(Error::cannot_remove_owner());
  auto filter = membership_filter(request.team_id, *user);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return success_only(remove("team_members", *filter), "leave team");
}

// The checks that need no rows come first. Then one read of the member list serves both the
// caller's and the target's role. An owner may change admins and members, an admin only members,
// and nobody their own role.
Result<TeamMember> SupabaseClient::update_member_role(const ops::UpdateMemberRole& request) {
  std::lock_guard lock(mutex_);
  auto user = session_user_id();
  if (!user) return std::unexpected(std::move(user.error()));
  // Ownership is stored twice, in the team's owner_id and in a member's role. This method writes
  // the role alone, so granting Owner here would leave the two disagreeing.
  if (request.role == TeamRole::Owner) {
    return std::unexpected(Error::invalid_state("Cannot assign owner role; transfer ownership instead"));
  }
  if (request.user_id == *user) return std::unexpected(Error::invalid_state("Cannot change your own role"));

  auto members = fetch_team_members({.team_id = request.team_id});
  if (!members) return std::unexpected(std::move(members.error()));
  const TeamMember* self = find_member(*members, *user);
  if (self == nullptr) return std::unexpected(Error::permission_denied("Not a team member"));
  if (self->role == TeamRole::Member) {
    return std::unexpected(Error::permission_denied("Only owners and admins can change roles"));
  }
  const TeamMember* target = find_member(*members, request.user_id);
  if (target == nullptr) return std::unexpected(Error::not_found("Team member " + request.user_id));
  if (target->role == TeamRole::Owner) return std::unexpected(Error::cannot_remove_owner());
  // An admin may raise a plain member to admin, but from then on only the owner can change that
  // role, because target and caller are both Admin.
  if (target->role == TeamRole::Admin && self->role == TeamRole::Admin) {
    return std::unexpected(Error::permission_denied("Admins cannot change other admins' roles"));
  }

  auto filter = membership_filter(request.team_id, request.user_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto changed = patch_keeping_refusal("team_members", *filter,
                                       json::to_string(RoleChange{.role = std::string(to_text(request.role))}));
  if (!changed) return std::unexpected(std::move(changed.error()));
  // patch_keeping_refusal hands back a refused reply as a value, so the status needs its own check
  // after the error check. That is how the server's answer gets into the message.
  if (!is_success(changed->status)) {
    return std::unexpected(Error::supabase("update member role failed: " + status_and_body(*changed)));
  }
  // The result is put together from the request and the row read earlier; the reply's body is not
  // used. target points into members, which must therefore live until here.
  return TeamMember{
      .team_id = request.team_id, .user_id = request.user_id, .role = request.role, .joined_at = target->joined_at};
}

// Three separate PATCHes with no transaction around them, so their order decides what a failure
// leaves behind. With old owner A and new owner B: owner_id goes from A to B, B's role becomes
// owner, then A's becomes admin.
Result<void> SupabaseClient::transfer_team_ownership(const ops::TransferTeamOwnership& request) {
  std::lock_guard lock(mutex_);
  auto user = session_user_id();
  if (!user) return std::unexpected(std::move(user.error()));
  auto members = fetch_team_members({.team_id = request.team_id});
  if (!members) return std::unexpected(std::move(members.error()));
  const TeamMember* self = find_member(*members, *user);
  if (self == nullptr) return std::unexpected(Error::permission_denied("Not a team member"));
  if (self->role != TeamRole::Owner) {
    return std::unexpected(Error::permission_denied("Only the team owner can transfer ownership"));
  }
  if (request.new_owner_id == *user) {
    return std::unexpected(Error::invalid_state("Cannot transfer ownership to yourself"));
  }
  // The new owner must already be a member, since the second step patches an existing row and
  // inserts none.
  if (find_member(*members, request.new_owner_id) == nullptr) {
    return std::unexpected(Error::not_found("Team member " + request.new_owner_id));
  }

  // The team's owner first, then the new owner's role, then the old one's.
  auto team_filter = id_equals(request.team_id);
  if (!team_filter) return std::unexpected(std::move(team_filter.error()));
  // Kept in a variable because the rollback below sends the same filter again.
  const net::FormPairs team_query{{"id", *team_filter}};
  auto moved =
      patch_keeping_refusal("teams", team_query, json::to_string(OwnerChange{.owner_id = request.new_owner_id}));
  if (!moved) return std::unexpected(std::move(moved.error()));
  // A refusal at this first step needs no undoing, as no other write has been sent.
  if (!is_success(moved->status)) {
    return std::unexpected(Error::supabase("transfer ownership (update team) failed: " + status_and_body(*moved)));
  }

  auto new_owner = membership_filter(request.team_id, request.new_owner_id);
  if (!new_owner) return std::unexpected(std::move(new_owner.error()));
  auto promoted = patch_keeping_refusal("team_members", *new_owner, json::to_string(RoleChange{.role = "owner"}));
  if (!promoted) return std::unexpected(std::move(promoted.error()));
  if (!is_success(promoted->status)) {
    const std::string refusal = status_and_body(*promoted);
    // The new owner's role was refused, so owner_id goes back to the caller, whose Owner role was
    // checked above. A failed rollback is logged, and the caller still gets the first refusal,
    // which is the cause.
    if (auto undone = patch("teams", team_query, json::to_string(OwnerChange{.owner_id = *user})); !undone) {
      spdlog::error("Failed to rollback team owner_id during ownership transfer team_id={} error={}", request.team_id,
                    undone.error().display());
    }
    return std::unexpected(Error::supabase("transfer ownership (set new owner role) failed: " + refusal));
  }

  auto old_owner = membership_filter(request.team_id, *user);
  if (!old_owner) return std::unexpected(std::move(old_owner.error()));
  auto demoted = patch_keeping_refusal("team_members", *old_owner, json::to_string(RoleChange{.role = "admin"}));
  if (!demoted) return std::unexpected(std::move(demoted.error()));
  // By now both the team row and the new owner's role are written, so a refusal here is logged and
  // the transfer still counts as done.
  if (!is_success(demoted->status)) {
    // The team has its new owner; only the old owner's role is left over.
    spdlog::error(
        "Failed to demote old owner to admin during ownership transfer - new owner has been set but old owner "
        "retains owner role in team_members team_id={} old_owner={} new_owner={} status={} body={}",
        request.team_id, *user, request.new_owner_id, net::status_text(demoted->status),
        display_lossy(demoted->body.expose()));
  }
  return {};
}

}  // namespace mw::supabase
