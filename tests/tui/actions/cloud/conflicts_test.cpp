// The conflict dialog's handlers: opening on the first of the unresolved
// conflicts, the cloud's reports, resolving and the count.

#include <gtest/gtest.h>

#include "tests/tui/actions/cloud/cloud_actions_fixture.hpp"
#include "tests/tui/support/actions.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"

namespace mw::tui::testing {
namespace {

// Checks that the conflict handlers keep the dialog, the unresolved count and the alert in step
// with a backend whose list the tests set by hand. Tests call open_scripted first, since that sets
// the scripted pointer, then fill its conflicts, run a handler directly or through
// handle_tui_action, and read the context. The backend's flags stay set until a test changes them,
// so later blocks of a test build on what earlier ones left.
ConflictInfo conflict(std::string id, std::string note_id = "n-1") {
  ConflictInfo c;
  c.id = std::move(id);
  c.note_id = std::move(note_id);
  return c;
}

using ConflictsTest = CloudActionsTest;

TEST_F(ConflictsTest, OpeningShowsTheFirstOfThreeAndCountsThem) {
  App& a = open_scripted();
  scripted->conflicts = {conflict("c-1", "known"), conflict("c-2"), conflict("c-3")};
  // The dialog finds the note's name by matching the conflict's note id against the tree, so the
  // row has to be there before it opens.
  a.context.notebook.items.push_back(row(note("known", "Groceries")));
  a.handle_tui_action(TuiAction(TuiActionKind::OpenConflictsDialog), std::nullopt);
  ASSERT_TRUE(a.context.conflict_dialog);
  EXPECT_EQ(a.context.conflict_dialog->conflict_id, "c-1");
  EXPECT_EQ(a.context.conflict_dialog->note_name, "Groceries");
  EXPECT_EQ(a.context.unresolved_conflicts_count, 3u);

  scripted->conflicts.clear();
  // Reset by hand, so that the check below shows the handler opened no dialog for an empty list.
  a.context.conflict_dialog.reset();
  CloudNotebookActions::of(a).open_conflicts_dialog();
  EXPECT_EQ(a.context.alert_message, "No unresolved conflicts");
  EXPECT_EQ(a.context.unresolved_conflicts_count, 0u);
  EXPECT_FALSE(a.context.conflict_dialog);

  // A planted value: an empty list sets the count to 0, but a failed load tells nothing and must
  // leave the 5 alone.
  a.context.unresolved_conflicts_count = 5;
  scripted->fail_conflicts = true;
  CloudNotebookActions::of(a).open_conflicts_dialog();
  EXPECT_EQ(a.context.alert_message, "Failed to load conflicts: " + Error::backend_error("down").display());
  EXPECT_EQ(a.context.unresolved_conflicts_count, 5u);
}

TEST_F(ConflictsTest, ANoteWithoutARowIsShownAsNote) {
  EXPECT_EQ(CloudNotebookActions::resolve_conflict_note_name({}, "n"), "Note");
  // The folder has the same id and comes first, so the lookup must skip rows that are not notes.
  EXPECT_EQ(CloudNotebookActions::resolve_conflict_note_name({directory_row("n"), row(note("n", "Plan"))}, "n"),
            "Plan");
}

TEST_F(ConflictsTest, ResolvingMovesToTheNextAndIgnoresABackEndStillListingTheResolvedOne) {
  App& a = open_scripted();
  scripted->conflicts = {conflict("c-1"), conflict("c-2")};
  // The backend goes on returning c-1 after resolving it, so the handler has to drop it by id: of
  // c-1 and c-2 only c-2 is left, hence 1 remaining. Otherwise the dialog would show the resolved
  // conflict again.
  scripted->keeps_resolved = true;
  CloudNotebookActions::of(a).open_conflicts_dialog();
  a.handle_tui_action(tui::make<TuiActionKind::ResolveConflict>("c-1", ConflictResolution::AutoMerge), std::nullopt);
  ASSERT_TRUE(a.context.conflict_dialog);
  EXPECT_EQ(a.context.conflict_dialog->conflict_id, "c-2");
  EXPECT_EQ(a.context.unresolved_conflicts_count, 1u);
  EXPECT_EQ(a.context.alert_message, "Conflict resolved. 1 remaining.");

  scripted->keeps_resolved = false;
  // This time the backend removes c-2 itself, nothing is left, and the dialog closes with an alert
  // that names no number.
  scripted->conflicts = {conflict("c-2")};
  CloudNotebookActions::of(a).resolve_conflict("c-2", ConflictResolution::KeepLocal);
  EXPECT_FALSE(a.context.conflict_dialog);
  EXPECT_EQ(a.context.unresolved_conflicts_count, 0u);
  EXPECT_EQ(a.context.alert_message, "Conflict resolved");
}

TEST_F(ConflictsTest, AFailedResolutionKeepsTheDialogAndAFailedRefetchStillResolves) {
  App& a = open_scripted();
  scripted->conflicts = {conflict("c-1")};
  CloudNotebookActions::of(a).open_conflicts_dialog();
  // The resolution itself fails, so the dialog must stay up for another try.
  scripted->fail_resolve = true;
  CloudNotebookActions::of(a).resolve_conflict("c-1", ConflictResolution::AutoMerge);
  EXPECT_EQ(a.context.alert_message, "Failed to resolve conflict: " + Error::backend_error("auto-merge failed").display());
  ASSERT_TRUE(a.context.conflict_dialog);

  scripted->fail_resolve = false;
  // Fetching fails only once a resolution has succeeded. The failed attempt above did not count as
  // one, so it is this call's refetch that fails.
  scripted->fail_after_resolve = true;
  // Planted at 0 although a conflict is about to be resolved: without a fresh list the count must
  // not fall below zero.
  a.context.unresolved_conflicts_count = 0;
  CloudNotebookActions::of(a).resolve_conflict("c-1", ConflictResolution::AutoMerge);
  EXPECT_FALSE(a.context.conflict_dialog);
  EXPECT_EQ(a.context.unresolved_conflicts_count, 0u);
  EXPECT_EQ(a.context.alert_message, "Conflict resolved");
  EXPECT_NE(log_text().find("Conflict resolved but failed to refresh remaining conflicts: "), std::string::npos);
}

TEST_F(ConflictsTest, ARemoteReportNeverDisplacesTheConflictShown) {
  App& a = open_scripted();
  scripted->conflicts = {conflict("c-1"), conflict("c-2")};
  CloudNotebookActions::of(a).show_remote_conflict_dialog("c-1");
  ASSERT_TRUE(a.context.conflict_dialog);
  EXPECT_EQ(a.context.conflict_dialog->conflict_id, "c-1");

  // A second report of the conflict already shown must cost no fetch and raise no alert, so the
  // calls are compared with this number.
  const auto fetches = calls_to("fetch_conflict");
  CloudNotebookActions::of(a).show_remote_conflict_dialog("c-1");
  EXPECT_EQ(a.context.alert_message, std::nullopt);
  EXPECT_EQ(calls_to("fetch_conflict"), fetches);

  // A different conflict is only announced; c-1 stays in the dialog.
  a.handle_tui_action(testing::action_of(TuiActionKind::ShowRemoteConflictDialog, {"c-2"}), std::nullopt);
  EXPECT_EQ(a.context.alert_message, "A new conflict was detected. Resolve the current conflict first.");
  EXPECT_EQ(a.context.conflict_dialog->conflict_id, "c-1");
}

TEST_F(ConflictsTest, TheCountWithoutABackEndIsZeroAndAFailureOnlyLogs) {
  {
    // make alone opens no notebook, so there is no backend. The refresh then zeroes the planted 4
    // silently, while opening the dialog raises an alert. The block keeps this reference from
    // being used once open_scripted makes another App.
    App& a = make();
    a.context.unresolved_conflicts_count = 4;
    CloudNotebookActions::of(a).refresh_unresolved_conflicts_count();
    EXPECT_EQ(a.context.unresolved_conflicts_count, 0u);
    EXPECT_EQ(a.context.alert_message, std::nullopt);
    CloudNotebookActions::of(a).open_conflicts_dialog();
    EXPECT_EQ(a.context.alert_message, "No database connection");
  }

  open_scripted();
  scripted->conflicts = {conflict("c-1"), conflict("c-2")};
  CloudNotebookActions::of(*app).refresh_unresolved_conflicts_count();
  EXPECT_EQ(app->context.unresolved_conflicts_count, 2u);
  scripted->fail_conflicts = true;
  CloudNotebookActions::of(*app).refresh_unresolved_conflicts_count();
  // The last known count survives a failed refresh, and the failure goes to the log only.
  EXPECT_EQ(app->context.unresolved_conflicts_count, 2u);
  EXPECT_NE(log_text().find("Failed to refresh unresolved conflicts count: "), std::string::npos);
}

}  // namespace
}  // namespace mw::tui::testing
