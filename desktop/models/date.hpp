#pragma once

// The models' point in time: UTC, to the microsecond, from year 1 on (the
// core's own UtcTime ends before 1678, and the distant past a timestamp
// that does not read falls back to is year 1).
//
// Its JSON form is format_timestamp's: "2024-03-05T10:20:30.123Z", the
// fewest exact fraction digits. Reading takes the two internet forms alone,
// "T" and an upper-case "Z" or an offset with a colon, with or without a
// fraction.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/codec.hpp"
#include "core/data/json/writer.hpp"
#include "core/data/timestamp.hpp"

namespace mw::models {

using Date = std::chrono::sys_time<std::chrono::microseconds>;

// 1 January of year 1, 00:00 UTC.
[[nodiscard]] Date distant_past() noexcept;

// `time` cut to the microsecond.
[[nodiscard]] Date to_date(UtcTime time) noexcept;

// The moment `text` names in either internet form, digits of the fraction
// past the sixth dropped; none for anything else (a blank or a lower-case
// "t" between date and time, a lower-case "z", no zone, a bare date).
[[nodiscard]] std::optional<Date> read_date(std::string_view text);

// As read_date, falling back to distant_past() with one error line in the
// log that names the text.
[[nodiscard]] Date parse_date(std::string_view text);

[[nodiscard]] std::string format_date(Date date);

}  // namespace mw::models

namespace mw::json {

template <>
struct Codec<models::Date> {
  static constexpr std::string_view expected = "an RFC 3339 date-time with T and Z or an offset";
  static ReadResult<models::Date> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::String) return std::unexpected(r.invalid_type(*t, expected));
    auto date = models::read_date(r.text_of(*t));
    if (!date) return std::unexpected(r.invalid_value(*t, expected));
    r.take();
    return *date;
  }
  static Json write(models::Date v) { return models::format_date(v); }
  static void debug(models::Date v, std::string& out) { out += models::format_date(v); }
};

template <Keys K>
struct Compact<models::Date, K> {
  template <class Out>
  static void write(Out& out, models::Date v) {
    write_string(out, models::format_date(v));
  }
};

}  // namespace mw::json
