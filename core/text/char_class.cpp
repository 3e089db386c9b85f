/*
 * Answers ASCII by range comparison and asks ICU only from U+0080 up, first for the Alphabetic
 * property, then for the number categories.
 */
#include "core/text/char_class.hpp"

#include <unicode/uchar.h>

namespace mw::utf8 {

bool is_alphanumeric(std::int32_t c) noexcept {
  if (c < 0) return false;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace mw::utf8
