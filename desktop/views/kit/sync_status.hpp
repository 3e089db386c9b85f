#pragma once

// What the sync status indicator shows, worked out from plain values: the
// sentence of its tooltip and accessibility label, and which glyph it draws.
// No Qt here, so the rules are tested on their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/clock.hpp"

namespace mw::kit {

struct SyncStatusInput {
  bool is_online = true;
  bool is_syncing = false;
  std::int64_t pending_count = 0;
  // When the last pass completed; none if none has.
  std::optional<platform::Clock::Time> last_sync_time;
  // The step the running pass has reached, shown as it is (not plus one).
  std::optional<std::int64_t> current_sync_index;
  std::optional<std::int64_t> total_sync_count;
  std::int64_t consecutive_sync_failures = 0;
  // An empty text is still an error.
  std::optional<std::string> last_sync_error;
};

// "5 min. ago", "in 2 hr.": how far `time` lies from `now`, in the largest
// unit that fits (see the .cpp for the rule).
[[nodiscard]] std::string relative_time_phrase(platform::Clock::Time time, platform::Clock::Time now);

// The sentence for `input`, its relative phrase measured against `now`.
[[nodiscard]] std::string status_text(const SyncStatusInput& input, platform::Clock::Time now);

enum class SyncGlyphKind : std::uint8_t { offline, syncing, pending, synced };

// A theme colour, by its name in the theme's colour set.
enum class SyncColorRole : std::uint8_t { text_tertiary, primary, error };
[[nodiscard]] std::string_view color_name(SyncColorRole role) noexcept;

inline constexpr std::string_view offline_symbol = "wifi.slash";
inline constexpr std::string_view pending_symbol = "arrow.triangle.2.circlepath";
inline constexpr std::string_view synced_symbol = "checkmark.icloud";
inline constexpr std::string_view error_badge_symbol = "exclamationmark.circle.fill";

struct SyncGlyph {
  SyncGlyphKind kind = SyncGlyphKind::synced;
  // The symbol drawn; empty while syncing, which shows a spinner instead.
  std::string_view symbol;
  // Of the symbol and the pending count, or the spinner's tint. The
  // progress text is always in textSecondary.
  SyncColorRole color = SyncColorRole::primary;
  // "3/10" beside the spinner, when the running pass's progress is known.
  std::optional<std::string> progress;
  // The count beside the arrows.
  std::optional<std::string> pending;
  // Over the glyph's upper right corner.
  bool error_badge = false;

  friend bool operator==(const SyncGlyph&, const SyncGlyph&) = default;
};

[[nodiscard]] SyncGlyph status_glyph(const SyncStatusInput& input);

}  // namespace mw::kit
