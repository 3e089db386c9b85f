// A team's list of shared workspaces over the in-memory providers: what a
// load shows and keeps, which load wins, what the New Workspace sheet adds,
// and what deleting asks, sends and leaves behind.

#include "desktop/views/windows/teams/shared_workspace_list_controller.hpp"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/windows/teams/recording_shared_workspace_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::workspace_list_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::SharedWorkspace;
using views::teams::SharedWorkspaceDetailController;
using views::teams::SharedWorkspaceListController;

// Creates what the signed-in member may not delete; the tests pass it as creator wherever a row
// has to belong to someone else.
const std::string owner_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
const std::string member_id = "9e107d9d-3333-7444-8555-666677778888";

const MarblewickError offline{MarblewickErrorKind::network, "offline"};
// Compared through description() with the alert after a refused deletion, so kind and text
// together have to give the same wording as the provider's own refusal.
const MarblewickError not_permitted{MarblewickErrorKind::notFound,
                                    "Shared workspace not found or you don't have permission"};

// Keeps the order it is given, so comparing its result checks the order of the rows as well as
// which ones are there.
std::vector<std::string> names(const std::vector<SharedWorkspace>& workspaces) {
  std::vector<std::string> found;
  for (const auto& workspace : workspaces) found.push_back(workspace.name);
  return found;
}

// Reads the rows through the maps handed to the view, not the models behind them. A row without a
// "name" key would come out as an empty string and fail the comparison.
std::vector<std::string> row_names(const QVariantList& rows) {
  std::vector<std::string> found;
  for (const QVariant& row : rows) found.push_back(row.toMap().value("name").toString().toStdString());
  return found;
}

// The list under test talks to the recorder, which wraps the in-memory provider, while the tests
// steer that provider directly: hold() keeps answers waiting, release() lets them go, fail_next()
// scripts one failure. release() resumes the waiting work before it returns, which is why results
// are checked straight after it with no waitFor.
class WorkspaceListTest : public ::testing::Test {
 protected:
  // The team comes first because both the membership and every workspace need its id. Signing in
  // as a plain member, not the team's owner, makes the right to delete depend on who created a
  // workspace.
  void SetUp() override {
    team = teams.add_team("Design", owner_id);
    teams.add_member(team.id, member_id, models::TeamRole::member);
    workspaces.sign_in(member_id, "member@example.com");
  }

  void TearDown() override {
    // Nothing is left waiting when the test ends.
    for (const char* operation : {"fetch_shared_workspaces", "delete_shared_workspace", "create_shared_workspace"}) {
      // Runs after every test, also where the operation was never held. It comes before the reset
      // so that waiting coroutines finish while the list still exists.
      workspaces.release(operation);
    }
    list.reset();
  }

  // One of the signed-in member's own, which they may delete.
  SharedWorkspace add_own(const std::string& name) {
    // Stored without colour or icon; its row then shows the default icon, "folder.fill".
    return workspaces.add_workspace(team.id, name, std::nullopt, std::nullopt, member_id);
  }

  // For tests that start from a loaded list. Clearing the calls leaves out the first fetch, so
  // later checks on them cover only what the test itself set off. A failing ASSERT here returns
  // from this helper alone; the test body still goes on.
  void open() {
    list = std::make_unique<SharedWorkspaceListController>(recorder, team);
    QCoro::waitFor(list->load_task());
    ASSERT_TRUE(list->has_loaded());
    ASSERT_TRUE(list->error().isEmpty()) << list->error().toStdString();
    workspaces.calls.clear();
  }

  // What the provider holds, as opposed to what the list shows; the two differ while a batch is
  // running.
  [[nodiscard]] std::vector<std::string> stored_names() const { return names(workspaces.stored_workspaces()); }

  // Declaration order matters: each fake is built on references to the ones above it, and members
  // are destroyed in reverse, so the list goes before the providers it uses.
  ManualClock clock;
  FakeTeamDataProvider teams{clock};
  FakeSharedWorkspaceProvider workspaces{teams, clock};
  // The fake's call log holds operation names only. The recorder also keeps the ids sent for
  // deletion, in order, which is how a test tells whose deletion was asked.
  RecordingSharedWorkspaceProvider recorder{workspaces};
  models::Team team;
  std::unique_ptr<SharedWorkspaceListController> list;
};

// ---- Load ------------------------------------------------------------------

