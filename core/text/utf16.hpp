#pragma once

// UTF-16 texts beside the UTF-8 ones: the editors' offsets count UTF-16
// code units, as the toolkits' texts do. Conversions replace what is
// ill-formed with U+FFFD (a UTF-8 sequence per maximal subpart, as
// utf8::decode marks it; an unpaired surrogate one for one), so every
// input converts. Lines end at LF only: a CR is an ordinary character.
//
// Pure functions: any thread may call them at once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mw::utf16 {

[[nodiscard]] std::u16string from_utf8(std::string_view text);
[[nodiscard]] std::string to_utf8(std::u16string_view text);

// The length from_utf8(text) has, without making it.
[[nodiscard]] std::size_t length_of(std::string_view utf8);

// Where each line starts: 0, and one past every LF (so a text ending in
// LF ends with an empty line). Never empty.
[[nodiscard]] std::vector<std::size_t> line_starts(std::u16string_view text);
// The lines those starts begin, each without its LF (a CR stays).
[[nodiscard]] std::vector<std::u16string> split_lines(std::u16string_view text);
// `content` with its units [begin, end) replaced; begin <= end <= size.
[[nodiscard]] std::u16string replaced(std::u16string_view content, std::size_t begin, std::size_t end,
                                      std::u16string_view replacement);

// How many units two texts share at their start, and then, of what is
// left of the shorter, at their end: the narrowest change that makes
// `after` of `before`.
struct SharedEnds {
  std::size_t prefix = 0;
  std::size_t suffix = 0;
};
[[nodiscard]] SharedEnds shared_ends(std::u16string_view before, std::u16string_view after) noexcept;

[[nodiscard]] constexpr bool is_high_surrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
[[nodiscard]] constexpr bool is_low_surrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace mw::utf16
