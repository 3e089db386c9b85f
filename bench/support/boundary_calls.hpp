#pragma once

// A boundary call's future polled as the application polls it, until its
// outcome is there. A failure ends the benchmark: its numbers would mean
// nothing.

#include <cstdio>
#include <cstdlib>
#include <future>

#include "core/ffi/futures.hpp"

namespace mw::bench {

inline void answer_poll(std::uint64_t data, std::int8_t code) {
  reinterpret_cast<std::promise<std::int8_t>*>(data)->set_value(code);
}

inline ffi::CallOutcome finish(ffi::CoreFuture& future, const char* what) {
  for (;;) {
    std::promise<std::int8_t> answer;
    auto code = answer.get_future();
    future.poll(answer_poll, reinterpret_cast<std::uint64_t>(&answer));
    if (code.get() != 0) continue;
    ffi::CallOutcome outcome = future.complete();
    if (outcome.code != ffi::CallCode::success) {
      std::fprintf(stderr, "%s failed (code %d)\n", what, static_cast<int>(outcome.code));
      std::exit(1);
    }
    return outcome;
  }
}

}  // namespace mw::bench
