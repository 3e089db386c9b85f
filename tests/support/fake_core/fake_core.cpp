/*
 * Scripts and recorded calls live in one process-wide state behind a mutex, next to the registry
 * of handles, futures and buffers that have crossed. An entry call records its name and arguments,
 * frees the argument buffers and copies the scripted answer. A sync entry delivers that copy at
 * once, while an async one stores it in a future that polling and completing read later, so a
 * script must be set before the call it is meant for. Poll callbacks run outside the lock, by
 * default on a separate thread, and `reset` drains that thread before it clears the rest. A
 * misused pointer is looked up before it is touched and ends the process.
 */
#include "tests/support/fake_core/fake_core.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using mw::test::fake_core::Answer;
using mw::test::fake_core::entries::FutureKind;

// The handle and the future are only addresses to the tests; what they stand
// for lives in the fake's registry, which keeps them after their last free so
// that a later use is reported instead of reading freed memory.
struct MwCore {
  // The creator's own reference. A clone adds one; a sync method, a future's free or `core_free`
  // drops one, so new, clone and one sync call go 1, 2, 1.
  std::uint64_t references = 1;
};

struct MwFuture {
  std::string c_name;
  FutureKind kind = FutureKind::nothing;
  // Copied when the future starts, so a later `answer` for the same function leaves this future as
  // it was.
  Answer answer;
  // Counts polls past the end of the script too; `next_poll_code` clamps it.
  std::size_t polls_answered = 0;
  bool run = false;
  // Set once a poll has answered 0; completing earlier than that is a failure unless the future
  // was cancelled.
  bool ready = false;
  bool cancelled = false;
  bool completed = false;
  // The entry stays in the registry with this set, which is how a second free is told from an
  // unknown pointer.
  bool freed = false;
  // The core object's reference the call was given, held until the free,
  // as the real core's futures hold theirs.
  MwCore* core = nullptr;
};

namespace mw::test::fake_core {

namespace {

// Views need not end in a zero byte, so they are printed with an explicit length, which printf
// takes as an int.
[[noreturn]] void fake_core_misuse(std::string_view what, std::string_view name = {}) {
  std::fprintf(stderr, "fake core: %.*s%s%.*s\n", static_cast<int>(what.size()), what.data(), name.empty() ? "" : ": ",
               static_cast<int>(name.size()), name.data());
  // No destructors run on abort, so it does not matter that callers still hold the state's mutex.
  std::abort();
}

// Holds copies of what the poll was given and no pointer to the future, so the future may be freed
// before its callback runs.
struct PendingCallback {
  MwPollCallback callback = nullptr;
  std::uint64_t data = 0;
  std::int8_t code = 0;
};

// Calls back the polls answered "after return", in order, on a thread of its
// own that starts with the first of them and is joined at exit.
class FakeCallbackThread {
 public:
  FakeCallbackThread() = default;
  FakeCallbackThread(const FakeCallbackThread&) = delete;
  FakeCallbackThread& operator=(const FakeCallbackThread&) = delete;
  // `run` leaves only once the queue is empty, so callbacks already posted are still made before
  // the join returns.
  ~FakeCallbackThread() {
    {
      // Set under the lock, or the thread could test its condition, miss the notification and
      // sleep for good.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Without a single post there is no thread to join.
    if (thread_.joinable()) thread_.join();
  }

  void post(PendingCallback pending) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(pending);
      // Started under the lock so that two first posts cannot both create a thread; the new one
      // waits for the mutex until this block ends.
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
  }

