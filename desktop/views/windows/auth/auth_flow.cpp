/*
 * Keeps the state of the sign-in screen and moves it from step to step: email, terms, passwords,
 * emailed codes and the password reset. A user action checks its input, raises the loading flag
 * through launch() and starts a run_ coroutine that awaits the AuthBackend. After the await, the
 * coroutine first checks that the flow still exists, then whether its generation number is still
 * current, and then changes the step or shows the error. Sign-in, login code and reset results
 * pass through end_session_request(), where a success is completed even if the user has moved on,
 * because the client already holds the session. Consent still to be recorded is kept in QSettings,
 * so it can be retried later.
 */
#include "desktop/views/windows/auth/auth_flow.hpp"

#include <QByteArray>
#include <QPointer>
#include <QSettings>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "core/platform/url_opener.hpp"
#include "desktop/views/kit/https_address.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/auth/sign_in_rules.hpp"

namespace mw::views::auth {

namespace auth_flow_detail {

// The clone is made on the first call, with the sinks and level the default logger has then;
// replacing the default logger later does not reach it.
spdlog::logger& auth_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("AuthFlow");
  return *logger;
}

// data() detaches a shared QByteArray, so the zeros reach the real characters only if nobody else
// holds the buffer. secret_of() meets this with the fresh result of toUtf8().
void wipe_bytes(QByteArray& bytes) {
  // Through a volatile pointer, so the clearing is not optimised away.
  volatile char* data = bytes.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) data[i] = 0;
  bytes.clear();
}

// The cloud's copy of a typed secret; the UTF-8 buffer on the way is wiped.
SecretString secret_of(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  // The view points into utf8, so the secret has to be made before the buffer is wiped.
  SecretString secret =
      SecretString::copy_of(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  wipe_bytes(utf8);
  return secret;
}

// Overwrites a typed secret's characters before letting it go.
void wipe_text(QString& text) {
  if (text.isEmpty()) return;
  text.fill(QChar(u'\0'));
  text.clear();
}

// A refused address becomes an empty QUrl, which open_link() takes as nothing to open. The log
// names the setting through `what` and leaves the value out.
QUrl checked_link(const QString& value, const char* what) {
  if (is_openable_link(value)) return QUrl(value, QUrl::StrictMode);
  auth_log().error("Configuration error: the {} address is not an https URL; shown without a link", what);
  return {};
}

// The comparison ignores case: "Too many attempts" counts. handle_verification_error() uses it to
// tell a spent allowance from a merely wrong code.
bool mentions_too_many(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .toLower()
      .contains(QStringLiteral("too many"));
}

}  // namespace auth_flow_detail

using auth_flow_detail::secret_of;
using auth_flow_detail::wipe_text;

// StrictMode leaves malformed text an invalid URL where the tolerant mode would repair it. An
// https address with a user name or password before its host is refused too.
bool is_openable_link(const QString& value) {
  const QUrl url(value, QUrl::StrictMode);
  return kit::is_https_address(url) && url.userInfo().isEmpty();
}

// The backend, timers and clock are borrowed and must outlive the flow; the destructor still uses
// the timers. `settings` and `links` may be null: then nothing is remembered between runs, or no
// page is opened.
AuthFlow::AuthFlow(AuthBackend& backend, kit::ViewTimers& timers, const platform::Clock& clock, QSettings* settings,
                   AuthSettings deployment, platform::UrlOpener* links, QObject* parent)
    : QObject(parent),
      backend_(backend),
      timers_(timers),
      clock_(clock),
      settings_(settings),
      links_(links),
      review_address_(std::move(deployment.review_address)),
      terms_url_(auth_flow_detail::checked_link(deployment.terms_of_service_url, "terms of service")),
      privacy_url_(auth_flow_detail::checked_link(deployment.privacy_policy_url, "privacy policy")) {
  // However either text changes, cleared by a step or typed.
  connect(this, &AuthFlow::passwordChanged, this, &AuthFlow::passwordsMatchChanged);
  connect(this, &AuthFlow::confirmPasswordChanged, this, &AuthFlow::passwordsMatchChanged);
}

