#include "desktop/views/kit/sync_status.hpp"

#include <array>
#include <chrono>
#include <limits>
#include <utility>

#include "desktop/views/kit/counted_text.hpp"

namespace mw::kit {
namespace {

struct PhraseUnit {
  std::int64_t seconds;
  // Up to which whole number of seconds this unit is used.
  std::int64_t below;
  std::string_view one;
  std::string_view many;
};

constexpr std::int64_t minute_seconds = 60;
constexpr std::int64_t hour_seconds = 60 * minute_seconds;
constexpr std::int64_t day_seconds = 24 * hour_seconds;
constexpr std::int64_t week_seconds = 7 * day_seconds;
constexpr std::int64_t month_seconds = 30 * day_seconds;
constexpr std::int64_t year_seconds = 365 * day_seconds;

constexpr std::array<PhraseUnit, 7> phrase_units{{
    {1, minute_seconds, "sec.", "sec."},
    {minute_seconds, hour_seconds, "min.", "min."},
    {hour_seconds, day_seconds, "hr.", "hr."},
    {day_seconds, week_seconds, "day", "days"},
    {week_seconds, month_seconds, "wk.", "wk."},
    {month_seconds, year_seconds, "mo.", "mo."},
    {year_seconds, std::numeric_limits<std::int64_t>::max(), "yr.", "yr."},
}};

// Both flags the sentence and the glyph read.
bool has_failed(const SyncStatusInput& input) {
  return input.consecutive_sync_failures >= 1 || input.last_sync_error.has_value();
}

// Index and total of the running pass, when both are known and the pass
// has more than one step.
std::optional<std::pair<std::int64_t, std::int64_t>> known_progress(const SyncStatusInput& input) {
  if (!input.current_sync_index || !input.total_sync_count || *input.total_sync_count < 2) return std::nullopt;
  return std::pair{*input.current_sync_index, *input.total_sync_count};
}

}  // namespace

// Relative times in the abbreviated style: a whole number, a short unit and
// the direction, "5 min. ago" or "in 5 min.". The distance is cut to whole
// seconds toward zero, and zero reads "in 0 sec." as abbreviated relative
// formatters have it. The unit is the largest whole one that fits: seconds
// below a minute, then minutes, hours, days, weeks from 7 days, months of 30
// days from 30 days, years of 365 days from 365 days. The count in that unit
// is cut toward zero as well.
std::string relative_time_phrase(platform::Clock::Time time, platform::Clock::Time now) {
  using std::chrono::milliseconds;
  // In milliseconds first: the difference of two extreme time points would
  // not fit in the clock's own nanoseconds.
  const auto apart = std::chrono::time_point_cast<milliseconds>(time).time_since_epoch().count() -
                     std::chrono::time_point_cast<milliseconds>(now).time_since_epoch().count();
  const std::int64_t seconds = apart / 1000;
  const bool future = seconds >= 0;
  const std::int64_t distance = future ? seconds : -seconds;

  const PhraseUnit* unit = &phrase_units.front();
  for (const auto& candidate : phrase_units) {
    unit = &candidate;
    if (distance < candidate.below) break;
  }
  const std::int64_t count = distance / unit->seconds;
  std::string amount = std::to_string(count);
  amount += ' ';
  amount += count == 1 ? unit->one : unit->many;
  return future ? "in " + amount : amount + " ago";
}

std::string status_text(const SyncStatusInput& input, platform::Clock::Time now) {
  if (!input.is_online) return "Offline - changes will sync when connection is restored";
  if (input.is_syncing) {
    if (const auto progress = known_progress(input)) {
      return "Syncing " + std::to_string(progress->first) + " of " + std::to_string(progress->second) + "...";
    }
    return "Syncing...";
  }
  if (input.last_sync_error) return "Sync error: " + *input.last_sync_error;
  if (input.consecutive_sync_failures >= 1) {
    return "Sync failed (" + counted(input.consecutive_sync_failures, "consecutive failure", "consecutive failures") +
           ")";
  }
  if (input.pending_count >= 1) return std::to_string(input.pending_count) + " pending sync";
  if (!input.last_sync_time) return "Synced";
  return "Synced " + relative_time_phrase(*input.last_sync_time, now);
}

std::string_view color_name(SyncColorRole role) noexcept {
  switch (role) {
    case SyncColorRole::text_tertiary:
      return "textTertiary";
    case SyncColorRole::primary:
      return "primary";
    case SyncColorRole::error:
      return "error";
  }
  return "primary";
}

SyncGlyph status_glyph(const SyncStatusInput& input) {
  if (!input.is_online) {
    return {.kind = SyncGlyphKind::offline, .symbol = offline_symbol, .color = SyncColorRole::text_tertiary};
  }
  const bool failed = has_failed(input);
  if (input.is_syncing) {
    SyncGlyph glyph{.kind = SyncGlyphKind::syncing, .color = SyncColorRole::primary, .error_badge = failed};
    if (const auto progress = known_progress(input)) {
      glyph.progress = std::to_string(progress->first) + "/" + std::to_string(progress->second);
    }
    return glyph;
  }
  if (input.pending_count >= 1) {
    return {.kind = SyncGlyphKind::pending,
            .symbol = pending_symbol,
            .color = failed ? SyncColorRole::error : SyncColorRole::primary,
            .pending = std::to_string(input.pending_count),
            .error_badge = failed};
  }
  return {
      .kind = SyncGlyphKind::synced, .symbol = synced_symbol, .color = SyncColorRole::primary, .error_badge = failed};
}

}  // namespace mw::kit