TEST_F(WorkspaceListTest, StaysBlankUntilTheFirstLoadThenShowsTheEmptyText) {
  // Made by hand instead of through open(), since the state before any load is what counts here:
  // the list already reports loading although load() has not been called.
  list = std::make_unique<SharedWorkspaceListController>(recorder, team);
  EXPECT_EQ(list->title(), "Workspaces");
  EXPECT_TRUE(list->is_loading());
  EXPECT_FALSE(list->has_loaded());
  EXPECT_FALSE(list->show_empty_text()) << "nothing is known yet";
  EXPECT_FALSE(list->show_error_view());

  // Held before load() is called; otherwise the answer could arrive before the check in between.
  workspaces.hold("fetch_shared_workspaces");
  list->load();
  EXPECT_FALSE(list->show_empty_text());
  workspaces.release("fetch_shared_workspaces");

  EXPECT_TRUE(list->has_loaded());
  EXPECT_FALSE(list->is_loading());
  EXPECT_TRUE(list->show_empty_text());
  EXPECT_EQ(list->empty_text(), "No shared workspaces yet. Create one to start sharing notes with your team.");
  EXPECT_TRUE(list->workspace_rows().isEmpty());
}

TEST_F(WorkspaceListTest, AFailedFirstLoadShowsTheErrorViewAndItsRetryTheEmptyText) {
  list = std::make_unique<SharedWorkspaceListController>(recorder, team);
  // Fails one call only, so the retry below succeeds without anything being reset.
  workspaces.fail_next("fetch_shared_workspaces", offline);
  QCoro::waitFor(list->load_task());
  EXPECT_TRUE(list->has_loaded());
  EXPECT_TRUE(list->show_error_view());
  EXPECT_FALSE(list->show_empty_text());
  EXPECT_EQ(list->error().toStdString(), offline.description());
  EXPECT_FALSE(list->show_error_alert()) << "a load's failure is no deletion's";

  // The error view stays through the retry until it answers.
  workspaces.hold("fetch_shared_workspaces");
  list->load();
  EXPECT_TRUE(list->show_error_view());
  workspaces.release("fetch_shared_workspaces");
  EXPECT_FALSE(list->show_error_view());
  EXPECT_TRUE(list->show_empty_text());
  EXPECT_TRUE(list->error().isEmpty());
}

TEST_F(WorkspaceListTest, RowsComeInNameOrderAndAFailedRefreshKeepsThemWithoutAnError) {
  // Added before "Archive" on purpose of order: rows in creation order would give Roadmap first
  // and fail the check.
  add_own("Roadmap");
  workspaces.add_workspace(team.id, "Archive", "#6EE7B7", "star.fill", owner_id);
  open();
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Archive", "Roadmap"}));
  const QVariantMap archive = list->workspace_rows().front().toMap();
  EXPECT_EQ(archive.value("color").toString(), "#6EE7B7");
  EXPECT_EQ(archive.value("icon").toString(), "star.fill");
  EXPECT_TRUE(archive.value("hasColor").toBool());
  EXPECT_EQ(list->workspace_rows().back().toMap().value("icon").toString(), "folder.fill");

  // Now in the provider but not in the list. Had the failed refresh touched the rows, "Later"
  // would stand between the other two.
  add_own("Later");
  workspaces.fail_next("fetch_shared_workspaces", offline);
  QCoro::waitFor(list->load_task());
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Archive", "Roadmap"}));
  // With rows to show, a failed refresh is silent; the error view belongs to a failed load that
  // leaves nothing to list.
  EXPECT_FALSE(list->show_error_view());
  EXPECT_FALSE(list->show_error_alert());
  EXPECT_FALSE(list->show_empty_text());
  EXPECT_FALSE(list->is_loading());
}

TEST_F(WorkspaceListTest, OnlyTheNewestLoadWritesWhicheverAnswersLast) {
  add_own("Roadmap");
  open();
  // The hold outlasts release_one(), so the second pair of loads further down waits as well
  // without another hold.
  workspaces.hold("fetch_shared_workspaces");
  list->load();
  add_own("Budget");
  list->load();
  ASSERT_EQ(workspaces.waiting("fetch_shared_workspaces"), 2U);

  // The newer answers first; the older, answering after it, changes nothing.
  workspaces.release_one("fetch_shared_workspaces", 1);
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Budget", "Roadmap"}));
  // Loading follows the newest load alone: the older one is still waiting here, yet the list
  // counts as done.
  EXPECT_FALSE(list->is_loading());
  // An answer reads the store when it is let go, not when it was asked for. Without this row the
  // older answer would equal the newer one, and a list that wrongly took it would still pass.
  add_own("Zebra");
  workspaces.release_one("fetch_shared_workspaces", 0);
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Budget", "Roadmap"}));

  // The older answering first writes nothing and leaves the newer waited for.
  list->load();
  add_own("Alpha");
  list->load();
  workspaces.release_one("fetch_shared_workspaces", 0);
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Budget", "Roadmap"}));
  EXPECT_TRUE(list->is_loading());
  // Position 0 again, because the older load has left the queue and the newer one moved up. Its
  // answer brings both "Alpha" and "Zebra", which the dropped answers had already seen.
  workspaces.release_one("fetch_shared_workspaces", 0);
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Alpha", "Budget", "Roadmap", "Zebra"}));
  EXPECT_FALSE(list->is_loading());
}

