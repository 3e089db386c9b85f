#include "core/watcher/debouncer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/log_capture.hpp"

namespace mw::watcher {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<FileSystemEvent>;
using ::testing::HasSubstr;

// A clock the test moves by hand.
struct ManualClock {
  Instant now{std::chrono::seconds(1000)};
  MonotonicClock reader() {
    return [this] { return now; };
  }
};

class DebouncerTest : public ::testing::Test {
 protected:
  ManualClock clock;
  Debouncer debouncer{500ms, clock.reader()};
};

TEST_F(DebouncerTest, TenQuickWritesToOneFileGiveOneModifiedAfterTheWindow) {
  const Instant start = clock.now;
  for (int i = 0; i < 10; ++i) {
    clock.now = start + i * 10ms;
    EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/a.md"}), Events{});
  }
  const Instant last = clock.now;
  EXPECT_EQ(debouncer.flush_ready(last + 499ms), Events{});
  EXPECT_EQ(debouncer.flush_ready(last + 500ms), Events{FileSystemEvent::Modified{"/n/a.md"}});
  EXPECT_EQ(debouncer.pending_count(), 0u);
}

TEST_F(DebouncerTest, TheLatestEventOfAPathWins) {
  struct Case {
    FileSystemEvent first;
    FileSystemEvent second;
  };
  const std::vector<Case> cases = {
      {FileSystemEvent::Created{"/n/a.md"}, FileSystemEvent::Modified{"/n/a.md"}},
      {FileSystemEvent::Created{"/n/a.md"}, FileSystemEvent::Removed{"/n/a.md"}},
      {FileSystemEvent::Modified{"/n/b.md"}, FileSystemEvent::Renamed{"/n/a.md", "/n/b.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.text() + " then " + c.second.text());
    Debouncer fresh{500ms, clock.reader()};
    const Instant start = clock.now;
    EXPECT_EQ(fresh.process(c.first), Events{});
    clock.now = start + 200ms;
    EXPECT_EQ(fresh.process(c.second), Events{});
    // Quiet time counts from the second event, not the first.
    EXPECT_EQ(fresh.flush_ready(start + 600ms), Events{});
    EXPECT_EQ(fresh.flush_ready(start + 700ms), Events{c.second});
  }
}

TEST_F(DebouncerTest, ComposedAndDecomposedSpellingsOfOnePathAreOneEntry) {
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/caf\xC3\xA9.md"}), Events{});
  EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/cafe\xCC\x81.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 1u);
}

TEST_F(DebouncerTest, ReadyEventsOfOtherPathsComeOutWhenAnEventIsProcessed) {
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/a.md"}), Events{});
  clock.now += 600ms;
  EXPECT_EQ(debouncer.process(FileSystemEvent::Created{"/n/b.md"}), Events{FileSystemEvent::Created{"/n/a.md"}});
  EXPECT_EQ(debouncer.pending_count(), 1u);
}

TEST_F(DebouncerTest, AnErrorIsDeliveredAtOnceAndNotHeld) {
  EXPECT_EQ(debouncer.process(FileSystemEvent::Error{"queue overflow"}),
            Events{FileSystemEvent::Error{"queue overflow"}});
  EXPECT_EQ(debouncer.pending_count(), 0u);
}

TEST_F(DebouncerTest, ASyncMarkSuppressesTheEchoForTwiceTheWindow) {
  test::LogCapture log;
  const Instant marked = clock.now;
  debouncer.mark_synced("/n/a.md");

  clock.now = marked + 800ms;
  EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/a.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 0u);
  EXPECT_THAT(log.text(), HasSubstr("debug Suppressing watcher event for sync-written path path=/n/a.md"));

  clock.now = marked + 1200ms;
  EXPECT_EQ(debouncer.process(FileSystemEvent::Modified{"/n/a.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 1u);
  EXPECT_EQ(debouncer.sync_mark_count(), 0u);
  EXPECT_EQ(debouncer.flush_ready(clock.now + 500ms), Events{FileSystemEvent::Modified{"/n/a.md"}});
}

TEST_F(DebouncerTest, ASyncMarkOnTheNewNameSuppressesARename) {
  debouncer.mark_synced("/n/b.md");
  EXPECT_EQ(debouncer.process(FileSystemEvent::Renamed{"/n/a.md", "/n/b.md"}), Events{});
  EXPECT_EQ(debouncer.pending_count(), 0u);
}

TEST_F(DebouncerTest, MoreThanTheLimitEvictsTheOldestTenth) {
  struct Case {
    std::size_t held;
    std::size_t remaining;
  };
  for (const Case c : {Case{10000, 10000}, Case{10001, 9001}}) {
    SCOPED_TRACE(c.held);
    test::LogCapture log;
    Debouncer fresh{500ms, clock.reader()};
    const Instant start = clock.now;
    for (std::size_t i = 0; i < c.held; ++i) {
      // Each path is seen a little later than the one before, so age and
      // key order differ: the oldest ones have the highest numbers.
      clock.now = start + std::chrono::microseconds(i);
      (void)fresh.process(FileSystemEvent::Created{"/n/" + std::to_string(c.held - i) + ".md"});
    }
    EXPECT_EQ(fresh.pending_count(), c.remaining);
    const bool evicted = c.remaining != c.held;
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
  ManualClock clock;
  SharedDebouncer shared{500ms, clock.reader()};
  native::debouncer_mark(shared, "/n/a.md");
  EXPECT_EQ(shared.with_lock([](Debouncer& d) { return d.sync_mark_count(); }), 1u);

  EXPECT_EQ(shared.with_lock([](Debouncer&) -> int { throw std::runtime_error("holder failed"); }), std::nullopt);
  EXPECT_TRUE(shared.poisoned());
  native::debouncer_mark(shared, "/n/b.md");
  EXPECT_EQ(shared.with_lock([](Debouncer& d) { return d.sync_mark_count(); }), std::nullopt);
}

}  // namespace
}  // namespace mw::watcher
