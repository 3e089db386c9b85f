#pragma once

// Driving a future as the application does: poll, wait for the answer, and
// complete once it says ready.

#include <cstdint>
#include <future>

#include "core/ffi/futures.hpp"

namespace mw::test {

// The poll callback whose data is a std::promise<std::int8_t>.
inline void answered(std::uint64_t data, std::int8_t code) {
  reinterpret_cast<std::promise<std::int8_t>*>(data)->set_value(code);
}

inline ffi::CallOutcome run_to_end(ffi::CoreFuture& future) {
  for (;;) {
    std::promise<std::int8_t> answer;
    auto code = answer.get_future();
    future.poll(answered, reinterpret_cast<std::uint64_t>(&answer));
    if (code.get() == 0) return future.complete();
  }
}

}  // namespace mw::test
