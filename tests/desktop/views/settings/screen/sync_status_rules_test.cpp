// The cloud section's status row over the provider's values: each case is
// one state of the provider and everything the row shows for it, so that
// the four tables are seen to test their conditions in their own orders.

#include "desktop/views/settings/screen/sync_status_rules.hpp"

#include <gtest/gtest.h>

#include <QMetaObject>

#include <unicode/locid.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/kit/theme.hpp"
#include "desktop/views/settings/screen/relative_dates.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::settings {
namespace sync_status_rules_tests {

using namespace std::chrono_literals;
using Kind = SyncStatusTrailing::Kind;
using Role = ThemeColorRole;

// The fields a case does not name keep the values of an idle, online
// provider that never synced.
SyncStatusValues idle() { return {}; }
SyncStatusValues offline() { return {.is_online = false}; }
SyncStatusValues syncing(std::optional<std::string> phase, std::optional<std::int64_t> step = {},
                         std::optional<std::int64_t> total = {}) {
  return {.is_syncing = true, .sync_phase = std::move(phase), .current_sync_step = step, .total_sync_steps = total};
}
SyncStatusValues with_error(SyncStatusValues values, std::string error) {
  values.last_sync_error = std::move(error);
  return values;
}
SyncStatusValues with_failed(SyncStatusValues values, std::int64_t failed) {
  values.permanently_failed_count = failed;
  return values;
}
SyncStatusValues with_pending(SyncStatusValues values, std::int64_t pending) {
  values.pending_retry_count = pending;
  return values;
}

SyncStatusTrailing nothing() { return {}; }
SyncStatusTrailing spinner() { return {.kind = Kind::progress, .color = Role::primary}; }
SyncStatusTrailing badge(std::string count) {
  return {.kind = Kind::pending_badge, .badge = std::move(count), .color = Role::warning};
}
SyncStatusTrailing checkmark() { return {.kind = Kind::checkmark, .symbol = checkmark_symbol, .color = Role::primary}; }

struct RowCase {
  std::string name;
  SyncStatusValues values;
  // How long before the clock's reading the last sync ended; none: never.
  std::optional<std::chrono::seconds> synced_ago;
  SyncStatusIcon icon;
  std::optional<SyncStatusDetail> detail;
  SyncStatusTrailing trailing;
  std::string label;
};

std::vector<RowCase> row_cases() {
  const SyncStatusIcon arrows{"arrow.triangle.2.circlepath", Role::primary};
  const SyncStatusIcon triangle{"exclamationmark.triangle", Role::error};
  const SyncStatusIcon cross{"xmark.circle", Role::error};
  const SyncStatusIcon no_wifi{"wifi.slash", Role::text_tertiary};
  const SyncStatusIcon upload{"arrow.up.circle", Role::warning};
  const SyncStatusIcon synced{"checkmark.icloud", Role::primary};
  const SyncStatusDetail offline_detail{"Changes will sync when online", Role::warning};

  // Everything that can go wrong at once, while a sync runs.
  SyncStatusValues all_at_once =
      with_pending(with_failed(with_error(syncing("Pulling tags...", 3, 6), "timeout"), 2), 4);
  all_at_once.is_online = false;

  return {
      {"IdleNeverSynced", idle(), {}, synced, std::nullopt, checkmark(), "Status: Synced"},
      {"IdleSyncedBefore", idle(), 300s, synced, SyncStatusDetail{"5 min. ago", Role::text_secondary}, checkmark(),
       "Status: Synced"},
      {"SyncingAtStepTwoOfSix",
       syncing("Pulling notes...", 2, 6),
       {},
       arrows,
       SyncStatusDetail{"Step 2/6: Pulling notes...", Role::text_secondary},
       spinner(),
       "Status: Syncing"},
      {"SyncingWithAPhaseAlone",
       syncing("Pulling notes..."),
       {},
       arrows,
       SyncStatusDetail{"Pulling notes...", Role::text_secondary},
       spinner(),
       "Status: Syncing"},
      {"SyncingWithAStepButNoTotal",
       syncing("Pulling notes...", 2),
       {},
       arrows,
       SyncStatusDetail{"Pulling notes...", Role::text_secondary},
       spinner(),
       "Status: Syncing"},
      {"SyncingWithoutAPhase",
       syncing(std::nullopt, 2, 6),
       {},
       arrows,
       SyncStatusDetail{"Syncing...", Role::text_secondary},
       spinner(),
       "Status: Syncing"},
      {"SyncingWinsOverEveryOtherState", all_at_once, 60s, arrows,
       SyncStatusDetail{"Step 3/6: Pulling tags...", Role::text_secondary}, spinner(), "Status: Syncing"},
      {"BlankErrorReadsSyncFailed",
       with_error(idle(), " \n\t \r\n"),
       {},
       triangle,
       SyncStatusDetail{"Sync failed", Role::error},
       nothing(),
       "Status: Sync error"},
      {"EmptyErrorIsStillAnError",
       with_error(idle(), ""),
       {},
       triangle,
       SyncStatusDetail{"Sync failed", Role::error},
       nothing(),
       "Status: Sync error"},
      {"ErrorTrimmedOfUnicodeSpaceAndLineBreaks",
       with_error(idle(), "\u00A0 Network timeout\u2028\n"),
       {},
       triangle,
       SyncStatusDetail{"Network timeout", Role::error},
       nothing(),
       "Status: Sync error"},
      {"ErrorKeepsTheBreaksInside",
       with_error(idle(), "first\nsecond"),
       {},
       triangle,
       SyncStatusDetail{"first\nsecond", Role::error},
       nothing(),
       "Status: Sync error"},
      {"ErrorWithThreePendingShowsTheBadge",
       with_pending(with_error(idle(), "  timeout "), 3),
       {},
       triangle,
       SyncStatusDetail{"timeout", Role::error},
       badge("3"),
       "Status: Sync error"},
      {"ErrorBeforeFailedAndOffline",
       with_failed(with_error(offline(), "timeout"), 2),
       {},
       triangle,
       SyncStatusDetail{"timeout", Role::error},
       nothing(),
       "Status: Sync error"},
      {"TwoFailedChanges", with_failed(idle(), 2), 60s, cross, SyncStatusDetail{"2 changes failed", Role::error},
       nothing(), "Status: 2 changes failed"},
      {"FailedHidesThePendingBadge",
       with_pending(with_failed(idle(), 1), 5),
       {},
       cross,
       SyncStatusDetail{"1 change failed", Role::error},
       nothing(),
       "Status: 1 change failed"},
      {"OfflineWithNothingPending", offline(), 60s, no_wifi, offline_detail, nothing(), "Status: Offline"},
      {"OfflineWithFourPending",
       with_pending(offline(), 4),
       {},
       no_wifi,
       offline_detail,
       badge("4"),
       "Status: Offline"},
      {"OnePendingOnline", with_pending(idle(), 1), {}, upload, std::nullopt, badge("1"), "Status: 1 pending change"},
      {"PendingOnlineAfterASyncShowsItsTime", with_pending(idle(), 2), 3 * 3600s, upload,
       SyncStatusDetail{"3 hr. ago", Role::text_secondary}, badge("2"), "Status: 2 pending changes"},
      {"CountsAreNeverGrouped",
       with_pending(with_error(idle(), "x"), 12345),
       {},
       triangle,
       SyncStatusDetail{"x", Role::error},
       badge("12345"),
       "Status: Sync error"},
      {"LargePendingCountInTheLabel",
       with_pending(idle(), 12345),
       {},
       upload,
       std::nullopt,
       badge("12345"),
       "Status: 12345 pending changes"},
      {"NegativeCountsAreNone",
       with_pending(with_failed(idle(), -1), -3),
       {},
       synced,
       std::nullopt,
       checkmark(),
       "Status: Synced"},
  };
}

TEST(SyncStatusRules, EachTableTakesItsFirstRowThatHolds) {
  for (RowCase& row : row_cases()) {
    SCOPED_TRACE(row.name);
    test::ManualClock clock;
    if (row.synced_ago) {
      row.values.last_sync_completed_at = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
      clock.advance(*row.synced_ago);
    }
    const RelativeDates dates(clock, icu::Locale("en_US"), "UTC");
    const SyncStatusRules rules(row.values);
    EXPECT_EQ(rules.icon(), row.icon);
    EXPECT_EQ(rules.detail(dates), row.detail);
    EXPECT_EQ(rules.trailing(), row.trailing);
    EXPECT_EQ(rules.accessibility_label(), row.label);
  }
}

// QML looks a role up by its name in the theme's colour set.
TEST(SyncStatusRules, EveryColourRoleNamesAColourOfTheTheme) {
  const QMetaObject& colors = kit::ThemeColorSet::staticMetaObject;
  for (const Role role : {Role::primary, Role::text_secondary, Role::text_tertiary, Role::warning, Role::error}) {
    const std::string name(theme_color_name(role));
    SCOPED_TRACE(name);
    EXPECT_GE(colors.indexOfProperty(name.c_str()), 0);
  }
}

}  // namespace sync_status_rules_tests
}  // namespace mw::views::settings
