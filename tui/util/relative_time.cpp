#include "tui/util/relative_time.hpp"

#include <chrono>
#include <cstdint>

namespace mw::tui::time {

std::string format_relative_time(std::string_view timestamp, UtcTime now) {
  const auto at = parse_rfc3339(timestamp);
  if (!at) return std::string(timestamp);
  const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(now - *at).count();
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
