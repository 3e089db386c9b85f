/*
 * Tests the marks that say a note is being synced, and the delayed tasks that clear them.
 * Completing a guard schedules a clear five seconds later on the shared background task list;
 * dropping it uncompleted clears the mark at once. The fixture puts that list on a manual clock,
 * so a clear falls due only when a test calls advance(). The last three tests build
 * BackgroundTasks objects of their own and leave the shared list alone.
 */
#include "core/sync/syncing_notes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/sync/background_tasks.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::sync {
namespace {

using namespace std::chrono_literals;

constexpr const char* marked_note = "0190a8c2-7a3b-7c4d-8e5f-60718293a4b5";

// Every case starts with no marks and no tasks, on a clock it moves itself.
class SyncMarks : public ::testing::Test {
 protected:
  SyncMarks() {
    reset_syncing_notes();
    reset_background_tasks(clock);
  }
  // This body runs before the member `clock` is destroyed, so the shared list is reset while the
  // clock it was given still exists.
  ~SyncMarks() override {
    reset_background_tasks();
    reset_syncing_notes();
  }
  // The list has to be told that the clock moved. Tests check marks right after this call without
  // waiting, so they rely on due clears having run when it returns.
  void advance(std::chrono::nanoseconds by) {
    clock.advance(by);
    background_tasks_clock_moved();
  }

  test::ManualClock clock;
};

TEST_F(SyncMarks, ACompletedGuardKeepsItsMarkForFiveSecondsAfterCompletion) {
  SyncingGuard guard(marked_note);
  EXPECT_TRUE(is_note_syncing(marked_note));
  advance(10s);  // the work's own length does not count
  guard.complete();
  // 4 s + 999 ms + 1 ms: the mark still holds at 4.999 s and is gone at exactly 5 s.
  advance(4s);
  EXPECT_TRUE(is_note_syncing(marked_note)) << "4 s after complete";
  advance(999ms);
  EXPECT_TRUE(is_note_syncing(marked_note));
  advance(1ms);
  EXPECT_FALSE(is_note_syncing(marked_note)) << "5 s after complete";
  // A task that has run stays on the list and is counted until something takes it off.
  EXPECT_EQ(finished_background_task_count(), 1u);
}

TEST_F(SyncMarks, AGuardDroppedWithoutCompleteClearsAtOnceAndSaysSo) {
  test::LogCapture log;
  { SyncingGuard guard(marked_note); }
  EXPECT_FALSE(is_note_syncing(marked_note));
  // The drop clears the mark directly, so no task was scheduled for it.
  EXPECT_EQ(background_task_count(), 0u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{std::string("trace SyncingGuard dropped without complete() for note ") +
                                                   marked_note + ", clearing immediately"}));
}

TEST_F(SyncMarks, TwoGuardsShareOneMarkAndTheFirstClearEndsIt) {
  SyncingGuard first(marked_note);
  SyncingGuard second(marked_note);
  first.complete();
  advance(5s);
  EXPECT_FALSE(is_note_syncing(marked_note)) << "the second guard's work goes on unmarked";
  second.complete();
  EXPECT_FALSE(is_note_syncing(marked_note)) << "completing marks nothing again";
}

TEST_F(SyncMarks, IdsMatchWhateverTheirLetterCase) {
  SyncingGuard guard("0190A8C2-7A3B-7C4D-8E5F-60718293A4B5");
  EXPECT_TRUE(is_note_syncing(marked_note));
  clear_note_syncing("0190a8c2-7A3B-7c4d-8E5F-60718293a4b5");
  EXPECT_FALSE(is_note_syncing("0190A8C2-7A3B-7C4D-8E5F-60718293A4B5"));
  guard.complete();
}

TEST_F(SyncMarks, MarksOfTheTwoDirectionsLapseApart) {
  SyncingGuard download(marked_note, SyncDirection::FromCloud);
  EXPECT_TRUE(is_note_syncing(marked_note));
  EXPECT_FALSE(is_note_uploading(marked_note));
  {
    // A guard without a direction counts as an upload. is_note_syncing() answers for either
    // direction, is_note_uploading() for this one alone.
    SyncingGuard upload(marked_note);
    EXPECT_TRUE(is_note_uploading(marked_note));
  }
  EXPECT_FALSE(is_note_uploading(marked_note));
  EXPECT_TRUE(is_note_syncing(marked_note)) << "the upload's clear left the download's mark";
  download.complete();
  advance(5s);
  EXPECT_FALSE(is_note_syncing(marked_note));
}

