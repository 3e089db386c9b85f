// The team and invitation handlers against the hosted-backend emulator:
// two accounts, the owner of a team and the one invited to it, each seeing
// only its own rows.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tui/support/actions.hpp"
#include "tests/tui/actions/team_cloud_fixture.hpp"

namespace mw::tui::testing {
namespace {

// Both helpers work through clients of their own and never touch the App, so a test calls open_as
// afterwards and the App starts on rows that already exist. They report failures with EXPECT
// because the ASSERT macros return without a value and cannot be used in a function that returns a
// TeamData.
class TeamActionsTest : public TeamCloudFixture {
 public:
  // "Alpha", owned by A, with B invited to it.
  TeamData alpha_with_invitation() {
    auto owner = client(kOwner);
    auto team = owner->create_team({.name = "Alpha"});
    EXPECT_TRUE(team) << team.error().display();
    auto invited = owner->invite_to_team({.team_id = team->id, .email = kInvitee});
    EXPECT_TRUE(invited) << invited.error().display();
    return *team;
  }
  // "Alpha" with B a member of it.
  TeamData alpha_with_member() {
    const TeamData team = alpha_with_invitation();
    auto invitee = client(kInvitee);
    // B reads the invitation with its own client because accepting needs the token, and the token
    // is taken from the fetched row. The size check pins that row as the only one B has.
    auto invitations = invitee->fetch_user_invitations({});
    EXPECT_TRUE(invitations && invitations->size() == 1);
    EXPECT_TRUE(invitee->accept_invitation({.token = std::string(invitations->front().token->expose())}));
    return team;
  }
  // The recorded calls from index `from` to the end. Take the mark as notebook->calls.size() after
  // open_as, since open_as points notebook at a new recorder and an older mark would count another
  // one's calls. With a mark of 5 and seven calls recorded, the result holds the last two.
  std::vector<std::string_view> calls_since(std::size_t from) const {
    return {notebook->calls.begin() + static_cast<std::ptrdiff_t>(from), notebook->calls.end()};
  }
};

// Each case has an account of its own, so the invitations set up for one are not addressed to the
// next, although all of them share one emulator.
TEST_F(TeamActionsTest, TheTeamsDialogFocusesInvitationsWhenThereAreAny) {
  struct Case {
    const char* invitee;
    // The fixture is passed in as a parameter because the setups capture nothing.
    std::function<void(TeamActionsTest&, const std::string& invitee)> setup;
    bool invitations_focused;
    std::uint64_t count;
    std::vector<std::string> team_names;
  };
  const Case cases[] = {
      {"none@example.com", [](TeamActionsTest&, const std::string&) {}, false, 0, {}},
      {"one@example.com",
       [](TeamActionsTest& t, const std::string& invitee) {
         auto owner = t.client(kOwner);
         auto team = owner->create_team({.name = "Alpha"});
         // ASSERT leaves only this lambda, not the test: after a failure here the loop body still
         // goes on to open the App.
         ASSERT_TRUE(team);
         ASSERT_TRUE(owner->invite_to_team({.team_id = team->id, .email = invitee}));
       },
       true,
       1,
       {"Alpha"}},
      {"gone@example.com",
       [](TeamActionsTest& t, const std::string& invitee) {
         // The row is seeded straight into the table with a team id that no create_team call here
         // produced. The invitation is therefore listed and counted while its team cannot be
         // named, which gives "Unknown Team".
         t.cloud.seed("team_invitations", {{{"team_id", "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"},
                                            {"email", invitee},
                                            {"token", "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c"}}});
       },
       true,
       1,
       {"Unknown Team"}},
      {"unlisted@example.com",
       [](TeamActionsTest& t, const std::string& invitee) {
         auto owner = t.client(kOwner);
         auto team = owner->create_team({.name = "Hidden"});
         ASSERT_TRUE(team);
         ASSERT_TRUE(owner->invite_to_team({.team_id = team->id, .email = invitee}));
         // Set after the invitation has been sent, so it meets only the App's read. An invitation
         // does exist, so the expected empty list and count of 0 come from the failed read. The
         // dialog must still open, and without an alert.
         t.cloud.add_fault({.method = "GET", .path = "/rest/v1/team_invitations", .status = 500});
       },
       false,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invitee);
    (void)add_account(c.invitee);
    // The account has to be added before this point, because open_as looks the id up with ids.at,
    // which throws for an unknown address.
    c.setup(*this, c.invitee);
    App& a = open_as(c.invitee);
    // No case expects 7, so a match with c.count shows that the action wrote the count, also where
    // the expected value is 0.
    a.context.pending_invitations_count = 7;
    run(TuiActionKind::OpenTeamsDialog);
    // Faults sit in the emulator that all cases share, so one left in place could fail the setup
    // of a later case.
    cloud.journal().clear_faults();
    ASSERT_TRUE(a.context.teams_dialog) << alert().value_or("");
    const auto& dialog = *a.context.teams_dialog;
    EXPECT_EQ(dialog.invitations_focused, c.invitations_focused);
    EXPECT_EQ(a.context.pending_invitations_count, c.count);
    EXPECT_EQ(dialog.invitation_team_names, c.team_names);
    EXPECT_EQ(dialog.current_user_id, ids.at(c.invitee));
    // Accepting and declining are raised with this token, so an invitation listed without one
    // could not be answered from the dialog.
    for (const auto& invitation : dialog.invitations) EXPECT_TRUE(invitation.token);
    EXPECT_FALSE(alert());
  }
}

// Checks the same dialog from both sides: what the owner gets to see, and what is not even
// requested for anyone else.
TEST_F(TeamActionsTest, TeamDetailShowsInvitationsToTheOwnerAlone) {
  const TeamData team = alpha_with_member();
  auto owner = client(kOwner);
  // B's invitation has been accepted by now, so this second one is the only one pending. The owner
  // should see two members, A and B, and one invitation.
  ASSERT_TRUE(owner->invite_to_team({.team_id = team.id, .email = "c@example.com"}));

  App& a = open_as(kOwner);
  run(TuiActionKind::ViewTeamDetail, {team.id});
  ASSERT_TRUE(a.context.team_detail_dialog) << alert().value_or("");
  const auto& mine = *a.context.team_detail_dialog;
  EXPECT_TRUE(mine.may_manage);
  EXPECT_EQ(mine.team_name, "Alpha");
  ASSERT_EQ(mine.members.size(), 2u);
  ASSERT_EQ(mine.invitations.size(), 1u);
  EXPECT_EQ(mine.invitations[0].email, "c@example.com");
  // Unlike in the teams dialog, a pending invitation does not take the focus here.
  EXPECT_FALSE(mine.invitations_focused);

  // B as admin, then as member: no invitations and nothing to manage.
  for (const TeamRole role : {TeamRole::Admin, TeamRole::Member}) {
    // The role is changed through the owner's separate client before B's App opens, so B's dialog
    // loads the new role from the start.
    ASSERT_TRUE(owner->update_member_role({.team_id = team.id, .user_id = invitee_id, .role = role}));
    App& b = open_as(kInvitee);
    // Taken after open_as, which has just replaced the notebook whose calls are counted.
    const auto before = notebook->calls.size();
    run(TuiActionKind::ViewTeamDetail, {team.id});
    ASSERT_TRUE(b.context.team_detail_dialog) << alert().value_or("");
    const auto& theirs = *b.context.team_detail_dialog;
    EXPECT_FALSE(theirs.may_manage);
    EXPECT_TRUE(theirs.invitations.empty());
    // An empty invitation list could also come from a request that returned no rows. Comparing the
    // whole call list shows that no invitations were asked for, and it fixes the order of the two
    // reads as well.
    EXPECT_EQ(calls_since(before), (std::vector<std::string_view>{"fetch_team", "fetch_team_members"}));
    // B's row is looked up by user id, so the test does not depend on the order in which members
    // are listed.
    const auto self = std::ranges::find(theirs.members, invitee_id, &tui::TeamMember::user_id);
    ASSERT_NE(self, theirs.members.end());
    b.context.team_detail_dialog->members_list.select(static_cast<std::size_t>(self - theirs.members.begin()));
    EXPECT_TRUE(b.context.team_detail_dialog->selected_is_self(invitee_id));
    // The dialog keeps the role as a plain number, hence the cast of the enum before comparing.
    EXPECT_EQ(b.context.team_detail_dialog->members[*b.context.team_detail_dialog->members_list.selected].role,
              static_cast<std::uint8_t>(role));
  }
}

// One App goes through all the owner's changes in turn, and each step builds on the one before.
// Moving a step changes what the later ones find, such as the member count or the invitation to
// cancel.
TEST_F(TeamActionsTest, OwnersChangesShowTheirTextAndTheRebuiltDialog) {
  const TeamData team = alpha_with_member();
  App& a = open_as(kOwner);
  run(TuiActionKind::ViewTeamDetail, {team.id});
  ASSERT_TRUE(a.context.team_detail_dialog);

  // The role is a typed value and not a text, so this action is built with tui::make and not from
  // a list of strings as the others are.
  run(tui::make<TuiActionKind::ChangeMemberRole>(team.id, invitee_id, TeamRole::Admin));
  EXPECT_EQ(alert(), "Role changed to Admin");
  const auto& members = a.context.team_detail_dialog->members;
  // 1 is the number the dialog holds for Admin. The row is checked without another ViewTeamDetail,
  // so the action itself must have refreshed the open dialog.
  EXPECT_TRUE(std::ranges::any_of(members, [&](const auto& m) { return m.user_id == invitee_id && m.role == 1; }));

  a.context.prompt = ContextPrompt::with_mask({}, Action::none(), "  Gamma  ", std::nullopt, false);
  // The empty second text makes the handler take the name from the open prompt. "  Gamma  " is
  // trimmed to "Gamma" before it is sent, and the prompt is closed once the rename succeeds.
  run(TuiActionKind::EditTeam, {team.id, ""});
  EXPECT_EQ(alert(), "Team renamed to 'Gamma'");
  EXPECT_EQ(a.context.team_detail_dialog->team_name, "Gamma");
  EXPECT_FALSE(a.context.prompt);

  // Here the text travels in the action and not in a prompt, and it is trimmed all the same: the
  // alert names the address without its spaces.
  run(TuiActionKind::SendTeamInvitation, {team.id, " c@example.com "});
  EXPECT_EQ(alert(), "Invitation sent to c@example.com");
  // Not reloaded by the invitation itself.
  EXPECT_TRUE(a.context.team_detail_dialog->invitations.empty());
  // Opening the detail again fetches the new invitation, whose id the cancel step needs.
  run(TuiActionKind::ViewTeamDetail, {team.id});
  ASSERT_EQ(a.context.team_detail_dialog->invitations.size(), 1u);

  // Cancelling carries the invitation's id alone, with no team id, and still has to empty the list
  // in the open detail dialog.
  run(TuiActionKind::CancelInvitation, {a.context.team_detail_dialog->invitations[0].invitation_id});
  EXPECT_EQ(alert(), "Invitation cancelled");
  EXPECT_TRUE(a.context.team_detail_dialog->invitations.empty());

  run(TuiActionKind::RemoveTeamMember, {team.id, invitee_id});
  EXPECT_EQ(alert(), "Member removed successfully");
  // Two members before, A and B, so only the owner is left.
  EXPECT_EQ(a.context.team_detail_dialog->members.size(), 1u);

  // The teams dialog is opened first so that the deletion has both dialogs to deal with: the
  // detail of the deleted team must close, while the list stays open and is refreshed to no teams.
  run(TuiActionKind::OpenTeamsDialog);
  run(TuiActionKind::ViewTeamDetail, {team.id});
  run(TuiActionKind::DeleteTeam, {team.id});
  EXPECT_EQ(alert(), "Team deleted successfully");
  EXPECT_FALSE(a.context.team_detail_dialog);
  ASSERT_TRUE(a.context.teams_dialog);
  EXPECT_TRUE(a.context.teams_dialog->teams.empty());
}

TEST_F(TeamActionsTest, CreatingATeamOpensTheTeamsDialog) {
  App& a = open_as(kOwner);
  ASSERT_FALSE(a.context.teams_dialog);
  // The name is trimmed, so both the alert and the stored team say "Beta". The dialog was closed
  // before, so it is the action that opens it.
  run(TuiActionKind::CreateTeam, {" Beta "});
  EXPECT_EQ(alert(), "Team 'Beta' created");
  ASSERT_TRUE(a.context.teams_dialog);
  ASSERT_EQ(a.context.teams_dialog->teams.size(), 1u);
  EXPECT_EQ(a.context.teams_dialog->teams[0].name, "Beta");
  EXPECT_EQ(a.context.teams_dialog->teams[0].owner_id, owner_id);
}

TEST_F(TeamActionsTest, TheInviteeAnswersAndTheCountFollows) {
  const TeamData team = alpha_with_invitation();
  App& b = open_as(kInvitee);
  run(TuiActionKind::ViewInvitations);
  ASSERT_TRUE(b.context.invitations_dialog) << alert().value_or("");
  EXPECT_EQ(b.context.invitations_dialog->team_names, std::vector<std::string>{"Alpha"});
  EXPECT_EQ(b.context.pending_invitations_count, 1u);
  // Copied out of the dialog, because accepting closes the dialog and the token is still needed
  // for the second attempt and for the searches in the alert text.
  const SecretString token = *b.context.invitations_dialog->invitations[0].token;

  // Accepted with the teams dialog closed: the invitations dialog goes and
  // the count is taken again.
  const TuiAction accept = tui::make<TuiActionKind::AcceptInvitation>(token);
  run(accept);
  EXPECT_EQ(alert(), "Joined team 'Alpha'");
  EXPECT_FALSE(b.context.invitations_dialog);
  EXPECT_FALSE(b.context.teams_dialog);
  EXPECT_EQ(b.context.pending_invitations_count, 0u);
  // The token is what lets someone join, so it must not show up in an alert, whether the call
  // succeeds or, as below, fails.
  EXPECT_EQ(alert()->find(token.expose()), std::string::npos);

  // The same token again fails, and the recount still runs.
  b.context.pending_invitations_count = 5;
  run(accept);
  ASSERT_TRUE(alert());
  EXPECT_TRUE(alert()->starts_with("Failed to accept invitation: ")) << *alert();
  EXPECT_EQ(alert()->find(token.expose()), std::string::npos);
  // The count was already 0 before the second attempt. Only because it was set to a wrong 5 does
  // this 0 prove that a failed accept counts again.
  EXPECT_EQ(b.context.pending_invitations_count, 0u);

  run(TuiActionKind::LeaveTeam, {team.id});
  EXPECT_EQ(alert(), "Left team successfully");
  auto owner = client(kOwner);
  // Asked through the owner's client, since B is no longer in the team. A and B were two members,
  // and one remains.
  EXPECT_EQ(owner->fetch_team_members({.team_id = team.id})->size(), 1u);
}

TEST_F(TeamActionsTest, DecliningRebuildsTheOpenDialogs) {
  (void)alpha_with_invitation();
  App& b = open_as(kInvitee);
  run(TuiActionKind::OpenTeamsDialog);
  ASSERT_TRUE(b.context.teams_dialog);
  // The token comes from the teams dialog, so the invitations dialog is never opened here and the
  // teams dialog is the one that must be refreshed.
  const TuiAction decline =
      tui::make<TuiActionKind::DeclineInvitation>(*b.context.teams_dialog->invitations.at(0).token);
  run(decline);
  EXPECT_EQ(alert(), "Invitation declined");
  ASSERT_TRUE(b.context.teams_dialog);
  EXPECT_TRUE(b.context.teams_dialog->invitations.empty());
  // With the last invitation gone the focus must leave that list, as in the case of an account
  // that had none.
  EXPECT_FALSE(b.context.teams_dialog->invitations_focused);
  EXPECT_EQ(b.context.pending_invitations_count, 0u);
}

// Every action meets a server error while both dialogs are open. The alert must begin with the
// text for that action, and the dialogs must stay as they were.
TEST_F(TeamActionsTest, AFailedCallKeepsTheDialogsAndNamesTheAction) {
  const TeamData team = alpha_with_member();
  struct Case {
    const char* method;
    const char* path;
    TuiAction action;
    const char* prefix;
  };
  // An invitation id for the cancel case: B's invitation is already accepted, so the setup leaves
  // none pending to take an id from.
  const std::string other = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  // The prefix follows the step that failed, not the path: a failing read of team_members is
  // "Failed to fetch teams: " when the teams dialog opens, but "Failed to fetch members: " in the
  // team detail.
  const Case cases[] = {
      {"GET", "/rest/v1/team_members", testing::action_of(TuiActionKind::OpenTeamsDialog, {}),
       "Failed to fetch teams: "},
      {"GET", "/rest/v1/teams", testing::action_of(TuiActionKind::ViewTeamDetail, {team.id}),
       "Failed to fetch team: "},
      {"GET", "/rest/v1/team_members", testing::action_of(TuiActionKind::ViewTeamDetail, {team.id}),
       "Failed to fetch members: "},
      {"GET", "/rest/v1/team_invitations", testing::action_of(TuiActionKind::ViewInvitations, {}),
       "Failed to fetch invitations: "},
      {"POST", "/rest/v1/teams", testing::action_of(TuiActionKind::CreateTeam, {"Beta"}), "Failed to create team: "},
      {"PATCH", "/rest/v1/teams", testing::action_of(TuiActionKind::EditTeam, {team.id, "Gamma"}),
       "Failed to rename team: "},
      {"POST", "/rest/v1/team_invitations",
       testing::action_of(TuiActionKind::SendTeamInvitation, {team.id, "c@example.com"}),
       "Failed to send invitation: "},
      {"DELETE", "/rest/v1/team_members", testing::action_of(TuiActionKind::LeaveTeam, {team.id}),
       "Failed to leave team: "},
      {"DELETE", "/rest/v1/teams", testing::action_of(TuiActionKind::DeleteTeam, {team.id}),
       "Failed to delete team: "},
      {"DELETE", "/rest/v1/team_members", testing::action_of(TuiActionKind::RemoveTeamMember, {team.id, invitee_id}),
       "Failed to remove member: "},
      {"PATCH", "/rest/v1/team_members",
       tui::make<TuiActionKind::ChangeMemberRole>(team.id, invitee_id, TeamRole::Admin),
       "Failed to change role: "},
      {"", "/rest/v1/team_invitations", testing::action_of(TuiActionKind::CancelInvitation, {other}),
       "Failed to cancel invitation: "},
  };
  App& a = open_as(kOwner);
  run(TuiActionKind::OpenTeamsDialog);
  run(TuiActionKind::ViewTeamDetail, {team.id});
  ASSERT_TRUE(a.context.teams_dialog && a.context.team_detail_dialog);
  // There are two members, so row 1 exists. Choosing a row other than the first lets the
  // comparison below notice a dialog that was rebuilt and lost its selection.
  a.context.team_detail_dialog->members_list.select(1);
  // A copy and not a reference, since a reference would follow any change and then compare equal
  // to itself.
  const TeamDetailDialogContext detail = *a.context.team_detail_dialog;
  const auto teams_before = a.context.teams_dialog->teams.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.action.kind)));
    // Added only after the dialogs have loaded and cleared right after the action, so each action
    // meets its own fault and no other.
    cloud.add_fault({.method = c.method, .path = c.path, .status = 500, .body = R"({"message":"down"})"});
    a.context.alert_message.reset();
    run(c.action);
    cloud.journal().clear_faults();
    ASSERT_TRUE(alert());
    EXPECT_TRUE(alert()->starts_with(c.prefix)) << *alert();
    // The prefix alone is not enough, because an error text has to follow it. For "Failed to fetch
    // teams: ", which is 23 characters long, the alert needs at least 24.
    EXPECT_GT(alert()->size(), std::string_view(c.prefix).size());
    ASSERT_TRUE(a.context.team_detail_dialog);
    EXPECT_EQ(a.context.team_detail_dialog->team_name, detail.team_name);
    EXPECT_EQ(a.context.team_detail_dialog->members_list, detail.members_list);
    ASSERT_TRUE(a.context.teams_dialog);
    EXPECT_EQ(a.context.teams_dialog->teams.size(), teams_before);
  }
}

