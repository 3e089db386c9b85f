/*
 * Turns text and JSON into column values and compares, formats and generates them. The JSON entry
 * handles null, jsonb, integers and booleans itself and sends the rest through the text entry,
 * which picks a parser by column type. Parsers return either a value in one canonical spelling or
 * a DbError holding a Postgres error code, so refusals travel as return values, not exceptions.
 * Comparison relies on that canonical form and must not be given NULLs. Timestamps pass through a
 * microsecond count, with two day-number functions that are inverses of each other. The functions
 * share no mutable state.
 */
#include "tests/support/cloud/values.hpp"

#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace mw::test::cloud {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, so that text must outlive it. Text made only of
// whitespace comes back empty.
std::string_view trim_whitespace(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only, whatever the locale; bytes of multi-byte characters pass through
// untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// Callers pass the input as they received it, before trimming or lowering, because the message
// quotes it back. Timestamps have a code of their own; the other types share 22P02.
DbError syntax_error(ColumnType type, std::string_view text) {
  return {.status = 400,
          .code = type == ColumnType::timestamptz ? "22007" : "22P02",
          .message = "invalid input syntax for type " + std::string(postgres_type_name(type)) + ": \"" +
                     std::string(text) + "\""};
}

// Postgres refuses a NUL in text; in JSON it is the \u0000 escape.
DbError nul_in_text() {
  return {.status = 400,
          .code = "22P05",
          .message = "unsupported Unicode escape sequence",
          .details = "\\u0000 cannot be converted to text."};
}

// Walks the text one character at a time, taking the length from the lead byte. Bounds are tested
// before any continuation byte is read, so a character cut off at the end is refused, not overrun.
std::optional<DbError> check_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Lead bytes 0xC0 and 0xC1 could only spell characters that fit in one byte, so they are
    // refused as overlong.
    bool valid = length != 0 && i + length <= text.size() && !(length == 2 && c < 0xC2);
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (valid && length == 3) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one from 0xA0 up would
      // encode a UTF-16 surrogate.
      valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
    }
    if (valid && length == 4) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      // The same idea for four bytes: F0 with a second byte below 0x90 is overlong, and F4 with
      // 0x90 or more lies beyond U+10FFFF.
      valid = c <= 0xF4 && !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (!valid) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", c);
      return DbError{.status = 400,
                     .code = "22021",
                     .message = std::string("invalid byte sequence for encoding \"UTF8\": ") + hex};
    }
    // A zero byte is well-formed UTF-8 and passes the checks above, so it needs its own refusal.
    if (c == 0) {
      return DbError{.status = 400, .code = "22021", .message = "invalid byte sequence for encoding \"UTF8\": 0x00"};
    }
    i += length;
  }
  return std::nullopt;
}

std::expected<Value, DbError> parse_int8(std::string_view input) {
  const std::string_view text = trim_whitespace(input);
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A lone sign or blank text ends up here with no digits left.
  if (digits.empty()) return std::unexpected(syntax_error(ColumnType::int8, input));
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(syntax_error(ColumnType::int8, input));
  }
  // Accumulate towards the negative side so that the smallest value fits.
  std::int64_t value = 0;
  for (char c : digits) {
    const int digit = c - '0';
    // Tests before multiplying, since signed overflow is undefined. With value at
    // -922337203685477580, digit 8 gives the bound -922337203685477580 and passes, landing exactly
    // on the minimum; digit 9 gives -922337203685477579 and is refused.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
      return std::unexpected(DbError{.status = 400,
                                     .code = "22003",
                                     .message = "value \"" + std::string(input) + "\" is out of range for type bigint"});
    }
    value = value * 10 - digit;
  }
  if (!negative) {
    // The input 9223372036854775808 accumulates to the minimum, which has no positive counterpart,
    // so negating it would overflow.
    if (value == std::numeric_limits<std::int64_t>::min()) {
      return std::unexpected(DbError{.status = 400,
                                     .code = "22003",
                                     .message = "value \"" + std::string(input) + "\" is out of range for type bigint"});
    }
    value = -value;
  }
  return Value(value);
}

