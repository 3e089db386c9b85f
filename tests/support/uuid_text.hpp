#pragma once

// Ids in tests: whether a text is a new id as this system writes it (a
// version-7 UUID in lower-case hyphenated form), the milliseconds such an id
// carries, and a known-good text as the `Uuid` that store steps take.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"

namespace mw::test {

// Well-formed ids that no test notebook holds.
inline constexpr std::string_view unknown_id = "01890f3c-0000-7000-8000-000000000000";
inline constexpr std::string_view other_unknown_id = "01890f3c-0000-7000-8000-000000000001";

inline bool is_uuid_v7(std::string_view text) {
  if (text.size() != 36 || text[14] != '7') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (text[i] == '-')) return false;
    if (!hyphen && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    if (!hyphen && std::isupper(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The first 48 bits of a version-7 id: its milliseconds since the epoch.
inline std::int64_t uuid_v7_millis(std::string_view id) {
  return std::stoll(std::string(id.substr(0, 8)) + std::string(id.substr(9, 4)), nullptr, 16);
}

// A time a day past every id made so far in this process (and past the
// machine's clock), in whole milliseconds: ids stamped with it carry it, as
// no earlier id holds them back.
inline std::chrono::system_clock::time_point time_past_every_uuid_v7() {
  const std::int64_t latest = uuid_v7_millis(security::generate_uuid_v7());
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(latest) + std::chrono::hours(24));
}

// The milliseconds since the epoch of `at`.
inline std::int64_t millis_since_epoch(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// `text` checked as every boundary checks an id; a text that is no UUID
// fails the test and gives the nil UUID.
inline Uuid uuid_of(std::string_view text) {
  auto id = security::validate_uuid(text);
  if (!id) {
    ADD_FAILURE() << "not a UUID: " << text;
    return Uuid{};
  }
  return *id;
}

// `text` with every "{id}" in it replaced by `id`: a note file's text
// written with the id of a note that is yet to be stored.
inline std::string with_id(std::string text, std::string_view id) {
  constexpr std::string_view placeholder = "{id}";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + id.size())) {
    text.replace(at, placeholder.size(), id);
  }
  return text;
}

}  // namespace mw::test
