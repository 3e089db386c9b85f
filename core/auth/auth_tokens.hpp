#pragma once

// A stored session with the hosted backend (`AuthTokens`), the interface of
// every store that keeps one between runs (`TokenStorage`), and the account
// password rule (`validate_password`).

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"

namespace mw {

// A signed-in session. The four texts are required: a session lacking any
// of them is no session. The two tokens are secrets: they never appear in
// a log line, an error text or a debug form, and are written only to a
// token store. The record owns everything and copies in full.
// Whether two user ids name one user: UUID texts, whatever their letter
// case.
[[nodiscard]] bool same_user(std::string_view one, std::string_view other) noexcept;

struct AuthTokens {
  SecretString access_token;   // bearer token for requests to the hosted backend
  SecretString refresh_token;  // obtains a new access token
  std::string user_id;         // the user's id, a UUID text
  std::string email;
  std::uint64_t expires_at = 0;                // expiry of the access token, whole seconds since the Unix epoch
  std::optional<std::string> user_created_at;  // as the hosted backend reports it

  bool operator==(const AuthTokens&) const = default;

  // `AuthTokens { access_token: <redacted>, refresh_token: <redacted>,
  // user_id: "u", email: "e", expires_at: 1, user_created_at: None }`.
  std::string debug() const;
};

// Writes the debug form (tokens redacted).
std::ostream& operator<<(std::ostream& out, const AuthTokens& tokens);

// What a renewal offered to a shared token store came to: kept, or the
// store holds another session (none: signed out) and keeps it.
struct RenewalKept {
  bool kept = false;
  std::optional<AuthTokens> stored;  // when not kept: what the store holds
};

// The keychain accounts under which stores keep a session, one per field.
// `expires_at` is kept as decimal text.
inline constexpr std::string_view access_token_account = "supabase_access_token";
inline constexpr std::string_view refresh_token_account = "supabase_refresh_token";
inline constexpr std::string_view user_id_account = "supabase_user_id";
inline constexpr std::string_view user_email_account = "supabase_user_email";
inline constexpr std::string_view expires_at_account = "supabase_expires_at";
inline constexpr std::string_view user_created_at_account = "supabase_user_created_at";

// All six, in field order.
inline constexpr std::array<std::string_view, 6> token_accounts = {
    access_token_account, refresh_token_account, user_id_account,
    user_email_account,   expires_at_account,    user_created_at_account,
};

// Where a session is kept between runs. Every operation is synchronous and
// fails with a core error, as a rule `Keychain` with the store's message;
// an error text never contains a token. Each implementation states whether
// it may be used from several threads at once.
class TokenStorage {
 public:
  virtual ~TokenStorage() = default;

  // Persists every field, replacing any stored session; without
  // `user_created_at` a previously stored creation time is removed.
  [[nodiscard]] virtual Result<void> store_tokens(const AuthTokens& tokens) = 0;

  // The stored session; none when no complete session is stored (any of the
  // four required texts missing); an error when the store cannot be read.
  [[nodiscard]] virtual Result<std::optional<AuthTokens>> get_tokens() = 0;

  // Removes every field of the stored session. Attempts all six removals
  // even when one fails, then reports the first failure. After success,
  // get_tokens answers none.
  [[nodiscard]] virtual Result<void> clear_tokens() = 0;

  // Stores `renewed` only over the session it renewed: the store still
  // holds the same user with `spent` as its refresh token. Otherwise nothing
  // is written and the answer carries what the store holds. A store shared
  // with other programs makes the read and the write one step.
  [[nodiscard]] virtual Result<RenewalKept> keep_renewal(const SecretString& spent, const AuthTokens& renewed);

 protected:
  TokenStorage() = default;
  TokenStorage(const TokenStorage&) = default;
  TokenStorage& operator=(const TokenStorage&) = default;
};

// The shortest acceptable password, in UTF-8 bytes.
inline constexpr std::size_t min_password_length = 12;

// The account password rule. Fails with `Validation`:
//   "Password is required" for an empty password;
//   "Password must be at least 12 characters" when it is shorter than
//   min_password_length bytes in UTF-8 (the text says characters, the rule
//   counts bytes, like the core's other length limits).
// Nothing else is checked. The password never appears in the error. Pure.
[[nodiscard]] Result<void> validate_password(std::string_view password);

}  // namespace mw
