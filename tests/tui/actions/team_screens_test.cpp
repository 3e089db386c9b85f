// The team, sharing and bug report dialogs as the handlers fill them, drawn
// over the notebook screen: one golden per view, from a back end whose
// answers are fixed.

#include <gtest/gtest.h>

#include "tests/support/cloud/emulator.hpp"
#include "tests/tui/actions/prompt_typing.hpp"
#include "tests/tui/actions/recording_notebook.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tests/tui/support/actions.hpp"

namespace mw::tui::testing {
namespace {

constexpr const char* kMe = "0190a1b2-0000-7000-8000-00000000000a";
constexpr const char* kOther = "0190a1b2-0000-7000-8000-00000000000b";

TeamData team(std::string id, std::string name, std::string owner) {
  return {.id = std::move(id),
          .name = std::move(name),
          .description = std::nullopt,
          .owner_id = std::move(owner),
          .created_at = "2026-12-01T00:00:00Z",
          .updated_at = "2026-12-01T00:00:00Z"};
}

Note note(std::string id, std::string name) {
  Note n;
  n.id = std::move(id);
  n.name = std::move(name);
  return n;
}

// Draws the dialogs from fixed answers, so the goldens do not depend on ids or times that a server
// would make up. The emulator's address and key are set in the environment before the App is made.
class TeamScreensTest : public AppFixture {
 protected:
  TeamScreensTest() {
    env["SUPABASE_URL"] = cloud.base_url();
    env["SUPABASE_ANON_KEY"] = cloud.anon_key();
    auto s = services();
    s.openers.memory = [this]() -> store::OpenedBackend {
      // answers is null until recording_notebook sets it, so the answers can only be filled in
      // after this call.
      auto made = recording_notebook(answers);
      answer(*answers);
      return made;
    };
    // The opener has to be in the services before the App is made, as open_memory_notebook then
    // goes through it.
    make({}, std::move(s));
    open_memory_notebook();
    app->context.auth_state.user = SignedInUser{kMe, "me@example.com"};
  }

  // Answers are filed under the name of the operation. The signed-in user owns Alpha but not Beta,
  // so the list shows both kinds of team.
  static void answer(RecordedAnswers& b) {
    b["fetch_user_teams"] = std::vector<TeamData>{team("t1", "Alpha", kMe), team("t2", "Beta", kOther)};
    mw::TeamInvitation invitation{.id = "i1",
                                  .team_id = "t3",
                                  .email = "me@example.com",
                                  .token = SecretString("invitation-token"),
                                  .invited_by = kOther,
                                  .role = TeamRole::Admin,
                                  .status = InvitationStatus::Pending,
                                  .expires_at = "2027-01-01T00:00:00Z",
                                  .created_at = "2026-12-01T00:00:00Z",
                                  .responded_at = std::nullopt};
    b["fetch_user_invitations"] = std::vector<mw::TeamInvitation>{invitation};
    b["fetch_team"] = team("t1", "Alpha", kMe);
    b["fetch_team_members"] = std::vector<mw::TeamMember>{
        {.team_id = "t1", .user_id = kMe, .role = TeamRole::Owner, .joined_at = "2026-12-01T00:00:00Z"},
        {.team_id = "t1", .user_id = kOther, .role = TeamRole::Member, .joined_at = "2026-12-02T00:00:00Z"}};
    // The copy keeps the token, so the team detail screen also has one that must not be drawn.
    mw::TeamInvitation sent = invitation;
    sent.id = "i2";
    sent.team_id = "t1";
    sent.email = "c@example.com";
    b["fetch_team_invitations"] = std::vector<mw::TeamInvitation>{sent};
    // The names are neither in alphabetical order nor in one letter case, so the golden records
    // the order in which the list is shown.
    b["fetch_team_shared_workspaces"] = std::vector<SharedWorkspaceData>{
        {.id = "w1", .team_id = "t1", .name = "ideas", .created_at = "2026-12-01T00:00:00Z"},
        {.id = "w2", .team_id = "t1", .name = "Archive", .created_at = "2026-12-01T00:00:00Z"}};
    b["fetch_shared_workspace_notes"] = std::vector<Note>{note("n1", "Plan")};
    b["fetch_notes"] = std::vector<Note>{note("n1", "Plan"), note("n2", "draft"), note("n3", "Budget")};
  }

