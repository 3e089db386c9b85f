#pragma once

// Character classes the name and path rules share, over code points as the
// UTF-8 decoder gives them (negative for an ill-formed sequence, which is
// in no class).

#include <cstdint>

namespace mw::utf8 {

// A letter or digit of any script: Unicode Alphabetic, or a decimal,
// letter or other number ("é", "Ⅻ", "²", "٣").
[[nodiscard]] bool is_alphanumeric(std::int32_t c) noexcept;

// A control character: C0 (NUL to U+001F), DEL or C1 (U+0080 to U+009F),
// the characters a terminal may take as commands.
[[nodiscard]] constexpr bool is_control(std::int32_t c) noexcept {
  return (c >= 0 && c < 0x20) || (c >= 0x7F && c < 0xA0);
}

}  // namespace mw::utf8
