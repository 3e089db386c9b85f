#include "core/data/json/escape.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mw::json {

// Eight bytes at a time, since most texts (ids, times, names) are nothing
// else.
std::size_t plain_run(const char* text, std::size_t size) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto plain_word = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, text + at, 8);
    const std::uint64_t control = (word - ones * 0x20) & ~word;
    const std::uint64_t quote = ((word ^ (ones * '"')) - ones) & ~(word ^ (ones * '"'));
    const std::uint64_t backslash = ((word ^ (ones * '\\')) - ones) & ~(word ^ (ones * '\\'));
    return ((control | quote | backslash | word) & highs) == 0;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time. As signed bytes, those from 0x80 up are
  // negative: one comparison finds them with the controls.
  const auto stops = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
  };
  for (; i + 16 <= size; i += 16) {
    if (const unsigned mask = stops(i); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  if (i < size && size >= 16) {
    // The sixteen bytes that end the text; those before `i` are known.
    const unsigned mask = stops(size - 16) >> (i + 16 - size);
    return mask == 0 ? size : i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 8 <= size; i += 8) {
    if (!plain_word(i)) break;
  }
  // The last bytes as the word that ends the text, which overlaps the ones
  // already seen.
  if (i < size && size >= 8 && i + 8 > size && plain_word(size - 8)) return size;
  for (; i < size; ++i) {
    if (!is_plain_byte(static_cast<std::uint8_t>(text[i]))) break;
  }
  return i;
}

}  // namespace mw::json
