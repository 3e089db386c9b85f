// Verification codes against the emulator: the code check, the re-send
// cooldown on the hand-moved monotonic clock, the reset flow and the code
// log-in, and how each refusal moves the dialog.

#include <gtest/gtest.h>

#include "core/auth/auth_tokens.hpp"
#include "tests/tui/actions/account/account_fixture.hpp"

namespace mw::tui::testing {
namespace {

namespace step = auth_step;
using K = TuiActionKind;
using namespace std::chrono_literals;

// Drives the account dialog through the steps that send and check emailed codes, with the emulator
// answering over HTTP. A test goes to a code step through reach_reset_code or reach_signup_code,
// then types with submit or raises an action with act, and reads back the step, the error, the
// prompt and the codes sent. Both helpers leave one code sent and the re-send cooldown running, so
// a test that re-sends must move the clock by 60 s first. Some tests edit the dialog's fields
// directly to reach states that typing does not give.
class CodesTest : public AccountFixture {
 protected:
  // The reset flow up to its code: the address given, the code sent.
  void reach_reset_code() {
    // ResetRefusals runs this once per case on one fixture, so adding the same user and opening
    // the dialog must bear repeating.
    emulator.auth().add_user(kEmail, kPassword);
    open_dialog();
    act(K::AuthForgotPassword);
    submit(kEmail);
    // A failed ASSERT leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_EQ(step(), step::ResetCode) << error();
  }
  // The sign-up flow up to its code.
  void reach_signup_code() {
    sign_up();
    ASSERT_EQ(step(), step::VerifyCode) << error();
  }
};

TEST_F(CodesTest, OnlySixAsciiDigitsPass) {
  reach_reset_code();
  // Too short, too long, a letter, six non-ASCII digits (two bytes each in UTF-8) and nothing: the
  // fourth has six characters, yet is refused like the rest.
  for (const char* bad : {"12345", "1234567", "12a456", "\u0661\u0662\u0663\u0664\u0665\u0666", ""}) {
    SCOPED_TRACE(bad);
    submit(bad);
    EXPECT_EQ(error(), "Code must be 6 digits");
    EXPECT_EQ(step(), step::ResetCode);
    EXPECT_EQ(prompt_text(), "");
  }
  // Surrounding spaces are trimmed. The five refusals before it did not use up the code, which
  // still passes.
  submit("  " + mailed_code(kEmail) + " ");
  EXPECT_EQ(step(), step::ResetPassword) << error();
}

// The send is at 0 s and the cooldown ends at 60 s. At 0.4 s, 59.6 s remain, shown cut down to 59;
// at 59.5 s, half a second remains, shown as 0 but still refused; at exactly 60 s the send goes
// out.
TEST_F(CodesTest, ResendWaitsSixtySecondsAfterASuccessfulSend) {
  reach_reset_code();
  clock.advance(400ms);
  act(K::AuthResendOtp);
  EXPECT_EQ(app->context.alert_message, "Please wait 59s before resending");
  clock.advance(59100ms);
  act(K::AuthResendOtp);
  EXPECT_EQ(app->context.alert_message, "Please wait 0s before resending");
  EXPECT_EQ(emulator.sent_codes().size(), 1u);
  clock.advance(500ms);
  act(K::AuthResendOtp);
  EXPECT_EQ(app->context.alert_message, "Verification code sent!");
  ASSERT_EQ(emulator.sent_codes().size(), 2u);
  EXPECT_EQ(emulator.sent_codes()[1].verification_type, "password_reset");
  EXPECT_EQ(*dialog().resend_available_at, clock.monotonic_now() + 60s);
  EXPECT_EQ(prompt_submits(), K::AuthSubmitOtp);
}

TEST_F(CodesTest, AFailedResendSetsNoCooldown) {
  reach_signup_code();
  clock.advance(60s);
  // This time has already been reached. Since the failure leaves it unchanged, the second re-send
  // below goes through without the clock moving.
  const auto before = dialog().resend_available_at;
  // The count of `nth` starts when the fault is added, so the sign-up's own send does not use it
  // up; it hits one request and the retry is answered normally.
  emulator.add_fault({.method = "POST", .path = "/functions/v1/send-otp", .nth = 1, .status = 500,
                      .headers = {{"Content-Type", "application/json"}}, .body = R"({"error":"mailer down"})"});
  act(K::AuthResendOtp);
  EXPECT_EQ(error(), "mailer down");
  EXPECT_EQ(dialog().resend_available_at, before);
  act(K::AuthResendOtp);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(emulator.sent_codes().back().verification_type, "signup");
}

TEST_F(CodesTest, ResendAsksForAResetCodeWithoutASignUpPasswordAndNothingElsewhere) {
  reach_signup_code();
  clock.advance(60s);
  // The kind of code follows from whether the dialog holds a password, not from the step, which is
  // still the sign-up's.
  dialog().password.reset();
  act(K::AuthResendOtp);
  EXPECT_EQ(emulator.sent_codes().back().verification_type, "password_reset");
  // Ends the cooldown of the send just made, so that it cannot be the reason why nothing is sent
  // below.
  clock.advance(60s);
  const auto sent = emulator.sent_codes().size();
  dialog().step = step::LoginPassword;
  act(K::AuthResendOtp);
  EXPECT_EQ(emulator.sent_codes().size(), sent);
  dialog().step = step::ResetCode;
  dialog().email.reset();
  act(K::AuthResendOtp);
  EXPECT_EQ(error(), "No email address available");
  EXPECT_EQ(emulator.sent_codes().size(), sent);
}

TEST_F(CodesTest, ResetRefusals) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    // Sharing its name with the namespace alias and the fixture's method does no harm: a name
    // before `::` is looked up among namespaces and types only.
    std::uint8_t step;
    std::string error;
    std::string prompt;
  };
  // NOT_FOUND goes back to the email step with the address filled in; the others stay at the code
  // with an empty prompt. A 200 reply is refused too when the user id or the refresh token is
  // missing.
  const std::vector<Case> cases = {
      {"not found", 404, R"({"error":"No code","code":"NOT_FOUND"})", step::ResetEmail, "No code", kEmail},
      {"other", 400, R"({"error":"Invalid verification code","code":"INVALID_CODE"})", step::ResetCode,
       "Invalid verification code", ""},
      {"not JSON", 502, "<html>bad gateway</html>", step::ResetCode, "Unknown error", ""},
      {"no error text", 400, R"({"code":"X"})", step::ResetCode, "Failed to verify code", ""},
      {"no user", 200, R"({"access_token":"a","refresh_token":"r"})", step::ResetCode,
       "Missing user.id in response", ""},
      {"no refresh token", 200, R"({"access_token":"a","user":{"id":"u"}})", step::ResetCode,
       "Missing refresh_token in response", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reach_reset_code();
    emulator.add_fault({.method = "POST", .path = "/functions/v1/verify-otp", .nth = 1, .status = c.status,
                        .headers = {{"Content-Type", "application/json"}}, .body = c.body});
    // The fault supplies the reply, so this code needs just the six digits that get it past the
    // local check.
    submit("123456");
    EXPECT_EQ(step(), c.step);
    EXPECT_EQ(error(), c.error);
    EXPECT_EQ(prompt_text(), c.prompt);
  }
}

TEST_F(CodesTest, FiveWrongSignUpCodesStartTheSignUpOver) {
  reach_signup_code();
  const std::string right = mailed_code(kEmail);
  // Picks a code sure to differ from the mailed one, even if that is 000000.
  const std::string wrong = right == "000000" ? "111111" : "000000";
  for (int i = 0; i < 4; ++i) {
    submit(wrong);
    EXPECT_EQ(step(), step::VerifyCode);
    EXPECT_EQ(error(), "Invalid verification code");
  }
  submit(wrong);
  EXPECT_EQ(step(), step::SignupEmail);
  EXPECT_EQ(error(), "Too many attempts. Please request a new code.");
  EXPECT_EQ(prompt_submits(), K::AuthSubmitEmail);
  EXPECT_EQ(prompt_text(), "");
}

TEST_F(CodesTest, ASignUpCodeWithoutThePasswordStartsOver) {
  reach_signup_code();
  dialog().password.reset();
  submit("123456");
  EXPECT_EQ(step(), step::SignupEmail);
  EXPECT_EQ(error(), "Session expired. Please start registration again.");
}

TEST_F(CodesTest, AMissingUrlAtTheResetCodeLandsAtTheSignUpCodeStep) {
  reach_reset_code();
  // Removed only now, because sending the code needed the URL.
  app->backend_url.reset();
  submit("123456");
  EXPECT_EQ(step(), step::VerifyCode);
  EXPECT_EQ(error(), "Supabase URL not configured");
}

TEST_F(CodesTest, ResetSetsTheNewPasswordAndSignsIn) {
  reach_reset_code();
  submit(mailed_code(kEmail));
  ASSERT_EQ(step(), step::ResetPassword);
  EXPECT_TRUE(prompt_masked());
  // Eleven bytes, one under the minimum.
  submit("elevenbytes");
  EXPECT_EQ(error(), "validation error: Password must be at least 12 characters");
  EXPECT_EQ(step(), step::ResetPassword);
  const std::string fresh = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";  // six two-byte characters
  // Accepted with six characters because they take twelve bytes: the minimum counts bytes,
  // although its message says characters.
  submit(fresh);
  EXPECT_FALSE(app->context.auth_dialog);
  ASSERT_TRUE(app->context.auth_state.user);
  EXPECT_EQ(stored(expires_at_account), "0");
  EXPECT_EQ(store->get("tos_accepted").value_or(std::nullopt), "true");
  // Asks the emulator directly, so the change is proved on the account itself and not just in the
  // App's state.
  EXPECT_TRUE(emulator.auth().sign_in(kEmail, fresh));
  EXPECT_FALSE(emulator.auth().sign_in(kEmail, kPassword));
  EXPECT_EQ(log_text().find(fresh), std::string::npos);
}

TEST_F(CodesTest, ANewPasswordWithoutAResetSessionStartsOver) {
  open_dialog();
  dialog().step = step::ResetPassword;
  // Setting the step leaves the old prompt in place, and submit raises whatever action the prompt
  // carries, so the matching prompt is put in by hand.
  app->context.prompt = ContextPrompt::with_mask({}, Action(K::AuthSubmitNewPassword), std::nullopt, U'*', false);
  // Long enough to pass the length check, so the refusal comes from the missing reset session.
  submit("twelve bytes");
  EXPECT_EQ(step(), step::ResetEmail);
  EXPECT_EQ(error(), "Session expired. Please start over.");
}

TEST_F(CodesTest, AFailedPasswordUpdateKeepsTheResetSession) {
  reach_reset_code();
  submit(mailed_code(kEmail));
  emulator.add_fault({.method = "PUT", .path = "/auth/v1/user", .nth = 1, .status = 500, .body = "no"});
  submit("twelve bytes");
  EXPECT_EQ(step(), step::ResetPassword);
  EXPECT_EQ(error(), "Failed to update password. Please try again.");
  // The kept token lets the next submit succeed without a new code.
  EXPECT_TRUE(dialog().reset_access_token);
  submit("twelve bytes");
  EXPECT_FALSE(app->context.auth_dialog);
}

TEST_F(CodesTest, TheCodeLogInContinuesAsAReset) {
  emulator.auth().add_user(kEmail, kPassword);
  open_dialog();
  act(K::AuthToggleMagicLink);
  submit(kEmail);
  ASSERT_EQ(step(), step::ResetCode) << error();
  EXPECT_TRUE(dialog().code_sent_by_function);
  EXPECT_EQ(emulator.sent_codes().back().verification_type, "password_reset");
  submit(mailed_code(kEmail));
  EXPECT_EQ(step(), step::ResetPassword);
  submit("a new password");
  EXPECT_TRUE(app->context.auth_state.user);
  EXPECT_NE(log_text().find("Magic link OTP sent to " + std::string(kEmail)), std::string::npos);
}

TEST_F(CodesTest, TheCodeLogInFromTheTermsStepSendsAResetCode) {
  emulator.auth().add_user(kEmail, kPassword);
  // Opened without open_dialog, which would record the terms as accepted and so skip the step
  // asserted below.
  act(K::ShowAuthDialog);
  act(K::AuthToggleMagicLink);
  submit(kEmail);
  ASSERT_EQ(step(), step::AcceptTerms);
  act(K::AuthAcceptTerms);
  EXPECT_EQ(step(), step::ResetCode);
  EXPECT_EQ(emulator.sent_codes().back().verification_type, "password_reset");
}

TEST_F(CodesTest, ASendThatFailsReturnsToTheEmailWithTheMessage) {
  open_dialog();
  act(K::AuthForgotPassword);
  // The reply is JSON without an `error` text, which brings out the fallback message.
  emulator.add_fault({.method = "POST", .path = "/functions/v1/send-otp", .nth = 1, .status = 400,
                      .headers = {{"Content-Type", "application/json"}}, .body = R"({"other":1})"});
  submit(kEmail);
  EXPECT_EQ(step(), step::ResetEmail);
  EXPECT_EQ(error(), "Failed to send verification code");
  EXPECT_EQ(prompt_text(), kEmail);
}

}  // namespace
}  // namespace mw::tui::testing