// The timer goes first because its callback holds a bare `this`. A request that resumes after the
// destruction finds its QPointer null and returns before it touches a member. The texts are wiped
// directly, not through clear_text(), which would emit.
AuthFlow::~AuthFlow() {
  // Nothing is told any more; the secrets go with the flow.
  timers_.cancel(resend_timer_);
  abandon_flow();
  wipe_reset_tokens();
  wipe_text(password_);
  wipe_text(confirm_password_);
  wipe_text(new_password_);
  wipe_text(otp_code_);
}

int AuthFlow::maxEmailLength() { return static_cast<int>(EmailRule::max_length); }

namespace auth_flow_detail {

AuthFlow::LengthHint hint_of(const QString& password) {
  switch (PasswordRule::judge(password)) {
    case PasswordRule::Length::empty:
      return AuthFlow::LengthHint::Empty;
    case PasswordRule::Length::too_short:
      return AuthFlow::LengthHint::TooShort;
    case PasswordRule::Length::long_enough:
      return AuthFlow::LengthHint::LongEnough;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when Length gains a case.
  return AuthFlow::LengthHint::Empty;
}

}  // namespace auth_flow_detail

AuthFlow::LengthHint AuthFlow::passwordHint() const { return auth_flow_detail::hint_of(password_); }

AuthFlow::LengthHint AuthFlow::newPasswordHint() const { return auth_flow_detail::hint_of(new_password_); }

bool AuthFlow::passwordsMatch() const { return PasswordRule::matches(password_, confirm_password_); }

void AuthFlow::setEmail(const QString& email) {
  // Unchanged text has to return before the abandon below, or a field writing back its own value
  // would give up the request in flight.
  if (email == email_) return;
  // A request for the old address no longer speaks for what is typed.
  if (is_loading_) abandon_flow();
  email_ = email;
  emit emailChanged();
}

// Stores the text as given: the filtering and the automatic check of a full code are in
// handleCodeChange().
void AuthFlow::setOtpCode(const QString& code) { assign_text(otp_code_, code, &AuthFlow::otpCodeChanged); }

void AuthFlow::setPassword(const QString& password) { assign_text(password_, password, &AuthFlow::passwordChanged); }

void AuthFlow::setConfirmPassword(const QString& password) {
  assign_text(confirm_password_, password, &AuthFlow::confirmPasswordChanged);
}

void AuthFlow::setNewPassword(const QString& password) {
  assign_text(new_password_, password, &AuthFlow::newPasswordChanged);
}

// Only the tick box. Nothing counts as accepted or is saved until acceptTerms() finds both boxes
// ticked.
void AuthFlow::setTosAccepted(bool accepted) {
  if (accepted == tos_accepted_) return;
  tos_accepted_ = accepted;
  emit tosAcceptedChanged();
}

void AuthFlow::setPrivacyAccepted(bool accepted) {
  if (accepted == privacy_accepted_) return;
  privacy_accepted_ = accepted;
  emit privacyAcceptedChanged();
}

QString AuthFlow::subtitle() const {
  switch (step_) {
    case AuthStep::Tos:
      return QStringLiteral("Review our terms");
    case AuthStep::Email:
      return is_signup_ ? QStringLiteral("Create your account") : QStringLiteral("Sign in to continue");
    case AuthStep::Password:
      return QStringLiteral("Choose a password");
    case AuthStep::ConfirmPassword:
      return QStringLiteral("Confirm your password");
    case AuthStep::Otp:
    case AuthStep::ForgotPasswordVerify:
      return QStringLiteral("Check your email");
    case AuthStep::LoginPassword:
      return QStringLiteral("Enter your password");
    case AuthStep::ForgotPasswordEmail:
      return QStringLiteral("Reset your password");
    case AuthStep::ForgotPasswordNewPassword:
      return QStringLiteral("Create new password");
  }
  return {};
}

// Either source is enough: the saved flag covers earlier runs, the session flag also works without
// settings. A method that changes one of them has to emit hasAcceptedTermsChanged itself.
bool AuthFlow::hasAcceptedTerms() const {
  if (settings_ != nullptr && settings_->value(tos_accepted_key, false).toBool()) return true;
  return tos_accepted_this_session_;
}

bool AuthFlow::isEmailValid() const { return EmailRule::accepts(email_); }

bool AuthFlow::isReviewAccount() const { return is_review_address(email_, review_address_); }

// ---- state changes

void AuthFlow::set_loading(bool loading) {
  // An unchanged value emits nothing, so callers can set the flag without looking at it first, as
  // abandoned() does.
  if (loading == is_loading_) return;
  is_loading_ = loading;
  emit isLoadingChanged();
}

void AuthFlow::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
}

