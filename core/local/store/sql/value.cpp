#include "core/local/store/sql/value.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/data/timestamp.hpp"

namespace mw::local::sql {

std::string_view kind_name(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::Null: return "null";
    case ValueKind::Integer: return "i64";
    case ValueKind::Boolean: return "bool";
    case ValueKind::Real: return "f64";
    case ValueKind::Text: return "text";
    case ValueKind::Uuid: return "uuid";
    case ValueKind::Timestamp: return "timestamp";
    case ValueKind::Blob: return "bytes";
  }
  return "unknown";
}

std::string stored_time(std::chrono::system_clock::time_point at) {
  return format_timestamp_fixed(std::chrono::time_point_cast<std::chrono::nanoseconds>(at));
}

std::optional<std::string> render_stored_timestamp(std::string_view stored) {
  // "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ": 19 characters of date and time, a dot,
  // nine digits and the zone letter.
  constexpr std::size_t seconds_end = 19;
  if (stored.size() != seconds_end + 11 || stored[seconds_end] != '.' || stored.back() != 'Z') return std::nullopt;
  std::string_view fraction = stored.substr(seconds_end + 1, 9);
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::string out(stored.substr(0, seconds_end));
  if (fraction != "000000000") {
    std::size_t digits = 9;
    if (fraction.substr(3) == "000000") {
      digits = 3;
    } else if (fraction.substr(6) == "000") {
      digits = 6;
    }
    out += '.';
    out += fraction.substr(0, digits);
  }
  out += 'Z';
  return out;
}

}  // namespace mw::local::sql
