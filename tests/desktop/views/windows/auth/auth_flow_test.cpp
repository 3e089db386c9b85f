// The sign-in screen's controller over a backend the test answers by hand
// and a clock it moves: launches, the countdown, the endings, abandoned
// flows, the reset tokens and the consent rows.

#include "desktop/views/windows/auth/auth_flow.hpp"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/kit/qt_text.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/windows/auth/fake_auth_backend.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::auth_flow_tests {

using views::auth::AuthFlow;
using views::auth::AuthSettings;
using Step = views::auth::AuthFlow::AuthStep;
using models::MarblewickError;
using models::MarblewickErrorKind;
using namespace std::chrono_literals;

const QString address = QStringLiteral("Ann.Lee@Example.com");

AuthSettings deployment() {
  return AuthSettings{QStringLiteral("https://marblewick.app/infopages/terms"),
                      QStringLiteral("https://marblewick.app/infopages/privacy"), QString()};
}

services::PasswordResetTokens reset_tokens() {
  return services::PasswordResetTokens{SecretString(std::string("reset-access")),
                                       SecretString(std::string("reset-refresh"))};
}

class AuthFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    settings_ = std::make_unique<QSettings>(dir_.filePath("settings.ini"), QSettings::IniFormat);
    flow_ = make_flow();
  }

  std::unique_ptr<AuthFlow> make_flow() {
    return std::make_unique<AuthFlow>(backend_, timers_, clock_, settings_.get(), deployment());
  }

  void accept_terms_on_device() { settings_->setValue(AuthFlow::tos_accepted_key, true); }

  // Step `otp` for `address`, the code sent and the countdown started.
  void reach_code_step(AuthFlow& flow) {
    flow.setEmail(address);
    flow.continueFromEmailStep();
    ASSERT_EQ(backend_.send_calls.waiting(), 1U);
    backend_.send_calls.answer({});
    ASSERT_EQ(flow.step(), Step::Otp);
  }

  // Step `forgotPasswordNewPassword` with the reset's tokens held.
  void reach_new_password_step() {
    flow_->setEmail(address);
    flow_->goToStep(Step::ForgotPasswordEmail);
    flow_->sendResetCode();
    backend_.send_calls.answer({});
    ASSERT_EQ(flow_->step(), Step::ForgotPasswordVerify);
    flow_->handleCodeChange(QStringLiteral("654321"));
    ASSERT_EQ(backend_.verify_reset_calls.waiting(), 1U);
    backend_.verify_reset_calls.answer(reset_tokens());
    ASSERT_EQ(flow_->step(), Step::ForgotPasswordNewPassword);
    ASSERT_TRUE(flow_->holdsResetTokens());
  }

  QTemporaryDir dir_;
  std::unique_ptr<QSettings> settings_;
  ManualClock clock_;
  ManualViewTimers timers_{clock_};
  FakeAuthBackend backend_;
  std::unique_ptr<AuthFlow> flow_;
};

TEST_F(AuthFlowTest, StartsOnTheEmailStepSigningInByCode) {
  EXPECT_EQ(flow_->step(), Step::Email);
  EXPECT_EQ(flow_->subtitle(), QStringLiteral("Sign in to continue"));
  EXPECT_FALSE(flow_->isSignup());
  EXPECT_FALSE(flow_->usePasswordLogin());
  EXPECT_FALSE(flow_->isLoading());
  EXPECT_FALSE(flow_->hasError());
  EXPECT_EQ(flow_->resendCooldown(), 0);
  EXPECT_FALSE(flow_->hasAcceptedTerms());
}

TEST_F(AuthFlowTest, SendsTheCodeForTheAddressAsTyped) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  ASSERT_EQ(backend_.sent.size(), 1U);
  EXPECT_EQ(backend_.sent[0].email, address.toStdString());
  EXPECT_EQ(backend_.sent[0].type, "login");
  EXPECT_FALSE(flow_->isLoading());
  EXPECT_EQ(flow_->subtitle(), QStringLiteral("Check your email"));
}

TEST_F(AuthFlowTest, WithoutAcceptedTermsTheTermsStepComesBeforeTheCode) {
  flow_->setEmail(address);
  flow_->continueFromEmailStep();
  EXPECT_EQ(flow_->step(), Step::Tos);
  EXPECT_EQ(backend_.send_calls.waiting(), 0U);

  flow_->setTosAccepted(true);
  flow_->acceptTerms();
  EXPECT_EQ(backend_.send_calls.waiting(), 0U) << "both boxes are needed";

  flow_->setPrivacyAccepted(true);
  flow_->acceptTerms();
  EXPECT_TRUE(settings_->value(AuthFlow::tos_accepted_key).toBool());
  ASSERT_EQ(backend_.send_calls.waiting(), 1U);
  backend_.send_calls.answer({});
  EXPECT_EQ(flow_->step(), Step::Otp);
}

