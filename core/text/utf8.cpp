/*
 * Checks, cuts, repairs and lower-cases UTF-8 texts on top of the inline decode. The
 * well-formedness check skips over blocks of ASCII and decodes only where it meets another byte.
 * The boundary functions and complete_prefix look at byte patterns alone and do not judge whether
 * a sequence is valid. Lower-casing of non-ASCII text goes through UTF-16 for ICU; to_lower
 * reports a failure, and lower_case then falls back to ASCII letters.
 */
#include "core/text/utf8.hpp"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mw::utf8 {

namespace {

// The sequence length a lead byte announces; 1 for a byte that leads none.
std::size_t announced_length(unsigned char lead) noexcept {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

CodePoint decode_before(std::string_view text, std::size_t end) noexcept {
  // The last four bytes hold the longest sequence whole and keep ICU's 32-bit index small. U8_PREV
  // moves i back to the start of the code point: with end 10 the window starts at 6, and a
  // two-byte character leaves i at 2, so offset 8 and size 2.
  const std::size_t start = end - std::min<std::size_t>(4, end);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + start);
  auto i = static_cast<std::int32_t>(end - start);
  UChar32 c = 0;
  U8_PREV(bytes, 0, i, c);
  return {c, start + static_cast<std::size_t>(i), end - start - static_cast<std::size_t>(i)};
}

bool is_well_formed(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    // A run of ASCII needs no decoding; 64 or 32 bytes at a time, then
    // eight, since most notes are nothing else.
#if defined(__SSE2__)
    while (at + 64 <= text.size()) {
      const auto* block = reinterpret_cast<const __m128i*>(text.data() + at);
      // The top bit of a byte is set only outside ASCII and survives the OR, so one test covers
      // all 64 bytes. The loads are the unaligned kind, as a text may start at any address.
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                       _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
      // This says only that some byte of the 64 is not ASCII; the narrower steps below move up to
      // it.
      if (_mm_movemask_epi8(any) != 0) break;
      at += 64;
    }
#endif
    while (at + 32 <= text.size()) {
      std::uint64_t words[4];
      std::memcpy(words, text.data() + at, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) break;
      at += 32;
    }
    // The block loops may have used up the text, and the single-byte read below needs a byte at
    // this position.
    if (at == text.size()) break;
    std::uint64_t word;
    if (at + 8 <= text.size() && (std::memcpy(&word, text.data() + at, 8), (word & 0x8080808080808080ULL) == 0)) {
      at += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const CodePoint c = decode(text, at);
    if (!c.well_formed()) return false;
    at = c.end();
  }
  return true;
}

std::size_t boundary_at_or_before(std::string_view text, std::size_t at) noexcept {
  while (at > 0 && !is_boundary(text, at)) --at;
  return at;
}

std::size_t boundary_at_or_after(std::string_view text, std::size_t at) noexcept {
  while (at < text.size() && is_continuation(text[at])) ++at;
  return at;
}

std::string_view first_characters(std::string_view text, std::size_t count) noexcept {
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) end = decode(text, end).end();
  return text.substr(0, end);
}

std::size_t complete_prefix(std::string_view text) noexcept {
  const std::size_t n = text.size();
  // Three bytes back is far enough, since a lead four from the end has all the bytes it can
  // announce. A text ending in E2 82 finds E2 at back 2 announcing 3, so the cut is n - 2; one
  // ending in C3 A9 is kept whole.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, n); ++back) {
    const auto byte = static_cast<unsigned char>(text[n - back]);
    if (is_continuation(static_cast<char>(byte))) continue;
    return announced_length(byte) > back ? n - back : n;
  }
  return n;
}

std::string replace_ill_formed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const CodePoint& c : code_points(text)) {
    if (c.well_formed()) {
      out.append(text.substr(c.offset, c.size));
    } else {
      out.append("\xEF\xBF\xBD");
    }
  }
  return out;
}

std::string lower_case(std::string_view text) {
  if (auto lowered = to_lower(text)) return std::move(*lowered);
  // Bytes of multi-byte sequences lie outside A to Z, so this loop leaves them as they are.
  std::string ascii(text);
  for (char& c : ascii) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ascii;
}

std::optional<std::string> to_lower(std::string_view text) {
  // ASCII lower-cases to ASCII letter by letter; only other texts need ICU.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  if (text.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::nullopt;
  const auto length = static_cast<int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // Without a buffer ICU only reports the size needed, and does so with an overflow status. The
  // status is reset before the real call because ICU functions return at once when handed a
  // failure.
  u_strFromUTF8WithSub(nullptr, 0, &units, text.data(), length, 0xFFFD, nullptr, &status);
  std::u16string utf16(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), units, nullptr, text.data(), length, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Lower-casing can lengthen a text ("İ" becomes two code points): one
  // retry with the size ICU asked for.
  std::u16string lowered(utf16.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t needed = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), utf16.data(),
                                        static_cast<int32_t>(utf16.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still returns the full length, so the second attempt has the room it
      // needs.
      lowered.assign(static_cast<std::size_t>(needed), u'\0');
      continue;
    }
    // Cuts off the spare units, which would otherwise end up as NULs in the result.
    lowered.resize(static_cast<std::size_t>(needed));
    break;
  }
  if (U_FAILURE(status)) return std::nullopt;
  int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, lowered.data(), static_cast<int32_t>(lowered.size()), &status);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), bytes, nullptr, lowered.data(), static_cast<int32_t>(lowered.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace mw::utf8
