/*
 * Drives the debouncer with a clock moved by hand, so no test sleeps. Events go in through
 * process, which holds them and hands back whatever has become ready; flush_ready releases what
 * has been quiet for the window at the instant it is given, and take_all empties it regardless.
 * The tests cover merging and order, sync marks that swallow echoes, eviction at capacity, and the
 * locked SharedDebouncer. Unless a case builds its own debouncer, it works on the fixture's, so
 * what one step leaves pending affects the next.
 */
#include "core/watcher/debouncer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::watcher {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<FileSystemEvent>;
using ::testing::HasSubstr;


// The clock is declared before the debouncer because members are initialised in that order and the
// debouncer is built from it. Moving the clock later changes what the debouncer sees as the
// current time.
class DebouncerTest : public ::testing::Test {
 protected:
  test::ManualClock clock;
  Debouncer debouncer{500ms, clock};
};

TEST_F(DebouncerTest, TenQuickWritesToOneFileGiveOneModifiedAfterTheWindow) {
  const Instant start = clock.monotonic_now();
  // Writes land at 0, 10, ... 90 ms. Each restarts the quiet time, so the single event is due at
  // 90 + 500 = 590 ms, not at 500.
  for (int i = 0; i < 10; ++i) {
    clock.set(start + i * 10ms);
    EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/a.md"}), Events{});
  }
  const Instant last = clock.monotonic_now();
  // The instant is passed in, so the edge can be probed without moving the clock: 499 ms is too
  // early, exactly 500 ms is enough.
  EXPECT_EQ(debouncer.flush_ready(last + 499ms), Events{});
  EXPECT_EQ(debouncer.flush_ready(last + 500ms), Events{FileSystemEvent::Modified{"/n/a.md"}});
  EXPECT_EQ(debouncer.pending_count(), 0u);
}

