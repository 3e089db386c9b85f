// Teams and invitations: the teams, team detail and invitations dialogs,
// and the changes made from them.

#include "tui/actions/account/account.hpp"
#include "tui/actions/account/support.hpp"
#include "tui/actions/cloud/team_frame.hpp"
#include "tui/actions/cloud/teams.hpp"
#include "tui/actions/workspaces/workspaces.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

using namespace actions::cloud;
namespace prompt_kit = actions::prompt_kit;

// Gives a copy of the id, or nothing when no user is signed in. Callers compare against it and
// then move it into the dialog they build.
std::optional<std::string> signed_in_id(const AuthState& auth) {
  const auto& user = auth.user;
  return user ? std::optional<std::string>(user->id) : std::nullopt;
}

// One name per invitation, looked up one after the other ("Unknown Team"
// for a team that cannot be fetched), and each row told who sent it: the
// cloud names no other user, so the sender is the user, the team's owner
// or a member of the team.
std::vector<std::string> invitation_team_names(CoreBackend& backend, const std::vector<mw::TeamInvitation>& invitations,
                                               std::vector<InvitationEntry>& rows, const AuthState& auth) {
  // Exactly one name is added per invitation, so names[i] always belongs to invitations[i], even
  // when the team could not be fetched.
  std::vector<std::string> names;
  names.reserve(invitations.size());
  for (std::size_t i = 0; i < invitations.size(); ++i) {
    const mw::TeamInvitation& invitation = invitations[i];
    auto team = backend.fetch_team({.team_id = invitation.team_id});
    // The rows were built elsewhere, so the index is checked before one is written. Without a
    // recorded sender the row keeps the text it already had.
    if (i < rows.size() && invitation.invited_by) {
      std::string& from = rows[i].from;
      // The order decides the wording. The user's own id needs no team, so it is tried first; the
      // owner is tried before the general case, which would otherwise swallow it. If the team
      // could not be fetched and the sender is someone else, the row is left unchanged.
      if (auth.user && auth.user->id == *invitation.invited_by) {
        from = auth.user->email;
      } else if (team && team->owner_id == *invitation.invited_by) {
        from = "the owner of " + team->name;
      } else if (team) {
        from = "a member of " + team->name;
      }
    }
    // The name is moved out of the team here, so this has to stay after the sender texts above,
    // which read it.
    names.push_back(team ? std::move(team->name) : std::string("Unknown Team"));
  }
  return names;
}

// The signed-in user's own row by the address they signed in with; the
// cloud gives no other member's.
std::vector<tui::TeamMember> member_rows(const std::vector<mw::TeamMember>& members, const AuthState& auth) {
  std::vector<tui::TeamMember> rows;
  rows.reserve(members.size());
  for (const mw::TeamMember& member : members) {
    // With no user signed in this is false for every member, and every address is left empty.
    const bool you = auth.user && auth.user->id == member.user_id;
    rows.push_back(tui::TeamMember{.user_id = member.user_id,
                                   .role = static_cast<std::uint8_t>(member.role),
                                   .joined_at = member.joined_at,
                                   .email = you ? auth.user->email : std::string()});
  }
  return rows;
}

std::vector<tui::TeamInvitation> sent_invitation_rows(const std::vector<mw::TeamInvitation>& invitations) {
  std::vector<tui::TeamInvitation> rows;
  rows.reserve(invitations.size());
  for (const mw::TeamInvitation& invitation : invitations) {
    // The id is kept because cancel_invitation needs it to name the invitation to the cloud.
    rows.push_back(tui::TeamInvitation{
        .invitation_id = invitation.id, .email = invitation.email, .expires_at = invitation.expires_at});
  }
  return rows;
}

// After an answer to an invitation, accepted or not: the pending count as
// the cloud has it now; a failure leaves it.
void recount_invitations(TeamState& teams, CoreBackend& backend) {
  if (auto invitations = backend.fetch_user_invitations({})) teams.pending_invitations_count = invitations->size();
}

}  // namespace

TeamActions& TeamActions::of(App& app) { return app.teams(); }

