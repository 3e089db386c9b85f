/*
 * Words the distance between a moment and the clock's present time. Both public forms go through
 * text(), which reads the clock, has difference() pick one count and unit, and hands these to the
 * long or the short formatter. The calendar and formatters are made together in the constructor
 * and shared by copies of the value. If one of them cannot be made, none is kept, and both forms
 * return an empty string.
 */
#include "desktop/views/settings/screen/relative_dates.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

#include <unicode/calendar.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace mw::views::settings {
namespace relative_dates {

// Const throughout, since copies of a RelativeDates share one instance; difference() clones the
// calendar before moving it.
struct Formatters {
  std::unique_ptr<const icu::Calendar> calendar;
  std::unique_ptr<const icu::RelativeDateTimeFormatter> full;
  std::unique_ptr<const icu::RelativeDateTimeFormatter> abbreviated;
};

namespace {

// The null argument leaves ICU to make the locale's own number format. A failure gives null, which
// formatters() turns into no formatters at all.
std::unique_ptr<const icu::RelativeDateTimeFormatter> formatter(const icu::Locale& locale,
                                                                UDateRelativeDateTimeFormatterStyle style) {
  UErrorCode status = U_ZERO_ERROR;
  auto made =
      std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, style, UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return nullptr;
  return made;
}

// Takes ownership of `zone`, and holds it at once so that an early return cannot leak it.
std::shared_ptr<const Formatters> formatters(const icu::Locale& locale, icu::TimeZone* zone) {
  std::unique_ptr<icu::TimeZone> owned_zone(zone);
  if (!owned_zone) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  // createInstance adopts the zone, hence release(): keeping it here as well would delete it
  // twice.
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(owned_zone.release(), locale, status));
  if (U_FAILURE(status) || !calendar) return nullptr;
  auto full = formatter(locale, UDAT_STYLE_LONG);
  auto abbreviated = formatter(locale, UDAT_STYLE_SHORT);
  if (!full || !abbreviated) return nullptr;
  return std::make_shared<const Formatters>(Formatters{std::move(calendar), std::move(full), std::move(abbreviated)});
}

// The caller owns the result. The length is passed along because a string_view need not end in a
// null character.
icu::TimeZone* zone_named(std::string_view zone_id) {
  return icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(zone_id.data(), static_cast<std::int32_t>(zone_id.size()))));
}

// ICU counts time in milliseconds since the epoch; anything finer is cut off.
UDate udate_of(models::Date date) {
  return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

struct Difference {
  // Negative for a moment before now.
  std::int32_t count = 0;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
};

// The largest calendar field in which `then` and `now` differ, counted
// from `then` as a calendar adds whole years, then whole months, and so on.
std::optional<Difference> difference(const icu::Calendar& calendar, UDate then, UDate now) {
  struct Field {
    UCalendarDateFields field;
    URelativeDateTimeUnit unit;
  };
  static constexpr std::array<Field, 7> fields{{
      {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
      {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
      {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
      {UCAL_DATE, UDAT_REL_UNIT_DAY},
      {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
      {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
      {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
  }};
  // Counting moves a calendar; the shared one stays as it is, so that
  // several threads may count at once.
  std::unique_ptr<icu::Calendar> counting(calendar.clone());
  if (!counting) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  counting->setTime(then, status);
  for (const Field& field : fields) {
    // fieldDifference also moves the calendar towards `now` by what it counted, so the fields must
    // run from largest to smallest. From 10:00 to 13:25 on one day, year to day give 0 and hour
    // gives 3, which ends the search with the 25 minutes dropped.
    const std::int32_t elapsed = counting->fieldDifference(now, field.field, status);
    if (U_FAILURE(status)) return std::nullopt;
    // The elapsed count is positive for a past moment, while the formatter wants past counts
    // negative: 3 hours elapsed becomes -3, "3 hours ago".
    if (elapsed != 0) return Difference{.count = -elapsed, .unit = field.unit};
  }
  // Less than a second apart: zero seconds, which the named form can word as "now".
  return Difference{};
}

}  // namespace
}  // namespace relative_dates

RelativeDates::RelativeDates(const platform::Clock& clock)
    : clock_(&clock),
      formatters_(relative_dates::formatters(icu::Locale::getDefault(), icu::TimeZone::createDefault())) {}

RelativeDates::RelativeDates(const platform::Clock& clock, const icu::Locale& locale, std::string_view zone_id)
    : clock_(&clock), formatters_(relative_dates::formatters(locale, relative_dates::zone_named(zone_id))) {}

std::string RelativeDates::full_named(models::Date date) const { return text(date, true); }

std::string RelativeDates::abbreviated(models::Date date) const { return text(date, false); }

std::string RelativeDates::last_seen_line(const std::optional<models::Date>& date) const {
  if (!date) return "Last seen unknown";
  return "Last seen " + full_named(*date);
}

std::string RelativeDates::text(models::Date date, bool named) const {
  if (!formatters_) return {};
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(clock_->wall_now());
  const auto apart =
      relative_dates::difference(*formatters_->calendar, relative_dates::udate_of(date), relative_dates::udate_of(now));
  if (!apart) return {};
  icu::UnicodeString text;
  UErrorCode status = U_ZERO_ERROR;
  // The named form says "yesterday" and "now" where a count would stand;
  // the abbreviated one always counts.
  if (named) {
    // For -1 day, format() may say "yesterday" where formatNumeric() below says "1 day ago".
    formatters_->full->format(apart->count, apart->unit, text, status);
  } else {
    formatters_->abbreviated->formatNumeric(apart->count, apart->unit, text, status);
  }
  if (U_FAILURE(status)) return {};
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

}  // namespace mw::views::settings
