/*
 * Keeps one signed-in session usable and sends the notification calls under it. A call first
 * passes through ensure_valid_token, which may swap token_ for a renewed one, and then builds its
 * request, because the bearer header is copied from token_ at that moment. Replies go from send to
 * a status check by the caller, then to the record readers, and failures come back as PingError
 * values. The token store is shared with other programs, so a renewal has to be reconciled with
 * what they stored meanwhile.
 */
#include "ping/supabase_client.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <limits>

#include "core/auth/auth_tokens.hpp"
#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/security/url.hpp"
#include "core/text/utf8.hpp"
#include "ping/cloud_helpers.hpp"

namespace mw::ping {
namespace {

constexpr auto request_timeout = std::chrono::seconds(30);

struct RefreshRequest {
  SecretString refresh_token;
};
MW_RECORD(RefreshRequest, MW_FIELD(refresh_token));

struct RefreshResponse {
  SecretString access_token;
  SecretString refresh_token;
  std::uint64_t expires_in = 0;
};
MW_OBJECT_RECORD(RefreshResponse, MW_FIELD(access_token), MW_FIELD(refresh_token), MW_FIELD(expires_in));

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty needle matches at each position and the
// loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A reply that arrived but does not decode is reported as Http, the same kind as a transport
// failure.
PingError decoding_failure(const json::ReadError& error) {
  return PingError::http("error decoding response body: " + error.brief());
}

bool is_rejection(long status) { return status == 401 || status == 403; }

}  // namespace

std::string read_error_body(const net::HttpResponse& response) {
  const std::string_view body = response.body.expose();
  if (!utf8::is_well_formed(body)) {
    spdlog::debug("Failed to read error response body: {}", "response body is not valid UTF-8");
    return {};
  }
  const std::size_t first = body.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string_view::npos) return {};
  // For the body "  no\n" first is 2 and the last kept character is at 3, so the length is 3 + 1 -
  // 2 = 2 and "no" remains.
  const std::string_view trimmed = body.substr(first, body.find_last_not_of(" \t\n\v\f\r") + 1 - first);
  const std::string_view head = utf8::first_characters(trimmed, error_body_limit);
  // The head is a prefix of the trimmed text, so equal byte sizes mean nothing was cut and no
  // "..." is due.
  if (head.size() == trimmed.size()) return std::string(trimmed);
  return std::string(head) + "...";
}

SupabaseClient::SupabaseClient(AuthToken token, TokenStore& store, const platform::Clock& clock,
                               std::shared_ptr<net::HttpClient> http, SecretString anon_key, std::string base_url)
    : token_(std::move(token)),
      store_(&store),
      clock_(&clock),
      http_(std::move(http)),
      anon_key_(std::move(anon_key)),
      base_url_(std::move(base_url)),
      rest_url_(base_url_ + "/rest/v1"),
      functions_url_(base_url_ + "/functions/v1"),
      realtime_url_(replace_all(replace_all(base_url_, "https://", "wss://"), "http://", "ws://") +
                    "/realtime/v1/websocket") {}

PingResult<SupabaseClient> SupabaseClient::create(AuthToken token, TokenStore& store, const platform::Clock& clock) {
  return create(std::move(token), store, clock, nullptr);
}

// Both variables are fetched before either is tested for emptiness, so a missing key is reported
// ahead of an empty URL.
PingResult<SupabaseClient> SupabaseClient::create(AuthToken token, TokenStore& store, const platform::Clock& clock,
                                                  std::shared_ptr<net::HttpClient> http) {
  auto key = get_supabase_env("SUPABASE_ANON_KEY");
  if (!key) return std::unexpected(std::move(key.error()));
  SecretString anon_key(std::move(*key));
  auto url = get_supabase_env("SUPABASE_URL");
  if (!url) return std::unexpected(std::move(url.error()));
  if (url->empty()) {
    return std::unexpected(
        PingError::config("SUPABASE_URL is empty. Set it at compile time or as an environment variable."));
  }
  if (anon_key.empty()) {
    return std::unexpected(
        PingError::config("SUPABASE_ANON_KEY is empty. Set it at compile time or as an environment variable."));
  }
  // A bearer token goes over plain http only to this machine.
  if (url->starts_with("http://") &&
      !security::validate_credential_url(*url, security::UrlSource::UserConfigured)) {
    return std::unexpected(
        PingError::config("SUPABASE_URL must use https:// (plain http only to a loopback address)"));
  }
  // A null `http`, which is what the shorter create passes, stands for a curl client of its own.
  if (!http) http = std::make_shared<net::CurlHttpClient>();
  return SupabaseClient(std::move(token), store, clock, std::move(http), std::move(anon_key), std::move(*url));
}

