// The sign-in screen's password flows over the real account services against
// the hosted backend's emulator: a sign-up that ends on the password sign-in,
// a forgotten password replaced by an e-mailed code, and the length a new
// password needs. Driven as the screen's QML drives it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/auth/auth_flow.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/desktop/views/windows/auth/cloud_flow_fixture.hpp"

namespace mw::test::auth_password_cloud_tests {

using auth_cloud::address;
using views::auth::AuthFlow;
using Step = views::auth::AuthFlow::AuthStep;
using Hint = views::auth::AuthFlow::LengthHint;

// The password the seeded account starts with. The reset test types it again after the change to
// see it refused.
const QString old_password = kit::qt_text(services::test_support::password);
const QString new_password = QStringLiteral("a brand new passphrase");

// Adds the password steps to the cloud fixture, whose emulator, client manager and settings store
// the helpers share. A test makes its flow, attaches a signal spy before the first request so that
// no signal is missed, then drives the flow and waits on conditions, since answers arrive through
// the event loop.
class PasswordCloudTest : public auth_cloud::CloudFlowTest {
 protected:
  // The seeded user, on a device that accepted the terms, signing in by
  // password.
  std::unique_ptr<AuthFlow> password_sign_in_flow() {
    // Without this key a flow stops at the terms step, as the sign-up test shows. It is written
    // before the flow is made, so it holds however early the flow reads its settings.
    settings_->setValue(AuthFlow::tos_accepted_key, true);
    auto flow = make_flow();
    flow->setEmail(address);
    // Makes continueFromEmailStep lead to the password step instead of e-mailing a code. It is a
    // toggle, so call it once on a fresh flow.
    flow->togglePasswordLogin();
    return flow;
  }

  // From the password sign-in through the e-mailed reset code to the new
  // password's step.
  void reach_new_password_step(AuthFlow& flow) {
    // An ASSERT that fails in here returns from this helper only, not from the calling test.
    // Callers therefore check HasFatalFailure() straight afterwards, or they would go on from the
    // wrong step.
    flow.continueFromEmailStep();
    ASSERT_EQ(flow.step(), Step::LoginPassword);
    flow.leaveLoginPassword(Step::ForgotPasswordEmail);
    ASSERT_EQ(flow.step(), Step::ForgotPasswordEmail);
    flow.sendResetCode();
    ASSERT_TRUE(wait_for([&] { return flow.step() == Step::ForgotPasswordVerify; })) << flow.error().toStdString();
    ASSERT_FALSE(flow.isLoading());
    // Read only once the verify step is reached, when the mail has gone out. The emptiness check
    // guards the back() calls below.
    const auto codes = emulator_.sent_codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back().email, services::test_support::email);
    EXPECT_EQ(codes.back().verification_type, "password_reset");

    // Handing over the whole code is enough to have it checked; there is no separate submit call.
    flow.handleCodeChange(QString::fromStdString(codes.back().code));
    ASSERT_TRUE(wait_for([&] { return flow.step() == Step::ForgotPasswordNewPassword; })) << flow.error().toStdString();
    ASSERT_FALSE(flow.isLoading());
    // The verified code yields tokens that the flow itself holds for the password change. They are
    // not yet a session of the client manager, which the next check confirms.
    ASSERT_TRUE(flow.holdsResetTokens());
    EXPECT_FALSE(manager_->session().has_value()) << "a reset code alone signs nobody in";
  }

  // Whether the request under way ends signed in, rather than with a
  // message.
  static bool signs_in(const AuthFlow& flow, const QSignalSpy& signed_in) {
    // Either outcome ends the wait. A message counts only once loading is over, so a notice still
    // showing from an earlier step does not end it while the request runs. The wait's own result
    // is dropped: on a timeout the count is still zero and the answer is false.
    wait_for([&] { return signed_in.count() > 0 || (!flow.isLoading() && flow.hasError()); });
    return signed_in.count() > 0;
  }

  // The passwords the password changes carried, in order.
  std::vector<std::string> changed_passwords() {
    std::vector<std::string> found;
    for (const auto& change : requests_to("PUT", "/auth/v1/user")) {
      // With exceptions off, a malformed body parses to a discarded value, which is not an object.
      // It then lands in the list as a readable placeholder, so the comparison fails and shows the
      // body.
      const auto body = nlohmann::json::parse(change.body, nullptr, false);
      found.push_back(body.is_object() && body.contains("password") && body["password"].is_string()
                          ? body["password"].get<std::string>()
                          : "(no password in " + change.body + ")");
    }
    return found;
  }
};

