// The retry queues at work: folder pushes counted to their limit, notes
// given up after five failures with the alert and "Retry All", the backoff
// of a failed pass, a pass that partly succeeds, the timer kept while only
// folders wait, a deletion given up into the alert, one the cloud was not
// told of kept, and the label orders' keys.

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/state/log.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;
using state::LabelOrder;

// Fills the retry queues with failing pushes, runs passes over them and checks the attempt counts,
// the log and what the user is shown. A failed push enters its key in the queue for notes, for
// deletions or for folders and labels, and each further failure raises the count; after five, the
// next try gives up. Failures come from emulator faults, which last until clear_faults(), or from
// gone_folder, an id for which no test here creates a folder. Most passes are started by hand with
// the retry timer cancelled, while BackoffTest lets the timer start its pass.
constexpr const char* gone_folder = "0d5e7c9a-3b41-4f2e-9c68-7a1b2c3d4e5f";

class QueuePassTest : public SyncHome {
 protected:
  // The empty string after an error only lets the test run on; the EXPECT has already failed it.
  std::string text_of(const std::string& note_id) {
    auto text = wait(state_->core().get_note_content(note_id));
    EXPECT_TRUE(text) << text.error().description();
    return text ? *text : std::string();
  }
  // Changes the text on this device only, so a test can prepare an edit and decide itself when a
  // push is tried.
  void write_note(const std::string& note_id, const std::string& text) {
    auto written = wait(state_->core().update_note_content(note_id, text));
    EXPECT_TRUE(written) << written.error().description();
  }
  // An edit here, and its push.
  void edit_and_push(const std::string& note_id, const std::string& line) {
    // Adds to the present text, so earlier edits that the cloud refused stay part of what the next
    // push has to send.
    write_note(note_id, text_of(note_id) + line);
    wait(state_->note_pushes().push(note_id, state_->sync_session().generation()));
  }
  std::string cloud_text(const std::string& note_id) {
    const auto row = cloud_note(note_id);
    if (row.is_null() || !row.contains("content") || !row["content"].is_string()) return {};
    return row["content"].get<std::string>();
  }

  // The cloud answers every note write 503.
  void refuse_note_writes() {
    // Without an nth the fault meets each matching write until clear_faults(). Only PATCH is
    // refused, so a push that finds nothing to write can still succeed.
    emulator_.add_fault(cloud::Fault{.method = "PATCH", .path = "/rest/v1/notes", .status = 503});
  }
  // The pending retry timer stopped, so the test runs the passes itself.
  void drop_retry_timer() {
    state_->push_queues().cancel_retry_timer();
  }
  // The timer is cancelled before each pass, not once per test, because a pass that leaves entries
  // behind arms it again.
  void run_pass() {
    drop_retry_timer();
    wait(state_->push_queues().run_pass());
  }
};

TEST_F(QueuePassTest, AFailingFolderPushIsCountedToFiveAndThenGivenUpWithItsEntryKept) {
  start_signed_in();
  LoggerCapture log(state::app_state_log());
  const std::string key = gone_folder;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    state_->push_queues().push_folder(key);
    // The attempt number is part of the awaited line, so each round waits for its own failure: the
    // third one looks for "(3/5): " and cannot be satisfied by the second's line.
    const std::string line =
        "error Directory sync failed for " + key + ", queued for retry (" + std::to_string(attempt) + "/5): ";
    ASSERT_TRUE(settle_until([&] { return log.lines_starting(line).size() == 1; })) << log.text();
    EXPECT_EQ(state_->push_queues().folders_and_labels().attempts(key), attempt);
  }
  EXPECT_TRUE(state_->push_queues().retry_timer().has_value());

  // The count stands at five, so this sixth push is given up at once and the count is not raised.
  state_->push_queues().push_folder(key);
  ASSERT_TRUE(settle_until([&] {
    return log.has("error Giving up on directory sync for " + key + " after 5 attempts");
  })) << log.text();
  settle();
  // Notes differ here: giving one up takes it out of its queue.
  EXPECT_EQ(state_->push_queues().folders_and_labels().attempts(key), 5) << "the entry stays until a pass drops it";
  EXPECT_TRUE(log.lines_starting("error Directory sync failed for " + key + ", queued for retry (6/5)").empty());
}

