#include "core/data/json/writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/data/json/escape.hpp"

namespace mw::json {

namespace {

// The JSON escapes: \u00xx for the bytes below U+0020 that have no short
// form, a backslash before the quote and the backslash. Constant, so that
// a text written while the program starts is escaped too.
constexpr auto control_escapes = [] {
  constexpr char hex[] = "0123456789abcdef";
  std::array<std::array<char, 6>, 0x20> controls{};
  for (std::size_t c = 0; c < 0x20; ++c) controls[c] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
  return controls;
}();

constexpr EscapeTable escapes = [] {
  EscapeTable table{};
  for (std::size_t c = 0; c < 0x20; ++c) {
    table[c] = std::string_view(control_escapes[c].data(), control_escapes[c].size());
  }
  table['\b'] = "\\b";
  table['\t'] = "\\t";
  table['\n'] = "\\n";
  table['\f'] = "\\f";
  table['\r'] = "\\r";
  table['"'] = "\\\"";
  table['\\'] = "\\\\";
  return table;
}();
static_assert(fits_escape_bound(escapes));

}  // namespace

template <class Out>
bool write_string_checked(Out& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const bool well_formed = append_escaped(out, text, escapes);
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
