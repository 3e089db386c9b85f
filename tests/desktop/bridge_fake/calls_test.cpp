// The application's calls into the core against a scripted stand-in for
// it: every status a call can end with, the polls of asynchronous calls and
// where they resume, futures completed and freed once on every path, the
// binding check and the fatal stops with their emergency saves.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QThread>

#include <coroutine>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/bridge/async_call.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/bridge/core_call.hpp"
#include "desktop/bridge/core_mock.hpp"
#include "desktop/bridge/recovery.hpp"
#include "desktop/bridge/resumers.hpp"
#include "tests/core/ffi/bytes.hpp"
#include "tests/support/fake_core/fake_core.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::bridge {
namespace {

namespace fake = test::fake_core;
using test::from_hex;

// The bytes of a note the core would answer.
std::string note_bytes(const std::string& id) {
  ffi::FfiNote note;
  note.id = id;
  note.name = "Plan";
  return *Converter<ffi::FfiNote>::lower(note);
}

// The form in which status 1 carries the core's error.
std::string error_bytes(const ffi::FfiError& error) { return *FfiConverterTypeFFIError::lower(error); }

// This thread's calls resume when it pumps, without an event loop.
class PumpedThread {
 public:
  // Installs the resumer for the current thread and remembers the one before it, which the
  // destructor puts back. The object must therefore be destroyed on the thread that made it, and
  // nested ones in reverse order.
  PumpedThread() : previous_(set_thread_resumer(resumer_)) {}
  ~PumpedThread() { set_thread_resumer(previous_); }
  // A copy would put the previous resumer back a second time.
  PumpedThread(const PumpedThread&) = delete;
  PumpedThread& operator=(const PumpedThread&) = delete;
  [[nodiscard]] PumpedResumer& resumer() { return *resumer_; }

 private:
  // Has to stay declared before `previous_`: members are initialised in the order of their
  // declaration, and the constructor hands this pointer over while it initialises the next one.
  std::shared_ptr<PumpedResumer> resumer_ = std::make_shared<PumpedResumer>();
  std::shared_ptr<Resumer> previous_;
};

// Awaits `task`, made on this thread, by pumping the thread's resumer.
template <class T>
T pumped(QCoro::Task<T> task) {
  // The calling thread needs a live PumpedThread, and `task` must have been made under it; any
  // other kind of resumer makes this cast null.
  auto resumer = std::dynamic_pointer_cast<PumpedResumer>(current_resumer());
  EXPECT_NE(resumer, nullptr) << "the thread has no pumped resumer";
  std::optional<T> result;
  // What the coroutine needs comes in as parameters, which its frame keeps, and not as captures,
  // which would stay in the lambda object. The returned task can be dropped, since QCoro starts a
  // coroutine at once and lets it finish without its Task.
  auto capture = [](QCoro::Task<T> awaited, std::optional<T>& out) -> QCoro::Task<void> {
    out.emplace(co_await std::move(awaited));
  }(std::move(task), result);
  // The limit of ten seconds turns a lost resumption into a test failure instead of a run that
  // hangs.
  EXPECT_TRUE(resumer->pump_until([&] { return result.has_value(); }, std::chrono::seconds(10)));
  return std::move(*result);
}

class BridgeCalls : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  void TearDown() override { fake::reset(); }
  PumpedThread pumped_thread_;
};

// A success leaves both errors empty, and a failure fills exactly one of them. expect_outcome()
// relies on this: when `core_error` is empty it reads `binding_error` without a check.
struct StatusCase {
  const char* what;
  fake::Answer answer;
  bool succeeds;
  std::optional<ffi::FfiError> core_error;
  std::optional<BindingInternalError> binding_error;
};

// Status 1 has two rows, because its bytes may fail to read as an error; the failure is then the
// binding's own. Status 2 carries plain text, not a serialised error. Statuses 3 and 5 end in the
// same fault, so cancellation gets no treatment of its own.
std::vector<StatusCase> status_cases() {
  const ffi::FfiError locked{ffi::FfiErrorKind::DatabaseLocked, "held by another process"};
  return {
      {"0: success", {.status = 0}, true, std::nullopt, std::nullopt},
      {"1: the core's error", {.status = 1, .error_bytes = error_bytes(locked)}, false, locked, std::nullopt},
      {"1: an error that does not read", {.status = 1, .error_bytes = from_hex("00 00 00 0D")}, false, std::nullopt,
       BindingInternalError(BindingFault::unexpectedEnumCase)},
      {"2: a panic with its text", {.status = 2, .error_bytes = "index out of range"}, false, std::nullopt,
       BindingInternalError::core_panic("index out of range")},
      {"3: cancelled, which the application never asks for", {.status = 3}, false, std::nullopt,
       BindingInternalError(BindingFault::unexpectedCallStatusCode)},
      {"5: a status no one knows", {.status = 5}, false, std::nullopt,
       BindingInternalError(BindingFault::unexpectedCallStatusCode)},
  };
}

