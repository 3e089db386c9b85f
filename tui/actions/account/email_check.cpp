/*
 * Trims the typed address, walks its code points for white space inside it, then checks the
 * position and number of '@'.
 */
#include "tui/actions/account/email_check.hpp"

#include "core/security/path.hpp"
#include "core/text/utf8.hpp"

namespace mw::tui::actions {

bool is_valid_email_input(std::string_view text) noexcept {
  const std::string_view address = security::trim_white_space(text);
  if (address.empty()) return false;
  for (const utf8::CodePoint c : utf8::code_points(address)) {
    // A code point that trims away is white space.
    if (security::trim_white_space(address.substr(c.offset, c.size)).empty()) return false;
  }
  const auto at = address.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
  // For "a@b@c" the search from index 2 finds another '@' at 3, so the address is refused.
  return address.find('@', at + 1) == std::string_view::npos;
}

}  // namespace mw::tui::actions
