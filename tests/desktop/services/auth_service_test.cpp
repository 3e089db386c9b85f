/*
 * Checks how AuthService turns the answers of the cloud's auth functions into sessions, tokens and
 * worded refusals. One parameterised suite runs code_refusal on its own over a table of codes; the
 * other tests put an AuthService on a client manager and the cloud emulator. Results are judged in
 * three places: the returned value, the token store under dir_, and the emulator's journal of
 * requests. Each service coroutine is driven to its end with QCoro::waitFor before the next step,
 * so scripted answers and faults have to be in place before the call they are meant for. The last
 * test hands the stored session to a daemon running as a child process.
 */
#include "desktop/services/auth_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/session.hpp"
#include "tests/cli/daemon_child.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using models::MarblewickError;
using test_support::email;
using test_support::password;

// ---- the refusal tables ------------------------------------------------

struct RefusalCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // characters GoogleTest accepts there: letters, digits and underscores, no spaces or dashes.
  const char* name;
  CodePurpose purpose;
  // Handed to code_refusal exactly as written; the row with "invalid_otp" relies on the lower case
  // being kept.
  const char* code;
  MarblewickError expected;
};

// Differs from each fixed wording in the table, so a row that expects it shows that the function's
// message was passed through and not replaced.
constexpr const char* their_text = "the function's own words";

// The same code is listed under several purposes because the purpose decides the answer.
// MAX_ATTEMPTS asks for a new code at login and reset but for a short wait at sign-up, and
// INVALID_FORMAT has a wording for login while a reset falls back to the function's text.
std::vector<RefusalCase> refusal_cases() {
  // For rows where the function's text survives. The kind is still chosen by the code:
  // INVALID_PASSWORD at sign-up is a validation error in the function's words, while a code the
  // purpose does not know becomes an authentication error.
  const auto own = [](Kind kind) { return MarblewickError{kind, their_text}; };
  return {
      // Login codes.
      {"LoginInvalidOtp",
       CodePurpose::login,
       "INVALID_OTP",
       {Kind::validation, "Invalid verification code. Please try again."}},
      {"LoginExpired",
       CodePurpose::login,
       "OTP_EXPIRED",
       {Kind::expired, "Verification code expired. Please request a new one."}},
      {"LoginMaxAttempts",
       CodePurpose::login,
       "MAX_ATTEMPTS",
       {Kind::authentication, "Too many failed attempts. Please request a new verification code."}},
      {"LoginNotFound",
       CodePurpose::login,
       "NOT_FOUND",
       {Kind::notFound, "No pending verification. Please request a new code."}},
      {"LoginUserNotFound",
       CodePurpose::login,
       "USER_NOT_FOUND",
       {Kind::notFound, "No account found with this email."}},
      {"LoginInvalidEmail", CodePurpose::login, "INVALID_EMAIL", {Kind::validation, "Invalid email address."}},
      {"LoginInvalidFormat",
       CodePurpose::login,
       "INVALID_FORMAT",
       {Kind::validation, "Invalid OTP format. Must be 6 digits."}},
      {"LoginInvalidType",
       CodePurpose::login,
       "INVALID_TYPE",
       {Kind::validation, "Invalid verification type. Please try again."}},
      {"LoginServiceError",
       CodePurpose::login,
       "SERVICE_ERROR",
       {Kind::internal, "Server error. Please try again later."}},
      {"LoginLinkFailed",
       CodePurpose::login,
       "LINK_FAILED",
       {Kind::authentication, "Failed to create session. Please try again."}},
      {"LoginTokenExtract",
       CodePurpose::login,
       "TOKEN_EXTRACT_FAILED",
       {Kind::authentication, "Session creation failed. Please try again."}},
      {"LoginVerifyFailed",
       CodePurpose::login,
       "VERIFY_FAILED",
       {Kind::authentication, "Session creation failed. Please try again."}},
      {"LoginUnknown", CodePurpose::login, "UNKNOWN", own(Kind::authentication)},
      {"LoginCodesAreCaseSensitive", CodePurpose::login, "invalid_otp", own(Kind::authentication)},
      // Reset codes know only the first five.
      {"ResetInvalidOtp",
       CodePurpose::password_reset,
       "INVALID_OTP",
       {Kind::validation, "Invalid verification code. Please try again."}},
      {"ResetMaxAttempts",
       CodePurpose::password_reset,
       "MAX_ATTEMPTS",
       {Kind::authentication, "Too many failed attempts. Please request a new verification code."}},
      {"ResetUserNotFound",
       CodePurpose::password_reset,
       "USER_NOT_FOUND",
       {Kind::notFound, "No account found with this email."}},
      {"ResetInvalidFormat", CodePurpose::password_reset, "INVALID_FORMAT", own(Kind::authentication)},
      {"ResetServiceError", CodePurpose::password_reset, "SERVICE_ERROR", own(Kind::authentication)},
      // Sign-up codes.
      {"SignupInvalidOtp",
       CodePurpose::signup,
       "INVALID_OTP",
       {Kind::validation, "Invalid verification code. Please try again."}},
      {"SignupExpired",
       CodePurpose::signup,
       "OTP_EXPIRED",
       {Kind::expired, "Verification code expired. Please request a new one."}},
      {"SignupMaxAttempts",
       CodePurpose::signup,
       "MAX_ATTEMPTS",
       {Kind::authentication, "Too many attempts. Please wait a moment and try again."}},
      {"SignupNotFound",
       CodePurpose::signup,
       "NOT_FOUND",
       {Kind::notFound, "No pending verification. Please request a new code."}},
      {"SignupAccountExists",
       CodePurpose::signup,
       "ACCOUNT_EXISTS",
       {Kind::authentication, "An account with this email already exists. Please sign in instead."}},
      {"SignupInvalidPassword", CodePurpose::signup, "INVALID_PASSWORD", own(Kind::validation)},
      {"SignupMissingPassword", CodePurpose::signup, "MISSING_PASSWORD", own(Kind::validation)},
      {"SignupPendingFailed",
       CodePurpose::signup,
       "PENDING_SIGNUP_FAILED",
       {Kind::internal, "Failed to save signup. Please try again."}},
      {"SignupInvalidType",
       CodePurpose::signup,
       "INVALID_TYPE",
       {Kind::validation, "Invalid verification type. Please try again."}},
      {"SignupServiceError",
       CodePurpose::signup,
       "SERVICE_ERROR",
       {Kind::internal, "Server error. Please try again later."}},
      {"SignupUserNotFoundIsNotItsCode", CodePurpose::signup, "USER_NOT_FOUND", own(Kind::authentication)},
  };
}

