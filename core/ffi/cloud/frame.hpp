#pragma once

// What every cloud push and pull of the core object shares: the way its
// body takes the slots, its results and the texts of its errors.
//
// A cloud body runs on the worker pool and takes the cloud client and the
// notebook one at a time, the client first. The notebook is reached by
// waiting for a step posted to the store thread (`on_notebook`); the client
// by a turn on it (`ClientTurn`), which is let go for every wait between a
// request's tries. Neither is held while the other is waited for, and no
// notebook call ever waits for the client or for the pool, so a body that
// waits for the store thread can never close a cycle. The key is taken
// shared, only inside a step, never across a wait.

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/backend/requests/devices.hpp"
#include "core/ffi/core.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/ffi/records.hpp"

namespace mw::ffi::cloud {

// A turn on the connected client (MarblewickCore::hold_cloud), from
// construction until `release` or the end of the scope; each request's
// back-off lets it go meanwhile. Empty when no client is connected.
class ClientTurn {
 public:
  explicit ClientTurn(MarblewickCore& core) : hold_(core.hold_cloud()) {}
  ClientTurn(ClientTurn&& other) noexcept : hold_(std::exchange(other.hold_, {})) {}
  ClientTurn& operator=(ClientTurn&& other) noexcept {
    hold_ = std::exchange(other.hold_, {});
    return *this;
  }
  ClientTurn(const ClientTurn&) = delete;
  ClientTurn& operator=(const ClientTurn&) = delete;
  ~ClientTurn() = default;

  [[nodiscard]] explicit operator bool() const noexcept { return hold_.client != nullptr; }
  [[nodiscard]] supabase::SupabaseClient& operator*() const noexcept { return *hold_.client; }
  [[nodiscard]] supabase::SupabaseClient* operator->() const noexcept { return hold_.client; }
  void release() noexcept {
    hold_.client = nullptr;
    hold_.turn.reset();
  }

 private:
  MarblewickCore::CloudHold hold_;
};

// NetworkError "Supabase disconnected during sync": the user disconnected
// between two phases of a single-item push.
[[nodiscard]] FfiError disconnected_during_sync();

// The client slot taken again later in a body; the error above when it has
// been emptied meanwhile.
[[nodiscard]] std::expected<ClientTurn, FfiError> retake_client(MarblewickCore& core);

template <class T>
struct is_ffi_expected : std::false_type {};
template <class T>
struct is_ffi_expected<std::expected<T, FfiError>> : std::true_type {};

// What `on_notebook` answers for a step that returns `Value`: the step's
// own expected when it returns one, else the value in one.
template <class Value>
using NotebookAnswer = std::conditional_t<is_ffi_expected<Value>::value, Value, std::expected<Value, FfiError>>;

// `step(notebook)` on the open notebook, waited for; NotInitialized while
// none is open. The caller holds no slot.
template <class Step>
auto on_notebook(MarblewickCore& core, Step step) -> NotebookAnswer<std::invoke_result_t<Step&, local::LocalBackend&>> {
  using Value = std::invoke_result_t<Step&, local::LocalBackend&>;
  NotebookAnswer<Value> answer = std::unexpected(FfiError::not_initialized());
  core.run_on_notebook([&answer, &step](local::LocalBackend* notebook) {
    if (notebook == nullptr) return;
    if constexpr (std::is_void_v<Value>) {
      step(*notebook);
      answer = {};
    } else {
      answer = step(*notebook);
    }
  });
  return answer;
}

// Holds the pushes of one note off each other for as long as it lives, so
// that a second push reads the version the first one left.
class NotePushTurn {
 public:
  NotePushTurn(MarblewickCore& core, const std::string& note_id)
      : mutex_(core.note_push_lock(note_id)), lock_(*mutex_) {}

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

// Counts that stop at the largest value instead of wrapping.
inline void add_saturating(std::uint64_t& count, std::uint64_t more = 1) noexcept {
  count = count > std::numeric_limits<std::uint64_t>::max() - more ? std::numeric_limits<std::uint64_t>::max()
                                                                   : count + more;
}

// One line of a bulk result's errors: "Directory '<name>': <error>" and
// "Note '<name>' (<id>): <detail>".
[[nodiscard]] std::string directory_error_line(std::string_view name, std::string_view error);
[[nodiscard]] std::string note_error_line(std::string_view name, std::string_view id, std::string_view detail);

// The single-item pushes, for a caller already on the worker pool (the
// bulk push goes through these, so that every item goes up one way).
[[nodiscard]] std::expected<FfiSyncResult, FfiError> push_note(MarblewickCore& core, const std::string& note_id);
[[nodiscard]] std::expected<FfiSyncResult, FfiError> push_directory(MarblewickCore& core,
                                                                    const std::string& directory_id);

// The note's sync base (the cloud version now in step and the hash of the
// body both sides hold), shared with the daemon; a failure only logged
// (WARN "Failed to record sync base (sync continues)"). The caller holds
// no slot.
void record_note_sync_base(MarblewickCore& core, const std::string& note_id, std::int64_t version,
                           const std::string& body_hash);

// This device's path of a note told to the cloud, tried once more at once
// when the first attempt fails; a second failure is only a WARN (the next
// sync tries again). The caller holds the client.
void push_note_mapping(supabase::SupabaseClient& client, const ops::SetNotePath& mapping);

// A deletion told to the cloud, the client held throughout: false without
// one, after DEBUG "sync_<kind>_deletion_to_cloud: Supabase not connected,
// skipping"; NetworkError "Failed to soft-delete <kind> from Supabase:
// <error>" when `remove` fails (it logs its own failure); else true, after
// INFO "Soft-deleted <kind> from Supabase <kind>_id=<id>".
[[nodiscard]] std::expected<bool, FfiError> push_deletion(
    MarblewickCore& core, std::string_view kind, const std::string& id,
    Result<void> (supabase::SupabaseClient::*remove)(std::string_view));

// The single-item results.
[[nodiscard]] inline FfiSyncResult sync_success() { return {FfiSyncResult::Success{}}; }
[[nodiscard]] inline FfiSyncResult sync_skipped() { return {FfiSyncResult::Skipped{}}; }

}  // namespace mw::ffi::cloud
