/*
 * Signs people in, up and out of a Supabase project and turns the server's answers into values or
 * into failures with a text to show. The coroutines pack their network work into a closure, hand
 * it to the manager's on_auth and await the result. One-time codes go through call_otp_function;
 * code_refusal then words a refusal by the purpose of the code. Password sign-in, login codes,
 * set_session and refresh_session end by installing a session in the client, while signup and
 * reset codes only hand tokens back to the caller. sign_out runs in a fixed order: device, server,
 * then the local session.
 */
#include "desktop/services/auth_service.hpp"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

#include "core/data/json/describe.hpp"
#include "core/data/json/writer.hpp"
#include "core/security/base64.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"

namespace mw::services {

// The functions' wire records. Tokens and passwords stay in SecretStrings,
// read and written only in wiped memory.
struct SendOtpRequest {
  std::string email;
  // Sent as send_otp's caller gives it; the checks further down send "login", "password_reset" or
  // "signup" for the same key.
  std::string verification_type;
};
MW_RECORD(SendOtpRequest, MW_FIELD(email), MW_FIELD(verification_type));

struct VerifyOtpRequest {
  std::string email;
  SecretString otp;
  std::string verification_type;
};
MW_RECORD(VerifyOtpRequest, MW_FIELD(email), MW_FIELD(otp), MW_FIELD(verification_type));

// The one request that carries code and password together, so a single call delivers both.
struct VerifySignupRequest {
  std::string email;
  SecretString otp;
  SecretString password;
  // verify_signup leaves this out of its initializer, so the default is what goes on the wire.
  std::string verification_type = "signup";
};
MW_RECORD(VerifySignupRequest, MW_FIELD(email), MW_FIELD(otp), MW_FIELD(password), MW_FIELD(verification_type));

struct UpdatePasswordRequest {
  SecretString password;
};
MW_RECORD(UpdatePasswordRequest, MW_FIELD(password));

// Every answer of the two functions, as far as it is read; other keys are
// passed over.
struct OtpAnswer {
  // Its presence marks a refusal, whatever the HTTP status. Code that gets an OtpAnswer must test
  // it before using the other fields.
  std::optional<std::string> error;
  // The key into the refusal tables below. When absent it is looked up as "UNKNOWN", which no row
  // has, so the function's own error text is shown.
  std::optional<std::string> code;
  // Optional because a refusal or a signup answer need not bring tokens; carries_session checks
  // for them before a login or reset uses them.
  std::optional<SecretString> access_token;
  std::optional<SecretString> refresh_token;
  std::optional<std::string> token_type;
  // Read only when a login or reset answer lacks its tokens: it then becomes the failure's text.
  std::optional<std::string> message;
  // Read by verify_signup alone, which needs it together with the email.
  std::optional<std::string> pending_token;
  std::optional<std::string> email;
};
MW_OBJECT_RECORD(OtpAnswer, MW_FIELD(error), MW_FIELD(code), MW_FIELD(access_token), MW_FIELD(refresh_token),
                 MW_FIELD(token_type), MW_FIELD(message), MW_FIELD(pending_token), MW_FIELD(email));

namespace {

using Kind = models::MarblewickErrorKind;
using models::MarblewickError;

CloudFailure failure(Kind kind, std::string message) {
  return CloudFailure::of(MarblewickError{kind, std::move(message)});
}

// One row of a refusal table: the code the function sends, the error kind it maps to and the text
// to show. The views own nothing, so rows are built from literals and constants that last as long
// as the program.
struct Refusal {
  std::string_view code;
  Kind kind;
  // Empty: the function's own error text.
  std::string_view message;
};

constexpr std::string_view invalid_code = "Invalid verification code. Please try again.";
constexpr std::string_view expired_code = "Verification code expired. Please request a new one.";
constexpr std::string_view no_pending = "No pending verification. Please request a new code.";
// code_refusal compares a row's text with this constant to decide whether to log. A row that
// should be logged has to keep this exact text.
constexpr std::string_view no_account = "No account found with this email.";
constexpr std::string_view invalid_type = "Invalid verification type. Please try again.";
constexpr std::string_view server_error = "Server error. Please try again later.";
constexpr std::string_view session_failed = "Session creation failed. Please try again.";

// The order of the rows matters. Reset codes use a prefix of this table cut by position, so a row
// inserted above USER_NOT_FOUND would push that one out of the reset's share. Rows meant for login
// alone go after it.
constexpr std::array login_refusals{
    Refusal{"INVALID_OTP", Kind::validation, invalid_code},
    Refusal{"OTP_EXPIRED", Kind::expired, expired_code},
    Refusal{"MAX_ATTEMPTS", Kind::authentication, "Too many failed attempts. Please request a new verification code."},
    Refusal{"NOT_FOUND", Kind::notFound, no_pending},
    Refusal{"USER_NOT_FOUND", Kind::notFound, no_account},
    Refusal{"INVALID_EMAIL", Kind::validation, "Invalid email address."},
    Refusal{"INVALID_FORMAT", Kind::validation, "Invalid OTP format. Must be 6 digits."},
    Refusal{"INVALID_TYPE", Kind::validation, invalid_type},
    Refusal{"SERVICE_ERROR", Kind::internal, server_error},
    Refusal{"LINK_FAILED", Kind::authentication, "Failed to create session. Please try again."},
    Refusal{"TOKEN_EXTRACT_FAILED", Kind::authentication, session_failed},
    Refusal{"VERIFY_FAILED", Kind::authentication, session_failed},
};
// A reset code knows the first five of the login's.
constexpr std::size_t reset_refusal_count = 5;

// Signup has a table of its own because its codes and wording differ: MAX_ATTEMPTS asks for a wait
// here, but for a new code at login. The two password rows have an empty text so that the
// function's own explanation reaches the person.
constexpr std::array signup_refusals{
    Refusal{"INVALID_OTP", Kind::validation, invalid_code},
    Refusal{"OTP_EXPIRED", Kind::expired, expired_code},
    Refusal{"MAX_ATTEMPTS", Kind::authentication, "Too many attempts. Please wait a moment and try again."},
    Refusal{"NOT_FOUND", Kind::notFound, no_pending},
    Refusal{"ACCOUNT_EXISTS", Kind::authentication,
            "An account with this email already exists. Please sign in instead."},
    Refusal{"INVALID_PASSWORD", Kind::validation, ""},
    Refusal{"MISSING_PASSWORD", Kind::validation, ""},
    Refusal{"PENDING_SIGNUP_FAILED", Kind::internal, "Failed to save signup. Please try again."},
    Refusal{"INVALID_TYPE", Kind::validation, invalid_type},
    Refusal{"SERVICE_ERROR", Kind::internal, server_error},
};

CloudFailure short_password() {
  return failure(Kind::validation,
                 "Password must be at least " + std::to_string(minimum_password_length) + " characters");
}

// Counts characters as a person sees them, not bytes: an "e" followed by a combining accent is
// three bytes in UTF-8 but counts once. A password of exactly the minimum length passes.
bool too_short(const SecretString& password) {
  return security::count_grapheme_clusters(password.expose()) < minimum_password_length;
}

// One call of a verification function. A refusal is judged by its code
// whatever the status it came with; any other failure passes as it is.
CloudResult<OtpAnswer> call_otp_function(const supabase::AuthClient& auth, std::string_view name, SecretString body) {
  auto reply = auth.call_function(name, std::move(body));
  if (!reply) return std::unexpected(CloudFailure::of(reply.error()));
  // Decoded before the status is looked at, because a refusal can come with an error status and
  // still hold a readable code.
  auto answer = supabase::decode_record<OtpAnswer>(reply->body.expose());
  // A refusal is returned as a value, not as a failure. A 400 whose body has "error" and the code
  // "OTP_EXPIRED" comes back as an answer with error set, and the caller words it for its own
  // purpose.
  if (answer && answer->error) return std::move(*answer);
  // Tested before the decoding result: a 502 with an HTML page is reported by its status, not as a
  // body that could not be decoded.
  if (!net::is_success(reply->status)) return std::unexpected(CloudFailure::of(*reply));
  if (!answer) return std::unexpected(CloudFailure::of(answer.error()));
  return std::move(*answer);
}

CloudFailure refusal_of(CodePurpose purpose, const OtpAnswer& answer) {
  return CloudFailure::of(code_refusal(purpose, answer.code.value_or("UNKNOWN"), answer.error.value_or("")));
}

// The tokens of an accepted code: both, and of the bearer kind.
bool carries_session(const OtpAnswer& answer) {
  // Once this holds, the two token optionals can be dereferenced; verify_login_otp and
  // verify_password_reset_otp rely on it. The token type must match "bearer" exactly.
  return answer.access_token && answer.refresh_token && answer.token_type && *answer.token_type == "bearer";
}

// For an answer that reports no error and yet does not carry a usable pair of tokens.
CloudFailure missing_tokens(const OtpAnswer& answer) {
  return failure(Kind::authentication, answer.message.value_or("No session tokens returned"));
}

// A login or reset code checked by "verify-otp": the answer only when it
// carries a bearer pair; a refusal by its purpose's table.
CloudResult<OtpAnswer> verified_code(const supabase::AuthClient& auth, std::string email, const SecretString& code,
                                     CodePurpose purpose) {
  // Any purpose other than login is sent as "password_reset", so a signup code must not come
  // through here; verify_signup makes its own call.
  auto answer =
      call_otp_function(auth, "verify-otp",
                        json::to_compact_with_secrets(VerifyOtpRequest{
                            .email = std::move(email),
                            .otp = code,
                            .verification_type = purpose == CodePurpose::login ? "login" : "password_reset"}));
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Comes before the token check, since a refusal has no tokens and would otherwise lose its own
  // wording to the missing-tokens text.
  if (answer->error) return std::unexpected(refusal_of(purpose, *answer));
  if (!carries_session(*answer)) return std::unexpected(missing_tokens(*answer));
  return std::move(*answer);
}

// The "exp" claim of a JWT's payload, read without checking the
// signature: the server checks that; here it only says when to refresh.
std::optional<std::uint64_t> expiry_claim(std::string_view token) {
  // A JWT is three parts joined by dots, the payload in the middle. For "aaa.bbb.ccc" the dots are
  // at 3 and 7, so the payload is the 3 characters from position 4.
  const auto first = token.find('.');
  // A missing first dot is passed on as npos. Searching from npos + 1 would wrap round to 0 and
  // start again at the front.
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto payload = security::base64_decode(
      token.substr(first + 1, second - first - 1),
      {.alphabet = security::Base64Alphabet::UrlSafe, .padding = security::Base64Padding::Optional});
  if (!payload) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value. That is not an object, so
  // the next test turns it away too.
  const auto claims = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  const auto exp = claims.find("exp");
  // Read as a double so that a fractional claim is accepted: 1700000000.5 is cut to 1700000000. A
  // negative one is refused, as the unsigned result cannot hold it.
  if (exp == claims.end() || !exp->is_number() || exp->get<double>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(exp->get<double>());
}

}  // namespace

// Looks the code up in the table for its purpose. "INVALID_EMAIL" at login gives "Invalid email
// address." as a validation error; for a password reset the same code lies past the cut, so it
// gives an authentication error with the function's own text.
MarblewickError code_refusal(CodePurpose purpose, std::string_view code, std::string_view error) {
  // The two arrays differ in length and so in type; both are turned into spans to give the
  // conditional one common type.
  std::span<const Refusal> table = purpose == CodePurpose::signup ? std::span<const Refusal>(signup_refusals)
                                                                  : std::span<const Refusal>(login_refusals);
  if (purpose == CodePurpose::password_reset) table = table.first(reset_refusal_count);
  const auto row = std::ranges::find(table, code, &Refusal::code);
  // The end test has to come first, since the end iterator has no message to read. A known row
  // with an empty text, such as MISSING_PASSWORD, keeps its own kind and takes the function's
  // text.
  if (row == table.end() || row->message.empty()) {
    return MarblewickError{row == table.end() ? Kind::authentication : row->kind, std::string(error)};
  }
  if (row->message == no_account) spdlog::info("Sign-in refused: no account for this address");
  return MarblewickError{row->kind, std::string(row->message)};
}

// Builds a session from a bare pair of tokens. The pair does not say whose it is in a form used
// here, so the server is asked for the user; this also means a token the server refuses never
// becomes a session.
Result<supabase::SupabaseAuth> session_of_tokens(const supabase::AuthClient& auth, const platform::Clock& clock,
                                                 const SecretString& access_token, const SecretString& refresh_token) {
  auto reply = auth.get_user(access_token);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!net::is_success(reply->status)) {
    return std::unexpected(Error::auth_failed("the session was refused: HTTP " + std::to_string(reply->status)));
  }
  auto user = supabase::read_user(reply->body.expose());
  // The wording counts: verify_login_otp searches the error's text for "decode" to choose what it
  // shows.
  if (!user) return std::unexpected(Error::supabase("cannot decode the user: " + *user.error().text()));
  // Read as a stored session that expires when the token says (unknown: at once).
  return supabase::restored_session(clock, AuthTokens{.access_token = access_token,
                                                      .refresh_token = refresh_token,
                                                      .user_id = user->id,
                                                      .email = user->email.value_or(""),
                                                      .expires_at = expiry_claim(access_token.expose()).value_or(0),
                                                      .user_created_at = user->created_at});
}

// devices may be null; sign_out then skips the deregistration.
AuthService::AuthService(SupabaseClientManager& manager, DeviceDeregistration* devices)
    : manager_(manager), devices_(devices) {}

QCoro::Task<CloudResult<SessionInfo>> AuthService::sign_in(std::string email, SecretString password) {
  // The closure owns the email and password but reaches the manager through this, so the service
  // must outlive the task. The same goes for the other closures here that capture this.
  std::function<CloudResult<SessionInfo>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [this, email = std::move(email), password = std::move(password)](
          supabase::SupabaseClient& client, const supabase::AuthClient& auth) -> CloudResult<SessionInfo> {
    // A transport error and a refusal by the server both end up as a description, which is then
    // sorted by the words in it. Only a success status leaves this block early.
    auto reply = auth.sign_in(email, password);
    std::string description;
    if (!reply) {
      description = reply.error().display();
    } else if (net::is_success(reply->status)) {
      auto answer = supabase::read_auth_response(reply->body.expose());
      if (!answer)
        return std::unexpected(failure(Kind::authentication, "cannot decode the session: " + *answer.error().text()));
      return manager_.install_on_worker(
          client, supabase::SupabaseAuth::authenticated(
                      manager_.clock(), std::move(answer->access_token), std::move(answer->refresh_token),
                      answer->user.id, answer->user.email, answer->expires_in, answer->user.created_at));
    } else {
      description = supabase::read_error_body(*reply);
    }
    // Tested before "not found", so a text that contains both "invalid" and "not found" is shown
    // as a wrong email or password.
    if (mentions_any(description, {"invalid", "credentials"})) {
      return std::unexpected(failure(Kind::authentication, "Invalid email or password. Please try again."));
    }
    if (mentions_any(description, {"not found"})) {
      spdlog::info("Sign-in refused: no account for this address");
      return std::unexpected(failure(Kind::notFound, std::string(no_account)));
    }
    // Whatever matched neither test, a transport error included, is shown in its own words.
    return std::unexpected(failure(Kind::authentication, description));
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<void>> AuthService::send_otp(std::string email, std::string type) {
  std::function<CloudResult<void>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [email = std::move(email), type = std::move(type)](supabase::SupabaseClient&,
                                                         const supabase::AuthClient& auth) -> CloudResult<void> {
    // The body holds no secret, so the plain writer is enough; it is wrapped only because
    // call_otp_function takes a SecretString.
    auto answer = call_otp_function(
        auth, "send-otp", SecretString(json::to_compact(SendOtpRequest{.email = email, .verification_type = type})));
    if (!answer) return std::unexpected(std::move(answer.error()));
    // No table is used here: the function's own text is shown, always as an authentication error.
    if (answer->error) return std::unexpected(failure(Kind::authentication, *answer->error));
    return {};
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<SessionInfo>> AuthService::verify_login_otp(std::string email, SecretString code) {
  std::function<CloudResult<SessionInfo>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [this, email = std::move(email), code = std::move(code)](
          supabase::SupabaseClient& client, const supabase::AuthClient& auth) -> CloudResult<SessionInfo> {
    // Two exchanges with the server follow each other: the code is traded for tokens, then the
    // tokens are used to fetch the user the session belongs to.
    auto answer = verified_code(auth, email, code, CodePurpose::login);
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto session = session_of_tokens(auth, manager_.clock(), *answer->access_token, *answer->refresh_token);
    if (!session) {
      const std::string description = session.error().display();
      // Technical failures get a general text. An undecodable user becomes "Session creation
      // failed. Please try again.", while a refusal keeps its detail after "Failed to establish
      // session: ".
      if (mentions_any(description, {"internal", "decode", "parse"})) {
        return std::unexpected(failure(Kind::authentication, std::string(session_failed)));
      }
      return std::unexpected(failure(Kind::authentication, "Failed to establish session: " + description));
    }
    return manager_.install_on_worker(client, *session);
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<PasswordResetTokens>> AuthService::verify_password_reset_otp(std::string email,
                                                                                     SecretString code) {
  std::function<CloudResult<PasswordResetTokens>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [email = std::move(email), code = std::move(code)](
          supabase::SupabaseClient&, const supabase::AuthClient& auth) -> CloudResult<PasswordResetTokens> {
    auto answer = verified_code(auth, email, code, CodePurpose::password_reset);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // The tokens are handed back and not installed, so checking a reset code leaves the client's
    // session as it was. The access token is what update_password takes next.
    return PasswordResetTokens{.access_token = *answer->access_token, .refresh_token = *answer->refresh_token};
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<SignupVerificationResult>> AuthService::verify_signup(std::string email, SecretString code,
                                                                              SecretString password) {
  // Both checks come before the closure is built, so a missing configuration or a short password
  // ends here and the code is not sent.
  if (!manager_.is_configured()) co_return std::unexpected(detail::not_initialized());
  if (too_short(password)) co_return std::unexpected(short_password());
  std::function<CloudResult<SignupVerificationResult>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [email = std::move(email), code = std::move(code), password = std::move(password)](
          supabase::SupabaseClient&, const supabase::AuthClient& auth) -> CloudResult<SignupVerificationResult> {
    auto answer = call_otp_function(
        auth, "verify-otp",
        json::to_compact_with_secrets(VerifySignupRequest{.email = email, .otp = code, .password = password}));
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->error) return std::unexpected(refusal_of(CodePurpose::signup, *answer));
    // Both are needed by the result. An answer with the token but no email fails with this same
    // text.
    if (!answer->pending_token || !answer->email) {
      return std::unexpected(failure(Kind::authentication, "No pending token returned"));
    }
    // The result is a pending token, not a session; nobody is signed in by this step.
    return SignupVerificationResult{.pending_token = *answer->pending_token, .email = *answer->email};
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<void>> AuthService::update_password(SecretString access_token, SecretString new_password) {
  // Read up front because this request is built by hand here and not by the AuthClient, whose
  // parameter goes unused in the closure below.
  const auto url = manager_.project_url();
  const auto key = manager_.anon_key();
  if (!url || !key) co_return std::unexpected(detail::not_initialized());
  if (too_short(new_password)) co_return std::unexpected(short_password());
  net::HttpRequest change{.method = "PUT",
                          .url = *url + "/auth/v1/user",
                          .url_source = security::UrlSource::UserConfigured,
                          .credentials = true};
  change.limits.timeout = std::chrono::seconds(60);
  // The gateway in front of the auth server turns away a request without
  // the project's key.
  change.headers.push_back(net::header_line("apikey", key->expose()));
  change.headers.push_back(net::header_line("Content-Type", "application/json"));
  // Uses the token passed in, not the client's session, so a password can be changed with reset
  // tokens while nobody is signed in.
  change.headers.push_back(net::bearer_header(access_token));
  change.body = json::to_compact_with_secrets(UpdatePasswordRequest{.password = std::move(new_password)});
  std::function<CloudResult<void>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [this, change = std::move(change)](supabase::SupabaseClient&, const supabase::AuthClient&) -> CloudResult<void> {
    auto reply = manager_.http().send(change);
    if (!reply) return std::unexpected(CloudFailure::of(reply.error()));
    // The server's reason is dropped in favour of one fixed text; transport errors above keep
    // theirs.
    if (!net::is_success(reply->status)) {
      return std::unexpected(failure(Kind::authentication, "Password update failed. Please try again."));
    }
    return {};
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<SessionInfo>> AuthService::set_session(SecretString access_token, SecretString refresh_token) {
  std::function<CloudResult<SessionInfo>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [this, access_token = std::move(access_token), refresh_token = std::move(refresh_token)](
          supabase::SupabaseClient& client, const supabase::AuthClient& auth) -> CloudResult<SessionInfo> {
    // The tokens come from the caller, so they pass the same user lookup as a login code's. Errors
    // go on unchanged, without the rewording verify_login_otp does.
    auto session = session_of_tokens(auth, manager_.clock(), access_token, refresh_token);
    if (!session) return std::unexpected(CloudFailure::of(session.error()));
    return manager_.install_on_worker(client, *session);
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<SessionInfo>> AuthService::refresh_session() {
  std::function<CloudResult<SessionInfo>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [this](supabase::SupabaseClient& client, const supabase::AuthClient& auth) -> CloudResult<SessionInfo> {
    // Read inside the closure, when the request runs, so it sees the session of that moment and
    // not that of the call.
    auto tokens = client.session_tokens();
    if (!tokens) return std::unexpected(failure(Kind::authentication, "No active session"));
    // The stored tokens are first made into a session, the form the refresh works on. Supabase can
    // retire a refresh token once it is used, so the renewed session has to replace the old one in
    // the client.
    auto renewed =
        supabase::refresh_session(auth, manager_.clock(), supabase::restored_session(manager_.clock(), *tokens));
    if (!renewed) return std::unexpected(CloudFailure::of(renewed.error()));
    return manager_.install_on_worker(client, *renewed);
  };
  co_return co_await manager_.on_auth(std::move(request));
}

QCoro::Task<CloudResult<void>> AuthService::sign_out() {
  if (!manager_.is_configured()) co_return std::unexpected(detail::not_initialized());
  // Deregistration and the server's logout both run before the local session is cleared: the
  // logout reads its access token from the client.
  if (devices_ != nullptr) {
    if (auto device = devices_->current_device_id()) {
      // A device left registered is only a stale row; the sign-out goes on.
      (void)co_await devices_->deregister_device(std::move(*device));
    }
  }
  std::function<CloudResult<void>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [](supabase::SupabaseClient& client, const supabase::AuthClient& auth) -> CloudResult<void> {
    auto tokens = client.session_tokens();
    // With no session there is nothing to end on the server, which counts as success; the local
    // clearing still follows.
    if (!tokens) return {};
    spdlog::info("Signing out: every session of this user ends, on every device");
    auto reply = auth.logout(tokens->access_token, supabase::AuthClient::LogoutScope::global);
    if (!reply) return std::unexpected(CloudFailure::of(reply.error()));
    return {};
  };
  // The outcome is kept and not returned at once, so that a failed request cannot skip the
  // clearing below.
  auto ended = co_await manager_.on_auth(std::move(request));
  // Signed out here whatever the server answered: the person asked for it.
  auto cleared = co_await manager_.clear_session();
  // The server's failure takes precedence over the result of the clearing. A caller that gets it
  // can still count on the clearing having been attempted.
  if (!ended) co_return ended;
  co_return cleared;
}

}  // namespace mw::services
