// Invitations to a team on the hosted backend: made with a fresh token,
// answered by that token (or declined by id), withdrawn by the team. Every
// answer is a conditional update on the status it expects, so two answers
// to one invitation never both count.
//
// The token is a SecretString from its making to the record: written into
// wiped memory, read from a wiped tape, never in a log line.

#include <chrono>

#include <spdlog/spdlog.h>

#include "core/data/timestamp.hpp"
#include "core/security/path.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/rows/team_rows.hpp"

namespace mw::supabase {
namespace {

// Seven days: 7 × 86400 s = 604800 s. An invitation made at noon UTC on a Monday expires at noon
// UTC the Monday after.
constexpr auto invitation_lifetime = std::chrono::seconds(604800);

UtcTime utc(platform::Clock::Time time) { return std::chrono::time_point_cast<std::chrono::nanoseconds>(time); }

// A status change, filtered on the invitation and the status it must have.
net::FormPairs answer_filter(std::string id_filter, std::string expected_status) {
  return {{"id", std::move(id_filter)}, {"status", "eq." + std::move(expected_status)}};
}

}  // namespace

// Refuses the caller's own address, then looks for a pending invitation to the same team and
// address, then inserts one. What it returns is built from the row the server sends back, not from
// the request.
Result<TeamInvitation> SupabaseClient::invite_to_team(const ops::InviteToTeam& request) {
  std::lock_guard lock(mutex_);
  const std::string email = security::lower_case_full(security::trim_white_space(request.email));
  if (auth_.user_email && security::lower_case_full(*auth_.user_email) == email) {
    return std::unexpected(Error::validation("You cannot invite yourself to a team"));
  }
  auto team_filter = id_equals(request.team_id);
  if (!team_filter) return std::unexpected(std::move(team_filter.error()));

  // A refused look-up does not stop the invitation: the insert decides.
  auto pending =
      get_with_query("team_invitations",
                     {{"team_id", *team_filter}, {"email", "eq." + email}, {"status", "eq.pending"}, {"limit", "1"}});
  // A request that brings no reply ends the call, and so does a successful reply whose rows cannot
  // be decoded; only a refusal status falls through to the insert.
  if (!pending) return std::unexpected(std::move(pending.error()));
  if (is_success(pending->status)) {
    auto rows = decode_rows<TeamInvitationRow>(pending->body.expose());
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (!rows->empty()) return std::unexpected(Error::validation("An invitation has already been sent to this email"));
  }

  const auto now = utc(seams_.clock->wall_now());
  // Tested by subtracting from the maximum, since `now + invitation_lifetime` itself could
  // overflow the signed tick count, which is undefined behaviour.
  if (now > UtcTime::max() - invitation_lifetime) return std::unexpected(Error::supabase("date overflow"));
  auto inserted =
      post("team_invitations", json::to_compact_with_secrets(InsertTeamInvitationRequest{
                                   .team_id = request.team_id,
                                   .email = email,
                                   .token = SecretString(security::generate_uuid_v7(seams_.clock->wall_now())),
                                   .invited_by = auth_.user_id,
                                   .role = "member",
                                   .expires_at = format_timestamp_offset(now + invitation_lifetime)}));
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (!is_success(inserted->status)) return std::unexpected(refused("invite to team", inserted->status));
  auto rows = decode_rows<TeamInvitationRow>(inserted->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::supabase("no invitation returned"));
  return to_invitation(std::move(rows->front()));
}

// No expiry filter here, unlike in `fetch_user_invitations`: the team also sees pending
// invitations whose time has run out.
Result<std::vector<TeamInvitation>> SupabaseClient::fetch_team_invitations(const ops::FetchTeamInvitations& request) {
  std::lock_guard lock(mutex_);
  auto team_filter = id_equals(request.team_id);
  if (!team_filter) return std::unexpected(std::move(team_filter.error()));
  return converted(success_rows<TeamInvitationRow>(
                       get_with_query("team_invitations", {{"team_id", *team_filter}, {"status", "eq.pending"}}),
                       "fetch team invitations"),
                   to_invitation);
}

Result<std::vector<TeamInvitation>> SupabaseClient::fetch_user_invitations(const ops::FetchUserInvitations&) {
  std::lock_guard lock(mutex_);
  auto email = session_email();
  if (!email) return std::unexpected(std::move(email.error()));
  // "gte" keeps an invitation that expires at this very instant, in line with `accept_invitation`,
  // which refuses only an expiry earlier than now.
  const std::string now = format_timestamp_offset(utc(seams_.clock->wall_now()));
  return converted(success_rows<TeamInvitationRow>(
                       get_with_query("team_invitations", {{"email", "eq." + security::lower_case_full(*email)},
                                                           {"status", "eq.pending"},
                                                           {"expires_at", "gte." + now}}),
                       "fetch user invitations"),
                   to_invitation);
}

// Takes no lock: its callers hold `mutex_`. Tokens are made as UUIDs in `invite_to_team`, which is
// why `id_equals` fits; other text fails before a request is sent. The status is not filtered, so
// an answered invitation is still found and callers can tell it from an unknown token.
Result<TeamInvitationRow> SupabaseClient::invitation_by_token(const std::string& token) {
  auto token_filter = id_equals(token);
  if (!token_filter) return std::unexpected(std::move(token_filter.error()));
  auto rows = success_rows<TeamInvitationRow>(get_with_query("team_invitations", {{"token", *token_filter}}),
                                              "fetch invitation");
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::unexpected(Error::invitation_not_found(token));
  return std::move(rows->front());
}

// Checks first, then two writes: the status goes from pending to accepted, then the member is
// added. The status update is the gate. Of two concurrent calls, one changes the row and goes on;
// the other gets no row back and stops before it writes to `team_members`.
Result<InvitationAcceptResult> SupabaseClient::accept_invitation(const ops::AcceptInvitation& request) {
  std::lock_guard lock(mutex_);
  auto user = session_user_id();
  if (!user) return std::unexpected(std::move(user.error()));
  auto invitation = invitation_by_token(request.token);
  if (!invitation) return std::unexpected(std::move(invitation.error()));
  // Accepted and declined invitations are reported as expired too.
  if (invitation->status != "pending") return std::unexpected(Error::invitation_expired());
  // An expiry that does not read as a time does not stop the acceptance.
  const auto expires = parse_device_timestamp(invitation->expires_at);
  if (expires && *expires < utc(seams_.clock->wall_now())) return std::unexpected(Error::invitation_expired());

  auto team_filter = id_equals(invitation->team_id);
  if (!team_filter) return std::unexpected(std::move(team_filter.error()));
  auto user_filter = id_equals(*user);
  if (!user_filter) return std::unexpected(std::move(user_filter.error()));
  // Looked up before the status changes, so a user who is already a member leaves the invitation
  // pending. A refused look-up is passed over, as the insert below ignores duplicates.
  auto membership = get_with_query("team_members", {{"team_id", *team_filter}, {"user_id", *user_filter}});
  if (!membership) return std::unexpected(std::move(membership.error()));
  if (is_success(membership->status)) {
    auto rows = decode_rows<TeamMemberRow>(membership->body.expose());
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (!rows->empty()) return std::unexpected(Error::already_team_member());
  }

  // Taken once because it serves twice: written as `responded_at`, and matched again if the
  // acceptance has to be undone.
  const std::string answered = format_timestamp_offset(utc(seams_.clock->wall_now()));
  auto id_filter = id_equals(invitation->id);
  if (!id_filter) return std::unexpected(std::move(id_filter.error()));
  auto accepted = patch_returning<TeamInvitationRow>(
      "team_invitations", answer_filter(*id_filter, "pending"),
      json::to_string(UpdateInvitationStatusRequest{.status = "accepted", .responded_at = answered}));
  if (!accepted) return std::unexpected(std::move(accepted.error()));
  // Answered meanwhile, by another device or a decline.
  if (accepted->empty()) return std::unexpected(Error::invitation_expired());

  // With "resolution=ignore-duplicates" PostgREST skips a row that already exists instead of
  // refusing it, so a membership added since the look-up does not cause a rollback.
  auto joined = post_with_prefer("team_members",
                                 json::to_string(InsertTeamMemberRequest{
                                     .team_id = invitation->team_id, .user_id = *user, .role = invitation->role}),
                                 "resolution=ignore-duplicates");
  if (!joined) return std::unexpected(std::move(joined.error()));
  if (!is_success(joined->status)) {
    // Back to pending, unless another answer came after this one. The
    // answer time goes back to null: a timestamp column takes no empty text.
    spdlog::warn("Failed to add team member, rolling back invitation status invitation_id={}", invitation->id);
    auto filter = answer_filter(*id_filter, "accepted");
    // The time singles out this call's own answer. If the invitation was reopened and accepted
    // again at a later time, id and status would match but `responded_at` would not, and that
    // newer answer stays.
    filter.emplace_back("responded_at", "eq." + answered);
    (void)patch("team_invitations", filter,
                json::to_string(UpdateInvitationStatusRequest{.status = "pending", .responded_at = std::nullopt}));
    return std::unexpected(refused("add team member", joined->status));
  }

  auto team = fetch_team({.team_id = invitation->team_id});
  // An error here comes after both writes: the user is a member and the invitation stays accepted.
  if (!team) return std::unexpected(std::move(team.error()));
  return InvitationAcceptResult{
      .team = std::move(*team),
      .membership = TeamMember{.team_id = invitation->team_id,
                               .user_id = *user,
                               .role = stored_team_role(invitation->role),
                               .joined_at = format_timestamp_offset(utc(seams_.clock->wall_now()))}};
}

// Two steps guard the status: the look-up catches an earlier answer, and `decline_pending` catches
// one that arrives between the look-up and the update. Both end as expired.
Result<void> SupabaseClient::decline_invitation(const ops::DeclineInvitation& request) {
  std::lock_guard lock(mutex_);
  auto invitation = invitation_by_token(request.token);
  if (!invitation) return std::unexpected(std::move(invitation.error()));
  if (invitation->status != "pending") return std::unexpected(Error::invitation_expired());
  auto declined = decline_pending(invitation->id);
  if (!declined) return std::unexpected(std::move(declined.error()));
  if (!*declined) return std::unexpected(Error::invitation_expired());
  return {};
}

Result<void> SupabaseClient::decline_invitation_by_id(const ops::DeclineInvitationById& request) {
  std::lock_guard lock(mutex_);
  auto declined = decline_pending(request.invitation_id);
  if (!declined) return std::unexpected(std::move(declined.error()));
  // With no look-up beforehand, an unknown id and an already answered invitation cannot be told
  // apart; both are reported as not found.
  if (!*declined) return std::unexpected(Error::invitation_not_found(request.invitation_id));
  return {};
}

// True when this call changed the row, false when no pending row matched; an error is kept for a
// bad id or a failed request. Callers hold `mutex_` and choose the error that false stands for.
Result<bool> SupabaseClient::decline_pending(const std::string& invitation_id) {
  auto id_filter = id_equals(invitation_id);
  if (!id_filter) return std::unexpected(std::move(id_filter.error()));
  auto declined = patch_returning<TeamInvitationRow>(
      "team_invitations", answer_filter(*id_filter, "pending"),
      json::to_string(UpdateInvitationStatusRequest{
          .status = "declined", .responded_at = format_timestamp_offset(utc(seams_.clock->wall_now()))}));
  if (!declined) return std::unexpected(std::move(declined.error()));
  return !declined->empty();
}

// Deletes the row rather than giving it a status, so a later accept by its token ends in
// `invitation_not_found`.
Result<void> SupabaseClient::cancel_invitation(const ops::CancelInvitation& request) {
  std::lock_guard lock(mutex_);
  auto id_filter = id_equals(request.invitation_id);
  if (!id_filter) return std::unexpected(std::move(id_filter.error()));
  return success_only(remove("team_invitations", {{"id", *id_filter}}), "cancel invitation");
}

}  // namespace mw::supabase
