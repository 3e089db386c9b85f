/*
 * Exercises the C boundary from the caller's side: wire bytes, argument reading, synchronous
 * entries, object handles and futures. Arguments go in as core buffers and are read by the
 * abi::lift functions. Outcomes come back through an MwCallStatus: code 0 is a value, 1 an
 * FfiError in wire form, 2 a plain message such as a thrown exception's, and 3 a cancelled future.
 * A future is polled until its callback answers 0, then completed, then freed. Buffers and handle
 * references are released by hand unless an abi::OwnedBuffer or abi::take_core has taken them
 * over.
 */
#include "core/ffi/abi.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ffi/golden.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/records.hpp"
#include "tests/core/ffi/bytes.hpp"
#include "tests/core/ffi/polling.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::ffi {
namespace {

using test::answered;
using test::from_hex;
using test::hex_of;

// The caller owns the result and here hands it to an abi::OwnedBuffer. The length is narrowed to a
// signed 32-bit count, so the input must stay below 2 GiB.
MwBuffer buffer_from(std::string_view bytes) {
  MwCallStatus status{};
  MwBuffer buffer = mw_buffer_from_bytes(
      MwForeignBytes{static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const std::uint8_t*>(bytes.data())},
      &status);
  EXPECT_EQ(status.code, 0);
  return buffer;
}

// Brings hex_of's output to the form the golden values use, lower case without spaces: "00 0C"
// becomes "000c".
std::string compact(std::string_view hex) {
  std::string out;
  for (const char c : hex) {
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a plain char can hold.
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

TEST(GoldenBytes, EveryValueWritesItsBytesAndReadsBack) {
  for (const auto& golden : golden::cases()) {
    SCOPED_TRACE(golden.name);
    const golden::Outcome outcome = golden.run();
    // Asserted rather than expected, because the next check dereferences the result.
    ASSERT_TRUE(outcome.written) << outcome.written.error();
    EXPECT_EQ(compact(hex_of(*outcome.written)), golden.hex);
    EXPECT_TRUE(outcome.reads_back);
  }
}

// The error buffers the application reads, by variant.
TEST(GoldenBytes, ErrorsCarryTheirMessageOnlyWhereTheVariantHasOne) {
  auto written = [](const FfiError& error) {
    WireWriter writer;
    EXPECT_TRUE(error.write(writer));
    return hex_of(writer.bytes());
  };
  EXPECT_EQ(written(FfiError::not_initialized()), "00 00 00 08");
  // The variant number comes first as four big-endian bytes, then the message as a four-byte
  // length and its text. An empty message still writes its zero length, unlike a variant that has
  // no message; "not found: x" is 12 bytes, hence 0C.
  EXPECT_EQ(written({FfiErrorKind::NotFound, {}}), "00 00 00 01 00 00 00 00");
  EXPECT_EQ(written({FfiErrorKind::NotFound, "not found: x"}),
            "00 00 00 01 00 00 00 0C 6E 6F 74 20 66 6F 75 6E 64 3A 20 78");
  EXPECT_EQ(written({FfiErrorKind::IoError, "io error: gone"}),
            "00 00 00 02 00 00 00 0E 69 6F 20 65 72 72 6F 72 3A 20 67 6F 6E 65");
}

// Argument buffers the boundary never sends: each is refused with its
// reason, named after the argument, and the buffer is freed all the same.
TEST(Arguments, WhatCannotBeReadIsRefusedByName) {
  // A note with every optional absent, then broken at one place.
  const std::string note = *write_whole(FfiNote{.id = "n", .name = "a"});
  // With content_hash absent, its tag is the record's last byte and the flag sits just before it,
  // at size - 2. Giving the note a content hash, or adding a field at the end of the record, would
  // shift both places.
  std::string flag_two = note;
  flag_two[flag_two.size() - 2] = 2;  // sync_enabled
  std::string tag_two = note;
  tag_two.back() = 2;  // content_hash's tag
  // The refusals carry counts that follow from the bytes: one appended zero leaves 1 over, and a
  // declared length of 10 with only 61 behind it needs 10 and has 1.
  const struct {
    const char* what;
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {"a flag of 2", flag_two, "Failed to convert arg 'note': unexpected byte for Boolean"},
      {"an optional tag of 2", tag_two, "Failed to convert arg 'note': unexpected tag byte for Option"},
      {"one byte too many", note + '\0', "Failed to convert arg 'note': junk data left in buffer after lifting (count: 1)"},
      {"a text longer than the buffer", from_hex("00 00 00 0A 61"),
       "Failed to convert arg 'note': not enough bytes in buffer (need 10, 1 left)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const abi::OwnedBuffer buffer(buffer_from(c.bytes));
    try {
      (void)abi::lift<FfiNote>("note", buffer);
      ADD_FAILURE() << "read";
    } catch (const abi::ArgumentError& refused) {
      EXPECT_EQ(refused.what(), c.refusal);
    }
  }
  // The unbroken note still reads, so the refusals above come from the changed bytes and not from
  // the base record.
  const abi::OwnedBuffer whole(buffer_from(note));
  EXPECT_EQ(abi::lift<FfiNote>("note", whole).name, "a");
}

TEST(Arguments, WholeTextsAndFlagsAreCheckedToo) {
  // A text that is a whole argument is just its bytes, with no length in front, unlike a text
  // inside a record.
  const abi::OwnedBuffer text(buffer_from("caf\xc3\xa9"));
  EXPECT_EQ(abi::lift<std::string>("name", text), "caf\xc3\xa9");
  // C3 opens a two-byte UTF-8 sequence that the buffer ends without completing.
  const abi::OwnedBuffer broken(buffer_from("caf\xc3"));
  EXPECT_THROW((void)abi::lift<std::string>("name", broken), abi::ArgumentError);
  EXPECT_TRUE(abi::lift_flag("pinned", 1));
  try {
    (void)abi::lift_flag("pinned", 2);
    ADD_FAILURE() << "read";
  } catch (const abi::ArgumentError& refused) {
    EXPECT_STREQ(refused.what(), "Failed to convert arg 'pinned': unexpected byte for Boolean");
  }
}

TEST(Arguments, ASecretIsWipedFromItsBufferOnceRead) {
  abi::OwnedBuffer buffer(buffer_from("hunter22"), abi::Secret::yes);
  const SecretBytes secret = abi::lift_secret("password", buffer);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()), "hunter22");
  // The buffer keeps its length of 8 but holds zeros, while the secret still reads in full, so the
  // secret has its own storage.
  EXPECT_EQ(buffer.bytes(), std::string(8, '\0'));
}

TEST(SyncEntries, AValueAnErrorAndAThrowEachEndTheirOwnWay) {
  MwCallStatus status{};
  MwBuffer value = abi::sync_call<std::string>(&status, [] { return std::expected<std::string, FfiError>("hi"); });
  EXPECT_EQ(value.len, 2U);
  EXPECT_EQ(status.code, 0);
  abi::release(value);

  MwBuffer none = abi::sync_call<std::string>(
      &status, [] { return std::expected<std::string, FfiError>(std::unexpected(FfiError::not_initialized())); });
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(hex_of(abi::bytes_of(status.error_buf)), "00 00 00 08");
  abi::release(status.error_buf);

  status = {};
  // A failed bool call returns 0, the same as false, so only the status code tells them apart.
  EXPECT_EQ(abi::sync_call<bool>(&status, []() -> bool { throw std::runtime_error("disk on fire"); }), 0);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(abi::bytes_of(status.error_buf), "disk on fire");
  abi::release(status.error_buf);
}

class Handles : public ::testing::Test {
 protected:
  // Must stay declared before core_, whose initialiser uses it.
  test::TempDir dir_;
  // Holds the first reference. The fixture has no teardown for it, so each test frees it itself.
  MwCore* core_ = abi::new_handle(MarblewickCore::make(test::user_paths(dir_ / "home", dir_ / "config")));

  // Drives a future through the C functions to its status, as the
  // application does.
  static MwCallStatus finish(MwFuture* future, std::string* bytes = nullptr) {
    for (;;) {
      // A promise can be set only once, so every poll gets a new one. Waiting on code also keeps
      // answer alive until the callback has used it.
      std::promise<std::int8_t> answer;
      auto code = answer.get_future();
      mw_future_poll_buffer(future, answered, reinterpret_cast<std::uint64_t>(&answer));
      if (code.get() == 0) break;
    }
    MwCallStatus status{};
    MwBuffer result = mw_future_complete_buffer(future, &status);
    // The bytes are copied out before the buffers that hold them are released.
    if (bytes != nullptr) *bytes = std::string(abi::bytes_of(status.code == 0 ? result : status.error_buf));
    abi::release(result);
    abi::release(status.error_buf);
    mw_future_free_buffer(future);
    // The error buffer is already released here, so callers may use only the code.
    return status;
  }
};

TEST_F(Handles, EveryEntryTakesOverTheReferenceItIsGiven) {
  MwCallStatus status{};
  // A weak pointer adds no owner, so its expiry shows that the last free really destroyed the
  // object.
  std::weak_ptr<MarblewickCore> watch = core_->core;
  EXPECT_EQ(mw_core_is_initialized(mw_core_clone(core_, &status), &status), 0);
  EXPECT_EQ(mw_core_get_pending_sync_count(mw_core_clone(core_, &status), &status), 0U);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(core_->references.load(), 1U);
  mw_core_free(core_, &status);
  EXPECT_TRUE(watch.expired());
}

TEST_F(Handles, ANullHandleIsRefusedNotFollowed) {
  MwCallStatus status{};
  EXPECT_EQ(mw_core_is_initialized(nullptr, &status), 0);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(abi::bytes_of(status.error_buf), "the core object handle is null");
  abi::release(status.error_buf);
  // The refused call had no reference to consume, so the fixture's own is still there to free.
  mw_core_free(core_, &status);
}

TEST_F(Handles, AFutureOutlivesTheApplicationsHandle) {
  MwCallStatus status{};
  // The call gets a reference of its own, which take_core takes over, so the object survives the
  // free of core_ below.
  MwCore* call_reference = mw_core_clone(core_, &status);
  MwFuture* future = abi::async_call([&] { return abi::take_core(call_reference)->notebook_call({}); });
  mw_core_free(core_, &status);
  std::string bytes;
  EXPECT_EQ(finish(future, &bytes).code, 1);  // no notebook is open
  EXPECT_EQ(hex_of(bytes), "00 00 00 08");
}

TEST_F(Handles, AnArgumentAnAsynchronousEntryCannotReadFailsItsFuture) {
  MwCallStatus status{};
  const std::string one_byte_short = *write_whole(FfiTag{.id = "t", .name = "x"});
  abi::OwnedBuffer tag(buffer_from(one_byte_short.substr(0, one_byte_short.size() - 1)));
  MwCore* call_reference = mw_core_clone(core_, &status);
  std::atomic<bool> ran = false;
  MwFuture* future = abi::async_call([&] {
    // Taken before the argument is read, so that when lift throws, unwinding gives the reference
    // back. In the other order the count checked at the end would stay at 2.
    auto self = abi::take_core(call_reference);
    auto value = abi::lift<FfiTag>("tag", tag);
    ran = true;
    return self->notebook_call({});
  });
  std::string text;
  EXPECT_EQ(finish(future, &text).code, 2);
  EXPECT_EQ(text, "Failed to convert arg 'tag': not enough bytes in buffer (need 1, 0 left)");
  EXPECT_FALSE(ran);
  EXPECT_EQ(core_->references.load(), 1U);
  mw_core_free(core_, &status);
}

TEST(CFutures, CancelledBeforeItRanItAnswersThreeAndNeverRuns) {
  std::promise<void> release;
  auto held = release.get_future().share();
  // One store lane: the first call holds it while the second waits.
  auto lane = std::make_shared<StoreLane>();
  auto* first = new MwFuture{CoreFuture::make(lane, [held] {
    held.wait();
    return CallOutcome{};
  })};
  std::atomic<bool> second_ran = false;
  auto* second = new MwFuture{CoreFuture::make(lane, [&] {
    second_ran = true;
    return CallOutcome{};
  })};
  std::promise<std::int8_t> first_answer;
  std::promise<std::int8_t> second_answer;
  // The first is made and polled ahead of the second, so its body holds the lane and the second is
  // still waiting when it is cancelled.
  mw_future_poll_void(first, answered, reinterpret_cast<std::uint64_t>(&first_answer));
  mw_future_poll_void(second, answered, reinterpret_cast<std::uint64_t>(&second_answer));
  mw_future_cancel_void(second);
  // Cancelling answers the waiting poll with 0, ready, although the lane is still held; completion
  // then reports the cancellation.
  EXPECT_EQ(second_answer.get_future().get(), 0);
  MwCallStatus status{};
  mw_future_complete_void(second, &status);
  EXPECT_EQ(status.code, 3);
  mw_future_free_void(second);

  // Released only after the second future is cancelled, completed and freed, so its body had no
  // chance to run before that.
  release.set_value();
  EXPECT_EQ(first_answer.get_future().get(), 0);
  status = {};
  mw_future_complete_void(first, &status);
  EXPECT_EQ(status.code, 0);
  mw_future_free_void(first);
  EXPECT_FALSE(second_ran);
}

TEST(CFutures, FreedUnpolledItRunsNothing) {
  std::atomic<bool> ran = false;
  mw_future_free_i64(new MwFuture{CoreFuture::make(worker_pool(), [&] {
    ran = true;
    return CallOutcome{};
  })});
  // Anything posted after it has run once this one has.
  auto after = CoreFuture::make(worker_pool(), [] { return CallOutcome{}; });
  (void)test::run_to_end(*after);
  EXPECT_FALSE(ran);
}

TEST(CFutures, ScalarsAndAThrowComeBackThroughTheirKind) {
  auto run = [](Body body) { return new MwFuture{CoreFuture::make(worker_pool(), std::move(body))}; };
  // Every future here is polled through the i64 entry, whatever it carries; completing and freeing
  // go by the kind of the value. There is no loop, so the first answer must already be 0.
  auto drive = [](MwFuture* future) {
    std::promise<std::int8_t> answer;
    mw_future_poll_i64(future, answered, reinterpret_cast<std::uint64_t>(&answer));
    return answer.get_future().get();
  };
  MwFuture* number = run([] { return outcome_of(std::expected<std::int64_t, FfiError>(-7)); });
  ASSERT_EQ(drive(number), 0);
  MwCallStatus status{};
  EXPECT_EQ(mw_future_complete_i64(number, &status), -7);
  EXPECT_EQ(status.code, 0);
  mw_future_free_i64(number);

  MwFuture* flag = run([] { return outcome_of(std::expected<bool, FfiError>(true)); });
  ASSERT_EQ(drive(flag), 0);
  EXPECT_EQ(mw_future_complete_i8(flag, &status), 1);
  mw_future_free_i8(flag);

  // The return type is spelled out because a lambda that only throws would otherwise be deduced to
  // return void.
  MwFuture* thrown = run([]() -> CallOutcome { throw std::runtime_error("the disk went away"); });
  ASSERT_EQ(drive(thrown), 0);
  (void)mw_future_complete_buffer(thrown, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(abi::bytes_of(status.error_buf), "the disk went away");
  abi::release(status.error_buf);
  mw_future_free_buffer(thrown);
}

// Eight application threads at once on one object: every call answered,
// in order per object, and the handle's count back where it started.
TEST_F(Handles, EightThreadsCallingAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> answered_calls = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        MwCallStatus status{};
        // Each call consumes a reference, so each needs its own clone, two per round.
        MwCore* reference = mw_core_clone(core_, &status);
        MwFuture* future = abi::async_call([&] { return abi::take_core(reference)->notebook_call({}); });
        // No notebook is open, so code 1 is the expected answer: 8 threads of 25 rounds give 200.
        if (finish(future).code == 1) ++answered_calls;
        (void)mw_core_is_initialized(mw_core_clone(core_, &status), &status);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered_calls.load(), 200);
  EXPECT_EQ(core_->references.load(), 1U);
  MwCallStatus status{};
  mw_core_free(core_, &status);
}

}  // namespace
}  // namespace mw::ffi