TEST_F(PasswordCloudTest, ASignUpEndsOnThePasswordSignInWhereItsPasswordSignsIn) {
  const std::string newcomer = "grace@example.com";
  const QString chosen = QStringLiteral("correct horse battery staple");
  // Makes the later check that the account exists prove that this sign-up created it.
  ASSERT_FALSE(emulator_.auth().user_id(newcomer).has_value());
  auto flow = make_flow();
  QSignalSpy signed_in(flow.get(), &AuthFlow::authenticated);

  flow->switchToSignUp();
  flow->setEmail(QString::fromStdString(newcomer));
  flow->continueFromEmailStep();
  ASSERT_EQ(flow->step(), Step::Password);
  flow->setPassword(chosen);
  flow->continueFromPassword();
  ASSERT_EQ(flow->step(), Step::ConfirmPassword);
  flow->setConfirmPassword(chosen);
  flow->continueFromConfirmPassword();
  ASSERT_EQ(flow->step(), Step::Tos) << "terms never accepted on this device";
  EXPECT_TRUE(emulator_.sent_codes().empty()) << "no code before the terms";

  flow->setTosAccepted(true);
  flow->setPrivacyAccepted(true);
  flow->acceptTerms();
  ASSERT_TRUE(wait_for([&] { return flow->step() == Step::Otp; })) << flow->error().toStdString();
  const auto codes = emulator_.sent_codes();
  ASSERT_EQ(codes.size(), 1U);
  EXPECT_EQ(codes.back().email, newcomer);
  EXPECT_EQ(codes.back().verification_type, "signup");

  flow->handleCodeChange(QString::fromStdString(codes.back().code));
  ASSERT_TRUE(wait_for([&] { return flow->step() == Step::LoginPassword; })) << flow->error().toStdString();
  EXPECT_FALSE(flow->isLoading());
  EXPECT_EQ(flow->error(), AuthFlow::account_created_notice);
  // The literal pins the wording itself; comparing with the constant alone would let a changed
  // text pass.
  EXPECT_EQ(flow->error().toStdString(), "Account created. Sign in with your email and password.");
  EXPECT_TRUE(flow->isSuccessNotice());
  EXPECT_FALSE(flow->isSignup());
  EXPECT_TRUE(flow->usePasswordLogin());
  EXPECT_EQ(flow->email().toStdString(), newcomer);
  EXPECT_TRUE(flow->password().isEmpty()) << "the sign-up's copy is not kept";
  EXPECT_TRUE(flow->confirmPassword().isEmpty());
  EXPECT_EQ(signed_in.count(), 0) << "a sign-up alone signs nobody in";
  EXPECT_FALSE(manager_->session().has_value());
  EXPECT_FALSE(stored_user().has_value());
  ASSERT_TRUE(emulator_.auth().user_id(newcomer).has_value()) << "the account exists";

  // Typed again because the flow cleared its copy when the sign-up ended.
  flow->setPassword(chosen);
  flow->signInWithPassword();
  ASSERT_TRUE(signs_in(*flow, signed_in)) << flow->error().toStdString();
  // signs_in is content with one or more signals; this rules out a second one.
  EXPECT_EQ(signed_in.count(), 1);
  EXPECT_FALSE(flow->isLoading());
  EXPECT_FALSE(flow->hasError()) << "the notice is gone once signed in";
  EXPECT_TRUE(flow->password().isEmpty()) << "the password is spent once it signed in";
  EXPECT_EQ(stored_user(), user_id(newcomer)) << "the session is where every program of this user reads it";
  EXPECT_EQ(consent_rows_of(user_id(newcomer)), (std::vector<std::string>{"tos", "privacy_policy"}))
      << "the terms ticked during the sign-up are on record";
}

