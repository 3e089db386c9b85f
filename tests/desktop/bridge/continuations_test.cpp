// The waits on the core's futures, the emergency saves before a fatal stop,
// and the recovery file they write.

#include "desktop/bridge/continuations.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "desktop/bridge/fatal.hpp"
#include "desktop/bridge/recovery.hpp"
#include "desktop/bridge/resumers.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::bridge {
namespace {

// The second continuation adds 10 to its code, so the one entry in `codes` tells which ran: handle
// 2 called with 1 gives 11, while handle 1 running would have left a 1. Handle 1 stays in the map
// unresumed.
TEST(BridgeContinuations, HandlesCountFromOneAndEachResumesOnce) {
  ContinuationHandleMap map;
  std::vector<std::int8_t> codes;
  const auto first = map.insert([&](std::int8_t code) { codes.push_back(code); });
  const auto second = map.insert([&](std::int8_t code) { codes.push_back(static_cast<std::int8_t>(code + 10)); });
  EXPECT_EQ(first, 1U);
  EXPECT_EQ(second, 2U);
  auto taken = map.remove(second);
  // Must hold before `*taken` is called on the next line.
  ASSERT_TRUE(taken);
  (*taken)(1);
  auto again = map.remove(second);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().fault(), BindingFault::unexpectedStaleHandle);
  EXPECT_EQ(map.insert([](std::int8_t) {}), 3U) << "a handle is never given out twice";
  EXPECT_EQ(codes, (std::vector<std::int8_t>{11}));
}

// Goes through the shared map, because the callback is given only a number and a code. Of the
// three calls the first resumes; the repeat and handle 0, which counting from one leaves unused,
// are the two logged lines.
TEST(BridgeContinuations, AStaleHandleResumesNothingAndLeavesOneLogLine) {
  test::LogCapture log;
  std::atomic<int> resumed = 0;
  const auto handle = ContinuationHandleMap::shared().insert([&](std::int8_t) { ++resumed; });
  future_continuation_callback(handle, 0);
  future_continuation_callback(handle, 0);
  future_continuation_callback(0, 0);
  EXPECT_EQ(resumed, 1);
  int lines = 0;
  for (const auto& line : log.lines()) lines += line.find("invalid handle") != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 2);
}

TEST(BridgeContinuations, ConcurrentInsertsNeverShareAHandle) {
  ContinuationHandleMap map;
  constexpr int threads = 8;
  constexpr int each = 200;
  std::vector<std::vector<std::uint64_t>> handles(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // No lock is needed around `handles`: the outer vector has its full size before the threads
      // start, and each thread appends only to its own inner one.
      for (int i = 0; i < each; ++i) handles[t].push_back(map.insert([](std::int8_t) {}));
    });
  }
  for (auto& worker : workers) worker.join();
  std::set<std::uint64_t> all;
  for (const auto& some : handles) all.insert(some.begin(), some.end());
  // A set drops duplicates, so 8 threads times 200 inserts give 1600 entries only if no two
  // handles are equal.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * each));
  EXPECT_EQ(*all.begin(), 1U);
}

TEST(BridgeResumers, APumpedResumerRunsWorkPostedFromOtherThreads) {
  auto resumer = std::make_shared<PumpedResumer>();
  std::vector<std::thread::id> ran_on;
  std::thread poster([&] {
    // `ran_on` has no lock because the posted work and the predicate both run on the pumping
    // thread.
    for (int i = 0; i < 3; ++i) resumer->post([&] { ran_on.push_back(std::this_thread::get_id()); });
  });
  EXPECT_TRUE(resumer->pump_until([&] { return ran_on.size() == 3; }));
  // The third item can run before the posting thread has returned, and destroying an unjoined
  // thread ends the process.
  poster.join();
  for (const auto id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(BridgeFatal, EmergencySavesRunInOrderAndOneThatThrowsStopsNoOther) {
  std::vector<int> ran;
  const auto first = add_emergency_save([&] { ran.push_back(1); });
  const auto failing = add_emergency_save([] { throw std::runtime_error("disk gone"); });
  const auto last = add_emergency_save([&] { ran.push_back(3); });
  run_emergency_saves();
  remove_emergency_save(first);
  remove_emergency_save(failing);
  remove_emergency_save(last);
  // With all three removed this run adds nothing; a save left behind would show as an extra number
  // in `ran`.
  run_emergency_saves();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(BridgeRecovery, UnsavedTextIsKeptReadableByTheUserOnly) {
  test::TempDir config;
  auto saved = save_recovery_text(config.path(), "note-1234.md", "# Draft\nnot saved yet\n");
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_EQ(*saved, config.path() / "recovery" / "note-1234.md");
  struct stat info {};
  ASSERT_EQ(::stat(saved->c_str(), &info), 0);
  // The mask drops the file type bits that `st_mode` also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat((config.path() / "recovery").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  std::ifstream in(*saved);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "# Draft\nnot saved yet\n");

  // Only a plain file name is accepted: an empty one, the parent directory, and a path going up or
  // down are refused.
  for (const char* name : {"", "..", "../escape.md", "sub/name.md"}) {
    EXPECT_FALSE(save_recovery_text(config.path(), name, "x")) << name;
  }
  // A refusal must also leave nothing behind; "../escape.md" under "recovery" would have landed
  // here.
  EXPECT_FALSE(std::filesystem::exists(config.path() / "escape.md"));
}

}  // namespace
}  // namespace mw::bridge