// Takes a pointer, null for a call that succeeded, so that calls with different result types can
// share the check.
void expect_outcome(const StatusCase& c, const CallError* error) {
  SCOPED_TRACE(c.what);
  if (c.succeeds) {
    EXPECT_EQ(error, nullptr);
    return;
  }
  ASSERT_NE(error, nullptr);
  if (c.core_error) {
    ASSERT_NE(error->core_error(), nullptr) << error->description();
    EXPECT_EQ(*error->core_error(), *c.core_error);
  } else {
    ASSERT_NE(error->binding_error(), nullptr) << error->description();
    EXPECT_EQ(*error->binding_error(), *c.binding_error);
  }
}

// One core object serves all the rows, so a failed call must also leave it fit for the next.
TEST_F(BridgeCalls, EveryStatusOfASynchronousCallThatCanFail) {
  MarblewickCore core;
  for (const StatusCase& c : status_cases()) {
    fake::answer("mw_core_clear_error_log", c.answer);
    auto cleared = core.clear_error_log();
    expect_outcome(c, cleared ? nullptr : &cleared.error());
  }
  // A panic without a text still says what happened.
  fake::answer("mw_core_clear_error_log", {.status = 2});
  auto silent = core.clear_error_log();
  ASSERT_FALSE(silent);
  ASSERT_NE(silent.error().binding_error(), nullptr);
  EXPECT_EQ(silent.error().binding_error()->fault(), BindingFault::corePanic);
  EXPECT_FALSE(silent.error().binding_error()->message().empty());
  // Error buffers have to go back as well, including the one whose bytes did not read.
  EXPECT_EQ(fake::counts().buffers_alive, 0);
}

TEST_F(BridgeCalls, EveryStatusOfAnAsynchronousCallThatCanFail) {
  MarblewickCore core;
  for (StatusCase c : status_cases()) {
    // A readable note goes along with the failing statuses too, so a call that looked at the
    // result before the status would wrongly succeed here.
    c.answer.result_bytes = note_bytes("n1");
    fake::answer("mw_core_get_note", c.answer);
    auto note = pumped(core.get_note("n1"));
    expect_outcome(c, note ? nullptr : &note.error());
    if (note) {
      EXPECT_EQ(note->id, "n1");
    }
  }
  // Each call completed once and freed.
  const auto counts = fake::counts();
  // Six rows make six completes and six frees: a failed call owes both just as a successful one
  // does.
  EXPECT_EQ(counts.completes, static_cast<int>(status_cases().size()));
  EXPECT_EQ(counts.frees, static_cast<int>(status_cases().size()));
  EXPECT_EQ(counts.buffers_alive, 0);
}

TEST_F(BridgeCalls, AResultThatDoesNotReadIsABindingError) {
  MarblewickCore core;
  // A whole note with one byte left over. The extra byte makes the result a failure although the
  // note itself could be read.
  fake::answer("mw_core_get_note", {.result_bytes = note_bytes("n1") + "x"});
  auto note = pumped(core.get_note("n1"));
  ASSERT_FALSE(note);
  ASSERT_NE(note.error().binding_error(), nullptr);
  EXPECT_EQ(note.error().binding_error()->fault(), BindingFault::incompleteData);
  EXPECT_EQ(fake::counts().buffers_alive, 0);
}

