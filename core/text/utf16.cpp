/*
 * Converts between UTF-8 and UTF-16 through the shared utf8 decoder and encoder, and splits,
 * compares and splices UTF-16 texts by code unit. from_utf8 and length_of walk the same code
 * points and must change together, or the lengths no longer agree. The same holds for line_starts
 * and split_lines, which both break at LF alone.
 */
#include "core/text/utf16.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"

namespace mw::utf16 {
namespace {

constexpr char32_t replacement = 0xFFFD;

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  // Twenty bits remain, ten for each surrogate: U+1F600 leaves 0xF600, which gives 0xD83D and
  // 0xDE00.
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

}  // namespace

std::u16string from_utf8(std::string_view text) {
  std::u16string out;
  // The byte count is room enough: four bytes give at most two units, and shorter sequences one.
  out.reserve(text.size());
  for (const auto& point : utf8::code_points(text)) {
    append_utf16(out, point.well_formed() ? static_cast<char32_t>(point.value) : replacement);
  }
  return out;
}

std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      c = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
      // utf8::encode gives no bytes for a surrogate, so without this an unpaired one would vanish
      // from the output.
      c = replacement;
    }
    out += utf8::encode(c).view();
  }
  return out;
}

std::size_t length_of(std::string_view utf8) {
  std::size_t length = 0;
  for (const auto& point : utf8::code_points(utf8)) length += point.well_formed() && point.value >= 0x10000 ? 2 : 1;
  return length;
}

std::vector<std::size_t> line_starts(std::u16string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') starts.push_back(i + 1);
  }
  return starts;
}

std::vector<std::u16string> split_lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\n') continue;
    lines.emplace_back(text.substr(begin, i - begin));
    begin = i + 1;
  }
  lines.emplace_back(text.substr(begin));
  return lines;
}

SharedEnds shared_ends(std::u16string_view before, std::u16string_view after) noexcept {
  SharedEnds ends;
  const std::size_t shorter = std::min(before.size(), after.size());
  while (ends.prefix < shorter && before[ends.prefix] == after[ends.prefix]) ++ends.prefix;
  // The suffix may use only what the prefix left of the shorter text, or units would be counted
  // twice: "aa" and "aaa" give prefix 2 and suffix 0.
  while (ends.suffix < shorter - ends.prefix &&
         before[before.size() - 1 - ends.suffix] == after[after.size() - 1 - ends.suffix]) {
    ++ends.suffix;
  }
  return ends;
}

std::u16string replaced(std::u16string_view content, std::size_t begin, std::size_t end,
                        std::u16string_view replacement) {
  std::u16string out;
  // These sizes are unsigned, so a begin beyond end would wrap around.
  out.reserve(content.size() - (end - begin) + replacement.size());
  out += content.substr(0, begin);
  out += replacement;
  out += content.substr(end);
  return out;
}

}  // namespace mw::utf16