// Leaves the error text alone, unlike goToStep(). complete_signup(), resetPassword() and
// handle_verification_error() rely on this: they set a message and then change the step, and the
// message has to survive.
void AuthFlow::set_step(AuthStep step) {
  if (step == step_) return;
  step_ = step;
  emit stepChanged();
  emit subtitleChanged();
}

void AuthFlow::set_signup(bool on) {
  if (on == is_signup_) return;
  is_signup_ = on;
  emit isSignupChanged();
  // The Email step words its subtitle by is_signup_, so the subtitle can change without a change
  // of step.
  emit subtitleChanged();
}

void AuthFlow::set_use_password_login(bool on) {
  if (on == use_password_login_) return;
  use_password_login_ = on;
  emit usePasswordLoginChanged();
}

void AuthFlow::set_cooldown(int seconds) {
  if (seconds == resend_cooldown_) return;
  resend_cooldown_ = seconds;
  emit resendCooldownChanged();
}

// While this is on, leave_for() refuses to leave the step.
void AuthFlow::set_completing_session(bool on) {
  if (on == completing_session_) return;
  completing_session_ = on;
  emit canGoBackChanged();
}

// `field` and `changed` must belong together: the text member and the signal of its own property.
// A mismatched pair would compile and leave the screen with old text.
void AuthFlow::assign_text(QString& field, const QString& text, void (AuthFlow::*changed)()) {
  if (text == field) return;
  field = text;
  emit(this->*changed)();
}

// The wipe for a living flow: it tells the screen, and an already empty field stays quiet.
void AuthFlow::clear_text(QString& field, void (AuthFlow::*changed)()) {
  if (field.isEmpty()) return;
  wipe_text(field);
  emit(this->*changed)();
}

void AuthFlow::write_tos_flag() {
  if (settings_ == nullptr) return;
  // Read before the write; afterwards the answer would be true in any case and the change could
  // not be seen.
  const bool was = hasAcceptedTerms();
  settings_->setValue(tos_accepted_key, true);
  if (!was) emit hasAcceptedTermsChanged();
}

bool AuthFlow::consent_pending() const {
  return settings_ != nullptr && settings_->value(consent_pending_key, false).toBool();
}

void AuthFlow::set_consent_pending(bool pending) {
  if (settings_ == nullptr) return;
  if (pending) {
    settings_->setValue(consent_pending_key, true);
  } else {
    // A missing key reads as false in consent_pending(), so removing it settles the debt.
    settings_->remove(consent_pending_key);
  }
  // Written out at once, so the debt is on disk before the consent requests start and outlasts a
  // crash during them.
  settings_->sync();
}

void AuthFlow::wipe_reset_tokens() {
  reset_access_token_.reset();
  reset_refresh_token_.reset();
}

// ---- step `email`

void AuthFlow::continueFromEmailStep() {
  if (!isEmailValid()) return;
  // Has to come before the branches, since it picks among them: the review address goes by
  // password even if the user chose a code. Sign-up still wins over it.
  if (isReviewAccount()) set_use_password_login(true);
  if (is_signup_) {
    // Sign-up does not ask for the terms here; continueFromConfirmPassword() does, once both
    // passwords match.
    goToStep(AuthStep::Password);
  } else if (use_password_login_) {
    goToStep(hasAcceptedTerms() ? AuthStep::LoginPassword : AuthStep::Tos);
  } else if (hasAcceptedTerms()) {
    sendCode();
  } else {
    goToStep(AuthStep::Tos);
  }
}

void AuthFlow::submitEmail() {
  if (email_.isEmpty() || !isEmailValid() || is_loading_) return;
  continueFromEmailStep();
}