TEST_F(BridgeCalls, PollsUntilReadyEachUnderANewHandleThenCompletesAndFreesOnce) {
  MarblewickCore core;
  // A 1 asks for another poll and a 0 means ready, so this script takes four polls.
  fake::answer("mw_core_get_note", {.result_bytes = note_bytes("n2"), .polls = {1, 1, 1, 0}});
  auto& map = ContinuationHandleMap::shared();
  // The map's counter is read by inserting an empty continuation and removing it at once, before
  // and after the call. If this one gets 10, the four polls take 11 to 14 and the second probe
  // gets 15, a difference of 5. That holds only while no other thread inserts handles.
  const auto before = map.insert([](std::int8_t) {});
  (void)map.remove(before);
  auto note = pumped(core.get_note("n2"));
  ASSERT_TRUE(note) << note.error().description();
  EXPECT_EQ(calls_waiting_on_core(), 0U) << "nothing waits once the call answered";
  const auto after = map.insert([](std::int8_t) {});
  (void)map.remove(after);
  EXPECT_EQ(after - before, 5U) << "four polls, four consecutive handles";
  const auto counts = fake::counts();
  EXPECT_EQ(counts.polls, 4);
  EXPECT_EQ(counts.completes, 1);
  EXPECT_EQ(counts.frees, 1);
}

TEST_F(BridgeCalls, ACallbackBeforeThePollReturnsResumesNormally) {
  MarblewickCore core;
  // The callback arrives while the poll is still on the stack, the earliest moment possible, and
  // with the script {1, 0} this happens twice in one call.
  fake::answer("mw_core_get_note", {.result_bytes = note_bytes("n3"), .polls = {1, 0},
                                    .callback = fake::Answer::Callback::before_return});
  auto note = pumped(core.get_note("n3"));
  ASSERT_TRUE(note) << note.error().description();
  EXPECT_EQ(note->id, "n3");
}

TEST_F(BridgeCalls, ACallbackFromAnotherThreadResumesOnTheCallersQThread) {
  // The fixture's pumped resumer has to go for this test: QCoro::waitFor runs an event loop, and
  // nobody would pump the resumer meanwhile.
  set_thread_resumer(nullptr);  // Qt's queued resumer, made on first use
  // QCoreApplication keeps a reference to this variable, so it has to be declared first and
  // outlive the application.
  int argc = 0;
  QCoreApplication application(argc, nullptr);
  MarblewickCore core;
  fake::answer("mw_core_get_note", {.result_bytes = note_bytes("n4"), .polls = {1, 0},
                                    .callback = fake::Answer::Callback::other_thread});
  QThread* const caller = QThread::currentThread();
  std::vector<QThread*> resumed_on;
  QCoro::waitFor([](MarblewickCore& core, std::vector<QThread*>& resumed_on) -> QCoro::Task<void> {
    auto note = co_await core.get_note("n4");
    EXPECT_TRUE(note);
    resumed_on.push_back(QThread::currentThread());
  }(core, resumed_on));
  ASSERT_EQ(resumed_on.size(), 1U);
  EXPECT_EQ(resumed_on[0], caller);
}