std::expected<Value, DbError> parse_boolean(std::string_view input) {
  const std::string text = lowered(trim_whitespace(input));
  // Accepts shortened words such as "t" or "fal". Empty text matches nothing, and a bare "o" fits
  // neither list below because it could begin both "on" and "off".
  auto is_prefix_of = [&](std::string_view word) {
    return !text.empty() && text.size() <= word.size() && word.substr(0, text.size()) == text;
  };
  if (text == "1" || text == "on" || is_prefix_of("true") || is_prefix_of("yes")) return Value(true);
  if (text == "0" || text == "of" || text == "off" || is_prefix_of("false") || is_prefix_of("no")) return Value(false);
  return std::unexpected(syntax_error(ColumnType::boolean, input));
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end and keeps it from
  // shifting the months before it.
  y -= m <= 2 ? 1 : 0;
  // An era is 400 years, always 146097 days. Subtracting 399 first makes the division round down
  // for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The term (153 * n + 2) / 5 gives the days before the nth month after March: 31 for April, 61
  // for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01. For that date the era is 4 and
  // doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters on the final day of an
  // era: for doe 146096 it yields year 399 where 400 would otherwise come out.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be known to lie in 1 to 12, because it indexes the array.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// A small cursor over the timestamp text.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;
  bool done() const { return at >= text.size(); }
  // Returns a zero character at the end, so callers can compare against a separator without
  // testing for the end first.
  char peek() const { return done() ? '\0' : text[at]; }
  bool digit() const { return peek() >= '0' && peek() <= '9'; }
  // Exactly `count` digits.
  std::optional<int> number(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (!digit()) return std::nullopt;
      value = value * 10 + (text[at++] - '0');
    }
    return value;
  }
};

}  // namespace

std::string_view postgres_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::uuid: return "uuid";
    case ColumnType::text: return "text";
    case ColumnType::int8: return "bigint";
    case ColumnType::boolean: return "boolean";
    case ColumnType::timestamptz: return "timestamp with time zone";
    case ColumnType::jsonb: return "jsonb";
  }
  return "unknown";
}

nlohmann::ordered_json error_body(const DbError& error) {
  nlohmann::ordered_json body;
  body["code"] = error.code;
  // An absent detail or hint is written as null, so the body has the same four keys for every
  // error.
  body["details"] = error.details ? nlohmann::ordered_json(*error.details) : nlohmann::ordered_json(nullptr);
  body["hint"] = error.hint ? nlohmann::ordered_json(*error.hint) : nlohmann::ordered_json(nullptr);
  body["message"] = error.message;
  return body;
}

