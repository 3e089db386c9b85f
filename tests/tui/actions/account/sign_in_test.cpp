// The sign-in dialog against the emulator: its steps and their moves, the
// password sign-in and what it stores, sign-up through the terms step, and
// the texts of its errors.

#include <gtest/gtest.h>

#include <functional>

#include "core/auth/auth_tokens.hpp"
#include "tests/tui/actions/account/account_fixture.hpp"
#include "tui/actions/account/support.hpp"

namespace mw::tui::testing {
namespace {

namespace step = auth_step;
using K = TuiActionKind;

using SignInTest = AccountFixture;

// The error and the magic-link flag are set by hand on a dialog that is already open, so a
// ShowAuthDialog that reused the old state instead of starting over would fail here.
TEST_F(SignInTest, SignedOutItOpensFreshAtTheEmailStepWithPasswordLogIn) {
  open_dialog();
  dialog().error = "old";
  dialog().magic_link = true;
  act(K::ShowAuthDialog);
  EXPECT_EQ(step(), step::LoginEmail);
  EXPECT_FALSE(dialog().magic_link);
  EXPECT_FALSE(dialog().error);
  EXPECT_EQ(prompt_submits(), K::AuthSubmitEmail);
  EXPECT_FALSE(prompt_masked());
}

// The user is put straight into auth_state with no sign-in run, which shows that this field
// decides whether the same action opens the dialog or the menu.
TEST_F(SignInTest, SignedInItOpensTheAccountMenu) {
  app->context.auth_state.user = SignedInUser{.id = "u", .email = kEmail};
  act(K::ShowAuthDialog);
  EXPECT_FALSE(app->context.auth_dialog);
  ASSERT_TRUE(app->context.account_menu);
  EXPECT_EQ(app->context.account_menu->email, kEmail);
}

// Trimming comes before the check, and the trimmed text is written back to the prompt: "
// no-at-sign  " is refused but leaves "no-at-sign" to correct, while three blanks become "" and
// count as missing rather than malformed.
TEST_F(SignInTest, EmailIsTrimmedAndChecked) {
  open_dialog();
  submit("   ");
  EXPECT_EQ(error(), "Email is required");
  EXPECT_EQ(prompt_text(), "");
  submit("  no-at-sign  ");
  EXPECT_EQ(error(), "Please enter a valid email address");
  EXPECT_EQ(prompt_text(), "no-at-sign");
  EXPECT_EQ(step(), step::LoginEmail);
  // A refusal must not stick: the same dialog takes a valid address next, stores it without its
  // blanks, clears the error and swaps the plain prompt for a masked one.
  submit("  ada@example.com ");
  EXPECT_EQ(dialog().email, "ada@example.com");
  EXPECT_EQ(step(), step::LoginPassword);
  EXPECT_TRUE(prompt_masked());
  EXPECT_EQ(error(), "");
}

// This test opens the dialog through the bare action, because after open_dialog() an address leads
// straight to the password step and the terms would never be seen.
TEST_F(SignInTest, FirstLogInOnThisMachineStopsAtTheTermsAndBackReturnsToTheEmail) {
  act(K::ShowAuthDialog);
  submit(kEmail);
  EXPECT_EQ(step(), step::AcceptTerms);
  EXPECT_TRUE(dialog().terms_for_login);
  // The terms step has nothing to type, so its prompt is gone. Going back therefore has to build a
  // new one and fill it with the address kept in the dialog.
  EXPECT_FALSE(app->context.prompt);
  act(K::AuthGoBack);
  EXPECT_EQ(step(), step::LoginEmail);
  EXPECT_FALSE(dialog().terms_for_login);
  EXPECT_EQ(prompt_text(), kEmail);

  submit(kEmail);
  act(K::AuthAcceptTerms);
  EXPECT_EQ(step(), step::LoginPassword);
  EXPECT_EQ(prompt_submits(), K::AuthSubmitPassword);
  // The value read from the store is an optional inside an outer result. value_or(nullopt) folds a
  // missing outer value into an empty inner one, so either kind of absence fails the comparison
  // with "true".
  EXPECT_EQ(store->get("tos_accepted").value_or(std::nullopt), "true");
}

// The whole path runs against a user the emulator already knows. A finished sign-in has to show in
// four places: the dialog state, the settings, the keychain and the consent rows at the backend.
TEST_F(SignInTest, PasswordSignInStoresTheSessionRecordsConsentsAndCloses) {
  emulator.auth().add_user(kEmail, kPassword);
  open_dialog();
  submit(kEmail);
  submit(kPassword);
  EXPECT_FALSE(app->context.auth_dialog);
  EXPECT_FALSE(app->context.prompt);
  ASSERT_TRUE(app->context.auth_state.user);
  EXPECT_EQ(app->context.auth_state.user->email, kEmail);
  EXPECT_EQ(app->context.auth_state.user->id, *emulator.auth().user_id(kEmail));
  EXPECT_TRUE(app->context.settings.signed_in);
  EXPECT_NE(stored(access_token_account), "<none>");
  EXPECT_NE(stored(refresh_token_account), "<none>");
  EXPECT_EQ(stored(user_email_account), kEmail);
  // One row is for tos and one for privacy_policy, the two names the log lines below must carry.
  EXPECT_EQ(emulator.rows("user_consents").size(), 2u);
  const std::string log = log_text();
  EXPECT_NE(log.find("Recorded tos consent"), std::string::npos);
  EXPECT_NE(log.find("Recorded privacy_policy consent"), std::string::npos);
  EXPECT_NE(log.find("Login successful"), std::string::npos);
  // Neither the password nor the access token may reach the log, whatever else the sign-in writes
  // there.
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(stored(access_token_account)), std::string::npos);

