#include "tui/views/body/settings/values.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "core/security/path.hpp"
#include "tui/util/relative_time.hpp"
#include "tui/util/text.hpp"

namespace mw::tui::views::body::settings {
namespace {

constexpr std::array<std::string_view, 12> kMonths{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};

std::string_view short_month(unsigned month) { return kMonths[month - 1].substr(0, 3); }

}  // namespace

std::string truncate_settings_value(std::string_view text, std::size_t max) {
  if (text::char_count(text) <= max) return std::string(text);
  if (text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos) {
    return text::truncate_with_leading_ellipsis(text, max);
  }
  return text::truncate_with_ellipsis(text, max);
}

std::optional<UtcTime> parse_sync_timestamp(std::string_view text) {
  text = security::trim_white_space(text);
  // RFC 3339 and the blank-separated forms (+hh:mm, the permissive offset,
  // no offset) are the device time reader's; the "T" forms with a
  // permissive offset or none are the same texts with a blank for the "T".
  if (auto at = parse_device_timestamp(text)) return at;
  if (text.size() > 10 && text[10] == 'T') {
    std::string blank(text);
    blank[10] = ' ';
    if (auto at = parse_device_timestamp(blank)) return at;
  }
  return std::nullopt;
}

std::string format_last_sync(std::string_view text, UtcTime now) {
  const auto at = parse_sync_timestamp(text);
  // A moment past what the reader holds stands for one further out still,
  // whose date it would misname.
  if (!at || *at == UtcTime::min() || *at == UtcTime::max()) return std::string(text);
  const std::int64_t s = time::seconds_between(*at, now);
  if (s < 60) return "Just now";
  if (s < 120) return "1 minute ago";
  if (s < 3600) return fmt::format("{} minutes ago", s / 60);
  if (s < 7200) return "1 hour ago";
  if (s < 86400) return fmt::format("{} hours ago", s / 3600);
  if (s < 172800) return "Yesterday";
  if (s < 604800) return fmt::format("{} days ago", s / 86400);
  using namespace std::chrono;
  const auto day = floor<days>(*at);
  const year_month_day date{day};
  const hh_mm_ss<UtcTime::duration> clock{*at - day};
  const auto hour = clock.hours().count();
  const auto hour12 = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{} {} at {}:{:02} {}", short_month(static_cast<unsigned>(date.month())),
                     static_cast<unsigned>(date.day()), hour12, clock.minutes().count(), hour < 12 ? "AM" : "PM");
}

std::string format_member_since(std::string_view text) {
  if (const auto at = parse_sync_timestamp(text)) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(*at)};
    return fmt::format("{} {:04}", kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()));
  }
  const std::string_view head = text.substr(0, text.find('T'));
  const auto dash = head.find('-');
  if (dash == std::string_view::npos) return std::string(text);
  const std::string_view year = head.substr(0, dash);
  const std::string_view rest = head.substr(dash + 1);
  const std::string_view month = rest.substr(0, rest.find('-'));
  std::string_view name = "Unknown";
  if (month.size() == 2 && month[0] >= '0' && month[0] <= '1' && month[1] >= '0' && month[1] <= '9') {
    const int number = (month[0] - '0') * 10 + (month[1] - '0');
    if (number >= 1 && number <= 12) name = kMonths[static_cast<std::size_t>(number - 1)];
  }
  return fmt::format("{} {}", name, year);
}

}  // namespace mw::tui::views::body::settings
