/*
 * Pins down how a sync indicator's state turns into a sentence, a glyph and the properties a view
 * binds to. Small builders compose SyncStatusInput values, tables pair them with expected results,
 * and the free functions status_text, relative_time_phrase and status_glyph are run over those
 * tables. The model tests then push the same kinds of state through SyncStatusModel by property,
 * setter or whole input, and count its change signals. Time comes from a ManualClock, which the
 * ManualViewTimers share, so advancing the timers both moves the clock and runs the model's
 * refresh.
 */
#include "desktop/views/kit/sync_status.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/kit/icon_map.hpp"
#include "desktop/views/kit/sync_status_model.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::kit {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::ManualViewTimers;

constexpr std::string_view offline_text = "Offline - changes will sync when connection is restored";

// A state in a few words: the fields a row does not name keep the values of
// an idle, online indicator that never synced.
SyncStatusInput offline_state() { return {.is_online = false}; }
// A default input is online, not syncing, without failures or pending changes, so rows built from
// it show the effect of just the fields they add.
SyncStatusInput idle() { return {}; }
// Index and total are separate optionals so that a row can leave out either one. Progress is
// expected when both are present and the total is above one: 3 and 10 give "Syncing 3 of 10...",
// while 3 without a total, or 1 of 1, give plain "Syncing...".
SyncStatusInput syncing_pass(std::optional<std::int64_t> index = {}, std::optional<std::int64_t> total = {}) {
  return {.is_syncing = true, .current_sync_index = index, .total_sync_count = total};
}
// Takes and returns the input by value so that calls nest: with_pending(with_failures(idle(), 2),
// 4) carries both counts. Leaving out the error clears last_sync_error, which differs from passing
// "", because an empty text still counts as an error.
SyncStatusInput with_failures(SyncStatusInput input, std::int64_t failures, std::optional<std::string> error = {}) {
  input.consecutive_sync_failures = failures;
  input.last_sync_error = std::move(error);
  return input;
}
SyncStatusInput with_pending(SyncStatusInput input, std::int64_t pending) {
  input.pending_count = pending;
  return input;
}

struct TextCase {
  std::string name;
  SyncStatusInput input;
  // How long before the clock's reading the last pass completed; none:
  // never, or as the input says.
  std::optional<std::chrono::seconds> synced_ago;
  std::string text;
};

std::vector<TextCase> text_cases() {
  // Every rival state is set at once: failures, an error text, pending changes and a pass at 3 of
  // 10. The offline sentence can win here only if being offline is tested before all of them.
  auto everything_offline = with_pending(with_failures(offline_state(), 3, "timeout"), 4);
  everything_offline.is_syncing = true;
  everything_offline.current_sync_index = 3;
  everything_offline.total_sync_count = 10;
  // Together the rows fix the order of precedence: offline, syncing, error text, failure count,
  // pending count, then the time of the last pass. Counts of zero or below are treated as absent,
  // so -2 failures and -4 pending fall through to the synced sentence.
  return {
      {"OfflineBeforeEveryOtherState", everything_offline, 10s, std::string(offline_text)},
      {"SyncingWithProgress", syncing_pass(3, 10), {}, "Syncing 3 of 10..."},
      {"SyncingWithoutProgress", syncing_pass(), {}, "Syncing..."},
      {"SyncingWithIndexOnly", syncing_pass(3, {}), {}, "Syncing..."},
      {"SyncingWithTotalOnly", syncing_pass({}, 10), {}, "Syncing..."},
      {"SyncingOfOneStep", syncing_pass(1, 1), {}, "Syncing..."},
      {"SyncingAtIndexZeroShownAsIs", syncing_pass(0, 5), {}, "Syncing 0 of 5..."},
      {"SyncingAfterFailuresStaysSyncing",
       with_pending(with_failures(syncing_pass(), 3, "timeout"), 4),
       {},
       "Syncing..."},
      {"ErrorTextWinsOverFailureCount", with_failures(idle(), 3, "timeout"), {}, "Sync error: timeout"},
      {"EmptyErrorTextIsAnError", with_failures(idle(), 0, ""), {}, "Sync error: "},
      {"FailuresOverPending", with_pending(with_failures(idle(), 2), 4), {}, "Sync failed (2 consecutive failures)"},
      {"OneFailureSingular", with_failures(idle(), 1), {}, "Sync failed (1 consecutive failure)"},
      {"Pending", with_pending(idle(), 4), {}, "4 pending sync"},
      {"OnePendingSameWords", with_pending(idle(), 1), {}, "1 pending sync"},
      {"ZeroCountsAreNone", with_pending(with_failures(idle(), 0), 0), {}, "Synced"},
      {"NegativeCountsAreNone", with_pending(with_failures(idle(), -2), -4), 300s, "Synced 5 min. ago"},
      {"NeverSynced", idle(), {}, "Synced"},
      {"SyncedJustNow", idle(), 0s, "Synced in 0 sec."},
      {"Synced59SecondsAgo", idle(), 59s, "Synced 59 sec. ago"},
      {"SyncedFiveMinutesAgo", idle(), 5min, "Synced 5 min. ago"},
      {"SyncedTwoHoursAgo", idle(), 2h, "Synced 2 hr. ago"},
  };
}

