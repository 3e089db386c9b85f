// Shared workspaces and sharing notes to a team, against the emulator: the
// dialog's two views, creation, the share dialog's two steps, the note
// picker and a shared workspace opened in the notebook tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/encryption/key_file.hpp"
#include "core/text/utf8.hpp"
#include "tests/support/cloud/database.hpp"
#include "tests/support/cloud/schema.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/actions/team_cloud_fixture.hpp"

namespace mw::tui::testing {
namespace {

// `owner` is a client of its own beside the app's back end. The tests use it to put teams,
// workspaces and notes into the cloud before the app looks, and to read back what the app's
// actions really sent. The constructor makes the team "Alpha", so it exists before a test body
// runs.
class SharingActionsTest : public TeamCloudFixture {
 protected:
  SharingActionsTest() {
    owner = client(kOwner);
    auto made = owner->create_team({.name = "Alpha"});
    EXPECT_TRUE(made) << made.error().display();
    team = *made;
  }

  // Created straight through the owner's client, so no dialog of the app is involved and none is
  // refreshed.
  SharedWorkspaceData workspace(const std::string& name, const std::string& team_id) {
    auto made = owner->create_shared_workspace({.team_id = team_id, .name = name});
    EXPECT_TRUE(made) << made.error().display();
    return *made;
  }
  // The note goes into the owner's root directory and gets no text here; tests that need some add
  // it with update_note_content.
  Note note(const std::string& name) {
    auto made = owner->add_note({.directory_id = owner->root_id(), .name = name});
    EXPECT_TRUE(made) << made.error().display();
    return *made;
  }
  // Keeps the order of the rows, so a comparison also checks how the dialog sorted them.
  static std::vector<std::string> names(const std::vector<WorkspaceEntry>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.name);
    return out;
  }

  std::unique_ptr<CoreBackend> owner;
  TeamData team;
};

TEST_F(SharingActionsTest, WorkspacesSortByTheirLowerCasedNames) {
  // The names are created out of order, so a list in creation order would fail the check below.
  for (const char* name : {"beta", "Alpha", "Zeta", "alpha", "Beta", "Émile", "gamma"}) (void)workspace(name, team.id);
  App& a = open_as(kOwner);
  run(TuiActionKind::ViewTeamWorkspaces, {team.id});
  ASSERT_TRUE(a.context.shared_workspaces_dialog) << alert().value_or("");
  const auto shown = names(a.context.shared_workspaces_dialog->workspaces);
  ASSERT_EQ(shown.size(), 7u);
  // Case-only differences sit together, capitals among the small letters.
  std::vector<std::string> keys;
  // Comparing lower-cased keys leaves open which of "Alpha" and "alpha" comes first. "émile" ends
  // up last because its first UTF-8 byte, 0xC3, is greater than that of "z", 0x7A.
  for (const auto& n : shown) keys.push_back(*utf8::to_lower(n));
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "alpha", "beta", "beta", "gamma", "zeta", "émile"}));
  // Team detail closed: the generic team name.
  EXPECT_EQ(a.context.shared_workspaces_dialog->team_name, "Team");
  EXPECT_EQ(a.context.shared_workspaces_dialog->workspaces_list.selected, 0u);
  EXPECT_FALSE(a.context.shared_workspaces_dialog->detail);
}

TEST_F(SharingActionsTest, ATeamWithoutWorkspacesOpensWithNothingSelected) {
  App& a = open_as(kOwner);
  // With the team's detail open its real name is known, so the title is "Alpha" and not the
  // generic "Team".
  run(TuiActionKind::ViewTeamDetail, {team.id});
  // A picker left open must be closed by opening the workspaces, while the team detail stays open.
  a.context.note_picker_dialog = NotePickerDialogContext{};
  run(TuiActionKind::ViewTeamWorkspaces, {team.id});
  ASSERT_TRUE(a.context.shared_workspaces_dialog);
  EXPECT_TRUE(a.context.shared_workspaces_dialog->workspaces.empty());
  // An empty list has no row to select, so the selection is unset rather than 0.
  EXPECT_EQ(a.context.shared_workspaces_dialog->workspaces_list.selected, std::nullopt);
  EXPECT_EQ(a.context.shared_workspaces_dialog->team_name, "Alpha");
  EXPECT_TRUE(a.context.team_detail_dialog);
  EXPECT_FALSE(a.context.note_picker_dialog);
}

