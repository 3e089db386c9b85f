// The session and the two requests that make one, through the recording
// HTTP client and a clock moved by hand.

#include <gtest/gtest.h>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/session.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/recording_http_client.hpp"

namespace mw::supabase {
namespace {

using std::chrono::seconds;

// Checks sign-in, refresh, expiry, restore and sign-up by the requests they send and the sessions
// they build from the replies. In the fixture's tests a canned answer is queued with http.answer,
// a function such as sign_in or refresh_session runs through the shared auth client, and
// http.sent() then shows what went out. Time comes from a clock that moves only when told to, so
// expiry can be compared exactly. The last test leaves the fixture aside and runs curl against an
// emulator, where each step relies on the account state left by the one before.
class CloudSession : public ::testing::Test {
 protected:
  test::RecordingHttpClient http;
  test::ManualClock clock;
  // Members are initialized in declaration order, so http has to stay above auth, whose
  // initializer uses it.
  AuthClient auth{http, AuthConfig{.url = "https://project.example.test", .anon_key = SecretString("anon-key")}};

  // `user` is pasted in as raw JSON, so a test can pass an object or a wrong shape such as an
  // array. `refresh` brings its own trailing comma, which keeps the reply valid JSON when a test
  // passes "" to leave the field out.
  static std::string reply(std::string_view user, std::string_view refresh = R"("refresh_token":"r2",)") {
    return std::string(R"({"access_token":"a2",)") + std::string(refresh) + R"("expires_in":3600,"user":)" +
           std::string(user) + "}";
  }
  // The tokens a1 and r1 differ from the a2 and r2 of reply(), so a test can tell a kept token
  // from a renewed one.
  SupabaseAuth signed_in() {
    return SupabaseAuth::authenticated(clock, SecretString("a1"), SecretString("r1"), "u-1", "old@example.com", 3600,
                                       "2025-01-01");
  }
};

TEST_F(CloudSession, SignInSendsThePasswordOnceAndKeepsWhatTheReplySays) {
  // The user object has a field the session does not use, "phone", and lacks a creation time.
  // Neither stops the sign-in; the creation time is just left unset.
  http.answer({.body = reply(R"({"id":"u-1","email":"a@example.com","phone":"x"})")});
  test::LogCapture log;
  auto session = sign_in(auth, clock, "a@example.com", SecretString("pass phrase"));
  ASSERT_TRUE(session) << session.error().display();
  EXPECT_EQ(session->access_token->expose(), "a2");
  EXPECT_EQ(session->user_email, "a@example.com");
  EXPECT_EQ(session->user_created_at, std::nullopt);
  EXPECT_EQ(*session->expires_at, clock.monotonic_now() + seconds(3600));
  const auto sent = http.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "https://project.example.test/auth/v1/token?grant_type=password");
  EXPECT_EQ(sent[0].body, R"({"email":"a@example.com","password":"pass phrase"})");
  EXPECT_EQ(sent[0].header("apikey"), "anon-key");
  // Before a session exists there is no bearer token to send, so the anon key travels in the
  // "apikey" header alone.
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  // Nothing secret in the debug form or the log.
  EXPECT_EQ(session->debug().find("a2"), std::string::npos);
  EXPECT_EQ(log.text().find("pass phrase"), std::string::npos);
}

TEST_F(CloudSession, ARefusedSignInIsReportedWithoutItsBody) {
  http.answer({.status = 400, .body = R"({"error":"invalid_grant","secret":"x"})"});
  test::LogCapture log;
  auto session = sign_in(auth, clock, "a@example.com", SecretString("wrong"));
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().display(), "supabase: Authentication failed");
  // Comparing the whole list of lines, not searching in it, proves that this one line is all that
  // was logged, without the reply's body or the password.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"error Authentication failed error_type=auth_failure "
                                                   "status_code=400 Bad Request endpoint=auth/v1/token"}));

  // Status 200 with the user as an array: the values sit in a plausible order, but the decoder
  // must insist on an object, and the failure is reported as a decoding error, not as a refused
  // sign-in.
  http.answer({.body = reply(R"(["u-1",null,null])")});
  auto array_user = sign_in(auth, clock, "a@example.com", SecretString("p"));
  ASSERT_FALSE(array_user);
  EXPECT_EQ(array_user.error().display(), "http: error decoding response body");
}

TEST_F(CloudSession, ARefreshKeepsTheUserDetailsTheReplyLeavesOut) {
  const SupabaseAuth current = signed_in();
  // This reply names the user by id only, so email and creation time have to be carried over from
  // `current`.
  http.answer({.body = reply(R"({"id":"u-1"})")});
  auto renewed = refresh_session(auth, clock, current);
  ASSERT_TRUE(renewed) << renewed.error().display();
  EXPECT_EQ(renewed->refresh_token->expose(), "r2");
  EXPECT_EQ(renewed->user_email, "old@example.com");
  EXPECT_EQ(renewed->user_created_at, "2025-01-01");
  EXPECT_EQ(http.sent().at(0).body, R"({"refresh_token":"r1"})");

  // `current` is unchanged by the first refresh, so this one starts from the old email again and
  // shows that a value in the reply wins over the kept one.
  http.answer({.body = reply(R"({"id":"u-1","email":"new@example.com"})")});
  EXPECT_EQ(refresh_session(auth, clock, current)->user_email, "new@example.com");

  // A reply without a refresh token, or a refusal, makes no session.
  http.answer({.body = reply(R"({"id":"u-1"})", "")});
  auto missing = refresh_session(auth, clock, current);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::Network);
  // The decoding failure is kept as the source of the outer error, which is where the name of the
  // missing field can be found.
  EXPECT_EQ(*std::get<HttpError>(*missing.error().source()).cause, "missing field `refresh_token`");
  http.answer({.status = 401});
  EXPECT_EQ(refresh_session(auth, clock, current).error().display(), "supabase: Token refresh failed");

  // Without a refresh token the call must fail before it reaches the network, so the request count
  // stays as it was.
  const auto before = http.sent().size();
  EXPECT_EQ(refresh_session(auth, clock, SupabaseAuth{}).error().display(), "supabase: no refresh token available");
  EXPECT_EQ(http.sent().size(), before);
}