// Has no emulator or manager behind it: code_refusal is called directly, so these rows need no
// server.
class CodeRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CodeRefusals, SayWhatToDoNext) {
  EXPECT_EQ(code_refusal(GetParam().purpose, GetParam().code, their_text), GetParam().expected);
}

// Without the name function the rows would be numbered; with it a failure reads
// AuthService/CodeRefusals.SayWhatToDoNext/LoginExpired.
INSTANTIATE_TEST_SUITE_P(AuthService, CodeRefusals, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- against the emulator -----------------------------------------------

class AuthServiceTest : public test_support::ServicesTest {
 protected:
  // verify-otp answers `body` with `status`, whatever it is asked.
  void script_verify(int status, nlohmann::ordered_json body) {
    // Status and body are captured by value because the emulator calls the handler after this
    // method has returned. A later script for the same function takes over from the earlier one,
    // which the tests that script twice depend on.
    emulator_.set_function("verify-otp", [status, body](const test::cloud::Call&) {
      return test::cloud::Statement{.reply = test::cloud::Reply::json(status, body)};
    });
  }
  // The newest code the emulator has sent, so call it after send_otp has finished. With no code
  // sent it records a failure and returns an empty string: an ASSERT cannot be used in a function
  // that returns a value, and back() on an empty list would be undefined.
  std::string last_code() {
    const auto codes = emulator_.sent_codes();
    EXPECT_FALSE(codes.empty());
    return codes.empty() ? std::string() : codes.back().code;
  }
};

TEST_F(AuthServiceTest, AnEmailedCodeSignsInAndTheSessionIsEveryProgramsOfThisUser) {
  AuthService auth(start());
  ASSERT_TRUE(QCoro::waitFor(auth.send_otp(std::string(email), "login")));
  // The code is read from the emulator's outbox in the place of the user's inbox, which makes this
  // the whole path from request to session.
  auto session = QCoro::waitFor(auth.verify_login_otp(std::string(email), SecretString(last_code())));
  ASSERT_TRUE(session) << session.error().full_description;
  EXPECT_EQ(session->email, email);
  EXPECT_TRUE(auth.is_authenticated());

  // The six accounts, where the daemon reads them.
  const auto file = nlohmann::json::parse(std::ifstream(dir_.path() / "auth-secrets.json"));
  // The creation-time account is left out of the check, so the test holds whether or not the file
  // contains it.
  for (const auto account : token_accounts) {
    if (account != user_created_at_account) {
      EXPECT_TRUE(file.contains(std::string(account))) << account;
    }
  }
  // Two questions in one: whether the store could be read at all, and whether it holds a pair. An
  // empty store is a successful read with nothing in it.
  auto stored = store().get_tokens();
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->user_id, session->user_id);
  EXPECT_EQ((*stored)->expires_at, session->expires_at);
}

