#include <utility>

#include "core/data/json/json.hpp"
#include "core/security/validation.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"
#include "desktop/services/teams/team_records.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/services/teams/team_support.hpp"

namespace mw::services {
namespace teams {
namespace {

using InvitationKind = models::MarblewickErrorKind;
using supabase::PostgrestQuery;

constexpr std::string_view answered_elsewhere = "Pending invitation not found or already handled";

std::vector<models::TeamInvitation> invitations_of(std::vector<InvitationRecord>&& rows, const platform::Clock& clock) {
  std::vector<models::TeamInvitation> found;
  found.reserve(rows.size());
  for (auto& row : rows) found.push_back(to_team_invitation(std::move(row), clock));
  return found;
}

Request<std::vector<models::TeamInvitation>> invitation_list(PostgrestQuery query, const platform::Clock& clock) {
  return converted<std::vector<InvitationRecord>, std::vector<models::TeamInvitation>>(
      notes::read_rows<InvitationRecord>(invitations_table, std::move(query), "invitation rows"),
      [&clock](std::vector<InvitationRecord>&& rows) { return invitations_of(std::move(rows), clock); });
}

// An expired invitation no longer holds the address: a new one may go out.
Request<bool> open_invitation_exists(const std::string& team_id, const std::string& email, std::string now) {
  auto query = PostgrestQuery().select("id").id_eq("team_id", team_id);
  if (!query) return refused<bool>(query.error());
  query->eq("email", email).eq("status", "pending").gte("expires_at", now).limit(1);
  return converted<std::vector<IdRow>, bool>(
      notes::read_rows<IdRow>(invitations_table, std::move(*query), "invitation ids"),
      [](std::vector<IdRow>&& rows) { return !rows.empty(); });
}

Request<models::TeamInvitation> inserted_invitation(const std::string& team_id, std::string email,
                                                    models::TeamRole role, const platform::Clock& clock) {
  auto team = canonical_id(team_id);
  if (!team) return refused<models::TeamInvitation>(team.error());
  const InviteRequest body{.team_id = *team, .email = std::move(email), .role = std::string(role_text(role))};
  return converted<InvitationRecord, models::TeamInvitation>(
      notes::read_object<InvitationRecord>("POST", invitations_table, PostgrestQuery().select("*"), notes::rows_back(),
                                           json::to_string(body), "invitation row"),
      [&clock](InvitationRecord&& row) { return to_team_invitation(std::move(row), clock); });
}

Request<InvitationRecord> one_invitation(const std::string& id) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  if (!query) return refused<InvitationRecord>(query.error());
  return notes::read_one<InvitationRecord>(invitations_table, std::move(*query), "invitation row");
}

Request<std::optional<TeamMemberRecord>> membership_of(const std::string& team_id, const std::string& user_id) {
  auto query = PostgrestQuery().select("*").id_eq("team_id", team_id);
  if (!query) return refused<std::optional<TeamMemberRecord>>(query.error());
  auto both = std::move(*query).id_eq("user_id", user_id);
  if (!both) return refused<std::optional<TeamMemberRecord>>(both.error());
  both->limit(1);
  return converted<std::vector<TeamMemberRecord>, std::optional<TeamMemberRecord>>(
      notes::read_rows<TeamMemberRecord>(members_table, std::move(*both), "team member rows"),
      [](std::vector<TeamMemberRecord>&& rows) -> std::optional<TeamMemberRecord> {
        if (rows.empty()) return std::nullopt;
        return std::move(rows.front());
      });
}

// The claim: the invitation turns accepted only while it is pending and
// addressed to `email`; the claimed row, or none when it no longer was.
Request<std::optional<InvitationRecord>> claimed_invitation(const std::string& id, const std::string& email,
                                                            std::string now) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  if (!query) return refused<std::optional<InvitationRecord>>(query.error());
  query->eq("status", "pending").eq("email", email);
  const StatusUpdateRequest body{.status = "accepted", .responded_at = std::move(now)};
  auto send =
      notes::postgrest("PATCH", invitations_table, std::move(*query), notes::rows_back(), json::to_string(body));
  return [send = std::move(send)](supabase::SupabaseClient& client) -> CloudResult<std::optional<InvitationRecord>> {
    auto reply = send(client);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = rows_of<InvitationRecord>(*reply, "invitation rows");
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::nullopt;
    return std::move(rows->front());
  };
}

Request<TeamMemberRecord> inserted_membership(const InvitationRecord& claimed, const std::string& user_id) {
  const AddMemberRequest body{.team_id = claimed.team_id, .user_id = user_id, .role = claimed.role};
  return notes::read_object<TeamMemberRecord>("POST", members_table, PostgrestQuery().select("*"), notes::rows_back(),
                                              json::to_string(body), "team member row");
}

// Back to pending, unless another answer came after this claim.
Request<void> released_claim(const std::string& id, const std::string& answered) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<void>(query.error());
  query->eq("status", "accepted").eq("responded_at", answered);
  const StatusUpdateRequest body{.status = "pending", .responded_at = std::nullopt};
  return notes::reply_unread(
      notes::postgrest("PATCH", invitations_table, std::move(*query), {}, json::to_string(body)));
}

}  // namespace

