#pragma once

// A session as the stores keep it: one text per keychain account
// (token_accounts), `expires_at` as decimal text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/auth/auth_tokens.hpp"
#include "core/security/secret_string.hpp"

namespace mw {

using TokenEntries = std::map<std::string, SecretString, std::less<>>;

// A stored `expires_at`: decimal digits after an optional '+'; anything
// else (a sign, blanks, letters, more than 64 bits) reads as 0.
[[nodiscard]] std::uint64_t parse_expires_at(std::string_view text) noexcept;

// Every field under its account; no `user_created_at` entry when the
// session has none.
[[nodiscard]] TokenEntries entries_from_tokens(const AuthTokens& tokens);

// The session the entries hold: none when any of the four required texts is
// missing. A missing or non-decimal `expires_at` reads as 0, so a caller
// refreshes instead of trusting a token of unknown age.
[[nodiscard]] std::optional<AuthTokens> tokens_from_entries(const TokenEntries& entries);

// Whether two stored sessions belong to one account: the same user id, byte
// for byte, and e-mails equal but for ASCII letter case.
[[nodiscard]] bool same_identity(std::string_view user_a, std::string_view email_a, std::string_view user_b,
                                 std::string_view email_b) noexcept;

// The entries as one compact JSON object of strings, in key order, built in
// memory that is wiped when released.
[[nodiscard]] SecretString serialize_token_entries(const TokenEntries& entries);

}  // namespace mw