TEST_F(AuthServiceTest, APasswordSignsInAndAWrongOneIsSaidPlainly) {
  AuthService auth(start());
  // The wrong attempt comes first on the same service object, so the later success also shows that
  // a refusal leaves nothing behind that blocks the next sign-in.
  auto wrong = QCoro::waitFor(auth.sign_in(std::string(email), SecretString(std::string("not the password"))));
  ASSERT_FALSE(wrong);
  // The extra parentheses around the expected error are needed: the preprocessor does not group by
  // braces and would take the comma inside them as a further macro argument.
  EXPECT_EQ(wrong.error().to_error(),
            (MarblewickError{Kind::authentication, "Invalid email or password. Please try again."}));
  EXPECT_FALSE(auth.is_authenticated());
  auto right = QCoro::waitFor(auth.sign_in(std::string(email), SecretString(std::string(password))));
  ASSERT_TRUE(right) << right.error().full_description;
  EXPECT_EQ(store().get_tokens().value()->user_id, right->user_id);
}

TEST_F(AuthServiceTest, ARefusedCodeIsJudgedByItsCodeWhateverItsStatus) {
  AuthService auth(start());
  for (const int status : {200, 400}) {
    // The body carries a refusal code and a complete bearer pair together. With status 200 it
    // would pass for a session if the tokens were looked at first, so the code has to win; with
    // 400 the same error must come out.
    script_verify(status, {{"error", "Invalid code"},
                           {"code", "INVALID_OTP"},
                           {"access_token", "a"},
                           {"refresh_token", "r"},
                           {"token_type", "bearer"}});
    auto refused = QCoro::waitFor(auth.verify_login_otp(std::string(email), SecretString(std::string("123456"))));
    ASSERT_FALSE(refused) << status;
    EXPECT_EQ(refused.error().to_error(),
              (MarblewickError{Kind::validation, "Invalid verification code. Please try again."}))
        << status;
  }
  // Neither round may have taken up the tokens "a" and "r".
  EXPECT_FALSE(auth.is_authenticated());
}

TEST_F(AuthServiceTest, OnlyABearerPairIsASession) {
  AuthService auth(start());
  // The token type is compared with its case: "Bearer" is not "bearer". The body has no message of
  // its own, so the fixed text is expected.
  script_verify(200, {{"access_token", "a"}, {"refresh_token", "r"}, {"token_type", "Bearer"}});
  auto capital = QCoro::waitFor(auth.verify_login_otp(std::string(email), SecretString(std::string("123456"))));
  ASSERT_FALSE(capital);
  EXPECT_EQ(capital.error().to_error(), (MarblewickError{Kind::authentication, "No session tokens returned"}));
  // Here the refresh token is absent, and the body's message becomes the error text in place of
  // the fixed one.
  script_verify(200, {{"access_token", "a"}, {"message", "Check your inbox"}});
  auto half = QCoro::waitFor(auth.verify_login_otp(std::string(email), SecretString(std::string("123456"))));
  ASSERT_FALSE(half);
  EXPECT_EQ(half.error().to_error(), (MarblewickError{Kind::authentication, "Check your inbox"}));
}