void AuthFlow::switchToSignUp() {
  abandon_flow();
  set_signup(true);
  set_error(std::nullopt);
  setTosAccepted(false);
  setPrivacyAccepted(false);
  // Withdraws an acceptance given in this session only. The saved flag stays, and
  // hasAcceptedTerms() with it.
  if (tos_accepted_this_session_) {
    tos_accepted_this_session_ = false;
    emit hasAcceptedTermsChanged();
  }
}

void AuthFlow::switchToSignIn() {
  abandon_flow();
  set_signup(false);
  // Sign-up and the LoginPassword step share password_, so the password chosen for a new account
  // would otherwise show up in the sign-in field.
  clear_text(password_, &AuthFlow::passwordChanged);
  clear_text(confirm_password_, &AuthFlow::confirmPasswordChanged);
  set_error(std::nullopt);
  setTosAccepted(false);
  setPrivacyAccepted(false);
  if (tos_accepted_this_session_) {
    tos_accepted_this_session_ = false;
    emit hasAcceptedTermsChanged();
  }
}

void AuthFlow::togglePasswordLogin() {
  abandon_flow();
  set_use_password_login(!use_password_login_);
}

// ---- step `tos`

void AuthFlow::acceptTerms() {
  // Both boxes are needed, and a running request blocks a second press that would go on to
  // sendCode().
  if (!tos_accepted_ || !privacy_accepted_ || is_loading_) return;
  const bool was = hasAcceptedTerms();
  tos_accepted_this_session_ = true;
  if (settings_ != nullptr) settings_->setValue(tos_accepted_key, true);
  if (!was) emit hasAcceptedTermsChanged();
  continueAfterTerms();
}

void AuthFlow::continueAfterTerms() {
  if (!is_signup_ && use_password_login_) {
    set_step(AuthStep::LoginPassword);
  } else {
    // Covers sign-up and sign-in by code. The step changes only when the send succeeds, so after a
    // failure the terms stay up with the error.
    sendCode();
  }
}

void AuthFlow::openTermsOfService() { open_link(terms_url_); }

void AuthFlow::openPrivacyPolicy() { open_link(privacy_url_); }

void AuthFlow::open_link(const QUrl& url) {
  // Empty when checked_link() refused the configured address.
  if (url.isEmpty() || links_ == nullptr) return;
  auto opened = links_->open_url(url.toString(QUrl::FullyEncoded).toStdString());
  // A failure to open is logged and not shown; the step and its error text stay as they were.
  if (!opened) auth_flow_detail::auth_log().warn("The page could not be opened: {}", *opened.error().text());
}

// ---- the password steps

void AuthFlow::continueFromPassword() {
  if (!PasswordRule::is_long_enough(password_)) return;
  goToStep(AuthStep::ConfirmPassword);
}

void AuthFlow::useDifferentEmailFromPassword() {
  // Leaving comes first: when it is refused, the user stays on this step and the texts must stay
  // too. The other leaving methods keep the same order.
  if (!leave_for(AuthStep::Email)) return;
  clear_text(password_, &AuthFlow::passwordChanged);
  clear_text(confirm_password_, &AuthFlow::confirmPasswordChanged);
}

void AuthFlow::backToPasswordStep() {
  if (!leave_for(AuthStep::Password)) return;
  // password_ is kept, so the user comes back to the text typed before; only the repetition has to
  // be typed anew.
  clear_text(confirm_password_, &AuthFlow::confirmPasswordChanged);
}

void AuthFlow::continueFromConfirmPassword() {
  if (!passwordsMatch() || is_loading_) return;
  if (hasAcceptedTerms()) {
    sendCode();
    return;
  }
  set_step(AuthStep::Tos);
  set_error(std::nullopt);
}

void AuthFlow::submitPassword() {
  if (password_.isEmpty() || is_loading_) return;
  signInWithPassword();
}

void AuthFlow::leaveLoginPassword(AuthStep step) {
  if (!leave_for(step)) return;
  clear_text(password_, &AuthFlow::passwordChanged);
}

void AuthFlow::submitResetEmail() {
  if (email_.isEmpty() || !isEmailValid() || is_loading_) return;
  sendResetCode();
}

void AuthFlow::returnToSignIn() {
  if (!leave_for(AuthStep::Email)) return;
  clear_text(otp_code_, &AuthFlow::otpCodeChanged);
}

