#pragma once

// Waiting for another thread or process without a fixed sleep: polls a
// condition until it holds or a limit passes.

#include <chrono>
#include <thread>

namespace mw::test {

// True as soon as `done()` holds; false once `limit` has passed without it.
template <class Predicate>
bool eventually(Predicate done, std::chrono::nanoseconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace mw::test