TEST_F(AuthServiceTest, PasswordsAreCountedInCharactersAsAPersonCountsThem) {
  AuthService auth(start());
  // Each emoji is one code point but four bytes in UTF-8, so this password is 12 characters in 48
  // bytes and has to be accepted. The next one, at 11 letters, is one short of the limit.
  const std::string twelve_emoji = "😀😀😀😀😀😀😀😀😀😀😀😀";
  const std::string eleven = "abcdefghijk";
  // Supplies the success answer, as the token "t" used below was not issued by the emulator.
  emulator_.add_fault({.method = "PUT", .path = "/auth/v1/user", .nth = 0, .status = 204});
  EXPECT_TRUE(QCoro::waitFor(auth.update_password(SecretString(std::string("t")), SecretString(twelve_emoji))));
  auto short_change = QCoro::waitFor(auth.update_password(SecretString(std::string("t")), SecretString(eleven)));
  ASSERT_FALSE(short_change);
  EXPECT_EQ(short_change.error().to_error(),
            (MarblewickError{Kind::validation, "Password must be at least 12 characters"}));
  // Sign-up applies the length rule too, before the code is sent for checking. That order matters
  // to the user: a password that is too short does not use up the e-mailed code.
  auto short_signup =
      QCoro::waitFor(auth.verify_signup("new@example.com", SecretString(std::string("123456")), SecretString(eleven)));
  ASSERT_FALSE(short_signup);
  EXPECT_EQ(short_signup.error().to_error().kind, Kind::validation);
  EXPECT_TRUE(requests_to("POST", "/functions/v1/verify-otp").empty()) << "refused before anything was sent";
}

TEST_F(AuthServiceTest, APasswordChangeSendsTheKeyTheTypeAndTheTokenAndSucceedsOnAny2xx) {
  AuthService auth(start());
  const SecretString new_password(std::string("a new long password"));
  // 204 has no body and still counts as success. The two refusals differ in status but must give
  // the same kind and wording.
  for (const auto& [status, ok] : std::vector<std::pair<int, bool>>{{204, true}, {401, false}, {422, false}}) {
    // Emptied in each round so that the count of one PUT below covers this round's request alone.
    emulator_.journal().clear();
    // One fault per round, for the next PUT after it is added; without it the made-up reset token
    // would be judged by the emulator itself.
    emulator_.add_fault({.method = "PUT", .path = "/auth/v1/user", .nth = 1, .status = status});
    auto changed = QCoro::waitFor(auth.update_password(SecretString(std::string("the-reset-token")), new_password));
    EXPECT_EQ(changed.has_value(), ok) << status;
    if (!ok) {
      EXPECT_EQ(changed.error().to_error(),
                (MarblewickError{Kind::authentication, "Password update failed. Please try again."}));
    }
    const auto sent = requests_to("PUT", "/auth/v1/user");
    // Exactly one request also for 401 and 422: a refused change is not sent again.
    ASSERT_EQ(sent.size(), 1U);
    // A set, so the comparison ignores the order in which the headers were sent, and an extra
    // header fails the test as much as an absent one.
    std::set<std::string> ours;
    for (const auto& header : sent[0].headers) {
      std::string name = header.name;
      // HTTP header names have no fixed case, so they are lowered before comparing. The parameter
      // is unsigned char because std::tolower is undefined for negative values other than EOF.
      std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // What any HTTP client sends of itself.
      if (name != "host" && name != "accept" && name != "content-length" && name != "user-agent") ours.insert(name);
    }
    EXPECT_EQ(ours, (std::set<std::string>{"apikey", "authorization", "content-type"})) << status;
  }
}

// Records what had happened when the device was deregistered.
class RecordingDevices final : public DeviceDeregistration {
 public:
  // The emulator is held by reference and has to outlive this object. `fails` chooses whether
  // deregistration ends in a network error or in success.
  RecordingDevices(test::cloud::CloudEmulator& emulator, std::optional<std::string> id, bool fails)
      : emulator_(emulator), id_(std::move(id)), fails_(fails) {}
  std::optional<std::string> current_device_id() const override { return id_; }
  QCoro::Task<CloudResult<bool>> deregister_device(std::string device_id) override {
    deregistered = device_id;
    // Looks through the journal at the moment of the call: a logout request already there means
    // the session was ended too early. The |= keeps the flag set once one such request is found.
    for (const auto& request : emulator_.journal().requests()) signed_out_before |= request.path == "/auth/v1/logout";
    // The id and the order are recorded before this line, so a failing run can be checked just
    // like a successful one.
    if (fails_) co_return std::unexpected(CloudFailure::of(models::MarblewickError{Kind::network, "offline"}));
    co_return true;
  }
  // Empty until deregister_device runs, which tells "not called" from "called with some id".
  std::optional<std::string> deregistered;
  bool signed_out_before = false;

