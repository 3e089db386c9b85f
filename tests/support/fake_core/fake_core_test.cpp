// The fake core driven through the C functions of marblewick_core.h, as the
// application's side of the boundary calls them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ffi/marblewick_core.h"
#include "tests/support/fake_core/fake_core.hpp"

namespace {

namespace fake = mw::test::fake_core;

// Copies the bytes and leaves the buffer to the caller, who must still free it.
std::string fake_core_text(const MwBuffer& buffer) {
  return buffer.data == nullptr ? std::string{} : std::string(reinterpret_cast<const char*>(buffer.data), buffer.len);
}

// The result counts as alive until a call takes it over as an argument or the test frees it.
MwBuffer fake_core_bytes(std::string_view bytes) {
  MwCallStatus status{};
  auto buffer = mw_buffer_from_bytes(
      {static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const std::uint8_t*>(bytes.data())}, &status);
  EXPECT_EQ(status.code, 0);
  return buffer;
}

// What the callbacks of one future have said, waited for by the test.
struct PollLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::int8_t> codes;
  std::vector<std::thread::id> threads;
  // Whether the poll had returned when each callback was recorded; same index as `codes` and
  // `threads`.
  std::vector<bool> poll_had_returned;
  std::atomic<bool> poll_returned{false};
  std::atomic<bool> hold_callback{false};  // until the poll has returned

  // `data` is the log's address as an integer, so the log must outlive its callbacks; `poll_once`
  // sees to that by waiting.
  static void callback(std::uint64_t data, std::int8_t code) {
    auto& log = *reinterpret_cast<PollLog*>(data);
    std::unique_lock lock(log.mutex);
    if (log.hold_callback) {
      // Only a callback that runs outside the poll can see it return; one
      // run inside would wait here in vain, and be recorded as such.
      log.changed.wait_for(lock, std::chrono::seconds(10), [&] { return log.poll_returned.load(); });
    }
    log.codes.push_back(code);
    log.threads.push_back(std::this_thread::get_id());
    log.poll_had_returned.push_back(log.poll_returned);
    // Notified while the lock is held: the waiter cannot return and destroy the log until the
    // callback has let go of it.
    log.changed.notify_all();
  }

  // Polls once and waits for that poll's callback.
  std::int8_t poll_once(MwFuture* future, void (*poll)(MwFuture*, MwPollCallback, std::uint64_t)) {
    std::size_t before = 0;
    {
      std::lock_guard lock(mutex);
      // Taken before the poll, since a callback made inside it has already added its code by the
      // time it returns.
      before = codes.size();
      poll_returned = false;
    }
    // Called without the mutex, which a callback on this same thread has to lock.
    poll(future, &PollLog::callback, reinterpret_cast<std::uint64_t>(this));
    {
      std::lock_guard lock(mutex);
      // Set under the mutex so that a held callback cannot check it, miss the notification and
      // sleep out its timeout.
      poll_returned = true;
    }
    changed.notify_all();
    std::unique_lock lock(mutex);
    // True at once if the callback ran inside the poll.
    changed.wait(lock, [&] { return codes.size() > before; });
    return codes.back();
  }
};

// The fake's state is shared by the whole process, so it is cleared on both sides of a test; the
// reset afterwards also waits for late callbacks.
class FakeCore : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  void TearDown() override { fake::reset(); }
};

TEST_F(FakeCore, ASyncCallAnswersItsScriptedStatusWithItsBytes) {
  struct Case {
    std::int8_t status;
    std::string result;
    std::string error;
  };
  // The explicit length keeps the zero bytes, where a plain literal would end at the first. The
  // last case is a failure without error bytes, which arrives as a null buffer.
  for (const auto& c :
       {Case{0, "the-name", ""}, Case{1, "", std::string("\0\0\0\x03", 4)}, Case{2, "", "it broke"}, Case{1, "", ""}}) {
    SCOPED_TRACE(c.status);
    fake::answer("mw_core_generate_unique_note_name",
                 {.status = c.status, .error_bytes = c.error, .result_bytes = c.result});
    // Fresh for each case, because a success leaves the status untouched and would show the
    // previous failure.
    MwCallStatus status{};
    MwCore* core = mw_core_new(&status);
    auto name = mw_core_generate_unique_note_name(core, fake_core_bytes("notes/inbox"), &status);
    EXPECT_EQ(status.code, c.status);
    EXPECT_EQ(fake_core_text(status.error_buf), c.error);
    EXPECT_EQ(fake_core_text(name), c.result);
    EXPECT_EQ(fake::argument_bytes("mw_core_generate_unique_note_name"), std::vector<std::string>{"notes/inbox"});
    // One or both of these are empty, depending on the case; freeing a null buffer does nothing.
    mw_buffer_free(name, &status);
    mw_buffer_free(status.error_buf, &status);
    // The call took over the only reference.
    EXPECT_EQ(fake::counts().cores_alive, 0);
    EXPECT_EQ(fake::counts().buffers_alive, 0);
  }
}

