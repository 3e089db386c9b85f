#include "core/data/json/escape.hpp"

#include <cstring>

namespace mw::json {

// Eight bytes at a time, since most texts (ids, times, names) are nothing
// else.
std::size_t plain_run(const char* text, std::size_t size) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    const std::uint64_t control = (word - ones * 0x20) & ~word;
    const std::uint64_t quote = ((word ^ (ones * '"')) - ones) & ~(word ^ (ones * '"'));
    const std::uint64_t backslash = ((word ^ (ones * '\\')) - ones) & ~(word ^ (ones * '\\'));
    if (((control | quote | backslash) & highs) != 0 || (word & highs) != 0) break;
  }
  for (; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
  }
  return i;
}

}  // namespace mw::json
