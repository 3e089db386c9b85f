/*
 * Turns replies of the auth service into sessions whose expiry is a monotonic instant, and
 * converts that expiry to and from the unix seconds a token store keeps. Sign-in, code
 * verification and refresh share one path: transport error, then status, then decoding, then
 * from_reply, which ends in SupabaseAuth::authenticated. stored_tokens and restored_session carry
 * a session across a restart and must round in step, or the expiry drifts. Nothing is kept between
 * calls, so the caller owns the session and replaces it after a refresh.
 */
#include "core/supabase/session.hpp"

#include <spdlog/spdlog.h>

#include <limits>

#include "core/data/json/json.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/rows/decode.hpp"

namespace mw::supabase {
namespace {

using std::chrono::seconds;

// A wall clock set before 1970 gives a negative count, which the cast would wrap to a huge time;
// it reads as 0 instead.
std::uint64_t unix_seconds(const platform::Clock& clock) {
  const auto since = std::chrono::duration_cast<seconds>(clock.wall_now().time_since_epoch()).count();
  return since < 0 ? 0 : static_cast<std::uint64_t>(since);
}

// Writes the value in clear and unescaped, so it suits only fields that may be shown.
void append_optional(std::string& out, const std::optional<std::string>& value) {
  out += value ? "Some(\"" + *value + "\")" : "None";
}

// The session a token reply makes; `fallback` lends the user's e-mail and
// creation time where the reply leaves them out.
SupabaseAuth from_reply(const platform::Clock& clock, AuthResponse reply, const SupabaseAuth* fallback) {
  std::optional<std::string> email = std::move(reply.user.email);
  std::optional<std::string> created_at = std::move(reply.user.created_at);
  if (fallback != nullptr) {
    if (!email) email = fallback->user_email;
    if (!created_at) created_at = fallback->user_created_at;
  }
  return SupabaseAuth::authenticated(clock, std::move(reply.access_token), std::move(reply.refresh_token),
                                     std::move(reply.user.id), std::move(email), reply.expires_in,
                                     std::move(created_at));
}

// No answer came, or one that says the service could not take the request now.
bool answer_lost(const Result<net::HttpResponse>& response) {
  // refresh_session repeats its request on these outcomes and leaves the same statuses out of
  // `refused`; change both together. So 503 and 429 are tried again, while 400 is final.
  if (!response) return true;
  const long status = response->status;
  return status == 408 || status == 429 || status >= 500;
}

// Takes the status and fixed texts but no reply body, so nothing the service wrote reaches the
// log. The default endpoint serves sign-in and refresh; the other callers name their own.
void log_refusal(std::string_view message, std::string_view error_type, long status,
                 std::string_view endpoint = "auth/v1/token") {
  spdlog::error("{} error_type={} status_code={} endpoint={}", message, error_type, net::status_text(status), endpoint);
}

}  // namespace

SupabaseAuth SupabaseAuth::authenticated(const platform::Clock& clock, SecretString access_token,
                                         SecretString refresh_token, std::string user_id,
                                         std::optional<std::string> user_email, std::uint64_t expires_in,
                                         std::optional<std::string> user_created_at) {
  const platform::Clock::Instant now = clock.monotonic_now();
  // What the clock can still add to now, in whole seconds.
  const auto room = std::chrono::duration_cast<seconds>(platform::Clock::Instant::max() - now).count();
  // Compared in whole seconds before adding, because the addition itself could overflow. The sign
  // is tested first, since a negative `room` would become a huge unsigned number.
  const bool fits = room >= 0 && expires_in <= static_cast<std::uint64_t>(room);
  return SupabaseAuth{
      .access_token = std::move(access_token),
      .refresh_token = std::move(refresh_token),
      .user_id = std::move(user_id),
      .user_email = std::move(user_email),
      .user_created_at = std::move(user_created_at),
      .expires_at = fits ? now + seconds(static_cast<seconds::rep>(expires_in)) : clock.monotonic_now()};
}

bool SupabaseAuth::due(const platform::Clock& clock) const {
  if (!expires_at) return false;
  // Strictly less: 299 s left is due, exactly 300 s is not. An expiry already past leaves a
  // negative rest and is due as well.
  return *expires_at - clock.monotonic_now() < refresh_margin;
}

std::optional<AuthTokens> SupabaseAuth::stored_tokens(const platform::Clock& clock) const {
  // A partial session is not stored at all, since restoring needs both tokens and the user id. A
  // missing expiry becomes 0 below, which restored_session reads as already expired: a session
  // that was never due comes back due at once.
  if (!access_token || !refresh_token || !user_id) return std::nullopt;
  return AuthTokens{.access_token = *access_token,
                    .refresh_token = *refresh_token,
                    .user_id = *user_id,
                    .email = user_email.value_or(""),
                    .expires_at = expires_at_unix(clock).value_or(0),
                    .user_created_at = user_created_at};
}

std::optional<std::uint64_t> SupabaseAuth::expires_at_unix(const platform::Clock& clock) const {
  if (!expires_at) return std::nullopt;
  // Counted from the precise now, so that a stored expiry reads back as the
  // same whole second.
  const auto since_epoch = clock.wall_now().time_since_epoch();
  const auto into_second = since_epoch - std::chrono::floor<seconds>(since_epoch);
  // Adding the elapsed part of the current second undoes the truncation of unix_seconds. With the
  // wall clock at 1000.7 and 299.3 s left, the sum is 300 and the result 1300; without it, 299 and
  // 1299, one second lost on each store and restore.
  const auto left = std::chrono::duration_cast<seconds>(*expires_at - clock.monotonic_now() + into_second).count();
  const std::uint64_t remaining = left < 0 ? 0 : static_cast<std::uint64_t>(left);
  const std::uint64_t now = unix_seconds(clock);
  // The test subtracts from the maximum because `now + remaining` could itself wrap.
  return remaining > std::numeric_limits<std::uint64_t>::max() - now ? std::numeric_limits<std::uint64_t>::max()
                                                                     : now + remaining;
}

// Tokens show only whether they are present, but the user id and e-mail appear in clear, so the
// result still holds personal data.
std::string SupabaseAuth::debug() const {
  std::string out = "SupabaseAuth { access_token: ";
  out += access_token ? "Some(<redacted>)" : "None";
  out += ", refresh_token: ";
  out += refresh_token ? "Some(<redacted>)" : "None";
  out += ", user_id: ";
  append_optional(out, user_id);
  out += ", user_email: ";
  append_optional(out, user_email);
  out += ", user_created_at: ";
  append_optional(out, user_created_at);
  out += ", expires_at: ";
  out += expires_at ? "Some(..)" : "None";
  out += " }";
  return out;
}

Result<SupabaseAuth> sign_in(const AuthClient& auth, const platform::Clock& clock, std::string_view email,
                             const SecretString& password) {
  auto response = auth.sign_in(email, password);
  if (!response) return std::unexpected(std::move(response.error()));
  // The status is checked before decoding, so a refusal is reported as a failed authentication and
  // not as an unreadable reply.
  if (!net::is_success(response->status)) {
    log_refusal("Authentication failed", "auth_failure", response->status);
    return std::unexpected(Error::supabase("Authentication failed"));
  }
  auto reply = decode_record<AuthResponse>(response->body.expose());
  if (!reply) return std::unexpected(std::move(reply.error()));
  // No earlier session exists to fill gaps, so an e-mail missing from the reply stays none.
  return from_reply(clock, std::move(*reply), nullptr);
}

Result<SupabaseAuth> refresh_session(const AuthClient& auth, const platform::Clock& clock,
                                     const SupabaseAuth& current, bool* refused, platform::Sleeper* waits) {
  // Cleared first, so that the early returns for a missing token, a lost answer or an unreadable
  // reply do not leave a stale true with the caller.
  if (refused != nullptr) *refused = false;
  if (!current.refresh_token) return std::unexpected(Error::supabase("no refresh token available"));
  // The service rotates the refresh token as it answers: an answer lost on
  // the way leaves the token spent unless the same request is made again,
  // which the service answers with the session it made.
  auto response = auth.refresh(*current.refresh_token);
  // At most three requests: one at once, one after 500 ms and one after a further 2000 ms. The
  // first answer that is not lost ends the loop. When a wait is cut short, `response` still holds
  // the last lost answer, and the checks below report it.
  for (std::size_t tried = 0; tried < refresh_retry_waits.size() && answer_lost(response); ++tried) {
    if (waits != nullptr && !waits->sleep_for(refresh_retry_waits[tried], {})) break;
    response = auth.refresh(*current.refresh_token);
  }
  if (!response) return std::unexpected(std::move(response.error()));
  if (!net::is_success(response->status)) {
    const long status = response->status;
    // True for a 400 or 401, false for a 429 or 503 that outlasted the retries: in those cases the
    // same refresh token may still work later.
    if (refused != nullptr) *refused = status >= 400 && status < 500 && status != 408 && status != 429;
    log_refusal("Token refresh failed", "token_refresh_failure", status);
    return std::unexpected(Error::supabase("Token refresh failed"));
  }
  auto reply = decode_record<AuthResponse>(response->body.expose());
  if (!reply) return std::unexpected(std::move(reply.error()));
  // `current` lends only the e-mail and creation time; both tokens, the user id and the expiry
  // come from the reply.
  return from_reply(clock, std::move(*reply), &current);
}

Result<SignUpResult> sign_up(const AuthClient& auth, std::string_view email, const SecretString& password) {
  auto response = auth.sign_up(email, password);
  if (!response) return std::unexpected(std::move(response.error()));
  if (net::is_success(response->status)) {
    // No session exists yet; verify_otp makes one from the code sent to this address.
    return SignUpResult{.kind = SignUpResult::Kind::VerificationPending, .email = std::string(email)};
  }
  if (response->status == 400 || response->status == 422) {
    // An unreadable refusal says nothing.
    const auto refusal = json::read<SignUpRefusal>(response->body.expose()).value_or(SignUpRefusal{});
    // `msg` wins whenever it is present, even if empty. "User already registered" becomes "user
    // already registered" and matches below; text that does not match goes into the error in its
    // lower-cased form, and an unreadable body gives an empty one.
    const std::string text =
        security::lower_case_full(refusal.msg.value_or(refusal.error_description.value_or(std::string())));
    if (text.find("already") != std::string::npos || text.find("exists") != std::string::npos) {
      return SignUpResult{.kind = SignUpResult::Kind::AlreadyExists, .email = std::string(email)};
    }
    return std::unexpected(Error::registration_failed(text));
  }
  log_refusal("Signup failed", "signup_failure", response->status, "auth/v1/signup");
  return std::unexpected(Error::registration_failed("Signup failed"));
}

Result<SupabaseAuth> verify_otp(const AuthClient& auth, const platform::Clock& clock, std::string_view email,
                                const SecretString& code) {
  auto response = auth.verify_signup(email, code);
  if (!response) return std::unexpected(std::move(response.error()));
  // Any refusal, a wrong code or a server failure alike, gives the same error; only the log line
  // keeps the status.
  if (!net::is_success(response->status)) {
    log_refusal("OTP verification failed", "verification_failure", response->status, "auth/v1/verify");
    return std::unexpected(Error::verification_failed("Verification failed"));
  }
  auto reply = decode_record<AuthResponse>(response->body.expose());
  if (!reply) return std::unexpected(std::move(reply.error()));
  return from_reply(clock, std::move(*reply), nullptr);
}

Result<void> update_password(const AuthClient& auth, const SecretString& access_token, const SecretString& password) {
  auto response = auth.update_password(access_token, password);
  if (!response) return std::unexpected(std::move(response.error()));
  if (!net::is_success(response->status)) {
    log_refusal("Password update failed", "password_update_failure", response->status, "auth/v1/user");
    return std::unexpected(Error::supabase("Password update failed"));
  }
  // The reply is not read and no session comes back: the caller's tokens stay as they were.
  return {};
}

bool renewed_elsewhere(const AuthTokens& kept, const AuthTokens& ours) {
  // A different refresh token alone proves nothing, since a store still holding the pair from
  // before our own refresh differs too. The later expiry tells them apart: kept 5600 against ours
  // 2000 is a renewal, the reverse is not, and equal expiries are not either.
  return same_user(kept.user_id, ours.user_id) && !(kept.refresh_token == ours.refresh_token) &&
         kept.expires_at > ours.expires_at;
}

SupabaseAuth restored_session(const platform::Clock& clock, const AuthTokens& tokens) {
  const std::uint64_t now = unix_seconds(clock);
  // Compared before subtracting, because a past time would wrap around as unsigned; a past or zero
  // expiry gives 0, hence a session due at once.
  const std::uint64_t expires_in = tokens.expires_at > now ? tokens.expires_at - now : 0;
  std::optional<std::string> email;
  // Undoes stored_tokens, which writes a missing e-mail as empty text.
  if (!tokens.email.empty()) email = tokens.email;
  auto auth = SupabaseAuth::authenticated(clock, tokens.access_token, tokens.refresh_token, tokens.user_id,
                                          std::move(email), expires_in, tokens.user_created_at);
  // `now` dropped the part of the current second already gone; left in,
  // the session would seem to last up to a second longer than it does, and
  // one stored exactly 300 s ahead would not count as due.
  if (expires_in > 0) {
    // Stored 1300 at wall time 1000.7 gives 300 s, and taking off 0.7 leaves 299.3, which is due.
    // The dereference relies on authenticated setting an expiry on both of its paths.
    const auto since_epoch = clock.wall_now().time_since_epoch();
    *auth.expires_at -= since_epoch - std::chrono::floor<seconds>(since_epoch);
  }
  return auth;
}

}  // namespace mw::supabase
