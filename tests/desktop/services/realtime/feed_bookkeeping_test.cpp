/*
 * Checks the records a change feed keeps: recently accepted keys, the last version of each note,
 * and the rate of incoming changes. Asking about a key and marking it are separate calls, and
 * results depend on what the same object was told before, so the order of calls matters. A manual
 * clock puts each test exactly on the edge of a time window.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>

#include "desktop/services/realtime/feed_bookkeeping.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services::realtime {
namespace {

using std::chrono::seconds;

class FeedBookkeepingTest : public ::testing::Test {
 protected:
  test::ManualClock clock_;
  // Has to follow clock_, from which it is built, since members are initialized in order of
  // declaration.
  FeedBookkeeping books_{clock_};

  // The pipeline's check and marking, as one step.
  bool accept(const std::string& key) {
    if (books_.is_duplicate(key)) return false;
    books_.mark_processed(key);
    return true;
  }
};

TEST_F(FeedBookkeepingTest, AKeyIsARepeatForLessThanAMinuteAfterItWasAccepted) {
  struct Case {
    seconds later;
    bool delivered;
  };
  for (const auto& [later, delivered] :
       {Case{seconds(5), false}, Case{seconds(59), false}, Case{seconds(60), true}, Case{seconds(61), true}}) {
    // New books for each case, so a key marked in an earlier round cannot count. The clock runs on
    // between rounds; only the time since the mark matters.
    FeedBookkeeping books(clock_);
    books.mark_processed("notes:insert:a:1");
    clock_.advance(later);
    EXPECT_EQ(!books.is_duplicate("notes:insert:a:1"), delivered) << later.count() << " s later";
  }
}

TEST_F(FeedBookkeepingTest, AcceptingARepeatAfterTheWindowStartsANewOne) {
  ASSERT_TRUE(accept("tags:insert:t"));
  clock_.advance(seconds(61));
  ASSERT_TRUE(accept("tags:insert:t"));
  // 91 seconds after the first acceptance but 30 after the second: the latest one decides.
  clock_.advance(seconds(30));
  EXPECT_FALSE(accept("tags:insert:t"));
}

TEST_F(FeedBookkeepingTest, KeysArePrunedOnlyAboveTheLimitAndOnlyWhenAMinuteOld) {
  for (int n = 0; n < 1000; ++n) books_.mark_processed(fmt::format("old:{}", n));
  books_.mark_processed("young:0");
  EXPECT_EQ(books_.processed_count(), 1001U) << "all younger than a minute: all kept";

  clock_.advance(seconds(60));
  // The 1002nd key triggers the pruning, and at exactly 60 seconds the other 1001 count as old.
  books_.mark_processed("young:1");
  EXPECT_EQ(books_.processed_count(), 1U) << "only the key just accepted is younger than a minute";
  EXPECT_FALSE(books_.is_duplicate("old:3"));
}

TEST_F(FeedBookkeepingTest, AVersionJumpOfMoreThanOneIsAGapAndEveryVersionIsRemembered) {
  test::LogCapture log;
  EXPECT_FALSE(books_.track_note_version("n", 3)) << "the first version seen is no gap";
  EXPECT_FALSE(books_.track_note_version("n", 4));
  EXPECT_TRUE(books_.track_note_version("n", 6));
  EXPECT_NE(log.text().find("Gap detected for note n: expected 5, got 6 (total gaps: 1)"), std::string::npos)
      << log.text();
  EXPECT_FALSE(books_.track_note_version("n", 2)) << "a lower version is no gap";
  EXPECT_FALSE(books_.track_note_version("n", 3)) << "and is remembered";
  EXPECT_EQ(books_.detected_gaps(), 1U);
}

TEST_F(FeedBookkeepingTest, ExtremeVersionsAreComparedWithoutOverflow) {
  EXPECT_FALSE(books_.track_note_version("n", std::numeric_limits<std::int64_t>::min()));
  // The distance between these two does not fit in 64 signed bits, so a plain subtraction would
  // overflow; on the next line, so would adding one to the remembered maximum.
  EXPECT_TRUE(books_.track_note_version("n", std::numeric_limits<std::int64_t>::max()));
  EXPECT_FALSE(books_.track_note_version("n", std::numeric_limits<std::int64_t>::min()));
}

TEST_F(FeedBookkeepingTest, AnOverfullVersionMapShedsTheLowestIdsDownToHalf) {
  // Zero padding makes text order equal number order, so the lowest ids are the lowest numbers.
  for (int n = 0; n < 5001; ++n) (void)books_.track_note_version(fmt::format("note-{:05}", n), 1);
  EXPECT_EQ(books_.tracked_versions(), 2500U);
  EXPECT_TRUE(books_.track_note_version("note-05000", 3)) << "kept: its jump is a gap";
  EXPECT_TRUE(books_.track_note_version("note-04999", 3));
  // Had version 1 still been remembered, 5 would be a gap.
  EXPECT_FALSE(books_.track_note_version("note-00000", 5)) << "shed: seen as new";
}

TEST_F(FeedBookkeepingTest, AMinuteAboveTenChangesASecondIsOneBackpressureWarning) {
  for (int n = 0; n < 700; ++n) EXPECT_FALSE(books_.record_message_received());
  clock_.advance(seconds(60));
  // The rate is judged when a change arrives a full minute on, so the 700 before it return
  // nothing. 701 / 60 is about 11.7 a second, above ten; the next window has 101, about 1.7.
  EXPECT_EQ(books_.record_message_received(), std::optional<std::uint64_t>(1)) << "701 changes in 60 s";
  for (int n = 0; n < 100; ++n) (void)books_.record_message_received();
  clock_.advance(seconds(60));
  EXPECT_EQ(books_.record_message_received(), std::nullopt) << "a quiet window warns nothing";
  EXPECT_EQ(books_.backpressure_warnings(), 1U);
  EXPECT_EQ(books_.total_messages_received(), 802U);
  EXPECT_EQ(books_.last_message_time(), clock_.wall_now());
}

TEST_F(FeedBookkeepingTest, ForgettingChangesKeepsTheCounters) {
  books_.mark_processed("k");
  (void)books_.track_note_version("n", 1);
  (void)books_.track_note_version("n", 5);
  books_.forget_changes();
  EXPECT_FALSE(books_.is_duplicate("k"));
  // Against the earlier 5, a 9 would have been a second gap.
  EXPECT_FALSE(books_.track_note_version("n", 9)) << "the first version after forgetting is no gap";
  EXPECT_EQ(books_.detected_gaps(), 1U);
}

}  // namespace
}  // namespace mw::services::realtime
