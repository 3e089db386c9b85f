/*
 * Forwards the sign-in screen's requests to the account services: consent rows go to `consents_`,
 * everything else to `auth_`. Each method is a coroutine that moves its arguments into one service
 * call, awaits it and returns the outcome. Calls that install a session are reduced by
 * `outcome_of` to success or an error, and the others pass their result through. Nothing is kept
 * here between calls, so their order is up to the caller.
 */
#include "desktop/views/windows/auth/services_auth_backend.hpp"

#include <utility>

namespace mw::views::auth {

namespace services_backend {

// The session a call installed stays with the client; the screen needs only
// whether it worked.
template <class T>
AuthResult<void> outcome_of(const AuthResult<T>& result) {
  // The error is copied out unchanged, so the caller can still tell why the call failed; only a
  // success value is dropped.
  if (!result) return std::unexpected(result.error());
  return {};
}

}  // namespace services_backend

// By-value parameters live in the coroutine's frame, so they stay valid while the call is
// suspended.
QCoro::Task<AuthResult<void>> ServicesAuthBackend::send_otp(std::string email, std::string type) {
  co_return co_await auth_.send_otp(std::move(email), std::move(type));
}

QCoro::Task<AuthResult<void>> ServicesAuthBackend::verify_login_otp(std::string email, SecretString code) {
  const auto result = co_await auth_.verify_login_otp(std::move(email), std::move(code));
  co_return services_backend::outcome_of(result);
}

QCoro::Task<AuthResult<void>> ServicesAuthBackend::verify_signup(std::string email, SecretString code,
                                                                 SecretString password) {
  const auto result = co_await auth_.verify_signup(std::move(email), std::move(code), std::move(password));
  co_return services_backend::outcome_of(result);
}

// The tokens are handed back whole, since `update_password` and `set_session` take tokens as
// arguments.
QCoro::Task<AuthResult<services::PasswordResetTokens>> ServicesAuthBackend::verify_password_reset_otp(
    std::string email, SecretString code) {
  co_return co_await auth_.verify_password_reset_otp(std::move(email), std::move(code));
}

QCoro::Task<AuthResult<void>> ServicesAuthBackend::sign_in(std::string email, SecretString password) {
  const auto result = co_await auth_.sign_in(std::move(email), std::move(password));
  co_return services_backend::outcome_of(result);
}

QCoro::Task<AuthResult<void>> ServicesAuthBackend::update_password(SecretString access_token,
                                                                   SecretString new_password) {
  co_return co_await auth_.update_password(std::move(access_token), std::move(new_password));
}

QCoro::Task<AuthResult<void>> ServicesAuthBackend::set_session(SecretString access_token, SecretString refresh_token) {
  const auto result = co_await auth_.set_session(std::move(access_token), std::move(refresh_token));
  co_return services_backend::outcome_of(result);
}

QCoro::Task<AuthResult<void>> ServicesAuthBackend::record_consent(services::ConsentType type, std::string version) {
  co_return co_await consents_.record_consent(type, std::move(version));
}

}  // namespace mw::views::auth