// Collects everything from the cloud first and only then swaps the dialogs, so a failure to fetch
// the teams changes nothing on screen. It also serves as the refresh after a team is created,
// left, deleted or joined.
void TeamActions::open_teams_dialog() {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  auto user_id = signed_in_id(auth_);
  auto teams = actions::or_alert(modal_, backend->fetch_user_teams({}), "Failed to fetch teams: ");
  if (!teams) return;
  // Not being able to list them only means none are shown.
  auto invitations = backend->fetch_user_invitations({}).value_or(std::vector<mw::TeamInvitation>{});
  // When the listing failed the list is empty, so the count becomes 0 as well.
  state_.pending_invitations_count = invitations.size();
  auto invitation_rows = invitation_entries(invitations);
  auto names = invitation_team_names(*backend, invitations, invitation_rows, auth_);
  auto rows = team_entries(*teams);
  // The role in each team another user owns: its members say it.
  for (TeamEntry& row : rows) {
    // Teams the user owns are skipped, which saves a call for each; with no user id there is no
    // row to look for. Skipped rows keep the role team_entries gave them.
    if (!user_id || row.owner_id == *user_id) continue;
    auto members = backend->fetch_team_members({.team_id = row.team_id});
    // Roles are an extra: if the members cannot be fetched, or the user is not among them, the row
    // stays as it was and the dialog still opens.
    if (!members) continue;
    const auto me = std::ranges::find(*members, *user_id, &mw::TeamMember::user_id);
    if (me == members->end()) continue;
    // Whatever is neither Admin nor Owner is shown as Member.
    row.role = me->role == TeamRole::Admin ? "Admin" : me->role == TeamRole::Owner ? "Owner" : "Member";
  }
  state_.team_detail_dialog.reset();
  state_.invitations_dialog.reset();
  close_sharing_dialogs(state_);
  // teams and invitations were only read by the calls that built the rows, so their sizes still
  // hold here. With at least one invitation the focus starts on the invitations, otherwise on the
  // teams. user_id is moved last, after the role loop has finished with it.
  state_.teams_dialog = TeamsDialogContext{.teams_list = first_row(teams->size()),
                                           .teams = std::move(rows),
                                           .invitations_list = first_row(invitations.size()),
                                           .invitations = std::move(invitation_rows),
                                           .invitation_team_names = std::move(names),
                                           .invitations_focused = !invitations.empty(),
                                           .current_user_id = std::move(user_id)};
}

// Builds the dialog anew each time, so it is also the refresh after a rename, a role change, a
// removal or a cancelled invitation. Team and members must both arrive, or the old dialog stays.
void TeamActions::view_team_detail(const std::string& team_id) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  auto user_id = signed_in_id(auth_);
  auto team = actions::or_alert(modal_, backend->fetch_team({.team_id = team_id}), "Failed to fetch team: ");
  if (!team) return;
  auto members =
      actions::or_alert(modal_, backend->fetch_team_members({.team_id = team_id}), "Failed to fetch members: ");
  if (!members) return;
  // Decides both whether sent invitations are fetched and whether the dialog offers management. It
  // is false when nobody is signed in, and an admin who is not the owner does not count.
  const bool owner = user_id && *user_id == team->owner_id;
  std::vector<mw::TeamInvitation> invitations;
  if (owner) {
    // A failed listing shows no invitations rather than keeping the dialog from opening.
    invitations = backend->fetch_team_invitations({.team_id = team_id}).value_or(std::vector<mw::TeamInvitation>{});
  }
  // The teams dialog is deliberately absent from these resets: it stays in the state beneath the
  // detail, and leave_team and delete_team check for it afterwards.
  state_.invitations_dialog.reset();
  close_sharing_dialogs(state_);
  // The id comes from the fetched team rather than from the argument, and the counts are taken
  // from lists that are only read here.
  state_.team_detail_dialog = TeamDetailDialogContext{.team_id = team->id,
                                                      .team_name = team->name,
                                                      .members_list = first_row(members->size()),
                                                      .members = member_rows(*members, auth_),
                                                      .invitations_list = first_row(invitations.size()),
                                                      .invitations = sent_invitation_rows(invitations),
                                                      .may_manage = owner,
                                                      .invitations_focused = false,
                                                      .owner_id = team->owner_id,
                                                      .current_user_id = std::move(user_id)};
}