void AuthFlow::cancelResetVerification() {
  returnToSignIn();
  // returnToSignIn() does not report a refusal, so the step shows whether it left. If it did not,
  // the countdown goes on.
  if (step_ == AuthStep::Email) cancelResendTimer();
}

void AuthFlow::submitNewPassword() {
  if (!PasswordRule::is_long_enough(new_password_) || is_loading_) return;
  resetPassword();
}

// ---- the code steps

void AuthFlow::handleCodeChange(const QString& typed) {
  // With "12" stored and "12a" typed, kept is "12": equal to the stored code but not to the typed
  // text, so the signal still goes out and the field drops the "a".
  const QString kept = CodeFilter::filtered(typed);
  if (kept != typed || kept != otp_code_) {
    otp_code_ = kept;
    // Also when only the field differs, so it shows the kept digits.
    emit otpCodeChanged();
  }
  // A full code is sent off without a button. Both verify methods check is_loading_ themselves, so
  // a change during a running request starts no second one.
  if (CodeFilter::is_complete(otp_code_)) {
    if (step_ == AuthStep::ForgotPasswordVerify) {
      verifyResetCode();
    } else {
      verifyCode();
    }
  }
}

void AuthFlow::submitCode() {
  if (!CodeFilter::is_complete(otp_code_) || is_loading_) return;
  if (step_ == AuthStep::ForgotPasswordVerify) {
    verifyResetCode();
  } else {
    verifyCode();
  }
}

void AuthFlow::resendCode() {
  // The countdown starts only after a successful send, so a resend that failed can be repeated at
  // once.
  if (resend_cooldown_ != 0) return;
  if (step_ == AuthStep::ForgotPasswordVerify) {
    sendResetCode();
  } else {
    sendCode();
  }
}

void AuthFlow::useDifferentEmailFromCode() {
  if (!leave_for(AuthStep::Email)) return;
  clear_text(otp_code_, &AuthFlow::otpCodeChanged);
  clear_text(password_, &AuthFlow::passwordChanged);
  clear_text(confirm_password_, &AuthFlow::confirmPasswordChanged);
  cancelResendTimer();
}

void AuthFlow::goToStep(AuthStep step) {
  set_step(step);
  set_error(std::nullopt);
}

void AuthFlow::goBackToStep(AuthStep step) { (void)leave_for(step); }

// Refuses while complete_session() records consent: the session is installed by then and finish()
// is about to announce it. On false nothing has changed, and the caller must leave its fields
// alone.
bool AuthFlow::leave_for(AuthStep step) {
  if (completing_session_) return false;
  abandon_flow();
  goToStep(step);
  return true;
}

void AuthFlow::cancelPasswordReset() {
  if (!leave_for(AuthStep::Email)) return;
  // Without the tokens resetPassword() sends the user back to the Email step, so a new reset has
  // to begin with a new code.
  wipe_reset_tokens();
  clear_text(new_password_, &AuthFlow::newPasswordChanged);
  clear_text(otp_code_, &AuthFlow::otpCodeChanged);
}

// Does not ask leave_for(), so it also runs while a session is being completed. It wipes the
// secrets but does not itself reset the step or the address.
void AuthFlow::close() {
  cancelResendTimer();
  abandon_flow();
  wipe_reset_tokens();
  clear_text(password_, &AuthFlow::passwordChanged);
  clear_text(confirm_password_, &AuthFlow::confirmPasswordChanged);
  clear_text(new_password_, &AuthFlow::newPasswordChanged);
  clear_text(otp_code_, &AuthFlow::otpCodeChanged);
}

// ---- the countdown

void AuthFlow::start_resend_cooldown() {
  // Stops an earlier countdown first, so two timers do not count at once. This also sets the count
  // to 0, hence the new count comes after it.
  cancelResendTimer();
  set_cooldown(resend_seconds);
  // The monotonic clock is not moved by changes to the system time.
  resend_deadline_ = clock_.monotonic_now() + std::chrono::seconds(resend_seconds);
  resend_timer_ = timers_.start_repeating(std::chrono::seconds(1), [this] { tick_cooldown(); });
}

