#pragma once

// The hosted backend's auth service, as far as a signed-in device needs it:
// the user lookup and the token refresh. Each call is one blocking exchange
// through the HttpClient it was given, with a 30-second budget and a body
// read whatever the status (the caller judges a refusal by its text).
//
// Every request carries the API key, and most a session token: the URL must
// pass `security::validate_credential_url` (a loopback or private address is
// accepted, since the URL is the user's own setting, but plain http only to
// this machine), and its refusal is returned as it is with nothing sent.
//
// Holds no state of its own; thread safety is the HttpClient's.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "core/security/secret_string.hpp"

namespace mw::supabase {

struct AuthConfig {
  std::string url;  // request paths are appended unchanged
  SecretString anon_key;
};

class AuthClient {
 public:
  // `http` must outlive the client.
  AuthClient(net::HttpClient& http, AuthConfig config) : http_(&http), config_(std::move(config)) {}

  // GET /auth/v1/user with the session; the response whatever its status.
  [[nodiscard]] Result<net::HttpResponse> get_user(const SecretString& access_token) const;

  // POST /auth/v1/token?grant_type=password with {"email":...,"password":...}
  // (the body held as a secret); the response whatever its status.
  [[nodiscard]] Result<net::HttpResponse> sign_in(std::string_view email, const SecretString& password) const;

  // POST /auth/v1/signup with {"email":...,"password":...}; the response
  // whatever its status.
  [[nodiscard]] Result<net::HttpResponse> sign_up(std::string_view email, const SecretString& password) const;

  // POST /auth/v1/verify with {"email":...,"token":<code>,"type":"signup"};
  // the response whatever its status.
  [[nodiscard]] Result<net::HttpResponse> verify_signup(std::string_view email, const SecretString& code) const;

  // PUT /auth/v1/user with {"password":...} and the session; the response
  // whatever its status.
  [[nodiscard]] Result<net::HttpResponse> update_password(const SecretString& access_token,
                                                          const SecretString& password) const;

  // Which sessions a sign-out ends: this one, or every session of the user
  // on every device.
  enum class LogoutScope : std::uint8_t { local, global };

  // POST /auth/v1/logout with the session and no body ("?scope=global" for
  // every session); the response whatever its status.
  [[nodiscard]] Result<net::HttpResponse> logout(const SecretString& access_token,
                                                 LogoutScope scope = LogoutScope::local) const;

  // POST /functions/v1/<name> with the JSON `body` and the public key as
  // bearer; the response whatever its status.
  [[nodiscard]] Result<net::HttpResponse> call_function(std::string_view name, SecretString body) const;

  // POST /rest/v1/<table> with the JSON `body`, the session as bearer and
  // Prefer "return=minimal"; the response whatever its status.
  [[nodiscard]] Result<net::HttpResponse> insert_row(std::string_view table, const SecretString& access_token,
                                                     std::string body) const;

  // POST /auth/v1/token?grant_type=refresh_token with {"refresh_token":...};
  // the response whatever its status (its body an AuthResponse on success,
  // see auth_records.hpp).
  [[nodiscard]] Result<net::HttpResponse> refresh(const SecretString& refresh_token) const;

 private:
  [[nodiscard]] Result<net::HttpResponse> send(net::HttpRequest request) const;
  [[nodiscard]] Result<net::HttpResponse> post_json(std::string_view path, SecretString body) const;

  net::HttpClient* http_;
  AuthConfig config_;
};

// A refused reply's body as text for an error message: bytes that are not
// UTF-8 replaced, trimmed of Unicode white space and shortened with
// truncate_error_text.
[[nodiscard]] std::string read_error_body(const net::HttpResponse& response);

// Trimmed of Unicode white space; past 200 characters, the first 200 and
// "...".
[[nodiscard]] std::string truncate_error_text(std::string_view text);

}  // namespace mw::supabase
