// The initial sync: its pull in six steps before the push, the failures it
// reports and how, its retry with backoff to its limit, and the realtime
// feeds opened in their order, only when connected and a feed joined.

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/security/secret_string.hpp"
#include "tests/desktop/state/sync/sync_test_support.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;

// The four main feeds dropped, then the ten subscribed.
const std::vector<std::string> every_feed_in_order = [] {
  std::vector<std::string> calls = {"unsubscribe notes", "unsubscribe directories", "unsubscribe tags",
                                    "unsubscribe workspaces"};
  calls.insert(calls.end(), feed_subscribe_calls().begin(), feed_subscribe_calls().end());
  return calls;
}();

class InitialSyncTest : public SyncSuiteHome {
 protected:
  // Made, connected and started up; `watch` runs on the new state before
  // the start-up, and the initial sync is left to run on its own.
  void start_connected(const std::function<void()>& watch = {}) {
    make_state();
    connect_state();
    if (watch) watch();
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
  }

  // A vault set up in the home's notebook and locked: the next state's
  // core holds no key.
  void lock_a_vault() {
    start_signed_out();
    auto made = wait(state_->core().setup_encryption(SecretString("correct horse battery staple")));
    ASSERT_TRUE(made) << made.error().description();
    auto locked = wait(state_->core().lock_vault());
    ASSERT_TRUE(locked) << locked.error().description();
  }
};

TEST_F(InitialSyncTest, PullsInTheSixStepsThenPushesAndClearsTheProgress) {
  const models::Note note = note_made_offline();
  emulator_.journal().clear();
  std::vector<std::optional<int>> steps;
  std::vector<std::optional<int>> totals;
  start_connected([&] {
    QObject::connect(state_.get(), &state::AppState::currentSyncStepChanged,
                     [&] { steps.push_back(state_->current_sync_step()); });
    QObject::connect(state_.get(), &state::AppState::totalSyncStepsChanged,
                     [&] { totals.push_back(state_->total_sync_steps()); });
  });
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));

  const auto requests = rest_requests();
  const auto folders = first_request(requests, "GET", "/rest/v1/directories");
  const auto notes = first_request(requests, "GET", "/rest/v1/notes");
  const auto tags = first_request(requests, "GET", "/rest/v1/tags");
  const auto workspaces = first_request(requests, "GET", "/rest/v1/workspaces");
  const auto note_tags = first_request(requests, "GET", "/rest/v1/note_tags");
  const auto note_workspaces = first_request(requests, "GET", "/rest/v1/note_workspaces");
  const auto pushed = first_request(requests, "POST", "/rest/v1/notes");
  for (const auto* step : {&folders, &notes, &tags, &workspaces, &note_tags, &note_workspaces, &pushed}) {
    ASSERT_TRUE(step->has_value()) << ::testing::PrintToString(requests);
  }
  EXPECT_LT(*folders, *notes);
  EXPECT_LT(*notes, *tags);
  EXPECT_LT(*tags, *workspaces);
  EXPECT_LT(*workspaces, *note_tags);
  EXPECT_LT(*note_tags, *note_workspaces);
  // Nothing of the note goes up before the pull has ended.
  EXPECT_LT(*note_workspaces, *pushed);
  const auto first_patch = first_request(requests, "PATCH", "/rest/v1/notes");
  if (first_patch) {
    EXPECT_LT(*note_workspaces, *first_patch);
  }
  ASSERT_TRUE(cloud_note(note.id).is_object()) << "the local note reached the cloud";

  // Step 1 is replaced by step 2 at once; then one step per label pull.
  const std::vector<std::optional<int>> shown = {1, 2, 3, 4, 5, 6, std::nullopt};
  EXPECT_EQ(steps, shown);
  const std::vector<std::optional<int>> total_shown = {6, std::nullopt};
  EXPECT_EQ(totals, total_shown);
  EXPECT_EQ(state_->sync_phase(), std::nullopt);
  EXPECT_EQ(state_->current_sync_step(), std::nullopt);
  EXPECT_EQ(state_->total_sync_steps(), std::nullopt);
  EXPECT_EQ(state_->active_sync_count(), 0);
  EXPECT_FALSE(state_->sync_session().is_pulling());
  EXPECT_TRUE(state_->last_sync_completed_at().has_value());
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
  EXPECT_TRUE(log_.has("info Pushed 1 notes to cloud"));
}

