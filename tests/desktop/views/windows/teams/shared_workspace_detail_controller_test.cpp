// A shared workspace's page over the in-memory workspace backend: what a
// load shows and keeps, which answers it drops, and what taking notes out
// of the workspace asks, in which order, and leaves in the list.

#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/security/uuid.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::workspace_detail_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::Note;
using views::teams::SharedWorkspaceDetailController;

const std::string owner_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
const MarblewickError offline{MarblewickErrorKind::network, "offline"};
const MarblewickError timed_out{MarblewickErrorKind::timeout, "no answer"};
constexpr const char* fetch = "fetch_notes_in_shared_workspace";
constexpr const char* remove = "remove_note_from_shared_workspace";

std::string described(const MarblewickError& error) { return error.description(); }

class SharedWorkspaceDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspaces.sign_in(owner_id, "owner@example.com");
    const auto team = teams.add_team("Design", owner_id);
    workspace = workspaces.add_workspace(team.id, "Field Notes", "#6EE7B7", "folder.fill", owner_id);
  }

  void TearDown() override {
    // Nothing is left waiting when the test ends.
    page.reset();
    workspaces.release(fetch);
    workspaces.release(remove);
  }

  // A note the cloud holds with sync on; linked into the workspace unless
  // told otherwise.
  Note hosted(std::string name, std::optional<std::string> alias = std::nullopt, bool linked = true) {
    Note note;
    note.id = security::generate_uuid_v4();
    note.directory_id = "root";
    note.name = std::move(name);
    note.alias = std::move(alias);
    note.sync = true;
    workspaces.add_hosted_note(note);
    if (linked) workspaces.add_link(workspace.id, note.id);
    return note;
  }

  [[nodiscard]] std::size_t calls_of(std::string_view operation) const {
    return static_cast<std::size_t>(std::ranges::count(workspaces.calls, operation));
  }

  [[nodiscard]] std::vector<std::string> shown_ids() const {
    std::vector<std::string> ids;
    for (const auto& note : page->notes()) ids.push_back(note.id);
    return ids;
  }
  [[nodiscard]] std::vector<std::string> stored_ids() const { return workspaces.stored_note_ids(workspace.id); }

  // The page made and loaded, every call forgotten.
  void open() {
    page = std::make_unique<SharedWorkspaceDetailController>(workspaces, workspace);
    QCoro::waitFor(page->load_task());
    ASSERT_TRUE(page->has_loaded());
    ASSERT_TRUE(page->error().isEmpty()) << page->error().toStdString();
    workspaces.calls.clear();
  }
  // The page opened over notes of these names, all shared into the
  // workspace, in this order.
  template <std::size_t count>
  std::array<Note, count> opened_over(const char* const (&names)[count]) {
    std::array<Note, count> notes;
    for (std::size_t i = 0; i < count; ++i) notes[i] = hosted(names[i]);
    open();
    return notes;
  }

  ManualClock clock;
  FakeTeamDataProvider teams{clock};
  FakeSharedWorkspaceProvider workspaces{teams, clock};
  models::SharedWorkspace workspace;
  std::unique_ptr<SharedWorkspaceDetailController> page;
};

// ---- Load ------------------------------------------------------------------

TEST_F(SharedWorkspaceDetailTest, ANewPageShowsLoadingThenTheNotesInTheProvidersOrder) {
  const Note first = hosted("Zebra plans");
  const Note second = hosted("alpha.md", "Alpha");
  hosted("Elsewhere", std::nullopt, false);
  page = std::make_unique<SharedWorkspaceDetailController>(workspaces, workspace);
  EXPECT_EQ(page->title().toStdString(), "Field Notes");
  EXPECT_EQ(page->workspace_id().toStdString(), workspace.id);
  // The first frame already shows the loading view, and nothing else.
  EXPECT_TRUE(page->is_loading());
  EXPECT_TRUE(page->show_loading_view());
  EXPECT_FALSE(page->show_error_view());
  EXPECT_FALSE(page->show_empty_text());
  EXPECT_FALSE(page->has_loaded());

  QCoro::waitFor(page->load_task());
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{fetch}));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{first.id, second.id}));
  EXPECT_FALSE(page->show_loading_view());
  EXPECT_FALSE(page->show_empty_text());
  EXPECT_TRUE(page->has_loaded());

  // Each row as the note tree's row reads it: no alias key without one.
  const QVariantList rows = page->note_rows();
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap plain = rows[0].toMap();
  EXPECT_EQ(plain.value("id").toString().toStdString(), first.id);
  EXPECT_EQ(plain.value("name").toString().toStdString(), "Zebra plans");
  EXPECT_FALSE(plain.contains("alias"));
  EXPECT_EQ(plain.value("isPinned"), QVariant(false));
  EXPECT_EQ(plain.value("isEncrypted"), QVariant(false));
  EXPECT_EQ(rows[1].toMap().value("alias").toString().toStdString(), "Alpha");
}