TEST_F(AuthFlowTest, OneVerificationStartsWhicheverTriggerComesFirst) {
  const struct Case {
    const char* name;
    std::function<void(AuthFlow&)> trigger;
  } cases[] = {
      {"sixth digit", [](AuthFlow& flow) { flow.handleCodeChange(QStringLiteral("123456")); }},
      {"Verify",
       [](AuthFlow& flow) {
         flow.setOtpCode(QStringLiteral("123456"));
         flow.verifyCode();
       }},
      {"Return",
       [](AuthFlow& flow) {
         flow.setOtpCode(QStringLiteral("123456"));
         flow.submitCode();
       }},
  };
  accept_terms_on_device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAuthBackend backend;
    AuthFlow flow(backend, timers_, clock_, settings_.get(), deployment());
    flow.setEmail(address);
    flow.continueFromEmailStep();
    backend.send_calls.answer({});
    QSignalSpy signed_in(&flow, &AuthFlow::authenticated);

    flow.handleCodeChange(QStringLiteral("12345"));
    flow.submitCode();
    flow.verifyCode();
    EXPECT_EQ(backend.verify_login_calls.waiting(), 0U) << "five digits start nothing";
    flow.setOtpCode(QString());

    c.trigger(flow);
    EXPECT_TRUE(flow.isLoading());
    flow.verifyCode();
    flow.submitCode();
    flow.handleCodeChange(QStringLiteral("123456"));
    ASSERT_EQ(backend.verify_login_calls.waiting(), 1U);
    ASSERT_EQ(backend.verified.size(), 1U);
    EXPECT_EQ(backend.verified[0].second, "123456");

    backend.verify_login_calls.answer({});
    EXPECT_FALSE(flow.isLoading());
    EXPECT_EQ(signed_in.count(), 1);
    EXPECT_EQ(flow.step(), Step::Otp) << "the caller replaces the screen";
  }
}

TEST_F(AuthFlowTest, PastedSeparatorsAndExtraDigitsLeaveSixDigitsAndOneVerification) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  QSignalSpy code_changes(flow_.get(), &AuthFlow::otpCodeChanged);
  flow_->handleCodeChange(QStringLiteral("12-34 5678"));
  EXPECT_EQ(flow_->otpCode(), QStringLiteral("123456"));
  EXPECT_GE(code_changes.count(), 1);
  EXPECT_EQ(backend_.verify_login_calls.waiting(), 1U);
}

TEST_F(AuthFlowTest, TheResendCountdownRunsFromSixtyToZeroAndAResendRestartsIt) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  EXPECT_EQ(flow_->resendCooldown(), 60);

  timers_.advance(1s);
  EXPECT_EQ(flow_->resendCooldown(), 59);
  flow_->resendCode();
  EXPECT_EQ(backend_.send_calls.waiting(), 0U) << "no resend while seconds remain";

  timers_.advance(58s);
  EXPECT_EQ(flow_->resendCooldown(), 1);
  timers_.advance(1s);
  EXPECT_EQ(flow_->resendCooldown(), 0);
  timers_.advance(10s);
  EXPECT_EQ(flow_->resendCooldown(), 0) << "never below zero";
  EXPECT_EQ(timers_.active_count(), 0U);

  flow_->resendCode();
  ASSERT_EQ(backend_.send_calls.waiting(), 1U);
  backend_.send_calls.answer({});
  EXPECT_EQ(flow_->resendCooldown(), 60);
  EXPECT_EQ(flow_->step(), Step::Otp);
  timers_.advance(1s);
  EXPECT_EQ(flow_->resendCooldown(), 59);
}

TEST_F(AuthFlowTest, AFailedResendLeavesTheStepTheCodeAndTheCountdown) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  timers_.advance(60s);
  flow_->setOtpCode(QStringLiteral("12"));
  flow_->resendCode();
  backend_.send_calls.fail(MarblewickError{MarblewickErrorKind::network, "The connection was lost."});
  EXPECT_EQ(flow_->step(), Step::Otp);
  EXPECT_EQ(flow_->otpCode(), QStringLiteral("12"));
  EXPECT_EQ(flow_->resendCooldown(), 0);
  EXPECT_EQ(flow_->error(), QStringLiteral("Network error: The connection was lost."));
  EXPECT_FALSE(flow_->isLoading());
}

