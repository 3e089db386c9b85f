/*
 * Maps auto-save delays to their labels, and stored seconds back to a delay.
 */
#include "desktop/views/settings/general/autosave_duration.hpp"

namespace mw::views::settings {

std::string_view autosave_duration_label(AutosaveDuration duration) noexcept {
  switch (duration) {
    case AutosaveDuration::thirtySeconds:
      return "30 seconds";
    case AutosaveDuration::sixtySeconds:
      return "1 minute";
    case AutosaveDuration::ninetySeconds:
      return "90 seconds";
    case AutosaveDuration::twoMinutes:
      return "2 minutes";
  }
  // Reached only by a value cast from a number that is no enumerator.
  return "";
}

std::optional<AutosaveDuration> autosave_duration_from_raw_value(long long seconds) noexcept {
  for (const AutosaveDuration duration : all_autosave_durations) {
    // Only exact matches count: 60 gives sixtySeconds, 61 gives none.
    if (autosave_duration_raw_value(duration) == seconds) return duration;
  }
  return std::nullopt;
}

}  // namespace mw::views::settings
