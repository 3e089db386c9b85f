#pragma once

// How long ago a moment lies, in the user's language, through ICU's
// relative formatter: the largest calendar unit in which the two moments
// differ (years, months, weeks, days, hours, minutes, seconds, counted in
// the time zone's calendar), in whole units.
//
// Two forms: full unit names with the named expressions a language has
// ("yesterday", "3 hours ago", "last week", "tomorrow", "now"), for a
// device's "Last seen"; and abbreviated units, always as a count ("1 day
// ago", "3 hr. ago", "in 0 sec."), for the time of the last sync. A moment
// ahead of the clock reads the other way ("in 5 minutes"), as a machine
// whose clock runs behind may give.
//
// "Now" is read from the clock at each call. The formatters are built once
// and never change; a value may be copied and read from any thread as long
// as its clock may.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/locid.h>

#include "core/platform/clock.hpp"
#include "desktop/models/date.hpp"

namespace mw::views::settings {

namespace relative_dates {
// The calendar and the two formatters, built once.
struct Formatters;
}  // namespace relative_dates

class RelativeDates {
 public:
  // The user's locale and time zone. `clock` outlives this value.
  explicit RelativeDates(const platform::Clock& clock);
  // `zone_id` is an Olson name ("Europe/Berlin"); one ICU does not know
  // reads as UTC.
  RelativeDates(const platform::Clock& clock, const icu::Locale& locale, std::string_view zone_id);

  // UTF-8. Empty only when ICU has no relative formats for the locale.
  [[nodiscard]] std::string full_named(models::Date date) const;
  [[nodiscard]] std::string abbreviated(models::Date date) const;

  // A device row's second line: "Last seen " and full_named, or "Last seen
  // unknown" for a time the cloud gave in no form we read.
  [[nodiscard]] std::string last_seen_line(const std::optional<models::Date>& date) const;

 private:
  [[nodiscard]] std::string text(models::Date date, bool named) const;

  const platform::Clock* clock_;
  std::shared_ptr<const relative_dates::Formatters> formatters_;
};

}  // namespace mw::views::settings
