// The agent ping switch and the test ping, through the handler table, with
// the session in the App's keychain and the hosted-backend emulator
// answering (or refusing) the notification.

#include <gtest/gtest.h>

#include <string>

#include "core/daemon/keychain_token_storage.hpp"
#include "tests/support/scoped_env.hpp"
#include "tui/actions/account/pings.hpp"
#include "tests/tui/actions/account/account_fixture.hpp"

namespace mw::tui::testing {
namespace {

using test::ScopedEnv;

// Shared by the refused-request table and the error-text table, where several different errors
// must end in this same sentence.
constexpr std::string_view kExpired = "Ping session expired. Sign in again.";

// A keychain that counts what is asked of it.
class CountingKeychain final : public platform::Keychain {
 public:
  // Counts `get` alone: `set` and `remove` go straight to `inner`, so a count of zero says nothing
  // about writes.
  int reads = 0;
  Result<std::optional<SecretString>> get(std::string_view s, std::string_view a) override {
    ++reads;
    return inner.get(s, a);
  }
  Result<void> set(std::string_view s, std::string_view a, const SecretString& v) override { return inner.set(s, a, v); }
  Result<void> remove(std::string_view s, std::string_view a) override { return inner.remove(s, a); }
  test::MemoryKeychain inner;
};

class PingTest : public AccountFixture {
 protected:
  // Runs after the member initialisers below, so both environment overrides are in place and
  // `user_id` can already be assigned. The account has to exist before `sign_in` asks the emulator
  // for its tokens.
  PingTest() { user_id = emulator.auth().add_user(kEmail, kPassword); }

  // Signed in as the sign-in dialog leaves it: the session in the keychain
  // (under `stored_id` when given), the account in the Context.
  void sign_in(std::optional<std::string> stored_id = std::nullopt) {
    // The ASSERTs in this helper leave only the helper. After a failure here the calling test runs
    // on, with the failure recorded.
    const auto tokens = emulator.auth().sign_in(kEmail, kPassword);
    ASSERT_TRUE(tokens);
    // The expiry is counted from the fixture's clock, not the system's: a clock at 1000 s gives
    // 4600, one hour ahead.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
    ASSERT_TRUE(daemon::store_auth_tokens(*secrets, SecretString(tokens->access_token),
                                            SecretString(tokens->refresh_token), stored_id.value_or(tokens->user_id),
                                            tokens->email, static_cast<std::uint64_t>(now) + 3600, std::nullopt));
    // Takes the real id even when `stored_id` is given, so a test can make the keychain and the
    // Context disagree about the account.
    app->context.auth_state.user = SignedInUser{.id = tokens->user_id, .email = tokens->email};
  }
  void send_test_ping() { act(TuiActionKind::SendTestPing); }
  std::string alert() const { return app->context.alert_message.value_or("<none>"); }
  // Looks at the access token alone; the other stored entries are not checked.
  bool session_kept() const { return stored("supabase_access_token") != "<none>"; }
  std::size_t requests_to(std::string_view path) {
    std::size_t n = 0;
    for (const auto& entry : emulator.journal().requests()) n += entry.path == path ? 1 : 0;
    return n;
  }

  ScopedEnv url_env{"SUPABASE_URL", emulator.base_url()};
  ScopedEnv key_env{"SUPABASE_ANON_KEY", emulator.anon_key()};
  std::string user_id;
};

constexpr std::string_view kCreate = "/functions/v1/create-agent-notification";

TEST_F(PingTest, ATestPingIsCreatedAndNamedByTheCloudRow) {
  sign_in();
  send_test_ping();
  const auto rows = emulator.rows("agent_notifications");
  // An ASSERT, because `rows[0]` is indexed below. The alert is streamed since it tells why no row
  // was created.
  ASSERT_EQ(rows.size(), 1U) << alert();
  // The expected id is read from the cloud row, so an id made up on the client would not match.
  EXPECT_EQ(alert(), "Test ping sent (id: " + rows[0]["id"].get<std::string>() + ")");
  EXPECT_EQ(rows[0]["user_id"], user_id);
  EXPECT_FALSE(app->context.auth_dialog);

  std::string body;
  // Keeps the body of the last matching request. Without one, `body` stays empty and the
  // comparison below fails.
  for (const auto& entry : emulator.journal().requests()) {
    if (entry.path == kCreate) body = entry.body;
  }
  // Compared as raw text, so the order of the keys and the spacing count as well.
  EXPECT_EQ(body, R"({"message":"Test ping from Marblewick TUI","options":["Received","Later"]})");
  EXPECT_TRUE(session_kept());
}

TEST_F(PingTest, RefusedOrFailedCreationsAreToldAndAuthFailuresSignInAgain) {
  // The two 500 rows differ only in their message, so the body decides there whether the user must
  // sign in again. A 200 can fail too: "12345" is valid JSON but no UUID, and a reply that is not
  // JSON is told as a network error.
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string alert;
    bool signs_in_again;
  } cases[] = {
      {"401", 401, R"({"error":"Unauthorized"})", std::string(kExpired), true},
      {"403", 403, R"({"error":"Forbidden"})", std::string(kExpired), true},
      {"500 about the JWT", 500, R"({"message":"JWT could not be verified"})", std::string(kExpired), true},
      {"other 500", 500, R"({"message":"database is restarting"})", "Ping request failed. Please retry in a moment.",
       false},
      {"429", 429, "{}", "Ping test rate limit reached. Try again in a bit.", false},
      {"503", 503, "{}", "Ping service is temporarily unavailable. Try again later.", false},
      {"id not a UUID", 200, R"({"notification_id":"12345","status":"pending"})",
       "Ping request was rejected: Invalid notification ID format", false},
      {"reply not JSON", 200, "<html>", "Network error while sending Ping test. Check connection and retry.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make({}, [&] {
      auto s = services();
      s.http = std::make_shared<net::CurlHttpClient>();
      return s;
    }());
    // Signed in anew for each case, since the cases with `signs_in_again` end with the keychain's
    // session gone.
    sign_in();
    // Drops the fault of the case before, so that the one added next is what answers this ping.
    emulator.journal().clear_faults();
    emulator.add_fault(test::cloud::Fault{.method = "POST",
                                          .path = std::string(kCreate),
                                          .status = c.status,
                                          .headers = {{"Content-Type", "application/json"}},
                                          .body = c.body});
    send_test_ping();
    EXPECT_EQ(alert(), c.alert);
    // Clearing the session and opening the dialog go together: a 401 must do both, a 429 neither.
    EXPECT_EQ(!session_kept(), c.signs_in_again);
    EXPECT_EQ(app->context.auth_dialog.has_value(), c.signs_in_again);
  }
}

