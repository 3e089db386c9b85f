/*
 * Sends keys to the account and team dialogs and compares the action each key yields, written out
 * as text. A test puts a dialog into a Context, fills in the data it would show and then calls
 * consume, route or the press helper, whose key and expectation pairs run in order on the same
 * context. Selections, tabs and focus therefore carry over from one pair to the next. "None"
 * covers both a key that changed only the dialog and a key that did nothing, so fields are checked
 * where the difference matters. Keys only return actions, so the tests themselves set the state
 * that an action's handler would bring about.
 */
#include <gtest/gtest.h>

#include "tests/tui/context/context_fixture.hpp"

#include <string>
#include <vector>

namespace mw::tui {
namespace {

using namespace testing;  // the context tests' helpers

// A sign-in dialog at `step` over its prompt holding `typed`.
Context signing_in(std::uint8_t step, std::string_view typed) {
  // The prompt is given AuthSubmitEmail at every step, so another action on Enter, as at step 6,
  // shows that the dialog answered before the prompt.
  Context c;
  c.auth_dialog = AuthDialogContext{step, true};
  c.prompt = ContextPrompt::with_mask({}, TuiActionKind::AuthSubmitEmail, typed, std::nullopt, false);
  c.prompt->text_area().move_cursor(CursorMove::End);
  return c;
}

// The steps that type an address, a password or a code take every letter
// as text, on an empty input too; their commands are control keys, which
// the terminal sends as such (Ctrl+L, Ctrl+F, Ctrl+R).
TEST(SignIn, LettersAreTypedAndCommandsAreControlKeys) {
  struct Case {
    std::uint8_t step;
    std::string typed;
    KeyInput key;
    std::string expected;
    std::string text_after;
  };
  // A control byte is the letter's place in the alphabet, so \x0c is Ctrl+L and \x12 is Ctrl+R.
  // Backspace goes back only when the field is empty; with "pw" it deletes and leaves "p". Step 8
  // swallows even Esc, so the dialog cannot be closed there.
  const std::vector<Case> cases{
      {1, "", ch(U'm'), "None", "m"},
      {1, "", ch(U'M'), "None", "M"},
      {1, "me@x.co", ch(U'm'), "None", "me@x.com"},
      {1, "", key_from_bytes("\x0c"), "Tui(AuthToggleMagicLink)", ""},
      {1, "me@x", key_from_bytes("\x0c"), "Tui(AuthToggleMagicLink)", "me@x"},
      {2, "", ch(U'f'), "None", "f"},
      {2, "", ch(U'F'), "None", "F"},
      {2, "sel", ch(U'f'), "None", "self"},
      {2, "", key_from_bytes("\x06"), "Tui(AuthForgotPassword)", ""},
      {2, "pass", key_from_bytes("\x06"), "Tui(AuthForgotPassword)", "pass"},
      {3, "", ch(U'm'), "None", "m"},
      {3, "", key_from_bytes("\x0c"), "None", ""},  // only the log-in has two methods
      {1, "", kind(KeyKind::Tab), "Tui(AuthToggleMode)", ""},
      {3, "a", kind(KeyKind::Tab), "Tui(AuthToggleMode)", "a"},
      {2, "", kind(KeyKind::Backspace), "Tui(AuthGoBack)", ""},
      {2, "pw", kind(KeyKind::Backspace), "None", "p"},
      {7, "", kind(KeyKind::Backspace), "Tui(AuthGoBack)", ""},
      {7, "", ch(U'r'), "None", "r"},
      {12, "1", ch(U'R'), "None", "1R"},
      {7, "12", key_from_bytes("\x12"), "Tui(AuthResendOtp)", "12"},
      {12, "", key_from_bytes("\x12"), "Tui(AuthResendOtp)", ""},
      {11, "", ch(U'r'), "None", "r"},
      {1, "me", enter(), "Tui(AuthSubmitEmail)", "me"},
      {1, "me", esc(), "Tui(CloseAuthDialog)", "me"},
      {8, "", esc(), "None", ""},
      {8, "", ch(U'a'), "None", ""},
      // The terms step has no field: control keys open the texts, and a
      // password typed on before the step showed opens nothing.
      {6, "", key_from_bytes("\x10"), "Tui(AuthOpenPrivacy)", ""},
      {6, "", key_from_bytes("\x14"), "Tui(AuthOpenTerms)", ""},
      {6, "", ch(U'p'), "None", ""},
      {6, "", ch(U'P'), "None", ""},
      {6, "", ch(U't'), "None", ""},
      {6, "", kind(KeyKind::Backspace), "Tui(AuthGoBack)", ""},
      {6, "", enter(), "Tui(AuthAcceptTerms)", ""},
      {6, "", ch(U'x'), "None", ""},
  };
  for (const auto& test : cases) {
    // Each case gets a fresh context, so no typed text or refused letter leaks into the next one.
    auto c = signing_in(test.step, test.typed);
    EXPECT_EQ(shown(c.consume(test.key)), test.expected) << "step " << int(test.step) << " typed " << test.typed;
    // "None" alone cannot tell a typed letter from an ignored one; the text left in the field
    // does.
    EXPECT_EQ(c.prompt->text(), test.text_after) << "step " << int(test.step) << " typed " << test.typed;
  }
}

// A password typed on while the terms step or the wait still shows: no
// letter is text there or opens anything, and the dialog says it was not
// typed until a key that is no letter comes.
TEST(SignIn, LettersOnAStepWithoutAFieldAreRefusedAndSaidToBe) {
  struct Case {
    std::uint8_t step;
    std::string typed;
    bool refused;
    std::string text_after;  // a field left open beneath takes none either
  };
  // "pt" uses the letters of the Ctrl+P and Ctrl+T commands, which must do nothing without Ctrl,
  // and "Pa ss" shows that a space is refused like a letter. The last two rows are steps with a
  // field, where the same kind of typing is kept and no refusal is noted.
  const std::vector<Case> cases{
      {auth_step::AcceptTerms, "pt", true, ""},
      {auth_step::AcceptTerms, "Pa ss", true, ""},
      {auth_step::Processing, "pass", true, ""},
      {auth_step::LoginPassword, "pass", false, "pass"},
      {auth_step::VerifyCode, "123", false, "123"},
  };
  for (const auto& test : cases) {
    auto c = signing_in(test.step, "");
    for (const char letter : test.typed) {
      EXPECT_EQ(shown(c.consume(ch(static_cast<char32_t>(letter)))), "None") << test.typed << " at " << letter;
    }
    // Read after the whole word, so the mark must survive further letters and not just follow the
    // first.
    EXPECT_EQ(c.auth_dialog->letters_refused, test.refused) << int(test.step) << " " << test.typed;
    EXPECT_EQ(c.prompt->text(), test.text_after) << int(test.step) << " " << test.typed;
  }
  Context c;
  // No prompt this time: the refusal must not depend on a field lying beneath. Each letter sets
  // the mark, and the command or Enter after it both acts and clears it.
  c.auth_dialog = AuthDialogContext{.step = auth_step::AcceptTerms};
  (void)c.consume(ch(U'p'));
  EXPECT_EQ(shown(c.consume(key_from_bytes("\x10"))), "Tui(AuthOpenPrivacy)") << "the shown command still works";
  EXPECT_FALSE(c.auth_dialog->letters_refused) << "a command is no refused letter";
  (void)c.consume(ch(U'x'));
  EXPECT_EQ(shown(c.consume(enter())), "Tui(AuthAcceptTerms)");
  EXPECT_FALSE(c.auth_dialog->letters_refused) << "the note goes with the step";
}

TEST(SignIn, NoPromptCountsAsAnEmptyInput) {
  Context c;
  c.auth_dialog = AuthDialogContext{5, true};
  // With no prompt there is no text to delete, so Backspace goes back just as it does on an empty
  // field.
  EXPECT_EQ(shown(c.consume(kind(KeyKind::Backspace))), "Tui(AuthGoBack)");
  // route also reports which layer took the key. Without a prompt to type into, the letter falls
  // through to the screen.
  EXPECT_EQ(c.route(ch(U'z')).by, Layer::Screen) << "an unused key goes on";
}

TEST(AccountMenu, WrapsAndLogsOut) {
  Context c;
  c.account_menu.emplace();
  // The default menu has a single entry, so moving either way wraps from 0 to 0.
  press(c, {{ch(U'j'), "None"}, {ch(U'k'), "None"}, {kind(KeyKind::Up), "None"}});
  EXPECT_EQ(c.account_menu->selected, 0u) << "one option keeps the selection";
  press(c, {{enter(), "Tui(AskAuthLogout)"}, {esc(), "Tui(CloseAccountMenu)"}});

  // With three entries the wrap is visible: up from 0 lands on 2, and down from 2 returns to 0.
  AccountMenuContext three{0, {"a", "b", "Log Out"}};
  three.select_previous();
  EXPECT_EQ(three.selected, 2u);
  three.select_next();
  EXPECT_EQ(three.selected, 0u);
}

TEST(GitHubLink, EnterStartsPollingOnce) {
  Context c;
  c.github_auth_dialog.emplace();
  press(c, {{enter(), "Tui(GithubStartPolling)"}, {ch(U'q'), "None"}});
  // Enter only asks for polling to start; the flag is set here by hand. Once it is set, Enter
  // yields nothing, so a second poll cannot be started, while Esc still closes the dialog.
  c.github_auth_dialog->polling = true;
  press(c, {{enter(), "None"}, {esc(), "Tui(CloseGitHubAuthDialog)"}});
}

TEST(BugReport, StepsKeepOrPassTheKeys) {
  struct Case {
    std::uint8_t step;
    bool typed;
    KeyInput key;
    Layer by;
    std::string expected;
  };
  // A prompt exists in every case, so `by` shows who wins a key. On the text steps the prompt
  // takes letters, Enter and any Backspace that has text to delete. On an empty field Backspace
  // goes to the dialog and steps back, except at step 0, which has nothing before it. From step 3
  // on the dialog keeps even the letters; step 4 ignores Esc, and at step 5 Enter closes.
  const std::vector<Case> cases{
      {0, false, ch(U'a'), Layer::Prompt, "None"},
      {0, false, kind(KeyKind::Backspace), Layer::Prompt, "None"},
      {1, false, kind(KeyKind::Backspace), Layer::BugReport, "Tui(BugReportBack)"},
      {2, true, kind(KeyKind::Backspace), Layer::Prompt, "None"},
      {2, true, enter(), Layer::Prompt, "Tui(BugReportSubmitDescription)"},
      {1, true, esc(), Layer::BugReport, "Tui(CloseBugReport)"},
      {3, false, kind(KeyKind::Backspace), Layer::BugReport, "Tui(BugReportBack)"},
      {3, false, enter(), Layer::BugReport, "Tui(BugReportSubmit)"},
      {3, false, ch(U'a'), Layer::BugReport, "None"},
      {4, false, esc(), Layer::BugReport, "None"},
      {5, false, enter(), Layer::BugReport, "Tui(CloseBugReport)"},
      {5, false, ch(U'x'), Layer::BugReport, "None"},
  };
  for (const auto& test : cases) {
    Context c;
    c.bug_report_dialog = BugReportDialogContext{test.step};
    c.prompt = ContextPrompt::with_mask({}, TuiActionKind::BugReportSubmitDescription, test.typed ? "x" : "",
                                        std::nullopt, false);
    const auto routed = c.route(test.key);
    EXPECT_EQ(routed.by, test.by) << "step " << int(test.step);
    EXPECT_EQ(shown(routed.action), test.expected) << "step " << int(test.step);
  }
}

TEST(PingNotifications, TheInputHoldsAtMost500Characters) {
  Context c;
  c.ping_notifications_dialog = PingNotificationsContext{};
  auto& dialog = *c.ping_notifications_dialog;
  dialog.typing = true;
  // 498 plus é is 499 characters but already 500 bytes in UTF-8. The ü must still fit as the 500th
  // character, which a limit counted in bytes would refuse.
  dialog.input = std::string(498, 'x') + "é";
  press(c, {{ch(U'ü'), "None"}, {ch(U'z'), "None"}});
  EXPECT_EQ(dialog.input, std::string(498, 'x') + "éü") << "the 501st character is dropped";
  // Backspace removes a whole two-byte character, first ü and then é. Left between them must not
  // move anything, or the second Backspace would take an x and leave the é.
  press(c, {{kind(KeyKind::Backspace), "None"}, {kind(KeyKind::Left), "None"}, {kind(KeyKind::Backspace), "None"}});
  EXPECT_EQ(dialog.input, std::string(498, 'x')) << "Backspace takes the last character";
  dialog.input = "ok";
  // Enter does not end typing by itself, so the Esc after it still cancels the answer instead of
  // closing the dialog.
  press(c, {{enter(), "Tui(PingNotificationsSubmitQueue) 'ok'"}, {esc(), "Tui(PingNotificationsCancelResponse)"}});
}

TEST(PingNotifications, ListKeysByTab) {
  Context c;
  c.ping_notifications_dialog = PingNotificationsContext{};
  auto& dialog = *c.ping_notifications_dialog;
  // With no pings there is nothing to answer, delete or select; only switching the tab does
  // something.
  press(c, {{ch(U'a'), "None"},
            {ch(U'd'), "None"},
            {ch(U'j'), "None"},
            {enter(), "None"},
            {kind(KeyKind::Tab), "Tui(PingNotificationsNextTab)"}});
  // Only the id is given, so the confirmation below shows an empty text between its quotes. The
  // first ping counts as selected without a move.
  dialog.pending = {{"p1"}};
  // A letter starts the answer, d, j and k among them.
  press(c, {{ch(U'd'), "Tui(PingNotificationsRespondToSelected)"},
            {ch(U'j'), "Tui(PingNotificationsRespondToSelected)"},
            {ch(U'k'), "Tui(PingNotificationsRespondToSelected)"},
            {kind(KeyKind::Delete), "Tui(ShowConfirm) 'Dismiss the ping \"\"?' -> Tui(PingNotificationsDelete) 'p1'"},
            {kind(KeyKind::Down), "Tui(PingNotificationsSelectNext)"},
            {kind(KeyKind::Up), "Tui(PingNotificationsSelectPrevious)"},
            {enter(), "Tui(PingNotificationsRespondToSelected)"},
            {kind(KeyKind::Tab), "Tui(PingNotificationsNextTab)"},
            {esc(), "Tui(ClosePingNotificationsDialog)"}});
  // On the second tab letters are commands again: a adds a response even to an empty queue, while
  // d and Enter have no row to act on.
  dialog.tab = 1;
  press(c, {{ch(U'a'), "Tui(PingNotificationsAddResponse)"},
            {ch(U'd'), "None"},
            {enter(), "None"},
            {esc(), "Tui(ClosePingNotificationsDialog)"}});
  // A delete asks first, naming the response; the answer removes it by id.
  dialog.queue = {{"q1", "on my way"}};
  // Removing a queued response uses the same action as dismissing a ping; "+flag" is what tells
  // the two apart.
  press(c, {{ch(U'd'),
             "Tui(ShowConfirm) 'Remove the queued response \"on my way\"?' -> Tui(PingNotificationsDelete) 'q1' +flag"},
            {enter(), "None"}});
}

// On the Pending tab a character that is no shortcut there starts the
// selected ping's answer; without a ping, or on the Queue tab, it is
// nothing.
TEST(PingNotifications, ACharacterThatIsNoShortcutStartsTheAnswer) {
  Context c;
  c.ping_notifications_dialog = PingNotificationsContext{};
  auto& dialog = *c.ping_notifications_dialog;
  press(c, {{ch(U'o'), "None"}});
  dialog.pending = {{"p1"}};
  // Space is a character and starts the answer like a letter, but Ctrl+O is a control key and
  // starts nothing.
  press(c, {{ch(U'o'), "Tui(PingNotificationsRespondToSelected)"},
            {ch(U' '), "Tui(PingNotificationsRespondToSelected)"},
            {KeyInput::ctrl(U'o'), "None"}});
  // The same letter with a queued row present: on this tab o is neither a command nor the start of
  // an answer.
  dialog.tab = 1;
  dialog.queue = {{"q1"}};
  press(c, {{ch(U'o'), "None"}});
}

TEST(Invitations, AcceptAndDeclineNameTheTeam) {
  Context c;
  // The three rows differ on purpose: i1 has a token and a team name, i2 has no token, and i3 has
  // a token but no name, since only two names are given.
  c.invitations_dialog = InvitationsDialogContext{
      {}, {{"i1", SecretString("t1")}, {"i2"}, {"i3", SecretString("t3")}}, {"Core", "Docs"}};
  // Nothing is selected at first, so a does nothing until j picks i1. On i2 neither accept nor
  // decline is offered without a token. On i3 the question falls back to "the team".
  press(c, {{ch(U'a'), "None"},
            {ch(U'j'), "None"},
            {ch(U'a'), "Tui(AcceptInvitation) <secret>"},
            {ch(U'd'), "Tui(ShowConfirm) 'Decline invitation to 'Core'?' -> Tui(DeclineInvitation) <secret>"},
            {ch(U'j'), "None"},
            {ch(U'a'), "None"},  // no token
            {ch(U'd'), "None"},
            {ch(U'j'), "None"},
            {ch(U'd'), "Tui(ShowConfirm) 'Decline invitation to 'the team'?' -> Tui(DeclineInvitation) <secret>"},
            {esc(), "Tui(CloseInvitations)"}});
}

TEST(Invitations, TheTokenTravelsOnlyAsTheSecret) {
  Context c;
  c.invitations_dialog = InvitationsDialogContext{{}, {{"i1", SecretString("t-secret")}}, {"Core"}};
  c.invitations_dialog->list.select(0);
  const Action accept = c.consume(ch(U'a'));
  const TuiAction* tui = accept.tui_action();
  ASSERT_TRUE(tui);
  ASSERT_TRUE(std::holds_alternative<payload::Secret>(tui->payload));
  EXPECT_EQ(tui->get<payload::Secret>().secret.expose(), "t-secret");
  // describe gives the text form of an action, which must not contain the token even though the
  // payload does.
  EXPECT_EQ(describe(accept).find("t-secret"), std::string::npos);
  const Action decline = c.consume(ch(U'd'));
  const TuiAction* question = decline.tui_action();
  // A decline is a question that carries the real action in `then`. Each layer is checked before
  // the next is opened, so a wrong shape fails the test instead of crashing it.
  ASSERT_TRUE(question && question->get<payload::Confirmation>().then.get());
  const TuiAction* then = question->get<payload::Confirmation>().then.get()->tui_action();
  ASSERT_TRUE(then && std::holds_alternative<payload::Secret>(then->payload));
  EXPECT_EQ(then->get<payload::Secret>().secret.expose(), "t-secret");
}

TEST(Teams, FocusMovesOnlyToAListWithRows) {
  Context c;
  c.teams_dialog = TeamsDialogContext{};
  auto& dialog = *c.teams_dialog;
  dialog.teams = {{"t1", "Core"}};
  // The first Tab finds no invitations and leaves the focus on the teams. Enter then needs a
  // selection, which j provides, whereas n needs none because a new team belongs to no row.
  press(c, {{kind(KeyKind::Tab), "None"},
            {enter(), "None"},
            {ch(U'j'), "None"},
            {enter(), "Tui(ViewTeamDetail) 't1'"},
            {ch(U'n'), "Tui(OpenPrompt) 'Enter team name:' -> Tui(CreateTeam) ''"},
            {ch(U'a'), "None"}});
  EXPECT_FALSE(dialog.invitations_focused);
  dialog.invitations = {{"i1", SecretString("t1")}};
  // Now Tab does move the focus, and the same keys act on invitations: a and d work, while Enter
  // and n, which belong to the teams list, do nothing. The second Tab moves the focus back.
  press(c, {{kind(KeyKind::Tab), "None"},
            {ch(U'j'), "None"},
            {ch(U'a'), "Tui(AcceptInvitation) <secret>"},
            {ch(U'd'), "Tui(ShowConfirm) 'Decline invitation to 'the team'?' -> Tui(DeclineInvitation) <secret>"},
            {enter(), "None"},
            {ch(U'n'), "None"},
            {kind(KeyKind::Tab), "None"}});
  EXPECT_FALSE(dialog.invitations_focused);
  press(c, {{esc(), "Tui(CloseTeamsDialog)"}});
}

TEST(TeamDetail, OwnerAndSelfRowsAreLeftAlone) {
  Context c;
  // The signed-in id is what the dialog compares with each member id to find the user's own row.
  c.auth_state.user = SignedInUser{"me", "me@example.com"};
  c.team_detail_dialog = TeamDetailDialogContext{};
  auto& dialog = *c.team_detail_dialog;
  dialog.team_id = "t1";
  dialog.team_name = "Core";
  dialog.may_manage = true;
  // The second value is the role: 0 is the owner, 1 an admin and 2 a member, as the role changes
  // below show.
  dialog.members = {{"boss", 0}, {"me", 1}, {"ann", 1}, {"bob", 2}};
  // The rows are walked in order. For boss, Enter offers no role change, yet r asks with wording
  // of its own; for me both keys do nothing. Enter swaps the other two roles: ann goes from 1 to 2
  // and bob from 2 to 1. One who may manage the team is not offered l to leave it.
  press(c, {{ch(U'j'), "None"},
            {enter(), "None"},  // the owner keeps the role
            {ch(U'r'), "Tui(ShowConfirm) 'Remove this owner from the team?' -> Tui(RemoveTeamMember) 't1' 'boss'"},
            {ch(U'j'), "None"},
            {enter(), "None"},  // not oneself
            {ch(U'r'), "None"},
            {ch(U'j'), "None"},
            {enter(), "Tui(ShowConfirm) 'Change role to Member?' -> Tui(ChangeMemberRole) 't1' 'ann' 2"},
            {ch(U'j'), "None"},
            {enter(), "Tui(ShowConfirm) 'Change role to Admin?' -> Tui(ChangeMemberRole) 't1' 'bob' 1"},
            {ch(U'r'), "Tui(ShowConfirm) 'Remove this member from the team?' -> Tui(RemoveTeamMember) 't1' 'bob'"},
            {ch(U'l'), "None"},
            // After a letter that did nothing, a word is being typed: its
            // d asks nothing (an alert says so); typed again on its own, it asks.
            {ch(U'd'), "None"},
            {esc(), "None"},
            {ch(U'd'), "Tui(ShowConfirm) 'Delete team 'Core'? This cannot be undone.' -> Tui(DeleteTeam) 't1'"},
            {ch(U'e'), "Tui(OpenPrompt) 'Enter new team name:' [Core] -> Tui(EditTeam) 't1' ''"},
            {ch(U'i'), "Tui(OpenPrompt) 'Enter email to invite:' -> Tui(SendTeamInvitation) 't1' ''"},
            {ch(U's'), "Tui(ViewTeamWorkspaces) 't1'"},
            {kind(KeyKind::Tab), "None"}});
  EXPECT_FALSE(dialog.invitations_focused) << "no invitations to focus";
  dialog.invitations = {{"inv1", "new@example.com"}};
  // Tab can move now that there is an invitation. The first c has no selected row and yields
  // nothing; after j the same key asks about inv1.
  press(c, {{kind(KeyKind::Tab), "None"},
            {ch(U'c'), "None"},
            {ch(U'j'), "None"},
            {ch(U'c'), "Tui(ShowConfirm) 'Cancel invitation to 'new@example.com'?' -> Tui(CancelInvitation) 'inv1'"},
            {ch(U'r'), "None"},
            {esc(), "Tui(CloseTeamDetail)"}});

  // may_manage is left at its default here, so d, e and r yield nothing even with a member
  // selected. Only leaving is offered, and l asks only once the alert raised by the run of letters
  // is closed.
  Context member;
  member.team_detail_dialog = TeamDetailDialogContext{};
  member.team_detail_dialog->team_id = "t1";
  member.team_detail_dialog->team_name = "Core";
  member.team_detail_dialog->members = {{"x", 2}};
  press(member, {{ch(U'd'), "None"},
                 {ch(U'e'), "None"},
                 {ch(U'j'), "None"},
                 {ch(U'r'), "None"},
                 {ch(U'l'), "None"},  // inside a word
                 {esc(), "None"},     // its alert
                 {ch(U'l'), "Tui(ShowConfirm) 'Leave team 'Core'?' -> Tui(LeaveTeam) 't1'"}});
}

TEST(TeamDetail, SelectedIsSelf) {
  TeamDetailDialogContext dialog;
  dialog.members = {{"me", 2}};
  EXPECT_FALSE(dialog.selected_is_self("me")) << "nothing selected";
  dialog.members_list.select(0);
  EXPECT_TRUE(dialog.selected_is_self("me"));
  EXPECT_FALSE(dialog.selected_is_self(std::nullopt));
  // Index 4 lies past the single member, so the check must answer false rather than read beyond
  // the list.
  dialog.members_list.select(4);
  EXPECT_FALSE(dialog.selected_is_self("me"));
}

TEST(ShareToTeam, TeamThenWorkspace) {
  Context c;
  c.share_to_team_dialog = ShareToTeamDialogContext{};
  auto& dialog = *c.share_to_team_dialog;
  dialog.note_id = "n1";
  dialog.teams = {{"t1", "Core"}};
  // Enter needs a selected team. Its action carries both id and name, and the dialog stays on the
  // team step until workspace_step is set below.
  press(c, {{enter(), "None"}, {ch(U'j'), "None"}, {enter(), "Tui(SelectShareTeam) 't1' 'Core'"}});
  dialog.workspace_step = true;
  dialog.workspaces = {{"w1", "Docs"}};
  // In the second step Enter pairs the note with the chosen workspace. h then goes back without
  // any action: the dialog resets the step itself and drops the workspaces, so those of one team
  // cannot show under another.
  press(c, {{ch(U'j'), "None"}, {enter(), "Tui(ShareNoteToTeam) 'n1' 'w1'"}, {ch(U'h'), "None"}});
  EXPECT_FALSE(dialog.workspace_step);
  EXPECT_TRUE(dialog.workspaces.empty());
  press(c, {{esc(), "Tui(CloseShareToTeamDialog)"}});
}

TEST(SharedWorkspaces, ListAndDetail) {
  Context c;
  c.shared_workspaces_dialog = SharedWorkspacesDialogContext{};
  auto& dialog = *c.shared_workspaces_dialog;
  dialog.team_id = "t1";
  // Adding a note needs a selected workspace, but creating one needs only the team id, so n works
  // on an empty list.
  press(c, {{ch(U'a'), "None"},
            {ch(U'n'), "Tui(OpenPrompt) 'Enter shared workspace name:' -> Tui(CreateSharedWorkspace) 't1' ''"}});
  dialog.workspaces = {{"w1", "Docs"}};
  press(c, {{ch(U'j'), "None"},
            {ch(U'a'), "Tui(OpenAddNoteToSharedWorkspace) 'w1'"},
            {enter(), "Tui(SelectSharedWorkspace) 'w1' 'Docs'"}});
  // The detail view is switched on by hand, because SelectSharedWorkspace is only returned as an
  // action. In it the keys act on the notes, and Backspace returns to the list and empties them.
  dialog.detail = true;
  dialog.notes = {{"n1"}};
  // Enter or o opens the selected note.
  press(c, {{ch(U'j'), "None"},
            {enter(), "Tui(OpenSharedNote) 'n1'"},
            {ch(U'o'), "Tui(OpenSharedNote) 'n1'"},
            {kind(KeyKind::Backspace), "None"}});
  EXPECT_FALSE(dialog.detail);
  EXPECT_TRUE(dialog.notes.empty());
  press(c, {{esc(), "Tui(CloseSharedWorkspacesDialog)"}});
}

TEST(NotePicker, EnterAddsTheSelectedNote) {
  Context c;
  c.note_picker_dialog = NotePickerDialogContext{{}, {{"n1"}, {"n2"}}, "sw1"};
  // Enter must check the index against the two notes, not just whether something is selected:
  // moving up from no selection, and on with k, stays outside the list and adds nothing.
  press(c, {{enter(), "None"},
            {kind(KeyKind::Up), "None"},
            {enter(), "None"},  // the largest index, beyond the list
            {ch(U'k'), "None"},
            {enter(), "None"},
            {ch(U'k'), "None"},
            {enter(), "None"},
            {ch(U'j'), "None"},
            {esc(), "Tui(CloseNotePicker)"}});
  // Index 1 is selected directly, so Enter must pair the second note, n2, with the workspace the
  // picker was opened for, sw1.
  c.note_picker_dialog->list.select(1);
  EXPECT_EQ(shown(c.consume(enter())), "Tui(AddNoteToSharedWorkspace) 'sw1' 'n2'");
}

}  // namespace
}  // namespace mw::tui
