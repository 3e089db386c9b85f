// "Note Info" on the cloud notebook of the hosted-backend emulator: a note
// in a workspace and in a team's workspace of the same name shows both.

#include <gtest/gtest.h>

#include "tests/tui/support/actions.hpp"
#include "tests/tui_cloud/cloud_app_fixture.hpp"

namespace mw::tui::testing {
namespace {

// Files one note under a personal workspace and two shared ones through the App's own backend,
// then opens the info dialog and looks for a single line naming all three. The team has to exist
// before the shared workspaces, and each link needs the ids returned by the earlier calls, so
// every step is asserted before the next.
class NoteInfoCloudTest : public CloudAppFixture {};

TEST_F(NoteInfoCloudTest, AWorkspaceAndASharedOneOfTheSameNameAreBothListed) {
  App& a = open_cloud_app();
  CoreBackend& cloud = *a.store.backend();
  auto note = cloud.add_note({.directory_id = cloud.root_id(), .name = "Plan"});
  ASSERT_TRUE(note) << note.error().display();
  auto mine = cloud.add_workspace({.name = "Roadmap"});
  ASSERT_TRUE(mine) << mine.error().display();
  ASSERT_TRUE(cloud.add_note_workspace({.note_id = note->id, .workspace_id = mine->id}));
  auto team = cloud.create_team({.name = "Core"});
  ASSERT_TRUE(team) << team.error().display();
  auto shared = cloud.create_shared_workspace({.team_id = team->id, .name = "Roadmap"});
  ASSERT_TRUE(shared) << shared.error().display();
  // Made last but expected first in the dialog, so the test also tells name order from creation
  // order.
  auto other = cloud.create_shared_workspace({.team_id = team->id, .name = "Alpha"});
  ASSERT_TRUE(other) << other.error().display();
  for (const auto* workspace : {&*shared, &*other}) {
    auto added = cloud.add_note_to_shared_workspace({.workspace_id = workspace->id, .note_id = note->id});
    ASSERT_TRUE(added) << added.error().display();
  }

  a.handle_action(testing::action_of(TuiActionKind::OpenNoteInfo, {note->id}), KeyInput::key(KeyKind::Enter));
  ASSERT_TRUE(a.context.info_dialog) << a.context.alert_message.value_or("");
  const auto lines = a.context.info_dialog->texts();
  // Both Roadmap entries must survive, the suffix alone telling them apart; merging by name would
  // leave two entries instead of three.
  EXPECT_NE(std::ranges::find(lines, "Workspaces: Alpha (shared), Roadmap, Roadmap (shared)"), lines.end())
      << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace mw::tui::testing
