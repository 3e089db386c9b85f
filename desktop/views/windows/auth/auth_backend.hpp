#pragma once

// What the sign-in screen asks of the cloud: codes, their checks, the
// password calls and the consent rows. The application passes the one over
// the account services; the screen's tests pass one they answer by hand.
// A call that installs a session leaves it with the client; the screen only
// learns that it succeeded.

#include <string>

#include <QCoro/QCoroTask>

#include "core/security/secret_string.hpp"
#include "desktop/services/auth_service.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/consent_service.hpp"

namespace mw::views::auth {

template <class T>
using AuthResult = services::CloudResult<T>;

class AuthBackend {
 public:
  virtual ~AuthBackend() = default;

  // `type`: "login", "signup" or "password_reset".
  [[nodiscard]] virtual QCoro::Task<AuthResult<void>> send_otp(std::string email, std::string type) = 0;
  // Installs the session.
  [[nodiscard]] virtual QCoro::Task<AuthResult<void>> verify_login_otp(std::string email, SecretString code) = 0;
  // Creates the account; nobody is signed in after it.
  [[nodiscard]] virtual QCoro::Task<AuthResult<void>> verify_signup(std::string email, SecretString code,
                                                                    SecretString password) = 0;
  [[nodiscard]] virtual QCoro::Task<AuthResult<services::PasswordResetTokens>> verify_password_reset_otp(
      std::string email, SecretString code) = 0;
  // Installs the session.
  [[nodiscard]] virtual QCoro::Task<AuthResult<void>> sign_in(std::string email, SecretString password) = 0;
  [[nodiscard]] virtual QCoro::Task<AuthResult<void>> update_password(SecretString access_token,
                                                                      SecretString new_password) = 0;
  // Installs the session of the two tokens.
  [[nodiscard]] virtual QCoro::Task<AuthResult<void>> set_session(SecretString access_token,
                                                                  SecretString refresh_token) = 0;
  // One row for the signed-in user; a row already there counts as recorded.
  [[nodiscard]] virtual QCoro::Task<AuthResult<void>> record_consent(services::ConsentType type,
                                                                     std::string version) = 0;
};

}  // namespace mw::views::auth