// Accepts upper case, surrounding braces, and hyphens left out or placed after any group of four
// digits, then rebuilds the 8-4-4-4-12 layout. Doubled, leading and trailing hyphens are refused.
// The look back at the previous character stays in bounds because a digit must have come first.
std::optional<std::string> canonical_uuid(std::string_view text) {
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
  std::string hex;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = lower(text[i]);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
      hex.push_back(c);
      if (hex.size() > 32) return std::nullopt;
    } else if (c == '-' && !hex.empty() && hex.size() % 4 == 0 && hex.size() < 32 && i + 1 < text.size() &&
               text[i - 1] != '-') {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (hex.size() != 32) return std::nullopt;
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// Reads the shape first and checks the date and time fields afterwards, so malformed text gets a
// syntax error and a well-shaped but impossible date such as 2025-02-30 gets a range error.
std::expected<Micros, DbError> parse_timestamp(std::string_view input) {
  const auto bad = [&] { return std::unexpected(syntax_error(ColumnType::timestamptz, input)); };
  const auto out_of_range = [&] {
    return std::unexpected(DbError{.status = 400,
                                   .code = "22008",
                                   .message = "date/time field value out of range: \"" + std::string(input) + "\""});
  };
  Cursor cur{trim_whitespace(input)};
  const auto year = cur.number(4);
  if (!year || cur.peek() != '-') return bad();
  ++cur.at;
  const auto month = cur.number(2);
  if (!month || cur.peek() != '-') return bad();
  ++cur.at;
  const auto day = cur.number(2);
  if (!day) return bad();
  int hour = 0, minute = 0, second = 0;
  Micros fraction = 0;
  if (!cur.done()) {
    if (cur.peek() == 'T' || cur.peek() == 't') {
      ++cur.at;
    } else if (cur.peek() == ' ') {
      while (cur.peek() == ' ') ++cur.at;
    } else {
      return bad();
    }
    const auto h = cur.number(2);
    if (!h || cur.peek() != ':') return bad();
    ++cur.at;
    const auto m = cur.number(2);
    if (!m) return bad();
    hour = *h;
    minute = *m;
    if (cur.peek() == ':') {
      ++cur.at;
      const auto s = cur.number(2);
      if (!s) return bad();
      second = *s;
      if (cur.peek() == '.') {
        ++cur.at;
        if (!cur.digit()) return bad();
        int digits = 0;
        int round_digit = 0;
        while (cur.digit()) {
          const int d = cur.peek() - '0';
          // Six digits are kept and the seventh decides the rounding: .1234567 becomes 123457
          // microseconds. Later digits are consumed but ignored.
          if (digits < 6) {
            fraction = fraction * 10 + d;
          } else if (digits == 6) {
            round_digit = d;
          }
          ++digits;
          ++cur.at;
        }
        // Scales short fractions up to microseconds, so .5 becomes 500000. Rounding up .9999995
        // gives 1000000, which the final sum carries into the next second.
        for (int i = digits; i < 6; ++i) fraction *= 10;
        if (round_digit >= 5) ++fraction;
      }
    }
  }
  Micros offset_seconds = 0;
  while (cur.peek() == ' ') ++cur.at;
  if (!cur.done()) {
    const char sign = cur.peek();
    if (sign == 'Z' || sign == 'z') {
      ++cur.at;
    } else if (sign == '+' || sign == '-') {
      ++cur.at;
      const auto oh = cur.number(2);
      if (!oh) return bad();
      int om = 0;
      if (cur.peek() == ':') {
        ++cur.at;
        const auto m = cur.number(2);
        if (!m) return bad();
        om = *m;
      } else if (cur.digit()) {
        const auto m = cur.number(2);
        if (!m) return bad();
        om = *m;
      }
      if (*oh > 15 || om > 59) return out_of_range();
      // The offset is subtracted later to reach UTC: 12:00+01 has 3600 seconds taken off and
      // becomes 11:00.
      offset_seconds = (sign == '-' ? -1 : 1) * (*oh * 3600 + om * 60);
    } else {
      const std::string rest = lowered(cur.text.substr(cur.at));
      if (rest != "utc" && rest != "gmt") return bad();
      cur.at = cur.text.size();
    }
  }
  if (!cur.done()) return bad();
  // The month range is tested before days_in_month is called, and short-circuiting keeps a bad
  // month from reaching its array.
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1 ||
      static_cast<unsigned>(*day) > days_in_month(*year, static_cast<unsigned>(*month))) {
    return out_of_range();
  }
  // 24:00:00 is allowed and comes out as midnight of the next day; second 60 likewise rolls into
  // the next minute.
  const bool end_of_day = hour == 24 && minute == 0 && second == 0 && fraction == 0;
  if ((hour > 23 && !end_of_day) || minute > 59 || second > 60) return out_of_range();
  const std::int64_t days = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  const Micros seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return seconds * 1'000'000 + fraction;
}

std::string format_timestamp(Micros instant) {
  Micros seconds = instant / 1'000'000;
  Micros micros = instant % 1'000'000;
  // Division truncates towards zero, so instants before 1970 are shifted to a non-negative
  // remainder here and again for the day. Instant -1 becomes second -1 with 999999 microseconds,
  // printed as 1969-12-31T23:59:59.999999+00:00.
  if (micros < 0) {
    micros += 1'000'000;
    --seconds;
  }
  std::int64_t days = seconds / 86400;
  std::int64_t in_day = seconds % 86400;
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                static_cast<long long>(in_day / 3600), static_cast<long long>(in_day / 60 % 60),
                static_cast<long long>(in_day % 60));
  std::string out = buffer;
  // With a non-zero fraction, stripping zeros stops at a digit and cannot eat the dot.
  if (micros != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
    std::string digits = fraction;
    while (digits.back() == '0') digits.pop_back();
    out += digits;
  }
  return out + "+00:00";
}

std::string format_commit_timestamp(Micros instant) {
  std::string text = format_timestamp(instant - instant % 1000);
  text.resize(text.size() - 6);  // the "+00:00"
  const auto dot = text.find('.');
  std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  if (dot != std::string::npos) text.resize(dot);
  // format_timestamp drops trailing zeros, so the fraction is padded back to three digits: "12"
  // becomes "120", and none at all becomes "000".
  fraction.resize(3, '0');
  return text + "." + fraction + "Z";
}

