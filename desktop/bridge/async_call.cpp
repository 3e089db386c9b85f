#include "desktop/bridge/async_call.hpp"

namespace mw::bridge {
namespace {

// Records are touched on their calling thread only.
thread_local std::size_t waiting_calls = 0;

}  // namespace

std::size_t calls_waiting_on_core() noexcept { return waiting_calls; }

namespace detail {

void call_future_callback(std::uint64_t handle, std::int8_t poll_code) {
  future_continuation_callback(handle, poll_code);
}

void count_waiting_calls(bool started) noexcept {
  if (started) {
    ++waiting_calls;
  } else {
    --waiting_calls;
  }
}

}  // namespace detail
}  // namespace mw::bridge
