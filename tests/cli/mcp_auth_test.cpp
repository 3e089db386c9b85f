// The MCP sign-in flows against a fake auth service on the loopback, which
// SUPABASE_URL, the user's own setting, may name.

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "cli/mcp_auth/flows.hpp"
#include "core/security/base64.hpp"
#include "tests/cli/fake_prompt.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::cli::mcp_auth {
namespace {

using Answer = test::ServerAnswer;

// The auth service's two endpoints, answered from queues (the last answer
// repeats); every request is recorded.
class FakeAuthServer {
 public:
  // A single queued answer serves any number of lookups, while two let a test give the lookup
  // before a refresh and the one after it different results.
  void users(std::deque<Answer> answers) { server_.answer("/auth/v1/user", std::move(answers)); }
  void refreshes(std::deque<Answer> answers) { server_.answer("/auth/v1/token", std::move(answers)); }
  std::vector<test::ReceivedRequest> received() const { return server_.received(); }
  std::string url() const { return server_.loopback_url(); }
  net::HttpClient& http() { return http_; }

 private:
  test::LoopbackServer server_;
  net::CurlHttpClient http_;
};

using test_support::FakePrompt;

// The default address differs in case from the one in token_json, so a test can tell whether the
// stored email came from the service or from the pasted text.
std::string user_reply(std::string_view email = "Ann@Example.com") {
  return R"({"id":"u-1","email":")" + std::string(email) + R"(","created_at":"2024-01-01T00:00:00Z"})";
}

// The lifetime here is relative, unlike the absolute expiry of token_json, so the flow has to add
// its clock's time: 3600 becomes now() + 3600 in the stored record.
std::string refresh_reply(std::string_view access, std::string_view refresh) {
  return R"({"access_token":")" + std::string(access) + R"(","refresh_token":")" + std::string(refresh) +
         R"(","expires_in":3600,"user":{"id":"u-1"}})";
}

std::string token_json(std::uint64_t expires_at) {
  return R"({"access_token":"a1","refresh_token":"r1","user_id":"u-1","email":"ann@example.com","expires_at":)" +
         std::to_string(expires_at) + "}";
}

// Member order matters: each initializer reads members declared above it, so the directory comes
// before the settings that name it and the server before the setting that holds its URL.
// GoogleTest builds a new fixture for each test, so stored tokens, recorded requests and captured
// text do not carry over.
class SignIn : public ::testing::Test {
 protected:
  test::TempDir home_;
  test::ScopedEnv home_env_{"HOME", home_.path().string()};
  test::ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", (home_ / "config").string()};
  FakeAuthServer server_;
  test::ScopedEnv url_env_{"SUPABASE_URL", server_.url()};
  test::ScopedEnv key_env_{"SUPABASE_ANON_KEY", "anon-key"};
  DaemonTokenStorage store_{nullptr, home_ / "config"};
  std::ostringstream err_;
  test::ManualClock clock_;

  // Whole seconds by the test's clock, which decides every expiry here.
  std::uint64_t now() const { return unix_seconds(clock_); }

  // Each call gets a prompt and context of its own, while the store, server, clock and captured
  // text are shared, so a second call sees what the first one left behind.
  Outcome authenticate(std::string pasted) {
    FakePrompt prompt(std::move(pasted));
    AuthContext context{.store = store_, .prompt = prompt, .err = err_, .http = server_.http(), .clock = clock_};
    // The namespace is needed: inside the class the plain name finds this member and hides the
    // free function.
    return mcp_auth::authenticate(context);
  }
  Outcome status() {
    FakePrompt prompt("");
    AuthContext context{.store = store_, .prompt = prompt, .err = err_, .http = server_.http(), .clock = clock_};
    return mcp_auth::status(context);
  }
  // Returns void because ASSERT_TRUE may only be used in such a function. The values match
  // token_json, so a refresh shows up as a change from a1 and r1 to a2 and r2.
  void store(std::uint64_t expires_at) {
    ASSERT_TRUE(store_.store_tokens(AuthTokens{.access_token = SecretString("a1"),
                                               .refresh_token = SecretString("r1"),
                                               .user_id = "u-1",
                                               .email = "ann@example.com",
                                               .expires_at = expires_at}));
  }
  // Strips the outer result; the optional that remains is empty when no session is stored.
  std::optional<AuthTokens> stored() { return *store_.get_tokens(); }
};