TEST_F(QueuePassTest, ANoteFailingFiveTimesIsGivenUpAtTheSixthAndRetryAllPushesIt) {
  start_signed_in();
  const std::string note = new_cloud_note().id;
  LoggerCapture log(state::app_state_log());
  refuse_note_writes();
  write_note(note, text_of(note) + "kept trying\n");
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    // Waiting for the push itself is enough, as its failure is already counted when it returns.
    wait(state_->note_pushes().push(note, state_->sync_session().generation()));
    EXPECT_EQ(state_->push_queues().notes().attempts(note), attempt);
    EXPECT_FALSE(state_->show_sync_exhaustion_alert());
    EXPECT_TRUE(state_->permanently_failed_sync_notes().empty());
  }
  EXPECT_EQ(state_->sync_exhaustion_message(), "");

  // The sixth failure moves the note from the queue to the permanently failed list, which feeds
  // the alert and its message.
  wait(state_->note_pushes().push(note, state_->sync_session().generation()));
  EXPECT_FALSE(state_->push_queues().notes().contains(note));
  ASSERT_TRUE(state_->permanently_failed_sync_notes().contains(note));
  EXPECT_FALSE(state_->permanently_failed_sync_notes().at(note).empty()) << "the last error is kept for the user";
  EXPECT_TRUE(state_->show_sync_exhaustion_alert());
  EXPECT_EQ(state_->sync_exhaustion_message(), "1 note failed to sync after multiple attempts.");
  EXPECT_TRUE(log.has("error Giving up on sync for note " + note + " after 5 attempts")) << log.text();

  emulator_.journal().clear_faults();
  // The failures above left a retry timer behind; a pass started by it could add a second
  // "Retrying sync" line and spoil the count of one.
  drop_retry_timer();
  // A second capture, so that only lines written from here on are looked at.
  LoggerCapture pass(state::app_state_log());
  wait(state_->retry_all_failed_notes());
  EXPECT_EQ(pass.count("info Retrying sync for 1 notes"), 1U) << "one pass: " << pass.text();
  EXPECT_TRUE(pass.has("info All sync retries succeeded, reset interval")) << pass.text();
  EXPECT_NE(cloud_text(note).find("kept trying"), std::string::npos) << cloud_text(note);
  EXPECT_TRUE(state_->permanently_failed_sync_notes().empty());
  EXPECT_TRUE(state_->push_queues().notes().empty());
  EXPECT_EQ(state_->sync_exhaustion_message(), "");
  EXPECT_FALSE(state_->last_sync_error()) << *state_->last_sync_error();
}

// A pass whose last try gives the note up says so, not that all went up;
// a push that works later takes the note off the unsynced list.
TEST_F(QueuePassTest, APassThatGivesANoteUpIsNoSuccessAndALaterPushClearsTheMark) {
  start_signed_in();
  const std::string note = new_cloud_note().id;
  refuse_note_writes();
  write_note(note, text_of(note) + "kept trying\n");
  // Uses up the five counted tries, so that the one try of the pass below is the one that gives
  // up.
  for (int attempt = 1; attempt <= 5; ++attempt) wait(state_->note_pushes().push(note, state_->sync_session().generation()));
  ASSERT_EQ(state_->push_queues().notes().attempts(note), 5);

  LoggerCapture pass(state::app_state_log());
  run_pass();
  ASSERT_TRUE(state_->permanently_failed_sync_notes().contains(note)) << pass.text();
  EXPECT_TRUE(pass.has("error Giving up on sync for note " + note + " after 5 attempts")) << pass.text();
  // The queue is empty after a give-up just as after a success, so an empty queue alone must not
  // be reported as one.
  EXPECT_FALSE(pass.has("info All sync retries succeeded, reset interval")) << pass.text();

  emulator_.journal().clear_faults();
  // This push is not a retry from the queue, which no longer holds the note; any push that works
  // has to clear the mark.
  edit_and_push(note, "and once more\n");
  EXPECT_NE(cloud_text(note).find("and once more"), std::string::npos);
  EXPECT_FALSE(state_->permanently_failed_sync_notes().contains(note)) << "pushed since: no longer unsynced";
}