TEST_F(AuthFlowTest, AFailedVerificationEmptiesTheCodeAndSomeReturnToTheEmailStep) {
  const struct Case {
    const char* name;
    MarblewickError error;
    Step step_after;
  } cases[] = {
      {"no account", {MarblewickErrorKind::notFound, "No account found with this email."}, Step::Email},
      {"too many attempts",
       {MarblewickErrorKind::authentication, "Too many failed attempts. Please request a new verification code."},
       Step::Email},
      {"wrong code", {MarblewickErrorKind::authentication, "Invalid verification code. Please try again."}, Step::Otp},
      {"too many, but not an authentication failure",
       {MarblewickErrorKind::validation, "Too many characters"},
       Step::Otp},
  };
  accept_terms_on_device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAuthBackend backend;
    AuthFlow flow(backend, timers_, clock_, settings_.get(), deployment());
    flow.setEmail(address);
    flow.continueFromEmailStep();
    backend.send_calls.answer({});
    timers_.advance(5s);
    flow.handleCodeChange(QStringLiteral("123456"));
    backend.verify_login_calls.fail(c.error);

    EXPECT_EQ(flow.step(), c.step_after);
    EXPECT_EQ(flow.error(), kit::qt_text(c.error.description()));
    EXPECT_TRUE(flow.otpCode().isEmpty());
    EXPECT_FALSE(flow.isLoading());
    EXPECT_EQ(flow.resendCooldown(), c.step_after == Step::Email ? 0 : 55);
    EXPECT_EQ(flow.email(), address);
    flow.close();
  }
}

TEST_F(AuthFlowTest, ASignUpEndsOnThePasswordStepWithTheAccountCreatedNotice) {
  accept_terms_on_device();
  flow_->switchToSignUp();
  EXPECT_EQ(flow_->subtitle(), QStringLiteral("Create your account"));
  flow_->setEmail(address);
  flow_->continueFromEmailStep();
  EXPECT_EQ(flow_->step(), Step::Password);
  flow_->setPassword(QStringLiteral("correct horse battery"));
  flow_->setConfirmPassword(QStringLiteral("correct horse battery"));
  flow_->sendCode();
  ASSERT_EQ(backend_.send_calls.waiting(), 1U);
  EXPECT_EQ(backend_.sent.back().type, "signup");
  backend_.send_calls.answer({});
  ASSERT_EQ(flow_->step(), Step::Otp);

  QSignalSpy signed_in(flow_.get(), &AuthFlow::authenticated);
  flow_->handleCodeChange(QStringLiteral("246810"));
  ASSERT_EQ(backend_.verify_signup_calls.waiting(), 1U);
  EXPECT_EQ(backend_.sign_in_passwords.back(), "correct horse battery");
  backend_.verify_signup_calls.answer({});

  EXPECT_EQ(flow_->step(), Step::LoginPassword);
  EXPECT_EQ(flow_->error(), QStringLiteral("Account created. Sign in with your email and password."));
  EXPECT_TRUE(flow_->isSuccessNotice());
  EXPECT_FALSE(flow_->isSignup());
  EXPECT_TRUE(flow_->usePasswordLogin());
  EXPECT_EQ(flow_->email(), address);
  EXPECT_TRUE(flow_->password().isEmpty());
  EXPECT_TRUE(flow_->confirmPassword().isEmpty());
  EXPECT_TRUE(flow_->otpCode().isEmpty());
  EXPECT_EQ(signed_in.count(), 0) << "nobody is signed in by a sign-up";
}

TEST_F(AuthFlowTest, ANoticeThatDiffersInAnyCharacterIsAnError) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  flow_->handleCodeChange(QStringLiteral("123456"));
  backend_.verify_login_calls.fail(
      MarblewickError{MarblewickErrorKind::authentication, "Account created. Sign in with your email and password."});
  EXPECT_TRUE(flow_->hasError());
  EXPECT_FALSE(flow_->isSuccessNotice());
}

TEST_F(AuthFlowTest, ANewPasswordWithoutTheResetTokensSendsTheUserBackToTheStart) {
  flow_->setEmail(address);
  flow_->goToStep(Step::ForgotPasswordNewPassword);
  flow_->setNewPassword(QStringLiteral("eleven char"));
  flow_->resetPassword();
  EXPECT_FALSE(flow_->hasError()) << "too short: nothing happens";
  EXPECT_EQ(flow_->step(), Step::ForgotPasswordNewPassword);

  flow_->setNewPassword(QStringLiteral("twelve chars"));
  flow_->resetPassword();
  EXPECT_EQ(flow_->error(), QStringLiteral("Session expired. Please start over."));
  EXPECT_EQ(flow_->step(), Step::Email);
  EXPECT_FALSE(flow_->isLoading());
  EXPECT_TRUE(backend_.updated_passwords.empty());
}

