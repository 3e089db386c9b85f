#include "core/data/json/writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text/utf8.hpp"

namespace mw::json {

namespace {

// Characters below U+0020 and the two that need a backslash; 0 for those
// written as they are, 'u' for the \u00xx form.
constexpr auto escapes = [] {
  std::array<char, 128> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

}  // namespace

template <class Out>
bool write_string_checked(Out& out, std::string_view text) {
  bool well_formed = true;
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t run = 0;  // start of the bytes not yet appended
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      const char escape = escapes[byte];
      if (escape == 0) {
        ++i;
        continue;
      }
      out.append(text.data() + run, i - run);
      out.push_back('\\');
      if (escape == 'u') {
        static constexpr char hex[] = "0123456789abcdef";
        out.append("u00", 3);
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xf]);
      } else {
        out.push_back(escape);
      }
      run = ++i;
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
  }
  out.append(text.data() + run, size - run);
  out.push_back('"');
  return well_formed;
}

template <class Out>
void write_string(Out& out, std::string_view text) {
  (void)write_string_checked(out, text);
}

template bool write_string_checked(std::string& out, std::string_view text);
template bool write_string_checked(SecretBuffer& out, std::string_view text);
template void write_string(std::string& out, std::string_view text);
template void write_string(SecretBuffer& out, std::string_view text);

}  // namespace mw::json
