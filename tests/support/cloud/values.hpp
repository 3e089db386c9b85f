#pragma once

// Typed column values of the emulated database, read and written the way the
// hosted Postgres reads and writes them: UUIDs canonical, 64-bit integers
// exact, times as instants (microseconds), booleans in every spelling
// Postgres accepts, text as bytes. A value that Postgres refuses is refused
// here with the error Postgres gives.

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mw::test::cloud {

enum class ColumnType { uuid, text, int8, boolean, timestamptz, jsonb };

// The type's Postgres name, as error messages show it ("bigint",
// "timestamp with time zone").
[[nodiscard]] std::string_view postgres_type_name(ColumnType type);

// A database refusal, carried up to the HTTP reply unchanged: the status and
// PostgREST's error body ({"code","details","hint","message"}).
struct DbError {
  int status = 400;
  std::string code;
  std::string message;
  std::optional<std::string> details;
  std::optional<std::string> hint;
};

[[nodiscard]] nlohmann::ordered_json error_body(const DbError& error);

// Stored values are JSON in their canonical output form: uuid as lower-case
// hyphenated text, int8 as a JSON integer, boolean as true/false,
// timestamptz as "2025-03-01T12:00:00.123456+00:00" (trailing zero digits
// of the fraction dropped, as Postgres writes them), jsonb as any JSON, text
// as a string. JSON null is SQL NULL.
using Value = nlohmann::ordered_json;

// A value given as text: a filter operand, or a JSON string cast to the
// column's type.
[[nodiscard]] std::expected<Value, DbError> parse_text(ColumnType type, std::string_view text);

// A value of a request body, converted the way PostgREST's
// json_populate_record converts it: JSON null stays NULL, strings are read
// as text input, other scalars by their JSON text.
[[nodiscard]] std::expected<Value, DbError> from_json(ColumnType type, const nlohmann::json& value);

// Orders two non-NULL values of one type: bytes for text, numbers for int8,
// false before true, instants for times, the 16 bytes for uuids.
[[nodiscard]] std::strong_ordering compare_values(ColumnType type, const Value& a, const Value& b);

// Microseconds since 1970-01-01T00:00:00Z.
using Micros = std::int64_t;

// Reads a timestamptz input ("2025-03-01T12:00:00Z", "2025-03-01 12:00:00.5+01",
// "2025-03-01"; no offset means UTC), rounding to microseconds.
[[nodiscard]] std::expected<Micros, DbError> parse_timestamp(std::string_view text);

// Writes an instant in Postgres' JSON form with the offset +00:00.
[[nodiscard]] std::string format_timestamp(Micros instant);

// An instant in the millisecond form the realtime service stamps commits
// with ("2025-03-01T12:00:00.123Z").
[[nodiscard]] std::string format_commit_timestamp(Micros instant);

// The canonical form of a UUID input, or nothing when it is not one.
[[nodiscard]] std::optional<std::string> canonical_uuid(std::string_view text);

// A new random (version 4) UUID in canonical form.
[[nodiscard]] std::string random_uuid();

// Six random decimal digits ("042917"), as verification codes are.
[[nodiscard]] std::string random_code();

// `count` bytes from the system's random source.
[[nodiscard]] std::string random_bytes(std::size_t count);

}  // namespace mw::test::cloud