TEST_F(SignIn, PastedJsonIsVerifiedAndStored) {
  server_.users({{200, user_reply()}});
  // The blanks and line break around the JSON stand for a careless paste and must be trimmed
  // before parsing.
  ASSERT_TRUE(authenticate("  " + token_json(now() + 3600) + "\n")) << err_.str();
  const auto requests = server_.received();
  // One request means the lookup alone: with an hour left, no refresh comes first.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/auth/v1/user");
  EXPECT_EQ(requests[0].header("apikey"), "anon-key");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer a1");
  const auto tokens = stored();
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->email, "Ann@Example.com");  // the backend's form wins
  EXPECT_EQ(tokens->user_created_at, "2024-01-01T00:00:00Z");
  EXPECT_TRUE(err_.str().find("4. Verifying token with Marblewick...\n") != std::string::npos);
  EXPECT_TRUE(err_.str().find("Authenticated as: Ann@Example.com\nCredentials saved to local secure store.\n") !=
              std::string::npos);
}

TEST_F(SignIn, RejectedLookupRefreshesOnceThenSucceeds) {
  server_.users({{401, "expired"}, {200, user_reply()}});
  server_.refreshes({{200, refresh_reply("a2", "r2")}});
  ASSERT_TRUE(authenticate(token_json(now() + 3600))) << err_.str();
  const auto requests = server_.received();
  // The order is lookup with a1, refresh with r1, lookup with a2. The fatal count also guards the
  // indexing below.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(requests[1].header("apikey"), "anon-key");
  // The refresh is authorised by the API key and the refresh token in its body; the rejected
  // access token must not be sent along.
  EXPECT_EQ(requests[1].header_count("Authorization"), 0u);
  EXPECT_EQ(requests[1].body, R"({"refresh_token":"r1"})");
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer a2");
  const auto tokens = stored();
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->access_token.expose(), "a2");
  EXPECT_EQ(tokens->refresh_token.expose(), "r2");
  // Exact equality works because both sides read the test's clock, which this test does not
  // advance.
  EXPECT_EQ(tokens->expires_at, now() + 3600);
}

TEST_F(SignIn, TwoRejectionsFailAndStoreNothing) {
  server_.users({{401, ""}, {403, ""}});
  server_.refreshes({{200, refresh_reply("a2", "r2")}});
  const Outcome outcome = authenticate(token_json(now() + 3600));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "Token was rejected by Marblewick. Re-authenticate and try again.");
  // Lookup, refresh, lookup, then stop: a 403 counts as a rejection just as a 401 does, and a
  // second one must not start another refresh. The new pair a2 and r2 is not kept either, since
  // the lookup never accepted it.
  EXPECT_EQ(server_.received().size(), 3u);
  EXPECT_FALSE(stored());
}