void AuthFlow::tick_cooldown() {
  // Read off the clock, so a late tick does not stretch the minute; rounded,
  // so an early one does not show the same second twice.
  const auto left = std::chrono::duration<double>(resend_deadline_ - clock_.monotonic_now()).count();
  // With 60 shown, a late tick at 57.6 s left gives 58. An early one at 59.6 s rounds to 60 and is
  // held to 59, so the number falls with each tick. The inner max keeps the upper bound from going
  // below 0, as std::clamp requires.
  const int seconds = std::clamp(static_cast<int>(std::lround(left)), 0, std::max(0, resend_cooldown_ - 1));
  set_cooldown(seconds);
  if (seconds == 0) {
    timers_.cancel(resend_timer_);
    resend_timer_ = {};
  }
}

void AuthFlow::cancelResendTimer() {
  // Also called when no countdown runs, so cancel() is then given an empty id.
  timers_.cancel(resend_timer_);
  resend_timer_ = {};
  set_cooldown(0);
}

// ---- requests

std::optional<std::uint64_t> AuthFlow::launch() {
  // The callers check is_loading_ just before, which is why they dereference the result without a
  // test. A new caller has to do the same.
  if (is_loading_) return std::nullopt;
  set_loading(true);
  set_error(std::nullopt);
  // The new number marks this request; its coroutine hands it back to abandoned() after the await.
  return ++generation_;
}

void AuthFlow::sendCode() {
  if (!isEmailValid() || is_loading_) return;
  const auto generation = launch();
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle. The address is copied out, so later typing does not alter the request.
  run_send(*generation, email_.toStdString(), is_signup_ ? "signup" : "login", AuthStep::Otp);
}

void AuthFlow::sendResetCode() {
  if (!isEmailValid() || is_loading_) return;
  const auto generation = launch();
  run_send(*generation, email_.toStdString(), "password_reset", AuthStep::ForgotPasswordVerify);
}

void AuthFlow::verifyCode() {
  if (!CodeFilter::is_complete(otp_code_) || is_loading_) return;
  const auto generation = launch();
  if (is_signup_) {
    // The password travels with the code, because this call creates the account.
    run_verify_signup(*generation, email_.toStdString(), secret_of(otp_code_), secret_of(password_));
  } else {
    run_verify_login(*generation, email_.toStdString(), secret_of(otp_code_));
  }
}

void AuthFlow::verifyResetCode() {
  if (!CodeFilter::is_complete(otp_code_) || is_loading_) return;
  const auto generation = launch();
  run_verify_reset(*generation, email_.toStdString(), secret_of(otp_code_));
}

void AuthFlow::signInWithPassword() {
  if (password_.isEmpty() || is_loading_) return;
  const auto generation = launch();
  run_sign_in(*generation, email_.toStdString(), secret_of(password_));
}

void AuthFlow::resetPassword() {
  if (!PasswordRule::is_long_enough(new_password_) || is_loading_) return;
  // Both tokens come from run_verify_reset(). With either missing there is nothing to authorise
  // the change, so the user starts over from the Email step.
  if (!reset_access_token_ || !reset_refresh_token_) {
    set_error(session_expired_text);
    set_step(AuthStep::Email);
    return;
  }
  const auto generation = launch();
  // The tokens are passed as copies. The members stay until finish() wipes them, so after a failed
  // update the user can submit again without a new code.
  run_reset(*generation, *reset_access_token_, *reset_refresh_token_, secret_of(new_password_));
}

// The parameters are taken by value so they live in the coroutine frame across the await; a
// reference to a member could change or dangle.
QCoro::Task<void> AuthFlow::run_send(std::uint64_t generation, std::string email, std::string type, AuthStep target) {
  const QPointer<AuthFlow> self(this);
  const AuthResult<void> sent = co_await backend_.send_otp(std::move(email), std::move(type));
  // The null test has to come first, as abandoned() already uses members. The same order holds
  // after the other awaits.
  if (self.isNull() || abandoned(generation)) co_return;
  if (!sent) {
    handle_error(sent.error());
    co_return;
  }
  set_loading(false);
  start_resend_cooldown();
  set_step(target);
}