// ---- Create ----------------------------------------------------------------

TEST_F(WorkspaceListTest, ACreatedWorkspaceComesLastUntilARefreshSortsIt) {
  add_own("Beta");
  add_own("Gamma");
  open();
  EXPECT_FALSE(list->show_create_sheet());
  list->openCreateSheet();
  ASSERT_TRUE(list->show_create_sheet());
  // A QPointer turns null if the sheet is deleted, which matters because a successful creation
  // closes the sheet. The sheet's parent is the list, so it cannot outlive it.
  QPointer<views::teams::CreateSharedWorkspaceSheetController> sheet(list->create_sheet_controller());
  ASSERT_FALSE(sheet.isNull());
  EXPECT_EQ(sheet->team_id(), team.id);
  EXPECT_EQ(sheet->parent(), list.get());

  // "Alpha" sorts before both existing rows, so standing last shows that it was appended and not
  // sorted in; the reload at the end then moves it to the front.
  sheet->set_name("Alpha");
  QCoro::waitFor(sheet->create_task());
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
  EXPECT_EQ(row_names(list->workspace_rows()), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
  EXPECT_FALSE(list->show_create_sheet());
  EXPECT_EQ(list->create_sheet(), nullptr);
  EXPECT_TRUE(workspaces.calls == std::vector<std::string>{"create_shared_workspace"}) << "nothing is reloaded";

  QCoro::waitFor(list->load_task());
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(WorkspaceListTest, EachOpeningMakesAFreshSheetAndCancelClosesIt) {
  open();
  list->openCreateSheet();
  // Not used again after cancel(), which closes this sheet. Its name and colour differ from the
  // defaults checked on the second one, so a sheet that was kept and reopened would be noticed.
  auto* first = list->create_sheet_controller();
  first->set_name("Draft");
  first->set_selected_color("#FDA4AF");
  first->cancel();
  EXPECT_FALSE(list->show_create_sheet());

  list->openCreateSheet();
  auto* second = list->create_sheet_controller();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name(), "");
  EXPECT_EQ(second->selected_color(), "#6EE7B7");
  EXPECT_EQ(second->selected_icon(), "folder.fill");
  list->dismissCreateSheet();
  EXPECT_FALSE(list->show_create_sheet());
  EXPECT_TRUE(workspaces.calls.empty());
}

TEST_F(WorkspaceListTest, AFailedCreationStaysInTheSheetAndLeavesTheListAlone) {
  add_own("Beta");
  open();
  list->openCreateSheet();
  // A plain pointer will do here: the failure leaves the sheet open, so it is still there to be
  // read afterwards.
  auto* sheet = list->create_sheet_controller();
  sheet->set_name("Alpha");
  workspaces.fail_next("create_shared_workspace", offline);
  QCoro::waitFor(sheet->create_task());
  EXPECT_TRUE(list->show_create_sheet());
  EXPECT_EQ(sheet->error_message().toStdString(), offline.description());
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Beta"}));
  EXPECT_TRUE(list->error().isEmpty());
  EXPECT_FALSE(list->show_error_alert());
}

// ---- Delete ----------------------------------------------------------------

TEST_F(WorkspaceListTest, AskingNamesTheWorkspacesInRowOrderAndCancelDeletesNothing) {
  // Added in name order, so positions 0, 1 and 2 are Alpha, Beta and Say "hi". The quotes inside
  // the last name go into the message unescaped.
  add_own("Alpha");
  add_own("Beta");
  add_own("Say \"hi\"");
  open();
  struct Case {
    const char* what;
    QVariantList positions;
    const char* names;
  };
  // Positions are sorted, made unique and cut to the list before naming: {2, 0, 2} becomes 0 and
  // 2, and {-1, 1, 3, 0, 2, 99} becomes 0, 1, 2, as 3 is the first position past three rows.
  for (const Case& c :
       {Case{"one", {1}, "\"Beta\""}, Case{"two, out of order and repeated", {2, 0, 2}, "\"Alpha\" and \"Say \"hi\"\""},
        Case{"three, with positions outside the list left out",
             {-1, 1, 3, 0, 2, 99},
             "\"Alpha\", \"Beta\" and \"Say \"hi\"\""}}) {
    SCOPED_TRACE(c.what);
    list->askDelete(c.positions);
    ASSERT_TRUE(list->show_delete_alert());
    EXPECT_EQ(list->delete_title(), "Delete Workspace?");
    EXPECT_EQ(list->delete_message().toStdString(), std::string("This will permanently delete ") + c.names +
                                                        " for every member of the team. This action cannot be undone.");
    list->cancelDelete();
    EXPECT_FALSE(list->show_delete_alert());
    EXPECT_EQ(list->delete_message(), "");
  }
  EXPECT_TRUE(recorder.deletions.empty());
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Alpha", "Beta", "Say \"hi\""}));
  EXPECT_EQ(list->workspaces().size(), 3U);

  // Nothing inside the list: nothing is asked; confirming then sends nothing.
  for (const QVariantList& outside : {QVariantList{}, QVariantList{3, -1}, QVariantList{QStringLiteral("one")}}) {
    // The text "one" is no number and is dropped like a position outside the list, not read as row
    // 0, which would have raised the alert for Alpha.
    list->askDelete(outside);
    EXPECT_FALSE(list->show_delete_alert());
  }
  QCoro::waitFor(list->confirm_delete_task());
  EXPECT_TRUE(recorder.deletions.empty());
}