TEST_F(AuthFlowTest, ANewPasswordIsCountedAsAPersonCountsIt) {
  reach_new_password_step();
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  QString eleven;
  for (int i = 0; i < 11; ++i) eleven += emoji;
  flow_->setNewPassword(eleven);
  EXPECT_EQ(flow_->newPasswordHint(), AuthFlow::LengthHint::TooShort) << "22 code units, 11 characters";
  flow_->submitNewPassword();
  flow_->resetPassword();
  EXPECT_EQ(backend_.update_password_calls.waiting(), 0U);
  EXPECT_EQ(flow_->step(), Step::ForgotPasswordNewPassword);

  flow_->setNewPassword(eleven + emoji);
  EXPECT_EQ(flow_->newPasswordHint(), AuthFlow::LengthHint::LongEnough);
  flow_->submitNewPassword();
  EXPECT_EQ(backend_.update_password_calls.waiting(), 1U);
  flow_->submitNewPassword();
  EXPECT_EQ(backend_.update_password_calls.waiting(), 1U) << "Return while it runs starts nothing";
}

TEST_F(AuthFlowTest, TheWaysBackOfThePasswordStepsClearWhatTheyLeaveBehind) {
  struct Case {
    const char* name;
    Step from;
    std::function<void(AuthFlow&)> action;
    Step to;
    bool password_kept;
    bool confirmation_kept;
    bool code_kept;
    bool countdown_kept;
  } const cases[] = {
      {"use a different address from the password", Step::Password,
       [](AuthFlow& f) { f.useDifferentEmailFromPassword(); }, Step::Email, false, false, true, true},
      {"go back from the confirmation", Step::ConfirmPassword, [](AuthFlow& f) { f.backToPasswordStep(); },
       Step::Password, true, false, true, true},
      {"use a different address from the password sign-in", Step::LoginPassword,
       [](AuthFlow& f) { f.leaveLoginPassword(Step::Email); }, Step::Email, false, true, true, true},
      {"forgot the password", Step::LoginPassword, [](AuthFlow& f) { f.leaveLoginPassword(Step::ForgotPasswordEmail); },
       Step::ForgotPasswordEmail, false, true, true, true},
      {"back to sign in from the reset address", Step::ForgotPasswordEmail, [](AuthFlow& f) { f.returnToSignIn(); },
       Step::Email, true, true, false, true},
      {"cancel the reset code", Step::ForgotPasswordVerify, [](AuthFlow& f) { f.cancelResetVerification(); },
       Step::Email, true, true, false, false},
  };
  accept_terms_on_device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAuthBackend backend;
    AuthFlow flow(backend, timers_, clock_, settings_.get(), deployment());
    flow.setEmail(address);
    // A countdown running, a code, both passwords and a message.
    flow.sendCode();
    backend.send_calls.fail(MarblewickError{MarblewickErrorKind::network, "no route"});
    flow.sendCode();
    backend.send_calls.answer({});
    ASSERT_EQ(flow.resendCooldown(), AuthFlow::resend_seconds);
    flow.setOtpCode(QStringLiteral("12"));
    flow.setPassword(QStringLiteral("a long password here"));
    flow.setConfirmPassword(QStringLiteral("a long password"));
    flow.goToStep(c.from);
    flow.sendResetCode();
    backend.send_calls.fail(MarblewickError{MarblewickErrorKind::network, "no route"});
    ASSERT_TRUE(flow.hasError());

    c.action(flow);
    EXPECT_EQ(flow.step(), c.to);
    EXPECT_FALSE(flow.hasError());
    EXPECT_EQ(flow.email(), address);
    EXPECT_EQ(flow.password().isEmpty(), !c.password_kept);
    EXPECT_EQ(flow.confirmPassword().isEmpty(), !c.confirmation_kept);
    EXPECT_EQ(flow.otpCode().isEmpty(), !c.code_kept);
    EXPECT_EQ(flow.resendCooldown() > 0, c.countdown_kept);
    flow.close();
  }
}