TEST_F(SharedWorkspaceDetailTest, TheEmptyTextShowsOnlyOnceALoadFinished) {
  page = std::make_unique<SharedWorkspaceDetailController>(workspaces, workspace);
  EXPECT_FALSE(page->show_empty_text());
  // A refresh, too, shows the loading view in its place until it ends.
  for (const char* load : {"the first load", "a refresh"}) {
    SCOPED_TRACE(load);
    workspaces.hold(fetch);
    page->load();
    EXPECT_FALSE(page->show_empty_text());
    EXPECT_TRUE(page->show_loading_view());
    workspaces.release(fetch);
    EXPECT_TRUE(page->show_empty_text());
    EXPECT_FALSE(page->show_loading_view());
    EXPECT_FALSE(page->show_error_view());
  }
  EXPECT_EQ(page->empty_text().toStdString(), "No notes in this workspace yet.");
}

TEST_F(SharedWorkspaceDetailTest, AFailedFirstLoadGivesTheErrorViewAndItsRetryLoadsAgain) {
  const Note note = hosted("Plans");
  page = std::make_unique<SharedWorkspaceDetailController>(workspaces, workspace);
  workspaces.fail_next(fetch, offline);
  QCoro::waitFor(page->load_task());
  EXPECT_TRUE(page->show_error_view());
  EXPECT_EQ(page->error().toStdString(), described(offline));
  EXPECT_FALSE(page->show_error_alert());
  EXPECT_FALSE(page->show_loading_view());
  EXPECT_FALSE(page->show_empty_text());
  EXPECT_TRUE(page->has_loaded());

  // The retry shows the loading view; the text goes only with a success.
  workspaces.hold(fetch);
  page->load();
  EXPECT_TRUE(page->show_loading_view());
  EXPECT_FALSE(page->show_error_view());
  EXPECT_EQ(page->error().toStdString(), described(offline));
  workspaces.release(fetch);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{note.id}));
  EXPECT_TRUE(page->error().isEmpty());
  EXPECT_FALSE(page->show_error_view());
  EXPECT_FALSE(page->show_error_alert());
}

TEST_F(SharedWorkspaceDetailTest, AFailedReloadKeepsTheNotesAndRaisesTheErrorAlert) {
  const auto [first, second] = opened_over({"One", "Two"});
  EXPECT_EQ(page->error_alert_message().toStdString(), "An unknown error occurred.");
  EXPECT_EQ(page->error_alert_title().toStdString(), "Error");

  workspaces.fail_next(fetch, offline);
  QCoro::waitFor(page->load_task());
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{first.id, second.id}));
  EXPECT_TRUE(page->show_error_alert());
  EXPECT_EQ(page->error_alert_message().toStdString(), described(offline));
  EXPECT_FALSE(page->show_error_view());
  EXPECT_FALSE(page->show_loading_view());
  EXPECT_FALSE(page->is_loading());

  // "OK" closes it; the text stays until a load succeeds.
  page->dismissErrorAlert();
  EXPECT_FALSE(page->show_error_alert());
  EXPECT_EQ(page->error().toStdString(), described(offline));
  QCoro::waitFor(page->load_task());
  EXPECT_TRUE(page->error().isEmpty());
  EXPECT_FALSE(page->show_error_alert());
}