// A coroutine that is destroyed while it waits, which QCoro's tasks never
// do but another awaiting coroutine may.
struct Abandonable {
  struct promise_type {
    Abandonable get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // Runs the body at once up to its first co_await, so the wait has begun by the time the caller
    // holds the handle.
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Keeps the frame after the body has ended, so that the handle would stay valid for destroy()
    // even then.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  // No destructor releases the frame; whoever holds the handle has to call destroy(), and only
  // once.
  std::coroutine_handle<promise_type> handle;
};

TEST_F(BridgeCalls, AFutureIsCompletedAndFreedEvenWhenItsWaiterIsGone) {
  PumpedResumer& resumer = pumped_thread_.resumer();
  {
    MarblewickCore core;
    fake::answer("mw_core_get_note", {.result_bytes = note_bytes("n5"), .polls = {1, 1, 0}});
    auto name = ArgumentBuffer::text("n5");
    // The future is started by hand, because the task that get_note() returns could not be
    // destroyed midway. The call gets its own clone of the core pointer.
    MwFuture* future = mw_core_get_note(core.clone_pointer(), name->release());
    // The record takes charge of the future: the test itself neither completes nor frees it.
    auto record = std::make_shared<detail::FutureRecord<BufferFuture>>(future, current_resumer());
    auto waiting = [](std::shared_ptr<detail::FutureRecord<BufferFuture>> record) -> Abandonable {
      co_await detail::NextPoll<BufferFuture>(record);
      ADD_FAILURE() << "an abandoned wait resumed";
    }(record);
    EXPECT_EQ(calls_waiting_on_core(), 1U);
    waiting.handle.destroy();
    EXPECT_EQ(calls_waiting_on_core(), 0U) << "a destroyed waiter no longer counts";
    // The waiter went first, and with this the test gives up its own reference too. What is left
    // of the polling has to be carried on by the record's own continuation, for which the test
    // merely pumps.
    record.reset();
    EXPECT_TRUE(resumer.pump_until([] { return fake::counts().frees == 1; }));
  }
  // Read after the block has destroyed `core`, so a zero in `cores_alive` shows that the future's
  // clone was released as well.
  const auto counts = fake::counts();
  // The script {1, 1, 0} was run to its end although the waiter left during the first wait.
  EXPECT_EQ(counts.polls, 3);
  EXPECT_EQ(counts.completes, 1);
  EXPECT_EQ(counts.frees, 1);
  EXPECT_EQ(counts.buffers_alive, 0) << "the result no one waited for went back";
  EXPECT_EQ(counts.cores_alive, 0);
}

TEST_F(BridgeCalls, TheCoreObjectOutlivesItsHolderWhileACallRuns) {
  PumpedResumer& resumer = pumped_thread_.resumer();
  fake::answer("mw_core_get_note", {.result_bytes = note_bytes("n6"), .polls = {1, 0}});
  std::optional<CoreResult<ffi::FfiNote>> result;
  {
    auto core = std::make_unique<MarblewickCore>();
    auto capture = [](QCoro::Task<CoreResult<ffi::FfiNote>> call,
                      std::optional<CoreResult<ffi::FfiNote>>& out) -> QCoro::Task<void> {
      out.emplace(co_await std::move(call));
    }(core->get_note("n6"), result);
    // Drops the holder in the middle of the call: nothing has been pumped since it began, so the
    // result cannot be there yet.
    core.reset();
    EXPECT_EQ(fake::counts().cores_alive, 1) << "the running call holds the core object";
    EXPECT_EQ(calls_waiting_on_core(), 1U);
    EXPECT_TRUE(resumer.pump_until([&] { return result.has_value(); }));
    EXPECT_EQ(calls_waiting_on_core(), 0U);
  }
  ASSERT_TRUE(*result);
  // The count reaches zero only after the call has ended, so the reference held by the call was
  // the last.
  EXPECT_EQ(fake::counts().cores_alive, 0);
}

TEST_F(BridgeCalls, EightThreadsCallAtOnce) {
  MarblewickCore core;
  fake::answer("mw_core_get_note", {.result_bytes = note_bytes("n7"), .polls = {1, 0}});
  constexpr int threads = 8;
  constexpr int each = 25;
  // One element for each thread, so the threads write to separate places and need no lock.
  std::vector<int> succeeded(threads, 0);
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&core, &succeeded, t] {
      // The resumer is set for one thread at a time and a call resumes where it was made, so each
      // thread needs its own; the fixture's serves only the main thread.
      PumpedThread pumping;
      for (int i = 0; i < each; ++i) {
        auto note = pumped(core.get_note("n7"));
        if (note && note->id == "n7") ++succeeded[t];
      }
    });
  }
  for (auto& caller : callers) caller.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(succeeded[t], each) << t;
  const auto counts = fake::counts();
  // 8 threads with 25 calls each make 200 completes and 200 frees, counted only after all threads
  // have been joined.
  EXPECT_EQ(counts.completes, threads * each);
  EXPECT_EQ(counts.frees, threads * each);
  EXPECT_EQ(counts.buffers_alive, 0);
}

TEST_F(BridgeCalls, FreeFunctionsLowerTheirArgumentsAndLiftTheirResults) {
  fake::answer("mw_check_hotkey_conflict", {.result_bytes = from_hex("00")});
  auto conflict = check_hotkey_conflict("Space", {});
  EXPECT_EQ(conflict, std::optional<std::string>());
  const auto arguments = fake::argument_bytes("mw_check_hotkey_conflict");
  ASSERT_EQ(arguments.size(), 2U);
  EXPECT_EQ(arguments[0], "Space");
  EXPECT_EQ(arguments[1], from_hex("00 00 00 00")) << "an empty modifier list is a zero count";

  fake::answer("mw_get_model_download_progress", {.result_bytes = from_hex("00")});
  EXPECT_FALSE(get_model_download_progress());
  EXPECT_EQ(fake::counts().buffers_alive, 0);
}

