// A team's shared workspaces between two users, Ada and Bob, each with a
// notebook of their own signed in to the hosted backend's emulator at once:
// what Ada shares from her notebook through the Share to Team sheet is what
// Bob's workspace page lists, what she takes out leaves his list, and what
// the cloud refuses Bob reaches his page's alert and changes nothing.

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QTest>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"
#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"
#include "desktop/views/windows/teams/shared_workspace_list_controller.hpp"
#include "tests/desktop/teams/team_cloud_fixture.hpp"

namespace mw::test {
namespace shared_workspace_cloud {

using team_cloud::Who;
using views::teams::SharedWorkspaceDetailController;
using views::teams::SharedWorkspaceListController;
using views::teams::ShareToTeamSheetController;

// How long a view may take to hear back from the emulator on a busy machine;
// each wait ends as soon as its condition holds.
constexpr int answer_ms = 30'000;

class SharedWorkspaceCloudTest : public team_cloud::TwoNotebooks {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TwoNotebooks::SetUp());
    auto created = wait(ada_->teams().create_team("Crew", std::nullopt));
    ASSERT_TRUE(created) << created.error().description();
    team_ = *created;
    auto invitation = wait(ada_->teams().invite_member(team_.id, "bob@example.com", models::TeamRole::member));
    ASSERT_TRUE(invitation) << invitation.error().description();
    auto joined = wait(bob_->teams().accept_invitation(invitation->id));
    ASSERT_TRUE(joined) << joined.error().description();
  }

  // A note of Ada's notebook, its sync as asked; with sync on, once the
  // cloud holds it.
  models::Note adas_note(std::string name, bool sync) {
    auto root = wait(ada_->fetch_root_directory());
    EXPECT_TRUE(root) << root.error().description();
    if (!root) return {};
    auto note = wait(ada_->create_note(root->id, std::move(name), "A plan worth sharing.\n"));
    EXPECT_TRUE(note) << note.error().description();
    if (!note) return {};
    auto set = wait(ada_->set_note_sync(note->id, sync));
    EXPECT_TRUE(set) << set.error().description();
    if (sync) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return hosted(note->id); }, answer_ms)) << "never uploaded";
    }
    return *note;
  }
  bool hosted(const std::string& note_id) {
    for (const auto& row : emulator_.rows("notes")) {
      if (row["id"] == note_id) return true;
    }
    return false;
  }
  // The note ids the cloud holds for the workspace.
  std::vector<std::string> links_of(const std::string& workspace_id) {
    std::vector<std::string> ids;
    for (const auto& row : emulator_.rows("shared_workspace_notes")) {
      if (row["workspace_id"] == workspace_id) ids.push_back(row["note_id"].get<std::string>());
    }
    return ids;
  }
  std::vector<std::string> workspace_names_in_cloud() {
    std::vector<std::string> names;
    for (const auto& row : emulator_.rows("shared_workspaces")) names.push_back(row["name"].get<std::string>());
    return names;
  }

  // Ada's Share to Team sheet for `note`, as her main window opens it.
  std::unique_ptr<ShareToTeamSheetController> share_sheet(const models::Note& note) {
    state::AppState* state = ada_.get();
    views::teams::NoteSyncSwitch sync{
        .is_enabled = [state](std::string id) { return state->is_note_sync_enabled(std::move(id)); },
        .set = [state](std::string id, bool enabled) { return state->set_note_sync(std::move(id), enabled); }};
    return std::make_unique<ShareToTeamSheetController>(
        ada_->teams(), std::move(sync), note, [this] { ++shared_; }, [this] { ++dismissed_; });
  }

  // The sheet loaded and the team picked.
  void pick_team(ShareToTeamSheetController& sheet) {
    wait(sheet.load_task());
    ASSERT_TRUE(sheet.error().isEmpty()) << sheet.error().toStdString();
    ASSERT_EQ(sheet.teams().size(), 1U);
    EXPECT_FALSE(sheet.has_selected_team()) << "nothing picked for the user";
    wait(sheet.select_team_task(QString::fromStdString(sheet.teams().front().id)));
    ASSERT_FALSE(sheet.has_action_error()) << sheet.action_error().toStdString();
  }

  // "New Workspace…" in the sheet's menu, named and created; the sheet has
  // picked it.
  void new_workspace(ShareToTeamSheetController& sheet, const QString& name) {
    sheet.openCreateWorkspace();
    const QPointer<views::teams::CreateSharedWorkspaceSheetController> create = sheet.create_sheet_controller();
    ASSERT_NE(create, nullptr);
    create->set_name(name);
    create->set_selected_color(QStringLiteral("#7DD3FC"));
    create->set_selected_icon(QStringLiteral("star.fill"));
    wait(create->create_task());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.show_create_workspace() || create->has_error(); }, answer_ms));
    ASSERT_FALSE(sheet.show_create_workspace()) << create->error_message().toStdString();
    ASSERT_TRUE(sheet.selected_workspace().has_value());
    EXPECT_EQ(sheet.selected_workspace()->name, name.toStdString());
  }

  // `who`'s page of the workspace, loaded without a failure.
  std::unique_ptr<SharedWorkspaceDetailController> workspace_page(Who who, const models::SharedWorkspace& workspace) {
    auto page = std::make_unique<SharedWorkspaceDetailController>(state_of(who).teams(), workspace);
    wait(page->load_task());
    EXPECT_TRUE(page->error().isEmpty()) << page->error().toStdString();
    return page;
  }
  static std::vector<std::string> names_on(const SharedWorkspaceDetailController& page) {
    std::vector<std::string> names;
    for (const auto& note : page.notes()) names.push_back(note.name);
    return names;
  }

  models::Team team_;
  int shared_ = 0;
  int dismissed_ = 0;
};

