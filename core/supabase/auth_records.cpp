/*
 * Reads JSON text into the auth records through one shared template, and copies a session between
 * its pasted form and its stored form. Both copies name their fields one by one, so a field added
 * to the two records crosses over only once both functions list it.
 */
#include "core/supabase/auth_records.hpp"

#include "core/data/json/json.hpp"

namespace mw::supabase {
namespace {

template <class T>
Result<T> read_brief(std::string_view text) {
  auto value = json::read<T>(text);
  if (!value) return std::unexpected(Error::invalid_response(value.error().brief()));
  // Moving out of the local result hands the record's strings and tokens to the caller without
  // making a second copy of them here.
  return std::move(*value);
}

}  // namespace

Result<McpAuthToken> read_token(std::string_view json) { return read_brief<McpAuthToken>(json); }
Result<AuthUser> read_user(std::string_view json) { return read_brief<AuthUser>(json); }
Result<AuthResponse> read_auth_response(std::string_view json) {
  return read_brief<AuthResponse>(json);
}

AuthTokens to_auth_tokens(const McpAuthToken& token) {
  return AuthTokens{.access_token = token.access_token,
                    .refresh_token = token.refresh_token,
                    .user_id = token.user_id,
                    .email = token.email,
                    .expires_at = token.expires_at,
                    .user_created_at = token.user_created_at};
}

McpAuthToken from_auth_tokens(const AuthTokens& tokens) {
  return McpAuthToken{.access_token = tokens.access_token,
                      .refresh_token = tokens.refresh_token,
                      .user_id = tokens.user_id,
                      .email = tokens.email,
                      .expires_at = tokens.expires_at,
                      .user_created_at = tokens.user_created_at};
}

}  // namespace mw::supabase