// What the user sees of a failed push: the error and one failure in a row
// for a burst of them, both gone with the next push that goes up.
TEST_F(QueuePassTest, AFailedPushIsShownAndCountedOnceAndTheNextPushThatGoesUpClearsIt) {
  start_signed_in();
  const std::string note = new_cloud_note().id;
  refuse_note_writes();
  write_note(note, text_of(note) + "kept trying\n");
  // Connected before the first failure so that its signal is counted too.
  QSignalSpy counted(state_.get(), &state::AppState::consecutiveSyncFailuresChanged);
  QSignalSpy shown(state_.get(), &state::AppState::lastSyncErrorChanged);
  wait(state_->note_pushes().push(note, state_->sync_session().generation()));
  // The clock has not moved since the first failure, so this one falls within the same counting
  // window.
  wait(state_->note_pushes().push(note, state_->sync_session().generation()));
  ASSERT_TRUE(state_->last_sync_error());
  EXPECT_NE(state_->last_sync_error()->find("Failed to update note content"), std::string::npos)
      << *state_->last_sync_error();
  EXPECT_EQ(state_->consecutive_sync_failures(), 1) << "two failures within the burst count once";
  EXPECT_EQ(counted.count(), 1);
  EXPECT_GE(shown.count(), 1);
  // The queue counts each try, unlike the counter shown to the user, so the limit of five is
  // reached at the same pace within a burst.
  EXPECT_EQ(state_->push_queues().notes().attempts(note), 2);

  // Past the burst, the next failure is one more.
  advance(state::SyncStatus::failure_counting_window);
  wait(state_->note_pushes().push(note, state_->sync_session().generation()));
  EXPECT_EQ(state_->consecutive_sync_failures(), 2);

  emulator_.journal().clear_faults();
  // The same text as before, now accepted: one success clears the error, the counter and the queue
  // entry together.
  wait(state_->note_pushes().push(note, state_->sync_session().generation()));
  EXPECT_NE(cloud_text(note).find("kept trying"), std::string::npos);
  EXPECT_FALSE(state_->last_sync_error()) << *state_->last_sync_error();
  EXPECT_EQ(state_->consecutive_sync_failures(), 0);
  EXPECT_TRUE(state_->last_sync_completed_at());
  EXPECT_FALSE(state_->push_queues().notes().contains(note));
}

// One row of the backoff table. The number of counted failures is given by the name, not by
// failing_notes: a slow pass with two failing notes counts three.
struct BackoffCase {
  const char* name;
  int failing_notes;
  // The clock moves 5 s at each counted failure, as a slow pass would let
  // it, so that the next failure of the pass is counted too.
  bool slow_pass;
  int next_attempt_seconds;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const BackoffCase& c, std::ostream* out) { *out << c.name; }

// Joins the queue helpers with GetParam(), so the parameterized test can use both.
class BackoffTest : public QueuePassTest, public ::testing::WithParamInterface<BackoffCase> {};

TEST_P(BackoffTest, AFailedPassWaitsLongerTheMoreFailuresItCounted) {
  const BackoffCase& c = GetParam();
  start_signed_in();
  std::vector<std::string> notes;
  for (int i = 0; i < c.failing_notes; ++i) notes.push_back(new_cloud_note().id);
  refuse_note_writes();
  // Taken before the failing pushes, since the first of them may already start the timer's wait.
  const int waits = sleeper_.started();
  for (const auto& note : notes) {
    edit_and_push(note, "not yet in the cloud\n");
    ASSERT_EQ(state_->push_queues().notes().attempts(note), 1);
  }
  ASSERT_TRUE(state_->push_queues().retry_timer().has_value());
  ASSERT_TRUE(settle_until([&] { return sleeper_.started() > waits; })) << "the retry timer waits";
  // Failures of single pushes leave the interval at its start value; the longer one below comes
  // from the failed pass.
  ASSERT_EQ(state_->push_queues().retry_interval(), 30s);

  LoggerCapture log(state::app_state_log());
  bool in_pass = true;
  const auto stepping =
      QObject::connect(state_.get(), &state::AppState::consecutiveSyncFailuresChanged, state_.get(), [&] {
        // The signal is also sent when the counter goes back to zero, which is no failure and must
        // not move the clock.
        if (c.slow_pass && in_pass && state_->consecutive_sync_failures() > 0) sleeper_.advance(5s);
      });
  // The retry timer's 30 s.
  advance(30s);
  ASSERT_TRUE(settle_until([&] { return !log.lines_starting("info Sync retry failed, next attempt in ").empty(); }))
      << log.text();
  // The clock must stop moving by itself before settle(), or a late signal could push it on
  // towards the next retry.
  in_pass = false;
  QObject::disconnect(stepping);
  settle();

  const std::string expected =
      "info Sync retry failed, next attempt in " + std::to_string(c.next_attempt_seconds) + "s";
  // Comparing the whole list also shows that exactly one pass failed, not several with the same
  // interval.
  EXPECT_EQ(log.lines_starting("info Sync retry failed, next attempt in "), std::vector<std::string>{expected});
  EXPECT_EQ(state_->push_queues().retry_interval(), std::chrono::seconds(c.next_attempt_seconds));
  EXPECT_TRUE(state_->push_queues().retry_timer().has_value());
  // One failure from the setup and one from the pass: each note was tried once in it.
  for (const auto& note : notes) EXPECT_EQ(state_->push_queues().notes().attempts(note), 2);
}