TEST_F(FakeCore, PlainResultsAndArgumentsCrossAsTheyWereScripted) {
  fake::answer("mw_core_get_pending_sync_count", {.plain_result = 41});
  MwCallStatus status{};
  EXPECT_EQ(mw_core_get_pending_sync_count(mw_core_new(&status), &status), 41U);
  // The scripted 1 must not come through, since the status is a failure.
  fake::answer("mw_check_microphone_permission", {.status = 2, .error_bytes = "no", .plain_result = 1});
  EXPECT_EQ(mw_check_microphone_permission(&status), 0) << "a failed call returns zero";
  mw_buffer_free(status.error_buf, &status);

  MwCore* core = mw_core_new(&status);
  // The negative position checks that the sign survives the widening to 64 bits.
  MwFuture* future = mw_core_reorder_note(core, fake_core_bytes("n-1"), -7);
  EXPECT_EQ(fake::plain_arguments("mw_core_reorder_note"), std::vector<std::int64_t>{-7});
  // Freed without a poll: the call was recorded when the future started, and this free releases
  // the core reference.
  mw_future_free_void(future);
  // Making the argument buffer and freeing the future do not appear in the list.
  EXPECT_EQ(fake::calls(),
            (std::vector<std::string>{"mw_core_new", "mw_core_get_pending_sync_count", "mw_check_microphone_permission",
                                      "mw_core_new", "mw_core_reorder_note"}));
}

TEST_F(FakeCore, AMethodOnANullHandleFailsAsTheRealCoreDoes) {
  MwCallStatus status{};
  EXPECT_EQ(mw_core_is_initialized(nullptr, &status), 0);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(fake_core_text(status.error_buf), "the core object handle is null");
  // The failure text is a handed-out buffer like others and has to go back for the count to reach
  // zero.
  mw_buffer_free(status.error_buf, &status);
  EXPECT_EQ(fake::counts().buffers_alive, 0);
}