std::expected<Value, DbError> parse_text(ColumnType type, std::string_view text) {
  switch (type) {
    case ColumnType::uuid:
      if (auto canonical = canonical_uuid(text)) return Value(*canonical);
      return std::unexpected(syntax_error(type, text));
    case ColumnType::text:
      if (auto error = check_utf8(text)) return std::unexpected(*error);
      return Value(std::string(text));
    case ColumnType::int8: return parse_int8(text);
    case ColumnType::boolean: return parse_boolean(text);
    case ColumnType::timestamptz: {
      auto instant = parse_timestamp(text);
      if (!instant) return std::unexpected(instant.error());
      // Storing the reformatted instant gives equal times one spelling, whatever offset they
      // arrived with.
      return Value(format_timestamp(*instant));
    }
    case ColumnType::jsonb: {
      try {
        return Value(nlohmann::ordered_json::parse(text));
      } catch (const nlohmann::json::exception&) {
        return std::unexpected(DbError{.status = 400,
                                       .code = "22P02",
                                       .message = "invalid input syntax for type json",
                                       .details = "Token \"" + std::string(text) + "\" is invalid."});
      }
    }
  }
  return std::unexpected(syntax_error(type, text));
}

std::expected<Value, DbError> from_json(ColumnType type, const nlohmann::json& value) {
  if (value.is_null()) return Value(nullptr);
  // Comes before the string branch, so a JSON string sent to a jsonb column stays a string and is
  // not parsed as JSON text.
  if (type == ColumnType::jsonb) return Value(nlohmann::ordered_json::parse(value.dump()));
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // Must precede parse_text, whose UTF-8 check would refuse the same byte with code 22021
    // instead of 22P05.
    if (type == ColumnType::text && text.find('\0') != std::string::npos) return std::unexpected(nul_in_text());
    return parse_text(type, text);
  }
  if (type == ColumnType::int8 && value.is_number_integer()) {
    // Above the signed maximum the conversion below would wrap to a negative number.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(DbError{.status = 400,
                                     .code = "22003",
                                     .message = "value \"" + value.dump() + "\" is out of range for type bigint"});
    }
    return Value(value.get<std::int64_t>());
  }
  if (type == ColumnType::boolean && value.is_boolean()) return Value(value.get<bool>());
  // Other values go through their JSON text: 5 in a text column becomes "5", 1 in a boolean column
  // becomes true, and 1.5 in an int8 column is a syntax error.
  return parse_text(type, value.dump());
}

std::strong_ordering compare_values(ColumnType type, const Value& a, const Value& b) {
  switch (type) {
    case ColumnType::uuid:
    case ColumnType::text:
      // Canonical uuids have lower-case digits and hyphens in fixed places, so comparing their
      // text orders them like their bytes.
      return a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>()) <=> 0;
    case ColumnType::int8: return a.get<std::int64_t>() <=> b.get<std::int64_t>();
    case ColumnType::boolean: return a.get<bool>() <=> b.get<bool>();
    case ColumnType::timestamptz:
      return parse_timestamp(a.get_ref<const std::string&>()).value_or(0) <=>
             parse_timestamp(b.get_ref<const std::string&>()).value_or(0);
    case ColumnType::jsonb:
      if (a == b) return std::strong_ordering::equal;
      return a < b ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return std::strong_ordering::equal;
}

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  // A failure of the random source throws, because it is no refusal of a value and has no DbError
  // to report.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("RAND_bytes failed");
  }
  return bytes;
}

std::string random_code() {
  const std::string bytes = random_bytes(4);
  std::uint32_t n = 0;
  for (const char c : bytes) n = n * 256 + static_cast<unsigned char>(c);
  char text[8];
  // The remainder is zero-padded to keep six characters: 1000042 becomes "000042".
  std::snprintf(text, sizeof text, "%06u", n % 1'000'000);
  return text;
}

std::string random_uuid() {
  std::string bytes = random_bytes(16);
  // Sets the version digit to 4 here and the two variant bits to 10 on byte 8; 0xFF would become
  // 0x4F and 0xBF. The other 122 bits stay random.
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
  return out;
}

}  // namespace mw::test::cloud
