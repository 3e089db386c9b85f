/*
 * Applies the password rule, testing for empty text first because zero clusters would otherwise
 * get the message about 12 characters.
 */
#include "core/encryption/password.hpp"

namespace mw::encryption {

Result<void> validate_encryption_password(std::string_view password) {
  if (password.empty()) return std::unexpected(Error::validation("Password cannot be empty"));
  if (count_grapheme_clusters(password) < min_encryption_password_characters) {
    return std::unexpected(Error::validation("Password must be at least 12 characters"));
  }
  return {};
}

}  // namespace mw::encryption
