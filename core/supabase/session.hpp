#pragma once

// The hosted backend's session (`SupabaseAuth`) and the two requests that
// make one: the password sign-in and the refresh of an access token. Each
// is a POST to "/auth/v1/token" with the public key as `apikey` and no
// `Authorization`; the sign-in is sent once, the refresh made again when
// its answer is lost.
//
// Tokens and the password live in SecretStrings from end to end, the
// request body included: no log line, error text or debug form holds one.
// The expiry is an instant of the clock the session was made with (for the
// client, the boot-time clock, which counts while the machine sleeps).

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/auth/auth_tokens.hpp"
#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/auth_client.hpp"
#include "core/supabase/auth_records.hpp"

namespace mw::supabase {

// A session is renewed when less than this is left of its access token.
inline constexpr std::chrono::seconds refresh_margin{300};

// The waits before a refresh is made again after its answer was lost (no
// answer, a time-out, a rate limit or a server failure).
inline constexpr std::array<std::chrono::milliseconds, 2> refresh_retry_waits{std::chrono::milliseconds(500),
                                                                              std::chrono::milliseconds(2000)};

struct SupabaseAuth {
  std::optional<SecretString> access_token;
  std::optional<SecretString> refresh_token;
  std::optional<std::string> user_id;
  std::optional<std::string> user_email;
  std::optional<std::string> user_created_at;
  std::optional<platform::Clock::Instant> expires_at;

  // A signed-in session expiring `expires_in` seconds from now; when that
  // cannot be represented, now (so it is renewed at once).
  [[nodiscard]] static SupabaseAuth authenticated(const platform::Clock& clock, SecretString access_token,
                                                  SecretString refresh_token, std::string user_id,
                                                  std::optional<std::string> user_email, std::uint64_t expires_in,
                                                  std::optional<std::string> user_created_at);

  // Whether it has an expiry with less than refresh_margin left.
  [[nodiscard]] bool due(const platform::Clock& clock) const;

  // The expiry in unix seconds (now plus what is left, 0 when past),
  // saturating; none without an expiry.
  [[nodiscard]] std::optional<std::uint64_t> expires_at_unix(const platform::Clock& clock) const;

  // The session as a token store keeps it: no e-mail reads as empty, no
  // expiry as 0; none without both tokens and a user id. The inverse of
  // `restored_session`.
  [[nodiscard]] std::optional<AuthTokens> stored_tokens(const platform::Clock& clock) const;

  // `SupabaseAuth { access_token: <redacted>, ..., user_id: Some("u"), ... }`
  [[nodiscard]] std::string debug() const;
};

// Whether `kept` renews `ours` (another program refreshed the session
// since): the same user, another refresh token and a later expiry. `ours`'s
// refresh token is then spent.
[[nodiscard]] bool renewed_elsewhere(const AuthTokens& kept, const AuthTokens& ours);

// POST "/auth/v1/token?grant_type=password" with {"email","password"}.
// Non-2xx: ERROR "Authentication failed" (error_type=auth_failure
// status_code=... endpoint=auth/v1/token) and Supabase "Authentication
// failed", the body unread. A transport failure or an unreadable reply is
// `Network`.
[[nodiscard]] Result<SupabaseAuth> sign_in(const AuthClient& auth, const platform::Clock& clock,
                                           std::string_view email, const SecretString& password);

// POST "/auth/v1/token?grant_type=refresh_token" with {"refresh_token"}.
// Without a refresh token: Supabase "no refresh token available", nothing
// sent. Non-2xx: ERROR "Token refresh failed" (error_type=
// token_refresh_failure) and Supabase "Token refresh failed". The reply's
// user may leave out `email` and `created_at`: the current session's stand
// in. `current` is never changed; the caller installs the result.
// `refused`, when given, tells whether the service refused the refresh
// token itself (a 4xx other than a time-out or a rate limit): spent,
// revoked or expired, it will not be taken later either. A lost answer
// (see refresh_retry_waits) is asked for again with the same request, after
// each wait on `waits` (none: at once); a wait cut short ends the tries.
[[nodiscard]] Result<SupabaseAuth> refresh_session(const AuthClient& auth, const platform::Clock& clock,
                                                   const SupabaseAuth& current, bool* refused = nullptr,
                                                   platform::Sleeper* waits = nullptr);

// What a sign-up came to: a code is on its way to `email`, or the account
// is there already.
struct SignUpResult {
  enum class Kind : std::uint8_t { VerificationPending, AlreadyExists };
  Kind kind = Kind::VerificationPending;
  std::string email;

  bool operator==(const SignUpResult&) const = default;
};

// POST "/auth/v1/signup". 2xx: pending (the body unread). 400 or 422: the
// reply's `msg`, else `error_description`, lower-cased; "already" or
// "exists" in it means the account exists, anything else is
// RegistrationFailed with that text. Any other status: ERROR "Signup
// failed" (error_type=signup_failure endpoint=auth/v1/signup) and
// RegistrationFailed "Signup failed".
[[nodiscard]] Result<SignUpResult> sign_up(const AuthClient& auth, std::string_view email,
                                           const SecretString& password);

// POST "/auth/v1/verify" with the sign-up code; the session it hands out.
// Non-2xx: ERROR "OTP verification failed" (error_type=verification_failure
// endpoint=auth/v1/verify) and VerificationFailed "Verification failed".
[[nodiscard]] Result<SupabaseAuth> verify_otp(const AuthClient& auth, const platform::Clock& clock,
                                              std::string_view email, const SecretString& code);

// PUT "/auth/v1/user" with the new password under `access_token`. Non-2xx:
// ERROR "Password update failed" (error_type=password_update_failure
// endpoint=auth/v1/user) and Supabase "Password update failed".
[[nodiscard]] Result<void> update_password(const AuthClient& auth, const SecretString& access_token,
                                           const SecretString& password);

// The session a token store kept: it expires at the stored unix time (past
// or not yet: at once); an empty e-mail is none.
[[nodiscard]] SupabaseAuth restored_session(const platform::Clock& clock, const AuthTokens& tokens);

}  // namespace mw::supabase