TEST(SyncStatusText, FirstStateThatHoldsGivesTheSentence) {
  // The rows are taken by mutable reference because the loop fills in last_sync_time below. The
  // vector returned by the call lives until the loop ends.
  for (auto& row : text_cases()) {
    SCOPED_TRACE(row.name);
    ManualClock clock;
    if (row.synced_ago) {
      // The stamp is taken before the clock moves, so the age equals synced_ago: with 59s the pass
      // lies 59 seconds back and the text reads "Synced 59 sec. ago". A row without synced_ago
      // keeps an empty time and reads just "Synced".
      row.input.last_sync_time = clock.wall_now();
      clock.advance(*row.synced_ago);
    }
    EXPECT_EQ(status_text(row.input, clock.wall_now()), row.text);
  }
}

TEST(SyncStatusText, RelativePhraseTakesTheLargestWholeUnitEitherWay) {
  struct PhraseCase {
    std::chrono::milliseconds apart;  // last sync minus now
    std::string_view phrase;
  };
  // Each phrase uses the largest unit that fits at least once and drops the remainder. One second
  // short of an hour is 3599 s, giving 59 min.; 29 days is 4 whole weeks; a month counts as 30
  // days, so 364 days is 12 mo., and 365 days becomes 1 yr. Anything under a second, even in the
  // past, is "in 0 sec.".
  const std::vector<PhraseCase> cases{
      {0ms, "in 0 sec."},
      {-999ms, "in 0 sec."},
      {-1s, "1 sec. ago"},
      {-60s, "1 min. ago"},
      {-(1h - 1s), "59 min. ago"},
      {-1h, "1 hr. ago"},
      {-(24h - 1s), "23 hr. ago"},
      {-24h, "1 day ago"},
      {-72h, "3 days ago"},
      {-std::chrono::days(7), "1 wk. ago"},
      {-std::chrono::days(29), "4 wk. ago"},
      {-std::chrono::days(30), "1 mo. ago"},
      {-std::chrono::days(364), "12 mo. ago"},
      {-std::chrono::days(365), "1 yr. ago"},
      {-std::chrono::days(3 * 365), "3 yr. ago"},
      {5min, "in 5 min."},
      {24h, "in 1 day"},
      {std::chrono::days(14), "in 2 wk."},
  };
  ManualClock clock;
  const auto now = clock.wall_now();
  for (const auto& [apart, phrase] : cases) {
    SCOPED_TRACE(std::string(phrase));
    EXPECT_EQ(relative_time_phrase(now + apart, now), phrase);
  }
}