TEST_F(SharedWorkspaceDetailTest, AnAnswerOvertakenByANewerLoadIsDropped) {
  const Note first = hosted("One");
  const Note later = hosted("Later", std::nullopt, false);
  struct Case {
    const char* what;
    // Position among the two waiting loads answered first (0: the older).
    std::size_t answered_first;
    // The older load fails.
    bool older_fails;
  };
  for (const Case& c : {Case{"the newer answers first", 1, false}, Case{"the older answers first", 0, false},
                        Case{"a failing older answer comes last", 1, true}}) {
    SCOPED_TRACE(c.what);
    workspaces.add_link(workspace.id, later.id);
    page = std::make_unique<SharedWorkspaceDetailController>(workspaces, workspace);
    QCoro::waitFor(page->load_task());
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{first.id, later.id}));
    // The workspace as each answer sees it when let go: the first answer
    // without "Later", the second with it.
    QCoro::waitFor(workspaces.remove_note_from_shared_workspace(workspace.id, later.id));
    workspaces.hold(fetch);
    if (c.older_fails) workspaces.fail_next(fetch, offline);
    page->load();
    page->load();
    ASSERT_EQ(workspaces.waiting(fetch), 2U);

    workspaces.release_one(fetch, c.answered_first);
    workspaces.add_link(workspace.id, later.id);
    if (c.answered_first == 0) {
      // The older answer wrote nothing, and the newer one is still awaited.
      EXPECT_TRUE(page->is_loading());
      EXPECT_TRUE(page->show_loading_view());
      EXPECT_EQ(shown_ids(), (std::vector<std::string>{first.id, later.id}));
      workspaces.release(fetch);
      EXPECT_EQ(shown_ids(), (std::vector<std::string>{first.id, later.id}));
    } else {
      EXPECT_EQ(shown_ids(), (std::vector<std::string>{first.id}));
      EXPECT_FALSE(page->is_loading());
      workspaces.release(fetch);
      // The older one, seeing "Later" again, came last and changed nothing.
      EXPECT_EQ(shown_ids(), (std::vector<std::string>{first.id}));
    }
    EXPECT_FALSE(page->is_loading());
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_FALSE(page->show_error_alert());
    page.reset();
    QCoro::waitFor(workspaces.remove_note_from_shared_workspace(workspace.id, later.id));
  }
}

// ---- Remove ----------------------------------------------------------------

TEST_F(SharedWorkspaceDetailTest, ABatchIsAskedOneNoteAfterAnotherInRowOrderAndLeavesTogether) {
  const auto [a, b, c] = opened_over({"A", "B", "C"});
  workspaces.hold(remove);
  // Rows in any order, repeated, outside the list or no numbers at all.
  page->removeNotes({2, 0, 2, 7, -1, 0.5, QStringLiteral("one")});
  EXPECT_TRUE(page->is_removing());
  // Only the first is asked while it has not answered.
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{remove}));
  EXPECT_EQ(workspaces.waiting(remove), 1U);

  workspaces.release_one(remove, 0);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{b.id, c.id}));
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{remove, remove}));
  EXPECT_EQ(workspaces.waiting(remove), 1U);
  // The rows stay until the whole batch has answered.
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{a.id, b.id, c.id}));
  EXPECT_TRUE(page->is_removing());

  workspaces.release(remove);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{b.id}));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{b.id}));
  EXPECT_FALSE(page->is_removing());
  EXPECT_FALSE(page->show_error_alert());
  // Nothing is loaded again.
  EXPECT_EQ(calls_of(fetch), 0U);
}

TEST_F(SharedWorkspaceDetailTest, RowsNamingNoNoteAskNothing) {
  opened_over({"A"});
  for (const QVariantList& rows : {QVariantList{}, QVariantList{1, 5}, QVariantList{-1}, QVariantList{QVariant()}}) {
    QCoro::waitFor(page->remove_notes_task(rows));
  }
  EXPECT_TRUE(workspaces.calls.empty());
  EXPECT_FALSE(page->is_removing());
  EXPECT_EQ(page->notes().size(), 1U);
}