TEST_F(AuthFlowTest, TheConfirmationNeedsTheSamePasswordThenTheTermsOrTheCode) {
  flow_->switchToSignUp();
  flow_->setEmail(address);
  flow_->continueFromEmailStep();
  ASSERT_EQ(flow_->step(), Step::Password);
  flow_->setPassword(QStringLiteral("eleven char"));
  flow_->continueFromPassword();
  EXPECT_EQ(flow_->step(), Step::Password) << "eleven characters";
  flow_->setPassword(QStringLiteral("caf\u00e9 au lait!"));
  flow_->continueFromPassword();
  ASSERT_EQ(flow_->step(), Step::ConfirmPassword);

  QSignalSpy match(flow_.get(), &AuthFlow::passwordsMatchChanged);
  EXPECT_FALSE(flow_->showsPasswordMismatch()) << "nothing typed yet";
  flow_->setConfirmPassword(QStringLiteral("caf"));
  EXPECT_TRUE(flow_->showsPasswordMismatch());
  flow_->continueFromConfirmPassword();
  EXPECT_EQ(flow_->step(), Step::ConfirmPassword);
  flow_->setConfirmPassword(QStringLiteral("cafe\u0301 au lait!"));
  EXPECT_TRUE(flow_->passwordsMatch()) << "the same text, decomposed";
  EXPECT_FALSE(flow_->showsPasswordMismatch());
  EXPECT_GE(match.count(), 2);

  flow_->continueFromConfirmPassword();
  EXPECT_EQ(flow_->step(), Step::Tos) << "the terms not yet accepted";
  EXPECT_FALSE(flow_->confirmPassword().isEmpty());
  EXPECT_TRUE(backend_.sent.empty());

  accept_terms_on_device();
  flow_->goToStep(Step::ConfirmPassword);
  flow_->continueFromConfirmPassword();
  ASSERT_EQ(backend_.sent.size(), 1U);
  EXPECT_EQ(backend_.sent.back().type, "signup");
  flow_->continueFromConfirmPassword();
  EXPECT_EQ(backend_.sent.size(), 1U) << "one request at a time";
}

TEST_F(AuthFlowTest, ReturnSignsInWithAnyPasswordButAnEmptyOne) {
  accept_terms_on_device();
  flow_->setEmail(address);
  flow_->togglePasswordLogin();
  flow_->continueFromEmailStep();
  ASSERT_EQ(flow_->step(), Step::LoginPassword);
  flow_->submitPassword();
  EXPECT_TRUE(backend_.sign_in_passwords.empty());
  flow_->setPassword(QStringLiteral("   "));
  flow_->submitPassword();
  ASSERT_EQ(backend_.sign_in_passwords.size(), 1U);
  EXPECT_EQ(backend_.sign_in_passwords.back(), "   ") << "sent as typed";
}

TEST_F(AuthFlowTest, TheResetAddressIsCheckedBeforeACodeIsAsked) {
  flow_->goToStep(Step::ForgotPasswordEmail);
  flow_->setEmail(QStringLiteral("ann@example"));
  flow_->submitResetEmail();
  EXPECT_TRUE(backend_.sent.empty());
  flow_->setEmail(address);
  flow_->submitResetEmail();
  ASSERT_EQ(backend_.sent.size(), 1U);
  EXPECT_EQ(backend_.sent.back().type, "password_reset");
}

TEST_F(AuthFlowTest, AResetSignsInWithTheTokensAndThenForgetsThem) {
  reach_new_password_step();
  EXPECT_EQ(flow_->resendCooldown(), 0) << "a verified reset code stops the countdown";
  QSignalSpy signed_in(flow_.get(), &AuthFlow::authenticated);
  flow_->setNewPassword(QStringLiteral("a new long password"));
  flow_->resetPassword();
  ASSERT_EQ(backend_.update_password_calls.waiting(), 1U);
  EXPECT_EQ(backend_.updated_passwords.back(), "a new long password");
  backend_.update_password_calls.answer({});
  ASSERT_EQ(backend_.set_session_calls.waiting(), 1U);
  EXPECT_EQ(backend_.sessions.back(), std::make_pair(std::string("reset-access"), std::string("reset-refresh")));
  backend_.set_session_calls.answer({});

  EXPECT_EQ(signed_in.count(), 1);
  EXPECT_FALSE(flow_->holdsResetTokens());
  EXPECT_TRUE(flow_->newPassword().isEmpty());
  EXPECT_FALSE(flow_->isLoading());
}

TEST_F(AuthFlowTest, AFailedResetKeepsTheTokensForAnotherTry) {
  reach_new_password_step();
  flow_->setNewPassword(QStringLiteral("a new long password"));
  flow_->resetPassword();
  backend_.update_password_calls.fail(MarblewickError{MarblewickErrorKind::network, "The connection was lost."});
  EXPECT_TRUE(flow_->holdsResetTokens());
  EXPECT_EQ(flow_->newPassword(), QStringLiteral("a new long password"));
  EXPECT_EQ(flow_->step(), Step::ForgotPasswordNewPassword);
  flow_->resetPassword();
  EXPECT_EQ(backend_.update_password_calls.waiting(), 1U);
}