// The difference itself can overflow here: subtracting a reading later than the epoch from
// Time::min() leaves the range of a signed count. An overflow that wrapped would turn past into
// future, so the direction words are what the checks look at. The number of years is left open
// because it depends on the clock's range and reading.
TEST(SyncStatusText, TimesAtTheClocksEdgesStillGiveAPhrase) {
  using Time = platform::Clock::Time;
  ManualClock clock;
  const std::string past = relative_time_phrase(Time::min(), clock.wall_now());
  const std::string future = relative_time_phrase(Time::max(), clock.wall_now());
  EXPECT_TRUE(past.ends_with(" yr. ago")) << past;
  EXPECT_TRUE(future.starts_with("in ") && future.ends_with(" yr.")) << future;
}

// Expected glyphs name just the fields that matter. The rest keep SyncGlyph's defaults and are
// compared too, so a row without .pending also checks that no pending text appears.
struct GlyphCase {
  std::string name;
  SyncStatusInput input;
  SyncGlyph glyph;
};

std::vector<GlyphCase> glyph_cases() {
  using Kind = SyncGlyphKind;
  using Role = SyncColorRole;
  auto everything_offline = with_pending(with_failures(offline_state(), 3, "timeout"), 4);
  everything_offline.is_syncing = true;
  // The glyph has no kind for errors. A failure count above zero or a present error text, even "",
  // adds the badge, and the kind is still chosen from offline, syncing, pending or synced. An
  // error with nothing pending therefore shows the synced symbol with a badge. Failures also turn
  // the pending symbol from the primary to the error colour, and offline suppresses the badge.
  return {
      {"OfflineShowsOnlyTheOfflineSymbol",
       everything_offline,
       {.kind = Kind::offline, .symbol = "wifi.slash", .color = Role::text_tertiary}},
      {"SyncingWithProgress", syncing_pass(3, 10), {.kind = Kind::syncing, .color = Role::primary, .progress = "3/10"}},
      {"SyncingOfOneStepSpinnerAlone", syncing_pass(0, 1), {.kind = Kind::syncing, .color = Role::primary}},
      {"SyncingWithoutIndexSpinnerAlone", syncing_pass({}, 10), {.kind = Kind::syncing, .color = Role::primary}},
      {"SyncingAtIndexZero", syncing_pass(0, 5), {.kind = Kind::syncing, .color = Role::primary, .progress = "0/5"}},
      {"SyncingAfterFailuresHasTheBadge",
       with_failures(syncing_pass(), 2),
       {.kind = Kind::syncing, .color = Role::primary, .error_badge = true}},
      {"ErrorWithNothingPending",
       with_failures(idle(), 3, "timeout"),
       {.kind = Kind::synced, .symbol = "checkmark.icloud", .color = Role::primary, .error_badge = true}},
      {"PendingAfterFailures",
       with_pending(with_failures(idle(), 2), 4),
       {.kind = Kind::pending,
        .symbol = "arrow.triangle.2.circlepath",
        .color = Role::error,
        .pending = "4",
        .error_badge = true}},
      {"PendingWithAnEmptyErrorText",
       with_pending(with_failures(idle(), 0, ""), 4),
       {.kind = Kind::pending,
        .symbol = "arrow.triangle.2.circlepath",
        .color = Role::error,
        .pending = "4",
        .error_badge = true}},
      {"PendingWithoutFailures",
       with_pending(idle(), 4),
       {.kind = Kind::pending, .symbol = "arrow.triangle.2.circlepath", .color = Role::primary, .pending = "4"}},
      {"NeverSynced", idle(), {.kind = Kind::synced, .symbol = "checkmark.icloud", .color = Role::primary}},
      {"ZeroAndNegativeCountsAreNone",
       with_pending(with_failures(idle(), -1), 0),
       {.kind = Kind::synced, .symbol = "checkmark.icloud", .color = Role::primary}},
  };
}

