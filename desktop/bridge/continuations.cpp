#include "desktop/bridge/continuations.hpp"

#include <spdlog/spdlog.h>

#include <utility>

namespace mw::bridge {

ContinuationHandleMap& ContinuationHandleMap::shared() {
  // Never destroyed: the core's worker threads are detached, and a call
  // they finish while the process exits must still find its continuation
  // rather than a map already torn down (and a log already gone).
  static auto* const map = new ContinuationHandleMap;
  return *map;
}

std::uint64_t ContinuationHandleMap::insert(Continuation continuation) {
  std::lock_guard lock(mutex_);
  const std::uint64_t handle = current_handle_++;
  map_.emplace(handle, std::move(continuation));
  return handle;
}

std::expected<ContinuationHandleMap::Continuation, BindingInternalError> ContinuationHandleMap::remove(
    std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = map_.find(handle);
  if (found == map_.end()) return std::unexpected(BindingInternalError(BindingFault::unexpectedStaleHandle));
  Continuation continuation = std::move(found->second);
  map_.erase(found);
  return continuation;
}

void future_continuation_callback(std::uint64_t handle, std::int8_t poll_code) {
  auto continuation = ContinuationHandleMap::shared().remove(handle);
  if (!continuation) {
    spdlog::warn("The core's continuation callback got an invalid handle handle={}", handle);
    return;
  }
  (*continuation)(poll_code);
}

}  // namespace mw::bridge