TEST_F(SharingActionsTest, CreatingRefreshesOnlyTheTeamShown) {
  auto other = owner->create_team({.name = "Other"});
  ASSERT_TRUE(other);
  App& a = open_as(kOwner);
  run(TuiActionKind::ViewTeamWorkspaces, {team.id});
  // The dialog shows "Alpha" while the workspace is made in another team: the message appears,
  // with the name trimmed, but the list shown must stay empty.
  run(TuiActionKind::CreateSharedWorkspace, {other->id, " Elsewhere "});
  EXPECT_EQ(alert(), "Workspace 'Elsewhere' created successfully");
  EXPECT_TRUE(a.context.shared_workspaces_dialog->workspaces.empty());
  // An empty name in the action makes it take the prompt's text instead, trimmed from "  Ideas "
  // to "Ideas".
  a.context.prompt = ContextPrompt::with_mask({}, Action::none(), "  Ideas ", std::nullopt, false);
  run(TuiActionKind::CreateSharedWorkspace, {team.id, ""});
  EXPECT_EQ(alert(), "Workspace 'Ideas' created successfully");
  EXPECT_EQ(names(a.context.shared_workspaces_dialog->workspaces), std::vector<std::string>{"Ideas"});
  // The list was empty and had no selection; the refresh selects the first row.
  EXPECT_EQ(a.context.shared_workspaces_dialog->workspaces_list.selected, 0u);

  // Makes the cloud answer the insert with a server error, to see the failure reach the alert.
  cloud.add_fault({.method = "POST", .path = "/rest/v1/shared_workspaces", .status = 500});
  run(TuiActionKind::CreateSharedWorkspace, {team.id, "Broken"});
  ASSERT_TRUE(alert());
  EXPECT_TRUE(alert()->starts_with("Failed to create workspace: ")) << *alert();
}

TEST_F(SharingActionsTest, OpeningAWorkspaceListsItsNotesAndHGoesBack) {
  const auto ideas = workspace("Ideas", team.id);
  const auto plan = note("Plan");
  // Sharing before the app opens means the note can reach the dialog just by being fetched from
  // the cloud.
  ASSERT_TRUE(owner->add_note_to_shared_workspace({.workspace_id = ideas.id, .note_id = plan.id}));
  App& a = open_as(kOwner);
  run(TuiActionKind::ViewTeamWorkspaces, {team.id});
  run(TuiActionKind::SelectSharedWorkspace, {ideas.id, "Ideas"});
  // A reference into the optional in the context; it is valid until the reset further down and
  // must not be used after that.
  auto& dialog = *a.context.shared_workspaces_dialog;
  ASSERT_TRUE(dialog.detail) << alert().value_or("");
  EXPECT_EQ(dialog.selected_workspace_name, "Ideas");
  ASSERT_EQ(dialog.notes.size(), 1u);
  EXPECT_EQ(dialog.notes[0].name, "Plan");
  EXPECT_EQ(dialog.notes_list.selected, 0u);
  // The key is handled inside the context, which returns no action, so going back needs no
  // request. It also clears the notes, their selection and the workspace id, so nothing of "Ideas"
  // remains for the next one opened.
  EXPECT_EQ(a.context.consume(KeyInput::ch(U'h')), Action::none());
  EXPECT_FALSE(dialog.detail);
  EXPECT_TRUE(dialog.notes.empty());
  EXPECT_EQ(dialog.notes_list.selected, std::nullopt);
  EXPECT_EQ(dialog.selected_workspace_id, std::nullopt);

  // A result for a dialog closed meanwhile is dropped.
  a.context.shared_workspaces_dialog.reset();
  run(TuiActionKind::SelectSharedWorkspace, {ideas.id, "Ideas"});
  EXPECT_FALSE(a.context.shared_workspaces_dialog);
}