TEST_F(InitialSyncTest, AFailingTagPullIsTheLastErrorAndTheOtherStepsStillRun) {
  fail_rest("GET", "tags");
  start_connected();
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));

  const std::string shown = last_sync_error();
  EXPECT_TRUE(shown.starts_with("1 note failed to sync.\nError: Tags: ")) << shown;
  EXPECT_EQ(shown.find('\n', shown.find("Error: Tags: ")), std::string::npos) << "Tags is the last line: " << shown;
  const auto failed_lines = log_.lines_starting("error Failed to pull tags from cloud: ");
  EXPECT_EQ(failed_lines.size(), 1U) << log_.text();
  // The failure did not stop the pull: the later label steps still ran.
  const auto requests = rest_requests();
  EXPECT_TRUE(first_request(requests, "GET", "/rest/v1/workspaces"));
  EXPECT_TRUE(first_request(requests, "GET", "/rest/v1/note_tags"));
  EXPECT_TRUE(first_request(requests, "GET", "/rest/v1/note_workspaces"));

  // The pull's own list ends with it; a full sync returns that list and
  // leaves lastSyncError to the callers that show it.
  state_->set_last_sync_error(std::string("left as it was"));
  auto synced = wait(state_->run_full_sync());
  ASSERT_TRUE(synced) << synced.error().description();
  ASSERT_FALSE(synced->errors.empty());
  EXPECT_TRUE(synced->errors.back().starts_with("Tags: ")) << synced->errors.back();
  EXPECT_EQ(synced->errors.size(), 1U) << ::testing::PrintToString(synced->errors);
  EXPECT_EQ(state_->last_sync_error(), "left as it was");
  EXPECT_FALSE(state_->sync_session().is_pulling());
}

TEST_F(InitialSyncTest, ALockedVaultWarningIsReplacedByPullErrors) {
  lock_a_vault();
  fail_rest("GET", "tags");
  start_connected();
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  auto status = state_->core().get_encryption_status();
  ASSERT_TRUE(status) << status.error().description();
  ASSERT_TRUE(status->is_configured && !status->is_unlocked);

  EXPECT_TRUE(log_.has("error Vault is locked - encrypted notes will be skipped during sync")) << log_.text();
  const std::string shown = last_sync_error();
  EXPECT_TRUE(shown.starts_with("1 note failed to sync.\nError: Tags: ")) << shown;
  EXPECT_EQ(shown.find("Vault is locked"), std::string::npos) << shown;
}

// A note made while the vault is locked waits for it, said below the
// warning; nothing of it goes up in the clear.
TEST_F(InitialSyncTest, ALockedVaultWarningStaysWithTheWaitingNoteBelowIt) {
  lock_a_vault();
  const models::Note waiting = note_made_offline();
  start_connected();
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));

  EXPECT_EQ(last_sync_error(),
            "Vault is locked. Unlock to sync encrypted notes.\n1 encrypted note(s) skipped. Unlock vault to sync.");
  EXPECT_EQ(cloud_note(waiting.id), nullptr) << cloud_note(waiting.id).dump();
}

// A device without the account's key (set up on another device after this
// one signed in): a note saved here waits, and the screen says what brings
// it up, not only a locked vault.
TEST_F(InitialSyncTest, ANoteSavedWhereTheAccountsKeyIsNotWaitsAndSaysWhatBringsItUp) {
  start_connected();
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  ASSERT_FALSE(state_->core().get_encryption_status()->is_configured);
  CloudDevice& other = device_b();
  ASSERT_TRUE(wait(other.core.setup_encryption(SecretString("correct horse battery staple"))));
  ASSERT_EQ(emulator_.rows("account_keys").size(), 1U);

  auto made = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(made) << made.error().description();
  ASSERT_TRUE(settle_until([&] { return last_sync_error().contains("Import the recovery key"); })) << last_sync_error();
  EXPECT_EQ(last_sync_error(),
            "Notes wait for the account's encryption key. Import the recovery key (Settings → Security) to sync.");
  EXPECT_EQ(cloud_note(made->id), nullptr) << cloud_note(made->id).dump();
}

