/*
 * Turns each call into a request with its method, URL, headers and secret body, and hands it to
 * `send`, the one way out to the HTTP client. `send` adds what all requests share: the public key,
 * the body limit and the URL check. A new call must therefore go through it and not use `http_`
 * directly. `post_json` serves the calls that need no bearer header; the others build their
 * request themselves. The helpers at the end make a short message of a refused reply's body.
 */
#include "core/supabase/auth_client.hpp"

#include <cstdint>

#include "core/data/json/writer.hpp"
#include "core/error/os_error.hpp"
#include "core/security/path.hpp"
#include "core/security/url.hpp"
#include "core/supabase/auth_records.hpp"
#include "core/text/utf8.hpp"

namespace mw::supabase {

Result<net::HttpResponse> AuthClient::send(net::HttpRequest request) const {
  // The user's own setting: it may name their backend on this machine or
  // their network.
  request.url_source = security::UrlSource::UserConfigured;
  request.credentials = true;
  // 1 << 20 is 1,048,576 bytes, or 1 MiB. The whole struct is assigned, so limits set by a caller
  // would be replaced here.
  request.limits = {.max_body_bytes = std::size_t{1} << 20};
  request.headers.insert(request.headers.begin(), net::header_line("apikey", config_.anon_key.expose()));
  // Checked here too, so that no implementation of the client sends the
  // key where it must not go.
  if (auto checked = security::validate_endpoint_url(request.url, true); !checked) {
    // The request already holds the key at this point, but returning here drops it unsent.
    return std::unexpected(std::move(checked.error()));
  }
  return http_->send(request);
}

Result<net::HttpResponse> AuthClient::get_user(const SecretString& access_token) const {
  net::HttpRequest request{.method = "GET", .url = config_.url + "/auth/v1/user"};
  request.headers.push_back(net::bearer_header(access_token));
  return send(std::move(request));
}

// `path` is joined to the configured URL as it stands, so it must begin with a slash and bring its
// own query string.
Result<net::HttpResponse> AuthClient::post_json(std::string_view path, SecretString body) const {
  net::HttpRequest request{.method = "POST", .url = config_.url + std::string(path)};
  request.headers.push_back(net::header_line("Content-Type", "application/json"));
  request.body = std::move(body);
  return send(std::move(request));
}

// Only the grant type stands in the URL; email and password go in the body, which keeps them out
// of anything that records URLs.
Result<net::HttpResponse> AuthClient::sign_in(std::string_view email, const SecretString& password) const {
  return post_json("/auth/v1/token?grant_type=password",
                   json::to_compact_with_secrets(PasswordGrant{.email = std::string(email), .password = password}));
}

// Shares its body record with sign_in, so a field added to PasswordGrant would reach both
// endpoints.
Result<net::HttpResponse> AuthClient::sign_up(std::string_view email, const SecretString& password) const {
  return post_json("/auth/v1/signup",
                   json::to_compact_with_secrets(PasswordGrant{.email = std::string(email), .password = password}));
}

// The "type" field is not set here; it comes from the SignupVerification record itself.
Result<net::HttpResponse> AuthClient::verify_signup(std::string_view email, const SecretString& code) const {
  return post_json("/auth/v1/verify",
                   json::to_compact_with_secrets(SignupVerification{.email = std::string(email), .token = code}));
}

// The body names no user: the bearer token alone decides whose password changes. Being a PUT with
// a session, it cannot use post_json.
Result<net::HttpResponse> AuthClient::update_password(const SecretString& access_token,
                                                      const SecretString& password) const {
  net::HttpRequest request{.method = "PUT", .url = config_.url + "/auth/v1/user"};
  request.headers.push_back(net::header_line("Content-Type", "application/json"));
  request.headers.push_back(net::bearer_header(access_token));
  request.body = json::to_compact_with_secrets(PasswordChange{.password = password});
  return send(std::move(request));
}

Result<net::HttpResponse> AuthClient::logout(const SecretString& access_token, LogoutScope scope) const {
  net::HttpRequest request{.method = "POST", .url = config_.url + "/auth/v1/logout"};
  if (scope == LogoutScope::global) request.url += "?scope=global";
  request.headers.push_back(net::bearer_header(access_token));
  return send(std::move(request));
}

// These calls have no user session, so the public key takes the bearer's place, besides the
// "apikey" header that `send` adds.
Result<net::HttpResponse> AuthClient::call_function(std::string_view name, SecretString body) const {
  net::HttpRequest request{.method = "POST", .url = config_.url + "/functions/v1/" + std::string(name)};
  request.headers.push_back(net::header_line("Content-Type", "application/json"));
  request.headers.push_back(net::bearer_header(config_.anon_key));
  request.body = std::move(body);
  return send(std::move(request));
}

Result<net::HttpResponse> AuthClient::insert_row(std::string_view table, const SecretString& access_token,
                                                 std::string body) const {
  net::HttpRequest request{.method = "POST", .url = config_.url + "/rest/v1/" + std::string(table)};
  request.headers.push_back(net::bearer_header(access_token));
  request.headers.push_back(net::header_line("Content-Type", "application/json"));
  // Asks the server not to send the inserted row back, so success is told by the status and not by
  // a body.
  request.headers.push_back(net::header_line("Prefer", "return=minimal"));
  request.body = SecretString(std::move(body));
  return send(std::move(request));
}

Result<net::HttpResponse> AuthClient::refresh(const SecretString& refresh_token) const {
  return post_json("/auth/v1/token?grant_type=refresh_token",
                   json::to_compact_with_secrets(RefreshRequest{.refresh_token = refresh_token}));
}

std::string truncate_error_text(std::string_view text) {
  const std::string_view trimmed = security::trim_white_space(text);
  const std::string_view kept = utf8::first_characters(trimmed, 200);
  // `kept` is a prefix of `trimmed`, so equal byte sizes mean nothing was cut. 200 two-byte
  // letters, 400 bytes, stay whole; a text of 250 characters becomes 200 and the three dots.
  if (kept.size() == trimmed.size()) return std::string(trimmed);
  return std::string(kept) + "...";
}

std::string read_error_body(const net::HttpResponse& response) {
  // Invalid bytes are replaced first, so that the trimming and the character count work on valid
  // UTF-8.
  return truncate_error_text(display_lossy(response.body.expose()));
}

}  // namespace mw::supabase