// Here the invitations are the whole content, so a failed fetch is alerted and ends the call,
// whereas open_teams_dialog goes on without them.
void TeamActions::view_invitations() {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  auto invitations = actions::or_alert(modal_, backend->fetch_user_invitations({}), "Failed to fetch invitations: ");
  if (!invitations) return;
  // The count is brought up to date from the same answer that fills the rows, so the two agree.
  state_.pending_invitations_count = invitations->size();
  auto rows = invitation_entries(*invitations);
  auto names = invitation_team_names(*backend, *invitations, rows, auth_);
  state_.team_detail_dialog.reset();
  close_sharing_dialogs(state_);
  state_.invitations_dialog = InvitationsDialogContext{.list = first_row(invitations->size()),
                                                       .invitations = std::move(rows),
                                                       .team_names = std::move(names)};
}

// The trimmed name is what is tested and sent. A blank one is refused before the account is asked
// for, with a CreateTeam action whose text is empty.
void TeamActions::create_team(const std::string& text) {
  const prompt_kit::Typed name = take_typed(modal_, text);
  if (name.trimmed.empty()) {
    refuse_typed(modal_, "Team name cannot be empty", "Enter team name:", name, make<TuiActionKind::CreateTeam>(""));
    return;
  }
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  auto team = actions::or_alert(modal_, backend->create_team({.name = name.trimmed}), "Failed to create team: ");
  if (!team) return;
  // Uses the name in the cloud's answer, not the typed text, so the message shows what was stored.
  Feedback::alert(modal_, "Team '" + team->name + "' created");
  rebuild_quietly(modal_, [this] { open_teams_dialog(); });
}

// Works as create_team does, but the refusal's action also carries the team's id, so that a second
// attempt still renames the same team.
void TeamActions::edit_team(const std::string& team_id, const std::string& text) {
  const prompt_kit::Typed name = take_typed(modal_, text);
  if (name.trimmed.empty()) {
    refuse_typed(modal_, "Team name cannot be empty", "Enter new team name:", name,
                 make<TuiActionKind::EditTeam>(team_id, ""));
    return;
  }
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  auto team = actions::or_alert(modal_, backend->update_team({.team_id = team_id, .name = name.trimmed}),
                                "Failed to rename team: ");
  if (!team) return;
  Feedback::alert(modal_, "Team renamed to '" + team->name + "'");
  // The detail is fetched again instead of being patched, so the new name and the members come
  // from one fresh reading.
  rebuild_quietly(modal_, [&] { view_team_detail(team_id); });
}

void TeamActions::send_team_invitation(const std::string& team_id, const std::string& text) {
  const prompt_kit::Typed email = take_typed(modal_, text);
  // The address is checked in its trimmed form, the same form that is sent and named in the
  // message below.
  if (!account::is_valid_email_input(email.trimmed)) {
    refuse_typed(modal_, "Please enter a valid email address", "Enter email to invite:", email,
                 make<TuiActionKind::SendTeamInvitation>(team_id, ""));
    return;
  }
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  // The answer holds the invitation's token: it goes no further than here.
  if (!actions::or_alert(modal_,
                         backend->invite_to_team({.team_id = team_id, .email = email.trimmed, .send_email = true}),
                         "Failed to send invitation: ")) {
    return;
  }
  Feedback::alert(modal_, "Invitation sent to " + email.trimmed);
}

// On failure the detail dialog stays open, since the user is still in the team. On success it is
// closed, as it shows a team they have left.
void TeamActions::leave_team(const std::string& team_id) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  if (!succeeded(modal_, backend->leave_team({.team_id = team_id}), "Failed to leave team: ")) return;
  Feedback::alert(modal_, "Left team successfully");
  state_.team_detail_dialog.reset();
  // open_teams_dialog would create the dialog if there were none, so it is called only to refresh
  // one that is already open.
  if (state_.teams_dialog) rebuild_quietly(modal_, [this] { open_teams_dialog(); });
}