  // Waits until every callback posted so far has returned.
  void drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, as a callback is popped before it runs. A callback on this
    // thread must not drain, and so must not call `reset`: it would wait for itself.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  // Holds the lock throughout except while a callback runs.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Waking with nothing queued means the thread is stopping.
      if (queue_.empty()) return;
      const auto pending = queue_.front();
      queue_.pop_front();
      // Set under the same lock as the pop, so `drain` cannot see an empty queue while the
      // callback is still to come.
      busy_ = true;
      // Released because the callback may poll again, and that poll's `post` needs this mutex.
      lock.unlock();
      pending.callback(pending.data, pending.code);
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<PendingCallback> queue_;  // guarded by mutex_
  bool busy_ = false;                  // guarded by mutex_
  bool stopping_ = false;              // guarded by mutex_
  std::thread thread_;
};

// The mutex guards the members below it except the callback thread, which has a lock of its own.
struct FakeCoreState {
  std::mutex mutex;
  // `std::less<>` allows lookups by string_view without building a string.
  std::map<std::string, Answer, std::less<>> answers;
  std::map<std::string, std::uint16_t, std::less<>> checksums;
  std::optional<std::uint32_t> contract_version;
  std::vector<std::string> calls;
  // Keeps the arguments of the latest call per function; an earlier call's are replaced.
  std::map<std::string, std::vector<std::string>, std::less<>> buffer_arguments;
  std::map<std::string, std::vector<std::int64_t>, std::less<>> plain_arguments;
  // Owning the objects until `reset` keeps their addresses from being reused, so a stale pointer
  // cannot pass for a newer handle. The same holds for futures.
  std::unordered_map<const MwCore*, std::unique_ptr<MwCore>> handles;
  std::unordered_map<const MwFuture*, std::unique_ptr<MwFuture>> futures;
  // Live buffers only: a freed one is erased, and malloc may hand out its address again.
  std::unordered_set<const std::uint8_t*> buffers;
  Counts counts;
  int futures_started = 0;
  int futures_run = 0;
  // Last, so that it is joined before the rest goes.
  FakeCallbackThread callback_thread;
};

// Built on first use, which the language makes thread-safe, and destroyed at exit.
FakeCoreState& fake_core_state() {
  static FakeCoreState state;
  return state;
}

// The helpers that take the state expect its mutex to be held.

MwBuffer hand_out_buffer(FakeCoreState& state, std::string_view bytes) {
  // Empty content has a null pointer and is not counted, so giving it back changes nothing either.
  if (bytes.empty()) return MwBuffer{0, 0, nullptr};
  // Paired with the `std::free` in `take_back_buffer` and in `reset`.
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr) fake_core_misuse("out of memory");
  std::memcpy(data, bytes.data(), bytes.size());
  state.buffers.insert(data);
  ++state.counts.buffers_alive;
  return MwBuffer{bytes.size(), bytes.size(), data};
}

void take_back_buffer(FakeCoreState& state, MwBuffer buffer) {
  if (buffer.data == nullptr) return;
  // Erased before the memory is freed, so a second free aborts here with a reason and does not
  // reach `std::free`.
  if (state.buffers.erase(buffer.data) == 0) fake_core_misuse("a buffer freed twice, or one the fake never handed out");
  --state.counts.buffers_alive;
  std::free(buffer.data);
}

void fill_status(FakeCoreState& state, MwCallStatus* status, std::int8_t code, std::string_view error_bytes) {
  // As the real core: a success leaves the status as the caller set it.
  if (status == nullptr || code == 0) return;
  status->code = code;
  // Code 3, a cancelled call, carries no error bytes. An error buffer counts as alive until the
  // caller frees it, and whatever `error_buf` held before is overwritten without being freed.
  status->error_buf = code == 3 ? MwBuffer{0, 0, nullptr} : hand_out_buffer(state, error_bytes);
}

constexpr std::string_view null_handle_text = "the core object handle is null";

// Searches by address and reads the object only once it is found. The reference stays valid until
// `reset`, since the map owns the object on the heap.
MwCore& known_handle(FakeCoreState& state, MwCore* core, std::string_view use) {
  const auto found = state.handles.find(core);
  if (found == state.handles.end()) fake_core_misuse("a core handle the fake never handed out", use);
  if (found->second->references == 0) fake_core_misuse("a core handle used after its last free", use);
  return *found->second;
}

void release_reference(FakeCoreState& state, MwCore& handle) {
  // The count of live cores falls only when the last reference goes; the registry entry stays.
  if (--handle.references == 0) --state.counts.cores_alive;
}

// Records the call and takes its arguments over; the answer it is to give,
// or for a method on a null handle the failure the real core reports.
Answer begin_entry(FakeCoreState& state, entries::Entry entry, std::initializer_list<MwBuffer> buffers,
                   std::initializer_list<std::int64_t> plains, MwCore** held = nullptr) {
  // Recorded before the handle is checked, so a call on a null handle is listed too.
  state.calls.emplace_back(entry.c_name);
  std::vector<std::string> bytes;
  for (const auto& buffer : buffers) {
    bytes.emplace_back(buffer.data == nullptr ? std::string{}
                                              : std::string(reinterpret_cast<const char*>(buffer.data), buffer.len));
    // Freed before the handle check, so a call that fails on a null handle has still consumed its
    // arguments.
    take_back_buffer(state, buffer);
  }
  state.buffer_arguments.insert_or_assign(std::string(entry.c_name), std::move(bytes));
  state.plain_arguments.insert_or_assign(std::string(entry.c_name), std::vector<std::int64_t>(plains));
  if (entry.on_core) {
    // For an async entry this answer goes into the future: its default script polls 0 at once, and
    // completing then reports status 2.
    if (entry.core == nullptr) return Answer{.status = 2, .error_bytes = std::string(null_handle_text)};
    MwCore& handle = known_handle(state, entry.core, entry.c_name);
    if (held != nullptr) {
      *held = entry.core;
    } else {
      // A sync call ends its reference here, even if its scripted status is a failure. An async
      // caller passes `held` and keeps the reference until the future's free.
      release_reference(state, handle);
    }
  }
  const auto scripted = state.answers.find(entry.c_name);
  // Returns a copy; an unscripted function succeeds with empty or zero results.
  return scripted == state.answers.end() ? Answer{} : scripted->second;
}

enum class SyncResult { plain, buffer };

// A sync entry's status filled from its answer, and on success its result
// (a buffer handed out only for a buffer result).
entries::Completion answer_sync_entry(entries::Entry entry, std::initializer_list<MwBuffer> buffers,
                                      std::initializer_list<std::int64_t> plains, MwCallStatus* status,
                                      SyncResult result) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  // Comes before the status is looked at, because a failing call takes its arguments and reference
  // as well.
  const auto scripted = begin_entry(state, entry, buffers, plains);
  fill_status(state, status, scripted.status, scripted.error_bytes);
  // A failure drops the scripted result: status 2 with `plain_result` 1 returns 0.
  if (scripted.status != 0) return {};
  return {result == SyncResult::buffer ? hand_out_buffer(state, scripted.result_bytes) : MwBuffer{0, 0, nullptr},
          scripted.plain_result};
}

