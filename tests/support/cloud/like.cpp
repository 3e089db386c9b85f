/*
 * Matches text against a LIKE pattern by turning both into code points and the pattern further
 * into tokens, then walking the two side by side with one remembered `%` to fall back on.
 * `like_pattern_complete` looks at the raw pattern and is meant to be asked first.
 */
#include "tests/support/cloud/like.hpp"

#include <unicode/uchar.h>

#include <cstddef>
#include <vector>

namespace mw::test::cloud {
namespace {

// A byte that starts no valid sequence stands for itself, outside Unicode.
constexpr char32_t stray_byte_base = 0x110000;

std::vector<char32_t> like_code_points(std::string_view text, bool fold) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
    }
    // The lead byte gave the top bits and each further byte adds six: C3 A9 starts as 3 and
    // becomes (3 << 6) | 0x29 = 0xE9.
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are no characters.
    if (valid && ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
                  (point >= 0xD800 && point <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      // Adding the base keeps stray bytes apart from real characters: FF becomes 0x1100FF and
      // equals only another stray FF. One byte is consumed, so those after it are read afresh.
      out.push_back(stray_byte_base + lead);
      ++i;
      continue;
    }
    out.push_back(fold ? static_cast<char32_t>(u_tolower(static_cast<UChar32>(point))) : point);
    i += length;
  }
  return out;
}

struct LikeToken {
  enum class Kind { literal, one, run };
  Kind kind = Kind::literal;
  char32_t point = 0;
};

std::vector<LikeToken> like_tokens(const std::vector<char32_t>& pattern) {
  std::vector<LikeToken> tokens;
  tokens.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    // The escaped character is taken here, so `\%` yields one literal and no run. A last backslash
    // with nothing after it falls through to a plain literal.
    if (c == U'\\' && i + 1 < pattern.size()) {
      tokens.push_back({LikeToken::Kind::literal, pattern[++i]});
    } else if (c == U'%') {
      tokens.push_back({LikeToken::Kind::run, 0});
    } else if (c == U'_') {
      tokens.push_back({LikeToken::Kind::one, 0});
    } else {
      tokens.push_back({LikeToken::Kind::literal, c});
    }
  }
  return tokens;
}

}  // namespace

bool like_pattern_complete(std::string_view pattern) {
  std::size_t trailing = 0;
  while (trailing < pattern.size() && pattern[pattern.size() - 1 - trailing] == '\\') ++trailing;
  // Backslashes pair up from the left of the trailing group: two are one escaped backslash, while
  // a third would have nothing to escape.
  return trailing % 2 == 0;
}

bool like_matches(std::string_view text, std::string_view pattern, bool fold) {
  const auto subject = like_code_points(text, fold);
  const auto tokens = like_tokens(like_code_points(pattern, fold));
  // The last `%` seen and where in the subject it was tried from: on a
  // mismatch it takes one character more. Linear in the common case, never
  // worse than subject × pattern.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t run_at = tokens.size();
  std::size_t run_from = 0;
  while (t < subject.size()) {
    if (p < tokens.size() && tokens[p].kind == LikeToken::Kind::run) {
      run_at = p++;
      run_from = t;
    } else if (p < tokens.size() && (tokens[p].kind == LikeToken::Kind::one || tokens[p].point == subject[t])) {
      ++t;
      ++p;
    } else if (run_at != tokens.size()) {
      // For "aab" against "%ab", the first try matches "a" and fails on the second "a"; the run
      // then takes one character, and the retry from index 1 matches "ab".
      p = run_at + 1;
      t = ++run_from;
    } else {
      return false;
    }
  }
  while (p < tokens.size() && tokens[p].kind == LikeToken::Kind::run) ++p;
  // Runs left over match nothing at all, but another token left over still wants a character.
  return p == tokens.size();
}

}  // namespace mw::test::cloud
