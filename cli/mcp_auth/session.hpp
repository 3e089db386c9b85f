#pragma once

// Checking a session online against the hosted backend's auth service:
// user lookup, token refresh, and the test whether a failure means the
// session is dead. Every request goes through one client with a 30-second
// budget, redirects not followed, TLS verified, the URL checked.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/mcp_auth/token.hpp"
#include "cli/report.hpp"
#include "core/net/http_client.hpp"

namespace mw::cli::mcp_auth {

struct SupabaseConfig {
  std::string url;  // request paths are appended unchanged
  SecretString anon_key;
};

// The variable's value when it is set, UTF-8 and not empty.
[[nodiscard]] std::optional<std::string> resolve_supabase_env(const char* name);

// SUPABASE_URL, then SUPABASE_ANON_KEY; "SUPABASE_URL is not configured"
// or "SUPABASE_ANON_KEY is not configured".
[[nodiscard]] std::expected<SupabaseConfig, Report> get_supabase_config();

// The HTTP client of one verification. `transport` is the tests' seam; the
// program always leaves it empty. A request may go to this machine or a
// private network (the URL is the user's own), but over plain http only to
// this machine, since it carries the API key and the session.
struct AuthClient {
  net::HttpTransport transport;
  [[nodiscard]] Result<net::HttpResponse> send(net::HttpRequest request) const;
};

// Called with the record after every refresh that rotated its tokens, so a
// caller can keep them even when a later step fails (the old refresh token
// is spent from then on).
using OnRotated = std::function<void(const McpAuthToken&)>;

// Verifies `token` with the settings from the environment.
[[nodiscard]] std::expected<McpAuthToken, Report> verify_online(McpAuthToken token, const AuthClient& client = {},
                                                                const OnRotated& on_rotated = {});
[[nodiscard]] std::expected<McpAuthToken, Report> verify_online_with_config(McpAuthToken token,
                                                                            const SupabaseConfig& config,
                                                                            const AuthClient& client = {},
                                                                            const OnRotated& on_rotated = {});

// Refreshes `token` in place; unchanged on failure.
[[nodiscard]] std::expected<void, Report> refresh_token(const AuthClient& client, std::string_view base_url,
                                                        const SecretString& anon_key, McpAuthToken& token);

// GET /auth/v1/user; the response whatever its status.
[[nodiscard]] std::expected<net::HttpResponse, Report> get_user(const AuthClient& client, std::string_view base_url,
                                                                const SecretString& anon_key,
                                                                const SecretString& access_token);

// The body as text (its declared charset if UTF-8, bytes that do not decode
// replaced), trimmed and shortened with truncate_error_text.
[[nodiscard]] std::string read_error_body(net::HttpResponse response);

// Trimmed of Unicode white space; past 200 characters, the first 200 and
// "...".
[[nodiscard]] std::string truncate_error_text(std::string_view text);

// Whether a verification error's text means the stored session is dead.
// A text that blames the API key is never a dead session: a misconfigured
// key or URL must not cost the user their session.
[[nodiscard]] bool should_clear_credentials_after_status_error(std::string_view text);

// "{code} {reason}", e.g. "500 Internal Server Error".
[[nodiscard]] std::string status_text(long status);

// Seconds since the epoch, 0 before 1970.
[[nodiscard]] std::uint64_t unix_now();

}  // namespace mw::cli::mcp_auth
