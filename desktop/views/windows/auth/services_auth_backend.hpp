/*
 * Adapts two services, held by reference, to the `AuthBackend` interface, keeping no session,
 * token or password of its own.
 */
#pragma once

// The sign-in screen's cloud over the application's account services.

#include "desktop/views/windows/auth/auth_backend.hpp"

namespace mw::views::auth {

class ServicesAuthBackend final : public AuthBackend {
 public:
  // Both outlive the backend.
  ServicesAuthBackend(services::AuthService& auth, services::ConsentService& consents)
      : auth_(auth), consents_(consents) {}

  // Requests take strings and secrets by value, so the coroutine owns them across a suspension and
  // the caller may change or wipe its originals meanwhile.
  QCoro::Task<AuthResult<void>> send_otp(std::string email, std::string type) override;
  QCoro::Task<AuthResult<void>> verify_login_otp(std::string email, SecretString code) override;
  QCoro::Task<AuthResult<void>> verify_signup(std::string email, SecretString code, SecretString password) override;
  QCoro::Task<AuthResult<services::PasswordResetTokens>> verify_password_reset_otp(std::string email,
                                                                                   SecretString code) override;
  QCoro::Task<AuthResult<void>> sign_in(std::string email, SecretString password) override;
  QCoro::Task<AuthResult<void>> update_password(SecretString access_token, SecretString new_password) override;
  // Takes both tokens, where `update_password` needs the access token alone.
  QCoro::Task<AuthResult<void>> set_session(SecretString access_token, SecretString refresh_token) override;
  QCoro::Task<AuthResult<void>> record_consent(services::ConsentType type, std::string version) override;

 private:
  // Not owned, and as references they can't be rebound, so a backend can't be assigned to.
  services::AuthService& auth_;
  services::ConsentService& consents_;
};

}  // namespace mw::views::auth