TEST(SyncStatusGlyph, FirstStateThatHoldsGivesTheGlyphAndTheBadgeFollowsFailures) {
  for (const auto& row : glyph_cases()) {
    SCOPED_TRACE(row.name);
    const SyncGlyph glyph = status_glyph(row.input);
    EXPECT_EQ(glyph.kind, row.glyph.kind);
    EXPECT_EQ(glyph.symbol, row.glyph.symbol);
    // Compared through their names so that a mismatch prints a readable role.
    EXPECT_EQ(color_name(glyph.color), color_name(row.glyph.color));
    EXPECT_EQ(glyph.progress, row.glyph.progress);
    EXPECT_EQ(glyph.pending, row.glyph.pending);
    EXPECT_EQ(glyph.error_badge, row.glyph.error_badge);
  }
}

// Symbols are plain names looked up in the icon map, so nothing but this check ties the two
// together: a symbol renamed on one side would yield no icon.
TEST(SyncStatusGlyph, EverySymbolItDrawsHasAnIcon) {
  for (const auto symbol : {offline_symbol, pending_symbol, synced_symbol, error_badge_symbol}) {
    EXPECT_TRUE(icon_for_symbol(symbol).has_value()) << symbol;
  }
}

// The model's lastSyncTime property takes a QDateTime. The conversion cuts the time to whole
// milliseconds and relies on the clock counting from the Unix epoch, as fromMSecsSinceEpoch does.
QDateTime date_of(platform::Clock::Time time) {
  return QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(), Qt::UTC);
}

// The clock is declared before the timers because they are built on it. Models are locals of the
// test bodies, so they are destroyed before the timers they are registered with.
class SyncStatusModelTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ManualViewTimers timers{clock};
};

TEST_F(SyncStatusModelTest, PhraseIsWorkedOutAgainEveryMinuteOfClockTime) {
  SyncStatusModel model(timers, clock);
  // setProperty goes by the property's name, the way a QML binding reaches the model, so the name
  // is checked along with the value.
  model.setProperty("lastSyncTime", date_of(clock.wall_now()));
  ASSERT_EQ(model.property("statusText").toString(), QStringLiteral("Synced in 0 sec."));
  // The spy starts after the first sync time is set, so it counts only the refreshes that follow.
  QSignalSpy changes(&model, &SyncStatusModel::statusChanged);

  // The time is now 59 seconds old, but the model keeps the sentence it last worked out. The next
  // second completes the minute and triggers the refresh.
  timers.advance(59s);
  EXPECT_EQ(model.status_text(), QStringLiteral("Synced in 0 sec."));
  EXPECT_EQ(changes.count(), 0);

  timers.advance(1s);
  EXPECT_EQ(model.status_text(), QStringLiteral("Synced 1 min. ago"));
  EXPECT_EQ(changes.count(), 1);

  timers.advance(4min);
  EXPECT_EQ(model.status_text(), QStringLiteral("Synced 5 min. ago"));
  // One change from the first minute plus four from the next four. Each tick must see the clock at
  // its own minute, since 2, 3, 4 and 5 min. have to appear in turn to be counted.
  EXPECT_EQ(changes.count(), 5);
}

// The pending sentence contains no time, so the refreshes within ten minutes work out the same
// result. The signal follows a changed result, not the refresh itself, and setting an equal count
// is silent as well.
TEST_F(SyncStatusModelTest, RefreshWithNothingNewNotifiesNothing) {
  SyncStatusModel model(timers, clock);
  model.set_pending_count(4);
  QSignalSpy changes(&model, &SyncStatusModel::statusChanged);
  timers.advance(10min);
  model.set_pending_count(4);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(model.status_text(), QStringLiteral("4 pending sync"));
}