TEST_F(SignIn, ExpiryDecidesTheEarlyRefresh) {
  struct Case {
    std::int64_t ahead;  // seconds from now; below 0: expires_at 0
    std::size_t requests;
  };
  // One request is a lookup alone, two are a refresh followed by a lookup. The limit lies between
  // the first two rows: 300 seconds left is still fresh, 299 is not. The other rows are a session
  // that ended ten seconds ago and one whose expiry is 0.
  for (const Case c : {Case{300, 1}, Case{299, 2}, Case{-10, 2}, Case{-1000000, 2}}) {
    SCOPED_TRACE(c.ahead);
    // A server for each case, so its request count starts from zero.
    FakeAuthServer server;
    server.users({{200, user_reply()}});
    server.refreshes({{200, refresh_reply("a2", "r2")}});
    // Only the -1000000 row turns into 0. For -10 the signed value is converted to unsigned and
    // the sum wraps round to now() - 10, an expiry just past.
    const std::uint64_t expires = c.ahead == -1000000 ? 0 : now() + c.ahead;
    auto token = supabase::read_token(token_json(expires));
    ASSERT_TRUE(token);
    // The settings are passed in, so this case's server is asked and not the fixture's, which
    // SUPABASE_URL names.
    auto verified = verify_online_with_config(std::move(*token), {.url = server.url(), .anon_key = SecretString("k")},
                                              server.http(), clock_);
    ASSERT_TRUE(verified) << verified.error().to_string();
    EXPECT_EQ(server.received().size(), c.requests);
  }
}

// The session's expiry is judged by the clock handed in, not the machine's:
// the same stored session is fresh, then expired once that clock moves on.
TEST_F(SignIn, ExpiryIsJudgedByTheClockGiven) {
  server_.users({{200, user_reply()}});
  server_.refreshes({{200, refresh_reply("a2", "r2")}});
  const std::uint64_t expires = now() + 3600;
  // The counts are running totals on one server. The first pass makes one lookup; an hour later no
  // time is left, so the second adds a refresh and a lookup, 1 + 2 = 3.
  for (const std::size_t requests : {std::size_t{1}, std::size_t{3}}) {
    // Read afresh from the same text on each pass, so the second pass starts from the old expiry
    // and not from a refreshed token.
    auto token = supabase::read_token(token_json(expires));
    ASSERT_TRUE(token);
    auto verified = verify_online(std::move(*token), server_.http(), clock_);
    ASSERT_TRUE(verified) << verified.error().to_string();
    EXPECT_EQ(server_.received().size(), requests);
    clock_.advance(std::chrono::hours(1));
  }
  // Index 0 is the first pass's lookup, so index 1 is the first request made after the clock
  // moved.
  EXPECT_EQ(server_.received()[1].target, "/auth/v1/token?grant_type=refresh_token");
}

TEST_F(SignIn, PastedBase64AndEmptyText) {
  server_.users({{200, user_reply()}});
  // URL-safe alphabet without padding.
  const std::string json = token_json(now() + 3600);
  const std::string encoded = security::base64_encode(
      std::vector<std::uint8_t>(json.begin(), json.end()),
      {.alphabet = security::Base64Alphabet::UrlSafe, .padding = security::Base64Padding::Optional});
  ASSERT_TRUE(authenticate(encoded)) << err_.str();
  ASSERT_TRUE(stored());
  // Without this the last check could not show that the three failed attempts below stored
  // nothing.
  ASSERT_TRUE(store_.clear_tokens());

  const Outcome empty = authenticate("   \t ");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "Token cannot be empty");

  // Text that is not JSON is tried as base64. Trimming reaches only the ends, so the line break in
  // the middle stays and the decoder refuses it.
  const Outcome broken = authenticate("abc\ndef");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "Token is not valid base64");

  // Valid JSON, but without an email or expiry. The error may say that parsing failed, yet must
  // not repeat the token it was given.
  const Outcome missing = authenticate(R"({"access_token":"SECRET-A","refresh_token":"r","user_id":"u"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Failed to parse token JSON");
  EXPECT_EQ(missing.error().to_string().find("SECRET-A"), std::string::npos);
  EXPECT_FALSE(stored());
}

TEST_F(SignIn, MissingSettingsStoreNothing) {
  // Overrides the fixture's setting for the rest of this test. Being local, it is destroyed before
  // the fixture's own guard, so the two are undone in reverse order.
  test::ScopedEnv url("SUPABASE_URL", "");
  const Outcome outcome = authenticate(token_json(now() + 3600));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "SUPABASE_URL is not configured");
  EXPECT_FALSE(stored());
}

