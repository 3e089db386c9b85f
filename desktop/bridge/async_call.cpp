#include "desktop/bridge/async_call.hpp"

namespace mw::bridge::detail {

void call_future_callback(std::uint64_t handle, std::int8_t poll_code) {
  future_continuation_callback(handle, poll_code);
}

}  // namespace mw::bridge::detail
