#pragma once

// A stand-in for the core behind its C functions, for the tests of the
// application's side of the boundary: every mw_* function of
// marblewick_core.h answers as the test scripted it, and the fake counts the
// buffers, handles and futures that cross so a test can check that each one
// was given back exactly once. A misuse the real core would not survive (a
// future completed or freed twice, polled after its free, a buffer or handle
// it never handed out) aborts with its reason on standard error.
//
// Thread-safe: the entries may be called from any number of threads.

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffi/marblewick_core.h"

namespace mw::test::fake_core {

struct Answer {
  std::int8_t status = 0;             // a sync call's status, or an async call's completion status
  std::string error_bytes;            // the error buffer's bytes for status 1 or 2 (empty: no data)
  std::string result_bytes;           // a buffer result's bytes
  std::int64_t plain_result = 0;      // an i8, u16, u32, i64 or u64 result
  std::vector<std::int8_t> polls{0};  // the codes successive polls call back with
  // Where a poll's callback runs: on a thread of the fake once the poll has
  // returned, on the polling thread inside the poll, or on another thread
  // while the poll waits for it.
  enum class Callback { after_return, before_return, other_thread } callback = Callback::after_return;
};

// How that function answers from now on (by default: status 0, an empty
// buffer or zero, one poll answering 0).
void answer(std::string_view c_name, Answer answer);
// Every script, override and count back to default; waits for the callbacks
// still on their way, and forgets every handle, future and buffer.
void reset();
void set_contract_version(std::uint32_t version);
void set_checksum(std::string_view c_name, std::uint16_t checksum);

struct Counts {
  int polls = 0;
  int completes = 0;
  int frees = 0;  // futures freed
  int cancels = 0;
  int clones = 0;
  int core_frees = 0;
  int cores_alive = 0;
  int buffers_alive = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{polls " << c.polls << ", completes " << c.completes << ", frees " << c.frees << ", cancels "
               << c.cancels << ", clones " << c.clones << ", core_frees " << c.core_frees << ", cores_alive "
               << c.cores_alive << ", buffers_alive " << c.buffers_alive << "}";
  }
};
[[nodiscard]] Counts counts();
// C names of the entry calls, in order (not buffer, clone, future, checksum
// or contract version calls).
[[nodiscard]] std::vector<std::string> calls();
// The last call's buffer arguments, and its plain ones (numbers and flags)
// as 64-bit values, in the order the function takes them.
[[nodiscard]] std::vector<std::string> argument_bytes(std::string_view c_name);
[[nodiscard]] std::vector<std::int64_t> plain_arguments(std::string_view c_name);
// Futures made by async entries, and those whose body has run: a future runs
// at its first poll, as the real core's do (unless it was cancelled first).
[[nodiscard]] int futures_started();
[[nodiscard]] int futures_run();

// What the generated entries call; tests use the C functions instead.
namespace entries {

// The C name of the entry, and for a method the handle whose reference the
// call takes over.
struct Entry {
  std::string_view c_name;
  bool on_core = false;
  MwCore* core = nullptr;
};

enum class FutureKind { buffer, nothing, i8, i64 };

// Each takes over and frees the argument buffers it is given.
[[nodiscard]] MwCore* construct(Entry entry, std::initializer_list<MwBuffer> buffers,
                                std::initializer_list<std::int64_t> plains, MwCallStatus* status);
void sync_void(Entry entry, std::initializer_list<MwBuffer> buffers, std::initializer_list<std::int64_t> plains,
               MwCallStatus* status);
[[nodiscard]] std::int64_t sync_plain(Entry entry, std::initializer_list<MwBuffer> buffers,
                                      std::initializer_list<std::int64_t> plains, MwCallStatus* status);
[[nodiscard]] MwBuffer sync_buffer(Entry entry, std::initializer_list<MwBuffer> buffers,
                                   std::initializer_list<std::int64_t> plains, MwCallStatus* status);
[[nodiscard]] MwFuture* start_future(Entry entry, std::initializer_list<MwBuffer> buffers,
                                     std::initializer_list<std::int64_t> plains, FutureKind kind);

[[nodiscard]] std::uint32_t contract_version(std::uint32_t table_version);
[[nodiscard]] std::uint16_t checksum(std::string_view c_name, std::uint16_t table_checksum);

[[nodiscard]] MwBuffer buffer_from_bytes(MwForeignBytes bytes, MwCallStatus* status);
void buffer_free(MwBuffer buffer, MwCallStatus* status);
[[nodiscard]] MwCore* core_clone(MwCore* core, MwCallStatus* status);
void core_free(MwCore* core, MwCallStatus* status);

struct Completion {
  MwBuffer buffer{0, 0, nullptr};
  std::int64_t number = 0;
};
void poll(MwFuture* future, FutureKind kind, MwPollCallback callback, std::uint64_t data);
Completion complete(MwFuture* future, FutureKind kind, MwCallStatus* status);
void cancel(MwFuture* future, FutureKind kind);
void free_future(MwFuture* future, FutureKind kind);

}  // namespace entries

}  // namespace mw::test::fake_core