TEST_F(SignIn, StatusOfflineAndSignedOut) {
  // Being signed out is an answer and not a failure, so status still succeeds.
  ASSERT_TRUE(status());
  EXPECT_EQ(err_.str(), "Not authenticated.\nRun 'marblewick mcp auth' to authenticate.\n");
  // The next comparison is of the whole text, so what the first call wrote must be gone.
  err_.str("");
  store(now() + 3600);
  test::ScopedEnv key("SUPABASE_ANON_KEY", std::nullopt);
  ASSERT_TRUE(status());
  EXPECT_EQ(err_.str(),
            "Authenticated as: ann@example.com\nUser ID: u-1\n"
            "Online verification unavailable (SUPABASE_URL/ANON_KEY missing).\n");
  // Neither call may reach the service: the first has no session to check, the second no key to
  // check it with.
  EXPECT_TRUE(server_.received().empty());
}

TEST_F(SignIn, StatusKeepsARotatedSessionWhenTheLookupFails) {
  // An expiry of 0 forces the refresh, so the session has already changed to a2 and r2 when the
  // lookup fails.
  store(0);
  server_.refreshes({{200, refresh_reply("a2", "r2")}});
  server_.users({{500, "  boom  "}});
  ASSERT_TRUE(status());
  EXPECT_TRUE(err_.str().find("Could not verify session online: Token verification failed: 500 Internal Server "
                              "Error - boom\nKeeping cached credentials.") != std::string::npos)
      << err_.str();
  const auto tokens = stored();
  ASSERT_TRUE(tokens);
  // The new pair must be saved although the lookup failed: the service may no longer accept r1,
  // and dropping r2 could then end a session that still works.
  EXPECT_EQ(tokens->refresh_token.expose(), "r2");
}

// A closed port on this machine: the check fails for a network reason, and
// the text says which.
TEST_F(SignIn, StatusShowsWhyTheOnlineCheckFailed) {
  // Still fresh, so no refresh is tried and the failure reported is that of the user lookup.
  store(now() + 3600);
  test::ScopedEnv url("SUPABASE_URL", "http://127.0.0.1:1");
  ASSERT_TRUE(status());
  EXPECT_NE(err_.str().find("Authenticated as: ann@example.com\nUser ID: u-1\n"
                            "Could not verify session online: Failed to verify token user: Supabase user lookup failed: http: "),
            std::string::npos)
      << err_.str();
  // A loopback address is allowed here, so the text must tell of a failed connection and not of a
  // refused address.
  EXPECT_EQ(err_.str().find("internal network"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("\nKeeping cached credentials. Local MCP tools continue to work offline.\n"),
            std::string::npos);
  EXPECT_TRUE(stored());
}

// The user's own backend may sit on this machine or their network, but the
// session crosses plain http only to this machine.
TEST_F(SignIn, TheUsersOwnUrlMayBeLocalButTheSessionNeedsHttpsElsewhere) {
  // The last colon is the one before the port, not the one in the scheme, and it stays in the
  // result, ready to be appended to another host.
  const std::string port = server_.url().substr(server_.url().rfind(':'));
  server_.users({{200, user_reply()}});
  for (const std::string& local : {"http://localhost" + port, "http://127.0.0.1" + port}) {
    SCOPED_TRACE(local);
    auto token = supabase::read_token(token_json(now() + 3600));
    ASSERT_TRUE(token);
    auto verified = verify_online_with_config(std::move(*token), {.url = local, .anon_key = SecretString("k")},
                                              server_.http(), clock_);
    EXPECT_TRUE(verified) << verified.error().to_string();
  }
  // Taken after the two local lookups, so the later comparison shows that the refused attempt
  // added no request.
  const std::size_t served = server_.received().size();
  test::ScopedEnv url("SUPABASE_URL", "http://192.168.1.5" + port);
  const Outcome outcome = authenticate(token_json(now() + 3600));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().one_line(),
            "Failed to verify token user: Supabase user lookup failed: security: refusing to send credentials over "
            "plain http to a host other than this machine; use an https:// URL");
  EXPECT_EQ(server_.received().size(), served);
  EXPECT_FALSE(stored());
}

