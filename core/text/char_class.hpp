#pragma once

// Character classes the name and path rules share, over code points as the
// UTF-8 decoder gives them (negative for an ill-formed sequence, which is
// in no class).

#include <cstdint>

namespace mw::utf8 {

// A letter or digit of any script: Unicode Alphabetic, or a decimal,
// letter or other number ("é", "Ⅻ", "²", "٣").
[[nodiscard]] bool is_alphanumeric(std::int32_t c) noexcept;

}  // namespace mw::utf8