TEST_F(SyncMarks, ClearingAnUnmarkedNoteDoesNothing) {
  clear_note_syncing(marked_note);
  EXPECT_FALSE(is_note_syncing(marked_note));
}

TEST_F(SyncMarks, AMovedGuardMarksOnceAndClearsOnce) {
  // `inner` is destroyed when the lambda returns; if a moved-from guard still cleared, the mark
  // would be gone before the first check.
  SyncingGuard moved = [] {
    SyncingGuard inner(marked_note);
    return SyncingGuard(std::move(inner));
  }();
  EXPECT_TRUE(is_note_syncing(marked_note)) << "the moved-from guard cleared nothing";
  moved.complete();
  moved.complete();
  // The second complete() scheduled no further clear.
  EXPECT_EQ(background_task_count(), 1u);
}

// 100000000000 + n keeps twelve digits, the length of a UUID's last group: id_of(7) ends in
// 100000000007.
std::string id_of(int n) { return "0190a8c2-7a3b-7c4d-8e5f-" + std::to_string(100000000000 + n); }

TEST_F(SyncMarks, AHundredFinishedClearsAreReapedDownToFifty) {
  for (int n = 0; n < 100; ++n) SyncingGuard(id_of(n)).complete();
  advance(5s);
  ASSERT_EQ(finished_background_task_count(), 100u);

  test::LogCapture log;
  // Adding a task is what triggers the reaping: 100 finished ones shrink to 50, and the new clear
  // makes 51.
  SyncingGuard(id_of(100)).complete();
  EXPECT_EQ(background_task_count(), 51u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "debug Cleaned up completed background tasks initial=100 drained=50 remaining=50"}));
}

TEST_F(SyncMarks, ClearsStillWaitingAreNeverReaped) {
  for (int n = 0; n < 100; ++n) SyncingGuard(id_of(n)).complete();
  test::LogCapture log;
  SyncingGuard(id_of(100)).complete();
  EXPECT_EQ(background_task_count(), 101u);
  EXPECT_TRUE(log.lines().empty());
  // A zero timeout only asks whether anything is still waiting.
  EXPECT_FALSE(wait_for_background_tasks(0ms));
  advance(5s);
  EXPECT_TRUE(wait_for_background_tasks(0ms));
  EXPECT_FALSE(is_note_syncing(id_of(100)));
}

TEST(BackgroundTasks, AWaitingTaskRunsOnTheMachineClockToo) {
  BackgroundTasks tasks;
  bool ran = false;
  tasks.spawn_after(1ms, [&] { ran = true; });
  ASSERT_TRUE(tasks.wait_all(10s));
  EXPECT_TRUE(ran);
  EXPECT_EQ(tasks.take_finished(), 1u);
  EXPECT_EQ(tasks.take_finished(), 0u);
  EXPECT_EQ(tasks.size(), 0u);
}

TEST(BackgroundTasks, TakingFinishedOnesSkipsWaitingOnesAndKeepsTheAskedNumber) {
  test::ManualClock clock;
  BackgroundTasks tasks(clock);
  for (const std::chrono::seconds delay : {1s, 3600s, 1s, 1s}) tasks.spawn_after(delay, [] {});
  clock.advance(1s);
  tasks.clock_moved();
  ASSERT_EQ(tasks.finished_count(), 3u);
  // The argument limits how many are taken: of three finished tasks two go, leaving one finished
  // and the 3600 s one.
  EXPECT_EQ(tasks.take_finished(2), 2u);
  EXPECT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks.take_finished(), 1u) << "the waiting one stays";
  EXPECT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks.finished_count(), 0u);
}

TEST(BackgroundTasks, OnceAllAreDueWaitingOnesAndLaterOnesRunWithoutTheClockMoving) {
  test::ManualClock clock;
  BackgroundTasks tasks(clock);
  int ran = 0;
  for (const std::chrono::seconds delay : {5s, 3600s}) tasks.spawn_after(delay, [&ran] { ++ran; });
  tasks.run_all_now();
  // Added after run_all_now(), yet it runs too, although the manual clock never moves.
  tasks.spawn_after(3600s, [&ran] { ++ran; });
  ASSERT_TRUE(tasks.wait_all(10s));
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(tasks.finished_count(), 3u);
}

}  // namespace
}  // namespace mw::sync
