/*
 * Turns the gap between two time points into an English phrase. The gap becomes a non-negative
 * number of whole seconds with its direction kept apart, a ladder of limits picks the largest unit
 * that fits, and one helper words the count with that unit's names. No clock is read: the caller
 * passes both times.
 */
#include "desktop/views/settings/sync/sync_relative_time.hpp"

#include <cstdint>
#include <string_view>

namespace mw::views::settings {
namespace sync_relative_time {
namespace {

struct Unit {
  std::string_view singular;
  std::string_view plural;
  // The name of one unit back and one ahead; empty: spelled as a number.
  std::string_view last;
  std::string_view next;
};

// Expects a count of at least 1, which the ladder below ensures. A count of 1 takes the named form
// if the unit has one, so one day back reads "yesterday" but one minute "1 minute ago".
std::string phrase(std::int64_t count, const Unit& unit, bool past) {
  if (count == 1 && !unit.last.empty()) return std::string(past ? unit.last : unit.next);
  std::string amount = std::to_string(count) + " " + std::string(count == 1 ? unit.singular : unit.plural);
  return past ? amount + " ago" : "in " + amount;
}

}  // namespace
}  // namespace sync_relative_time

std::string sync_relative_phrase(std::chrono::system_clock::time_point then,
                                 std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  using sync_relative_time::phrase;
  using sync_relative_time::Unit;
  const bool past = then <= now;
  const std::int64_t seconds = duration_cast<std::chrono::seconds>(past ? now - then : then - now).count();

  constexpr std::int64_t minute = 60;
  constexpr std::int64_t hour = 60 * minute;
  constexpr std::int64_t day = 24 * hour;
  constexpr std::int64_t week = 7 * day;
  constexpr std::int64_t month = 30 * day;
  constexpr std::int64_t year = 365 * day;

  if (seconds < minute) return "just now";
  if (seconds < hour) return phrase(seconds / minute, Unit{"minute", "minutes", "", ""}, past);
  if (seconds < day) return phrase(seconds / hour, Unit{"hour", "hours", "", ""}, past);
  // This goes by elapsed time, not calendar dates: 25 hours and 47 hours ago both read
  // "yesterday".
  if (seconds < week) return phrase(seconds / day, Unit{"day", "days", "yesterday", "tomorrow"}, past);
  if (seconds < month) return phrase(seconds / week, Unit{"week", "weeks", "last week", "next week"}, past);
  // Thirty-day months would make the days before a year "12 months".
  if (seconds < year) {
    // Days 360 to 364 divide to 12, so the count stops at 11.
    const std::int64_t months = seconds / month < 11 ? seconds / month : 11;
    return phrase(months, Unit{"month", "months", "last month", "next month"}, past);
  }
  return phrase(seconds / year, Unit{"year", "years", "last year", "next year"}, past);
}

}  // namespace mw::views::settings
