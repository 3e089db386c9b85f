/*
 * Answers an emulated auth service's sign-up, verification, token, user and logout requests, and
 * tells the rest of the emulator which caller a bearer token names. A request enters at handle,
 * which parses the body, takes the mutex once and passes it to one private handler. Accounts,
 * sessions and refresh tokens live in three maps: a refresh token leads to a session id, the
 * session to a user id, and that to the account. Access tokens are not stored; they are checked by
 * signature and expiry, then against the live sessions, so removing a session also ends its
 * unexpired access tokens.
 */
#include "tests/support/cloud/auth.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace mw::test::cloud {
namespace {

// Folds A to Z by hand, so the result does not depend on the locale and the bytes of UTF-8 letters
// pass through unchanged. Both the writes and the lookups in users_ go through it, which makes an
// address match whatever its ASCII case.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and index before the table; as
    // unsigned it gives 'e' and then '9'.
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
  return out;
}

std::string base64url(std::string_view bytes) {
  // Four characters for every three bytes begun, plus one because EVP_EncodeBlock also writes a
  // terminating NUL. A 32-byte MAC needs 4 * 11 + 1 = 45; the call returns 44, and dropping the
  // single '=' leaves 43 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

// Reverses base64url. The standard alphabet's '+', '/' and any '=' are refused, since an unpadded
// URL-form text cannot contain them and the translation would otherwise accept a second spelling.
std::optional<std::string> unbase64url(std::string_view text) {
  std::string padded(text);
  for (char& c : padded) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/' || c == '=') return std::nullopt;
  }
  // Restores the padding that base64url dropped: 43 characters leave a remainder of 3, so one '='
  // is added. A remainder of 1 would need three, which no whole number of bytes encodes to, and is
  // refused.
  const std::size_t pad = (4 - padded.size() % 4) % 4;
  if (pad == 3) return std::nullopt;
  padded.append(pad, '=');
  std::string out(padded.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as decoded zero bytes, so they are cut off here: 44
  // characters decode to 33 bytes, less one pad, which gives the 32 of the MAC.
  out.resize(static_cast<std::size_t>(length) - pad);
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac.data(), &length);
  return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

// Builds the compact token, header.claims.signature. The MAC covers the encoded text including its
// dot, not the JSON, so a verifier can check the received characters without serialising the
// claims again.
std::string sign(std::string_view key, const nlohmann::ordered_json& claims) {
  const std::string head = base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims.dump());
  return head + "." + base64url(hmac_sha256(key, head));
}

}  // namespace

std::optional<std::string> bearer_token(const Request& request) {
  const auto header = request.header("Authorization");
  // The scheme and its space are 7 characters; the size is tested before the prefix is cut. A
  // header of just those 7 yields an empty token rather than nothing, which the callers then
  // refuse as malformed.
  if (!header || header->size() < 7 || !iequals(header->substr(0, 7), "bearer ")) return std::nullopt;
  return header->substr(7);
}

Reply auth_error(int status, std::string_view error_code, std::string_view message) {
  nlohmann::ordered_json body;
  body["code"] = status;
  body["error_code"] = error_code;
  body["msg"] = message;
  return Reply::json(status, body);
}

// The signing key is initialised before the body signs the anon key with it. Neither changes
// afterwards, so both are read without the mutex. As each service draws its own key, a token from
// one instance fails verification in another.
AuthService::AuthService(const Clock& clock, std::string issuer)
    : clock_(clock), issuer_(std::move(issuer)), signing_key_(random_bytes(32)) {
  nlohmann::ordered_json claims;
  claims["iss"] = issuer_;
  claims["role"] = "anon";
  claims["iat"] = clock_.now() / 1'000'000;
  claims["exp"] = std::int64_t{4102444800};  // 2100-01-01
  anon_key_ = sign(signing_key_, claims);
}

// Affects tokens signed later; those already issued carry their own exp claim and keep it.
void AuthService::set_token_lifetime(std::chrono::seconds lifetime) {
  std::lock_guard lock(mutex_);
  lifetime_seconds_ = lifetime.count();
}

void AuthService::set_refresh_reuse_window(std::chrono::seconds window) {
  // Kept in microseconds to compare directly with clock differences: a window of 10 s is stored as
  // 10'000'000.
  std::lock_guard lock(mutex_);
  reuse_window_us_ = std::chrono::duration_cast<std::chrono::microseconds>(window).count();
}

