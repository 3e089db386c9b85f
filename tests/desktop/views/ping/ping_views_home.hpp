#pragma once

// The ping views over the application state signed in to the hosted
// backend's emulator, with the real ping service of the same user. The
// views read a clock of their own, set to the machine's time (the cloud
// and the service judge expiries on it) and moved by hand from there.

#include <chrono>
#include <string>

#include "tests/desktop/state/providers/ping_service_home.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {

class PingViewsHome : public PingServiceHome {
 protected:
  PingViewsHome() { view_clock_.advance(platform::machine_clock().wall_now() - view_clock_.wall_now()); }

  // Every request to `path` answered 500 until the faults are cleared.
  void fail_requests_to(const std::string& path) {
    emulator_.add_fault(
        cloud::Fault{.method = "GET", .path = path, .status = 500, .body = R"({"message":"the server is down"})"});
  }

  [[nodiscard]] models::Date view_now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(view_clock_.wall_now());
  }

  ManualClock view_clock_;
};

}  // namespace mw::test