TEST_F(SharingActionsTest, TheNotePickerOffersWhatTheWorkspaceLacks) {
  const auto ideas = workspace("Ideas", team.id);
  App& a = open_as(kOwner);
  run(TuiActionKind::OpenAddNoteToSharedWorkspace, {ideas.id});
  // Without the workspaces dialog the picker is refused before the notes matter; with it, the next
  // attempt fails for lack of notes.
  EXPECT_EQ(alert(), "Open Shared Workspaces first.");
  run(TuiActionKind::ViewTeamWorkspaces, {team.id});
  run(TuiActionKind::OpenAddNoteToSharedWorkspace, {ideas.id});
  // The owner has no notes at all yet. When there are notes but the workspace holds them all, the
  // message is a different one, checked at the end of this test.
  EXPECT_EQ(alert(), "No notes available to add.");

  const auto plan = note("plan");
  const auto draft = note("Draft");
  run(TuiActionKind::OpenAddNoteToSharedWorkspace, {ideas.id});
  ASSERT_TRUE(a.context.note_picker_dialog) << alert().value_or("");
  ASSERT_EQ(a.context.note_picker_dialog->notes.size(), 2u);
  // "plan" was created first but "Draft" is listed first, so the picker does not use creation
  // order.
  EXPECT_EQ(a.context.note_picker_dialog->notes[0].name, "Draft");
  EXPECT_EQ(a.context.note_picker_dialog->notes[1].name, "plan");
  EXPECT_TRUE(a.context.shared_workspaces_dialog);

  // Enter in the picker names the workspace first, then the note.
  a.context.alert_message.reset();
  // Row 1 is "plan"; picking a row other than the first shows that the selection is used.
  a.context.note_picker_dialog->list.select(1);
  const Action enter = a.context.consume(KeyInput::key(KeyKind::Enter));
  (void)a.handle_action(enter, KeyInput{});
  EXPECT_EQ(alert(), "Note added to workspace");
  EXPECT_FALSE(a.context.note_picker_dialog);
  // Read back through the owner's client, so the check rests on what the cloud holds and not on
  // the app's own state.
  auto shared = owner->fetch_shared_workspace_notes({.workspace_id = ideas.id});
  ASSERT_TRUE(shared);
  ASSERT_EQ(shared->size(), 1u);
  EXPECT_EQ(shared->front().id, plan.id);

  // With "plan" added through the picker, adding "Draft" leaves nothing to offer, and the picker
  // does not open.
  run(TuiActionKind::AddNoteToSharedWorkspace, {ideas.id, draft.id});
  run(TuiActionKind::OpenAddNoteToSharedWorkspace, {ideas.id});
  EXPECT_EQ(alert(), "All notes are already in this shared workspace.");
  EXPECT_FALSE(a.context.note_picker_dialog);
}

TEST_F(SharingActionsTest, SharingANoteWalksTheTwoSteps) {
  const auto ideas = workspace("Ideas", team.id);
  const auto plan = note("Plan");
  App& a = open_as(kOwner);
  // A teams dialog left open must give way to the share dialog.
  a.context.teams_dialog = TeamsDialogContext{};
  run(TuiActionKind::OpenShareToTeamDialog, {plan.id});
  ASSERT_TRUE(a.context.share_to_team_dialog) << alert().value_or("");
  EXPECT_FALSE(a.context.teams_dialog);
  // The later steps change this same dialog in place, so the reference stays usable until the
  // successful share closes it.
  auto& dialog = *a.context.share_to_team_dialog;
  // No editor tab and no note row selected.
  EXPECT_EQ(dialog.note_name, "Note");
  ASSERT_EQ(dialog.teams.size(), 1u);
  EXPECT_FALSE(dialog.workspace_step);

  // The first step picks the team, which loads its workspaces and moves the dialog to the second
  // step.
  run(TuiActionKind::SelectShareTeam, {team.id, "Alpha"});
  ASSERT_TRUE(dialog.workspace_step);
  EXPECT_EQ(dialog.selected_team_name, "Alpha");
  ASSERT_EQ(dialog.workspaces.size(), 1u);
  EXPECT_EQ(dialog.workspaces_list.selected, 0u);

  // The insert fails in the cloud: the dialog must stay on its second step, so the user can try
  // again without choosing the team anew.
  cloud.add_fault({.method = "POST", .path = "/rest/v1/shared_workspace_notes", .status = 500});
  run(TuiActionKind::ShareNoteToTeam, {plan.id, ideas.id});
  // The fault has to go before the retry below, which sends the same request and is meant to
  // succeed.
  cloud.journal().clear_faults();
  ASSERT_TRUE(alert());
  EXPECT_TRUE(alert()->starts_with("Failed to share note: ")) << *alert();
  ASSERT_TRUE(a.context.share_to_team_dialog);
  EXPECT_TRUE(a.context.share_to_team_dialog->workspace_step);

  run(TuiActionKind::ShareNoteToTeam, {plan.id, ideas.id});
  EXPECT_EQ(alert(), "Note shared successfully");
  EXPECT_FALSE(a.context.share_to_team_dialog);
}

