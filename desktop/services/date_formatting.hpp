#pragma once

// The one place the cloud services turn instants into the timestamp texts
// the backend's tables store, and those texts back into instants: ISO 8601
// in UTC, three fraction digits, suffix Z. Locale-free and stateless; any
// thread may call.

#include <optional>
#include <string>
#include <string_view>

#include "core/platform/clock.hpp"
#include "desktop/models/date.hpp"

namespace mw::services::date_formatting {

// "2025-01-01T12:34:56.789Z": always three fraction digits and Z.
[[nodiscard]] std::string format(platform::Clock::Time time);
// A model's instant, which may lie centuries beyond the clock's
// nanoseconds (`models::distant_past()` is the year 1).
[[nodiscard]] std::string format(models::Date time);
// The clock's wall time, formatted.
[[nodiscard]] std::string now_string(const platform::Clock& clock);

// A row's timestamp: with or without a fraction, Z or a numeric offset
// (+hh:mm, -hh:mm); a fraction of four or more digits is cut to three.
// None for anything else: an unreadable timestamp is unknown, never "now".
[[nodiscard]] std::optional<platform::Clock::Time> parse(std::string_view text);

// A row's timestamp as the models hold it, to the microsecond; none when
// it does not read.
[[nodiscard]] std::optional<models::Date> model_date(std::string_view text);
// As model_date, the clock's now for a text that does not read.
[[nodiscard]] models::Date model_date_or_now(std::string_view text, const platform::Clock& clock);
// The clock's wall time as the models hold it.
[[nodiscard]] models::Date model_now(const platform::Clock& clock);

// The long-fraction fallback of `parse`: "…56.123456+00:00" read as
// "…56.123+00:00"; none for a fraction of fewer than four digits.
[[nodiscard]] std::optional<platform::Clock::Time> parse_truncating_fraction(std::string_view text);

}  // namespace mw::services::date_formatting