TEST_F(PingTest, WithoutASignedInUserTheKeychainIsNeverRead) {
  auto counting = std::make_unique<CountingKeychain>();
  // Taken before the move. Moving the unique_ptr hands over ownership but leaves the object where
  // it is, so the counter can still be read while `own` lives.
  CountingKeychain& chain = *counting;
  daemon::KeychainTokenStorage own(std::move(counting), temp_.path() / "own-secrets");
  auto s = services();
  s.keychain = &own;
  make({}, std::move(s));
  send_test_ping();
  EXPECT_EQ(alert(), "Sign in to use Ping");
  EXPECT_TRUE(app->context.auth_dialog);
  // The counter is never reset, so this covers the making of the App as well as the ping.
  EXPECT_EQ(chain.reads, 0);
  EXPECT_TRUE(emulator.journal().requests().empty());
  // `own` is a local that the App reaches through a plain pointer, while `app` belongs to the
  // fixture and would outlive it. The App has to go first.
  app.reset();
}

TEST_F(PingTest, ATokenOfAnotherAccountIsClearedEvenWhenOnlyTheCaseDiffers) {
  std::string upper = user_id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An id without letters would come out unchanged and there would be no mismatch to test: "ab-1"
  // becomes "AB-1", but "12-3" stays as it is.
  ASSERT_NE(upper, user_id);
  sign_in(upper);
  send_test_ping();
  EXPECT_EQ(alert(), "Ping credentials are out of sync with this account. Sign in again.");
  EXPECT_FALSE(session_kept());
  EXPECT_TRUE(app->context.auth_dialog);
  // The mismatch is found by comparing ids locally, before anything is sent to the create
  // function.
  EXPECT_EQ(requests_to(kCreate), 0U);
}

TEST_F(PingTest, NoStoredSessionAsksToSignInAgain) {
  // Sets the user by hand instead of calling `sign_in`, which leaves the keychain empty. The alert
  // for a session that is absent differs from `kExpired`, which tells of a refused one.
  app->context.auth_state.user = SignedInUser{.id = user_id, .email = kEmail};
  send_test_ping();
  EXPECT_EQ(alert(), "Session expired. Sign in again to use Ping.");
  EXPECT_TRUE(app->context.auth_dialog);
  EXPECT_TRUE(emulator.journal().requests().empty());
}