// Follows the same course as leave_team: nothing closes until the cloud confirms, and then the
// detail goes and an open team list is fetched again.
void TeamActions::delete_team(const std::string& team_id) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  if (!succeeded(modal_, backend->delete_team({.team_id = team_id}), "Failed to delete team: ")) return;
  Feedback::alert(modal_, "Team deleted successfully");
  state_.team_detail_dialog.reset();
  if (state_.teams_dialog) rebuild_quietly(modal_, [this] { open_teams_dialog(); });
}

void TeamActions::remove_team_member(const std::string& team_id, const std::string& user_id) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  if (!succeeded(modal_, backend->remove_team_member({.team_id = team_id, .user_id = user_id}),
                 "Failed to remove member: ")) {
    return;
  }
  Feedback::alert(modal_, "Member removed successfully");
  // The member list is read again from the cloud, so the removed row disappears along with any
  // other change made meanwhile.
  rebuild_quietly(modal_, [&] { view_team_detail(team_id); });
}

void TeamActions::change_member_role(const std::string& team_id, const std::string& user_id, TeamRole role) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  auto member =
      actions::or_alert(modal_, backend->update_member_role({.team_id = team_id, .user_id = user_id, .role = role}),
                        "Failed to change role: ");
  // The returned member only tells success from failure; the message names the role that was asked
  // for.
  if (!member) return;
  Feedback::alert(modal_, "Role changed to " + std::string(role_title(role)));
  rebuild_quietly(modal_, [&] { view_team_detail(team_id); });
}

// The token stays wrapped in SecretString until the request is built, where the backend call needs
// it as plain text. Neither the alerts nor the dialogs are given it.
void TeamActions::accept_invitation(const SecretString& token) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  auto joined = actions::or_alert(modal_, backend->accept_invitation({.token = std::string(token.expose())}),
                                  "Failed to accept invitation: ");
  if (joined) {
    Feedback::alert(modal_, "Joined team '" + joined->team.name + "'");
    // Closed only after success, so a failed answer leaves the invitation on screen to be tried
    // again.
    state_.invitations_dialog.reset();
    if (state_.teams_dialog) rebuild_quietly(modal_, [this] { open_teams_dialog(); });
    // The team's shared workspaces are the user's now: the tree lists them
    // at once, not at the next start.
    rebuild_quietly(modal_, [this] { workspaces_->load_cache(); });
  }
  // Runs after a failure too, since the invitation may no longer be pending. It comes last, so the
  // count reflects the cloud after the answer and not before it.
  recount_invitations(state_, *backend);
}

// Declining changes no membership, so unlike accept_invitation it does not reload the workspaces.
// It only refreshes whichever dialogs list invitations.
void TeamActions::decline_invitation(const SecretString& token) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  if (succeeded(modal_, backend->decline_invitation({.token = std::string(token.expose())}),
                "Failed to decline invitation: ")) {
    Feedback::alert(modal_, "Invitation declined");
    // A completed open_teams_dialog closes the invitations dialog, so the next line tests for it
    // anew instead of relying on what was open at the start.
    if (state_.teams_dialog) rebuild_quietly(modal_, [this] { open_teams_dialog(); });
    if (state_.invitations_dialog) rebuild_quietly(modal_, [this] { view_invitations(); });
  }
  recount_invitations(state_, *backend);
}

void TeamActions::cancel_invitation(const std::string& invitation_id) {
  CoreBackend* backend = account_->account_cloud_or_alert("teams");
  if (!backend) return;
  // The invitation is named by its id here; the token is used only by the invited user's answers.
  if (!succeeded(modal_, backend->cancel_invitation({.invitation_id = invitation_id}),
                 "Failed to cancel invitation: ")) {
    return;
  }
  Feedback::alert(modal_, "Invitation cancelled");
  if (state_.team_detail_dialog) {
    // The id is copied because view_team_detail replaces the dialog that holds it; a reference
    // would point into the object being overwritten.
    const std::string team_id = state_.team_detail_dialog->team_id;
    rebuild_quietly(modal_, [&] { view_team_detail(team_id); });
  }
}

}  // namespace mw::tui