// The intervals fit 30 s doubled for each counted failure: 60 for one, 120 for two, 240 for three.
// Four would give 480, but the interval stays at 300. The lambda makes the case names part of the
// test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Passes, BackoffTest,
                         ::testing::Values(BackoffCase{"OneFailureCounted", 1, false, 60},
                                           BackoffCase{"TwoFailuresCounted", 1, true, 120},
                                           BackoffCase{"ThreeFailuresCounted", 2, true, 240},
                                           BackoffCase{"FourFailuresCounted", 3, true, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueuePassTest, APassWhereOneOfThreeNotesGoesUpKeepsTheOtherTwoAndResetsTheInterval) {
  start_signed_in();
  const std::vector<std::string> notes = {new_cloud_note().id, new_cloud_note().id, new_cloud_note().id};
  // Read before the edits, while it is still the text the cloud has.
  const std::string as_in_cloud = text_of(notes[2]);
  refuse_note_writes();
  for (const auto& note : notes) edit_and_push(note, "an edit the cloud refused\n");
  for (const auto& note : notes) ASSERT_EQ(state_->push_queues().notes().attempts(note), 1);
  // The third edit is undone: the cloud already holds that text, and its
  // push needs no write.
  write_note(notes[2], as_in_cloud);
  // Raises the interval first; otherwise it would be 30 s at the end even if the pass had not
  // reset it.
  state_->push_queues().back_off(2);

  LoggerCapture log(state::app_state_log());
  run_pass();
  EXPECT_TRUE(log.has("info Some syncs succeeded, 2 remaining")) << log.text();
  EXPECT_EQ(state_->push_queues().notes().size(), 2U);
  EXPECT_FALSE(state_->push_queues().notes().contains(notes[2]));
  // One success in the pass is enough to clear the counter, although two other notes failed in it.
  EXPECT_EQ(state_->consecutive_sync_failures(), 0);
  EXPECT_EQ(state_->push_queues().retry_interval(), 30s);
  EXPECT_TRUE(state_->push_queues().retry_timer().has_value()) << "the two left are tried again";
}

TEST_F(QueuePassTest, TheTimerIsArmedAgainWhenOnlyAFolderIsLeft) {
  start_signed_in();
  state_->push_queues().push_folder(gone_folder);
  // push_folder() gives nothing to wait on, so the entry in the queue is the sign that the push
  // has failed.
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().folders_and_labels().contains(gone_folder); }));
  ASSERT_TRUE(state_->push_queues().notes().empty());

  LoggerCapture log(state::app_state_log());
  run_pass();
  // The pass tried the folder as well: one failure from the push above, one from the pass.
  EXPECT_EQ(state_->push_queues().folders_and_labels().attempts(gone_folder), 2);
  EXPECT_TRUE(log.has("info Retrying sync for 0 notes")) << log.text();
  // Both this line and the count of 0 speak of notes only; the folder failed in this very pass.
  // That is why the timer cannot be decided by the notes queue alone.
  EXPECT_TRUE(log.has("info All sync retries succeeded, reset interval")) << log.text();
  EXPECT_TRUE(state_->push_queues().retry_timer().has_value()) << "the folder waits for the next pass";
}