QCoro::Task<void> AuthFlow::run_verify_login(std::uint64_t generation, std::string email, SecretString code) {
  const QPointer<AuthFlow> self(this);
  const AuthResult<void> verified = co_await backend_.verify_login_otp(std::move(email), std::move(code));
  if (self.isNull()) co_return;
  // No abandoned() test before this: end_session_request() must see a success even from a flow the
  // user gave up.
  co_await end_session_request(generation, verified, Ending::code_sign_in, &AuthFlow::handle_verification_error);
}

QCoro::Task<void> AuthFlow::run_verify_signup(std::uint64_t generation, std::string email, SecretString code,
                                              SecretString password) {
  const QPointer<AuthFlow> self(this);
  const AuthResult<void> verified =
      co_await backend_.verify_signup(std::move(email), std::move(code), std::move(password));
  // Sign-up installs no session, so the result of a given-up flow can be dropped here, success
  // included.
  if (self.isNull() || abandoned(generation)) co_return;
  if (!verified) {
    handle_verification_error(verified.error());
    co_return;
  }
  complete_signup();
}

QCoro::Task<void> AuthFlow::run_verify_reset(std::uint64_t generation, std::string email, SecretString code) {
  const QPointer<AuthFlow> self(this);
  AuthResult<services::PasswordResetTokens> verified =
      co_await backend_.verify_password_reset_otp(std::move(email), std::move(code));
  // An abandoned flow's tokens go out of scope here, wiped.
  if (self.isNull() || abandoned(generation)) co_return;
  if (!verified) {
    handle_verification_error(verified.error());
    co_return;
  }
  set_loading(false);
  // The code has served its purpose, so its resend countdown ends with the step.
  cancelResendTimer();
  reset_access_token_ = std::move(verified->access_token);
  reset_refresh_token_ = std::move(verified->refresh_token);
  set_step(AuthStep::ForgotPasswordNewPassword);
}

QCoro::Task<void> AuthFlow::run_sign_in(std::uint64_t generation, std::string email, SecretString password) {
  const QPointer<AuthFlow> self(this);
  const AuthResult<void> signed_in = co_await backend_.sign_in(std::move(email), std::move(password));
  if (self.isNull()) co_return;
  co_await end_session_request(generation, signed_in, Ending::password_sign_in, &AuthFlow::handle_error);
}

QCoro::Task<void> AuthFlow::run_reset(std::uint64_t generation, SecretString access_token, SecretString refresh_token,
                                      SecretString new_password) {
  const QPointer<AuthFlow> self(this);
  // The access token is copied here because set_session() below needs it again.
  const AuthResult<void> updated = co_await backend_.update_password(access_token, std::move(new_password));
  // A flow given up at this point has its password changed but installs no session.
  if (self.isNull() || abandoned(generation)) co_return;
  if (!updated) {
    handle_error(updated.error());
    co_return;
  }
  const AuthResult<void> session = co_await backend_.set_session(std::move(access_token), std::move(refresh_token));
  if (self.isNull()) co_return;
  co_await end_session_request(generation, session, Ending::password_reset, &AuthFlow::handle_error);
}

// More than a question: for a given-up request it also lowers the loading flag. Were the flag
// still up from that request, launch() would turn down the next one.
bool AuthFlow::abandoned(std::uint64_t generation) {
  if (is_current(generation)) return false;
  set_loading(false);
  return true;
}

// `result` is a reference into the frame of the calling coroutine, which awaits this one and so
// keeps it alive.
QCoro::Task<void> AuthFlow::end_session_request(std::uint64_t generation, const AuthResult<void>& result, Ending ending,
                                                void (AuthFlow::*on_failure)(const services::CloudFailure&)) {
  // Checked before the generation, because the client is signed in whatever the user did
  // meanwhile. Only a failure of a given-up request is dropped.
  if (result) {
    co_await complete_session(ending);
    co_return;
  }
  if (abandoned(generation)) co_return;
  (this->*on_failure)(result.error());
}

