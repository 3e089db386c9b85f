#pragma once

// The hotkey's press and release rules, apart from how a monitor learns of
// key events: a real monitor and the tests' monitor feed their events here
// and call their handlers as it answers.

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/platform/clock.hpp"
#include "desktop/models/dictation.hpp"

namespace mw::services {

// Which handler a key event calls, if any.
enum class HotkeyReport : std::uint8_t { none, down, up };

class HotkeyPressFilter {
 public:
  static constexpr std::chrono::milliseconds hold_threshold{300};
  static constexpr std::chrono::seconds stuck_key_timeout{30};

  explicit HotkeyPressFilter(const platform::Clock& clock) : clock_(clock) {}

  // The mode later releases are judged by; a held press is forgotten.
  void configure(models::ActivationMode mode) noexcept;
  // Forgets a held press (the monitor stopped).
  void clear() noexcept { pressed_at_.reset(); }

  // The combination went down at `at`: down for a new press, none for a
  // repeat.
  [[nodiscard]] HotkeyReport press(platform::Clock::Instant at);
  // Its key came up at `at`: up for a held press in push-to-talk mode, and
  // in toggle mode for one held at least hold_threshold; none otherwise.
  [[nodiscard]] HotkeyReport release(platform::Clock::Instant at);
  // As above, at the clock's present reading.
  [[nodiscard]] HotkeyReport press() { return press(clock_.monotonic_now()); }
  [[nodiscard]] HotkeyReport release() { return release(clock_.monotonic_now()); }
  // For the monitor's timer: up once a press has been held for
  // stuck_key_timeout, which forgets it.
  [[nodiscard]] HotkeyReport check_stuck();

  // When check_stuck next has something to do; none while nothing is held.
  [[nodiscard]] std::optional<platform::Clock::Instant> stuck_deadline() const noexcept;
  [[nodiscard]] bool is_held() const noexcept { return pressed_at_.has_value(); }

 private:
  const platform::Clock& clock_;
  models::ActivationMode mode_ = models::ActivationMode::pushToTalk;
  std::optional<platform::Clock::Instant> pressed_at_;
};

}  // namespace mw::services