TEST_F(AuthFlowTest, CancellingOrClosingForgetsTheResetTokens) {
  const struct Case {
    const char* name;
    std::function<void(AuthFlow&)> leave;
  } cases[] = {
      {"cancel", [](AuthFlow& flow) { flow.cancelPasswordReset(); }},
      {"close", [](AuthFlow& flow) { flow.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flow_ = make_flow();
    reach_new_password_step();
    flow_->setNewPassword(QStringLiteral("a new long password"));
    c.leave(*flow_);
    EXPECT_FALSE(flow_->holdsResetTokens());
    EXPECT_TRUE(flow_->newPassword().isEmpty());
    EXPECT_TRUE(flow_->otpCode().isEmpty());

    flow_->goToStep(Step::ForgotPasswordNewPassword);
    flow_->setNewPassword(QStringLiteral("a new long password"));
    flow_->resetPassword();
    EXPECT_EQ(flow_->error(), QStringLiteral("Session expired. Please start over."));
    EXPECT_EQ(backend_.update_password_calls.waiting(), 0U);
  }
  flow_->cancelPasswordReset();
  EXPECT_EQ(flow_->step(), Step::Email);
}

TEST_F(AuthFlowTest, AnAbandonedFlowsLateEndingOnlyClearsLoading) {
  const struct Case {
    const char* name;
    std::function<void(AuthFlow&)> abandon;
    bool succeeds;
  } cases[] = {
      {"address changed, send succeeds", [](AuthFlow& flow) { flow.setEmail(QStringLiteral("bo@example.com")); }, true},
      {"switched to sign-up, send succeeds", [](AuthFlow& flow) { flow.switchToSignUp(); }, true},
      {"switched to password, send fails", [](AuthFlow& flow) { flow.togglePasswordLogin(); }, false},
      {"screen closed, send succeeds", [](AuthFlow& flow) { flow.close(); }, true},
  };
  accept_terms_on_device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAuthBackend backend;
    AuthFlow flow(backend, timers_, clock_, settings_.get(), deployment());
    flow.setEmail(address);
    flow.continueFromEmailStep();
    ASSERT_TRUE(flow.isLoading());
    c.abandon(flow);
    const Step step_before = flow.step();
    if (c.succeeds) {
      backend.send_calls.answer({});
    } else {
      backend.send_calls.fail(MarblewickError{MarblewickErrorKind::network, "The connection was lost."});
    }
    EXPECT_EQ(flow.step(), step_before);
    EXPECT_EQ(flow.resendCooldown(), 0);
    EXPECT_FALSE(flow.hasError());
    EXPECT_FALSE(flow.isLoading());
    EXPECT_EQ(timers_.active_count(), 0U);
  }
}

TEST_F(AuthFlowTest, AnAbandonedVerificationThatSignedInStillCompletes) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  QSignalSpy signed_in(flow_.get(), &AuthFlow::authenticated);
  flow_->handleCodeChange(QStringLiteral("123456"));
  flow_->useDifferentEmailFromCode();
  EXPECT_EQ(flow_->step(), Step::Email);
  EXPECT_EQ(flow_->resendCooldown(), 0);
  backend_.verify_login_calls.answer({});
  EXPECT_EQ(signed_in.count(), 1) << "the session exists";
  EXPECT_FALSE(flow_->isLoading());
}

TEST_F(AuthFlowTest, UsingADifferentEmailClearsTheCodeAndThePasswords) {
  accept_terms_on_device();
  flow_->switchToSignUp();
  flow_->setEmail(address);
  flow_->setPassword(QStringLiteral("correct horse battery"));
  flow_->setConfirmPassword(QStringLiteral("correct horse battery"));
  flow_->sendCode();
  backend_.send_calls.answer({});
  flow_->setOtpCode(QStringLiteral("12"));
  flow_->useDifferentEmailFromCode();
  EXPECT_EQ(flow_->step(), Step::Email);
  EXPECT_TRUE(flow_->otpCode().isEmpty());
  EXPECT_TRUE(flow_->password().isEmpty());
  EXPECT_TRUE(flow_->confirmPassword().isEmpty());
  EXPECT_EQ(flow_->resendCooldown(), 0);
  EXPECT_TRUE(flow_->isSignup());
  EXPECT_EQ(flow_->email(), address);
}