// The checks go from unknown, to freed, to wrong kind, so the message names the first that
// applies. The caller's pointer is not read before it is found.
MwFuture& known_future(FakeCoreState& state, MwFuture* future, FutureKind kind, std::string_view use) {
  const auto found = state.futures.find(future);
  if (found == state.futures.end()) fake_core_misuse("a future the fake never made", use);
  auto& known = *found->second;
  if (known.freed) {
    fake_core_misuse(use == "free" ? "a future freed twice" : "a future used after its free",
                     std::string(use) + " of " + known.c_name);
  }
  if (known.kind != kind)
    fake_core_misuse("a future handled as another result kind", std::string(use) + " of " + known.c_name);
  return known;
}

enum class Giving { cancel, free };

// A future cancelled, or freed (which cancels one not completed, as the real
// core does).
void give_up_future(MwFuture* future, FutureKind kind, Giving giving) {
  // Giving up a null future does nothing and is not counted.
  if (future == nullptr) return;
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  auto& given_up = known_future(state, future, kind, giving == Giving::free ? "free" : "cancel");
  // The conditional yields the counter itself, so the increment lands on the chosen one. A free
  // that also cancels adds to `frees` alone.
  ++(giving == Giving::free ? state.counts.frees : state.counts.cancels);
  if (!given_up.completed) given_up.cancelled = true;
  if (giving == Giving::free) {
    given_up.freed = true;
    // Emptied as it is released, so the reference goes back once. It is null for functions without
    // a core and for calls made on a null handle.
    if (auto* core = std::exchange(given_up.core, nullptr)) release_reference(state, known_handle(state, core, "a future's free"));
  }
}

std::int8_t next_poll_code(MwFuture& future) {
  // Once it cannot run any more, a future is ready to be completed.
  if (future.cancelled || future.completed || future.answer.polls.empty()) return 0;
  const auto& polls = future.answer.polls;
  // The last code repeats once the script runs out: {1, 0} answers 1, 0, 0, while {1} goes on
  // answering 1 and does not become ready by itself.
  return polls[std::min(future.polls_answered, polls.size() - 1)];
}

}  // namespace

