#pragma once

// The ping library's own small client of the hosted backend: a signed-in
// session kept valid (refreshed when fewer than 300 seconds remain, the new
// token saved where the daemon and the terminal UI read it), and the two
// notification calls. Every request carries "apikey" with the public key
// and, but for the refresh, "Authorization: Bearer <access token>" built in
// wiped memory.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/security/secret_string.hpp"
#include "ping/auth_token.hpp"
#include "ping/error.hpp"
#include "ping/notifications.hpp"
#include "ping/token_store.hpp"
#include "ping/types.hpp"

namespace mw::ping {

inline constexpr std::uint64_t refresh_threshold_seconds = 300;
inline constexpr std::size_t error_body_limit = 200;

// The trimmed body of an error reply, cut to its first 200 characters
// (Unicode scalar values) followed by "..." when longer. A body that is not
// UTF-8 is the debug line "Failed to read error response body: ..." and
// reads as empty.
[[nodiscard]] std::string read_error_body(const net::HttpResponse& response);

// Used by one task at a time: every call takes the client exclusively.
class SupabaseClient {
 public:
  // Reads SUPABASE_ANON_KEY, then SUPABASE_URL, from the process
  // environment. Fails with Config when either is missing ("{} not set.
  // ..."), empty (the URL first: "SUPABASE_URL is empty. ...", then
  // "SUPABASE_ANON_KEY is empty. ...") or when the URL is plain http to a
  // host other than this machine ("SUPABASE_URL must use https:// (plain
  // http only to a loopback address)"). `store` receives refreshed tokens;
  // it and `clock` must outlive the client. No request is made here.
  [[nodiscard]] static PingResult<SupabaseClient> create(AuthToken token, TokenStore& store,
                                                         const platform::Clock& clock = platform::machine_clock());
  // As create, sending through `http` instead of a client of its own.
  [[nodiscard]] static PingResult<SupabaseClient> create(AuthToken token, TokenStore& store,
                                                         const platform::Clock& clock,
                                                         std::shared_ptr<net::HttpClient> http);

  // Returns at once while the token is valid for 300 seconds or more;
  // otherwise (no expiry recorded, fewer left, already expired) refreshes:
  // 401 and 403 are SessionExpired, other failures Supabase "Token refresh
  // failed: {status} - {body}" or Http, each leaving the token as it was,
  // unless the store holds this user's session renewed by another program,
  // which is taken. A refreshed token is kept in the store only over the
  // session it renewed (TokenStore::keep_renewal): a store signed out or
  // holding another user meanwhile stands, and the answer is
  // NotAuthenticated; a failed save is returned, the new token kept in
  // memory.
  [[nodiscard]] PingResult<void> ensure_valid_token();

  // create_notification_rich without rich parameters.
  [[nodiscard]] PingResult<CreateNotificationResult> create_notification(
      std::string_view message, const std::optional<std::vector<std::string>>& options);
  // Creates through "create-agent-notification" and reads the row back.
  // 401/403 NotAuthenticated, 429 RateLimited, 503 ServiceUnavailable, else
  // Supabase "Failed to create notification: {status} - {body}".
  [[nodiscard]] PingResult<CreateNotificationResult> create_notification_rich(
      std::string_view message, const std::optional<std::vector<std::string>>& options,
      const std::optional<RichParams>& rich);
  // The row of that id. An id not in UUID form is InvalidRequest "Invalid
  // notification ID format", with no request and no refresh; no row is
  // Supabase "Notification not found"; of several rows the first.
  [[nodiscard]] PingResult<AgentNotification> get_notification(std::string_view notification_id);

  // "Bearer " and the current access token.
  [[nodiscard]] SecretString auth_header() const;

  [[nodiscard]] const AuthToken& token() const noexcept { return token_; }
  [[nodiscard]] const std::string& rest_url() const noexcept { return rest_url_; }
  [[nodiscard]] const std::string& functions_url() const noexcept { return functions_url_; }
  [[nodiscard]] const std::string& realtime_url() const noexcept { return realtime_url_; }

 private:
  SupabaseClient(AuthToken token, TokenStore& store, const platform::Clock& clock,
                 std::shared_ptr<net::HttpClient> http, SecretString anon_key, std::string base_url);

  [[nodiscard]] PingResult<void> refresh_access_token();
  [[nodiscard]] net::HttpRequest request(std::string method, std::string url, bool authorized) const;
  [[nodiscard]] PingResult<net::HttpResponse> send(const net::HttpRequest& request);
  [[nodiscard]] std::uint64_t now_seconds() const;

  AuthToken token_;
  TokenStore* store_;
  const platform::Clock* clock_;
  std::shared_ptr<net::HttpClient> http_;
  SecretString anon_key_;
  std::string base_url_;
  std::string rest_url_;
  std::string functions_url_;
  std::string realtime_url_;
};

}  // namespace mw::ping
