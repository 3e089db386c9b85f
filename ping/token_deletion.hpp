#pragma once

// Signing out everywhere a program of this user keeps the session: the
// shared keychain accounts, the legacy keychain item, the legacy token file
// and the auth keys of the shared fallback file, then a check that none of
// them still holds a session.

#include "ping/error.hpp"
#include "ping/keychain.hpp"
#include "ping/token_files.hpp"

namespace mw::ping {

struct TokenDeletion {
  // False when a keychain deletion failed or the check could not read a
  // place: the places may still hold a session nobody saw.
  bool fully_confirmed = true;
};

// Every place attempted in turn (keychain failures are warnings, file
// failures problems); then the check, stopping at the first place that
// still holds a session ("credentials are still present after logout").
// Problems fail with TokenStorage "Failed to delete token: " and the
// problems joined with ", ".
[[nodiscard]] PingResult<TokenDeletion> delete_token(KeychainAccess& keychain, const TokenFiles& files);

}  // namespace mw::ping
