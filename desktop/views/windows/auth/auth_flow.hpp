#pragma once

// The sign-in screen's state and actions: the nine steps, the typed fields,
// the message line, every request to the cloud and the resend countdown.
// QML lays out the current step and calls the invokables; the outcome
// reaches the application only through `authenticated()`.
//
// Each request takes a flow generation; going back, changing the address
// or closing the screen abandons it, and an abandoned request's ending only
// clears `isLoading`, unless it installed a session, which then completes.
// The reset tokens and the copies of passwords and codes handed to the
// cloud are secrets: never a property, wiped after use and on close.

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/platform/clock.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/auth/auth_backend.hpp"

class QSettings;

namespace mw::platform {
class UrlOpener;
}

namespace mw::views::auth {

// Deployment settings: terms and privacy pages, and the one address that
// always signs in by password (empty: none).
struct AuthSettings {
  QString terms_of_service_url;
  QString privacy_policy_url;
  QString review_address;
};

// Whether `value` is an https address a browser may be sent to.
[[nodiscard]] bool is_openable_link(const QString& value);

class AuthFlow : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString otpCode READ otpCode WRITE setOtpCode NOTIFY otpCodeChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
  Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
  Q_PROPERTY(bool isSuccessNotice READ isSuccessNotice NOTIFY errorChanged)
  Q_PROPERTY(AuthStep step READ step NOTIFY stepChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
  Q_PROPERTY(bool tosAccepted READ tosAccepted WRITE setTosAccepted NOTIFY tosAcceptedChanged)
  Q_PROPERTY(bool privacyAccepted READ privacyAccepted WRITE setPrivacyAccepted NOTIFY privacyAcceptedChanged)
  Q_PROPERTY(bool isSignup READ isSignup NOTIFY isSignupChanged)
  Q_PROPERTY(bool usePasswordLogin READ usePasswordLogin NOTIFY usePasswordLoginChanged)
  Q_PROPERTY(int resendCooldown READ resendCooldown NOTIFY resendCooldownChanged)
  Q_PROPERTY(bool hasAcceptedTerms READ hasAcceptedTerms NOTIFY hasAcceptedTermsChanged)
  Q_PROPERTY(bool isEmailValid READ isEmailValid NOTIFY emailChanged)
  Q_PROPERTY(bool isReviewAccount READ isReviewAccount NOTIFY emailChanged)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
  Q_PROPERTY(QUrl termsOfServiceUrl READ termsOfServiceUrl CONSTANT)
  Q_PROPERTY(bool termsOfServiceLinkEnabled READ termsOfServiceLinkEnabled CONSTANT)
  Q_PROPERTY(QUrl privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
  Q_PROPERTY(bool privacyPolicyLinkEnabled READ privacyPolicyLinkEnabled CONSTANT)
  Q_PROPERTY(int maxEmailLength READ maxEmailLength CONSTANT)
  Q_PROPERTY(LengthHint passwordHint READ passwordHint NOTIFY passwordChanged)
  Q_PROPERTY(LengthHint newPasswordHint READ newPasswordHint NOTIFY newPasswordChanged)
  Q_PROPERTY(bool passwordsMatch READ passwordsMatch NOTIFY passwordsMatchChanged)
  Q_PROPERTY(bool showsPasswordMismatch READ showsPasswordMismatch NOTIFY passwordsMatchChanged)

 public:
  enum class AuthStep : std::uint8_t {
    Tos,
    Email,
    Password,
    ConfirmPassword,
    Otp,
    LoginPassword,
    ForgotPasswordEmail,
    ForgotPasswordVerify,
    ForgotPasswordNewPassword,
  };
  Q_ENUM(AuthStep)

  // What the hint under a new password says: nothing typed, fewer than the
  // minimum, enough.
  enum class LengthHint : std::uint8_t { Empty, TooShort, LongEnough };
  Q_ENUM(LengthHint)

  static constexpr int resend_seconds = 60;
  inline static const QString account_created_notice =
      QStringLiteral("Account created. Sign in with your email and password.");
  inline static const QString session_expired_text = QStringLiteral("Session expired. Please start over.");
  // In the settings store: the terms accepted on this device, and consent
  // rows still owed to the cloud.
  inline static const QString tos_accepted_key = QStringLiteral("marblewick.tosAccepted");
  inline static const QString consent_pending_key = QStringLiteral("marblewick.consentPending");

  // All but `parent` outlive the flow; `settings` may be null (nothing is
  // remembered beyond the screen then), `links` too (the terms' links open
  // nothing then).
  AuthFlow(AuthBackend& backend, kit::ViewTimers& timers, const platform::Clock& clock, QSettings* settings,
           AuthSettings deployment, platform::UrlOpener* links = nullptr, QObject* parent = nullptr);
  ~AuthFlow() override;
  AuthFlow(const AuthFlow&) = delete;
  AuthFlow& operator=(const AuthFlow&) = delete;

  [[nodiscard]] QString email() const { return email_; }
  void setEmail(const QString& email);
  [[nodiscard]] QString otpCode() const { return otp_code_; }
  void setOtpCode(const QString& code);
  [[nodiscard]] QString password() const { return password_; }
  void setPassword(const QString& password);
  [[nodiscard]] QString confirmPassword() const { return confirm_password_; }
  void setConfirmPassword(const QString& password);
  [[nodiscard]] QString newPassword() const { return new_password_; }
  void setNewPassword(const QString& password);
  [[nodiscard]] bool isLoading() const { return is_loading_; }
  [[nodiscard]] QString error() const { return error_.value_or(QString()); }
  [[nodiscard]] bool hasError() const { return error_.has_value(); }
  [[nodiscard]] bool isSuccessNotice() const { return error_ == account_created_notice; }
  [[nodiscard]] AuthStep step() const { return step_; }
  [[nodiscard]] QString subtitle() const;
  [[nodiscard]] bool tosAccepted() const { return tos_accepted_; }
  void setTosAccepted(bool accepted);
  [[nodiscard]] bool privacyAccepted() const { return privacy_accepted_; }
  void setPrivacyAccepted(bool accepted);
  [[nodiscard]] bool isSignup() const { return is_signup_; }
  [[nodiscard]] bool usePasswordLogin() const { return use_password_login_; }
  [[nodiscard]] int resendCooldown() const { return resend_cooldown_; }
  [[nodiscard]] bool hasAcceptedTerms() const;
  [[nodiscard]] bool isEmailValid() const;
  [[nodiscard]] bool isReviewAccount() const;
  [[nodiscard]] bool canGoBack() const { return !completing_session_; }
  [[nodiscard]] QUrl termsOfServiceUrl() const { return terms_url_; }
  [[nodiscard]] bool termsOfServiceLinkEnabled() const { return !terms_url_.isEmpty(); }
  [[nodiscard]] QUrl privacyPolicyUrl() const { return privacy_url_; }
  [[nodiscard]] bool privacyPolicyLinkEnabled() const { return !privacy_url_.isEmpty(); }
  [[nodiscard]] static int maxEmailLength();
  [[nodiscard]] LengthHint passwordHint() const;
  [[nodiscard]] LengthHint newPasswordHint() const;
  [[nodiscard]] bool passwordsMatch() const;
  // A confirmation typed that differs: the red outline and its line.
  [[nodiscard]] bool showsPasswordMismatch() const { return !confirm_password_.isEmpty() && !passwordsMatch(); }

  // Whether the reset's two tokens are held; for the screen's tests.
  [[nodiscard]] bool holdsResetTokens() const { return reset_access_token_ || reset_refresh_token_; }

  // Step `email`.
  Q_INVOKABLE void continueFromEmailStep();
  Q_INVOKABLE void submitEmail();
  Q_INVOKABLE void switchToSignUp();
  Q_INVOKABLE void switchToSignIn();
  Q_INVOKABLE void togglePasswordLogin();
  // Step `tos`.
  Q_INVOKABLE void acceptTerms();
  Q_INVOKABLE void continueAfterTerms();
  // In the user's browser; a page whose setting is not an https address
  // has no link and opens nothing.
  Q_INVOKABLE void openTermsOfService();
  Q_INVOKABLE void openPrivacyPolicy();
  // Steps `password` and `confirmPassword` of a sign-up.
  Q_INVOKABLE void continueFromPassword();
  Q_INVOKABLE void useDifferentEmailFromPassword();
  Q_INVOKABLE void backToPasswordStep();
  Q_INVOKABLE void continueFromConfirmPassword();
  // Step `loginPassword`.
  Q_INVOKABLE void submitPassword();
  Q_INVOKABLE void leaveLoginPassword(mw::views::auth::AuthFlow::AuthStep step);
  // The reset steps.
  Q_INVOKABLE void submitResetEmail();
  Q_INVOKABLE void returnToSignIn();
  Q_INVOKABLE void cancelResetVerification();
  Q_INVOKABLE void submitNewPassword();
  // The code steps.
  Q_INVOKABLE void handleCodeChange(const QString& typed);
  Q_INVOKABLE void submitCode();
  Q_INVOKABLE void resendCode();
  Q_INVOKABLE void useDifferentEmailFromCode();
  // Requests.
  Q_INVOKABLE void sendCode();
  Q_INVOKABLE void verifyCode();
  Q_INVOKABLE void signInWithPassword();
  Q_INVOKABLE void sendResetCode();
  Q_INVOKABLE void verifyResetCode();
  Q_INVOKABLE void resetPassword();
  Q_INVOKABLE void cancelPasswordReset();
  // A way back (or on) of a step: the request under way is abandoned.
  Q_INVOKABLE void goBackToStep(mw::views::auth::AuthFlow::AuthStep step);
  Q_INVOKABLE void goToStep(mw::views::auth::AuthFlow::AuthStep step);
  Q_INVOKABLE void cancelResendTimer();
  // The screen goes away: countdown stopped, the request under way
  // abandoned, every secret wiped.
  Q_INVOKABLE void close();
  // Records consent rows a failed recording left owed, when someone is
  // signed in (the shell calls it at start).
  Q_INVOKABLE void retryPendingConsents();

 signals:
  void emailChanged();
  void otpCodeChanged();
  void passwordChanged();
  void confirmPasswordChanged();
  void newPasswordChanged();
  void isLoadingChanged();
  void errorChanged();
  void stepChanged();
  void subtitleChanged();
  void tosAcceptedChanged();
  void privacyAcceptedChanged();
  void isSignupChanged();
  void usePasswordLoginChanged();
  void resendCooldownChanged();
  void hasAcceptedTermsChanged();
  void canGoBackChanged();
  void passwordsMatchChanged();
  // Someone is signed in; once per sign-in or password reset.
  void authenticated();

 private:
  enum class Ending : std::uint8_t { code_sign_in, password_sign_in, password_reset };

  // Sets `isLoading`, clears the message and hands out the new generation;
  // nullopt when a request is running.
  std::optional<std::uint64_t> launch();
  [[nodiscard]] bool is_current(std::uint64_t generation) const { return generation == generation_; }
  // A request of a flow the user left: its ending only stops the loading.
  bool abandoned(std::uint64_t generation);
  void abandon_flow() { ++generation_; }
  // A way back: the request under way abandoned, `step` shown without a
  // message; refused (false) while a session that was installed completes.
  bool leave_for(AuthStep step);

  void set_loading(bool loading);
  void set_error(std::optional<QString> error);
  void set_step(AuthStep step);
  void set_signup(bool on);
  void set_use_password_login(bool on);
  void set_cooldown(int seconds);
  void set_completing_session(bool on);
  void assign_text(QString& field, const QString& text, void (AuthFlow::*changed)());
  void clear_text(QString& field, void (AuthFlow::*changed)());
  void write_tos_flag();
  [[nodiscard]] bool consent_pending() const;
  void set_consent_pending(bool pending);
  void wipe_reset_tokens();

  void open_link(const QUrl& url);

  void start_resend_cooldown();
  void tick_cooldown();

  void handle_error(const services::CloudFailure& failure);
  void handle_verification_error(const services::CloudFailure& failure);
  void finish(Ending ending);
  void complete_signup();

  QCoro::Task<void> run_send(std::uint64_t generation, std::string email, std::string type, AuthStep target);
  QCoro::Task<void> run_verify_login(std::uint64_t generation, std::string email, SecretString code);
  QCoro::Task<void> run_verify_signup(std::uint64_t generation, std::string email, SecretString code,
                                      SecretString password);
  QCoro::Task<void> run_verify_reset(std::uint64_t generation, std::string email, SecretString code);
  QCoro::Task<void> run_sign_in(std::uint64_t generation, std::string email, SecretString password);
  QCoro::Task<void> run_reset(std::uint64_t generation, SecretString access_token, SecretString refresh_token,
                              SecretString new_password);
  // After a session was installed: the owed consent rows, then the ending,
  // whatever became of the flow meanwhile.
  QCoro::Task<void> complete_session(Ending ending);
  // A request that installs a session: signed in, its ending runs even for
  // an abandoned flow; refused, `on_failure` tells why unless abandoned.
  QCoro::Task<void> end_session_request(std::uint64_t generation, const AuthResult<void>& result, Ending ending,
                                        void (AuthFlow::*on_failure)(const services::CloudFailure&));
  // Terms, then privacy; true when both are on record.
  QCoro::Task<bool> record_consents();
  QCoro::Task<void> run_retry_consents();

  AuthBackend& backend_;
  kit::ViewTimers& timers_;
  const platform::Clock& clock_;
  QSettings* settings_;
  platform::UrlOpener* links_;
  QString review_address_;
  QUrl terms_url_;
  QUrl privacy_url_;

  QString email_;
  QString otp_code_;
  QString password_;
  QString confirm_password_;
  QString new_password_;
  bool is_loading_ = false;
  std::optional<QString> error_;
  AuthStep step_ = AuthStep::Email;
  bool tos_accepted_ = false;
  bool privacy_accepted_ = false;
  bool is_signup_ = false;
  bool use_password_login_ = false;
  bool tos_accepted_this_session_ = false;
  int resend_cooldown_ = 0;
  kit::TimerHandle resend_timer_;
  platform::Clock::Instant resend_deadline_{};
  std::optional<SecretString> reset_access_token_;
  std::optional<SecretString> reset_refresh_token_;
  std::uint64_t generation_ = 0;
  bool completing_session_ = false;
  bool consent_retry_running_ = false;
};

}  // namespace mw::views::auth