// A team reads a shared note's text from the cloud: a note sealed there, or
// sealed once it goes up (the account has a key), is refused as the
// desktop refuses it, before anything is sent; one a team already reads
// plain stays shareable.
TEST_F(SharingActionsTest, ANoteSealedInTheCloudIsNotSharedByEitherWay) {
  const std::string refusal =
      "This note is encrypted, so your teammates could not read it. Only notes that are not encrypted can be shared "
      "to a team.";
  // What each round sets up around the note: a key file in the home, the flag on the cloud row, a
  // failing read of the notes, or a key file together with an earlier share.
  enum class Place { key_file_here, row_sealed, read_fails, key_but_team_reads_it };
  struct Case {
    const char* name;
    Place place;
    bool shared;
  };
  const Case cases[] = {
      {"a key file in this home", Place::key_file_here, false},
      {"the cloud row marked sealed", Place::row_sealed, false},
      {"the cloud cannot be asked", Place::read_fails, false},
      {"a key, but a team already reads it plain", Place::key_but_team_reads_it, true},
  };
  App& a = open_as(kOwner);
  client_revealed = true;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both names carry the round's number, since the rounds share one cloud: "Ideas 0" and "Plan
    // 0", then "Ideas 1" and "Plan 1".
    const auto ideas = workspace("Ideas " + std::to_string(n), team.id);
    const auto plan = note("Plan " + std::to_string(n++));
    ASSERT_TRUE(owner->update_note_content({.note_id = plan.id, .content = "the plan\n"}));
    const auto key_file = encryption::KeyFileManager::default_path(paths());
    ASSERT_TRUE(key_file);
    // That a file is at the key's path is enough for the refusal; its text here is no real key.
    if (c.place == Place::key_file_here || c.place == Place::key_but_team_reads_it) {
      std::filesystem::create_directories(key_file->parent_path());
      test::write_file(*key_file, "a key file\n");
    }
    // The earlier share goes through the owner's client and not through the app's actions, so the
    // check under test cannot refuse it. It puts the note in a team's hands before the app is
    // asked to share it again.
    if (c.place == Place::key_but_team_reads_it) {
      const auto earlier = workspace("Earlier " + std::to_string(n), team.id);
      ASSERT_TRUE(owner->add_note_to_shared_workspace({.workspace_id = earlier.id, .note_id = plan.id}));
    }
    if (c.place == Place::row_sealed) {
      // The flag is set directly in the emulator's table, with no key file in the home, so the
      // refusal can come from the cloud row alone.
      cloud.with_db([&](test::cloud::Database& db) {
        auto& notes = db.data(*test::cloud::find_table("notes"));
        for (const auto& [seq, row] : notes.rows()) {
          if (row["id"] != plan.id) continue;
          auto sealed = row;
          sealed["is_encrypted"] = true;
          ASSERT_TRUE(notes.replace(seq, sealed));
          // The row has been replaced in the table being walked, so the loop ends here instead of
          // going on over changed rows.
          break;
        }
      });
    }
    // The notes cannot be read, so whether this one is sealed stays unknown, and unknown must not
    // count as shareable.
    if (c.place == Place::read_fails) cloud.add_fault({.method = "GET", .path = "/rest/v1/notes", .status = 500});

    // The share dialog's last step, and the workspace's own note picker.
    run(TuiActionKind::OpenShareToTeamDialog, {plan.id});
    run(TuiActionKind::SelectShareTeam, {team.id, "Alpha"});
    run(TuiActionKind::ShareNoteToTeam, {plan.id, ideas.id});
    const auto said_share = alert();
    // Clearing here lets the fault be added afresh for the second way, so it meets the same
    // failure however often the first one ran into it.
    cloud.journal().clear_faults();
    if (c.place == Place::read_fails) cloud.add_fault({.method = "GET", .path = "/rest/v1/notes", .status = 500});
    // Runs the action that Enter in the picker sends, without opening the picker.
    run(TuiActionKind::AddNoteToSharedWorkspace, {ideas.id, plan.id});
    const auto said_add = alert();
    cloud.journal().clear_faults();
    auto shared = owner->fetch_shared_workspace_notes({.workspace_id = ideas.id});
    ASSERT_TRUE(shared) << shared.error().display();
    if (c.shared) {
      EXPECT_EQ(said_share, "Note shared successfully");
      // Both ways sent the note to the same workspace, and it is still listed once.
      ASSERT_EQ(shared->size(), 1u);
    } else {
      EXPECT_TRUE(shared->empty()) << "nothing was sent to the team";
      ASSERT_TRUE(said_share && said_add);
      // A failed read is reported as a failure and does not claim that the note is encrypted.
      if (c.place == Place::read_fails) {
        EXPECT_TRUE(said_share->starts_with("Failed to share note: ")) << *said_share;
        EXPECT_TRUE(said_add->starts_with("Failed to add note: ")) << *said_add;
      } else {
        EXPECT_EQ(*said_share, refusal);
        EXPECT_EQ(*said_add, refusal);
        // The dialog stays, for another note or a way out.
        EXPECT_TRUE(a.context.share_to_team_dialog);
      }
    }
    // The next round must start without a key, or it would be refused for the wrong reason.
    // Removing a file that is not there is no error, so this also suits the rounds that wrote
    // none.
    std::filesystem::remove(*key_file);
  }
}