// Expects mutex_ to be held, and the pointer is to be used under that same lock. It points into a
// std::map node, so adding other accounts does not invalidate it.
AuthService::User* AuthService::find_user(std::string_view email) {
  const auto found = users_.find(lower_ascii(email));
  return found == users_.end() ? nullptr : &found->second;
}

const AuthService::User* AuthService::find_user(std::string_view email) const {
  const auto found = users_.find(lower_ascii(email));
  return found == users_.end() ? nullptr : &found->second;
}

AuthService::User* AuthService::user_by_id(const std::string& id) {
  // A linear scan, because users_ is keyed by address while sessions remember the account's id.
  for (auto& [email, user] : users_) {
    if (user.id == id) return &user;
  }
  return nullptr;
}

// SHA-256 over the salt followed by the password, in hex. Whoever changes a password must draw the
// salt first and store both, or later comparisons fail.
std::string AuthService::hash(const std::string& salt, std::string_view password) const {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const std::string input = salt + std::string(password);
  EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return hex(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::string AuthService::add_user(std::string_view email, std::string_view password) {
  std::lock_guard lock(mutex_);
  User* user = find_user(email);
  const std::string now = format_timestamp(clock_.now());
  if (user == nullptr) {
    user = &users_[lower_ascii(email)];
    user->id = random_uuid();
    user->email = lower_ascii(email);
    user->created_at = now;
  }
  user->salt = random_bytes(16);
  user->password_hash = hash(user->salt, password);
  user->confirmed = true;
  // An account confirmed earlier keeps its first confirmation time; the password, salt and
  // updated_at are replaced on each call.
  if (!user->confirmed_at) user->confirmed_at = now;
  user->updated_at = now;
  return user->id;
}

std::optional<std::string> AuthService::signup_code(std::string_view email) const {
  std::lock_guard lock(mutex_);
  const User* user = find_user(email);
  return user == nullptr ? std::nullopt : user->signup_code;
}

std::optional<std::string> AuthService::user_id(std::string_view email) const {
  std::lock_guard lock(mutex_);
  const User* user = find_user(email);
  return user == nullptr ? std::nullopt : std::optional(user->id);
}

// Claims are in whole seconds while the clock counts microseconds: a reading of 1'000'000'000
// gives iat 1000 and, with the default lifetime, exp 4600. It reads lifetime_seconds_, so the
// caller holds mutex_.
std::string AuthService::access_token(const User& user, const std::string& session_id) const {
  const std::int64_t now = clock_.now() / 1'000'000;
  nlohmann::ordered_json claims;
  claims["aud"] = "authenticated";
  claims["exp"] = now + lifetime_seconds_;
  claims["iat"] = now;
  claims["iss"] = issuer_;
  claims["sub"] = user.id;
  claims["email"] = user.email;
  claims["role"] = "authenticated";
  claims["session_id"] = session_id;
  return sign(signing_key_, claims);
}

// Opens a session and records it in both maps, since a refresh request goes from refresh_ to
// sessions_. The 18 random bytes encode to exactly 24 characters. The caller holds mutex_ and has
// already decided that the user may sign in.
Tokens AuthService::new_session(User& user) {
  const std::string session_id = random_uuid();
  const std::string refresh = base64url(random_bytes(18));
  sessions_[session_id] = {user.id, refresh};
  refresh_[refresh] = session_id;
  user.last_sign_in_at = format_timestamp(clock_.now());
  return {access_token(user, session_id), refresh, user.id, user.email, lifetime_seconds_};
}

std::optional<Tokens> AuthService::sign_in(std::string_view email, std::string_view password) {
  std::lock_guard lock(mutex_);
  User* user = find_user(email);
  // An unconfirmed account gets nothing here even with the right password. The given password is
  // hashed with the stored salt, so the null test has to come first.
  if (user == nullptr || !user->confirmed || hash(user->salt, password) != user->password_hash) return std::nullopt;
  return new_session(*user);
}

std::optional<Tokens> AuthService::open_session(std::string_view email) {
  std::lock_guard lock(mutex_);
  User* user = find_user(email);
  if (user == nullptr) return std::nullopt;
  return new_session(*user);
}

nlohmann::ordered_json AuthService::user_json(const User& user) const {
  // Times not yet set appear as JSON null, so the keys are present in every reply.
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out;
  out["id"] = user.id;
  out["aud"] = "authenticated";
  out["role"] = "authenticated";
  out["email"] = user.email;
  out["email_confirmed_at"] = optional_text(user.confirmed_at);
  out["confirmed_at"] = optional_text(user.confirmed_at);
  out["last_sign_in_at"] = optional_text(user.last_sign_in_at);
  // The nested braces make an object whose "providers" is an array holding one string, as a
  // single-element list is not read as a key and value.
  out["app_metadata"] = {{"provider", "email"}, {"providers", {"email"}}};
  out["user_metadata"] = user.metadata;
  out["created_at"] = user.created_at;
  out["updated_at"] = user.updated_at;
  return out;
}

nlohmann::ordered_json AuthService::session_json(const Tokens& tokens, const User& user) const {
  nlohmann::ordered_json out;
  out["access_token"] = tokens.access_token;
  out["token_type"] = "bearer";
  out["expires_in"] = tokens.expires_in;
  out["expires_at"] = clock_.now() / 1'000'000 + tokens.expires_in;
  out["refresh_token"] = tokens.refresh_token;
  out["user"] = user_json(user);
  return out;
}

// Checks form and signature but not expiry, which both callers test themselves. It takes no lock,
// so it can run before caller_for locks and also inside session_of, where the mutex is already
// held.
std::optional<nlohmann::json> AuthService::verified_claims(std::string_view token) const {
  const auto first = token.find('.');
  // Without the test, npos + 1 would wrap to 0 and search from the start. In "a.b.c" the dots are
  // at 1 and 3: "a.b" is the signed text, "b" the claims and "c" the signature. Fewer or more dots
  // are refused.
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  const auto signature = unbase64url(token.substr(second + 1));
  const std::string expected = hmac_sha256(signing_key_, token.substr(0, second));
  // The sizes must match before the comparison, which reads expected.size() bytes from both sides
  // and takes the same time wherever they differ. The token's own "alg" is not consulted;
  // HMAC-SHA256 is used whatever it says.
  if (!signature || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  const auto payload = unbase64url(token.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  try {
    auto claims = nlohmann::json::parse(*payload);
    if (claims.is_object()) return claims;
  } catch (const nlohmann::json::exception&) {
  }
  return std::nullopt;
}

// Refusals here carry the table service's codes, while session_of answers similar cases with
// auth-service replies. The lock is taken only for the session lookup, so this must not be called
// with mutex_ held.
std::expected<Caller, AuthRefusal> AuthService::caller_for(std::optional<std::string_view> bearer) const {
  if (!bearer || *bearer == anon_key_) return Caller{};
  const auto claims = verified_claims(*bearer);
  if (!claims) return std::unexpected(AuthRefusal{401, "PGRST301", "JWSError JWSInvalidSignature"});
  const auto exp = claims->find("exp");
  // A token is already expired in the second its exp names: with exp 4600 it passes at 4599 and is
  // refused at 4600. A missing or non-integer exp counts as expired.
  if (exp == claims->end() || !exp->is_number_integer() || exp->get<std::int64_t>() <= clock_.now() / 1'000'000) {
    return std::unexpected(AuthRefusal{401, "PGRST303", "JWT expired"});
  }
  if (claims->value("role", "") == "anon") return Caller{};
  std::lock_guard lock(mutex_);
  // A valid signature is not enough: logout removes the session, and its access tokens are refused
  // from then on. The user id and email come from the claims, so they are those of the time of
  // signing.
  const auto session = sessions_.find(claims->value("session_id", ""));
  if (session == sessions_.end()) return std::unexpected(AuthRefusal{401, "PGRST301", "JWT session ended"});
  return Caller{.role = Caller::Role::user,
                .user_id = claims->value("sub", ""),
                .email = claims->value("email", ""),
                .session_id = session->first};
}

Reply AuthService::handle(const Request& request, std::string_view endpoint) {
  const auto body = json_object_body(request);
  if (!body) return auth_error(400, "bad_json", "Could not parse request body as JSON");
  // Held for the whole request, so the handlers below and their helpers run under it. They must
  // not call the public methods that lock, such as sign_in or user_id, because std::mutex is not
  // recursive and the call would deadlock.
  std::lock_guard lock(mutex_);
  if (endpoint == "signup" && request.method == "POST") return signup(*body);
  if (endpoint == "verify" && request.method == "POST") return verify(*body);
  if (endpoint == "token" && request.method == "POST") return token(request, *body);
  if (endpoint == "user" && (request.method == "GET" || request.method == "PUT")) return user(request, *body);
  if (endpoint == "logout" && request.method == "POST") return logout(request);
  return auth_error(404, "not_found", "Not found");
}

Reply AuthService::signup(const nlohmann::json& body) {
  const std::string email = lower_ascii(text_member(body, "email"));
  const std::string password = text_member(body, "password");
  if (email.empty() || email.find('@') == std::string::npos) {
    return auth_error(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  if (password.size() < 6) return auth_error(422, "weak_password", "Password should be at least 6 characters.");
  User* user = find_user(email);
  // Only a confirmed account blocks the address. Signing up again before confirming keeps the id
  // but replaces the password and the code, so the earlier code is no longer the one stored.
  if (user != nullptr && user->confirmed) return auth_error(422, "user_already_exists", "User already registered");
  const std::string now = format_timestamp(clock_.now());
  if (user == nullptr) {
    user = &users_[email];
    user->id = random_uuid();
    user->email = email;
    user->created_at = now;
  }
  user->salt = random_bytes(16);
  user->password_hash = hash(user->salt, password);
  user->signup_code = random_code();
  user->updated_at = now;
  auto reply = user_json(*user);
  reply["confirmation_sent_at"] = now;
  return Reply::json(200, reply);
}

Reply AuthService::verify(const nlohmann::json& body) {
  User* user = find_user(text_member(body, "email"));
  const std::string code = text_member(body, "token");
  const std::string type = text_member(body, "type");
  if (type != "signup" && type != "email") return auth_error(400, "validation_failed", "Verify requires a verification type");
  if (user == nullptr || !user->signup_code || code.empty() || *user->signup_code != code) {
    return auth_error(403, "otp_expired", "Token has expired or is invalid");
  }
  // Clearing the code makes it good for one use; presenting it again gets the 403 above.
  user->signup_code.reset();
  user->confirmed = true;
  user->confirmed_at = format_timestamp(clock_.now());
  // Opened before the reply is built, because new_session sets last_sign_in_at, which the user
  // object in the reply shows.
  const Tokens tokens = new_session(*user);
  return Reply::json(200, session_json(tokens, *user));
}

Reply AuthService::token(const Request& request, const nlohmann::json& body) {
  const auto grant = request.query_param("grant_type");
  if (grant == "password") {
    User* user = find_user(text_member(body, "email"));
    // The password is judged before confirmation, so "Email not confirmed" is told only to a
    // caller who knows the password.
    if (user == nullptr || hash(user->salt, text_member(body, "password")) != user->password_hash) {
      return auth_error(400, "invalid_credentials", "Invalid login credentials");
    }
    if (!user->confirmed) return auth_error(400, "email_not_confirmed", "Email not confirmed");
    const Tokens tokens = new_session(*user);
    return Reply::json(200, session_json(tokens, *user));
  }
  if (grant == "refresh_token") {
    const std::string presented = text_member(body, "refresh_token");
    if (presented.empty()) return auth_error(400, "validation_failed", "refresh_token required");
    // Entries stay in refresh_ after rotation and logout. That lets an old token be told apart
    // from an unknown one: it still leads to its session id, and is then answered as used or as
    // belonging to an ended session.
    const auto issued = refresh_.find(presented);
    if (issued == refresh_.end()) {
      return auth_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    }
    const auto session = sessions_.find(issued->second);
    if (session == sessions_.end()) {
      return auth_error(400, "session_not_found", "Invalid Refresh Token: Session not found");
    }
    const bool reused = session->second.refresh_token != presented;
    // Only the token replaced last can be reused. After A was rotated to B and B to C, A is
    // refused at once, while B passes for less than the window: with 10 s, at 9'999'999
    // microseconds but not at 10'000'000. With a window of 0, any elapsed time reaches the limit.
    if (reused && (presented != session->second.previous_refresh_token ||
                   clock_.now() - session->second.rotated_at >= reuse_window_us_)) {
      return auth_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    User* user = user_by_id(session->second.user_id);
    if (user == nullptr) return auth_error(400, "user_not_found", "User not found");
    // Hands out the live refresh token with a fresh access token and rotates nothing. As
    // rotated_at stays as it was, repeated reuse does not lengthen the window.
    if (reused) {
      const Tokens tokens{access_token(*user, session->first), session->second.refresh_token, user->id, user->email,
                          lifetime_seconds_};
      return Reply::json(200, session_json(tokens, *user));
    }
    const std::string next = base64url(random_bytes(18));
    // Here the presented token is the live one, so it becomes the previous one as its successor
    // takes over. The new token must also enter refresh_, or the next refresh would not find it.
    // The session id stays the same, so access tokens issued earlier remain valid until they
    // expire.
    session->second.previous_refresh_token = presented;
    session->second.rotated_at = clock_.now();
    session->second.refresh_token = next;
    refresh_[next] = session->first;
    const Tokens tokens{access_token(*user, session->first), next, user->id, user->email, lifetime_seconds_};
    return Reply::json(200, session_json(tokens, *user));
  }
  return auth_error(400, "unsupported_grant_type", "unsupported_grant_type");
}

// Expects mutex_ to be held, as the returned pointer leads into users_. The anon key passes the
// signature and expiry checks but carries no session_id claim, so it is refused at the session
// lookup.
std::expected<std::pair<std::string, AuthService::User*>, Reply> AuthService::session_of(const Request& request) {
  const auto bearer = bearer_token(request);
  if (!bearer) return std::unexpected(auth_error(401, "no_authorization", "This endpoint requires a Bearer token"));
  const auto claims = verified_claims(*bearer);
  if (!claims) return std::unexpected(auth_error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature"));
  const auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number_integer() || exp->get<std::int64_t>() <= clock_.now() / 1'000'000) {
    return std::unexpected(auth_error(403, "bad_jwt", "invalid JWT: token is expired"));
  }
  const auto session = sessions_.find(claims->value("session_id", ""));
  if (session == sessions_.end()) {
    return std::unexpected(auth_error(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
  }
  User* user = user_by_id(session->second.user_id);
  if (user == nullptr) return std::unexpected(auth_error(403, "user_not_found", "User from sub claim in JWT does not exist"));
  return std::pair{session->first, user};
}

Reply AuthService::user(const Request& request, const nlohmann::json& body) {
  auto session = session_of(request);
  if (!session) return session.error();
  User& user = *session->second;
  if (request.method == "PUT") {
    if (const auto password = body.find("password"); password != body.end()) {
      // An unsuitable password returns before anything is changed, so "data" in the same request
      // is not applied either. The length is counted in bytes.
      if (!password->is_string() || password->get_ref<const std::string&>().size() < 6) {
        return auth_error(422, "weak_password", "Password should be at least 6 characters.");
      }
      user.salt = random_bytes(16);
      user.password_hash = hash(user.salt, password->get<std::string>());
    }
    if (const auto data = body.find("data"); data != body.end() && data->is_object()) {
      // Merges key by key: names not sent keep their values, and a null is stored as null. The
      // dump and parse carry each value from the sorted JSON type of the body to the ordered one
      // of the account.
      for (const auto& [key, value] : data->items()) user.metadata[key] = nlohmann::ordered_json::parse(value.dump());
    }
    user.updated_at = format_timestamp(clock_.now());
  }
  return Reply::json(200, user_json(user));
}

Reply AuthService::logout(const Request& request) {
  auto session = session_of(request);
  if (!session) return session.error();
  if (request.query_param("scope") == "global") {
    // Every session of the user, on every device.
    const User* user = session->second;
    // The pointer leads into users_, so erasing sessions does not disturb it while the predicate
    // runs.
    std::erase_if(sessions_, [user](const auto& entry) { return entry.second.user_id == user->id; });
  } else {
    // With any other scope, or none, just the session named by the token ends and the user's other
    // devices stay signed in.
    sessions_.erase(session->first);
  }
  return Reply::empty(204);
}

}  // namespace mw::test::cloud
