// The sign-in screen's controller over the real account services against the
// hosted backend's emulator: the code it e-mails, the session it installs,
// the consent rows it records and the server's refusals as the user reads
// them. Driven as the screen's QML drives it; answers come through the event
// loop, the countdown through timers the test holds.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "desktop/services/consent_service.hpp"
#include "desktop/views/windows/auth/auth_flow.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/desktop/views/windows/auth/cloud_flow_fixture.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/cloud/http_types.hpp"

namespace mw::test::auth_flow_cloud_tests {

using auth_cloud::Account;
using auth_cloud::address;
using auth_cloud::CloudFlowTest;
using views::auth::AuthFlow;
using Step = views::auth::AuthFlow::AuthStep;

TEST_F(CloudFlowTest, AnEmailedCodeSignsInAndRecordsBothConsents) {
  auto flow = make_flow();
  QSignalSpy signed_in(flow.get(), &AuthFlow::authenticated);
  flow->setEmail(address);
  flow->continueFromEmailStep();
  ASSERT_EQ(flow->step(), Step::Tos) << "terms never accepted on this device";
  EXPECT_TRUE(emulator_.sent_codes().empty()) << "no code before the terms";

  flow->setTosAccepted(true);
  flow->setPrivacyAccepted(true);
  flow->acceptTerms();
  ASSERT_TRUE(wait_for([&] { return flow->step() == Step::Otp; })) << flow->error().toStdString();
  EXPECT_FALSE(flow->isLoading());
  EXPECT_EQ(flow->resendCooldown(), AuthFlow::resend_seconds);
  const auto codes = emulator_.sent_codes();
  ASSERT_EQ(codes.size(), 1U);
  EXPECT_EQ(codes.back().email, services::test_support::email);
  EXPECT_EQ(codes.back().verification_type, "login");

  const std::string code = last_code_for(services::test_support::email);
  flow->handleCodeChange(QString::fromStdString(code.substr(0, 5)));
  EXPECT_FALSE(flow->isLoading()) << "five digits verify nothing";
  flow->handleCodeChange(QString::fromStdString(code));
  ASSERT_TRUE(wait_for([&] { return signed_in.count() > 0; })) << flow->error().toStdString();
  EXPECT_EQ(signed_in.count(), 1);
  EXPECT_FALSE(flow->isLoading());
  EXPECT_FALSE(flow->hasError());
  EXPECT_EQ(flow->resendCooldown(), 0) << "a code sign-in stops the countdown";

  EXPECT_EQ(stored_user(), user_id()) << "the session is where every program of this user reads it";
  EXPECT_EQ(consent_rows_of(user_id()), (std::vector<std::string>{"tos", "privacy_policy"}));
  EXPECT_TRUE(settings_->value(AuthFlow::tos_accepted_key).toBool());
  EXPECT_FALSE(settings_->contains(AuthFlow::consent_pending_key));

  // The next start remembers the terms: the code goes out at once.
  flow.reset();
  open_settings();
  EXPECT_TRUE(settings_->value(AuthFlow::tos_accepted_key).toBool());
  auto next = make_flow();
  EXPECT_TRUE(next->hasAcceptedTerms());
  next->setEmail(address);
  next->continueFromEmailStep();
  EXPECT_NE(next->step(), Step::Tos);
  EXPECT_TRUE(wait_for([&] { return emulator_.sent_codes().size() == 2; }));
  EXPECT_TRUE(wait_for([&] { return next->step() == Step::Otp; }));
}

TEST_F(CloudFlowTest, ARefusedCodeIsSaidPlainlyUnderItsKindAndClearsTheTypedCode) {
  const struct Case {
    const char* name;
    int status;
    const char* code;
    const char* their_text;
    const char* shown;
    Step step_after;
  } cases[] = {
      {"wrong code", 400, "INVALID_OTP", "Invalid OTP code",
       "Validation error: Invalid verification code. Please try again.", Step::Otp},
      {"too many attempts", 429, "MAX_ATTEMPTS", "Maximum verification attempts exceeded",
       "Authentication error: Too many failed attempts. Please request a new verification code.", Step::Email},
      {"no account", 404, "USER_NOT_FOUND", "User not found", "Not found: No account found with this email.",
       Step::Email},
  };
  settings_->setValue(AuthFlow::tos_accepted_key, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The function's refusal: its own text and a code, with a failing status.
    const nlohmann::ordered_json refusal{{"error", c.their_text}, {"code", c.code}};
    emulator_.set_function("verify-otp", [status = c.status, refusal](const cloud::Call&) {
      return cloud::Statement{.reply = cloud::Reply::json(status, refusal)};
    });
    auto flow = make_flow();
    QSignalSpy signed_in(flow.get(), &AuthFlow::authenticated);
    reach_code_step(*flow);
    ASSERT_FALSE(HasFatalFailure());

    flow->handleCodeChange(QStringLiteral("123456"));
    ASSERT_TRUE(wait_for([&] { return flow->hasError(); }));
    EXPECT_EQ(flow->error().toStdString(), c.shown);
    EXPECT_FALSE(flow->isLoading());
    EXPECT_TRUE(flow->otpCode().isEmpty());
    EXPECT_EQ(flow->step(), c.step_after);
    EXPECT_EQ(flow->resendCooldown(), c.step_after == Step::Email ? 0 : AuthFlow::resend_seconds);
    EXPECT_EQ(flow->email(), address);
    EXPECT_EQ(signed_in.count(), 0);
    EXPECT_FALSE(manager_->session().has_value());
    EXPECT_FALSE(stored_user().has_value());
    flow->close();
  }
}

TEST_F(CloudFlowTest, ConsentsTheServerRefusedStayOwedAndAreRecordedAtTheNextStart) {
  emulator_.add_fault({.method = "POST",
                       .path = "/rest/v1/user_consents",
                       .nth = 0,
                       .status = 500,
                       .body = R"({"message":"could not write the row"})"});
  auto flow = make_flow();
  QSignalSpy signed_in(flow.get(), &AuthFlow::authenticated);
  reach_code_step(*flow);
  ASSERT_FALSE(HasFatalFailure());
  flow->handleCodeChange(QString::fromStdString(last_code_for(services::test_support::email)));
  ASSERT_TRUE(wait_for([&] { return signed_in.count() > 0; })) << flow->error().toStdString();

  EXPECT_EQ(signed_in.count(), 1) << "a refused consent does not stop the sign-in";
  EXPECT_FALSE(flow->hasError());
  EXPECT_EQ(stored_user(), user_id());
  EXPECT_FALSE(requests_to("POST", "/rest/v1/user_consents").empty()) << "the recording was tried";
  EXPECT_TRUE(consent_rows_of(user_id()).empty());
  EXPECT_TRUE(settings_->value(AuthFlow::tos_accepted_key).toBool());
  EXPECT_TRUE(settings_->value(AuthFlow::consent_pending_key).toBool());

  // The next start: the server accepts again, the session comes from the
  // shared store, and the shell asks for what is owed.
  emulator_.journal().clear_faults();
  flow.reset();
  account_.reset();
  open_settings();
  account_ = std::make_unique<Account>(start());
  ASSERT_TRUE(manager_->session().has_value()) << "signed in from the store";
  ASSERT_TRUE(settings_->value(AuthFlow::consent_pending_key).toBool());
  auto next = make_flow();
  next->retryPendingConsents();
  ASSERT_TRUE(wait_for([&] { return !settings_->contains(AuthFlow::consent_pending_key); }));
  EXPECT_EQ(consent_rows_of(user_id()), (std::vector<std::string>{"tos", "privacy_policy"}));
  EXPECT_EQ(next->step(), Step::Email) << "nothing shown on the screen";
  EXPECT_FALSE(next->hasError());
}

}  // namespace mw::test::auth_flow_cloud_tests