// Claim, then the membership (unless there is one), and the claim released
// when the membership is refused: all on the worker, one after the other.
struct Joined {
  TeamMemberRecord membership;
  std::string team_id;
};

namespace {

Request<Joined> joined_by_invitation(std::string id, std::string email, std::string user_id,
                                     std::optional<TeamMemberRecord> existing, std::string now) {
  auto claim = claimed_invitation(id, email, now);
  return [claim = std::move(claim), id = std::move(id), user_id = std::move(user_id), existing = std::move(existing),
          now = std::move(now)](supabase::SupabaseClient& client) -> CloudResult<Joined> {
    auto claimed = claim(client);
    if (!claimed) return std::unexpected(std::move(claimed.error()));
    if (!*claimed) return std::unexpected(failure_of(InvitationKind::notFound, "Invitation no longer exists"));
    const std::string team_id = (*claimed)->team_id;
    if (existing) return Joined{.membership = *existing, .team_id = team_id};
    auto joined = inserted_membership(**claimed, user_id)(client);
    if (joined) return Joined{.membership = std::move(*joined), .team_id = team_id};
    if (is_duplicate_error(joined.error())) {
      auto found = membership_of(team_id, user_id)(client);
      if (!found) return std::unexpected(std::move(found.error()));
      if (*found) return Joined{.membership = std::move(**found), .team_id = team_id};
    }
    (void)released_claim(id, now)(client);
    return std::unexpected(notes::write_failure(joined.error(), "team member", "add"));
  };
}

Request<std::size_t> answered_invitation(const std::string& id, std::string_view status, std::string now) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<std::size_t>(query.error());
  query->eq("status", "pending");
  const StatusUpdateRequest body{.status = std::string(status), .responded_at = std::move(now)};
  return changed_rows<IdRow>("PATCH", invitations_table, std::move(*query), "id", json::to_string(body));
}

Request<std::size_t> withdrawn_invitation(const std::string& id) {
  auto query = PostgrestQuery().id_eq("id", id);
  if (!query) return refused<std::size_t>(query.error());
  query->eq("status", "pending");
  return changed_rows<IdRow>("DELETE", invitations_table, std::move(*query), "id");
}

}  // namespace
}  // namespace teams

QCoro::Task<CloudResult<models::TeamInvitation>> CloudTeamService::invite_member(std::string team_id, std::string email,
                                                                                 models::TeamRole role) {
  using Kind = models::MarblewickErrorKind;
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  if (role == models::TeamRole::owner) {
    co_return std::unexpected(teams::failure_of(Kind::validation, "Cannot invite a user as owner"));
  }
  const std::string address = teams::normalized_email(email);
  if (!teams::is_valid_email(address)) {
    co_return std::unexpected(teams::failure_of(Kind::validation, "Invalid email address"));
  }
  if (auto user = teams::signed_in_user(manager_); user && !user->email.empty()) {
    if (security::lower_case_full(user->email) == address) {
      co_return std::unexpected(teams::failure_of(Kind::validation, "You cannot invite yourself to a team"));
    }
  }
  auto open = co_await manager_.on_client<bool>(
      teams::open_invitation_exists(team_id, address, date_formatting::now_string(manager_.clock())));
  if (!open) co_return std::unexpected(std::move(open.error()));
  if (*open) {
    co_return std::unexpected(teams::failure_of(Kind::validation, "An invitation has already been sent to this email"));
  }
  auto invitation = co_await manager_.on_client<models::TeamInvitation>(
      teams::inserted_invitation(team_id, address, role, manager_.clock()));
  if (!invitation) co_return std::unexpected(notes::write_failure(invitation.error(), "invitation", "create"));
  co_return invitation;
}