TEST_F(AuthFlowTest, AFailedConsentLeavesItOwedAndTheNextSignInRecordsBothRows) {
  flow_->setEmail(address);
  flow_->continueFromEmailStep();
  flow_->setTosAccepted(true);
  flow_->setPrivacyAccepted(true);
  flow_->acceptTerms();
  backend_.send_calls.answer({});
  QSignalSpy signed_in(flow_.get(), &AuthFlow::authenticated);
  flow_->handleCodeChange(QStringLiteral("123456"));
  backend_.verify_login_calls.answer({});

  ASSERT_EQ(backend_.consent_calls.waiting(), 1U);
  EXPECT_FALSE(flow_->canGoBack()) << "signed in: no way back while the ending runs";
  flow_->useDifferentEmailFromCode();
  EXPECT_EQ(flow_->step(), Step::Otp);
  backend_.consent_calls.fail(MarblewickError{MarblewickErrorKind::database, "insert refused"});

  EXPECT_EQ(signed_in.count(), 1) << "a consent failure does not stop the sign-in";
  EXPECT_TRUE(flow_->canGoBack());
  EXPECT_FALSE(flow_->hasError());
  EXPECT_TRUE(settings_->value(AuthFlow::tos_accepted_key).toBool());
  EXPECT_TRUE(settings_->value(AuthFlow::consent_pending_key).toBool());
  EXPECT_EQ(backend_.consents, std::vector<services::ConsentType>{services::ConsentType::tos});

  // The next screen: terms already accepted on the device, password sign-in.
  backend_.consents.clear();
  flow_ = make_flow();
  QSignalSpy signed_in_again(flow_.get(), &AuthFlow::authenticated);
  flow_->setEmail(address);
  flow_->togglePasswordLogin();
  flow_->continueFromEmailStep();
  ASSERT_EQ(flow_->step(), Step::LoginPassword);
  flow_->setPassword(QStringLiteral("correct horse battery"));
  flow_->signInWithPassword();
  backend_.sign_in_calls.answer({});
  ASSERT_EQ(backend_.consent_calls.waiting(), 1U);
  backend_.consent_calls.answer({});
  ASSERT_EQ(backend_.consent_calls.waiting(), 1U);
  backend_.consent_calls.answer({});

  EXPECT_EQ(backend_.consents,
            (std::vector<services::ConsentType>{services::ConsentType::tos, services::ConsentType::privacy_policy}));
  EXPECT_FALSE(settings_->contains(AuthFlow::consent_pending_key));
  EXPECT_EQ(signed_in_again.count(), 1);
}

TEST_F(AuthFlowTest, OwedConsentsAreRecordedAtStart) {
  settings_->setValue(AuthFlow::consent_pending_key, true);
  flow_->retryPendingConsents();
  flow_->retryPendingConsents();
  ASSERT_EQ(backend_.consent_calls.waiting(), 1U);
  backend_.consent_calls.answer({});
  backend_.consent_calls.answer({});
  EXPECT_EQ(backend_.consents,
            (std::vector<services::ConsentType>{services::ConsentType::tos, services::ConsentType::privacy_policy}));
  EXPECT_FALSE(settings_->contains(AuthFlow::consent_pending_key));
  flow_->retryPendingConsents();
  EXPECT_EQ(backend_.consent_calls.waiting(), 0U);
}

TEST_F(AuthFlowTest, WithoutAcceptanceOnThisScreenNoConsentIsRecordedNorTheFlagWritten) {
  flow_->setEmail(address);
  flow_->togglePasswordLogin();
  flow_->goToStep(Step::LoginPassword);
  flow_->setPassword(QStringLiteral("correct horse battery"));
  QSignalSpy signed_in(flow_.get(), &AuthFlow::authenticated);
  flow_->signInWithPassword();
  backend_.sign_in_calls.answer({});
  EXPECT_EQ(signed_in.count(), 1);
  EXPECT_TRUE(backend_.consents.empty());
  EXPECT_FALSE(settings_->contains(AuthFlow::tos_accepted_key));
}

TEST_F(AuthFlowTest, APasswordSignInLeavesTheCountdownRunningAndACodeSignInStopsIt) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  flow_->handleCodeChange(QStringLiteral("123456"));
  backend_.verify_login_calls.answer({});
  EXPECT_EQ(flow_->resendCooldown(), 0);

  flow_ = make_flow();
  reach_code_step(*flow_);
  flow_->goToStep(Step::LoginPassword);
  flow_->setPassword(QStringLiteral("correct horse battery"));
  flow_->signInWithPassword();
  backend_.sign_in_calls.answer({});
  EXPECT_EQ(flow_->resendCooldown(), 60);
}