TEST_F(SignIn, StatusClearsOnlyADeadSession) {
  struct Case {
    Answer refresh;
    bool cleared;
  };
  // The status code alone does not decide. A 401 clears the session when the body says the refresh
  // token is gone, but not when it complains of the API key, which is a fault in the settings. A
  // 502 says nothing about the session at all.
  const std::vector<Case> cases = {
      {{400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})"}, true},
      {{401, R"({"error_code":"refresh_token_not_found","msg":"session gone"})"}, true},
      {{401, R"({"message":"Invalid API key"})"}, false},
      {{403, R"({"message":"No API key found in request"})"}, false},
      {{502, "bad gateway"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refresh.body);
    // Stored again on each pass, because an earlier case may have cleared it; the expiry of 0
    // makes status refresh. Every refresh here fails, so no lookup answers are set.
    store(0);
    server_.refreshes({c.refresh});
    err_.str("");
    ASSERT_TRUE(status());
    EXPECT_EQ(!stored().has_value(), c.cleared) << err_.str();
    if (c.cleared) {
      EXPECT_TRUE(err_.str().find("Invalid credentials were removed from local secure storage.") != std::string::npos);
    }
  }
}

TEST_F(SignIn, LogoutWithNothingStored) {
  // Logging out with an empty store succeeds with the usual text, so it can be repeated without
  // harm.
  ASSERT_TRUE(logout(store_, err_));
  EXPECT_EQ(err_.str(), "Logged out. Cached credentials were removed.\n");
  store(1);
  err_.str("");
  ASSERT_TRUE(logout(store_, err_));
  EXPECT_FALSE(stored());
}

TEST(SessionText, DeadSessionTest) {
  // Matching ignores case and works on the error's text. A 400 from the refresh counts as dead
  // here, but the same status with "Invalid API key" in the list below does not.
  for (const char* dead : {"Token refresh failed: 400 Bad Request - x", "bad INVALID_GRANT here",
                           "TOKEN WAS REJECTED BY MARBLEWICK. RE-AUTHENTICATE AND TRY AGAIN."}) {
    EXPECT_TRUE(should_clear_credentials_after_status_error(dead)) << dead;
  }
  for (const char* alive : {"Token refresh failed: 502 Bad Gateway - oops", "Failed to verify token user",
                            "Token refresh failed: 400 Bad Request - Invalid API key"}) {
    EXPECT_FALSE(should_clear_credentials_after_status_error(alive)) << alive;
  }
}

TEST(TokenRecord, StrictBase64) {
  // Three characters carry 18 bits: 16 make the two bytes and the last two must be zero. Here k is
  // 36, binary 100100, which ends in 00; the l refused below is 37 and ends in 01.
  EXPECT_EQ(decode_base64("aGk")->expose(), "hi");
  EXPECT_EQ(decode_base64("aGk=")->expose(), "hi");
  // The URL-safe characters stand for 62 and 63. With 60 for the 8, the bits are 111110 111111
  // 111100, which give fb, ff and two zero bits.
  EXPECT_EQ(decode_base64("-_8")->expose(), "\xfb\xff");
  EXPECT_FALSE(decode_base64("aGl="));   // leftover bits set
  EXPECT_FALSE(decode_base64("aG k="));  // white space
  // One character holds six bits, too few for a byte.
  EXPECT_FALSE(decode_base64("a"));
  // The byte ff cannot occur in UTF-8, so this payload is refused and not passed on as text.
  EXPECT_FALSE(decode_utf8_token_payload(SecretString("\xff")));
}

}  // namespace
}  // namespace mw::cli::mcp_auth