// Reads token_ at each call, so a header taken before a refresh keeps the old token.
SecretString SupabaseClient::auth_header() const {
  return net::header_line("Authorization", "Bearer ", token_.access_token.expose());
}

// A wall clock set before 1970 gives 0 instead of wrapping to a huge unsigned number;
// ensure_valid_token takes 0 as an unknown time and refreshes.
std::uint64_t SupabaseClient::now_seconds() const {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(clock_->wall_now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The common part of each request. The refresh passes `authorized` as false, since the access
// token may already have expired; the refresh token in its body stands for the session instead.
net::HttpRequest SupabaseClient::request(std::string method, std::string url, bool authorized) const {
  net::HttpRequest out;
  out.method = std::move(method);
  out.url = std::move(url);
  out.url_source = security::UrlSource::UserConfigured;
  out.credentials = true;
  out.limits.timeout = request_timeout;
  out.headers.push_back(net::header_line("apikey", anon_key_.expose()));
  if (authorized) out.headers.push_back(auth_header());
  return out;
}

// Turns a failure of the HTTP client into Http. The status of a reply is not looked at here, so
// each caller tests it with is_success.
PingResult<net::HttpResponse> SupabaseClient::send(const net::HttpRequest& request) {
  auto response = http_->send(request);
  if (!response) return std::unexpected(PingError::http(response.error().display()));
  return std::move(*response);
}

PingResult<void> SupabaseClient::ensure_valid_token() {
  if (token_.expires_at != 0) {
    const std::uint64_t now = now_seconds();
    // With expires_at 1000, a clock at 700 leaves 300 seconds and returns; at 701 it leaves 299
    // and refreshes. The inner comparison keeps the unsigned subtraction from wrapping once the
    // expiry has passed.
    if (now > 0 && (token_.expires_at > now ? token_.expires_at - now : 0) >= refresh_threshold_seconds) return {};
  }
  return refresh_access_token();
}

// Trades the refresh token for a new pair, then lets the store decide whether the result stands.
// token_ changes in four places: a session found in the store after a refusal, a renewal that
// could not be saved, a newer session found while saving, and the plain success at the end.
PingResult<void> SupabaseClient::refresh_access_token() {
  spdlog::info("Refreshing access token...");
  net::HttpRequest refresh = request("POST", base_url_ + "/auth/v1/token?grant_type=refresh_token", false);
  refresh.headers.push_back(net::header_line("Content-Type", "application/json"));
  refresh.body = json::to_compact_with_secrets(RefreshRequest{token_.refresh_token});
  auto response = send(refresh);
  if (!response) return std::unexpected(std::move(response.error()));
  if (!net::is_success(response->status)) {
    spdlog::error("Token refresh failed status_code={}", net::status_text(response->status));
    // A token spent by another program's renewal: the store holds its
    // successor.
    if (response->status == 400 || is_rejection(response->status)) {
      // The stored refresh token must differ from ours: an equal one is the token just refused,
      // and taking it would report success with nothing gained.
      if (auto held = store_->load_token();
          held && same_user(held->user_id, token_.user_id) && !(held->refresh_token == token_.refresh_token)) {
        spdlog::info("The stored session was renewed by another program; this client takes it");
        token_ = std::move(*held);
        return {};
      }
    }
    // A 400 is not counted as an expired session; without a successor in the store it falls
    // through to the Supabase error with the reply's text.
    if (is_rejection(response->status)) return std::unexpected(PingError::session_expired());
    return std::unexpected(PingError::supabase("Token refresh failed: " + net::status_text(response->status) +
                                               " - " + read_error_body(*response)));
  }
  auto answer = json::read<RefreshResponse>(response->body.expose());
  if (!answer) return std::unexpected(decoding_failure(answer.error()));
  // Starts from a copy because the reply brings just the two tokens and a lifetime; the user's
  // fields carry over. token_ itself stays as it was until the store has answered.
  AuthToken renewed = token_;
  renewed.access_token = std::move(answer->access_token);
  renewed.refresh_token = std::move(answer->refresh_token);
  const std::uint64_t now = now_seconds();
  // The room left is tested before adding. At 1000 with a lifetime of 3600 the expiry is 4600; a
  // lifetime that would overflow is held at the maximum, where a wrapped sum would look long
  // expired and cause a refresh at the next call.
  renewed.expires_at = answer->expires_in > std::numeric_limits<std::uint64_t>::max() - now
                           ? std::numeric_limits<std::uint64_t>::max()
                           : now + answer->expires_in;
  // Kept only over the session it renewed: a sign-out or another user's
  // sign-in made meanwhile stands, and a renewal made elsewhere is taken.
  auto kept = store_->keep_renewal(token_.refresh_token, renewed);
  // The backend has already issued the new pair, so memory takes it although the save failed;
  // going back to the old refresh token could lose the session.
  if (!kept) {
    token_ = std::move(renewed);
    return std::unexpected(std::move(kept.error()));
  }
  if (!kept->kept) {
    // The store refused the renewal because its session had changed. The same user there means a
    // newer session to adopt; another user or an empty store ends in NotAuthenticated, with token_
    // untouched.
    if (kept->stored && same_user(kept->stored->user_id, token_.user_id)) {
      spdlog::info("The stored session was renewed by another program; this client takes it");
      token_ = std::move(*kept->stored);
      return {};
    }
    spdlog::warn("The stored session changed while renewing ({}); the renewal is dropped",
                 kept->stored ? "another account signed in" : "signed out");
    return std::unexpected(PingError::not_authenticated());
  }
  token_ = std::move(renewed);
  spdlog::info("Access token refreshed successfully");
  return {};
}

PingResult<CreateNotificationResult> SupabaseClient::create_notification(
    std::string_view message, const std::optional<std::vector<std::string>>& options) {
  return create_notification_rich(message, options, std::nullopt);
}

PingResult<CreateNotificationResult> SupabaseClient::create_notification_rich(
    std::string_view message, const std::optional<std::vector<std::string>>& options,
    const std::optional<RichParams>& rich) {
  // Must come before request(), which copies the access token into the header.
  if (auto valid = ensure_valid_token(); !valid) return std::unexpected(std::move(valid.error()));
  net::HttpRequest create = request("POST", functions_url_ + "/create-agent-notification", true);
  create.headers.push_back(net::header_line("Content-Type", "application/json"));
  create.body = SecretString(create_notification_request(message, options, rich));
  auto response = send(create);
  if (!response) return std::unexpected(std::move(response.error()));
  if (!net::is_success(response->status)) {
    // Read ahead of the status cases, so a body that is not UTF-8 leaves its debug line for each
    // failed status, also where the error carries no body.
    const std::string body = read_error_body(*response);
    if (is_rejection(response->status)) return std::unexpected(PingError::not_authenticated());
    if (response->status == 429) return std::unexpected(PingError::rate_limited());
    if (response->status == 503) return std::unexpected(PingError::service_unavailable());
    return std::unexpected(PingError::supabase("Failed to create notification: " +
                                               net::status_text(response->status) + " - " + body));
  }
  auto reply = read_edge_function_response(response->body.expose());
  if (!reply) return std::unexpected(decoding_failure(reply.error()));
  // The creation has already succeeded here. An error from this second call means the row could
  // not be read back, not that no notification was made.
  auto row = get_notification(reply->notification_id);
  if (!row) return std::unexpected(std::move(row.error()));
  // `response` and `responded` come from the creation's reply; the row's own response and status
  // stay in `notification`.
  return CreateNotificationResult{
      .notification = std::move(*row), .response = std::move(reply->response), .responded = reply->status == "responded"};
}

PingResult<AgentNotification> SupabaseClient::get_notification(std::string_view notification_id) {
  // Tested before the id is joined to the query, where other text could change the filter.
  if (!is_valid_uuid(notification_id)) {
    return std::unexpected(PingError::invalid_request("Invalid notification ID format"));
  }
  if (auto valid = ensure_valid_token(); !valid) return std::unexpected(std::move(valid.error()));
  auto response = send(request("GET", rest_url_ + "/agent_notifications?id=eq." + std::string(notification_id), true));
  if (!response) return std::unexpected(std::move(response.error()));
  if (!net::is_success(response->status)) {
    return std::unexpected(PingError::supabase("Failed to get notification: " + net::status_text(response->status) +
                                               " - " + read_error_body(*response)));
  }
  auto rows = read_agent_notifications(response->body.expose());
  if (!rows) return std::unexpected(decoding_failure(rows.error()));
  // The filter answers an unknown id with a successful, empty array, so absence shows here and not
  // in the status.
  if (rows->empty()) return std::unexpected(PingError::supabase("Notification not found"));
  return std::move(rows->front());
}

}  // namespace mw::ping
