#pragma once

// The records of the hosted backend's auth service, described once: the
// user object of its replies (`AuthUser`), the reply of its token endpoint
// (`AuthResponse`), the body of a refresh (`RefreshRequest`), and the
// session record that the sign-in page hands out for `mcp auth`
// (`McpAuthToken`).
//
// Tokens are SecretStrings: read from a wiped tape into wiped memory, shown
// as <redacted> in debug forms, and written only into wiped memory
// (json::to_compact_with_secrets).
//
// The readers take JSON text and report a failure by field name or byte
// offset, never with a value, so no token reaches an error text:
//   "invalid JSON at byte N"        the text is not one JSON value
//   "missing field `x`", "duplicate field `x`", "invalid type: ...",
//   "invalid length N, expected ..." with the path of a nested value first
//                                   ("user: missing field `id`").
// Unknown keys are skipped.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/auth/auth_tokens.hpp"
#include "core/data/json/describe.hpp"
#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"

namespace mw::supabase {

// The user object. Like every reply of the hosted backend, it and the token
// reply are read from JSON objects only.
struct AuthUser {
  std::string id;
  std::optional<std::string> email;  // absent or null: none
  std::optional<std::string> created_at;

  bool operator==(const AuthUser&) const = default;
};
MW_OBJECT_RECORD(AuthUser,
          MW_FIELD(id),
          MW_FIELD(email),
          MW_FIELD(created_at));

// The reply of POST /auth/v1/token, for sign-in and refresh alike; all four
// keys required.
struct AuthResponse {
  SecretString access_token;
  SecretString refresh_token;
  std::uint64_t expires_in = 0;  // seconds; a negative or fractional number is refused
  AuthUser user;

  bool operator==(const AuthResponse&) const = default;
};
MW_OBJECT_RECORD(AuthResponse,
          MW_FIELD(access_token),
          MW_FIELD(refresh_token),
          MW_FIELD(expires_in),
          MW_FIELD(user));

// The body of a refresh: {"refresh_token":"..."}.
struct RefreshRequest {
  SecretString refresh_token;
};
MW_RECORD(RefreshRequest,
          MW_FIELD(refresh_token));

// The body of a password sign-in: {"email":"...","password":"..."}.
struct PasswordGrant {
  std::string email;
  SecretString password;
};
MW_RECORD(PasswordGrant,
          MW_FIELD(email),
          MW_FIELD(password));

// The body of a sign-up code's verification.
struct SignupVerification {
  std::string email;
  SecretString token;
  std::string type = "signup";
};
MW_RECORD(SignupVerification,
          MW_FIELD(email),
          MW_FIELD(token),
          MW_FIELD(type));

// The body of a password change.
struct PasswordChange {
  SecretString password;
};
MW_RECORD(PasswordChange,
          MW_FIELD(password));

// What a refused sign-up says, either key optional.
struct SignUpRefusal {
  std::optional<std::string> msg;
  std::optional<std::string> error_description;
};
MW_OBJECT_RECORD(SignUpRefusal,
                 MW_FIELD(msg),
                 MW_FIELD(error_description));

// A pasted session: a JSON object, or the array of its values in field
// order (at least the four texts); `created_at` is another key for
// `user_created_at`.
struct McpAuthToken {
  SecretString access_token;
  SecretString refresh_token;
  std::string user_id;
  std::string email;
  std::uint64_t expires_at = 0;  // unix seconds; 0: not given
  std::optional<std::string> user_created_at;

  bool operator==(const McpAuthToken&) const = default;
};
MW_RECORD(McpAuthToken,
          MW_FIELD(access_token),
          MW_FIELD(refresh_token),
          MW_FIELD(user_id),
          MW_FIELD(email),
          MW_FIELD(expires_at, json::defaulted),
          MW_FIELD_ALIAS(user_created_at, "created_at", json::defaulted));

// Each fails with InvalidResponse, its text the reader's brief message
// ("user: missing field `id`"), which never quotes a value.
[[nodiscard]] Result<McpAuthToken> read_token(std::string_view json);
[[nodiscard]] Result<AuthUser> read_user(std::string_view json);
[[nodiscard]] Result<AuthResponse> read_auth_response(std::string_view json);

// The stored session and the pasted record, field for field.
[[nodiscard]] AuthTokens to_auth_tokens(const McpAuthToken& token);
[[nodiscard]] McpAuthToken from_auth_tokens(const AuthTokens& tokens);

}  // namespace mw::supabase
