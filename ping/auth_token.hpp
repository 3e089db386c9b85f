#pragma once

// The signed-in user's token as the ping library keeps it, and its JSON
// forms: pretty in the legacy token file, compact in the legacy keychain
// item; both read back through one reader.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/data/json/describe.hpp"
#include "core/security/secret_string.hpp"
#include "ping/error.hpp"

namespace mw::ping {

// The two tokens are secrets: their buffers are wiped when released or
// replaced, and they are written only into wiped memory.
struct AuthToken {
  SecretString access_token;
  SecretString refresh_token;
  std::string user_id;
  std::string email;
  std::uint64_t expires_at = 0;  // seconds since the Unix epoch; 0: no expiry recorded

  bool operator==(const AuthToken&) const = default;
};
MW_RECORD(AuthToken,
          MW_FIELD(access_token),
          MW_FIELD(refresh_token),
          MW_FIELD(user_id),
          MW_FIELD(email),
          MW_FIELD(expires_at, json::defaulted));

// {"access_token":…,"refresh_token":…,"user_id":…,"email":…,"expires_at":N}
// without any white space.
[[nodiscard]] SecretString to_compact_json(const AuthToken& token);

// The same members, one a line indented by two spaces, ": " between key and
// value, no line break after the closing brace.
[[nodiscard]] SecretString to_pretty_json(const AuthToken& token);

// Either form, or the array of the values in field order (four or five of
// them). Unknown keys are skipped; a repeated key, a missing text, an
// `expires_at` that is not a non-negative integer or anything after the
// value fails with the reader's message, followed by " at line L column C"
// when it has a position, as an InvalidToken error. The message never
// holds a value of the text.
[[nodiscard]] PingResult<AuthToken> read_auth_token(std::string_view text);

}  // namespace mw::ping