TEST_F(TeamActionsTest, TypedTextIsCheckedBeforeAnythingIsSent) {
  struct Case {
    TuiAction action;
    const char* typed;
    const char* alert;
    const char* title;
  };
  const Case cases[] = {
      {testing::action_of(TuiActionKind::CreateTeam, {""}), "   ", "Team name cannot be empty", "Enter team name:"},
      {testing::action_of(TuiActionKind::EditTeam, {"t1", ""}), " \t ", "Team name cannot be empty",
       "Enter new team name:"},
      {testing::action_of(TuiActionKind::SendTeamInvitation, {"t1", ""}), " bob@ ",
       "Please enter a valid email address", "Enter email to invite:"},
      {testing::action_of(TuiActionKind::SendTeamInvitation, {"t1", ""}), "bo b@example.com",
       "Please enter a valid email address", "Enter email to invite:"},
      {testing::action_of(TuiActionKind::CreateSharedWorkspace, {"t1", ""}), "  ", "Workspace name cannot be empty",
       "Enter shared workspace name:"},
  };
  App& a = open_as(kOwner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto before = notebook->calls.size();
    // The title is a filler that no case expects, so finding c.title afterwards shows that the
    // handler opened a prompt of its own.
    a.context.prompt = ContextPrompt::with_mask({Line("title")}, Action(c.action), c.typed, std::nullopt, false);
    run(c.action);
    EXPECT_EQ(alert(), c.alert);
    // The text comes back exactly as typed, spaces included, so the user can correct it instead of
    // typing it again.
    EXPECT_EQ(prompt_text(a), c.typed);
    EXPECT_EQ(prompt_title(a), c.title);
    ASSERT_TRUE(a.context.prompt);
    // Enter on the reopened prompt reads it again: same ids, no text.
    const TuiAction* again = a.context.prompt->action().tui_action();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, c.action.kind);
    EXPECT_EQ(again->payload, c.action.payload);
    EXPECT_EQ(notebook->calls.size(), before);
  }
}