TEST_F(FakeCore, PollsAnswerTheirScriptedCodesThenTheFutureCompletes) {
  // Three codes of 1 before the 0 make the loop below poll four times.
  fake::answer("mw_core_create_note", {.result_bytes = "note bytes", .polls = {1, 1, 1, 0}});
  MwCallStatus status{};
  MwFuture* future =
      mw_core_create_note(mw_core_new(&status), fake_core_bytes("d"), fake_core_bytes("n"), fake_core_bytes("f"));
  EXPECT_EQ(fake::futures_started(), 1);
  EXPECT_EQ(fake::futures_run(), 0) << "nothing runs before the first poll";
  PollLog log;
  while (log.poll_once(future, mw_future_poll_buffer) != 0) {
  }
  EXPECT_EQ(log.codes, (std::vector<std::int8_t>{1, 1, 1, 0}));
  EXPECT_EQ(fake::futures_run(), 1);
  auto note = mw_future_complete_buffer(future, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(fake_core_text(note), "note bytes");
  mw_buffer_free(note, &status);
  mw_future_free_buffer(future);
  // Fields not named are compared as zero, so this also checks that no core and no buffer is left:
  // the future's free dropped the core's reference.
  EXPECT_EQ(fake::counts(), (fake::Counts{.polls = 4, .completes = 1, .frees = 1}));
}

TEST_F(FakeCore, AnAsyncFailureAndACancelAreWhatCompletingAnswers) {
  fake::answer("mw_core_get_note_version_number", {.status = 1, .error_bytes = "err", .plain_result = 9});
  MwCallStatus status{};
  MwCore* core = mw_core_new(&status);
  // The call consumes the reference it is given, so a clone goes in and `core` stays usable for
  // the second future.
  MwFuture* failing = mw_core_get_note_version_number(mw_core_clone(core, &status), fake_core_bytes("n"));
  PollLog log;
  EXPECT_EQ(log.poll_once(failing, mw_future_poll_i64), 0);
  // The scripted 9 is dropped because the status is 1.
  EXPECT_EQ(mw_future_complete_i64(failing, &status), 0);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(fake_core_text(status.error_buf), "err");
  mw_buffer_free(status.error_buf, &status);
  mw_future_free_i64(failing);

  MwFuture* cancelled = mw_core_toggle_note_pin(core, fake_core_bytes("n"));
  mw_future_cancel_i8(cancelled);
  // A cancelled future answers 0, which tells the caller to complete it.
  EXPECT_EQ(log.poll_once(cancelled, mw_future_poll_i8), 0);
  // Clears the 1 left by the first future, so the 3 below comes from this completion.
  status = MwCallStatus{};
  EXPECT_EQ(mw_future_complete_i8(cancelled, &status), 0);
  EXPECT_EQ(status.code, 3);
  mw_future_free_i8(cancelled);
  // The one that ran is `failing`.
  EXPECT_EQ(fake::futures_run(), 1) << "a future cancelled before its first poll never runs";
  EXPECT_EQ(fake::counts().cancels, 1);
  EXPECT_EQ(fake::counts().buffers_alive, 0);
}

TEST_F(FakeCore, EachCallbackModeCallsBackWhereItSays) {
  using Callback = fake::Answer::Callback;
  struct Case {
    Callback mode;
    bool on_polling_thread;
    bool after_poll_returned;
  };
  for (const auto& c : {Case{Callback::before_return, true, false}, Case{Callback::other_thread, false, false},
                        Case{Callback::after_return, false, true}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    fake::answer("mw_core_update_note_content", {.polls = {1, 0}, .callback = c.mode});
    MwCallStatus status{};
    MwFuture* future = mw_core_update_note_content(mw_core_new(&status), fake_core_bytes("n"), fake_core_bytes("t"));
    PollLog log;
    // Held only where the callback runs apart from the poll. In the other two modes the poll waits
    // for the callback, which would sit out the ten seconds.
    log.hold_callback = c.after_poll_returned;
    EXPECT_EQ(log.poll_once(future, mw_future_poll_void), 1);
    EXPECT_EQ(log.poll_once(future, mw_future_poll_void), 0);
    // Read without the lock, as both polls' callbacks have been recorded and no further one is
    // due.
    for (std::size_t i = 0; i < log.codes.size(); ++i) {
      EXPECT_EQ(log.threads[i] == std::this_thread::get_id(), c.on_polling_thread);
      EXPECT_EQ(log.poll_had_returned[i], c.after_poll_returned);
    }
    mw_future_complete_void(future, &status);
    EXPECT_EQ(status.code, 0);
    mw_future_free_void(future);
  }
  // Three modes with two polls each.
  EXPECT_EQ(fake::counts().polls, 6);
}

TEST_F(FakeCore, HandlesAndBuffersBalanceOnlyWhenEachIsGivenBack) {
  MwCallStatus status{};
  MwCore* core = mw_core_new(&status);
  MwCore* clone = mw_core_clone(core, &status);
  EXPECT_EQ(clone, core);
  auto kept = fake_core_bytes("kept");
  auto empty = fake_core_bytes("");
  EXPECT_EQ(empty.data, nullptr) << "no bytes, no buffer";
  EXPECT_EQ(fake::counts().buffers_alive, 1);
  // A third reference is made and consumed by this call, leaving the two held as `core` and
  // `clone`.
  mw_core_detect_obsidian_vault(mw_core_clone(core, &status), fake_core_bytes("vault"), &status);
  EXPECT_EQ(fake::counts().buffers_alive, 1) << "an argument buffer is freed by the call";
  // Counts objects, not references: two references are open on one core.
  EXPECT_EQ(fake::counts().cores_alive, 1);
  mw_core_free(clone, &status);
  EXPECT_EQ(fake::counts().cores_alive, 1);
  mw_core_free(core, &status);
  mw_buffer_free(kept, &status);
  // The clone consumed by the method shows up in `clones` but not in `core_frees`, which counts
  // explicit frees.
  EXPECT_EQ(fake::counts(), (fake::Counts{.clones = 2, .core_frees = 2}));
}

TEST_F(FakeCore, ChecksumAndContractVersionOverridesLastUntilReset) {
  const auto table_version = mw_contract_version();
  const auto table_new = mw_checksum_core_new();
  const auto table_other = mw_checksum_core_is_initialized();
  fake::set_contract_version(table_version + 1);
  // The sum is an int, and the cast brings it back to 16 bits: 65535 + 1 becomes 0.
  fake::set_checksum("mw_core_new", static_cast<std::uint16_t>(table_new + 1));
  EXPECT_EQ(mw_contract_version(), table_version + 1);
  EXPECT_EQ(mw_checksum_core_new(), static_cast<std::uint16_t>(table_new + 1));
  // An override applies to the named function and leaves other checksums at their table values.
  EXPECT_EQ(mw_checksum_core_is_initialized(), table_other);
  fake::reset();
  EXPECT_EQ(mw_contract_version(), table_version);
  EXPECT_EQ(mw_checksum_core_new(), table_new);
}

TEST_F(FakeCore, ResetForgetsScriptsCallsAndCounts) {
  fake::answer("mw_core_is_initialized", {.status = 1, .error_bytes = "e"});
  MwCallStatus status{};
  // The error buffer from this call is left unfreed too, so `reset` has two buffers to forget.
  mw_core_is_initialized(mw_core_new(&status), &status);
  (void)fake_core_bytes("left behind");
  fake::reset();
  EXPECT_TRUE(fake::calls().empty());
  EXPECT_TRUE(fake::argument_bytes("mw_core_is_initialized").empty());
  EXPECT_EQ(fake::counts().buffers_alive, 0);
  EXPECT_EQ(fake::futures_started(), 0);
  status = MwCallStatus{};
  // With the script gone the same call succeeds, which shows that `reset` dropped the answer and
  // not just the records.
  mw_core_is_initialized(mw_core_new(&status), &status);
  EXPECT_EQ(status.code, 0);
}

TEST_F(FakeCore, EightThreadsOfCallsBalance) {
  fake::answer("mw_core_get_note", {.result_bytes = "n", .polls = {1, 0}});
  MwCallStatus status{};
  // This reference keeps the core alive while the threads clone from it; it is freed after they
  // are joined.
  MwCore* core = mw_core_new(&status);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([core] {
      for (int i = 0; i < 25; ++i) {
        // Each thread has its own status, as a shared one would be written from several at once.
        MwCallStatus own{};
        MwFuture* future = mw_core_get_note(mw_core_clone(core, &own), fake_core_bytes("id"));
        PollLog log;
        while (log.poll_once(future, mw_future_poll_buffer) != 0) {
        }
        mw_buffer_free(mw_future_complete_buffer(future, &own), &own);
        mw_future_free_buffer(future);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  mw_core_free(core, &status);
  // 8 threads times 25 rounds make 200 futures, with two polls each for {1, 0}. The cloned
  // references end with their futures, so the one `core_free` is the original's.
  EXPECT_EQ(fake::counts(),
            (fake::Counts{.polls = 400, .completes = 200, .frees = 200, .clones = 200, .core_frees = 1}));
}

using FakeCoreDeathTest = FakeCore;

TEST_F(FakeCoreDeathTest, AMisusedFutureBufferOrHandleAbortsLoudly) {
  // GoogleTest then starts the child by running the test binary again instead of only forking,
  // which matters when other threads, such as the fake's callback thread, may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MwCallStatus status{};
  // The whole sequence sits in the lambda, so it runs in the child and leaves the parent's state
  // alone.
  auto completed_twice = [] {
    MwCallStatus own{};
    MwFuture* future = mw_core_update_note_content(mw_core_new(&own), MwBuffer{}, MwBuffer{});
    PollLog log;
    log.poll_once(future, mw_future_poll_void);
    mw_future_complete_void(future, &own);
    mw_future_complete_void(future, &own);
  };
  EXPECT_DEATH(completed_twice(), "fake core: a future completed twice");
  MwFuture* freed = mw_core_update_note_content(mw_core_new(&status), MwBuffer{}, MwBuffer{});
  mw_future_free_void(freed);
  EXPECT_DEATH(mw_future_free_void(freed), "fake core: a future freed twice");
  // The zero `data` is not dereferenced, because the lookup aborts before a callback is made.
  EXPECT_DEATH(mw_future_poll_void(freed, &PollLog::callback, 0), "fake core: a future used after its free");
  MwFuture* buffer_future = mw_core_get_note(mw_core_new(&status), MwBuffer{});
  EXPECT_DEATH(mw_future_free_void(buffer_future), "fake core: a future handled as another result kind");
  // The abort above happened in the child, so here the future is still live and goes back with its
  // right kind.
  mw_future_free_buffer(buffer_future);
  auto buffer = fake_core_bytes("once");
  mw_buffer_free(buffer, &status);
  // The buffer was passed by value, so this copy still holds the old address and the registry no
  // longer knows it.
  EXPECT_DEATH(mw_buffer_free(buffer, &status), "fake core: a buffer freed twice");
  MwCore* core = mw_core_new(&status);
  mw_core_free(core, &status);
  // The registry still has the handle with no references left, which gives this message and not
  // the one for an unknown handle.
  EXPECT_DEATH(mw_core_clone(core, &status), "fake core: a core handle used after its last free");
}

}  // namespace
