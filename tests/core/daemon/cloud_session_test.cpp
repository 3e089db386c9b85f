// The daemon resuming a stored session against the emulator, and its test of
// whether the stored session changed.

#include "core/daemon/cloud_session.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/net/curl_http_client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::daemon {
namespace {

using namespace std::chrono_literals;

// The emulator knows just this one account; the fixture adds it before a test body runs.
constexpr const char* email = "a@example.com";
constexpr const char* password = "passphrase123";

std::uint64_t unix_now() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

class StoredSession : public ::testing::Test {
 protected:
  test::cloud::CloudEmulator emulator;
  // Calls into emulator, which must stay declared before this member.
  std::string user_id = emulator.auth().add_user(email, password);

  // A session signed in `age` ago, stored as a front end stores it.
  AuthTokens stored(std::chrono::seconds age = 0s) {
    // The emulator signs in with its clock set back by age and then returns to the present, so a
    // token ages without any waiting. With a lifetime of 3600 s, an age of 2h gives an expires_at
    // of now - 7200 + 3600, an hour in the past.
    emulator.clock().advance(-age);
    const auto session = emulator.auth().sign_in(email, password);
    emulator.clock().follow_system();
    EXPECT_TRUE(session);
    return AuthTokens{.access_token = SecretString(session->access_token),
                      .refresh_token = SecretString(session->refresh_token),
                      .user_id = session->user_id,
                      .email = session->email,
                      .expires_at = unix_now() - static_cast<std::uint64_t>(age.count()) +
                                    static_cast<std::uint64_t>(session->expires_in)};
  }

  // Uses the real curl client, so the requests cross an actual HTTP connection. The suffix is
  // glued onto the base URL, which lets a test pass an untidy address.
  std::unique_ptr<supabase::SupabaseClient> connect(const AuthTokens& tokens, std::string suffix = "") {
    return connect_supabase_client(emulator.base_url() + suffix, emulator.anon_key(), tokens,
                                   {.http = std::make_shared<net::CurlHttpClient>()});
  }

  // Narrows the journal to the auth endpoints, in order, since connecting also sends REST requests
  // for the root directory. The question mark is added even when a request has no query.
  std::vector<std::string> auth_requests() {
    std::vector<std::string> out;
    for (const auto& entry : emulator.journal().requests()) {
      if (entry.path.starts_with("/auth/v1/")) out.push_back(entry.method + " " + entry.path + "?" + entry.raw_query);
    }
    return out;
  }
};

TEST_F(StoredSession, AnAccessTokenExpiredAnHourAgoConnectsAfterOneRefresh) {
  const AuthTokens tokens = stored(2h);
  // Shows that the emulator itself refuses the stored token; otherwise the REST calls below could
  // succeed without the renewed one.
  ASSERT_FALSE(emulator.auth().caller_for(tokens.access_token.expose())) << "the stored token should be dead";
  emulator.journal().clear();
  test::LogCapture log;

  // The two trailing slashes must be dropped when paths are joined: the journal below shows
  // /auth/v1/token, not ///auth/v1/token.
  auto client = connect(tokens, "//");
  ASSERT_NE(client, nullptr) << log.text();
  EXPECT_EQ(auth_requests(), std::vector<std::string>{"POST /auth/v1/token?grant_type=refresh_token"});
  EXPECT_TRUE(log.has(std::string("info Authenticated as: ") + email)) << log.text();
  EXPECT_EQ(client->user_id(), user_id);
  // The stored expiry lies in the past, so a value this far ahead has to come from the refresh. A
  // missing expiry becomes 0 and fails as well.
  EXPECT_GT(client->session_expires_at_unix().value_or(0), unix_now() + 3000);

  // The root directory was made under the session, and the client works.
  ASSERT_FALSE(client->root_id().empty());
  const auto roots = emulator.rows("directories");
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]["id"], client->root_id());
  EXPECT_EQ(roots[0]["user_id"], user_id);
  EXPECT_TRUE(client->fetch_user_teams({})) << "requests go out under the renewed session";
}

TEST_F(StoredSession, AFreshSessionIsUsedAsStoredAndAnEmptyEMailIsLoggedAsIs) {
  AuthTokens tokens = stored();
  tokens.email.clear();
  emulator.journal().clear();
  test::LogCapture log;

  auto client = connect(tokens);
  ASSERT_NE(client, nullptr) << log.text();
  // A token that has not expired goes out as it is, with no refresh and no user lookup at the auth
  // endpoints.
  EXPECT_TRUE(auth_requests().empty());
  EXPECT_TRUE(log.has("info Authenticated as: ")) << log.text();
}

