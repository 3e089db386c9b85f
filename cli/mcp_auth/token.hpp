#pragma once

// The session record pasted into `mcp auth` (`McpAuthToken`), the replies
// of the hosted auth service, and the decoding of a pasted text.
//
// Readers take JSON text and report failures by field name or byte offset,
// never with a value, so no token reaches an error text. They parse in a
// private buffer that is wiped before it is released.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/report.hpp"
#include "core/auth/auth_tokens.hpp"
#include "core/security/secret_string.hpp"

namespace mw::cli::mcp_auth {

// Its two tokens are SecretStrings, wiped when released or replaced.
struct McpAuthToken {
  SecretString access_token;
  SecretString refresh_token;
  std::string user_id;
  std::string email;
  std::uint64_t expires_at = 0;  // unix seconds; 0: not given
  std::optional<std::string> user_created_at;
};

// The reply of /auth/v1/user.
struct SupabaseUser {
  std::string id;
  std::optional<std::string> email;
  std::optional<std::string> created_at;
};

// The reply of the refresh endpoint.
struct RefreshResponse {
  SecretString access_token;
  SecretString refresh_token;
  std::uint64_t expires_in = 0;
  SupabaseUser user;
};

// A JSON object (or the array of its values in field order, at least four)
// as a token record; `created_at` is another name for `user_created_at`.
// Unknown keys are skipped; a repeated key, a missing required key or a
// value of the wrong type fails with a text naming the key.
[[nodiscard]] std::expected<McpAuthToken, std::string> read_token(std::string_view json);
[[nodiscard]] std::expected<SupabaseUser, std::string> read_user(std::string_view json);
[[nodiscard]] std::expected<RefreshResponse, std::string> read_refresh_response(std::string_view json);

// Strict base64: the standard alphabet, else the URL-safe one; padding in
// full, shortened or left out; non-zero leftover bits and any character
// outside the alphabet (white space included) refused. The result is a
// secret. Fails with "Token is not valid base64".
[[nodiscard]] std::expected<SecretString, Report> decode_base64(std::string_view text);

// The bytes as text when they are UTF-8 (wiped otherwise); fails with
// "Token contains invalid UTF-8".
[[nodiscard]] std::expected<SecretString, Report> decode_utf8_token_payload(SecretString bytes);

// The stored session and the record, field for field.
[[nodiscard]] AuthTokens to_auth_tokens(const McpAuthToken& token);
[[nodiscard]] McpAuthToken from_auth_tokens(const AuthTokens& tokens);

}  // namespace mw::cli::mcp_auth