QCoro::Task<CloudResult<std::vector<models::TeamInvitation>>> CloudTeamService::fetch_invitations(std::string team_id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto query = supabase::PostgrestQuery().select("*").id_eq("team_id", team_id);
  if (!query) co_return std::unexpected(CloudFailure::of(query.error()));
  query->eq("status", "pending").order("created_at", supabase::Order::descending, supabase::Nulls::last);
  co_return co_await manager_.on_client<std::vector<models::TeamInvitation>>(
      teams::invitation_list(std::move(*query), manager_.clock()));
}

QCoro::Task<CloudResult<std::vector<models::TeamInvitation>>> CloudTeamService::fetch_my_invitations() {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto user = teams::signed_in_user(manager_);
  if (!user || user->email.empty()) {
    co_return std::unexpected(teams::failure_of(models::MarblewickErrorKind::authentication, "Not logged in"));
  }
  auto query = supabase::PostgrestQuery().select("*");
  query.eq("email", teams::normalized_email(user->email))
      .eq("status", "pending")
      .gte("expires_at", date_formatting::now_string(manager_.clock()))
      .order("created_at", supabase::Order::descending, supabase::Nulls::last);
  co_return co_await manager_.on_client<std::vector<models::TeamInvitation>>(
      teams::invitation_list(std::move(query), manager_.clock()));
}

QCoro::Task<CloudResult<models::InvitationAcceptResult>> CloudTeamService::accept_invitation(std::string id) {
  using Kind = models::MarblewickErrorKind;
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto user = teams::signed_in_user(manager_);
  if (!user || user->email.empty()) co_return std::unexpected(teams::failure_of(Kind::authentication, "Not logged in"));
  const std::string email = security::lower_case_full(user->email);

  auto invitation = co_await manager_.on_client<teams::InvitationRecord>(teams::one_invitation(id));
  if (!invitation) co_return std::unexpected(notes::fetch_failure(invitation.error(), "invitation", id));
  if (invitation->status != "pending") {
    co_return std::unexpected(teams::failure_of(Kind::validation, "This invitation is no longer pending"));
  }
  const models::Date expires = date_formatting::model_date_or_now(invitation->expires_at, manager_.clock());
  if (!(expires > date_formatting::model_now(manager_.clock()))) {
    co_return std::unexpected(teams::failure_of(Kind::validation, "This invitation has expired"));
  }
  if (security::lower_case_full(invitation->email) != email) {
    co_return std::unexpected(
        teams::failure_of(Kind::authentication, "This invitation was sent to a different email address"));
  }
  const std::string team_id = invitation->team_id;
  auto existing =
      co_await manager_.on_client<std::optional<teams::TeamMemberRecord>>(teams::membership_of(team_id, user->id));
  if (!existing) co_return std::unexpected(std::move(existing.error()));

  auto joined = co_await manager_.on_client<teams::Joined>(teams::joined_by_invitation(
      invitation->id, email, user->id, std::move(*existing), date_formatting::now_string(manager_.clock())));
  if (!joined) co_return std::unexpected(std::move(joined.error()));
  auto team = co_await fetch_team(joined->team_id);
  if (!team) co_return std::unexpected(std::move(team.error()));
  co_return models::InvitationAcceptResult{
      .team = std::move(*team), .membership = teams::to_team_member(std::move(joined->membership), manager_.clock())};
}

QCoro::Task<CloudResult<void>> CloudTeamService::decline_invitation(std::string id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto changed = co_await manager_.on_client<std::size_t>(
      teams::answered_invitation(id, "declined", date_formatting::now_string(manager_.clock())));
  co_return teams::some_changed(changed, std::string(teams::answered_elsewhere));
}

QCoro::Task<CloudResult<void>> CloudTeamService::cancel_invitation(std::string id) {
  if (auto failure = teams::unconfigured(manager_)) co_return std::unexpected(std::move(*failure));
  auto changed = co_await manager_.on_client<std::size_t>(teams::withdrawn_invitation(id));
  co_return teams::some_changed(changed, std::string(teams::answered_elsewhere));
}

}  // namespace mw::services
