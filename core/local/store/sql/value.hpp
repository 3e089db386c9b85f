#pragma once

// Values as the local store binds and reads them, and the text form in which
// it stores timestamps.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mw::local::sql {

// A value bound to a statement. Booleans are stored as 0 and 1; UUIDs and
// timestamps as text.
using Value = std::variant<std::nullptr_t, std::int64_t, bool, std::string>;
// The same read where the caller holds it: a text must outlive the run it
// is bound to.
using ValueRef = std::variant<std::nullptr_t, std::int64_t, bool, std::string_view>;

// What a result cell holds, from SQLite's storage class and the column's
// declared type (a UUID, BOOLEAN or TIMESTAMP column gives that kind).
enum class ValueKind : std::uint8_t {
  Null,
  Integer,
  Boolean,
  Real,
  Text,
  Uuid,
  Timestamp,
  Blob,
};

std::string_view kind_name(ValueKind kind) noexcept;

struct Cell {
  ValueKind kind = ValueKind::Null;
  std::int64_t integer = 0;  // Integer, Boolean
  double real = 0;           // Real
  std::string text;          // Text, Uuid, Timestamp, Blob (raw bytes)
};

// `at` in UTC in the stored form: "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ" (always
// nine fraction digits, so stored times sort as text).
[[nodiscard]] std::string stored_time(std::chrono::system_clock::time_point at);

// A stored timestamp rendered for readers: the fraction trimmed to 3, 6 or
// 9 digits, or left out when it is zero ("2024-05-06T07:08:09Z",
// "2024-05-06T07:08:09.070Z"). Nothing when the text is not in the stored
// form.
[[nodiscard]] std::optional<std::string> render_stored_timestamp(std::string_view stored);
// Whether `stored` is in the form render_stored_timestamp renders.
[[nodiscard]] bool is_stored_timestamp(std::string_view stored) noexcept;
// The same into `out` (replacing what it held), so that a kept buffer
// serves row after row; false, `out` unspecified, when not in the stored form.
[[nodiscard]] bool render_stored_timestamp_to(std::string_view stored, std::string& out);

}  // namespace mw::local::sql
