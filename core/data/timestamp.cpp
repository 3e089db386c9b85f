#include "core/data/timestamp.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "core/security/path.hpp"

namespace mw {

namespace {

// "YYYY-MM-DDTHH:MM:SS" and the nanoseconds past that second.
std::pair<std::string, long> split(UtcTime time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{time - day};
  return {fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                      clock.minutes().count(), clock.seconds().count()),
          static_cast<long>(clock.subseconds().count())};
}

// The fewest of 0, 3, 6 or 9 fraction digits that are exact, then `zone`.
std::string format_with_zone(UtcTime time, std::string_view zone) {
  auto [out, nanos] = split(time);
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += zone;
  return out;
}

// A cursor over a time text; each reader consumes what it reads.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  [[nodiscard]] bool done() const { return at_ == text_.size(); }
  [[nodiscard]] bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }
  bool take_any(std::string_view chars, char& got) {
    if (at_ >= text_.size() || chars.find(text_[at_]) == std::string_view::npos) return false;
    got = text_[at_++];
    return true;
  }
  // Exactly `width` decimal digits.
  bool digits(int width, int& value) {
    if (text_.size() - at_ < static_cast<std::size_t>(width)) return false;
    value = 0;
    for (int i = 0; i < width; ++i) {
      const char c = text_[at_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at_ += static_cast<std::size_t>(width);
    return true;
  }
  // An optional "." and one digit or more, as nanoseconds.
  bool fraction(long& nanos) {
    nanos = 0;
    if (!take('.')) return true;
    int count = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (count < 9) nanos = nanos * 10 + (text_[at_] - '0');
      ++count;
      ++at_;
    }
    for (int i = count; i < 9; ++i) nanos *= 10;
    return count > 0;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

enum class Zone {
  rfc3339,        // Z, z or +HH:MM
  minutes_loose,  // +HH, +HHMM or +HH:MM
  none,           // UTC
};

// A moment to the second with the nanoseconds past it: wide enough for
// every year a text can name, where UtcTime ends in 1677 and 2262.
struct Moment {
  std::chrono::sys_seconds second;
  long nanos = 0;
};

// The moment as a UtcTime; one beyond what that holds is its first or last
// (a "never expires" of 9999 stays after every now, never wraps round).
UtcTime clamped(const Moment& moment) {
  using namespace std::chrono;
  constexpr sys_seconds last = floor<seconds>(UtcTime::max()) - seconds(1);
  constexpr sys_seconds first = ceil<seconds>(UtcTime::min());
  if (moment.second > last) return UtcTime::max();
  if (moment.second < first) return UtcTime::min();
  return UtcTime(moment.second) + nanoseconds(moment.nanos);
}

// "YYYY-MM-DD", the separator, "HH:MM:SS" and the fraction, as a local time.
std::optional<Moment> date_and_time(Cursor& in, std::string_view separators) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char separator = 0;
  long nanos = 0;
  if (!(in.digits(4, y) && in.take('-') && in.digits(2, mo) && in.take('-') && in.digits(2, d) &&
        in.take_any(separators, separator) && in.digits(2, h) && in.take(':') && in.digits(2, mi) && in.take(':') &&
        in.digits(2, s) && in.fraction(nanos))) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return Moment{sys_seconds(sys_days(date)) + hours(h) + minutes(mi) + seconds(s), nanos};
}

// The offset east of UTC.
std::optional<std::chrono::minutes> zone_offset(Cursor& in, Zone zone) {
  if (zone == Zone::none) return std::chrono::minutes(0);
  char sign = 0;
  if (zone == Zone::rfc3339 && (in.take('Z') || in.take('z'))) return std::chrono::minutes(0);
  if (!in.take_any("+-", sign)) return std::nullopt;
  int h = 0, m = 0;
  if (!in.digits(2, h)) return std::nullopt;
  if (in.take(':')) {
    if (!in.digits(2, m)) return std::nullopt;
  } else if (zone != Zone::minutes_loose || (!in.done() && !in.digits(2, m))) {
    return std::nullopt;
  }
  if (h > 23 || m > 59) return std::nullopt;
  const std::chrono::minutes offset(h * 60 + m);
  return sign == '-' ? -offset : offset;
}

std::optional<UtcTime> read_form(std::string_view text, std::string_view separators, Zone zone) {
  Cursor in(text);
  const auto local = date_and_time(in, separators);
  if (!local) return std::nullopt;
  const auto offset = zone_offset(in, zone);
  if (!offset || !in.done()) return std::nullopt;
  return clamped(Moment{local->second - *offset, local->nanos});
}

}  // namespace

std::optional<UtcTime> parse_rfc3339(std::string_view text) { return read_form(text, "Tt ", Zone::rfc3339); }

std::optional<UtcTime> parse_device_timestamp(std::string_view text) {
  text = security::trim_white_space(text);
  // RFC 3339 with a blank also covers the blank form with +HH:MM.
  if (auto at = parse_rfc3339(text)) return at;
  if (auto at = read_form(text, " ", Zone::minutes_loose)) return at;
  return read_form(text, " ", Zone::none);
}

std::string format_timestamp(UtcTime time) { return format_with_zone(time, "Z"); }

std::string format_timestamp_offset(UtcTime time) { return format_with_zone(time, "+00:00"); }

std::string format_timestamp_fixed(UtcTime time) {
  auto [out, nanos] = split(time);
  return out + fmt::format(".{:09}Z", nanos);
}

}  // namespace mw
