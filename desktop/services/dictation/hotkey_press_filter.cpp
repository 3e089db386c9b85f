/*
 * Keeps the instant of the one held press in pressed_at_ and derives every answer from it. press
 * sets it; release, check_stuck and clear empty it, so a press ends at most once.
 */
#include "desktop/services/dictation/hotkey_press_filter.hpp"

#include <spdlog/logger.h>

#include "desktop/services/dictation/log.hpp"

namespace mw::services {

void HotkeyPressFilter::configure(models::ActivationMode mode) noexcept {
  mode_ = mode;
  clear();
}

HotkeyReport HotkeyPressFilter::press(platform::Clock::Instant at) {
  // The first instant is kept, so repeats do not shorten the measured hold.
  if (pressed_at_) return HotkeyReport::none;
  pressed_at_ = at;
  return HotkeyReport::down;
}

HotkeyReport HotkeyPressFilter::release(platform::Clock::Instant at) {
  if (!pressed_at_) return HotkeyReport::none;
  const auto held = at - *pressed_at_;
  pressed_at_.reset();
  // Exactly 300 ms already counts as a hold; 299 ms is a tap.
  if (mode_ == models::ActivationMode::toggle && held < hold_threshold) return HotkeyReport::none;
  return HotkeyReport::up;
}

HotkeyReport HotkeyPressFilter::check_stuck() {
  const auto deadline = stuck_deadline();
  if (!deadline || clock_.monotonic_now() < *deadline) return HotkeyReport::none;
  // Forgotten here, so the key's real release later reports none.
  pressed_at_.reset();
  dictation_log().error("Stuck key detected — auto-resetting after {:f}s",
                        std::chrono::duration<double>(stuck_key_timeout).count());
  return HotkeyReport::up;
}

std::optional<platform::Clock::Instant> HotkeyPressFilter::stuck_deadline() const noexcept {
  if (!pressed_at_) return std::nullopt;
  return *pressed_at_ + stuck_key_timeout;
}

}  // namespace mw::services
