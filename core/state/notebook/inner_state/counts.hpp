#pragma once

// Repeat counts typed in the note tree and in the editor. Both grammars
// build them from digit keys and combine them; every step saturates at the
// largest value, so a long run of digits never wraps round to a small one.

#include <cstdint>
#include <limits>

#include "core/event/event.hpp"

namespace mw::store::counts {

inline constexpr std::uint64_t max_count = std::numeric_limits<std::uint64_t>::max();

// The value of a digit key: "1" to "9" are 1 to 9, "0" is 0.
[[nodiscard]] constexpr std::uint64_t digit_value(Key key) noexcept {
  return key.position() < 9 ? key.position() + 1U : 0U;
}

[[nodiscard]] constexpr std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? max_count : sum;
}

[[nodiscard]] constexpr std::uint64_t multiply(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? max_count : product;
}

// `count` with the digit appended: count × 10 + digit.
[[nodiscard]] constexpr std::uint64_t append_digit(std::uint64_t count, std::uint64_t digit) noexcept {
  return add(multiply(count, 10), digit);
}

}  // namespace mw::store::counts
