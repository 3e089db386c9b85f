#pragma once

// The emulated auth service ("/auth/v1/..."): accounts with salted password
// hashes, sign-up codes, sessions (each sign-in is one device), rotating
// refresh tokens and HS256 access tokens signed with a key made for this
// emulator alone. Thread-safe.

#include "tests/support/cloud/database.hpp"
#include "tests/support/cloud/http_types.hpp"

#include <chrono>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mw::test::cloud {

// A signed-in session as the token endpoints hand it out.
struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::string user_id;
  std::string email;
  std::int64_t expires_in = 0;
};

// Why a request's credentials were refused: the status and the body of the
// service that refuses them (PostgREST for tables, the auth service for
// "/auth/v1/").
struct AuthRefusal {
  int status = 401;
  std::string code;     // PostgREST code ("PGRST301") or auth error_code ("bad_jwt")
  std::string message;
};

class AuthService {
 public:
  AuthService(const Clock& clock, std::string issuer);

  // The project's public key: a token of the role "anon" that never expires.
  [[nodiscard]] const std::string& anon_key() const { return anon_key_; }

  // Answers "/auth/v1/<endpoint>" (endpoint without the prefix: "signup",
  // "token", "user", ...). `bearer` is the Authorization token, if any.
  [[nodiscard]] Reply handle(const Request& request, std::string_view endpoint);

  // Who a bearer token names: the anon key or no token is anon, a live
  // session token its user; an expired, forged or signed-out token is refused.
  [[nodiscard]] std::expected<Caller, AuthRefusal> caller_for(std::optional<std::string_view> bearer) const;

  // A confirmed account; answers its id. An existing address keeps its id
  // and takes the new password.
  std::string add_user(std::string_view email, std::string_view password);
  // A new session of a confirmed account (one more device), or nothing when
  // the address or password is wrong.
  [[nodiscard]] std::optional<Tokens> sign_in(std::string_view email, std::string_view password);
  // A session for an existing account without its password (the reset
  // function signs a user in this way).
  [[nodiscard]] std::optional<Tokens> open_session(std::string_view email);
  // The last code sent to that address for a sign-up, kept for tests.
  [[nodiscard]] std::optional<std::string> signup_code(std::string_view email) const;
  // The id of the account of that address.
  [[nodiscard]] std::optional<std::string> user_id(std::string_view email) const;
  // Lifetime of the access tokens issued from now on (3600 s by default).
  void set_token_lifetime(std::chrono::seconds lifetime);
  // How long a refresh token just rotated may be presented again and be
  // answered with the session's live one, as the hosted service allows
  // (10 s there); 0, the default, refuses every reuse.
  void set_refresh_reuse_window(std::chrono::seconds window);

 private:
  struct User {
    std::string id;
    std::string email;
    std::string salt;
    std::string password_hash;
    bool confirmed = false;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> confirmed_at;
    std::optional<std::string> last_sign_in_at;
    std::optional<std::string> signup_code;
    nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
  };
  struct Session {
    std::string user_id;
    std::string refresh_token;  // the one live refresh token of the session
    // The token it replaced, and when (clock microseconds): presented again
    // within the reuse window, as after a lost answer, it is answered with
    // the live one rather than refused as used.
    std::string previous_refresh_token;
    std::int64_t rotated_at = 0;
  };

  [[nodiscard]] Reply signup(const nlohmann::json& body);
  [[nodiscard]] Reply verify(const nlohmann::json& body);
  [[nodiscard]] Reply token(const Request& request, const nlohmann::json& body);
  [[nodiscard]] Reply user(const Request& request, const nlohmann::json& body);
  [[nodiscard]] Reply logout(const Request& request);

  [[nodiscard]] User* find_user(std::string_view email);
  [[nodiscard]] const User* find_user(std::string_view email) const;
  [[nodiscard]] User* user_by_id(const std::string& id);
  [[nodiscard]] std::string hash(const std::string& salt, std::string_view password) const;
  [[nodiscard]] Tokens new_session(User& user);
  [[nodiscard]] std::string access_token(const User& user, const std::string& session_id) const;
  [[nodiscard]] nlohmann::ordered_json user_json(const User& user) const;
  [[nodiscard]] nlohmann::ordered_json session_json(const Tokens& tokens, const User& user) const;
  // The claims of a well-signed token, or nothing.
  [[nodiscard]] std::optional<nlohmann::json> verified_claims(std::string_view token) const;
  // The session a request's bearer token names, with the refusal otherwise.
  [[nodiscard]] std::expected<std::pair<std::string, User*>, Reply> session_of(const Request& request);

  const Clock& clock_;
  std::string issuer_;
  std::string signing_key_;
  std::string anon_key_;
  mutable std::mutex mutex_;
  std::int64_t lifetime_seconds_ = 3600;
  std::int64_t reuse_window_us_ = 0;
  std::map<std::string, User> users_;           // by lower-cased e-mail
  std::map<std::string, Session> sessions_;     // by session id
  std::map<std::string, std::string> refresh_;  // every refresh token ever issued -> session id
};

// "Bearer <token>" -> "<token>" (scheme case-insensitive).
[[nodiscard]] std::optional<std::string> bearer_token(const Request& request);

// An auth-service error body: {"code","error_code","msg"}.
[[nodiscard]] Reply auth_error(int status, std::string_view error_code, std::string_view message);

}  // namespace mw::test::cloud
