#pragma once

// The waits on the core's futures. Each poll hands the core a handle of
// this map and `future_continuation_callback`; the core calls back once per
// poll, from any of its threads, possibly before the poll call returns. The
// callback takes the continuation out under the map's lock and runs it
// after letting go, so a continuation runs once and never under the lock.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "desktop/bridge/binding_error.hpp"

namespace mw::bridge {

class ContinuationHandleMap {
 public:
  using Continuation = std::function<void(std::int8_t poll_code)>;

  [[nodiscard]] static ContinuationHandleMap& shared();

  // Handles count up from 1 and are never given out twice.
  [[nodiscard]] std::uint64_t insert(Continuation continuation);
  [[nodiscard]] std::expected<Continuation, BindingInternalError> remove(std::uint64_t handle);

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Continuation> map_;
  std::uint64_t current_handle_ = 1;
};

// The poll callback: a handle not in the map (never given, or already
// used) resumes nothing and leaves one line in the log.
void future_continuation_callback(std::uint64_t handle, std::int8_t poll_code);

}  // namespace mw::bridge