TEST_F(PasswordCloudTest, AResetCodeLetsANewPasswordSignInAndTheOldOneNoLonger) {
  auto flow = password_sign_in_flow();
  QSignalSpy signed_in(flow.get(), &AuthFlow::authenticated);
  reach_new_password_step(*flow);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(signed_in.count(), 0);

  flow->setNewPassword(new_password);
  flow->submitNewPassword();
  // Kept in a variable so that the passwords sent are compared, and reported, even when the
  // sign-in failed.
  const bool signed_in_now = signs_in(*flow, signed_in);
  EXPECT_EQ(changed_passwords(), (std::vector<std::string>{new_password.toStdString()}));
  ASSERT_TRUE(signed_in_now) << flow->error().toStdString();
  EXPECT_EQ(signed_in.count(), 1);
  EXPECT_FALSE(flow->isLoading());
  EXPECT_FALSE(flow->hasError());
  EXPECT_FALSE(flow->holdsResetTokens()) << "the reset's tokens are spent";
  EXPECT_TRUE(flow->newPassword().isEmpty());
  EXPECT_EQ(stored_user(), user_id()) << "the reset signs in where every program of this user reads it";

  // Signed out, the next sign-in knows only the new password.
  ASSERT_TRUE(QCoro::waitFor(account_->auth.sign_out()));
  // With the store empty, a user found there later can only come from the next flow's sign-in.
  ASSERT_FALSE(stored_user().has_value());
  flow.reset();
  auto next = make_flow();
  QSignalSpy next_signed_in(next.get(), &AuthFlow::authenticated);
  next->setEmail(address);
  next->togglePasswordLogin();
  next->continueFromEmailStep();
  ASSERT_EQ(next->step(), Step::LoginPassword);

  next->setPassword(old_password);
  next->signInWithPassword();
  // A refusal is expected here, so the wait is for the message, with loading over.
  ASSERT_TRUE(wait_for([&] { return !next->isLoading() && next->hasError(); }));
  EXPECT_EQ(next->error().toStdString(), "Authentication error: Invalid email or password. Please try again.");
  EXPECT_FALSE(next->isSuccessNotice());
  EXPECT_EQ(next->password(), old_password) << "kept to be corrected";
  EXPECT_EQ(next->step(), Step::LoginPassword);
  EXPECT_EQ(next_signed_in.count(), 0);
  EXPECT_FALSE(manager_->session().has_value());
  EXPECT_FALSE(stored_user().has_value());

  next->setPassword(new_password);
  next->signInWithPassword();
  ASSERT_TRUE(signs_in(*next, next_signed_in)) << next->error().toStdString();
  EXPECT_EQ(next_signed_in.count(), 1);
  EXPECT_FALSE(next->hasError());
  EXPECT_EQ(stored_user(), user_id());
}

TEST_F(PasswordCloudTest, ANewPasswordNeedsTwelveCharactersAsAPersonCountsThem) {
  auto flow = password_sign_in_flow();
  QSignalSpy signed_in(flow.get(), &AuthFlow::authenticated);
  reach_new_password_step(*flow);
  ASSERT_FALSE(HasFatalFailure());

  const QString grin = QStringLiteral("😀");
  // Three emoji joined by two zero-width joiners: five code points, eight UTF-16 units. Eleven of
  // them make 55 code points and 88 units, so counting either would wrongly pass the minimum of
  // twelve.
  const QString family = QStringLiteral("👩‍👩‍👧");
  const struct Case {
    const char* name;
    QString typed;
  } too_short[] = {
      {"eleven letters", QStringLiteral("abcdefghijk")},
      {"eleven emoji, twenty-two UTF-16 units", grin.repeated(11)},
      {"eleven families, each one character of five code points", family.repeated(11)},
  };
  for (const Case& c : too_short) {
    SCOPED_TRACE(c.name);
    flow->setNewPassword(c.typed);
    EXPECT_EQ(flow->newPasswordHint(), Hint::TooShort);
    // Counted after typing and before submitting, so the comparison below covers both calls that
    // could send the password.
    const auto received = emulator_.journal().requests().size();
    flow->submitNewPassword();
    EXPECT_FALSE(flow->isLoading());
    flow->resetPassword();
    EXPECT_FALSE(flow->isLoading());
    // Gives work queued by either call a chance to run before the requests are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(emulator_.journal().requests().size(), received) << "nothing sent";
    EXPECT_EQ(flow->step(), Step::ForgotPasswordNewPassword);
    EXPECT_FALSE(flow->hasError());
    EXPECT_EQ(flow->newPassword(), c.typed) << "kept to be lengthened";
    EXPECT_TRUE(flow->holdsResetTokens());
  }
  EXPECT_TRUE(changed_passwords().empty());
  EXPECT_EQ(signed_in.count(), 0);

  // Exactly the minimum: 12 characters in 24 UTF-16 units. The refusals above left the reset
  // tokens in place, so the same flow can go on without a new code.
  const QString twelve = grin.repeated(12);
  flow->setNewPassword(twelve);
  EXPECT_EQ(flow->newPasswordHint(), Hint::LongEnough);
  flow->submitNewPassword();
  // Loading is set before the call returns, which signs_in relies on.
  EXPECT_TRUE(flow->isLoading());
  const bool signed_in_now = signs_in(*flow, signed_in);
  EXPECT_EQ(changed_passwords(), (std::vector<std::string>{twelve.toStdString()}));
  ASSERT_TRUE(signed_in_now) << flow->error().toStdString();
  EXPECT_EQ(signed_in.count(), 1);
  EXPECT_EQ(stored_user(), user_id());
}

}  // namespace mw::test::auth_password_cloud_tests
