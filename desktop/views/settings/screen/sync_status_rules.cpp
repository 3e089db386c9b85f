/*
 * Picks the icon, detail, trailing element and accessibility label of the status row from one set
 * of values. Each method is a chain of early returns, so the order of its tests is its priority,
 * and the methods can report different things for the same values. With a last error, no failed
 * notes and 2 retries pending, the icon, detail and label report the error while the trailing
 * element shows the badge "2".
 */
#include "desktop/views/settings/screen/sync_status_rules.hpp"

#include "core/security/path.hpp"
#include "desktop/views/kit/counted_text.hpp"
#include "desktop/views/settings/screen/relative_dates.hpp"

namespace mw::views::settings {

std::string_view theme_color_name(ThemeColorRole role) noexcept {
  switch (role) {
    case ThemeColorRole::primary:
      return "primary";
    case ThemeColorRole::text_secondary:
      return "textSecondary";
    case ThemeColorRole::text_tertiary:
      return "textTertiary";
    case ThemeColorRole::warning:
      return "warning";
    case ThemeColorRole::error:
      return "error";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return "primary";
}

SyncStatusIcon SyncStatusRules::icon() const {
  if (values_.is_syncing) return {"arrow.triangle.2.circlepath", ThemeColorRole::primary};
  if (values_.last_sync_error) return {"exclamationmark.triangle", ThemeColorRole::error};
  if (failed()) return {"xmark.circle", ThemeColorRole::error};
  // Tested before pending, so waiting changes show the offline symbol while there is no
  // connection; the trailing badge still counts them.
  if (!values_.is_online) return {"wifi.slash", ThemeColorRole::text_tertiary};
  if (pending()) return {"arrow.up.circle", ThemeColorRole::warning};
  return {"checkmark.icloud", ThemeColorRole::primary};
}

std::optional<SyncStatusDetail> SyncStatusRules::detail(const RelativeDates& dates) const {
  if (values_.is_syncing) {
    if (!values_.sync_phase) return SyncStatusDetail{"Syncing...", ThemeColorRole::text_secondary};
    // The prefix needs both numbers: step 2 of 5 in a phase "Uploading" gives "Step 2/5:
    // Uploading". If either is missing, the phase stands alone.
    if (values_.current_sync_step && values_.total_sync_steps) {
      return SyncStatusDetail{"Step " + std::to_string(*values_.current_sync_step) + "/" +
                                  std::to_string(*values_.total_sync_steps) + ": " + *values_.sync_phase,
                              ThemeColorRole::text_secondary};
    }
    return SyncStatusDetail{*values_.sync_phase, ThemeColorRole::text_secondary};
  }
  if (values_.last_sync_error) {
    const std::string_view trimmed = security::trim_white_space(*values_.last_sync_error);
    return SyncStatusDetail{trimmed.empty() ? std::string("Sync failed") : std::string(trimmed), ThemeColorRole::error};
  }
  if (failed()) {
    return SyncStatusDetail{kit::counted(values_.permanently_failed_count, "change", "changes") + " failed",
                            ThemeColorRole::error};
  }
  if (!values_.is_online) return SyncStatusDetail{"Changes will sync when online", ThemeColorRole::warning};
  if (values_.last_sync_completed_at) {
    return SyncStatusDetail{dates.abbreviated(*values_.last_sync_completed_at), ThemeColorRole::text_secondary};
  }
  return std::nullopt;
}

SyncStatusTrailing SyncStatusRules::trailing() const {
  using Kind = SyncStatusTrailing::Kind;
  if (values_.is_syncing) return {.kind = Kind::progress, .color = ThemeColorRole::primary};
  // Notes given up leave this element empty even when retries are pending; the icon and detail
  // carry the failure.
  if (failed()) return {};
  if (pending()) {
    return {.kind = Kind::pending_badge,
            .badge = std::to_string(values_.pending_retry_count),
            .color = ThemeColorRole::warning};
  }
  // Pending changes have returned above, so the checkmark means online, no error and nothing
  // waiting.
  if (values_.is_online && !values_.last_sync_error) {
    return {.kind = Kind::checkmark, .symbol = checkmark_symbol, .color = ThemeColorRole::primary};
  }
  return {};
}

std::string SyncStatusRules::accessibility_label() const {
  if (values_.is_syncing) return "Status: Syncing";
  if (values_.last_sync_error) return "Status: Sync error";
  if (failed()) return "Status: " + kit::counted(values_.permanently_failed_count, "change", "changes") + " failed";
  if (!values_.is_online) return "Status: Offline";
  if (!pending()) return "Status: Synced";
  return "Status: " + kit::counted(values_.pending_retry_count, "pending change", "pending changes");
}

}  // namespace mw::views::settings
