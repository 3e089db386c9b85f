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

namespace {

// "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ": 19 characters of date and time, a dot,
// nine digits and the zone letter.
constexpr std::size_t seconds_end = 19;

}  // namespace

bool is_stored_timestamp(std::string_view stored) noexcept {
  if (stored.size() != seconds_end + 11 || stored[seconds_end] != '.' || stored.back() != 'Z') return false;
  for (char c : stored.substr(seconds_end + 1, 9)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool render_stored_timestamp_to(std::string_view stored, std::string& out) {
  if (!is_stored_timestamp(stored)) return false;
  const std::string_view fraction = stored.substr(seconds_end + 1, 9);
  // The rendered time is the stored one cut after its kept digits (or
  // before the dot), then the zone letter.
  std::size_t kept = seconds_end;
  if (fraction != "000000000") {
    std::size_t digits = 9;
    if (fraction.substr(3) == "000000") {
      digits = 3;
    } else if (fraction.substr(6) == "000") {
      digits = 6;
    }
    kept = seconds_end + 1 + digits;
  }
  // Room for the zone letter first: assigned alone, the cut text would fill
  // its buffer and the letter would move it.
  out.clear();
  out.reserve(kept + 1);
  out.append(stored.data(), kept);
  out += 'Z';
  return true;
}

std::optional<std::string> render_stored_timestamp(std::string_view stored) {
  std::string out;
  if (!render_stored_timestamp_to(stored, out)) return std::nullopt;
  return out;
}

}  // namespace mw::local::sql
