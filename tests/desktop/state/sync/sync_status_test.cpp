// The sync's status as one part: the views never see a step past its
// total, a change is told once, and the state shows the part's values and tells its changes.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/state/sync/sync_status.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

using state::SyncStatus;

// The tests judge the sync status by what a listener can read at the moment a change is told. The
// first ones use a bare SyncStatus, with snapshots taken inside the signal handlers, so that a
// state lasting only between two signals is caught too. The last one changes the status part that
// the application state holds and checks the state's matching property and signal, then goes the
// other way through a setter of the state. Its cases share one state, so their values build up and
// are read together at the end.
struct Seen {
  std::optional<std::string> phase;
  std::optional<int> step;
  std::optional<int> total;
};

TEST(SyncStatusTest, EveryStepShownHasItsTotalAndNoneOutlivesTheLast) {
  SyncStatus status;
  std::vector<Seen> seen;
  // Runs within the emit and reads all three values. If step 1 were told before its total of 3 was
  // set, the snapshot would hold a step without a total.
  const auto record = [&] {
    seen.push_back({status.sync_phase(), status.current_sync_step(), status.total_sync_steps()});
  };
  QObject::connect(&status, &SyncStatus::currentSyncStepChanged, record);
  QObject::connect(&status, &SyncStatus::totalSyncStepsChanged, record);

  status.progress(std::string("Pulling notes..."), 1, 3);
  status.progress(std::string("Pulling tags..."), 2, 3);
  // Clearing has an order as well: dropping the total first would show step 2 with no total.
  status.progress(std::nullopt, std::nullopt, std::nullopt);
  // Without this, a status that told nothing would pass, as the loop would have nothing to check.
  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) {
    // A total without a step is allowed; only the reverse breaks the rule.
    if (s.step) {
      ASSERT_TRUE(s.total) << "step " << *s.step << " shown without its total";
      EXPECT_LE(*s.step, *s.total);
    }
  }
  EXPECT_FALSE(status.current_sync_step());
  EXPECT_FALSE(status.total_sync_steps());
  EXPECT_FALSE(status.sync_phase());
}

TEST(SyncStatusTest, AChangeIsToldOnceAndTheSameValueNotAtAll) {
  SyncStatus status;
  QSignalSpy errors(&status, &SyncStatus::lastSyncErrorChanged);
  QSignalSpy failures(&status, &SyncStatus::consecutiveSyncFailuresChanged);
  status.set_last_sync_error(std::string("Sync failed: offline"));
  status.set_last_sync_error(std::string("Sync failed: offline"));
  // A new status already has 0 failures, so this tells nothing and only the change to 2 is
  // counted.
  status.set_consecutive_sync_failures(0);
  status.set_consecutive_sync_failures(2);
  EXPECT_EQ(errors.count(), 1);
  EXPECT_EQ(failures.count(), 1);
}

class SyncStatusOfTheStateTest : public StateHome {};

// What the parts write in the status is what the state's properties read,
// and the state tells each change as its own.
TEST_F(SyncStatusOfTheStateTest, TheStateShowsTheStatusAndTellsItsChanges) {
  SyncStatus& status = state_->sync_status();
  // Properties and signals are looked up by name at run time, so a misspelt one fails its case
  // instead of the build.
  struct Case {
    const char* property;
    const char* signal;
    std::function<void()> change;
  };
  // Each change must move its value away from what the state holds at that point, or no signal
  // would come.
  const std::vector<Case> cases = {
      {"lastSyncError", SIGNAL(lastSyncErrorChanged()),
       [&] { status.set_last_sync_error(std::string("Sync failed: offline")); }},
      {"consecutiveSyncFailures", SIGNAL(consecutiveSyncFailuresChanged()),
       [&] { status.set_consecutive_sync_failures(3); }},
      {"activeSyncCount", SIGNAL(activeSyncCountChanged()), [&] { status.began(); }},
      {"syncPhase", SIGNAL(syncPhaseChanged()), [&] { status.set_sync_phase(std::string("Pulling notes...")); }},
      {"currentSyncStep", SIGNAL(currentSyncStepChanged()), [&] { status.set_current_sync_step(2); }},
      {"totalSyncSteps", SIGNAL(totalSyncStepsChanged()), [&] { status.set_total_sync_steps(5); }},
      {"lastSyncCompletedAt", SIGNAL(lastSyncCompletedAtChanged()),
       [&] { status.set_last_sync_completed_at(models::Date(std::chrono::microseconds(1'700'000'000'000'000))); }},
      {"isSupabaseConnected", SIGNAL(isSupabaseConnectedChanged()), [&] { status.set_connected(true); }},
      {"showSyncExhaustionAlert", SIGNAL(showSyncExhaustionAlertChanged()),
       [&] { status.set_show_sync_exhaustion_alert(true); }},
      {"permanentlyFailedSyncNotes", SIGNAL(permanentlyFailedSyncNotesChanged()),
       [&] { status.note_given_up("0190a0a0-0000-7000-8000-000000000001", "503"); }},
      {"showConflictResolutionUI", SIGNAL(showConflictResolutionUIChanged()), [&] { status.conflict_made(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    // Read anew for each case, and the spy is made after it, so both measure this one change and
    // not those of earlier cases.
    const QVariant before = state_->property(c.property);
    QSignalSpy told(state_.get(), c.signal);
    c.change();
    EXPECT_EQ(told.count(), 1);
    EXPECT_NE(state_->property(c.property), before);
  }
  EXPECT_EQ(state_->last_sync_error(), std::optional<std::string>("Sync failed: offline"));
  EXPECT_EQ(state_->consecutive_sync_failures(), 3);
  EXPECT_EQ(state_->active_sync_count(), 1);
  EXPECT_TRUE(state_->is_supabase_connected());
  EXPECT_EQ(state_->permanently_failed_sync_notes().size(), 1U);
  EXPECT_TRUE(state_->show_sync_exhaustion_alert());
  EXPECT_TRUE(state_->show_conflict_resolution_ui());

  // And the state's own setters write the part.
  state_->set_last_sync_error(std::nullopt);
  // The first case left an error text in the part, so it is empty now only if the state's setter
  // reached it.
  EXPECT_FALSE(status.last_sync_error());
}

}  // namespace
}  // namespace mw::test
