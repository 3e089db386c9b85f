// The wait of a removed note file before its note is deleted in the cloud,
// on a clock the test moves.

#include "core/sync/pending_removals.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/manual_clock.hpp"

namespace mw::sync {
namespace {

using namespace std::chrono_literals;

// Both ids contain lower-case hex letters, so the upper-case spelling used further down is a
// different string for the same id.
constexpr const char* first = "0190a8c2-7a3b-7c4d-8e5f-000000000001";
constexpr const char* second = "0190a8c2-7a3b-7c4d-8e5f-000000000002";

class Removals : public ::testing::Test {
 protected:
  // The clock has to be declared before the removals: members are built in declaration order, and
  // the removals are given this clock and must see it move later.
  test::ManualClock clock;
  PendingRemovals removals{3s, clock};
};

TEST_F(Removals, AreDueOnlyOnceTheyHaveBeenQuietForTheWholeGracePeriod) {
  const auto start = clock.monotonic_now();
  removals.hold(first, "/n/first.md");
  clock.advance(1s);
  removals.hold(second, "/n/second.md");
  // `first` has now waited 1 s + 1.999 s = 2.999 s, one millisecond short of the three seconds, so
  // nothing may be taken yet.
  clock.advance(1999ms);
  EXPECT_TRUE(removals.take_due().empty());
  EXPECT_TRUE(removals.holds(first));
  // Exactly 3 s for `first`: the limit itself already counts as due, while `second` stands at 2 s.
  clock.advance(1ms);
  EXPECT_EQ(removals.take_due(), (std::vector<HeldRemoval>{{.note_id = first, .path = "/n/first.md", .since = start}}));
  EXPECT_FALSE(removals.holds(first)) << "a removal is taken once";
  EXPECT_TRUE(removals.take_due().empty());
  clock.advance(1s);
  const auto due = removals.take_due();
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].note_id, second);
  EXPECT_TRUE(removals.empty());
}

TEST_F(Removals, AFileThatTurnsUpInTimeDropsItsNotesRemovalWhateverTheCaseOfItsId) {
  removals.hold(first, "/n/first.md");
  removals.hold(second, "/n/second.md");
  EXPECT_TRUE(removals.drop("0190A8C2-7A3B-7C4D-8E5F-000000000001"));
  EXPECT_FALSE(removals.drop(first)) << "nothing is held for it any more";
  clock.advance(3s);
  const auto due = removals.take_due();
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].note_id, second);
}

TEST_F(Removals, ARemovalSeenAgainWaitsNoLongerAndTakesTheLatestPath) {
  const auto start = clock.monotonic_now();
  // Held in upper case and then again in lower case: this must stay one entry. It is reported with
  // the lower-case id and the newer path, but with the time of the first hold, so it is due 3 s
  // after that and not 3 s after the second.
  removals.hold("0190A8C2-7A3B-7C4D-8E5F-000000000001", "/n/first.md");
  clock.advance(2s);
  removals.hold(first, "/n/moved/first.md");
  clock.advance(1s);
  EXPECT_EQ(removals.take_due(),
            (std::vector<HeldRemoval>{{.note_id = first, .path = "/n/moved/first.md", .since = start}}));
}

TEST_F(Removals, ComeDueOldestFirst) {
  // Held against the order of the ids, so a result sorted by id would fail; the millisecond
  // between them gives the two different ages.
  removals.hold(second, "/n/second.md");
  clock.advance(1ms);
  removals.hold(first, "/n/first.md");
  clock.advance(1h);
  const auto due = removals.take_due();
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].note_id, second);
  EXPECT_EQ(due[1].note_id, first);
}

}  // namespace
}  // namespace mw::sync