  // Signing in again finds both consents there: one line each, no failure.
  app->context.auth_state.user.reset();
  // The user was cleared just before because ShowAuthDialog would otherwise open the account menu.
  // Only the state in memory was cleared: the consent rows stay at the emulator, so the second
  // sign-in meets its own duplicates.
  act(K::ShowAuthDialog);
  submit(kEmail);
  submit(kPassword);
  const std::string again = log_text();
  EXPECT_NE(again.find("tos consent already recorded"), std::string::npos);
  EXPECT_NE(again.find("privacy_policy consent already recorded"), std::string::npos);
  // A consent that already exists must count as success, or each later sign-in would log a failure
  // for a state that is in fact the wanted one.
  EXPECT_EQ(again.find("Failed to record"), std::string::npos);
}

// A refused password must leave the user where another try can be typed: same step, prompt still
// masked, no user set and no token kept.
TEST_F(SignInTest, WrongPasswordStaysAtThePasswordStep) {
  emulator.auth().add_user(kEmail, kPassword);
  open_dialog();
  submit(kEmail);
  submit("not the password");
  EXPECT_EQ(step(), step::LoginPassword);
  EXPECT_EQ(error(), "Authentication failed. Please try again.");
  EXPECT_TRUE(prompt_masked());
  EXPECT_FALSE(app->context.auth_state.user);
  EXPECT_EQ(stored(access_token_account), "<none>");
}

TEST_F(SignInTest, ASessionWithoutRefreshTokenIsRefusedAndNothingIsStored) {
  emulator.auth().add_user(kEmail, kPassword);
  // The reply has status 200 and an access token, so a client that looked only at the status or at
  // that token would accept it. The empty refresh_token is what has to be noticed.
  emulator.add_fault({.method = "POST",
                      .path = "/auth/v1/token",
                      .status = 200,
                      .headers = {{"Content-Type", "application/json"}},
                      .body = R"({"access_token":"a","refresh_token":"","token_type":"bearer","expires_in":3600,)"
                              R"("user":{"id":"11111111-1111-4111-8111-111111111111"}})"});
  open_dialog();
  submit(kEmail);
  submit(kPassword);
  EXPECT_EQ(step(), step::LoginPassword);
  EXPECT_EQ(error(), "Invalid auth response from server");
  EXPECT_FALSE(app->context.auth_state.user);
  // The keychain is checked as a whole, not account by account, so a session stored halfway before
  // the refusal would fail the test too.
  EXPECT_TRUE(keychain().entries.empty());
}

// Passwords, codes and tokens go over plain http to this machine only: a
// backend at another host's http address is refused before anything is
// sent.
TEST_F(SignInTest, PlainHttpToAnotherHostIsRefusedBeforeSending) {
  open_dialog();
  submit(kEmail);
  app->backend_url = "http://192.0.2.1:9";
  submit(kPassword);
  EXPECT_EQ(step(), auth_step::LoginPassword);
  EXPECT_NE(error().find("plain http"), std::string::npos) << error();
  // The password reset sends an address to the same backend and has its own way out, so it must
  // meet the same refusal. The dialog then stays at the step where the address was typed.
  act(K::AuthForgotPassword);
  submit(kEmail);
  EXPECT_EQ(step(), auth_step::ResetEmail);
  EXPECT_NE(error().find("plain http"), std::string::npos) << error();
  // Nothing reached the emulator in the whole test, which also shows that submitting an address
  // for log-in makes no request of its own.
  EXPECT_TRUE(emulator.journal().requests().empty());
}

TEST_F(SignInTest, AKeychainThatRefusesTheSessionStillSignsIn) {
  emulator.auth().add_user(kEmail, kPassword);
  open_dialog();
  // The first keychain write is made to fail. The session then lives in auth_state alone: the user
  // is signed in and the dialog closes, and the failure is seen only in the log.
  keychain().fail_write_number = 1;
  submit(kEmail);
  submit(kPassword);
  EXPECT_TRUE(app->context.auth_state.user);
  EXPECT_FALSE(app->context.auth_dialog);
  EXPECT_NE(log_text().find("Failed to store auth tokens: "), std::string::npos);
}

// The address is looked at before the key. With only the key gone the message names the key; once
// both are gone it names the URL, so the two are reported one at a time.
TEST_F(SignInTest, WithoutTheBackendKeyTheSignInWaitsAtThePasswordStep) {
  open_dialog();
  submit(kEmail);
  app->backend_key.reset();
  submit(kPassword);
  EXPECT_EQ(step(), step::LoginPassword);
  EXPECT_EQ(error(), "Supabase key not configured");
  app->backend_url.reset();
  submit(kPassword);
  EXPECT_EQ(error(), "Supabase URL not configured");
}

// An empty address, built in or set, is no backend: the sign-in says so
// rather than that the authentication failed.
TEST_F(SignInTest, AnEmptyBackendAddressIsNoBackend) {
  // The variable has to be set before make(), since the app built there is the one whose
  // backend_url is expected to be empty.
  env["SUPABASE_URL"] = "";
  auto s = services();
  s.http = std::make_shared<net::CurlHttpClient>();
  make({}, std::move(s));
  EXPECT_FALSE(app->backend_url);
  // With a key in place the address is the only thing missing, so the message below cannot stem
  // from the lack of a key.
  app->backend_key = emulator.anon_key();
  open_dialog();
  submit(kEmail);
  submit(kPassword);
  EXPECT_EQ(step(), step::LoginPassword);
  EXPECT_EQ(error(), "Supabase URL not configured");
}

TEST_F(SignInTest, SignUpChecksThePasswordRuleAndTheConfirmation) {
  open_dialog();
  act(K::AuthToggleMode);
  EXPECT_EQ(step(), step::SignupEmail);
  submit(kEmail);
  EXPECT_EQ(step(), step::SignupPassword);
  submit("");
  EXPECT_EQ(error(), "Password is required");
  // The limit is tested on both sides: "elevenbytes" has 11 characters and is refused, while
  // "twelve bytes" has 6 + 1 + 5 = 12, blank included, and passes.
  submit("elevenbytes");
  EXPECT_EQ(error(), "validation error: Password must be at least 12 characters");
  EXPECT_EQ(step(), step::SignupPassword);
  submit("twelve bytes");
  EXPECT_EQ(step(), step::SignupConfirm);
  // A wrong confirmation differs in its last letter only. The first password stays in the dialog,
  // so the user repeats just the confirmation, as the next submit does.
  submit("twelve bytez");
  EXPECT_EQ(error(), "Passwords do not match");
  ASSERT_TRUE(dialog().password);
  EXPECT_EQ(dialog().password->expose(), "twelve bytes");
  submit("twelve bytes");
  EXPECT_EQ(step(), step::AcceptTerms);
  // The terms step serves both log-in and sign-up. This flag tells them apart, and it decides
  // where accepting or going back leads.
  EXPECT_FALSE(dialog().terms_for_login);
  EXPECT_FALSE(app->context.prompt);
}

TEST_F(SignInTest, AcceptedTermsCreateTheAccountAndSendItsCode) {
  sign_up();
  EXPECT_EQ(step(), step::VerifyCode);
  EXPECT_TRUE(dialog().code_sent_by_function);
  ASSERT_TRUE(dialog().resend_available_at);
  // The deadline for sending again is 60 seconds ahead on the monotonic clock. The exact
  // comparison holds only while the fixture's clock stands still between the action and this line.
  EXPECT_EQ(*dialog().resend_available_at, clock.monotonic_now() + std::chrono::seconds(60));
  EXPECT_EQ(prompt_submits(), K::AuthSubmitOtp);
  ASSERT_EQ(emulator.sent_codes().size(), 1u);
  EXPECT_EQ(emulator.sent_codes()[0].verification_type, "signup");

  // The code verified, the sign-up logs in with that password at once: it
  // is not asked a third time.
  submit(mailed_code(kEmail));
  EXPECT_FALSE(app->context.auth_dialog);
  EXPECT_FALSE(app->context.prompt);
  EXPECT_EQ(store->get("tos_accepted").value_or(std::nullopt), "true");
  ASSERT_TRUE(app->context.auth_state.user);
  EXPECT_EQ(app->context.auth_state.user->email, kEmail);
}

// Both cases run in the same app, one sign-up after the other, so the second also shows that the
// step and error left by the first do not carry over.
TEST_F(SignInTest, TermsOutcomesOfTheSignUp) {
  // A known address leads back to the email step, where another can be typed, while another
  // refusal stays at the terms. "User Already registered" has a capital A, so the match must
  // ignore case. Its text differs from the one sanitize_auth_error gives for the same situation.
  const std::vector<std::tuple<const char*, int, std::string, std::uint8_t, std::string>> cases = {
      {"exists", 422, R"({"code":422,"msg":"User Already registered"})", step::SignupEmail,
       "Account already exists. Try logging in."},
      {"short refusal", 400, R"({"code":400,"msg":"Nope"})", step::AcceptTerms,
       "Registration failed. Please try again."},
  };
  for (const auto& [name, status, body, to, text] : cases) {
    SCOPED_TRACE(name);
    emulator.add_fault({.method = "POST", .path = "/auth/v1/signup", .nth = 1, .status = status,
                        .headers = {{"Content-Type", "application/json"}}, .body = body});
    sign_up();
    EXPECT_EQ(step(), to);
    EXPECT_EQ(error(), text);
  }
}

TEST_F(SignInTest, ASignUpWhoseCodeCannotBeSentWaitsForTheServicesOwnMail) {
  // Only the function that mails the code fails. The account has been created by then, so the
  // sign-up must go on to the code step instead of reporting a failed registration.
  emulator.add_fault({.method = "POST", .path = "/functions/v1/send-otp", .nth = 1, .status = 503, .body = "down"});
  sign_up();
  EXPECT_EQ(step(), step::VerifyCode);
  // This flag records who sent the first code and so who has to check it. It is true after a
  // normal sign-up and false here. No deadline is set either, which lets the user ask for a code
  // at once.
  EXPECT_FALSE(dialog().code_sent_by_function);
  EXPECT_FALSE(dialog().resend_available_at);
  EXPECT_NE(log_text().find("Failed to send via Edge Function: Unknown error, falling back to Supabase"),
            std::string::npos);

  // A code sent again now comes from the function, yet is still checked at
  // the auth service, which knows only its own.
  act(K::AuthResendOtp);
  // The request made here gets through, since the fault above was set for the first one only.
  EXPECT_EQ(app->context.alert_message, "Verification code sent!");
  submit(mailed_code(kEmail));
  EXPECT_EQ(step(), step::VerifyCode);
  EXPECT_EQ(error(), "Invalid verification code");

  // The auth service's own code signs the new account in.
  submit(*emulator.auth().signup_code(kEmail));
  EXPECT_FALSE(app->context.auth_dialog);
  ASSERT_TRUE(app->context.auth_state.user);
  EXPECT_EQ(app->context.auth_state.user->email, kEmail);
  EXPECT_EQ(stored(user_email_account), kEmail);
  // Signing in by code records the consents as well, the same two rows as a sign-in by password.
  EXPECT_EQ(emulator.rows("user_consents").size(), 2u);
}

// Each step's answer to going back, from a dialog with an address and a
// password typed.
TEST_F(SignInTest, GoingBackFromEachStep) {
  struct Case {
    std::uint8_t from;
    bool terms_for_login;
    std::uint8_t to;
    TuiActionKind prompt;  // ShowAlert: none
    std::string text;
    // Leaving the confirmation is the one move that drops the password, because the step before it
    // asks for it again. Going back from the terms to the confirmation must keep it, or there
    // would be nothing to compare with.
    bool password_kept;
  };
  // The last three rows are steps with no way back: the step and the prompt stay as they were and
  // only the error goes. Elsewhere the prompt is rebuilt, with the address for an email step,
  // empty for a password step, and absent at the terms.
  const std::vector<Case> cases = {
      {step::LoginPassword, false, step::LoginEmail, K::AuthSubmitEmail, kEmail, true},
      {step::SignupPassword, false, step::SignupEmail, K::AuthSubmitEmail, kEmail, true},
      {step::SignupConfirm, false, step::SignupPassword, K::AuthSubmitPassword, "", false},
      {step::AcceptTerms, true, step::LoginEmail, K::AuthSubmitEmail, kEmail, true},
      {step::AcceptTerms, false, step::SignupConfirm, K::AuthSubmitConfirmPassword, "", true},
      {step::VerifyCode, false, step::AcceptTerms, K::ShowAlert, "<none>", true},
      {step::ResetEmail, false, step::LoginEmail, K::AuthSubmitEmail, kEmail, true},
      {step::ResetCode, false, step::ResetEmail, K::AuthSubmitEmail, kEmail, true},
      {step::LoginEmail, false, step::LoginEmail, K::AuthSubmitEmail, "typed", true},
      {step::Processing, false, step::Processing, K::AuthSubmitEmail, "typed", true},
      {step::ResetPassword, false, step::ResetPassword, K::AuthSubmitEmail, "typed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from step " << int(c.from) << (c.terms_for_login ? " (log-in)" : ""));
    open_dialog();
    submit("typed");
    // The planted prompt holds "typed", a text no rebuilt prompt would have, so an untouched
    // prompt can be told from a new one. It submits an email at every step, even where that does
    // not fit.
    app->context.prompt = ContextPrompt::with_mask({}, Action(K::AuthSubmitEmail), "typed", std::nullopt, false);
    // The step is written directly instead of being walked to, so every row starts from the same
    // address, password, error and deadline, and any difference afterwards comes from going back.
    dialog().step = c.from;
    dialog().terms_for_login = c.terms_for_login;
    dialog().email = kEmail;
    dialog().password = SecretString("twelve bytes");
    dialog().error = "before";
    dialog().resend_available_at = clock.monotonic_now();
    act(K::AuthGoBack);
    EXPECT_EQ(step(), c.to);
    EXPECT_EQ(error(), "");
    EXPECT_EQ(prompt_submits(), c.prompt);
    EXPECT_EQ(prompt_text(), c.text);
    EXPECT_EQ(dialog().password.has_value(), c.password_kept);
    // Both rows that leave the terms must end with the flag down. The log-in row starts with it
    // set, so a flag left standing would show there.
    if (c.from == step::AcceptTerms) {
      EXPECT_FALSE(dialog().terms_for_login);
    }
    // The deadline belongs to the code that was sent, so leaving either code step has to drop it.
    if (c.from == step::VerifyCode || c.from == step::ResetCode) {
      EXPECT_FALSE(dialog().resend_available_at);
    }
  }
}

// Log-in steps go to SignupEmail and sign-up steps to LoginEmail; the terms, code and reset steps
// stay where they are. In each case listed the address, password and error are cleared and the
// prompt becomes an empty email prompt.
TEST_F(SignInTest, SwitchingModesFromEachStep) {
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> cases = {
      {step::LoginEmail, step::SignupEmail},     {step::LoginPassword, step::SignupEmail},
      {step::SignupEmail, step::LoginEmail},     {step::SignupPassword, step::LoginEmail},
      {step::SignupConfirm, step::LoginEmail},   {step::AcceptTerms, step::AcceptTerms},
      {step::VerifyCode, step::VerifyCode},      {step::ResetEmail, step::ResetEmail},
      {step::ResetCode, step::ResetCode},        {step::ResetPassword, step::ResetPassword},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(::testing::Message() << "from step " << int(from));
    open_dialog();
    dialog().step = from;
    dialog().email = kEmail;
    dialog().password = SecretString("twelve bytes");
    dialog().error = "before";
    act(K::AuthToggleMode);
    EXPECT_EQ(step(), to);
    EXPECT_FALSE(dialog().email);
    EXPECT_FALSE(dialog().password);
    EXPECT_EQ(error(), "");
    EXPECT_EQ(prompt_submits(), K::AuthSubmitEmail);
    EXPECT_EQ(prompt_text(), "");
  }
}

// The flag is false when the step changes, so a toggle that still worked at the password step
// would turn it true and be caught.
TEST_F(SignInTest, TheLogInMethodSwitchesOnlyAtTheEmailStep) {
  open_dialog();
  act(K::AuthToggleMagicLink);
  EXPECT_TRUE(dialog().magic_link);
  act(K::AuthToggleMagicLink);
  EXPECT_FALSE(dialog().magic_link);
  dialog().step = step::LoginPassword;
  act(K::AuthToggleMagicLink);
  EXPECT_FALSE(dialog().magic_link);
}

TEST_F(SignInTest, ForgottenPasswordTakesTheAddressKnownOrTyped) {
  open_dialog();
  // No address is known to the dialog yet, so the one in the email prompt is taken, without its
  // blanks.
  app->context.prompt = ContextPrompt::with_mask({}, Action(K::AuthSubmitEmail), "  typed@x.io ", std::nullopt, false);
  act(K::AuthForgotPassword);
  EXPECT_EQ(step(), step::ResetEmail);
  EXPECT_EQ(dialog().email, "typed@x.io");
  EXPECT_EQ(prompt_text(), "typed@x.io");

  // A known address wins over whatever the prompt holds, and a password kept from the log-in is
  // dropped on the way to the reset.
  dialog().email = kEmail;
  dialog().step = step::LoginPassword;
  dialog().password = SecretString("twelve bytes");
  act(K::AuthForgotPassword);
  EXPECT_EQ(dialog().email, kEmail);
  EXPECT_FALSE(dialog().password);
  EXPECT_EQ(prompt_text(), kEmail);

  // A password being typed is never taken for the address, to be shown in
  // the clear and sent.
  dialog().email.reset();
  dialog().step = step::LoginPassword;
  // This prompt differs from the first one by its action and its mask. With no known address and
  // nothing usable typed, the reset step still opens, only with an empty prompt.
  app->context.prompt = ContextPrompt::with_mask({}, Action(K::AuthSubmitPassword), "fsecret pw", U'*', false);
  act(K::AuthForgotPassword);
  EXPECT_EQ(step(), step::ResetEmail);
  EXPECT_FALSE(dialog().email);
  EXPECT_EQ(prompt_text(), "");
}

// These actions report how a request ended, and the user may have closed the dialog in the
// meantime. A late one must not open it again.
TEST_F(SignInTest, OutcomeActionsMoveAnOpenDialogAndAreDroppedWhenClosed) {
  act(tui::make<K::AuthLoginFailed>("nope"));
  act(tui::make<K::AuthNeedsVerification>(kEmail));
  EXPECT_FALSE(app->context.auth_dialog);
  open_dialog();
  // The dialog has just been opened and holds no address, so the one carried by the action has to
  // be stored: the code is checked against it.
  act(tui::make<K::AuthNeedsVerification>(kEmail));
  EXPECT_EQ(step(), step::VerifyCode);
  EXPECT_EQ(dialog().email, kEmail);
  act(tui::make<K::AuthVerificationFailed>("bad code"));
  EXPECT_EQ(error(), "bad code");
  EXPECT_EQ(prompt_submits(), K::AuthSubmitOtp);
  // The failure arrives while the dialog is at the code step, so it has to move the step and put
  // the masked password prompt in place of the code prompt.
  act(tui::make<K::AuthLoginFailed>("nope"));
  EXPECT_EQ(step(), step::LoginPassword);
  EXPECT_TRUE(prompt_masked());
  act(tui::make<K::AuthLoginSuccess>(kEmail, "u-1"));
  EXPECT_FALSE(app->context.auth_dialog);
  EXPECT_FALSE(app->context.prompt);
  ASSERT_TRUE(app->context.auth_state.user);
  EXPECT_EQ(app->context.auth_state.user->id, "u-1");
  EXPECT_TRUE(app->context.settings.signed_in);
}

// After trimming there must be exactly one @ with something on both sides and no blank inside; a
// dot in the domain is not required. Unicode blanks count too: "a@b" followed by U+3000 is trimmed
// and passes, while U+2003 before the @ is inside the address and fails.
TEST(EmailInput, Checks) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a@b", true},          {"  ada@example.com\t", true}, {"a@@b", false},     {"a@ b", false},
      {"ab", false},          {"@b", false},                 {"a@", false},       {"a@b@c", false},
      {"", false},            {"   ", false},                {"a\u00a0b@c", false}, {"a@b\u3000", true},
      {"a\u2003@b", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(account::is_valid_email_input(text), valid) << text;
}

TEST(AuthErrorText, RulesInOrderThenTheCutThenTheKind) {
  // The cut counts the shown text with its prefix: "supabase: " takes 10 characters, so 90 of the
  // 150 x's fit into 100 before the dots are added.
  const std::string long_text(150, 'x');
  // The wording is matched first, without regard to case, and the first rule that fits wins. A
  // text that fits none is cut if long; a short one gives way to a fixed sentence for the kind of
  // error. Changing the order of the rules changes what users read.
  const std::vector<std::pair<std::function<Error()>, std::string>> cases = {
      {[=] { return Error::supabase("Invalid LOGIN credentials"); }, "Invalid email or password"},
      {[=] { return Error::supabase("invalid_grant"); }, "Invalid email or password"},
      {[=] { return Error::supabase("User not found"); }, "Invalid email or password"},
      {[=] { return Error::supabase("Email not confirmed"); }, "Please verify your email address first"},
      {[=] { return Error::supabase("Too many requests"); }, "Too many attempts. Please wait a moment."},
      {[=] { return Error::supabase("rate limit hit"); }, "Too many attempts. Please wait a moment."},
      {[=] { return Error::supabase("network down"); }, "Network error. Please check your connection."},
      {[=] { return Error::supabase("connection reset; timeout"); }, "Network error. Please check your connection."},
      // The earlier rule wins: a code that is invalid because of the network.
      {[=] { return Error::supabase("invalid code: network"); }, "Network error. Please check your connection."},
      {[=] { return Error::supabase("User already registered"); }, "An account with this email already exists"},
      {[=] { return Error::supabase("OTP expired"); }, "Verification code expired. Please request a new one."},
      {[=] { return Error::supabase("code invalid"); }, "Invalid verification code. Please try again."},
      {[=] { return Error::supabase(long_text); }, "supabase: " + std::string(90, 'x') + "..."},
      {[=] { return Error::auth_failed("thirty characters of nonsense"); }, "Invalid email or password"},
      {[=] { return Error::invalid_credentials(); }, "Invalid email or password"},
      {[=] { return Error::verification_failed("Verification failed"); }, "Invalid verification code"},
      {[=] { return Error::registration_failed("nope"); }, "Registration failed. Please try again."},
      {[=] { return Error::user_already_exists(); }, "An account with this email already exists"},
      {[=] { return Error::email_not_verified(); }, "Authentication failed. Please try again."},
      {[=] { return Error::supabase("Authentication failed"); }, "Authentication failed. Please try again."},
  };
  for (const auto& [make_error, text] : cases) {
    const Error error = make_error();
    EXPECT_EQ(account::sanitize_auth_error(error), text) << error.display();
  }
  // A request that got no answer has its own sentence, different from the one for a backend
  // message that merely mentions the network.
  const Error transport = Error::network(HttpError{.code = 6, .message = "resolve failed"});
  EXPECT_EQ(account::sanitize_auth_error(transport), "Connection failed. Check your internet.");
}

}  // namespace
}  // namespace mw::tui::testing
