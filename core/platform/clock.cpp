#include "core/platform/clock.hpp"

namespace mw::platform {
namespace {

class MachineClock final : public Clock {
 public:
  Instant monotonic_now() const override { return std::chrono::steady_clock::now(); }
  Time wall_now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const Clock& machine_clock() noexcept {
  static const MachineClock clock;
  return clock;
}

}  // namespace mw::platform