TEST_F(DebouncerTest, TheLatestEventOfAPathWins) {
  struct Case {
    FileSystemEvent first;
    FileSystemEvent second;
  };
  // In the last case the rename's target is the path already pending, so the rename replaces the
  // earlier write to b.md. A write that comes after the rename is kept, as the order tests below
  // show.
  const std::vector<Case> cases = {
      {FileSystemEvent::Created{"/n/a.md"}, FileSystemEvent::Modified{"/n/a.md"}},
      {FileSystemEvent::Created{"/n/a.md"}, FileSystemEvent::Removed{"/n/a.md"}},
      {FileSystemEvent::Modified{"/n/b.md"}, FileSystemEvent::Renamed{"/n/a.md", "/n/b.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.text() + " then " + c.second.text());
    // A debouncer per case keeps entries of one case from merging with the next, as the cases
    // reuse the same paths.
    Debouncer fresh{500ms, clock};
    const Instant start = clock.monotonic_now();
    EXPECT_EQ(fresh.process(c.first), Events{});
    clock.set(start + 200ms);
    EXPECT_EQ(fresh.process(c.second), Events{});
    // Quiet time counts from the second event, not the first.
    EXPECT_EQ(fresh.flush_ready(start + 600ms), Events{});
    // The second event came at 200 ms, so it is due at 200 + 500 = 700 ms.
    EXPECT_EQ(fresh.flush_ready(start + 700ms), Events{c.second});
  }
}

// What a burst of events, each 10 ms after the one before, comes out as once
// the window has passed.
class DebouncerOrderTest : public DebouncerTest {
 protected:
  // Feeds the burst in and then flushes at a later instant without moving the clock there. The
  // last event is 10 ms old by then, so it has been quiet for 510 ms. Checking that nothing is
  // left pending matters beyond the one case, because all cases run through the same debouncer.
  Events settle(const Events& burst) {
    for (const auto& event : burst) {
      // The longest burst has four events, over 30 ms, so nothing can become ready while it is
      // still being fed.
      EXPECT_EQ(debouncer.process(event), Events{}) << event;
      clock.advance(10ms);
    }
    const Events out = debouncer.flush_ready(clock.monotonic_now() + 500ms);
    EXPECT_EQ(debouncer.pending_count(), 0u);
    return out;
  }
};

TEST_F(DebouncerOrderTest, EventsComeOutInTheOrderTheyHappened) {
  using E = FileSystemEvent;
  struct Case {
    const char* name;
    Events burst;
    Events expected;
  };
  // Events on the same or nested paths are folded so that replaying the result in order gives the
  // same final state. For the removed folder, the write to d/x.md is dropped, the move from
  // elsewhere.md into d/y.md shrinks to the removal of elsewhere.md, since its target is gone too,
  // and the removal of d covers d/z.md. For the renamed folder, d's move comes out first and the
  // inner events are rewritten from /n/d to /n/e, so they name paths that exist at that point.
  const std::vector<Case> cases = {
      {"unrelated paths, whatever their names", {E::Created{"/n/z.md"}, E::Created{"/n/a.md"}},
       {E::Created{"/n/z.md"}, E::Created{"/n/a.md"}}},
      {"a chain of renames is one rename", {E::Renamed{"/n/b.md", "/n/a.md"}, E::Renamed{"/n/a.md", "/n/0.md"}},
       {E::Renamed{"/n/b.md", "/n/0.md"}}},
      {"renamed and renamed back is nothing", {E::Renamed{"/n/a.md", "/n/b.md"}, E::Renamed{"/n/b.md", "/n/a.md"}},
       {}},
      {"a write after a rename follows it", {E::Renamed{"/n/a.md", "/n/b.md"}, E::Modified{"/n/b.md"}},
       {E::Renamed{"/n/a.md", "/n/b.md"}, E::Modified{"/n/b.md"}}},
      {"writes after a rename are one write",
       {E::Renamed{"/n/a.md", "/n/b.md"}, E::Modified{"/n/b.md"}, E::Modified{"/n/b.md"}},
       {E::Renamed{"/n/a.md", "/n/b.md"}, E::Modified{"/n/b.md"}}},
      {"a write before a rename is read under the new name", {E::Modified{"/n/a.md"}, E::Renamed{"/n/a.md", "/n/b.md"}},
       {E::Renamed{"/n/a.md", "/n/b.md"}, E::Modified{"/n/b.md"}}},
      {"a write between two renames follows the one rename",
       {E::Renamed{"/n/a.md", "/n/b.md"}, E::Modified{"/n/b.md"}, E::Renamed{"/n/b.md", "/n/c.md"}},
       {E::Renamed{"/n/a.md", "/n/c.md"}, E::Modified{"/n/c.md"}}},
      {"a file created and moved on is created where it went",
       {E::Created{"/n/a.md"}, E::Renamed{"/n/a.md", "/n/b.md"}},
       {E::Removed{"/n/a.md"}, E::Created{"/n/b.md"}}},
      {"a new file under a name just left comes after the move",
       {E::Renamed{"/n/a.md", "/n/b.md"}, E::Created{"/n/a.md"}},
       {E::Renamed{"/n/a.md", "/n/b.md"}, E::Created{"/n/a.md"}}},
      {"a file renamed onto a name that was just renamed onto is gone",
       {E::Renamed{"/n/x.md", "/n/a.md"}, E::Renamed{"/n/y.md", "/n/a.md"}},
       {E::Removed{"/n/x.md"}, E::Renamed{"/n/y.md", "/n/a.md"}}},
      {"a removed folder takes what happened inside it",
       {E::Modified{"/n/d/x.md"}, E::Renamed{"/n/elsewhere.md", "/n/d/y.md"}, E::Removed{"/n/d/z.md"},
        E::Removed{"/n/d"}},
       {E::Removed{"/n/elsewhere.md"}, E::Removed{"/n/d"}}},
      {"a file recreated in a removed folder comes after the removal",
       {E::Removed{"/n/d"}, E::Created{"/n/d/x.md"}}, {E::Removed{"/n/d"}, E::Created{"/n/d/x.md"}}},
      {"changes inside a renamed folder follow it under the new name",
       {E::Modified{"/n/d/x.md"}, E::Renamed{"/n/d/a.md", "/n/d/b.md"}, E::DirectoryRenamed{"/n/d", "/n/e"}},
       {E::DirectoryRenamed{"/n/d", "/n/e"}, E::Modified{"/n/e/x.md"}, E::Renamed{"/n/e/a.md", "/n/e/b.md"}}},
      {"a file moved into a folder that then moves follows it",
       {E::Renamed{"/n/a.md", "/n/d/a.md"}, E::DirectoryRenamed{"/n/d", "/n/e"}},
       {E::DirectoryRenamed{"/n/d", "/n/e"}, E::Renamed{"/n/a.md", "/n/e/a.md"}}},
      {"a file moved out of a folder before it moves stays before",
       {E::Renamed{"/n/d/a.md", "/n/a.md"}, E::DirectoryRenamed{"/n/d", "/n/e"}},
       {E::Renamed{"/n/d/a.md", "/n/a.md"}, E::DirectoryRenamed{"/n/d", "/n/e"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison covers order as well as content, so the right events in the wrong sequence
    // fail.
    EXPECT_EQ(settle(c.burst), c.expected);
  }
}

TEST_F(DebouncerTest, AGroupWaitsUntilAllOfItsPathsAreQuiet) {
  // The rename and the new b.md share a name and so form one group, while other.md touches neither
  // path.
  const Instant start = clock.monotonic_now();
  EXPECT_EQ(debouncer.process(FileSystemEvent::Renamed{"/n/b.md", "/n/a.md"}), Events{});
  clock.set(start + 300ms);
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/b.md"}), Events{});
  clock.set(start + 400ms);
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/other.md"}), Events{});
  // The rename alone is quiet at 500 ms, but the new b.md must not reach
  // the index before it.
  EXPECT_EQ(debouncer.flush_ready(start + 600ms), Events{});
  // The group's newest event came at 300 ms, so the whole group is due at 800 ms. The unrelated
  // file came at 400 ms and follows at 900 ms.
  EXPECT_EQ(debouncer.flush_ready(start + 800ms),
            (Events{FileSystemEvent::Renamed{"/n/b.md", "/n/a.md"}, FileSystemEvent::Created{"/n/b.md"}}));
  EXPECT_EQ(debouncer.flush_ready(start + 900ms), Events{FileSystemEvent::Created{"/n/other.md"}});
}

// The accented letter is one code point in the first spelling and a plain e plus a combining
// accent in the second. Their bytes differ, so a raw string key would hold two entries for one
// file.
TEST_F(DebouncerTest, ComposedAndDecomposedSpellingsOfOnePathAreOneEntry) {
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/caf\xC3\xA9.md"}), Events{});
  EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/cafe\xCC\x81.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 1u);
}

TEST_F(DebouncerTest, ReadyEventsOfOtherPathsComeOutWhenAnEventIsProcessed) {
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/a.md"}), Events{});
  clock.advance(600ms);
  // The first file has been quiet for 600 ms, beyond the window, so processing the second returns
  // it. The second itself stays pending.
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/b.md"}), Events{FileSystemEvent::Created{"/n/a.md"}});
  EXPECT_EQ(debouncer.pending_count(), 1u);
}

TEST_F(DebouncerTest, AnErrorIsDeliveredAtOnceAndNotHeld) {
  // The error comes back from the very call that took it in, without waiting for the window.
  EXPECT_EQ(debouncer.process(FileSystemEvent::Error{"queue overflow"}),
            Events{FileSystemEvent::Error{"queue overflow"}});
  EXPECT_EQ(debouncer.pending_count(), 0u);
}

TEST_F(DebouncerTest, ASyncMarkSuppressesTheEchoForTwiceTheWindow) {
  test::LogCapture log;
  // The mark lasts 2 x 500 = 1000 ms from here: the write at 800 ms falls inside it, the one at
  // 1200 ms outside.
  const Instant marked = clock.monotonic_now();
  debouncer.mark_synced("/n/a.md");

  clock.set(marked + 800ms);
  EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/a.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 0u);
  EXPECT_THAT(log.text(), HasSubstr("debug Suppressing watcher event for sync-written path path=/n/a.md"));

  clock.set(marked + 1200ms);
  EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/a.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 1u);
  // The expired mark is gone once the late event has been processed, so old marks don't pile up.
  EXPECT_EQ(debouncer.sync_mark_count(), 0u);
  EXPECT_EQ(debouncer.flush_ready(clock.monotonic_now() + 500ms), Events{FileSystemEvent::Modified{"/n/a.md"}});
}

TEST_F(DebouncerTest, ASyncMarkOnTheNewNameSuppressesARename) {
  // The mark is looked up under the rename's target; the old name a.md carries none.
  debouncer.mark_synced("/n/b.md");
  EXPECT_EQ(debouncer.process(FileSystemEvent::Renamed{"/n/a.md", "/n/b.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 0u);
}

TEST_F(DebouncerTest, MoreThanTheLimitEvictsTheOldestTenth) {
  struct Case {
    std::size_t held;
    std::size_t remaining;
  };
  // The limit itself is still allowed. One entry more evicts a tenth of it: 10001 - 1000 = 9001.
  for (const Case c : {Case{10000, 10000}, Case{10001, 9001}}) {
    SCOPED_TRACE(c.held);
    test::LogCapture log;
    Debouncer fresh{500ms, clock};
    const Instant start = clock.monotonic_now();
    // The steps are microseconds, so even 10001 events span about 10 ms. That is far inside the
    // window, and no entry leaves by becoming ready.
    for (std::size_t i = 0; i < c.held; ++i) {
      // Each path is seen a little later than the one before, so age and
      // key order differ: the oldest ones have the highest numbers.
      clock.set(start + std::chrono::microseconds(i));
      (void)fresh.process(FileSystemEvent::Created{"/n/" + std::to_string(c.held - i) + ".md"});
    }
    EXPECT_EQ(fresh.pending_count(), c.remaining);
    const bool evicted = c.remaining != c.held;
    // Whether the warning was found is compared with whether it was expected, so the case at the
    // limit also proves that nothing was logged.
    EXPECT_EQ(log.text().find("warning Debouncer evicted entries due to capacity limit - rescan recommended "
                              "evicted=1000 remaining=9001 max=10000") != std::string::npos,
              evicted);
    if (evicted) {
      // The 1000 first seen (named 10001 down to 9002) are gone.
      const Events all = fresh.take_all();
      for (const auto& e : all) {
        const auto& path = std::get<FileSystemEvent::Created>(e.value).path;
        EXPECT_LE(std::stoul(path.stem().string()), 9001u) << path;
      }
    }
  }
}

TEST(SharedDebouncerTest, TheDaemonsMarkTakesTheLockAndAPoisonedLockMarksNothing) {
  test::ManualClock clock;
  SharedDebouncer shared{500ms, clock};
  sync::debouncer_mark(shared, "/n/a.md");
  EXPECT_EQ(shared.with_lock([](Debouncer& d) { return d.sync_mark_count(); }), 1u);

  // The exception doesn't reach the caller: with_lock gives nullopt and the lock counts as
  // poisoned from then on.
  EXPECT_EQ(shared.with_lock([](Debouncer&) -> int { throw std::runtime_error("holder failed"); }), std::nullopt);
  EXPECT_TRUE(shared.poisoned());
  // Marking through a poisoned lock must neither throw nor block. The count can't be read
  // afterwards either, hence nullopt instead of a number.
  sync::debouncer_mark(shared, "/n/b.md");
  EXPECT_EQ(shared.with_lock([](Debouncer& d) { return d.sync_mark_count(); }), std::nullopt);
}

}  // namespace
}  // namespace mw::watcher