void answer(std::string_view c_name, Answer answer) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  // Replaces the earlier script whole; fields left out fall back to their defaults and are not
  // merged.
  state.answers.insert_or_assign(std::string(c_name), std::move(answer));
}

void reset() {
  auto& state = fake_core_state();
  // Must come before the lock: a callback still running may call an entry that needs this mutex,
  // and draining while holding it would deadlock.
  state.callback_thread.drain();
  std::lock_guard lock(state.mutex);
  // Frees what a test left behind, so leftovers do not leak into the next one.
  for (const auto* data : state.buffers) std::free(const_cast<std::uint8_t*>(data));
  state.buffers.clear();
  state.answers.clear();
  state.checksums.clear();
  state.contract_version.reset();
  state.calls.clear();
  state.buffer_arguments.clear();
  state.plain_arguments.clear();
  state.handles.clear();
  state.futures.clear();
  state.counts = Counts{};
  state.futures_started = 0;
  state.futures_run = 0;
}

void set_contract_version(std::uint32_t version) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  state.contract_version = version;
}

void set_checksum(std::string_view c_name, std::uint16_t checksum) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  state.checksums.insert_or_assign(std::string(c_name), checksum);
}

Counts counts() {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  return state.counts;
}

std::vector<std::string> calls() {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  return state.calls;
}

std::vector<std::string> argument_bytes(std::string_view c_name) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  const auto found = state.buffer_arguments.find(c_name);
  // A function not called since the last reset and one called without buffers both give an empty
  // list.
  return found == state.buffer_arguments.end() ? std::vector<std::string>{} : found->second;
}

std::vector<std::int64_t> plain_arguments(std::string_view c_name) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  const auto found = state.plain_arguments.find(c_name);
  return found == state.plain_arguments.end() ? std::vector<std::int64_t>{} : found->second;
}

int futures_started() {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  return state.futures_started;
}

int futures_run() {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  return state.futures_run;
}

namespace entries {

MwCore* construct(Entry entry, std::initializer_list<MwBuffer> buffers, std::initializer_list<std::int64_t> plains,
                  MwCallStatus* status) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  const auto scripted = begin_entry(state, entry, buffers, plains);
  if (scripted.status != 0) {
    // No handle is made on failure, so the caller has nothing to free but the error buffer.
    fill_status(state, status, scripted.status, scripted.error_bytes);
    return nullptr;
  }
  auto handle = std::make_unique<MwCore>();
  // Taken before the move, which leaves `handle` empty.
  auto* address = handle.get();
  state.handles.emplace(address, std::move(handle));
  ++state.counts.cores_alive;
  return address;
}

void sync_void(Entry entry, std::initializer_list<MwBuffer> buffers, std::initializer_list<std::int64_t> plains,
               MwCallStatus* status) {
  answer_sync_entry(entry, buffers, plains, status, SyncResult::plain);
}

std::int64_t sync_plain(Entry entry, std::initializer_list<MwBuffer> buffers,
                        std::initializer_list<std::int64_t> plains, MwCallStatus* status) {
  return answer_sync_entry(entry, buffers, plains, status, SyncResult::plain).number;
}

MwBuffer sync_buffer(Entry entry, std::initializer_list<MwBuffer> buffers, std::initializer_list<std::int64_t> plains,
                     MwCallStatus* status) {
  return answer_sync_entry(entry, buffers, plains, status, SyncResult::buffer).buffer;
}

// Takes no status: a scripted failure or a null handle waits in the future until `complete`
// reports it.
MwFuture* start_future(Entry entry, std::initializer_list<MwBuffer> buffers, std::initializer_list<std::int64_t> plains,
                       FutureKind kind) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  auto future = std::make_unique<MwFuture>();
  future->c_name = entry.c_name;
  future->kind = kind;
  future->answer = begin_entry(state, entry, buffers, plains, &future->core);
  auto* address = future.get();
  state.futures.emplace(address, std::move(future));
  ++state.futures_started;
  return address;
}

std::uint32_t contract_version(std::uint32_t table_version) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  return state.contract_version.value_or(table_version);
}

std::uint16_t checksum(std::string_view c_name, std::uint16_t table_checksum) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  const auto found = state.checksums.find(c_name);
  return found == state.checksums.end() ? table_checksum : found->second;
}