TEST_F(InitialSyncTest, AFailedPullIsRetriedAfter30To300SecondsFiveTimes) {
  fail_rest("GET", "notes");
  start_connected();
  ASSERT_TRUE(settle_until([&] { return log_.has("info Scheduling initial sync retry #1 in 30s"); })) << log_.text();
  EXPECT_TRUE(last_sync_error().starts_with("Initial sync failed: ")) << last_sync_error();
  EXPECT_EQ(state_->consecutive_sync_failures(), 1);
  // The progress is cleared after a failed note pull too.
  EXPECT_EQ(state_->sync_phase(), std::nullopt);
  EXPECT_EQ(state_->current_sync_step(), std::nullopt);
  EXPECT_EQ(state_->total_sync_steps(), std::nullopt);
  EXPECT_FALSE(state_->sync_session().is_pulling());
  // The feeds are opened after a failed sync as well.
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  EXPECT_EQ(feeds_.calls, every_feed_in_order);

  const std::vector<std::pair<int, std::chrono::seconds>> retries = {
      {1, 30s}, {2, 60s}, {3, 120s}, {4, 240s}, {5, 300s}};
  for (const auto& [number, delay] : retries) {
    SCOPED_TRACE("retry #" + std::to_string(number));
    ASSERT_TRUE(log_.has("info Scheduling initial sync retry #" + std::to_string(number) + " in " +
                         std::to_string(delay.count()) + "s"))
        << log_.text();
    EXPECT_EQ(state_->sync_session().retry_attempts(), number);
    const std::string attempt = "info Performing initial sync retry attempt #" + std::to_string(number);
    // The mirror timer's wait and the retry's.
    advance_when_waiting(delay - 1s, 2);
    settle();
    EXPECT_FALSE(log_.has(attempt)) << "a second early";
    advance_when_waiting(1s, 2);
    ASSERT_TRUE(settle_until([&] {
      return log_.lines_starting("error Initial sync retry failed: ").size() == static_cast<std::size_t>(number);
    })) << log_.text();
    EXPECT_TRUE(log_.has(attempt));
    EXPECT_TRUE(last_sync_error().starts_with("Sync failed: ")) << last_sync_error();
  }
  EXPECT_TRUE(log_.has("error Initial sync retry limit reached (5 attempts)")) << log_.text();
  EXPECT_EQ(state_->sync_session().retry_attempts(), 5);
  EXPECT_EQ(log_.lines_starting("info Scheduling initial sync retry #").size(), 5U);
  // No sixth retry however long the clock runs.
  advance_when_waiting(600s, 1);
  settle();
  EXPECT_EQ(log_.lines_starting("info Performing initial sync retry attempt #").size(), 5U);
}

TEST_F(InitialSyncTest, ASuccessfulRetryClearsTheErrorAndOpensTheFeedsAgain) {
  fail_rest("GET", "notes");
  start_connected();
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  ASSERT_TRUE(log_.has("info Scheduling initial sync retry #1 in 30s")) << log_.text();
  ASSERT_TRUE(state_->last_sync_error().has_value());

  clear_faults();
  feeds_.calls.clear();
  advance_when_waiting(30s, 2);
  ASSERT_TRUE(settle_until([&] { return log_.has("info Initial sync retry succeeded"); })) << log_.text();
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
  EXPECT_EQ(state_->consecutive_sync_failures(), 0);
  EXPECT_EQ(state_->sync_session().retry_attempts(), 0);
  EXPECT_FALSE(state_->sync_session().retry_timer().has_value());
  EXPECT_TRUE(state_->sync_session().is_initial_sync_complete());
  EXPECT_FALSE(state_->sync_session().is_pulling());
  EXPECT_EQ(feeds_.calls, every_feed_in_order);
}

