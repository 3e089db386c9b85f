/*
 * Checks the record of notes that wait for a key: holding a note answers whether the wait is news,
 * settling ends it by note or by file, and the callback hears of changes in the count.
 */
#include "core/sync/key_waits.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace mw::sync {
namespace {

constexpr const char* waiting_note = "0190f3c1-0000-7000-8000-00000000000a";
constexpr const char* other_note = "0190f3c1-0000-7000-8000-00000000000b";

TEST(KeyWaits, AWaitIsNewsOnlyForANewTextAndTheCountFollowsEachChange) {
  std::vector<std::size_t> told;
  KeyWaits waits([&](std::size_t count) { told.push_back(count); });
  EXPECT_TRUE(waits.hold(waiting_note, "h1", "/n/a.md"));
  EXPECT_FALSE(waits.hold(waiting_note, "h1", "/n/a.md"));
  // An id in capitals is the same note.
  EXPECT_FALSE(waits.hold("0190F3C1-0000-7000-8000-00000000000A", "h1", "/n/a.md"));
  EXPECT_TRUE(waits.hold(waiting_note, "h2", "/n/a.md"));
  EXPECT_TRUE(waits.hold(other_note, "h1", "/n/b.md"));
  EXPECT_EQ(waits.count(), 2u);
  waits.settle(waiting_note);
  waits.settle(waiting_note);
  EXPECT_EQ(waits.count(), 1u);
  // Settled, the same text is news again when it waits once more.
  EXPECT_TRUE(waits.hold(waiting_note, "h2", "/n/a.md"));
  // Repeats and the new text h2 leave the count at 1 and tell nothing. The second note makes it 2,
  // settling makes it 1, settling again is silent, and the renewed wait makes it 2.
  EXPECT_EQ(told, (std::vector<std::size_t>{1, 2, 1, 2}));
}

TEST(KeyWaits, AGoneFileEndsItsNotesWaitAndAMovedOneIsFollowed) {
  KeyWaits waits;
  ASSERT_TRUE(waits.hold(waiting_note, "h1", "/n/a.md"));
  ASSERT_TRUE(waits.hold(other_note, "h1", "/n/b.md"));
  waits.move_file("/n/a.md", "/n/moved/a.md");
  // The wait has moved to the new path, so settling the old one ends nothing.
  waits.settle_file("/n/a.md");
  EXPECT_EQ(waits.count(), 2u);
  waits.settle_file("/n/moved/a.md");
  EXPECT_EQ(waits.count(), 1u);
  EXPECT_FALSE(waits.hold(other_note, "h1", "/n/b.md"));
}

}  // namespace
}  // namespace mw::sync