TEST_F(SharedWorkspaceDetailTest, AFailedRemovalKeepsItsNoteAndTheAlertShowsTheLastFailure) {
  const auto [a, b, c] = opened_over({"A", "B", "C"});
  // Taken out elsewhere meanwhile: the backend refuses it.
  QCoro::waitFor(workspaces.remove_note_from_shared_workspace(workspace.id, b.id));
  workspaces.calls.clear();
  QCoro::waitFor(page->remove_notes_task({0, 1, 2}));
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{remove, remove, remove}));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{b.id}));
  EXPECT_TRUE(stored_ids().empty());
  EXPECT_TRUE(page->show_error_alert());
  EXPECT_EQ(page->error_alert_message().toStdString(),
            "Not found: Note is not in this shared workspace or you don't have permission");
  EXPECT_FALSE(page->show_error_view());
  page->dismissErrorAlert();

  // Both failing: no row goes, and the second failure is told.
  const Note d = hosted("D");
  QCoro::waitFor(page->load_task());
  ASSERT_EQ(shown_ids(), (std::vector<std::string>{d.id}));
  const Note e = hosted("E");
  QCoro::waitFor(page->load_task());
  ASSERT_EQ(shown_ids(), (std::vector<std::string>{d.id, e.id}));
  workspaces.fail_next(remove, offline);
  workspaces.fail_next(remove, timed_out);
  QCoro::waitFor(page->remove_notes_task({0, 1}));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{d.id, e.id}));
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{d.id, e.id}));
  EXPECT_TRUE(page->show_error_alert());
  EXPECT_EQ(page->error_alert_message().toStdString(), described(timed_out));
}

TEST_F(SharedWorkspaceDetailTest, AReloadDuringABatchDoesNotMakeItRemoveTheWrongNote) {
  const Note a = hosted("A");
  // Hosted before B, shared only later: the reload puts it at B's row.
  const Note x = hosted("X", std::nullopt, false);
  const Note b = hosted("B");
  const Note c = hosted("C");
  open();
  ASSERT_EQ(shown_ids(), (std::vector<std::string>{a.id, b.id, c.id}));
  workspaces.hold(remove);
  page->removeNotes({1});
  workspaces.add_link(workspace.id, x.id);
  QCoro::waitFor(page->load_task());
  ASSERT_EQ(shown_ids(), (std::vector<std::string>{a.id, x.id, b.id, c.id}));

  workspaces.release(remove);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{a.id, c.id, x.id}));
  // B leaves wherever it stands now; the reloaded rows keep their order.
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{a.id, x.id, c.id}));
  EXPECT_FALSE(page->show_error_alert());
}

TEST_F(SharedWorkspaceDetailTest, AfterAFailedRemovalRemovingTheRestShowsTheErrorViewWithTheEarlierText) {
  opened_over({"A", "B"});
  workspaces.fail_next(remove, offline);
  QCoro::waitFor(page->remove_notes_task({0}));
  ASSERT_TRUE(page->show_error_alert());
  ASSERT_EQ(page->notes().size(), 2U);
  page->dismissErrorAlert();

  // The failed one can be asked again.
  QCoro::waitFor(page->remove_notes_task({0, 1}));
  EXPECT_TRUE(page->notes().empty());
  EXPECT_TRUE(page->show_error_view());
  EXPECT_EQ(page->error().toStdString(), described(offline));
  EXPECT_FALSE(page->show_empty_text());
  EXPECT_FALSE(page->show_error_alert());

  // Until a load succeeds.
  QCoro::waitFor(page->load_task());
  EXPECT_FALSE(page->show_error_view());
  EXPECT_TRUE(page->show_empty_text());
}

TEST_F(SharedWorkspaceDetailTest, ANoteAlreadyOnItsWayOutIsNotAskedAgainByAnotherBatch) {
  const auto [a, b] = opened_over({"A", "B"});
  workspaces.hold(remove);
  page->removeNotes({0});
  // Delete pressed again before the rows left.
  page->removeNotes({0, 1});
  page->removeNotes({0});
  // Batches run side by side: both asked, each for its own note.
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{remove, remove}));
  EXPECT_EQ(workspaces.waiting(remove), 2U);

  workspaces.release_one(remove, 0);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{b.id}));
  EXPECT_TRUE(page->is_removing());
  workspaces.release(remove);
  EXPECT_TRUE(page->notes().empty());
  EXPECT_TRUE(stored_ids().empty());
  EXPECT_FALSE(page->is_removing());
  EXPECT_FALSE(page->show_error_alert());
  EXPECT_TRUE(page->show_empty_text());
}

TEST_F(SharedWorkspaceDetailTest, ABatchStopsAskingOnceThePageIsGone) {
  const auto [a, b] = opened_over({"A", "B"});
  workspaces.hold(remove);
  page->removeNotes({0, 1});
  page.reset();
  workspaces.release(remove);
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{remove}));
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{b.id}));
}

}  // namespace mw::test::workspace_detail_tests