TEST_F(WorkspaceListTest, ABatchWhoseSecondFailsRemovesTheOthersTogetherAtItsEnd) {
  const auto alpha = add_own("Alpha");
  // Someone else's: a plain member may not delete it.
  const auto beta = workspaces.add_workspace(team.id, "Beta", std::nullopt, std::nullopt, owner_id);
  const auto gamma = add_own("Gamma");
  open();
  EXPECT_EQ(list->error_alert_title(), "Delete Failed");
  EXPECT_EQ(list->error_alert_message(), "An unknown error occurred.");

  list->askDelete({0, 1, 2});
  workspaces.hold("delete_shared_workspace");
  list->confirmDelete();
  EXPECT_FALSE(list->show_delete_alert());
  // One at a time, in row order; the rows stay until the last has answered.
  for (std::size_t answered = 0; answered < 2; ++answered) {
    // One waiting call each time shows that the next deletion is sent only after the previous
    // answer; sending all at once would give 3 in the first round. The second round lets go Beta's
    // refusal, and the alert still stays down until the batch ends.
    EXPECT_EQ(workspaces.waiting("delete_shared_workspace"), 1U);
    workspaces.release_one("delete_shared_workspace", 0);
    EXPECT_EQ(list->workspaces().size(), 3U);
    EXPECT_FALSE(list->show_error_alert());
  }
  workspaces.release_one("delete_shared_workspace", 0);

  // Gamma comes after the refused Beta: a failure does not stop the rest of the batch.
  EXPECT_EQ(recorder.deletions, (std::vector<std::string>{alpha.id, beta.id, gamma.id}));
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(row_names(list->workspace_rows()), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Beta"}));
  EXPECT_TRUE(list->show_error_alert());
  EXPECT_EQ(list->error_alert_message().toStdString(), not_permitted.description());
  EXPECT_FALSE(list->show_error_view()) << "the row that failed is still there";
  EXPECT_TRUE(workspaces.calls == std::vector<std::string>(3, "delete_shared_workspace")) << "nothing is reloaded";

  list->dismissError();
  EXPECT_FALSE(list->show_error_alert());
}

TEST_F(WorkspaceListTest, OnlyTheLastFailureOfABatchIsShown) {
  add_own("Alpha");
  add_own("Beta");
  open();
  const MarblewickError later{MarblewickErrorKind::network, "timed out"};
  // Failures are used up in the order they are scripted: this one meets Alpha's deletion, the next
  // one Beta's.
  workspaces.fail_next("delete_shared_workspace", offline);
  workspaces.fail_next("delete_shared_workspace", later);
  list->askDelete({0, 1});
  QCoro::waitFor(list->confirm_delete_task());
  EXPECT_EQ(list->error_alert_message().toStdString(), later.description());
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(WorkspaceListTest, AReloadOrACreationDuringABatchKeepsEveryRowNotDeleted) {
  add_own("Alpha");
  add_own("Beta");
  open();
  list->askDelete({0, 1});
  workspaces.hold("delete_shared_workspace");
  list->confirmDelete();

  // Meanwhile another member made one, and this list made one.
  workspaces.add_workspace(team.id, "Carrots", std::nullopt, std::nullopt, owner_id);
  // Only Alpha's deletion has been sent, and it is held, so the provider still returns both doomed
  // rows along with "Carrots".
  QCoro::waitFor(list->load_task());
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Alpha", "Beta", "Carrots"}));
  list->openCreateSheet();
  list->create_sheet_controller()->set_name("Apples");
  QCoro::waitFor(list->create_sheet_controller()->create_task());
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Alpha", "Beta", "Carrots", "Apples"}));

  // Lets Alpha's deletion go and ends the hold, so Beta's follows straight through. The batch
  // takes its own rows out of the list as it stands now; putting back a copy from its start would
  // lose "Carrots" and "Apples".
  workspaces.release("delete_shared_workspace");
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Carrots", "Apples"}));
  EXPECT_FALSE(list->show_error_alert());
}

TEST_F(WorkspaceListTest, AWorkspaceOnItsWayOutIsNotAskedForAgainUntilItsDeletionAnswers) {
  const auto alpha = add_own("Alpha");
  const auto beta = add_own("Beta");
  open();
  list->askDelete({0});
  // The single failure falls to Alpha, whose deletion is sent first; Beta's and Alpha's second
  // attempt find none left.
  workspaces.fail_next("delete_shared_workspace", offline);
  workspaces.hold("delete_shared_workspace");
  list->confirmDelete();

  // Alpha's deletion has not answered: asking about it alone asks nothing,
  // and with another row only that one is named.
  list->askDelete({0});
  EXPECT_FALSE(list->show_delete_alert());
  list->askDelete({0, 1});
  EXPECT_EQ(list->delete_message().toStdString(),
            "This will permanently delete \"Beta\" for every member of the team. This action cannot be undone.");
  // A second batch does not queue behind the first: Beta's deletion goes out while Alpha's is
  // still waiting.
  list->confirmDelete();
  EXPECT_EQ(recorder.deletions, (std::vector<std::string>{alpha.id, beta.id}));

  // Alpha's fails, Beta's goes through.
  workspaces.release("delete_shared_workspace");
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Alpha"}));
  EXPECT_TRUE(list->show_error_alert());
  list->dismissError();

  // Answered, Alpha may be asked about again.
  list->askDelete({0});
  EXPECT_TRUE(list->show_delete_alert());
  QCoro::waitFor(list->confirm_delete_task());
  EXPECT_EQ(recorder.deletions, (std::vector<std::string>{alpha.id, beta.id, alpha.id}));
  EXPECT_TRUE(list->workspaces().empty());
}

TEST_F(WorkspaceListTest, AConfirmationAskedAgainNamesTheNewRowsOnly) {
  const auto alpha = add_own("Alpha");
  add_own("Beta");
  open();
  list->askDelete({1});
  // Asking again replaces the earlier choice instead of adding to it; otherwise both rows would be
  // named and Beta deleted too.
  list->askDelete({0});
  EXPECT_EQ(list->delete_message().toStdString(),
            "This will permanently delete \"Alpha\" for every member of the team. This action cannot be undone.");
  QCoro::waitFor(list->confirm_delete_task());
  EXPECT_EQ(recorder.deletions, (std::vector<std::string>{alpha.id}));
  EXPECT_EQ(names(list->workspaces()), (std::vector<std::string>{"Beta"}));
}

// ---- Open ------------------------------------------------------------------

TEST_F(WorkspaceListTest, AListedWorkspaceOpensOnItsOwnPageHeldByItsOwner) {
  const auto roadmap = add_own("Roadmap");
  open();
  QObject owner;
  // The page is handed back as a plain QObject and becomes a child of the owner passed in, which
  // deletes it when it goes out of scope at the end of the test.
  QObject* made = list->newWorkspaceDetail(QString::fromStdString(roadmap.id), &owner);
  auto* detail = qobject_cast<SharedWorkspaceDetailController*>(made);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->workspace(), roadmap);
  EXPECT_EQ(detail->parent(), &owner);
  // With C++ ownership the QML engine's garbage collector leaves the page alone, so its lifetime
  // rests with the parent.
  EXPECT_EQ(QQmlEngine::objectOwnership(detail), QQmlEngine::CppOwnership);

  // An id that is not in the list gives null and no page, so a caller has to check the result.
  EXPECT_EQ(list->newWorkspaceDetail(QStringLiteral("5f4dcc3b-0000-7000-8000-000000000000"), &owner), nullptr);
}

}  // namespace mw::test::workspace_list_tests