// Teams and shared workspaces live in the cloud: signed out, every action
// says to sign in (after its input check); entering a shared workspace of
// the tree needs the open notebook.
TEST_F(TeamActionsTest, SignedOutEveryActionSaysToSignInAfterTheInputCheck) {
  // No notebook is opened and no user is set, so the App is signed out.
  App& a = make();
  // The inputs are well formed on purpose, with names that are not blank and a complete address.
  // Otherwise the input check would answer first and the sign-in text would not be reached.
  const TuiAction actions[] = {
      TuiAction(TuiActionKind::OpenTeamsDialog),
      testing::action_of(TuiActionKind::CreateTeam, {"Alpha"}),
      testing::action_of(TuiActionKind::ViewTeamDetail, {"t1"}),
      testing::action_of(TuiActionKind::LeaveTeam, {"t1"}),
      testing::action_of(TuiActionKind::DeleteTeam, {"t1"}),
      testing::action_of(TuiActionKind::RemoveTeamMember, {"t1", "u1"}),
      testing::action_of(TuiActionKind::EditTeam, {"t1", "Beta"}),
      tui::make<TuiActionKind::ChangeMemberRole>("t1", "u1", TeamRole::Admin),
      TuiAction(TuiActionKind::ViewInvitations),
      tui::make<TuiActionKind::AcceptInvitation>(SecretString("token")),
      tui::make<TuiActionKind::DeclineInvitation>(SecretString("token")),
      testing::action_of(TuiActionKind::SendTeamInvitation, {"t1", "c@example.com"}),
      testing::action_of(TuiActionKind::CancelInvitation, {"i1"}),
      testing::action_of(TuiActionKind::ViewTeamWorkspaces, {"t1"}),
      testing::action_of(TuiActionKind::SelectSharedWorkspace, {"w1", "Ideas"}),
      testing::action_of(TuiActionKind::CreateSharedWorkspace, {"t1", "Ideas"}),
      testing::action_of(TuiActionKind::OpenShareToTeamDialog, {"n1"}),
      testing::action_of(TuiActionKind::SelectShareTeam, {"t1", "Alpha"}),
      testing::action_of(TuiActionKind::ShareNoteToTeam, {"n1", "w1"}),
      testing::action_of(TuiActionKind::AddNoteToSharedWorkspace, {"w1", "n1"}),
  };
  for (const TuiAction& action : actions) {
    SCOPED_TRACE(std::string(name(action.kind)));
    a.context.alert_message.reset();
    run(action);
    // Either of the two texts is accepted for every action; the test does not fix which action
    // gives which.
    const bool sharing = alert() == "Sign in to use shared workspaces";
    EXPECT_TRUE(sharing || alert() == "Sign in to use teams") << alert().value_or("");
  }
  // The loop may have left this very text behind, which would let the next check pass without the
  // action doing anything.
  a.context.alert_message.reset();
  // A shared workspace is the cloud's, whatever notebook is open.
  run(testing::action_of(TuiActionKind::EnterSharedWorkspace, {"w1"}));
  EXPECT_EQ(alert(), "Sign in to use shared workspaces");
  // The picker asks for its dialog first.
  run(testing::action_of(TuiActionKind::OpenAddNoteToSharedWorkspace, {"w1"}));
  EXPECT_EQ(alert(), "Open Shared Workspaces first.");
}

}  // namespace
}  // namespace mw::tui::testing