MwBuffer buffer_from_bytes(MwForeignBytes bytes, MwCallStatus* status) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  // The sign is checked before the cast to an unsigned size, where -1 would become a huge length.
  // Length 0 with null data is fine and gives the empty buffer.
  if (bytes.len < 0 || (bytes.len > 0 && bytes.data == nullptr)) {
    fill_status(state, status, 2, "foreign bytes with a negative length or no data");
    return MwBuffer{0, 0, nullptr};
  }
  return hand_out_buffer(
      state, std::string_view(reinterpret_cast<const char*>(bytes.data), static_cast<std::size_t>(bytes.len)));
}

void buffer_free(MwBuffer buffer, MwCallStatus* /*status*/) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  take_back_buffer(state, buffer);
}

MwCore* core_clone(MwCore* core, MwCallStatus* status) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  if (core == nullptr) {
    fill_status(state, status, 2, null_handle_text);
    return nullptr;
  }
  // A clone is the same address with one more reference.
  ++known_handle(state, core, "mw_core_clone").references;
  ++state.counts.clones;
  return core;
}

void core_free(MwCore* core, MwCallStatus* status) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  if (core == nullptr) return fill_status(state, status, 2, null_handle_text);
  release_reference(state, known_handle(state, core, "mw_core_free"));
  // Counts calls, not cores that ended: freeing two references gives 2 here while `cores_alive`
  // drops by 1.
  ++state.counts.core_frees;
}

void poll(MwFuture* future, FutureKind kind, MwPollCallback callback, std::uint64_t data) {
  // As the real core, a poll without a future or a callback does nothing.
  if (future == nullptr || callback == nullptr) return;
  auto& state = fake_core_state();
  std::int8_t code = 0;
  auto mode = Answer::Callback::after_return;
  {
    // What the callback needs is copied out under this lock, as the future may be freed once it is
    // released.
    std::lock_guard lock(state.mutex);
    auto& polled = known_future(state, future, kind, "poll");
    ++state.counts.polls;
    // A future cancelled before its first poll does not count as run.
    if (!polled.run && !polled.cancelled) {
      polled.run = true;
      ++state.futures_run;
    }
    code = next_poll_code(polled);
    ++polled.polls_answered;
    // Marked before the callback is made, so the callback itself may complete the future.
    if (code == 0) polled.ready = true;
    mode = polled.answer.callback;
  }
  // Outside the lock: a callback may call the fake again, polling anew.
  switch (mode) {
    case Answer::Callback::before_return:
      callback(data, code);
      break;
    case Answer::Callback::other_thread:
      // Joined at once, so the poll returns after the callback has, although it ran on a different
      // thread.
      std::thread([callback, data, code] { callback(data, code); }).join();
      break;
    case Answer::Callback::after_return:
      state.callback_thread.post({callback, data, code});
      break;
  }
}

Completion complete(MwFuture* future, FutureKind kind, MwCallStatus* status) {
  auto& state = fake_core_state();
  std::lock_guard lock(state.mutex);
  if (future == nullptr) {
    fill_status(state, status, 2, "the future handle is null");
    return {};
  }
  auto& completed = known_future(state, future, kind, "complete");
  if (completed.completed) fake_core_misuse("a future completed twice", completed.c_name);
  // Set before the outcome is known: completing too early uses the future up, and a second attempt
  // aborts.
  completed.completed = true;
  ++state.counts.completes;
  // The real core's answers for a cancelled future and for one completed early.
  if (completed.cancelled) {
    fill_status(state, status, 3, {});
    return {};
  }
  if (!completed.ready) {
    fill_status(state, status, 2, "the future was completed before it was ready");
    return {};
  }
  const auto& scripted = completed.answer;
  if (scripted.status != 0) {
    fill_status(state, status, scripted.status, scripted.error_bytes);
    return {};
  }
  Completion done;
  // Other kinds ignore `result_bytes`, as their callers have no way to receive a buffer and free
  // it.
  if (kind == FutureKind::buffer) done.buffer = hand_out_buffer(state, scripted.result_bytes);
  done.number = scripted.plain_result;
  return done;
}

void cancel(MwFuture* future, FutureKind kind) { give_up_future(future, kind, Giving::cancel); }

void free_future(MwFuture* future, FutureKind kind) { give_up_future(future, kind, Giving::free); }

}  // namespace entries

}  // namespace mw::test::fake_core