TEST_F(SharingActionsTest, EnteringAWorkspaceShowsItsNotesInTheTree) {
  const auto ideas = workspace("Ideas", team.id);
  const auto plan = note("Plan");
  // A note of the owner's that is not shared; the tree must leave it out, which is why exactly one
  // item is expected.
  const auto spare = note("Spare");
  ASSERT_TRUE(owner->add_note_to_shared_workspace({.workspace_id = ideas.id, .note_id = plan.id}));
  App& a = open_as(kOwner);
  // Entered by id alone, with no workspaces dialog open.
  run(TuiActionKind::EnterSharedWorkspace, {ideas.id});
  EXPECT_FALSE(alert());
  EXPECT_EQ(a.context.notebook.current_workspace_id, ideas.id);
  ASSERT_EQ(a.context.notebook.items.size(), 1u);
  EXPECT_EQ(a.context.notebook.items[0].id(), plan.id);
  (void)spare;
}

// On the cloud notebook, where the cloud reads a teammate's note too: the
// owner's own note opens in the editor, the teammate's only in the
// read-only view, with its text; nothing is written.
TEST_F(SharingActionsTest, ASharedNoteOpensInTheEditorOnlyForItsOwner) {
  const auto ideas = workspace("Ideas", team.id);
  const auto plan = note("Plan");
  ASSERT_TRUE(owner->update_note_content({.note_id = plan.id, .content = "first line\nsecond line\n"}));
  ASSERT_TRUE(owner->add_note_to_shared_workspace({.workspace_id = ideas.id, .note_id = plan.id}));
  // The invitee can read the team's notes only as a member, so the invitation is sent, fetched and
  // accepted before the app opens under that account.
  ASSERT_TRUE(owner->invite_to_team({.team_id = team.id, .email = kInvitee}));
  auto invitee = client(kInvitee);
  auto invitations = invitee->fetch_user_invitations({});
  ASSERT_TRUE(invitations && invitations->size() == 1);
  // Accepting needs the token's plain text, which expose() hands out.
  ASSERT_TRUE(invitee->accept_invitation({.token = std::string(invitations->front().token->expose())}));

  {
    // The inner block ends this reference before the app it refers to is destroyed below.
    App& a = open_as(kInvitee);
    a.context.notebook.shared_workspaces = {ideas};
    run(TuiActionKind::EnterSharedWorkspace, {ideas.id});
    run(TuiActionKind::OpenSharedNote, {plan.id});
    EXPECT_FALSE(alert()) << alert().value_or("");
    EXPECT_TRUE(a.context.notebook.tabs.empty()) << "not in an editor";
    ASSERT_TRUE(a.context.info_dialog);
    EXPECT_EQ(a.context.info_dialog->title, "Plan (read-only)");
    const auto lines = a.context.info_dialog->texts();
    // The note's text starts at the third line, after the read-only line and one more, so two
    // lines of text need at least four in all.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("Read-only: ")) << lines[0];
    EXPECT_EQ(lines[2], "first line");
    EXPECT_EQ(lines[3], "second line");
    // Not listed anywhere: said, nothing opened.
    a.context.info_dialog.reset();
    // An id that no listed note has: the answer is an alert, and neither an editor nor the
    // read-only view may open.
    run(TuiActionKind::OpenSharedNote, {"0190a0c0-0000-7000-8000-000000000000"});
    EXPECT_EQ(alert(), "Cannot open the note here: it is no longer listed");
    EXPECT_FALSE(a.context.info_dialog);
  }
  // The invitee's app is closed first, so the same note is then opened by a new app under the
  // owner's account.
  app.reset();

  App& a = open_as(kOwner);
  a.context.notebook.shared_workspaces = {ideas};
  run(TuiActionKind::EnterSharedWorkspace, {ideas.id});
  run(TuiActionKind::OpenSharedNote, {plan.id});
  EXPECT_FALSE(alert()) << alert().value_or("");
  EXPECT_FALSE(a.context.info_dialog);
  // The same action on the same note now gives an editor tab and no read-only view; the account is
  // what differs.
  ASSERT_EQ(a.context.notebook.tabs.size(), 1u);
  EXPECT_EQ(a.context.notebook.tabs[0].note.id, plan.id);
}

}  // namespace
}  // namespace mw::tui::testing
