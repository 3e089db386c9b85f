#include "tui/util/relative_time.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

namespace mw::tui::time {

Elapsed elapsed_between(UtcTime from, UtcTime to) noexcept {
  // Moments centuries apart are further apart in nanoseconds than 64 bits
  // hold: the whole seconds and their parts are subtracted apart.
  constexpr std::int64_t per_second = 1'000'000'000;
  const auto split = [](UtcTime t) {
    const std::int64_t n = t.time_since_epoch().count();
    std::int64_t whole = n / per_second;
    std::int64_t part = n % per_second;
    if (part < 0) {
      whole -= 1;
      part += per_second;
    }
    return std::pair{whole, part};
  };
  const auto [from_whole, from_part] = split(from);
  const auto [to_whole, to_part] = split(to);
  Elapsed out{.seconds = to_whole - from_whole, .nanoseconds = to_part - from_part};
  if (out.nanoseconds < 0) {
    out.seconds -= 1;
    out.nanoseconds += per_second;
  }
  return out;
}

std::int64_t seconds_between(UtcTime from, UtcTime to) noexcept {
  const Elapsed elapsed = elapsed_between(from, to);
  return elapsed.seconds < 0 && elapsed.nanoseconds > 0 ? elapsed.seconds + 1 : elapsed.seconds;
}

std::string format_relative_time(std::string_view timestamp, UtcTime now) {
  const auto at = parse_rfc3339(timestamp);
  // A moment past what the reader holds stands for one further out still:
  // no measure of it would be true.
  if (!at || *at == UtcTime::min() || *at == UtcTime::max()) return std::string(timestamp);
  const std::int64_t s = seconds_between(*at, now);
  if (s < 0) return std::string(timestamp);
  const std::int64_t days = s / 86400;
  if (s < 60) return "Just now";
  if (s < 120) return "1 minute ago";
  if (s < 3600) return std::to_string(s / 60) + " minutes ago";
  if (s < 7200) return "1 hour ago";
  if (s < 86400) return std::to_string(s / 3600) + " hours ago";
  if (s < 172800) return "1 day ago";
  if (s < 2678400) return std::to_string(days) + " days ago";
  if (s < 31622400) return days < 60 ? "1 month ago" : std::to_string(days / 30) + " months ago";
  return days < 730 ? "1 year ago" : std::to_string(s / 31536000) + " years ago";
}

}  // namespace mw::tui::time
