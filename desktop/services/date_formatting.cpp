/*
 * Converts between instants and timestamp text. Formatting rounds down to the millisecond and
 * always writes UTC. Parsing goes through one strict reader; when that refuses a text, a fallback
 * shortens an overlong fraction and hands the result to the same reader, so every accepted text
 * has passed the same checks. The model variants sit on top and work in microseconds.
 */
#include "desktop/services/date_formatting.hpp"

#include <fmt/core.h>
#include <unicode/uchar.h>

#include <chrono>
#include <cstddef>

#include "core/text/utf8.hpp"

namespace mw::services::date_formatting {

namespace {

// Reads exactly `count` ASCII digits at `at`, moving past them.
bool timestamp_digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  // Relies on `at` never being past the end, or the unsigned subtraction would wrap. On failure
  // neither `at` nor `value` changes.
  if (text.size() - at < count) return false;
  int read = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    read = read * 10 + (c - '0');
  }
  at += count;
  value = read;
  return true;
}

bool timestamp_char(std::string_view text, std::size_t& at, char expected) {
  // A mismatch does not move `at`, so the reader can probe for an optional character and then try
  // another at the same place.
  if (at >= text.size() || text[at] != expected) return false;
  ++at;
  return true;
}

// "YYYY-MM-DDThh:mm:ss", then a fraction of one to three digits or none,
// then "Z" or "±hh:mm", and nothing after it.
std::optional<platform::Clock::Time> read_timestamp(std::string_view text) {
  std::size_t at = 0;
  int year_value = 0, month_value = 0, day_value = 0, hour = 0, minute = 0, second = 0;
  // The short circuit keeps the fields in step: each read starts where the last one stopped, and
  // the first mismatch ends it.
  if (!timestamp_digits(text, at, 4, year_value) || !timestamp_char(text, at, '-') ||
      !timestamp_digits(text, at, 2, month_value) || !timestamp_char(text, at, '-') ||
      !timestamp_digits(text, at, 2, day_value) || !timestamp_char(text, at, 'T') ||
      !timestamp_digits(text, at, 2, hour) || !timestamp_char(text, at, ':') ||
      !timestamp_digits(text, at, 2, minute) || !timestamp_char(text, at, ':') ||
      !timestamp_digits(text, at, 2, second)) {
    return std::nullopt;
  }

  std::chrono::milliseconds fraction{0};
  if (timestamp_char(text, at, '.')) {
    int value = 0;
    std::size_t digits = 0;
    // Each digit is worth a tenth of the one before: ".5" is 500 ms.
    int scale = 100;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // A fourth digit is refused, not ignored; `parse` then turns to the fallback, which does the
      // cutting.
      if (++digits > 3) return std::nullopt;
      // ".56" adds 500 and then 60, giving 560 ms.
      value += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    // A dot must be followed by a digit, so "56.Z" is refused.
    if (digits == 0) return std::nullopt;
    fraction = std::chrono::milliseconds{value};
  }

  std::chrono::minutes offset{0};
  if (timestamp_char(text, at, 'Z')) {
    // UTC as it stands.
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const bool behind = text[at] == '-';
    ++at;
    int offset_hours = 0, offset_minutes = 0;
    // The colon is required: "+05:30" reads, "+0530" does not.
    if (!timestamp_digits(text, at, 2, offset_hours) || !timestamp_char(text, at, ':') ||
        !timestamp_digits(text, at, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
      return std::nullopt;
    }
    offset = std::chrono::hours{offset_hours} + std::chrono::minutes{offset_minutes};
    // The offset is subtracted later, so a negative one moves the time forward: 12:00:00-05:00 is
    // 17:00:00 UTC.
    if (behind) offset = -offset;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  const std::chrono::year_month_day date{std::chrono::year{year_value},
                                         std::chrono::month{static_cast<unsigned>(month_value)},
                                         std::chrono::day{static_cast<unsigned>(day_value)}};
  // `ok()` rejects dates the calendar lacks, such as 30 February, which two-digit reading lets
  // through. A leap second written as 60 is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

  // The offset is how far local time runs ahead of UTC.
  const auto utc = std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                   std::chrono::seconds{second} + fraction - offset;
  // The clock counts nanoseconds, from 1677 to 2262: a time outside them
  // is none it can hold, and the cast would overflow.
  using Time = platform::Clock::Time;
  // The limits are rounded inward to milliseconds so that the comparison stays in that unit.
  // Comparing with the nanosecond limits directly would convert `utc` first and meet the overflow
  // this test prevents.
  if (utc < std::chrono::ceil<std::chrono::milliseconds>(Time::min()) ||
      utc > std::chrono::floor<std::chrono::milliseconds>(Time::max())) {
    return std::nullopt;
  }
  return std::chrono::time_point_cast<Time::duration>(utc);
}

// Any character with a numeric type, as the fallback counts a fraction's
// characters ("٣" as much as "3"); only ASCII digits parse afterwards.
bool is_numeric_character(const utf8::CodePoint& c) {
  return c.well_formed() && u_getIntPropertyValue(c.value, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

namespace {

std::string format_millis(std::chrono::sys_time<std::chrono::milliseconds> millis) {
  // Rounding down, not toward zero, keeps the time of day positive before 1970: one millisecond
  // before the epoch becomes 1969-12-31T23:59:59.999Z.
  const auto day_start = std::chrono::floor<std::chrono::days>(millis);
  const std::chrono::year_month_day date{day_start};
  const std::chrono::hh_mm_ss clock_time{millis - day_start};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock_time.hours().count(),
                     clock_time.minutes().count(), clock_time.seconds().count(), clock_time.subseconds().count());
}

}  // namespace

std::string format(platform::Clock::Time time) { return format_millis(std::chrono::floor<std::chrono::milliseconds>(time)); }

// Goes straight from the model's instant to milliseconds, without passing through the clock's
// narrower range.
std::string format(models::Date time) { return format_millis(std::chrono::floor<std::chrono::milliseconds>(time)); }

std::string now_string(const platform::Clock& clock) { return date_formatting::format(clock.wall_now()); }

std::optional<platform::Clock::Time> parse(std::string_view text) {
  // The strict reader goes first, so the fallback sees only texts it has refused.
  if (auto time = read_timestamp(text)) return time;
  return parse_truncating_fraction(text);
}

std::optional<platform::Clock::Time> parse_truncating_fraction(std::string_view text) {
  // The last dot is taken as the start of the fraction.
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;

  std::size_t run_length = 0;
  std::size_t kept_end = dot + 1;  // after the run's third character
  std::size_t run_end = dot + 1;
  // Steps by whole code points, since a numeral may take several bytes. For
  // "2025-01-01T12:34:56.123456Z" the dot is at 19, `kept_end` stops at 23 and `run_end` at 26,
  // which leaves "56.123Z".
  for (std::size_t at = dot + 1; at < text.size();) {
    const utf8::CodePoint c = utf8::decode(text, at);
    if (!is_numeric_character(c)) break;
    ++run_length;
    at = c.end();
    run_end = at;
    if (run_length == 3) kept_end = at;
  }
  // Shorter fractions are the plain reader's, which has refused them.
  if (run_length < 4) return std::nullopt;

  std::string rebuilt;
  rebuilt.reserve(text.size());
  // The extra digits are dropped, not rounded, so ".9999" becomes ".999" and never carries into
  // the next second.
  rebuilt.append(text.substr(0, kept_end));
  rebuilt.append(text.substr(run_end));
  return read_timestamp(rebuilt);
}

std::optional<models::Date> model_date(std::string_view text) {
  const auto time = parse(text);
  if (!time) return std::nullopt;
  // Loses nothing, as a parsed time has at most three fraction digits.
  return std::chrono::floor<std::chrono::microseconds>(*time);
}

models::Date model_date_or_now(std::string_view text, const platform::Clock& clock) {
  // The clock is read even when the text parses, because the argument of `value_or` is evaluated
  // first.
  return model_date(text).value_or(model_now(clock));
}

models::Date model_now(const platform::Clock& clock) {
  // Keeps microseconds, which `format` does not write: an instant ending in .123456 comes back
  // from its text as .123.
  return std::chrono::floor<std::chrono::microseconds>(clock.wall_now());
}

}  // namespace mw::services::date_formatting