  void run(TuiActionKind kind, std::vector<std::string> texts = {}) {
    (void)app->handle_tui_action(testing::action_of(kind, std::move(texts)), KeyInput{});
    // Any alert fails the test here, before an error text could be drawn over a golden.
    EXPECT_FALSE(app->context.alert_message) << *app->context.alert_message;
  }
  // Stands in front of the base's check so that every golden of this class is also searched for
  // the invitation token.
  void expect_screen(std::string_view name) {
    AppFixture::expect_screen(name);
    EXPECT_EQ(screen_text().find("invitation-token"), std::string::npos);
  }

  // The App belongs to the base class and would otherwise outlive cloud and the other members
  // declared here.
  ~TeamScreensTest() override { app.reset(); }

  test::cloud::CloudEmulator cloud;
  RecordedAnswers* answers = nullptr;
};

// The three views share one App, so each golden starts from the state the action before it left.
TEST_F(TeamScreensTest, TeamDialogsAsTheHandlersFillThem) {
  run(TuiActionKind::OpenTeamsDialog);
  expect_screen("flow_teams_invitations_focused");
  run(TuiActionKind::ViewTeamDetail, {"t1"});
  expect_screen("flow_team_detail_owner");
  run(TuiActionKind::ViewInvitations);
  expect_screen("flow_invitations");
}

TEST_F(TeamScreensTest, SharingDialogsAsTheHandlersFillThem) {
  run(TuiActionKind::OpenShareToTeamDialog, {"n1"});
  expect_screen("flow_share_to_team_teams");
  run(TuiActionKind::SelectShareTeam, {"t1", "Alpha"});
  expect_screen("flow_share_to_team_workspaces");
  run(TuiActionKind::CloseShareToTeamDialog);
  // The note picker needs the shared workspaces dialog open, so this comes before it. The share
  // dialog is closed first to keep it out of these goldens.
  run(TuiActionKind::ViewTeamWorkspaces, {"t1"});
  expect_screen("flow_shared_workspaces_list");
  run(TuiActionKind::OpenAddNoteToSharedWorkspace, {"w1"});
  expect_screen("flow_note_picker");
  run(TuiActionKind::CloseNotePicker);
  run(TuiActionKind::SelectSharedWorkspace, {"w1", "ideas"});
  expect_screen("flow_shared_workspaces_notes");
}

TEST_F(TeamScreensTest, NamesFromOtherUsersAreDrawnInert) {
  (*answers)["fetch_user_teams"] = std::vector<TeamData>{team("t1", "Evil\x1b]0;owned\x07\x1b[31mRed", kOther)};
  // The answers are read when the action runs, so replacing one after the constructor is enough.
  // The name carries a sequence that sets the window title and one that turns text red.
  run(TuiActionKind::OpenTeamsDialog);
  Buffer buffer = Buffer::empty(Rect{0, 0, size.width, size.height});
  Frame frame(buffer);
  app->draw(frame);
  expect_inert(buffer);
  // Without this, a screen that dropped the name altogether would pass the check for inert cells.
  EXPECT_NE(text_layer(frame).find("Evil"), std::string::npos);
}

TEST_F(TeamScreensTest, BugReportReviewAndSent) {
  run(TuiActionKind::OpenBugReport);
  // Each call answers the prompt that is open at that moment, so the order is fixed: address,
  // title, then description.
  ASSERT_TRUE(submit_prompt(*app, "me@example.com"));
  ASSERT_TRUE(submit_prompt(*app, "Crash on open"));
  ASSERT_TRUE(submit_prompt(*app, "It crashes when a note opens."));
  expect_screen("flow_bug_report_review");
  (void)app->handle_tui_action(TuiAction(TuiActionKind::BugReportSubmit), KeyInput{});
  // The submit action is raised directly and not through run, so the step is checked before
  // drawing: 5 is the page shown once the report is sent.
  ASSERT_EQ(app->context.bug_report_dialog->step, 5);
  expect_screen("flow_bug_report_sent");
}

}  // namespace
}  // namespace mw::tui::testing
