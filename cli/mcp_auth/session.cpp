/*
 * Checks a session record against the Supabase auth endpoints and decides from an error's text
 * whether the stored session is dead. verify_online takes the settings from the environment and
 * hands over to verify_online_with_config, which refreshes a token close to its expiry, looks the
 * user up, and refreshes once more when the lookup is refused. The record is returned only after
 * its user id and email match the server's answer. The error texts built here are searched again
 * by should_clear_credentials_after_status_error, so a change of wording must be made in both
 * places.
 */
#include "cli/mcp_auth/session.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>

#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"

namespace mw::cli::mcp_auth {
namespace {

// A token with 299 seconds left is refreshed before the lookup; one with exactly 300 is used as it
// is.
constexpr std::uint64_t refresh_margin_seconds = 300;

bool is_success(long status) { return status >= 200 && status <= 299; }
bool is_rejection(long status) { return status == 401 || status == 403; }

Report transport_report(std::string message, const Error& error) { return Report(std::move(message), error.display()); }

bool contains_lower(std::string_view haystack_lower, std::string_view needle) {
  return haystack_lower.find(needle) != std::string_view::npos;
}

// A rejection by the refresh endpoint speaks of the session only when its
// body names the refresh token, the grant or the session; a gateway that
// refuses the API key says so instead.
bool blames_session(std::string_view body) {
  const std::string lower = security::ascii_lower(body);
  // Tested first, so a body that names both, such as "invalid API key for this session", is not
  // held against the session.
  if (contains_lower(lower, "api key") || contains_lower(lower, "apikey")) return false;
  return contains_lower(lower, "refresh") || contains_lower(lower, "invalid_grant") || contains_lower(lower, "session");
}

}  // namespace

std::optional<std::string> resolve_supabase_env(const char* name) {
  const char* value = std::getenv(name);
  // The null test must come first, since the other two read through the pointer.
  if (value == nullptr || value[0] == '\0' || !security::is_well_formed_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::expected<supabase::AuthConfig, Report> get_supabase_config() {
  auto url = resolve_supabase_env("SUPABASE_URL");
  if (!url) return std::unexpected(Report("SUPABASE_URL is not configured"));
  auto key = resolve_supabase_env("SUPABASE_ANON_KEY");
  if (!key) return std::unexpected(Report("SUPABASE_ANON_KEY is not configured"));
  return supabase::AuthConfig{.url = std::move(*url), .anon_key = SecretString(std::move(*key))};
}

std::uint64_t unix_seconds(const platform::Clock& clock) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
  // Without the clamp a time before the epoch would wrap to a huge unsigned number, and ordinary
  // expiry times would look long past.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

bool should_clear_credentials_after_status_error(std::string_view text) {
  // The entries must be in lower case, because they are searched for in a lowered copy of the
  // text. Several are the messages of refresh_token and verify_online_with_config; others, such as
  // "invalid_grant", can arrive in the server's body that those messages append.
  static constexpr std::string_view dead[] = {
      "token refresh failed: 400",
      "token verification failed: 400",
      "invalid_grant",
      "refresh token is invalid",
      "invalid refresh token",
      "token was rejected by marblewick",
      "session expired. run 'marblewick mcp auth' to re-authenticate",
      "token payload user_id does not match authenticated user",
      "token payload email does not match authenticated user",
      "token refresh returned a different user id",
      "token refresh returned a different user email",
      "authenticated user is missing email",
  };
  const std::string lower = security::ascii_lower(text);
  // Comes before the list because one text can hold both: "Token refresh failed: 400 - Invalid API
  // key" would match the first entry, yet the session is kept.
  if (contains_lower(lower, "api key") || contains_lower(lower, "apikey")) return false;
  for (std::string_view sought : dead) {
    if (contains_lower(lower, sought)) return true;
  }
  return false;
}

std::expected<void, Report> refresh_token(const supabase::AuthClient& client, McpAuthToken& token,
                                          const platform::Clock& clock) {
  auto response = client.refresh(token.refresh_token);
  if (!response) return std::unexpected(transport_report("Failed to refresh auth token", response.error()));
  const long status = response->status;
  if (!is_success(status)) {
    const std::string body = supabase::read_error_body(*response);
    // An empty body gives no other reason, so a bare 401 or 403 counts as an expired session. A
    // 403 that says "Invalid API key" falls through to the general message below, which does not
    // clear the stored session.
    if (is_rejection(status) && (body.empty() || blames_session(body))) {
      return std::unexpected(Report("Session expired. Run 'marblewick mcp auth' to re-authenticate."));
    }
    return std::unexpected(Report("Token refresh failed: " + net::status_text(status) + " - " + body));
  }
  auto reply = supabase::read_auth_response(response->body.expose());
  if (!reply) return std::unexpected(Report("Failed to parse token refresh response", *reply.error().text()));
  // The checks on the reply all come before the first assignment to the record, which is what
  // leaves it untouched on failure. A reply for another user must not replace this user's tokens.
  if (reply->user.id != token.user_id) return std::unexpected(Report("Token refresh returned a different user ID."));
  if (reply->user.email && !security::equals_ignoring_ascii_case(*reply->user.email, token.email)) {
    return std::unexpected(Report("Token refresh returned a different user email."));
  }
  // The email and creation time are optional in the reply; when one is absent the record keeps the
  // value it had.
  if (reply->user.email) token.email = *reply->user.email;
  if (reply->user.created_at) token.user_created_at = *reply->user.created_at;
  token.access_token = std::move(reply->access_token);
  token.refresh_token = std::move(reply->refresh_token);
  const std::uint64_t now = unix_seconds(clock);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping: with now at 1000 a lifetime of 3600 gives 4600, while a
  // lifetime too large to add gives the maximum. A wrapped sum would look like a time in the past.
  token.expires_at = reply->expires_in > max - now ? max : now + reply->expires_in;
  return {};
}

std::expected<McpAuthToken, Report> verify_online(McpAuthToken token, net::HttpClient& http,
                                                  const platform::Clock& clock, const OnRotated& on_rotated) {
  // Settings are read before anything is sent, so a missing variable fails without a request and
  // without spending the refresh token.
  auto config = get_supabase_config();
  if (!config) return std::unexpected(std::move(config.error()));
  return verify_online_with_config(std::move(token), std::move(*config), http, clock, on_rotated);
}

std::expected<McpAuthToken, Report> verify_online_with_config(McpAuthToken token, supabase::AuthConfig config,
                                                              net::HttpClient& http, const platform::Clock& clock,
                                                              const OnRotated& on_rotated) {
  const supabase::AuthClient client(http, std::move(config));
  // Each failed exchange in the words of the step it failed.
  auto get_user = [&]() -> std::expected<net::HttpResponse, Report> {
    // The lambda captures the record by reference, so a lookup made after a refresh carries the
    // new access token.
    auto response = client.get_user(token.access_token);
    if (!response) return std::unexpected(transport_report("Supabase user lookup failed", response.error()));
    return std::move(*response);
  };
  auto refresh = [&]() -> std::expected<void, Report> {
    auto refreshed = refresh_token(client, token, clock);
    // Runs straight after the refresh and before the next lookup, whose failure would otherwise
    // lose the rotated tokens. An empty callback is skipped.
    if (refreshed && on_rotated) on_rotated(token);
    return refreshed;
  };

  const std::uint64_t now = unix_seconds(clock);
  // An expiry already past counts as 0 left; a plain unsigned subtraction would wrap and make an
  // expired token look valid for ages.
  const std::uint64_t left = token.expires_at > now ? token.expires_at - now : 0;
  if (token.expires_at == 0 || left < refresh_margin_seconds) {
    if (auto refreshed = refresh(); !refreshed) return std::unexpected(std::move(refreshed.error()));
  }

  auto response = get_user();
  if (!response) return std::unexpected(Report("Failed to verify token user", response.error()));
  // The access token can be refused before its stated expiry, so one refresh and one more lookup
  // follow. There is no loop: a second refusal falls through to the rejection message at the end.
  if (is_rejection(response->status)) {
    if (auto refreshed = refresh(); !refreshed) return std::unexpected(std::move(refreshed.error()));
    response = get_user();
    if (!response) return std::unexpected(Report("Failed to verify token user after refresh", response.error()));
  }

  // This is the status of the last lookup, the repeated one if there was a refresh in between.
  const long status = response->status;
  if (is_success(status)) {
    auto user = supabase::read_user(response->body.expose());
    if (!user) return std::unexpected(Report("Failed to parse token verification response", *user.error().text()));
    if (!user->email) return std::unexpected(Report("Authenticated user is missing email"));
    if (user->id != token.user_id) {
      return std::unexpected(Report("Token payload user_id does not match authenticated user."));
    }
    if (!security::equals_ignoring_ascii_case(*user->email, token.email)) {
      return std::unexpected(Report("Token payload email does not match authenticated user."));
    }
    // The emails may differ in ASCII case, so the record takes over the server's spelling.
    token.email = std::move(*user->email);
    token.user_created_at = std::move(user->created_at);
    return token;
  }
  const std::string body = supabase::read_error_body(*response);
  if (is_rejection(status)) {
    return std::unexpected(Report("Token was rejected by Marblewick. Re-authenticate and try again."));
  }
  return std::unexpected(Report("Token verification failed: " + net::status_text(status) + " - " + body));
}

}  // namespace mw::cli::mcp_auth
