#pragma once

// The one escaping loop of the JSON writers: a text appended as the inside
// of a JSON string (its quotes not included), each ASCII byte as a table
// says, each well-formed UTF-8 sequence as it is and each ill-formed one as
// U+FFFD. The compact writer's table holds the JSON escapes; the pretty
// writer's embedded form holds those escapes escaped once more.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/utf8.hpp"

namespace mw::json {

// For each ASCII byte what stands for it, or empty for a byte that stays
// as it is. Every table escapes the bytes below U+0020, the quote and the
// backslash, and leaves every other ASCII byte as it is.
using EscapeTable = std::array<std::string_view, 128>;

// Whether every table leaves `byte` as it is: ASCII from U+0020 up,
// without quote or backslash.
constexpr bool is_plain_byte(std::uint8_t byte) noexcept {
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

// The length of the leading run of `text` of such bytes.
[[nodiscard]] std::size_t plain_run(const char* text, std::size_t size) noexcept;

// The longest text a table may hold for one byte: a control escaped twice,
// \\u001f. U+FFFD in place of one ill-formed byte takes 3.
inline constexpr std::size_t max_escape_size = 7;

constexpr bool fits_escape_bound(const EscapeTable& table) {
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    if (table[byte].size() > max_escape_size) return false;
  }
  return true;
}

// Answers whether `text` was well-formed UTF-8.
template <class Out>
bool append_escaped(Out& out, std::string_view text, const EscapeTable& table) {
  bool well_formed = true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t run = 0;  // start of the bytes not yet appended
  std::size_t i = plain_run(text.data(), size);
  while (i < size) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      const std::string_view escape = table[byte];
      if (escape.empty()) {
        ++i;
        continue;
      }
      out.append(text.data() + run, i - run);
      out.append(escape.data(), escape.size());
      run = ++i;
      // Texts of many lines: the run after each escape is skipped as fast
      // as the first.
      i += plain_run(text.data() + i, size - i);
      continue;
    }
    // One code point, or the longest ill-formed start of one: exactly the
    // bytes that one U+FFFD stands for.
    const utf8::CodePoint c = utf8::decode(text, i);
    if (!c.well_formed()) {
      well_formed = false;
      out.append(text.data() + run, i - run);
      out.append("\xEF\xBF\xBD", 3);
      run = c.end();
    }
    i = c.end();
    i += plain_run(text.data() + i, size - i);
  }
  out.append(text.data() + run, size - run);
  return well_formed;
}

// The same into a std::string, written in place: a text of many lines is
// otherwise two appends per line.
bool append_escaped(std::string& out, std::string_view text, const EscapeTable& table);

}  // namespace mw::json