TEST_F(InitialSyncTest, TheTenFeedsOpenInOrderOnceAndASecondEnableCallsNothing) {
  start_signed_in();
  EXPECT_EQ(feeds_.calls, every_feed_in_order);
  EXPECT_TRUE(log_.has("info Note/directory realtime subscriptions enabled after initial sync"));

  feeds_.calls.clear();
  wait(state_->enable_realtime_subscriptions());
  EXPECT_TRUE(feeds_.calls.empty()) << ::testing::PrintToString(feeds_.calls);
}

TEST_F(InitialSyncTest, AFailingFeedIsLoggedAndTheNextOnesStillOpen) {
  feeds_.failing = {"tags", "note_workspaces"};
  start_signed_in();
  EXPECT_EQ(feeds_.calls, every_feed_in_order);
  EXPECT_TRUE(state_->sync_session().is_initial_sync_complete());
  EXPECT_EQ(log_.lines_starting("info Tag realtime sync not available: ").size(), 1U) << log_.text();
  EXPECT_EQ(log_.lines_starting("info Note-workspace realtime sync not available: ").size(), 1U) << log_.text();
}

TEST_F(InitialSyncTest, EveryFeedFailingLeavesTheSyncIncomplete) {
  for (const auto& call : every_feed_in_order) {
    if (call.starts_with("subscribe ")) feeds_.failing.insert(call.substr(std::string("subscribe ").size()));
  }
  start_connected();
  ASSERT_TRUE(settle_until([&] { return feeds_.calls.size() == every_feed_in_order.size(); }))
      << ::testing::PrintToString(feeds_.calls);
  settle();
  EXPECT_EQ(feeds_.calls, every_feed_in_order);
  EXPECT_FALSE(state_->sync_session().is_initial_sync_complete());
  EXPECT_FALSE(state_->live_changes().is_subscribing()) << "a later pass may try again";

  // Once a feed can be joined, the next pass opens them.
  feeds_.failing.clear();
  feeds_.calls.clear();
  wait(state_->enable_realtime_subscriptions());
  EXPECT_EQ(feeds_.calls, every_feed_in_order);
  EXPECT_TRUE(state_->sync_session().is_initial_sync_complete());
}

TEST_F(InitialSyncTest, SignedOutTheStartUpOpensNoFeedAndAsksTheCloudNothing) {
  start_signed_out();
  settle();
  EXPECT_TRUE(feeds_.calls.empty()) << ::testing::PrintToString(feeds_.calls);
  EXPECT_FALSE(state_->sync_session().is_initial_sync_complete());
  EXPECT_TRUE(rest_requests().empty()) << ::testing::PrintToString(rest_requests());
  EXPECT_TRUE(log_.has("info Realtime subscriptions: not connected to the cloud")) << log_.text();
}

TEST_F(InitialSyncTest, FailuresWithinFiveSecondsOfTheLastCountedCountOnce) {
  start_signed_out();
  ASSERT_EQ(state_->consecutive_sync_failures(), 0);
  // The first always counts: the window starts in the distant past.
  state_->sync_status().count_failure();
  EXPECT_EQ(state_->consecutive_sync_failures(), 1);
  advance(4900ms);
  state_->sync_status().count_failure();
  EXPECT_EQ(state_->consecutive_sync_failures(), 1) << "4.9 s after the counted one";
  advance(100ms);
  state_->sync_status().count_failure();
  EXPECT_EQ(state_->consecutive_sync_failures(), 2) << "5 s after the counted one";
  advance(5s);
  state_->sync_status().count_failure();
  EXPECT_EQ(state_->consecutive_sync_failures(), 3);
  // What the moved clock started (the start-up's timers) ends before the
  // state and its home go.
  settle();
}

}  // namespace
}  // namespace mw::test