TEST_F(QueuePassTest, ADeletionGivenUpIsShownInTheAlertAndRetryAllSendsIt) {
  start_signed_in();
  const std::string note = new_cloud_note().id;
  // The deletion reaches the cloud as a PATCH that sets deleted_at, so refusing note writes makes
  // it fail too.
  refuse_note_writes();
  state_->push_queues().push_note_deletion(note);
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().deletions().attempts(note) == 1; }));
  // The push itself was the first attempt and each pass adds one, so four passes bring the count
  // to five without an alert.
  for (int attempts = 2; attempts <= 5; ++attempts) {
    run_pass();
    ASSERT_EQ(state_->push_queues().deletions().attempts(note), attempts);
    EXPECT_FALSE(state_->show_sync_exhaustion_alert());
  }
  // The sixth try moves the deletion to the given-up list, where the alert counts it like a note
  // that failed.
  run_pass();
  EXPECT_FALSE(state_->push_queues().deletions().contains(note));
  EXPECT_TRUE(state_->push_queues().given_up_deletions().contains(note)) << "never dropped without the alert";
  EXPECT_TRUE(state_->show_sync_exhaustion_alert());
  EXPECT_EQ(state_->sync_exhaustion_message(), "1 note failed to sync after multiple attempts.");
  EXPECT_TRUE(cloud_note(note)["deleted_at"].is_null());

  emulator_.journal().clear_faults();
  drop_retry_timer();
  // Retry All has to take up given-up deletions too, not only the permanently failed notes.
  wait(state_->retry_all_failed_notes());
  EXPECT_TRUE(state_->push_queues().given_up_deletions().empty());
  EXPECT_TRUE(state_->push_queues().deletions().empty());
  EXPECT_FALSE(cloud_note(note)["deleted_at"].is_null()) << "the cloud heard of the deletion";
}

// Only the cloud's word takes a deletion off its queue: a pass that finds
// no client to tell it to leaves it, uncounted, for the next.
TEST_F(QueuePassTest, APassWithNoClientToTellKeepsTheDeletionsQueued) {
  start_signed_in();
  const std::string note = new_cloud_note().id;
  const std::string folder_key = std::string("delete:") + gone_folder;
  // Put into the queues directly, so no push has run, and a count other than 1 after the pass can
  // only come from the pass.
  state_->push_queues().deletions().set(note, 1);
  state_->push_queues().folders_and_labels().set(folder_key, 1);
  // The core lets its client go while the state still holds the session.
  ASSERT_TRUE(wait(state_->core().sign_out()));

  run_pass();
  // Pointers, so that the loop looks at the live queues and not at copies of them.
  for (const auto& [queue, key] : {std::pair{&state_->push_queues().deletions(), note},
                                   std::pair{&state_->push_queues().folders_and_labels(), folder_key}}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(queue->contains(key)) << "the cloud never heard of the deletion";
    EXPECT_EQ(queue->attempts(key), 1) << "and nothing failed";
  }
  EXPECT_TRUE(state_->push_queues().given_up_deletions().empty());
  EXPECT_TRUE(cloud_note(note)["deleted_at"].is_null());
}

TEST_F(QueuePassTest, ALaterOrderOfTheSameTagReplacesItsQueuedOrder) {
  start_signed_in();
  auto tag = wait(state_->core().create_tag("Errands", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(tag) << tag.error().description();
  const std::string push_key = "tag:" + tag->id;
  const std::string delete_key = "delete-tag:" + tag->id;
  // No method is given, so the fault meets the tag's push and its deletion alike.
  emulator_.add_fault(cloud::Fault{.path = "/rest/v1/tags", .status = 503});
  LoggerCapture log(state::app_state_log());

  state_->label_orders().push(LabelOrder{.kind = LabelOrder::Kind::push_tag, .id = tag->id});
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().folders_and_labels().contains(push_key); }))
      << log.text();
  EXPECT_EQ(state_->push_queues().folders_and_labels().attempts(push_key), 1);
  EXPECT_EQ(log.lines_starting("error Directory sync failed for " + push_key + ", queued for retry (1/5): ").size(), 1U)
      << log.text();

  // The deletion has a key of its own, so it does not overwrite the queued push by itself; the
  // older entry has to be removed on purpose.
  state_->label_orders().push(LabelOrder{.kind = LabelOrder::Kind::delete_tag, .id = tag->id});
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().folders_and_labels().contains(delete_key); }))
      << log.text();
  // Left in the queue, the push would be tried again by the next pass for a tag that has been
  // deleted.
  EXPECT_FALSE(state_->push_queues().folders_and_labels().contains(push_key)) << "the push is outdated by the deletion";
  EXPECT_EQ(state_->push_queues().folders_and_labels().size(), 1U);

  emulator_.journal().clear_faults();
  // The one entry left is the deletion; with the fault gone it goes through and leaves the queue
  // empty.
  run_pass();
  EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
}

}  // namespace
}  // namespace mw::test