 private:
  test::cloud::CloudEmulator& emulator_;
  std::optional<std::string> id_;
  bool fails_;
};

TEST_F(AuthServiceTest, SignOutDeregistersFirstThenEndsEverySessionOfTheUser) {
  store_a_sign_in();
  auto& manager = start();
  // The same user on another device.
  const auto elsewhere = emulator_.auth().sign_in(email, password);
  ASSERT_TRUE(elsewhere);
  // Deregistration is made to fail on purpose: sign-out must still succeed, as a device that is
  // offline to one service should not keep its user signed in.
  RecordingDevices devices(emulator_, "device-1", /*fails=*/true);
  // The service gets a plain pointer. `devices` is declared first and is therefore destroyed after
  // `auth`.
  AuthService auth(manager, &devices);
  ASSERT_TRUE(QCoro::waitFor(auth.sign_out()));
  EXPECT_EQ(devices.deregistered, "device-1");
  EXPECT_FALSE(devices.signed_out_before);
  // A single logout has to cover both sessions, which is what the global scope asks the server
  // for.
  const auto logouts = requests_to("POST", "/auth/v1/logout");
  ASSERT_EQ(logouts.size(), 1U);
  EXPECT_EQ(logouts[0].raw_query, "scope=global");
  EXPECT_FALSE(auth.is_authenticated());
  // The store is readable but holds no pair any more, so another program started on this directory
  // finds no session either.
  EXPECT_FALSE(*store().get_tokens());
  // The other device's session ended too.
  supabase::SupabaseAuth theirs;
  theirs.refresh_token = SecretString(elsewhere->refresh_token);
  net::CurlHttpClient http;
  // A bare client with the anon key, without the manager. A refused refresh here comes from the
  // server's view of the session and not from local state that sign-out cleared.
  const supabase::AuthClient raw(http, {.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())});
  EXPECT_FALSE(supabase::refresh_session(raw, clock_, theirs));
}

TEST_F(AuthServiceTest, ResetTokensLeaveTheSessionAndThenSignIn) {
  AuthService auth(start());
  ASSERT_TRUE(QCoro::waitFor(auth.send_otp(std::string(email), "password_reset")));
  // The reset code yields a token pair as a plain return value. The caller holds it, and the user
  // counts as signed out until set_session is given that pair.
  auto tokens = QCoro::waitFor(auth.verify_password_reset_otp(std::string(email), SecretString(last_code())));
  ASSERT_TRUE(tokens) << tokens.error().full_description;
  EXPECT_FALSE(auth.is_authenticated());
  auto session = QCoro::waitFor(auth.set_session(tokens->access_token, tokens->refresh_token));
  ASSERT_TRUE(session) << session.error().full_description;
  EXPECT_EQ(session->email, email);
  // set_session receives two tokens and no expiry time. The bound is loose, more than 50 minutes
  // after the test clock's present, so it does not depend on the exact lifetime.
  EXPECT_GT(session->expires_at, test_support::unix_seconds(clock_) + 3000) << "read from the token's expiry";
  auto renewed = QCoro::waitFor(auth.refresh_session());
  ASSERT_TRUE(renewed) << renewed.error().full_description;
  // A refresh replaces the refresh token, and the replacement has to reach the store; the token
  // from the reset is no longer the one to use.
  EXPECT_NE(store().get_tokens().value()->refresh_token, tokens->refresh_token);
}

TEST_F(AuthServiceTest, ASignUpCodeGivesItsPendingToken) {
  AuthService auth(start());
  ASSERT_TRUE(QCoro::waitFor(auth.send_otp("new@example.com", "signup")));
  // Unlike a login code, a sign-up code leads to a pending token together with its e-mail address,
  // not to a session.
  auto pending = QCoro::waitFor(auth.verify_signup("new@example.com", SecretString(last_code()),
                                                   SecretString(std::string("a long enough password"))));
  ASSERT_TRUE(pending) << pending.error().full_description;
  EXPECT_FALSE(pending->pending_token.empty());
  EXPECT_EQ(pending->email, "new@example.com");
  // From here the scripted answer takes the function's place, so the real exchange had to come
  // first. A token without an e-mail is refused with the same text as an answer without a token.
  script_verify(200, {{"pending_token", "p"}});
  auto no_email = QCoro::waitFor(auth.verify_signup("new@example.com", SecretString(std::string("1")),
                                                    SecretString(std::string("a long enough password"))));
  ASSERT_FALSE(no_email);
  EXPECT_EQ(no_email.error().to_error(), (MarblewickError{Kind::authentication, "No pending token returned"}));
}

