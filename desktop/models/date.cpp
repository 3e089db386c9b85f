#include "desktop/models/date.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace mw::models {

namespace {

using std::chrono::sys_days;

constexpr sys_days unix_epoch_day{std::chrono::days(0)};

// "YYYY-MM-DD" at the start of `text`, as a valid calendar day.
std::optional<sys_days> leading_calendar_day(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t widths[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f) {
    for (std::size_t i = 0; i < widths[f]; ++i) {
      const char c = text[starts[f] + i];
      if (c < '0' || c > '9') return std::nullopt;
      fields[f] = fields[f] * 10 + (c - '0');
    }
  }
  const std::chrono::year_month_day day{std::chrono::year(fields[0]),
                                        std::chrono::month(static_cast<unsigned>(fields[1])),
                                        std::chrono::day(static_cast<unsigned>(fields[2]))};
  if (!day.ok()) return std::nullopt;
  return sys_days(day);
}

}  // namespace

Date distant_past() noexcept {
  return Date(sys_days(std::chrono::year(1) / std::chrono::January / 1));
}

Date to_date(UtcTime time) noexcept { return std::chrono::floor<std::chrono::microseconds>(time); }

std::optional<Date> read_date(std::string_view text) {
  // parse_rfc3339 also takes these; the internet form does not.
  if (text.size() > 10 && (text[10] == 't' || text[10] == ' ')) return std::nullopt;
  if (!text.empty() && text.back() == 'z') return std::nullopt;
  const auto day = leading_calendar_day(text);
  if (!day) return std::nullopt;
  // The time of day is read on the epoch's day, inside UtcTime's range
  // whatever the year, and the day put back afterwards.
  std::string on_epoch_day = "1970-01-01";
  on_epoch_day.append(text.substr(10));
  const auto at = parse_rfc3339(on_epoch_day);
  if (!at) return std::nullopt;
  return *day + (to_date(*at) - Date(unix_epoch_day));
}

Date parse_date(std::string_view text) {
  if (auto date = read_date(text)) return *date;
  spdlog::error("Failed to parse ISO8601 date string: {}. Falling back to Date.distantPast.", text);
  return distant_past();
}

std::string format_date(Date date) {
  const auto day = std::chrono::floor<std::chrono::days>(date);
  const std::chrono::year_month_day calendar{day};
  // format_timestamp writes the time of day; only its date is replaced.
  std::string out = format_timestamp(UtcTime(unix_epoch_day) + (date - day));
  out.replace(0, 10, fmt::format("{:04}-{:02}-{:02}", static_cast<int>(calendar.year()),
                                 static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day())));
  return out;
}

}  // namespace mw::models
