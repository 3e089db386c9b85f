#pragma once

// Signing in to Marblewick Cloud and staying signed in: with a password,
// with a code e-mailed by the "send-otp" function and checked by
// "verify-otp", or from a pair of tokens; the sign-up and password-reset
// codes; the password change; the refresh; and the sign-out. A session
// made here is the manager's, stored where the daemon finds it.
//
// Addresses, codes and passwords go on as the caller gives them; the one
// check made here is the password's length, in characters as a person
// counts them. Refusals become the application's errors with the sentences
// the sign-in views show; nothing is retried.

#include <cstddef>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "core/security/secret_string.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/current_device.hpp"

namespace mw::services {

inline constexpr std::size_t minimum_password_length = 12;

struct PasswordResetTokens {
  SecretString access_token;
  SecretString refresh_token;
};

struct SignupVerificationResult {
  std::string pending_token;
  // As the function answered it, not as it was sent.
  std::string email;
};

// What a sign-out asks of the device service: this device's id, and its
// deregistration, done before the session ends.
class DeviceDeregistration : public CurrentDevice {
 public:
  // Whether the backend removed it.
  [[nodiscard]] virtual QCoro::Task<CloudResult<bool>> deregister_device(std::string device_id) = 0;
};

class AuthService {
 public:
  // `devices` may be null (no device is registered then); both outlive the
  // service.
  explicit AuthService(SupabaseClientManager& manager, DeviceDeregistration* devices = nullptr);

  [[nodiscard]] std::optional<SessionInfo> current_session() const { return manager_.session(); }
  [[nodiscard]] bool is_authenticated() const { return current_session().has_value(); }

  [[nodiscard]] QCoro::Task<CloudResult<SessionInfo>> sign_in(std::string email, SecretString password);
  // `type`: "login", "signup" or "password_reset".
  [[nodiscard]] QCoro::Task<CloudResult<void>> send_otp(std::string email, std::string type);
  [[nodiscard]] QCoro::Task<CloudResult<SessionInfo>> verify_login_otp(std::string email, SecretString code);
  // The reset's tokens; the session here is left as it is.
  [[nodiscard]] QCoro::Task<CloudResult<PasswordResetTokens>> verify_password_reset_otp(std::string email,
                                                                                        SecretString code);
  [[nodiscard]] QCoro::Task<CloudResult<SignupVerificationResult>> verify_signup(std::string email, SecretString code,
                                                                                 SecretString password);
  // PUT "/auth/v1/user" with the new password, under `access_token`.
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_password(SecretString access_token, SecretString new_password);
  // The session of the two tokens becomes this application's.
  [[nodiscard]] QCoro::Task<CloudResult<SessionInfo>> set_session(SecretString access_token,
                                                                  SecretString refresh_token);
  // A new pair now, whatever is left of the old one.
  [[nodiscard]] QCoro::Task<CloudResult<SessionInfo>> refresh_session();
  // Deregisters this device (its failure dropped), ends every session of
  // the user on every device, and forgets the session here and in the
  // shared store.
  [[nodiscard]] QCoro::Task<CloudResult<void>> sign_out();

 private:
  SupabaseClientManager& manager_;
  DeviceDeregistration* devices_;
};

// The verify-otp refusals, by the function's code, for each kind of code.
enum class CodePurpose : std::uint8_t { login, password_reset, signup };
[[nodiscard]] models::MarblewickError code_refusal(CodePurpose purpose, std::string_view code, std::string_view error);

// The session of a pair of tokens: the user the access token belongs to,
// and the expiry its "exp" claim names.
[[nodiscard]] Result<supabase::SupabaseAuth> session_of_tokens(const supabase::AuthClient& auth,
                                                              const platform::Clock& clock,
                                                              const SecretString& access_token,
                                                              const SecretString& refresh_token);

}  // namespace mw::services