TEST_F(PingTest, MissingSettingsOfTheServiceAreSaidBeforeAnyRequest) {
  // An empty value and an absent one are separate cases with the same outcome. The values beside
  // them are never used for a ping, as no create request goes out.
  const struct {
    const char* name;
    std::optional<std::string> url;
    std::optional<std::string> key;
  } cases[] = {{"empty URL", "", "key"}, {"empty key", "http://127.0.0.1:9", ""}, {"no key", "x", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sign_in();
    ScopedEnv url("SUPABASE_URL", c.url);
    ScopedEnv key("SUPABASE_ANON_KEY", c.key);
    // Forgets what was requested up to here, so the count below belongs to this ping.
    emulator.journal().clear();
    send_test_ping();
    EXPECT_EQ(alert(), "Ping service unavailable: Ping configuration is missing in this build.");
    // A missing setting is no authentication failure, so the stored session must survive it.
    EXPECT_TRUE(session_kept());
    EXPECT_EQ(requests_to(kCreate), 0U);
  }
}

TEST(PingErrorTexts, AuthMarkersAreFoundWhateverTheirCapitals) {
  // A 500 alone is no marker: the same prefix counts with "JWT expired" and not with "boom". Nor
  // is the word "Invalid", as the last row shows.
  const struct {
    std::string_view message;
    bool auth;
  } cases[] = {{"", false},
               {"Failed to create notification: 500 Internal Server Error - JWT expired", true},
               {"HTTP 401", true},
               {"403", true},
               {"Unauthorized", true},
               {"FORBIDDEN", true},
               {"Not Authenticated", true},
               {"session expired", true},
               {"Token Expired", true},
               {"invalid token", true},
               {"Invalid Refresh Token: Already Used", true},
               {"invalid_grant", true},
               {"user id does not match authenticated user", true},
               {"Failed to create notification: 500 Internal Server Error - boom", false},
               {"Invalid notification ID format", false}};
  for (const auto& c : cases) EXPECT_EQ(PingActions::message_indicates_auth_failure(c.message), c.auth) << c.message;

  using ping::PingError;
  // Rejected requests and token storage errors carry their detail into the text, while "bad",
  // "timed out" and the name of the empty setting are left out. A `supabase` error is sorted by
  // its message: `invalid_grant` asks for a new sign-in, "Notification not found" for a retry.
  const struct {
    PingError error;
    std::string text;
  } texts[] = {
      {PingError::not_authenticated(), std::string(kExpired)},
      {PingError::session_expired(), std::string(kExpired)},
      {PingError::invalid_token("bad"), "Ping authentication is invalid. Sign in again."},
      {PingError::supabase("Token refresh failed: 400 Bad Request - invalid_grant"), std::string(kExpired)},
      {PingError::supabase("Notification not found"), "Ping request failed. Please retry in a moment."},
      {PingError::http("timed out"), "Network error while sending Ping test. Check connection and retry."},
      {PingError::invalid_request("Invalid notification ID format"),
       "Ping request was rejected: Invalid notification ID format"},
      {PingError::config("SUPABASE_URL is empty."), "Ping configuration is missing in this build."},
      {PingError::token_storage("Failed to read from keychain: locked"),
       "Ping test failed: Token storage error: Failed to read from keychain: locked"},
  };
  for (const auto& t : texts) EXPECT_EQ(PingActions::test_error_message(t.error), t.text) << t.error.display();
}

class PingSwitchTest : public AccountFixture {
 protected:
  void toggle() { act(TuiActionKind::TogglePingEnabled); }
  std::string saved() const { return store->get("ping_enabled").value_or(std::nullopt).value_or("<none>"); }
};

TEST_F(PingSwitchTest, SwitchingOffClosesBothDialogsAndEmptiesTheListsButNotTheFiles) {
  App& a = *app;
  // Set by hand so that the first toggle switches off.
  a.context.ping_enabled = true;
  PendingPingNotification ping{.id = "p1", .message = "Deploy?", .expires_at = clock.wall_now() + std::chrono::minutes(5)};
  a.context.pending_pings = {ping};
  a.context.queued_responses = {QueuedResponse{.id = "q1", .message = "later"}};
  a.context.ping_response_dialog.emplace(ping);
  a.context.ping_notifications_dialog.emplace();

  toggle();
  EXPECT_EQ(a.context.alert_message, "Ping notifications disabled");
  EXPECT_FALSE(a.context.ping_enabled);
  EXPECT_FALSE(a.context.ping_response_dialog);
  EXPECT_FALSE(a.context.ping_notifications_dialog);
  EXPECT_TRUE(a.context.pending_pings.empty());
  EXPECT_TRUE(a.context.queued_responses.empty());
  EXPECT_EQ(saved(), "false");

  // Back on with the same App, which shows that the emptied list is not restored from anywhere by
  // the switch itself.
  toggle();
  EXPECT_EQ(a.context.alert_message, "Ping notifications enabled");
  EXPECT_TRUE(a.context.ping_enabled);
  EXPECT_TRUE(a.context.pending_pings.empty()) << "filled again by the next poll only";
  EXPECT_EQ(saved(), "true");
}

TEST_F(PingSwitchTest, SettingsArePushedOnlyWithSettingsSyncAndANotebook) {
  const struct {
    bool settings_sync;
    bool notebook;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sync " << c.settings_sync << ", notebook " << c.notebook);
    // Made again for each case so that the switch starts off. Otherwise every second toggle would
    // disable pings and the "enabled" alert would not match.
    make({}, [&] {
      auto s = services();
      s.http = std::make_shared<net::CurlHttpClient>();
      return s;
    }());
    if (c.notebook) open_memory_notebook();
    app->context.settings_sync_enabled = c.settings_sync;
    // The log may hold lines from earlier steps, so only what the toggle adds is searched: with
    // 400 characters before it, the search starts at 400.
    const std::size_t before = log_text().size();
    toggle();
    EXPECT_EQ(app->context.alert_message, "Ping notifications enabled");
    // A push is recognised by this log prefix alone. Rewording it in the code would fail the last
    // row, while the other three would pass whatever happened.
    const bool pushed = log_text().substr(before).find("Settings sync:") != std::string::npos;
    EXPECT_EQ(pushed, c.settings_sync && c.notebook);
  }
}

}  // namespace
}  // namespace mw::tui::testing