TEST_F(AuthServiceTest, WithoutAClientNothingIsSent) {
  // Built by hand and left without a configure call, so it has no client. The fixture's start() is
  // not used here.
  SupabaseClientManager manager(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  AuthService auth(manager);
  // Too short for the length rule on purpose. If that rule were applied first, verify_signup and
  // update_password would answer with a validation error and not with notInitialized.
  const SecretString short_password(std::string("short"));
  EXPECT_EQ(QCoro::waitFor(auth.sign_in(std::string(email), short_password)).error().to_error().kind,
            Kind::notInitialized);
  EXPECT_EQ(QCoro::waitFor(auth.send_otp(std::string(email), "login")).error().to_error().kind, Kind::notInitialized);
  EXPECT_EQ(
      QCoro::waitFor(auth.verify_signup(std::string(email), short_password, short_password)).error().to_error().kind,
      Kind::notInitialized)
      << "the client is examined before the password";
  EXPECT_EQ(QCoro::waitFor(auth.update_password(short_password, short_password)).error().to_error().kind,
            Kind::notInitialized);
  EXPECT_EQ(QCoro::waitFor(auth.sign_out()).error().to_error().kind, Kind::notInitialized);
  EXPECT_FALSE(auth.is_authenticated());
  EXPECT_TRUE(emulator_.journal().requests().empty());
}

// The application signs in with an e-mailed code and quits; the sync daemon
// started on the same configuration directory carries on with that session.
TEST_F(AuthServiceTest, TheDaemonResumesASessionTheApplicationSignedIn) {
  // Both on the machine's time: the daemon reads no test clock.
  emulator_.clock().follow_system();
  // Declared outside the block because the block's end destroys the service and the manager. The
  // application is gone before the daemon starts, and the configuration directory is what carries
  // the session across.
  std::string access_token;
  {
    SupabaseClientManager manager(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                  ManagerSeams{.worker = &worker_});
    ASSERT_TRUE(QCoro::waitFor(
        manager.configure(CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())})));
    AuthService auth(manager);
    ASSERT_TRUE(QCoro::waitFor(auth.send_otp(std::string(email), "login")));
    ASSERT_TRUE(QCoro::waitFor(auth.verify_login_otp(std::string(email), SecretString(last_code()))));
    // Copied into a string of its own: the stored pair is a temporary that ends with this
    // statement.
    access_token = std::string(store().get_tokens().value()->access_token.expose());
  }
  // Drops the application's requests, any of which could otherwise supply the bearer that the
  // daemon is expected to send.
  emulator_.journal().clear();
  // A home of its own, apart from the configuration directory, keeps the child process out of the
  // real user's files.
  test::TempDir home;
  test::DaemonChild daemon({{"HOME", home.path().string()},
                            {"MARBLEWICK_CONFIG_DIR", dir_.path().string()},
                            {"SUPABASE_URL", emulator_.base_url()},
                            {"SUPABASE_ANON_KEY", emulator_.anon_key()}});
  // Finds the first request made in a user's name. A bearer equal to the anon key identifies the
  // application and no user, so it is passed over. The returned value keeps its "Bearer " prefix.
  const auto first_with_a_bearer = [&]() -> std::optional<std::string> {
    for (const auto& request : emulator_.journal().requests()) {
      for (const auto& header : request.headers) {
        std::string name = header.name;
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "authorization" && header.value != "Bearer " + emulator_.anon_key()) return header.value;
      }
    }
    return std::nullopt;
  };
  // The daemon is another process with its own start-up time, so the journal is polled for up to
  // 30 seconds; its error output goes into the failure message.
  ASSERT_TRUE(test::eventually([&] { return first_with_a_bearer().has_value(); }, std::chrono::seconds(30)))
      << daemon.err();
  // Equality with the stored access token shows that the daemon took up the session as it was,
  // without a new sign-in or a refresh first.
  EXPECT_EQ(first_with_a_bearer(), "Bearer " + access_token);
  // A requested end has to be an orderly one: exit status 0, not death by the signal.
  daemon.signal(SIGTERM);
  EXPECT_EQ(daemon.wait(), 0) << daemon.err();
}

}  // namespace
}  // namespace mw::services