TEST_F(StoredSession, ARefusedRefreshIsLoggedWithoutTokensOrTheReplyAndGivesNoClient) {
  AuthTokens tokens = stored(2h);
  // The access token is two hours old, so connecting depends on the refresh, and the emulator
  // never issued this refresh token.
  tokens.refresh_token = SecretString("REFRESH-NEVER-ISSUED");
  test::LogCapture log;

  EXPECT_EQ(connect(tokens), nullptr);
  EXPECT_TRUE(log.has("warning Failed to restore auth: supabase: Token refresh failed")) << log.text();
  const std::string text = log.text();
  // Searches the whole captured log, not just the warning, for both tokens and for text from the
  // server's reply.
  for (const std::string_view secret :
       {std::string_view("REFRESH-NEVER-ISSUED"), tokens.access_token.expose(), std::string_view("Not Found")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  EXPECT_TRUE(emulator.rows("directories").empty());
}

TEST_F(StoredSession, ARootDirectoryThatCannotBeResolvedIsAFailedConnection) {
  const AuthTokens tokens = stored();
  // The session is fresh, so the failure falls on the first directory query and not on
  // authentication. A client without a root id must not reach the caller.
  emulator.add_fault({.method = "GET", .path = "/rest/v1/directories", .nth = 1, .status = 503});
  test::LogCapture log;

  EXPECT_EQ(connect(tokens), nullptr);
  EXPECT_TRUE(log.has("warning Failed to connect to Supabase: supabase: Failed to query root directory"))
      << log.text();
  EXPECT_EQ(log.text().find("Authenticated as"), std::string::npos);
}

TEST(DaemonTokensChanged, ComparesWhatMattersForTheSession) {
  const AuthTokens base{.access_token = SecretString("access"),
                        .refresh_token = SecretString("refresh"),
                        .user_id = "user",
                        .email = "Someone@Example.com",
                        .expires_at = 100,
                        .user_created_at = "2026-01-01T00:00:00Z"};
  // Copies base and applies one change, so a wrong answer points at a single field.
  auto with = [&](auto change) {
    AuthTokens copy = base;
    change(copy);
    return std::optional<AuthTokens>(std::move(copy));
  };
  struct Case {
    const char* what;
    std::optional<AuthTokens> previous;
    std::optional<AuthTokens> current;
    bool changed;
  };
  // An expiry of 101 against 100 counts as a change, while the creation time is ignored. The token
  // cut to "refres" catches a comparison by prefix. In the non-ASCII row the bytes 0x89 and 0xA9
  // differ by 0x20, just as upper and lower case do in ASCII, so folding must be limited to the
  // letters A to Z.
  const Case cases[] = {
      {"both absent", std::nullopt, std::nullopt, false},
      {"signed in", std::nullopt, base, true},
      {"signed out", base, std::nullopt, true},
      {"the same", base, base, false},
      {"access token", base, with([](AuthTokens& t) { t.access_token = SecretString("access2"); }), true},
      {"refresh token", base, with([](AuthTokens& t) { t.refresh_token = SecretString("refres"); }), true},
      {"user id", base, with([](AuthTokens& t) { t.user_id = "User"; }), true},
      {"e-mail in other ASCII case", base, with([](AuthTokens& t) { t.email = "someone@EXAMPLE.COM"; }), false},
      {"e-mail of another length", base, with([](AuthTokens& t) { t.email = "Someone@Example.co"; }), true},
      {"e-mail differing in a letter", base, with([](AuthTokens& t) { t.email = "Someone@Example.con"; }), true},
      {"non-ASCII e-mail in other case", with([](AuthTokens& t) { t.email = "\xC3\x89@x"; }),
       with([](AuthTokens& t) { t.email = "\xC3\xA9@x"; }), true},
      {"creation time only", base, with([](AuthTokens& t) { t.user_created_at.reset(); }), false},
      {"expiry only", base, with([](AuthTokens& t) { t.expires_at = 101; }), true},
  };
  for (const auto& c : cases) EXPECT_EQ(daemon_tokens_changed(c.previous, c.current), c.changed) << c.what;
}

}  // namespace
}  // namespace mw::daemon
