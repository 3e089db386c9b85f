/*
 * Writes a token as compact or indented JSON and reads either form back. Both writers answer a
 * SecretString, since their text holds the two tokens, and the reader rewrites its error text
 * before passing it on.
 */
#include "ping/auth_token.hpp"

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "core/security/secret_buffer.hpp"

namespace mw::ping {

SecretString to_compact_json(const AuthToken& token) { return json::to_compact_with_secrets(token); }

SecretString to_pretty_json(const AuthToken& token) {
  SecretBuffer out;
  // The tokens count double, leaving room for characters that JSON escaping writes as two.
  out.reserve(96 + 2 * (token.access_token.expose().size() + token.refresh_token.expose().size()) +
              token.user_id.size() + token.email.size());
  const auto member = [&](std::string_view key, std::string_view value, bool last = false) {
    out.append("  \"");
    out.append(key);
    out.append("\": ");
    json::write_string(out, value);
    if (!last) out.append(",\n");
  };
  out.append("{\n");
  member("access_token", token.access_token.expose());
  member("refresh_token", token.refresh_token.expose());
  member("user_id", token.user_id);
  // Keeps its comma because `expires_at`, written by hand below as an unquoted number, follows it.
  member("email", token.email);
  out.append("  \"expires_at\": ");
  out.append(std::to_string(token.expires_at));
  out.append("\n}");
  return out.take();
}

PingResult<AuthToken> read_auth_token(std::string_view text) {
  auto token = json::read<AuthToken>(text);
  if (token) return std::move(*token);
  const json::ReadError& failure = token.error();
  std::string message = failure.message;
  // The reader quotes a string it did not expect; in a token that may be a
  // secret, so only its kind is told.
  if (const auto quoted = message.find("string \""); quoted != std::string::npos) {
    // Searching starts 8 characters on, just past `string "`. Thus `string "abc", expected u64`
    // becomes `a string, expected u64`.
    if (const auto end = message.find("\", expected", quoted + 8); end != std::string::npos) {
      message.replace(quoted, end + 1 - quoted, "a string");
    }
  }
  // A line of 0 means the reader gave no position.
  if (failure.line != 0) {
    message += " at line " + std::to_string(failure.line) + " column " + std::to_string(failure.column);
  }
  return std::unexpected(PingError::invalid_token(std::move(message)));
}

}  // namespace mw::ping
