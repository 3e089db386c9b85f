#pragma once

// Checking a pasted or stored session online for `mcp auth` and `mcp
// status`: the early refresh, the user lookup with one refresh after a
// rejection, the match against the record, and the test whether a failure
// means the session is dead. The exchanges themselves are
// supabase::AuthClient's.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/mcp_auth/token.hpp"
#include "cli/report.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/supabase/session.hpp"

namespace mw::cli::mcp_auth {

// The variable's value when it is set, UTF-8 and not empty.
[[nodiscard]] std::optional<std::string> resolve_supabase_env(const char* name);

// SUPABASE_URL, then SUPABASE_ANON_KEY; "SUPABASE_URL is not configured"
// or "SUPABASE_ANON_KEY is not configured".
[[nodiscard]] std::expected<supabase::AuthConfig, Report> get_supabase_config();

// Called with the record after every refresh that rotated its tokens, so a
// caller can keep them even when a later step fails (the old refresh token
// is spent from then on).
using OnRotated = std::function<void(const McpAuthToken&)>;

// Verifies `token` with the settings from the environment, through `http`.
// A token without an expiry, or one that expires by `clock` within five
// minutes, is refreshed before the lookup.
[[nodiscard]] std::expected<McpAuthToken, Report> verify_online(McpAuthToken token, net::HttpClient& http,
                                                                const platform::Clock& clock,
                                                                const OnRotated& on_rotated = {});
[[nodiscard]] std::expected<McpAuthToken, Report> verify_online_with_config(McpAuthToken token,
                                                                            supabase::AuthConfig config,
                                                                            net::HttpClient& http,
                                                                            const platform::Clock& clock,
                                                                            const OnRotated& on_rotated = {});

// Refreshes `token` in place, its new expiry counted from `clock`'s time;
// unchanged on failure.
[[nodiscard]] std::expected<void, Report> refresh_token(const supabase::AuthClient& client, McpAuthToken& token,
                                                        const platform::Clock& clock);

// Whether a verification error's text means the stored session is dead.
// A text that blames the API key is never a dead session: a misconfigured
// key or URL must not cost the user their session.
[[nodiscard]] bool should_clear_credentials_after_status_error(std::string_view text);

// The wall time of `clock` in whole seconds since the epoch, 0 before 1970.
[[nodiscard]] std::uint64_t unix_seconds(const platform::Clock& clock);

}  // namespace mw::cli::mcp_auth
