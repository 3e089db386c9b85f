#pragma once

// What the "Marblewick Cloud" section's status row shows, from the sync
// provider's values read as the row is drawn: its icon, its detail text,
// its trailing element and its accessibility label. Each is a table tested
// from the top, the first row that holds deciding; the tables do not test
// in the same order (the pending badge comes before reachability and the
// last error). Qt-free, so the rules are tested on their own.
//
// Words: *syncing* is a sync running, *failed* a count of notes given up
// above 0, *pending* a count of changes waiting to be retried above 0.
// Counts are written as plain decimal digits, never grouped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/models/date.hpp"

namespace mw::views::settings {

class RelativeDates;

// A colour of the current theme, by the name its colour set gives it in
// QML (theme_color_name).
enum class ThemeColorRole : std::uint8_t { primary, text_secondary, text_tertiary, warning, error };
// "primary", "textSecondary", "textTertiary", "warning", "error".
[[nodiscard]] std::string_view theme_color_name(ThemeColorRole role) noexcept;

// The provider's values, as SyncDataProvider gives them.
struct SyncStatusValues {
  // active_sync_count() above 0.
  bool is_syncing = false;
  bool is_online = true;
  // Blank or empty is still an error.
  std::optional<std::string> last_sync_error;
  // The notes given up: permanently_failed_sync_notes().size().
  std::int64_t permanently_failed_count = 0;
  std::int64_t pending_retry_count = 0;
  std::optional<std::string> sync_phase;
  std::optional<std::int64_t> current_sync_step;
  std::optional<std::int64_t> total_sync_steps;
  std::optional<models::Date> last_sync_completed_at;

  friend bool operator==(const SyncStatusValues&, const SyncStatusValues&) = default;
};

struct SyncStatusIcon {
  std::string_view symbol;
  ThemeColorRole color = ThemeColorRole::primary;

  friend bool operator==(const SyncStatusIcon&, const SyncStatusIcon&) = default;
};

// Shown verbatim, on one line.
struct SyncStatusDetail {
  std::string text;
  ThemeColorRole color = ThemeColorRole::text_secondary;

  friend bool operator==(const SyncStatusDetail&, const SyncStatusDetail&) = default;
};

struct SyncStatusTrailing {
  enum class Kind : std::uint8_t { none, progress, pending_badge, checkmark };

  Kind kind = Kind::none;
  // The pending badge's count; empty for the other kinds.
  std::string badge;
  // The checkmark's symbol; empty for the other kinds.
  std::string_view symbol;
  // The spinner's tint, the badge's text (on itself at 0.2 opacity), the
  // checkmark's colour.
  ThemeColorRole color = ThemeColorRole::primary;

  friend bool operator==(const SyncStatusTrailing&, const SyncStatusTrailing&) = default;
};

inline constexpr std::string_view checkmark_symbol = "checkmark.circle.fill";

class SyncStatusRules {
 public:
  explicit SyncStatusRules(SyncStatusValues values) : values_(std::move(values)) {}

  [[nodiscard]] const SyncStatusValues& values() const noexcept { return values_; }

  [[nodiscard]] SyncStatusIcon icon() const;
  // None when nothing is to be said (idle, never synced). The time since
  // the last sync is written by `dates` in its abbreviated form.
  [[nodiscard]] std::optional<SyncStatusDetail> detail(const RelativeDates& dates) const;
  [[nodiscard]] SyncStatusTrailing trailing() const;
  // "Status: Syncing", "Status: 2 changes failed", ...; never localised.
  [[nodiscard]] std::string accessibility_label() const;

 private:
  [[nodiscard]] bool failed() const noexcept { return values_.permanently_failed_count > 0; }
  [[nodiscard]] bool pending() const noexcept { return values_.pending_retry_count > 0; }

  SyncStatusValues values_;
};

}  // namespace mw::views::settings