// Ada shares a synced note into a workspace she makes from the sheet; Bob's
// page lists it; she takes it out on her page and his page loses it.
TEST_F(SharedWorkspaceCloudTest, ANoteAdaSharesIsOnBobsPageUntilSheTakesItOut) {
  const models::Note note = adas_note("Plan.md", true);
  ASSERT_FALSE(note.id.empty());
  auto sheet = share_sheet(note);
  ASSERT_NO_FATAL_FAILURE(pick_team(*sheet));
  EXPECT_FALSE(sheet->show_not_synced());
  ASSERT_NO_FATAL_FAILURE(new_workspace(*sheet, QStringLiteral("Design")));
  const models::SharedWorkspace workspace = *sheet->selected_workspace();
  wait(sheet->share_task());
  ASSERT_FALSE(sheet->has_action_error()) << sheet->action_error().toStdString();
  EXPECT_EQ(shared_, 1);
  EXPECT_EQ(dismissed_, 1);
  EXPECT_EQ(links_of(workspace.id), std::vector<std::string>{note.id});
  for (const auto& row : emulator_.rows("shared_workspaces")) {
    if (row["id"] != workspace.id) continue;
    EXPECT_EQ(row["color"], "#7DD3FC");
    EXPECT_EQ(row["icon"], "star.fill");
  }

  auto bobs = workspace_page(Who::invitee, workspace);
  EXPECT_EQ(names_on(*bobs), std::vector<std::string>{note.name});

  auto adas = workspace_page(Who::owner, workspace);
  ASSERT_EQ(adas->notes().size(), 1U);
  wait(adas->remove_notes_task(QVariantList{0}));
  EXPECT_FALSE(adas->show_error_alert()) << adas->error_alert_message().toStdString();
  EXPECT_TRUE(adas->notes().empty());
  EXPECT_TRUE(links_of(workspace.id).empty());

  wait(bobs->load_task());
  EXPECT_TRUE(bobs->notes().empty());
  EXPECT_TRUE(bobs->show_empty_text());
  EXPECT_TRUE(hosted(note.id)) << "taking it out of the workspace deletes no note";
}

// A note that only lives in Ada's notebook is not shared as it is: the
// sheet offers to turn sync on, and once it is on the note is uploaded and
// shared, and Bob sees it.
TEST_F(SharedWorkspaceCloudTest, ALocalOnlyNoteIsSharedOnlyOnceItsSyncIsOn) {
  const models::Note note = adas_note("Local.md", false);
  ASSERT_FALSE(note.id.empty());
  auto sheet = share_sheet(note);
  ASSERT_NO_FATAL_FAILURE(pick_team(*sheet));
  EXPECT_TRUE(sheet->show_not_synced());
  ASSERT_NO_FATAL_FAILURE(new_workspace(*sheet, QStringLiteral("Design")));
  const models::SharedWorkspace workspace = *sheet->selected_workspace();

  wait(sheet->share_task());
  ASSERT_TRUE(sheet->show_sync_offer());
  EXPECT_TRUE(links_of(workspace.id).empty()) << "nothing shared before the offer is taken";
  EXPECT_EQ(shared_, 0);

  wait(sheet->accept_sync_offer_task());
  ASSERT_FALSE(sheet->has_action_error()) << sheet->action_error().toStdString();
  EXPECT_EQ(shared_, 1);
  auto synced = wait(ada_->is_note_sync_enabled(note.id));
  ASSERT_TRUE(synced);
  EXPECT_TRUE(*synced);
  EXPECT_EQ(links_of(workspace.id), std::vector<std::string>{note.id});
  ASSERT_TRUE(QTest::qWaitFor([&] { return hosted(note.id); }, answer_ms)) << "never uploaded";

  auto bobs = workspace_page(Who::invitee, workspace);
  EXPECT_EQ(names_on(*bobs), std::vector<std::string>{note.name});
}

// Bob, a plain member, cannot delete the workspace Ada made for the whole
// team: the cloud refuses, his list says so and keeps it. Ada can.
TEST_F(SharedWorkspaceCloudTest, BobAPlainMemberCannotDeleteAdasWorkspace) {
  auto made = wait(ada_->teams().create_shared_workspace(team_.id, "Design", std::nullopt, "#6EE7B7", "folder.fill"));
  ASSERT_TRUE(made) << made.error().description();

  SharedWorkspaceListController bobs(bob_->teams(), team_);
  wait(bobs.load_task());
  ASSERT_EQ(bobs.workspaces().size(), 1U);
  bobs.askDelete(QVariantList{0});
  ASSERT_TRUE(bobs.show_delete_alert());
  EXPECT_TRUE(bobs.delete_message().contains(QStringLiteral("\"Design\"")));
  wait(bobs.confirm_delete_task());
  EXPECT_TRUE(bobs.show_error_alert());
  EXPECT_EQ(bobs.error_alert_title(), QStringLiteral("Delete Failed"));
  EXPECT_EQ(bobs.error_alert_message(),
            QStringLiteral("Not found: Shared workspace not found or you don't have permission"));
  EXPECT_EQ(bobs.workspaces().size(), 1U) << "the row stays";
  EXPECT_EQ(workspace_names_in_cloud(), std::vector<std::string>{"Design"});

  SharedWorkspaceListController adas(ada_->teams(), team_);
  wait(adas.load_task());
  adas.askDelete(QVariantList{0});
  wait(adas.confirm_delete_task());
  EXPECT_FALSE(adas.show_error_alert()) << adas.error_alert_message().toStdString();
  EXPECT_TRUE(adas.workspaces().empty());
  EXPECT_TRUE(workspace_names_in_cloud().empty());
}

}  // namespace shared_workspace_cloud
}  // namespace mw::test
