#pragma once

// Whether a text is a new id as this system writes it: a version-7 UUID in
// lower-case hyphenated form.

#include <cctype>
#include <string_view>

namespace mw::test {

inline bool is_uuid_v7(std::string_view text) {
  if (text.size() != 36 || text[14] != '7') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (text[i] == '-')) return false;
    if (!hyphen && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    if (!hyphen && std::isupper(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace mw::test