QCoro::Task<void> AuthFlow::complete_session(Ending ending) {
  const QPointer<AuthFlow> self(this);
  set_completing_session(true);
  // True for an acceptance from this session or for a debt left by an earlier run. Otherwise no
  // consent request is made.
  if (tos_accepted_this_session_ || consent_pending()) {
    // Owed until both rows are on record, so a failure is retried later.
    set_consent_pending(true);
    const bool recorded = co_await record_consents();
    if (self.isNull()) co_return;
    if (recorded) set_consent_pending(false);
  }
  set_completing_session(false);
  // Reached whether or not the consents were recorded: a failed record does not hold up the
  // sign-in, it just stays owed.
  finish(ending);
}

QCoro::Task<bool> AuthFlow::record_consents() {
  const QPointer<AuthFlow> self(this);
  const AuthResult<void> terms =
      co_await backend_.record_consent(services::ConsentType::tos, std::string(services::tos_version));
  // A failure here skips the second row. A retry sends both again, which does no harm, since a row
  // already there counts as recorded.
  if (self.isNull() || !terms) co_return false;
  const AuthResult<void> privacy = co_await backend_.record_consent(services::ConsentType::privacy_policy,
                                                                    std::string(services::privacy_policy_version));
  if (self.isNull()) co_return false;
  co_return privacy.has_value();
}

void AuthFlow::retryPendingConsents() {
  // One retry at a time, and none unless something is owed. The retry leaves the loading flag and
  // the error text alone, so the screen does not show it.
  if (consent_retry_running_ || !consent_pending()) return;
  run_retry_consents();
}

QCoro::Task<void> AuthFlow::run_retry_consents() {
  const QPointer<AuthFlow> self(this);
  consent_retry_running_ = true;
  const bool recorded = co_await record_consents();
  // If the flow is gone, so is the running flag, and the debt stays in the settings.
  if (self.isNull()) co_return;
  consent_retry_running_ = false;
  if (recorded) set_consent_pending(false);
}

// ---- endings

void AuthFlow::finish(Ending ending) {
  set_loading(false);
  if (ending == Ending::code_sign_in) cancelResendTimer();
  if (ending == Ending::password_reset) {
    wipe_reset_tokens();
    clear_text(new_password_, &AuthFlow::newPasswordChanged);
  }
  // The password is spent once it signed in.
  if (ending == Ending::password_sign_in) clear_text(password_, &AuthFlow::passwordChanged);
  if (tos_accepted_this_session_) write_tos_flag();
  // Comes last, when the fields are settled. Nothing after it touches a member, neither here nor
  // in the coroutines waiting on complete_session().
  emit authenticated();
}

// The account exists but nobody is signed in, so this ends at LoginPassword without emitting
// authenticated(). The address stays, the password has to be typed again.
void AuthFlow::complete_signup() {
  set_loading(false);
  if (tos_accepted_this_session_) write_tos_flag();
  // The notice uses the error text's place; set_step() below leaves it there.
  set_error(account_created_notice);
  set_signup(false);
  set_use_password_login(true);
  clear_text(otp_code_, &AuthFlow::otpCodeChanged);
  clear_text(password_, &AuthFlow::passwordChanged);
  clear_text(confirm_password_, &AuthFlow::confirmPasswordChanged);
  set_step(AuthStep::LoginPassword);
}

void AuthFlow::handle_error(const services::CloudFailure& failure) {
  set_loading(false);
  set_error(kit::qt_text(failure.localized_description));
}

void AuthFlow::handle_verification_error(const services::CloudFailure& failure) {
  set_loading(false);
  set_error(kit::qt_text(failure.localized_description));
  // The user has to type a new code in any case, so the refused one is cleared even when the step
  // stays.
  clear_text(otp_code_, &AuthFlow::otpCodeChanged);
  if (!failure.app_error) return;
  const models::MarblewickError& error = *failure.app_error;
  // An unknown account or too many tries cannot be mended by another code, so both lead back to
  // the Email step. An authentication failure with other wording keeps the code step, and so does
  // a failure without an app_error.
  const bool back_to_email =
      error.kind == models::MarblewickErrorKind::notFound ||
      (error.kind == models::MarblewickErrorKind::authentication && auth_flow_detail::mentions_too_many(error.payload));
  if (!back_to_email) return;
  set_step(AuthStep::Email);
  cancelResendTimer();
}

}  // namespace mw::views::auth