TEST_F(SyncStatusModelTest, QmlValuesReachTheSentenceAndTheGlyph) {
  SyncStatusModel model(timers, clock);
  model.setProperty("isSyncing", true);
  model.setProperty("currentSyncIndex", 3);
  model.setProperty("totalSyncCount", 10);
  model.setProperty("consecutiveSyncFailures", 2);
  EXPECT_EQ(model.property("statusText").toString(), QStringLiteral("Syncing 3 of 10..."));
  EXPECT_EQ(model.property("glyphKind").toString(), QStringLiteral("syncing"));
  // While syncing the symbol is empty, because the kind alone tells the view what to draw.
  EXPECT_EQ(model.property("glyphSymbol").toString(), QString());
  EXPECT_EQ(model.property("progressText").toString(), QStringLiteral("3/10"));
  EXPECT_TRUE(model.property("showsErrorBadge").toBool());

  // Undefined from QML is absent.
  model.setProperty("currentSyncIndex", QVariant());
  // With the index gone, the remaining total of 10 is not enough for progress. The property then
  // reads back as an invalid variant instead of 0, which would have shown "Syncing 0 of 10...".
  EXPECT_EQ(model.status_text(), QStringLiteral("Syncing..."));
  EXPECT_FALSE(model.property("currentSyncIndex").isValid());

  model.setProperty("isSyncing", false);
  model.setProperty("pendingCount", 4);
  // An empty QString is a present error text, unlike the invalid QVariant used above for absence.
  // It outranks both the two failures set earlier and the four pending changes in the sentence.
  model.setProperty("lastSyncError", QString());
  EXPECT_EQ(model.status_text(), QStringLiteral("Sync error: "));
  // Sentence and glyph follow separate orders: the text reports the error while the glyph shows
  // the pending changes in the error colour.
  EXPECT_EQ(model.property("glyphKind").toString(), QStringLiteral("pending"));
  EXPECT_EQ(model.property("glyphSymbol").toString(), QStringLiteral("arrow.triangle.2.circlepath"));
  EXPECT_EQ(model.property("glyphColor").toString(), QStringLiteral("error"));
  EXPECT_EQ(model.property("pendingText").toString(), QStringLiteral("4"));

  model.setProperty("isOnline", false);
  EXPECT_EQ(model.status_text(), QString::fromUtf8(offline_text.data(), offline_text.size()));
  EXPECT_EQ(model.property("glyphColor").toString(), QStringLiteral("textTertiary"));
  // The failures and the error text are still set; being offline hides the badge.
  EXPECT_FALSE(model.property("showsErrorBadge").toBool());
}

TEST_F(SyncStatusModelTest, ScreensUpdateAllValuesAsOneChange) {
  SyncStatusModel model(timers, clock);
  QSignalSpy changes(&model, &SyncStatusModel::statusChanged);
  QSignalSpy failures(&model, &SyncStatusModel::consecutiveSyncFailuresChanged);
  // Two fields change in one call, yet the views are told once, so they cannot show a state with
  // only one of the values applied.
  model.set_input(with_pending(with_failures(idle(), 2), 4));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(failures.count(), 1);
  EXPECT_EQ(model.status_text(), QStringLiteral("Sync failed (2 consecutive failures)"));
}

TEST_F(SyncStatusModelTest, NeverSyncedAndFarDates) {
  SyncStatusModel model(timers, clock);
  // An invalid QDateTime stands for no sync at all.
  model.setProperty("lastSyncTime", QDateTime());
  EXPECT_EQ(model.status_text(), QStringLiteral("Synced"));
  // A 64-bit count of nanoseconds from 1970 ends in 2262, so a date like this may lie beyond what
  // the clock's time type can hold. The sentence must still point to the future.
  model.setProperty("lastSyncTime", QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC));
  EXPECT_TRUE(model.status_text().startsWith(QStringLiteral("Synced in "))) << model.status_text().toStdString();
}

TEST_F(SyncStatusModelTest, ItsRefreshEndsWithIt) {
  // Held by pointer so that the model can be destroyed while the timers live on. Its refresh is
  // already waiting after construction, before any sync time is set.
  auto model = std::make_unique<SyncStatusModel>(timers, clock);
  EXPECT_EQ(timers.active_count(), 1U);
  model.reset();
  EXPECT_EQ(timers.active_count(), 0U);
  // Passes several refresh times after the model is gone: a callback still registered would run on
  // a destroyed object.
  timers.advance(5min);
}

}  // namespace
}  // namespace mw::kit