TEST_F(AuthFlowTest, AFailedPasswordSignInKeepsThePasswordAndShowsTheReason) {
  flow_->setEmail(address);
  flow_->goToStep(Step::LoginPassword);
  flow_->signInWithPassword();
  EXPECT_FALSE(flow_->isLoading()) << "an empty password starts nothing";
  flow_->setPassword(QStringLiteral("wrong one"));
  flow_->signInWithPassword();
  backend_.sign_in_calls.fail(
      MarblewickError{MarblewickErrorKind::authentication, "Invalid email or password. Please try again."});
  EXPECT_EQ(flow_->error(), QStringLiteral("Authentication error: Invalid email or password. Please try again."));
  EXPECT_EQ(flow_->password(), QStringLiteral("wrong one"));
  EXPECT_EQ(flow_->step(), Step::LoginPassword);
}

TEST_F(AuthFlowTest, ClosingStopsTheCountdownAndEmptiesTheTypedSecrets) {
  accept_terms_on_device();
  reach_code_step(*flow_);
  flow_->setPassword(QStringLiteral("correct horse battery"));
  flow_->setOtpCode(QStringLiteral("12"));
  flow_->close();
  EXPECT_EQ(flow_->resendCooldown(), 0);
  EXPECT_EQ(timers_.active_count(), 0U);
  EXPECT_TRUE(flow_->password().isEmpty());
  EXPECT_TRUE(flow_->otpCode().isEmpty());
}

TEST_F(AuthFlowTest, AModeSwitchClearsTheBoxesAndTheAcceptanceButNotTheDeviceFlag) {
  const struct Case {
    const char* name;
    std::function<void(AuthFlow&)> switch_mode;
  } cases[] = {
      {"to sign-up", [](AuthFlow& flow) { flow.switchToSignUp(); }},
      {"to sign-in", [](AuthFlow& flow) { flow.switchToSignIn(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_->clear();
    AuthFlow flow(backend_, timers_, clock_, settings_.get(), deployment());
    flow.setTosAccepted(true);
    flow.setPrivacyAccepted(true);
    c.switch_mode(flow);
    EXPECT_FALSE(flow.tosAccepted());
    EXPECT_FALSE(flow.privacyAccepted());

    flow.setEmail(address);
    flow.setTosAccepted(true);
    flow.setPrivacyAccepted(true);
    flow.goToStep(Step::Tos);
    settings_->setValue(AuthFlow::tos_accepted_key, false);
    flow.acceptTerms();
    EXPECT_TRUE(flow.hasAcceptedTerms());
    settings_->setValue(AuthFlow::tos_accepted_key, false);
    c.switch_mode(flow);
    EXPECT_FALSE(flow.hasAcceptedTerms()) << "the acceptance on this screen is gone";
    flow.close();
  }
}

TEST_F(AuthFlowTest, TheReviewAddressAlwaysSignsInByPassword) {
  AuthSettings settings = deployment();
  settings.review_address = QStringLiteral("review@marblewick.app");
  accept_terms_on_device();
  AuthFlow flow(backend_, timers_, clock_, settings_.get(), settings);
  flow.setEmail(QStringLiteral("Review@Marblewick.app"));
  EXPECT_TRUE(flow.isReviewAccount());
  flow.continueFromEmailStep();
  EXPECT_TRUE(flow.usePasswordLogin());
  EXPECT_EQ(flow.step(), Step::LoginPassword);
  EXPECT_TRUE(backend_.sent.empty());
}

TEST(AuthLinks, OnlyHttpsAddressesAreOpened) {
  const struct Case {
    const char* value;
    bool openable;
  } cases[] = {
      {"https://marblewick.app/infopages/terms", true},
      {"http://marblewick.app/infopages/terms", false},
      {"file:///", false},
      {"", false},
      {"not a url", false},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"https://user:secret@marblewick.app/infopages/terms", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(views::auth::is_openable_link(QString::fromUtf8(c.value)), c.openable);
  }
}

TEST_F(AuthFlowTest, ABadTermsAddressShowsNoLink) {
  AuthSettings settings = deployment();
  settings.terms_of_service_url = QStringLiteral("file:///etc/passwd");
  AuthFlow flow(backend_, timers_, clock_, settings_.get(), settings);
  EXPECT_FALSE(flow.termsOfServiceLinkEnabled());
  EXPECT_TRUE(flow.termsOfServiceUrl().isEmpty());
  EXPECT_TRUE(flow.privacyPolicyLinkEnabled());
  EXPECT_EQ(flow.privacyPolicyUrl(), QUrl(QStringLiteral("https://marblewick.app/infopages/privacy")));
}

}  // namespace mw::test::auth_flow_tests
