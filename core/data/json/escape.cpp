#include "core/data/json/escape.hpp"

#include <algorithm>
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

bool append_escaped(std::string& out, std::string_view text, const EscapeTable& table) {
  // Room for a block's worst case, then cut to what was written: a text of
  // megabytes never asks for seven times its size at once. A sequence that
  // starts in a block may end past it; its bytes still take no more room
  // than its first byte's worst case.
  constexpr std::size_t block = 4096;
  bool well_formed = true;
  const char* const bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const std::size_t end = std::min(size, i + block);
    const std::size_t start = out.size();
    out.resize_and_overwrite(start + (end - i) * max_escape_size, [&](char* buffer, std::size_t) {
      char* to = buffer + start;
      while (i < end) {
        const std::size_t run = plain_run(bytes + i, end - i);
        std::memcpy(to, bytes + i, run);
        to += run;
        i += run;
        if (i == end) break;
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < 0x80) {
          const std::string_view escape = table[byte];
          std::memcpy(to, escape.data(), escape.size());
          to += escape.size();
          ++i;
          continue;
        }
        const utf8::CodePoint c = utf8::decode(text, i);
        if (c.well_formed()) {
          std::memcpy(to, bytes + i, c.end() - i);
          to += c.end() - i;
        } else {
          well_formed = false;
          std::memcpy(to, "\xEF\xBF\xBD", 3);
          to += 3;
        }
        i = c.end();
      }
      return static_cast<std::size_t>(to - buffer);
    });
  }
  return well_formed;
}

}  // namespace mw::json