TEST_F(CloudSession, ASessionIsDueWithLessThanFiveMinutesLeft) {
  const SupabaseAuth session = signed_in();
  // 3600 - 300 = 3300 seconds on, exactly 300 are left. The bound is strict, so the session is not
  // due yet; one more millisecond leaves 299.999 seconds and makes it due.
  clock.advance(seconds(3600 - 300));
  EXPECT_FALSE(session.due(clock));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(session.due(clock));
  // A session without an expiry is not due.
  EXPECT_FALSE(SupabaseAuth{}.due(clock));

  // An expiry beyond the clock's range is now.
  const auto huge = SupabaseAuth::authenticated(clock, SecretString("a"), SecretString("r"), "u", std::nullopt,
                                                std::numeric_limits<std::uint64_t>::max(), std::nullopt);
  EXPECT_TRUE(huge.due(clock));
}

TEST_F(CloudSession, AStoredSessionExpiresAtItsStoredTime) {
  // Stored expiries are whole seconds of wall time since the epoch, while a session counts on the
  // monotonic clock, so restoring has to convert between the two.
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<seconds>(clock.wall_now().time_since_epoch()).count());
  const AuthTokens stored{.access_token = SecretString("a"), .refresh_token = SecretString("r"), .user_id = "u",
                          .email = "", .expires_at = now + 1000, .user_created_at = "t"};
  const SupabaseAuth session = restored_session(clock, stored);
  // The empty stored email comes back as no email, not as an empty one.
  EXPECT_EQ(session.user_email, std::nullopt);
  EXPECT_EQ(session.expires_at_unix(clock), now + 1000);
  EXPECT_FALSE(session.due(clock));

  AuthTokens past = stored;
  // An expiry five seconds ago is raised to the present on restore, so it reads back as now and
  // not as now - 5.
  past.expires_at = now - 5;
  const SupabaseAuth expired = restored_session(clock, past);
  EXPECT_TRUE(expired.due(clock));
  EXPECT_EQ(expired.expires_at_unix(clock), now);
  EXPECT_EQ(SupabaseAuth{}.expires_at_unix(clock), std::nullopt);
}

TEST(CloudSignUp, SignsUpVerifiesTheCodeAndKnowsAnExistingAccount) {
  test::cloud::CloudEmulator emulator;
  net::CurlHttpClient http;
  test::ManualClock clock;
  const AuthClient auth(http, AuthConfig{.url = emulator.base_url(), .anon_key = SecretString(emulator.anon_key())});

  auto pending = sign_up(auth, "new@example.com", SecretString("passphrase123"));
  ASSERT_TRUE(pending) << pending.error().display();
  EXPECT_EQ(*pending, (SignUpResult{.kind = SignUpResult::Kind::VerificationPending, .email = "new@example.com"}));
  // The code is taken from the emulator, where a user would read it in the mail.
  const auto code = emulator.auth().signup_code("new@example.com");
  ASSERT_TRUE(code);

  test::LogCapture log;
  // A wrong code does not use up the pending sign-up: the right one is still accepted below.
  auto wrong = verify_otp(auth, clock, "new@example.com", SecretString("000000x"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "email verification failed: Verification failed");
  EXPECT_EQ(log.lines().back(), "error OTP verification failed error_type=verification_failure status_code=403 "
                                "Forbidden endpoint=auth/v1/verify");
  auto session = verify_otp(auth, clock, "new@example.com", SecretString(*code));
  ASSERT_TRUE(session) << session.error().display();
  EXPECT_EQ(session->user_id, emulator.auth().user_id("new@example.com"));
  EXPECT_EQ(session->user_email, "new@example.com");
  EXPECT_TRUE(session->user_created_at.has_value());

  auto again = sign_up(auth, "new@example.com", SecretString("passphrase123"));
  ASSERT_TRUE(again) << again.error().display();
  // A known address is a successful result of another kind, not an error, so callers have to look
  // at `kind`.
  EXPECT_EQ(again->kind, SignUpResult::Kind::AlreadyExists);
  auto weak = sign_up(auth, "other@example.com", SecretString("abc"));
  ASSERT_FALSE(weak);
  EXPECT_EQ(weak.error().display(), "registration failed: password should be at least 6 characters.");

  // The signed-up account signs in with its password, and changes it.
  auto signed_in = sign_in(auth, clock, "new@example.com", SecretString("passphrase123"));
  ASSERT_TRUE(signed_in) << signed_in.error().display();
  // The change is authorized by the access token of the sign-in just above. From then on the new
  // password works and the old one is refused.
  ASSERT_TRUE(update_password(auth, *signed_in->access_token, SecretString("another passphrase")));
  EXPECT_TRUE(sign_in(auth, clock, "new@example.com", SecretString("another passphrase")));
  EXPECT_EQ(sign_in(auth, clock, "new@example.com", SecretString("passphrase123")).error().display(),
            "supabase: Authentication failed");
  EXPECT_EQ(update_password(auth, SecretString("not-a-token"), SecretString("x")).error().display(),
            "supabase: Password update failed");
}

}  // namespace
}  // namespace mw::supabase
