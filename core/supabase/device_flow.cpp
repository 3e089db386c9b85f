/*
 * Starts a device-flow sign-in and polls for its token, one form-encoded POST per call. Both calls
 * go through post_form, which sets the headers and limits and returns a reply of whatever status;
 * the caller then sorts the outcome into no reply, refused status, unreadable body or answer. The
 * `device_code` that start() returns is what poll_once() needs. A poll that is merely not finished
 * is a normal PollStatus, not an error.
 */
#include "core/supabase/device_flow.hpp"

#include "core/data/json/json.hpp"
#include "core/error/os_error.hpp"
#include "core/net/form_encoding.hpp"

namespace mw::supabase {
namespace {

// The HTTP client's own text of a failed exchange.
std::string transport_text(const Error& error) {
  // An error with no source, or with a source that is not an HttpError, falls back to its display
  // text.
  const auto* http = error.source() ? std::get_if<HttpError>(error.source()) : nullptr;
  return http != nullptr ? http->message : error.display();
}

// "HTTP 404 Not Found: <body>" for a refused request.
std::string refusal(const net::HttpResponse& response) {
  return "HTTP " + net::status_text(response.status) + ": " + display_lossy(response.body.expose());
}

}  // namespace

DeviceFlowAuth::DeviceFlowAuth(net::HttpClient& http, std::string client_id, std::string host)
    : http_(&http), client_id_(std::move(client_id)), host_(std::move(host)) {}

Result<net::HttpResponse> DeviceFlowAuth::post_form(std::string_view path, std::string body) const {
  net::HttpRequest request{.method = "POST", .url = host_ + std::string(path)};
  request.headers.push_back(net::header_line("Accept", "application/json"));
  request.headers.push_back(net::header_line("Content-Type", "application/x-www-form-urlencoded"));
  request.body = SecretString(std::move(body));
  // The host is the user's setting (GitHub, or their own server); the
  // reply may be a token, so plain http goes only to this machine.
  request.url_source = security::UrlSource::UserConfigured;
  request.credentials = true;
  // refusal() quotes the body of a failed reply, so that body has to be read too.
  request.limits.read_failed_body = true;
  request.limits.timeout = device_flow_timeout;
  return http_->send(request);
}

std::expected<DeviceFlowResponse, DeviceFlowError> DeviceFlowAuth::start() const {
  auto response = post_form("/login/device/code", net::form_encode({{"client_id", client_id_}, {"scope", "repo"}}));
  if (!response) return std::unexpected(DeviceFlowError::start_failed(transport_text(response.error())));
  if (!net::is_success(response->status)) return std::unexpected(DeviceFlowError::start_failed(refusal(*response)));
  // Only `interval` may be missing from the reply, and is then 5; without one of the other fields
  // the reply counts as invalid.
  auto reply = json::read<DeviceFlowResponse>(response->body.expose());
  if (!reply) return std::unexpected(DeviceFlowError::invalid_github_response(reply.error().to_string()));
  return std::move(*reply);
}

std::expected<PollStatus, DeviceFlowError> DeviceFlowAuth::poll_once(std::string_view device_code) const {
  auto response = post_form("/login/oauth/access_token",
                            net::form_encode({{"client_id", client_id_},
                                              {"device_code", std::string(device_code)},
                                              {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}));
  if (!response) return std::unexpected(DeviceFlowError::token_polling_failed(transport_text(response.error())));
  // The error codes below are looked for only in a reply with a success status; any other status
  // ends as TokenPollingFailed.
  if (!net::is_success(response->status)) return std::unexpected(DeviceFlowError::token_polling_failed(refusal(*response)));
  auto reply = json::read<TokenPollResponse>(response->body.expose());
  // The brief form: the reply may hold a token.
  if (!reply) return std::unexpected(DeviceFlowError::invalid_github_response(reply.error().brief()));
  if (reply->access_token) return PollStatus{.kind = PollStatus::Kind::Success, .access_token = *reply->access_token};
  // An object with neither field still decodes, since both are optional, so this case needs its
  // own check.
  if (!reply->error) return std::unexpected(DeviceFlowError::invalid_github_response("missing access_token and error"));
  const std::string& code = *reply->error;
  // These four codes are expected answers, returned as values so that a caller can tell waiting on
  // from giving up.
  if (code == "authorization_pending") return PollStatus{.kind = PollStatus::Kind::Pending};
  if (code == "slow_down") return PollStatus{.kind = PollStatus::Kind::SlowDown};
  if (code == "expired_token") return PollStatus{.kind = PollStatus::Kind::Expired};
  if (code == "access_denied") return PollStatus{.kind = PollStatus::Kind::AccessDenied};
  // Any other code is kept in the text: "bad_verification_code" without a description gives
  // "bad_verification_code: unknown error".
  return std::unexpected(
      DeviceFlowError::invalid_github_response(code + ": " + reply->error_description.value_or("unknown error")));
}

}  // namespace mw::supabase
