#pragma once

// The MCP sign-in commands: `mcp auth` (authenticate), the sign-in half of
// `mcp status` (status) and `mcp logout` (logout), with the store and text
// services they share. Every line goes to `err`; nothing to standard output.
// A failed write to `err` ends a flow with that failure.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/mcp_auth/session.hpp"
#include "cli/report.hpp"
#include "cli/terminal_prompt.hpp"
#include "core/daemon/daemon_token_storage.hpp"

namespace mw::cli::mcp_auth {

inline constexpr std::string_view default_sign_in_url = "https://marblewick.app/ping/auth";

// What the flows work with; the program builds it from the real terminal,
// the daemon's store and the real HTTP client.
struct AuthContext {
  DaemonTokenStorage& store;
  SecretPrompt& prompt;
  std::ostream& err;
  net::HttpClient& http;
  // Decides whether a session has expired and stamps a refreshed one.
  const platform::Clock& clock;
  std::string sign_in_url = std::string(default_sign_in_url);
};

[[nodiscard]] Outcome authenticate(AuthContext& context);
[[nodiscard]] Outcome status(AuthContext& context);
[[nodiscard]] Outcome logout(DaemonTokenStorage& store, std::ostream& err);

// The verified record into the store; the store's error as it is.
[[nodiscard]] Outcome persist_verified_token(DaemonTokenStorage& store, const McpAuthToken& token);

// The stored session, or none; "Failed to load cached credentials" with the
// store's error as cause.
[[nodiscard]] std::expected<std::optional<AuthTokens>, Report> load_auth_tokens(DaemonTokenStorage& store);

[[nodiscard]] Outcome write_not_authenticated_status(std::ostream& err, const std::optional<std::string>& read_error);
[[nodiscard]] Outcome write_invalid_session_status(std::ostream& err, DaemonTokenStorage& store,
                                                   std::string_view error);

}  // namespace mw::cli::mcp_auth
