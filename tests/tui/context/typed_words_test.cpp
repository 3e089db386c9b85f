// A word typed into a list, right after the Enter that added, opened or
// toggled something: its letters never delete. A command letter that
// removes asks first, and the next letter of the word cancels the
// question and says so.

#include <gtest/gtest.h>

#include "tests/tui/context/context_fixture.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mw::tui {
namespace {

using namespace testing;

// What takes something away, or answers a question about keeping it.
const std::set<TuiActionKind> kRemovals{
    TuiActionKind::DeleteTag,          TuiActionKind::DeleteWorkspace,    TuiActionKind::DeleteTeam,
    TuiActionKind::LeaveTeam,          TuiActionKind::CancelInvitation,   TuiActionKind::RemoveTeamMember,
    TuiActionKind::ChangeMemberRole,   TuiActionKind::DeclineInvitation,  TuiActionKind::RemoveExclusion,
    TuiActionKind::RemoveDevice,       TuiActionKind::RemoveMirror,       TuiActionKind::ResolveConflict,
    TuiActionKind::RemoveNote,         TuiActionKind::RemoveDirectory,    TuiActionKind::RemoveNoteFromTag,
    TuiActionKind::RemoveNoteFromWorkspace,
};

// A named starting point for the word test: open turns a fresh Context into one showing the list,
// and name appears only in failure messages.
struct List {
  const char* name;
  std::function<void(Context&)> open;
};

// An opener has to supply rows and a selection where the list has them. On an empty list a
// deleting letter would have nothing to act on, and the test would pass without proving anything.
std::vector<List> every_list() {
  return {
      {"tag picker",
       [](Context& c) {
         c.screen = Screen::Notebook;
         c.notebook.mode = NotebookMode(NotebookModeKind::TagPicker);
         c.notebook.tag_items = {TagItem{.id = "t1", .name = "work"}, TagItem{.id = "t2", .name = "home"}};
         c.notebook.tag_picker_state.select(0);
       }},
      {"workspace picker",
       [](Context& c) {
         c.screen = Screen::Notebook;
         c.notebook.mode = NotebookMode(NotebookModeKind::WorkspacePicker);
         c.notebook.workspace_items = {WorkspaceItem{.id = "w1", .name = "Focus"}};
         c.notebook.workspace_picker_state.select(0);
       }},
      {"team details",
       [](Context& c) {
         // Both lists have a selected row, but the focus flag is left at its default. The next
         // entry sets invitations_focused, so the same letters are also tried on the invitations.
         c.team_detail_dialog = TeamDetailDialogContext{.team_id = "team-1", .team_name = "Crew", .may_manage = true};
         c.team_detail_dialog->members = {TeamMember{.user_id = "u2", .role = 1}, TeamMember{.user_id = "u3"}};
         c.team_detail_dialog->members_list.select(0);
         c.team_detail_dialog->invitations = {TeamInvitation{.invitation_id = "i1", .email = "a@example.test"}};
         c.team_detail_dialog->invitations_list.select(0);
       }},
      {"team invitations in the details",
       [](Context& c) {
         c.team_detail_dialog = TeamDetailDialogContext{.team_id = "team-1", .team_name = "Crew", .may_manage = true};
         c.team_detail_dialog->invitations = {TeamInvitation{.invitation_id = "i1", .email = "a@example.test"}};
         c.team_detail_dialog->invitations_list.select(0);
         c.team_detail_dialog->invitations_focused = true;
       }},
      {"a team one is a member of",
       [](Context& c) {
         // Unlike the two entries above, may_manage is not set and both lists are left unfilled.
         c.team_detail_dialog = TeamDetailDialogContext{.team_id = "team-1", .team_name = "Crew"};
       }},
      {"invitations",
       [](Context& c) {
         c.invitations_dialog.emplace();
         c.invitations_dialog->invitations = {InvitationEntry{.token = SecretString("token")}};
         c.invitations_dialog->team_names = {"Crew"};
         c.invitations_dialog->list.select(0);
       }},
      {"excluded directories",
       [](Context& c) {
         c.exclusion_dialog.emplace();
         c.exclusion_dialog->patterns = {"node_modules", "dist"};
         c.exclusion_dialog->list.select(1);
       }},
      {"devices",
       [](Context& c) {
         c.devices_dialog.emplace();
         c.devices_dialog->devices = {DeviceEntry{.device_id = "d1", .name = "laptop"},
                                      DeviceEntry{.device_id = "d2", .name = "desk"}};
         c.devices_dialog->this_device_id = "d1";
         // Selects d2, which is not this_device_id, so the letters act on another device than the
         // one in use.
         c.devices_dialog->list.select(1);
       }},
      {"mirrors",
       [](Context& c) {
         c.mirrors_dialog.emplace();
         c.mirrors_dialog->mirrors = {MirrorEntry{.mirror_id = "m1", .target = "/tmp/out.md"}};
         c.mirrors_dialog->list.select(0);
       }},
      {"a conflict",
       [](Context& c) {
         c.conflict_dialog.emplace();
         c.conflict_dialog->conflict_id = "c1";
         c.conflict_dialog->note_name = "Groceries";
       }},
  };
}

// Each key in turn, a question answered the way its handler opens it.
std::vector<std::string> type_word(Context& c, std::string_view word) {
  std::vector<std::string> removals;
  for (const char letter : word) {
    // The cast gives the right code point only for ASCII letters, so the words passed in have to
    // be plain ASCII.
    const Action action = c.consume(ch(static_cast<char32_t>(letter)));
    const auto* tui = action.tui_action();
    if (!tui) continue;
    if (tui->kind == TuiActionKind::ShowConfirm) {
      // Stands in for the handler that would open the question. Without it c.confirm would stay
      // empty and the next letter would reach the list again instead of answering the question.
      const auto& asked = tui->get<payload::Confirmation>();
      c.confirm = Confirmation{asked.message, asked.then.value()};
    } else if (kRemovals.contains(tui->kind)) {
      // Only kinds listed in kRemovals are noticed, so a new action that removes something has to
      // be added there. Keeping the text lets a failure show which removal happened.
      removals.push_back(shown(action));
    }
  }
  return removals;
}

TEST(TypedWords, NoWordTypedIntoAnyListRemovesAnything) {
  for (const auto& list : every_list()) {
    // The y in "daily" comes last on purpose of the check: if the d opened a question, the a has
    // to close it, or the y would confirm the removal.
    for (const std::string_view word : {"daily", "dist2", "remove", "leave", "merge", "cancel", "idle", "xd"}) {
      // A new context for each pair of list and word, so that no question or selection carries
      // over from the word before.
      Context c;
      // The user's id differs from the members u2 and u3 above, so the selected member is somebody
      // else.
      c.auth_state.user = SignedInUser{.id = "u1"};
      list.open(c);
      EXPECT_EQ(type_word(c, word), std::vector<std::string>{}) << list.name << " × " << word;
      // A question still open after the last letter would take the next key typed, and a y or
      // Enter would then remove something.
      EXPECT_FALSE(c.confirm) << list.name << " × " << word << ": no question left open for a later key";
    }
  }
}

// The question a letter asked takes its own answer only; any other key
// closes it, does nothing, and an alert names the question.
TEST(TypedWords, AQuestionTakesOnlyItsOwnAnswer) {
  struct Case {
    KeyInput key;
    std::string answer;
    // Whether an alert must repeat the question, to tell the user that it was dropped unanswered.
    bool said_not_done;
  };
  // y and Enter accept, n and Esc refuse, and none of these raises the alert. Y is not taken for
  // y, and d, a likely second press of a deleting letter, does not confirm either.
  const std::vector<Case> cases{
      {ch(U'y'), "Tui(DeleteTag) 't1'", false},
      {enter(), "Tui(DeleteTag) 't1'", false},
      {ch(U'n'), "None", false},
      {esc(), "None", false},
      {ch(U'a'), "None", true},
      {ch(U'Y'), "None", true},
      {ch(U'd'), "None", true},
      {kind(KeyKind::Down), "None", true},
      {kind(KeyKind::Tab), "None", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& test = cases[i];
    Context c;
    // The question is set directly, so the test does not depend on which list or letter asks it.
    c.confirm = Confirmation{"Delete tag 'work'?", make<TuiActionKind::DeleteTag>("t1")};
    EXPECT_EQ(shown(c.consume(test.key)), test.answer) << "case " << i;
    // Holds for each case: an accepted, refused or unrelated key all close the question, so it can
    // take one key at most.
    EXPECT_FALSE(c.confirm);
    // Looks for the question's own text, so an alert about something else does not count. The
    // first half keeps an absent alert from being dereferenced.
    const bool said = c.alert_message && c.alert_message->find("Delete tag 'work'?") != std::string::npos;
    EXPECT_EQ(said, test.said_not_done) << c.alert_message.value_or("no alert");
  }
}

// A question with a third answer takes its letter too, and says so when a
// key answers none of them.
TEST(Questions, AThirdAnswerIsTakenByItsOwnLetterOnly) {
  struct Case {
    KeyInput key;
    std::string answer;
    bool said_not_done;
  };
  // o gives the third action and, like y and n, raises no alert. O counts as an unrelated key, so
  // the extra letter is case sensitive as well.
  const std::vector<Case> cases{
      {ch(U'y'), "Tui(RewriteNoteFile) 'n1'", false},
      {ch(U'o'), "Tui(ShowHelp)", false},
      {ch(U'n'), "None", false},
      {ch(U'O'), "None", true},
      {ch(U'x'), "None", true},
  };
  for (const Case& test : cases) {
    Context c;
    // y runs action and o runs other.action. Two different kinds are used, so the expected text
    // shows which of them was taken.
    c.confirm = Confirmation{.message = "The file is gone.",
                             .action = make<TuiActionKind::RewriteNoteFile>("n1"),
                             .other = Confirmation::Other{.key = 'o', .label = "Other path",
                                                          .action = Action(TuiActionKind::ShowHelp)}};
    EXPECT_EQ(shown(c.consume(test.key)), test.answer);
    EXPECT_FALSE(c.confirm);
    // Stricter than the test above: after a valid answer there must be no alert at all, not merely
    // none that quotes the question.
    EXPECT_EQ(c.alert_message.has_value(), test.said_not_done) << c.alert_message.value_or("no alert");
    if (test.said_not_done) {
      // The alert has to list the extra letter between y and n, so the user learns of all three
      // answers.
      EXPECT_NE(c.alert_message->find("takes y, o or n"), std::string::npos) << *c.alert_message;
    }
  }
}

}  // namespace
}  // namespace mw::tui