TEST_F(BridgeCalls, AnObjectWithoutAHandleReleasesNothing) {
  { MarblewickCore none{NoPointer{}}; }
  // A destructor that passed the missing handle on to the core would be counted here.
  EXPECT_EQ(fake::counts().core_frees, 0);
  EXPECT_TRUE(fake::calls().empty());
}

// ---- the stops ------------------------------------------------------------------

class BridgeCallsDeathTest : public BridgeCalls {
 protected:
  void SetUp() override {
    // In this style gtest starts the test program anew for the dying child, which then runs the
    // test from its beginning, instead of forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BridgeCalls::SetUp();
  }
};

// is_initialized() returns a plain bool, so even an ordinary core error has nowhere to go and ends
// the process. The pattern is matched against what the child wrote to stderr, which has to name
// the call.
TEST_F(BridgeCallsDeathTest, AFailureWhereThereIsNoErrorChannelStops) {
  EXPECT_DEATH(
      {
        MarblewickCore core;
        fake::answer("mw_core_is_initialized", {.status = 1, .error_bytes = error_bytes({})});
        (void)core.is_initialized();
      },
      "mw_core_is_initialized");
}

TEST_F(BridgeCallsDeathTest, APanicWithoutAnErrorChannelSavesTheUnsavedTextFirst) {
  // The dying child runs this test again from its start, so the folder it
  // writes into has a name both processes know.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "marblewick-bridge-emergency-save";
  // Clears what an earlier run may have left, so that a file found below comes from this run. The
  // child passes this line too, before it saves.
  std::filesystem::remove_all(config);
  EXPECT_DEATH(
      {
        add_emergency_save([&] { (void)save_recovery_text(config, "draft.md", "text not saved yet"); });
        MarblewickCore core;
        fake::answer("mw_core_is_initialized", {.status = 2, .error_bytes = "lock poisoned"});
        (void)core.is_initialized();
      },
      "lock poisoned");
  // Only the parent gets this far, and it has saved nothing itself, so the file must have been
  // written by the dying child.
  const auto saved = config / "recovery" / "draft.md";
  ASSERT_TRUE(std::filesystem::exists(saved));
  struct stat info {};
  ASSERT_EQ(::stat(saved.c_str(), &info), 0);
  // The mask drops the file type, which st_mode also holds. What remains must be reading and
  // writing for the owner and nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "text not saved yet");
  std::filesystem::remove_all(config);
}

TEST_F(BridgeCallsDeathTest, AMismatchedCoreStopsAtTheFirstCallWithTheCleanRebuildMessage) {
  // The contract version is reported before any checksum.
  EXPECT_DEATH(
      {
        fake::set_contract_version(99);
        fake::set_checksum("mw_check_hotkey_conflict", 1);
        initialize_runtime();
      },
      "contract version.*clean the build and rebuild");
  EXPECT_DEATH(
      {
        fake::set_checksum("mw_check_hotkey_conflict", 1);
        initialize_runtime();
      },
      "checksum of mw_check_hotkey_conflict.*clean the build and rebuild");
  // Nothing reached the core before the stop; a buffer is a call too.
  EXPECT_DEATH(
      {
        fake::set_checksum("mw_core_get_note", 1);
        (void)ArgumentBuffer::text("x");
      },
      "checksum of mw_core_get_note");
}

TEST_F(BridgeCallsDeathTest, ABlockingCallOnTheGuiThreadStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "only debug builds stop there";
#else
  // Creating the application makes the child's current thread the GUI thread, and that is what the
  // call objects to. The message has to name the variant that may be called there.
  EXPECT_DEATH(
      {
        int argc = 0;
        QCoreApplication application(argc, nullptr);
        MarblewickCore core;
        (void)core.is_initialized();
      },
      "is_initialized_in_worker");
#endif
}

// View models are tested against the protocol's mock.
TEST(BridgeCoreMock, StandsInForTheCoreThroughTheProtocol) {
  StrictMarblewickCore mock;
  // Expectations have to be set on the mock itself, before the first call goes through the
  // protocol.
  EXPECT_CALL(mock, is_initialized()).WillOnce(::testing::Return(true));
  EXPECT_CALL(mock, get_pending_sync_count()).WillOnce(::testing::Return(3U));
  MarblewickCoreProtocol& core = mock;
  EXPECT_TRUE(core.is_initialized());
  EXPECT_EQ(core.get_pending_sync_count(), 3U);
}

}  // namespace
}  // namespace mw::bridge
