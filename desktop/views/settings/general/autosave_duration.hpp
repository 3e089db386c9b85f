#pragma once

// How long the editor waits after the last keystroke before it saves by
// itself. The stored value is the number of seconds; the editor's settings
// and the General pane both offer these choices.

#include <array>
#include <optional>
#include <string_view>

namespace mw::views::settings {

enum class AutosaveDuration : int { thirtySeconds = 30, sixtySeconds = 60, ninetySeconds = 90, twoMinutes = 120 };

// In the order a picker lists them.
inline constexpr std::array all_autosave_durations{AutosaveDuration::thirtySeconds, AutosaveDuration::sixtySeconds,
                                                   AutosaveDuration::ninetySeconds, AutosaveDuration::twoMinutes};

// What an absent or unknown stored value stands for.
inline constexpr AutosaveDuration default_autosave_duration = AutosaveDuration::ninetySeconds;

[[nodiscard]] constexpr int autosave_duration_raw_value(AutosaveDuration duration) noexcept {
  return static_cast<int>(duration);
}
// "30 seconds", "1 minute", "90 seconds", "2 minutes".
[[nodiscard]] std::string_view autosave_duration_label(AutosaveDuration duration) noexcept;
// The duration of a stored number of seconds; none for any other number.
[[nodiscard]] std::optional<AutosaveDuration> autosave_duration_from_raw_value(long long seconds) noexcept;

}  // namespace mw::views::settings
