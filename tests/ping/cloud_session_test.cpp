// The ping cloud client against the hosted-backend emulator: building it,
// keeping its token valid, and creating and reading notifications.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <sstream>

#include "cli/mcp_auth/flows.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/net/curl_http_client.hpp"
#include "ping/supabase_client.hpp"
#include "tests/ping/token_store_fixture.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::ping::test {
namespace {

using mw::test::ScopedEnv;
namespace cloud = mw::test::cloud;

// Drives SupabaseClient from its settings through token renewal to creating and reading
// notifications, mostly over real HTTP against an emulator in the test. The CloudSession fixture
// points the environment at that emulator, signs a user in and builds clients whose token has a
// chosen expiry. Tests steer a client by that expiry, by moving the clock or by planting canned
// answers, then check the result, the emulator's request journal and the token store. Several
// tests open a second store on the same keychain and directory, to see what another program would
// read or to change it mid-renewal.
constexpr std::string_view ping_id = "0189abcd-ef01-7abc-8def-0123456789ab";

// The same keychain seen by a second store, as two programs see one.
class SharedKeychain final : public platform::Keychain {
 public:
  // Borrows the inner keychain. DaemonTokenStorage takes ownership of the wrapper, so destroying
  // the storage leaves the fixture's keychain alive, but the inner one must outlive the wrapper.
  explicit SharedKeychain(platform::Keychain& inner) : inner_(inner) {}
  Result<std::optional<SecretString>> get(std::string_view s, std::string_view a) override { return inner_.get(s, a); }
  Result<void> set(std::string_view s, std::string_view a, const SecretString& v) override { return inner_.set(s, a, v); }
  Result<void> remove(std::string_view s, std::string_view a) override { return inner_.remove(s, a); }

 private:
  platform::Keychain& inner_;
};

std::string text_of(const PingError& error) { return error.display(); }

TEST(SupabaseClientCreate, SettingsAreCheckedInOrder) {
  mw::test::TempDir home;
  mw::test::ManualClock clock;
  TokenStore store(nullptr, platform::UserPaths::at_home(home.path()), clock);
  // Both variables are held for the length of one create call and released on return, so one
  // attempt's settings do not carry over to the next. An absent optional stands for an unset
  // variable.
  const auto attempt = [&](std::optional<std::string> key, std::optional<std::string> url) {
    ScopedEnv key_env("SUPABASE_ANON_KEY", std::move(key));
    ScopedEnv url_env("SUPABASE_URL", std::move(url));
    return SupabaseClient::create(sample_token(), store, clock);
  };
  const std::string tail = " Set it at compile time or as an environment variable.";
  // The four lines fix the order of the checks: key set, URL set, URL not empty, key not empty.
  // With both unset the key is named, yet with both empty it is the URL, because emptiness is
  // looked at after both variables were found.
  EXPECT_EQ(text_of(attempt(std::nullopt, std::nullopt).error()), "Config error: SUPABASE_ANON_KEY not set." + tail);
  EXPECT_EQ(text_of(attempt("key", std::nullopt).error()), "Config error: SUPABASE_URL not set." + tail);
  EXPECT_EQ(text_of(attempt("", "").error()), "Config error: SUPABASE_URL is empty." + tail);
  EXPECT_EQ(text_of(attempt("", "https://example.com").error()), "Config error: SUPABASE_ANON_KEY is empty." + tail);
  // The second address belongs to a private network but is not loopback, so plain http is refused
  // there as well.
  for (const char* url : {"http://example.com", "http://10.0.0.1:54321"}) {
    EXPECT_EQ(text_of(attempt("key", url).error()),
              "Config error: SUPABASE_URL must use https:// (plain http only to a loopback address)")
        << url;
  }

  const auto secure = attempt("key", "https://example.com/");
  ASSERT_TRUE(secure);
  // The path is appended to the setting as given, so its trailing slash stays and a double slash
  // appears. The realtime address follows the scheme: https gives wss, and http to loopback gives
  // ws.
  EXPECT_EQ(secure->rest_url(), "https://example.com//rest/v1");
  EXPECT_EQ(secure->functions_url(), "https://example.com//functions/v1");
  EXPECT_EQ(secure->realtime_url(), "wss://example.com//realtime/v1/websocket");
  EXPECT_EQ(secure->auth_header().expose(), "Authorization: Bearer new-access");
  const auto local = attempt("key", "http://127.0.0.1:54321");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->realtime_url(), "ws://127.0.0.1:54321/realtime/v1/websocket");
}

TEST(ReadErrorBody, TrimsAndCutsByCharacters) {
  const auto body_of = [](std::string text) {
    net::HttpResponse response;
    response.body = SecretString(std::move(text));
    return read_error_body(response);
  };
  // Trimming comes before counting: this text has 203 characters with its white space and exactly
  // 200 without, so it is not cut. One more letter, in the next case, brings the cut and the three
  // dots.
  EXPECT_EQ(body_of(" \n" + std::string(200, 'x') + "\t"), std::string(200, 'x'));
  EXPECT_EQ(body_of(std::string(201, 'x')), std::string(200, 'x') + "...");
  std::string accented;
  // Each round adds one character of two bytes, 300 bytes for 150 characters. A limit counted in
  // bytes would cut this text, perhaps through the middle of a character.
  for (int i = 0; i < 150; ++i) accented += "\xc3\xa9";
  EXPECT_EQ(body_of(accented), accented);
  EXPECT_EQ(body_of(" \r\n\t "), "");
  // The byte 0xff cannot occur in UTF-8, and such a body reads as empty instead of being passed on
  // into an error message.
  EXPECT_EQ(body_of("bad \xff"), "");
}

class CloudSession : public TokenStoreTest {
 protected:
  // Members are initialized in the order they are declared, and each step here needs an earlier
  // one: the two variables take their values from the running emulator, and the sign-in needs the
  // user that add_user has just made. Reordering these lines breaks the set-up.
  cloud::CloudEmulator emulator_;
  ScopedEnv url_env_{"SUPABASE_URL", emulator_.base_url()};
  ScopedEnv key_env_{"SUPABASE_ANON_KEY", emulator_.anon_key()};
  std::string user_id_ = emulator_.auth().add_user("ann@example.com", "correct horse battery");
  cloud::Tokens session_ = *emulator_.auth().sign_in("ann@example.com", "correct horse battery");

  // Takes whole seconds from the fixture's clock, the same one the clients are given. It stands
  // still unless a test advances it, so expiry times can be compared exactly.
  std::uint64_t now() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(clock_.wall_now().time_since_epoch()).count());
  }
  // Builds the token from whatever session_ holds at the time of the call. Tests that assign a new
  // sign-in to session_ therefore get new tokens from here and from client().
  AuthToken signed_in(std::uint64_t expires_at) const {
    return AuthToken{.access_token = SecretString(session_.access_token),
                     .refresh_token = SecretString(session_.refresh_token),
                     .user_id = session_.user_id,
                     .email = session_.email,
                     .expires_at = expires_at};
  }
  // A client of the session a sign-in stored.
  SupabaseClient client(std::uint64_t expires_at) {
    EXPECT_TRUE(store_->save_token(signed_in(expires_at)));
    auto made = SupabaseClient::create(signed_in(expires_at), *store_, clock_);
    EXPECT_TRUE(made) << made.error().display();
    return std::move(*made);
  }
  // Compares the path exactly; the journal keeps the query apart, so "/auth/v1/token" also counts
  // requests sent with "?grant_type=refresh_token".
  std::size_t requests_to(std::string_view path) {
    std::size_t n = 0;
    for (const auto& entry : emulator_.journal().requests()) n += entry.path == path ? 1 : 0;
    return n;
  }
  void answer(std::string method, std::string path, int status, std::string body, std::size_t nth = 0) {
    emulator_.add_fault(cloud::Fault{.method = std::move(method),
                                     .path = std::move(path),
                                     .nth = nth,
                                     .status = status,
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = std::move(body)});
  }
  // Gives the row the fixture's own user as owner and a caller's id, so that a canned creation
  // reply naming that id can be followed by a real read.
  void seed_notification(std::string id) {
    emulator_.seed("agent_notifications", nlohmann::json::array({{{"id", std::move(id)},
                                                                  {"user_id", user_id_},
                                                                  {"message", "Deploy?"},
                                                                  {"options", {"yes", "no"}},
                                                                  {"title", "ignored by the record"}}}));
  }
};

TEST_F(CloudSession, TheRefreshThresholdIsThreeHundredSeconds) {
  // The boundary is strict: with 300 seconds left the token is kept, with 299 it is renewed. An
  // expiry already 10 seconds past and one never recorded both lead to a renewal.
  const struct {
    std::int64_t left;  // seconds before expiry; a large negative: no expiry recorded
    bool refreshes;
  } cases[] = {{300, false}, {3600, false}, {299, true}, {-10, true}, {std::numeric_limits<std::int64_t>::min(), true}};
  for (const auto& c : cases) {
    // The lowest value is a marker and must be caught before the addition. For the others a
    // negative count still works in unsigned arithmetic: with a clock at 1000, adding -10 wraps
    // round to 990.
    const std::uint64_t expires_at =
        c.left == std::numeric_limits<std::int64_t>::min() ? 0 : static_cast<std::uint64_t>(now() + c.left);
    emulator_.journal().clear();
    SupabaseClient session = client(expires_at);
    ASSERT_TRUE(session.ensure_valid_token()) << c.left;
    EXPECT_EQ(requests_to("/auth/v1/token"), c.refreshes ? 1u : 0u) << c.left;
    // A renewal replaces the refresh token, so the one in session_ is spent; the next case starts
    // from a new sign-in.
    if (c.refreshes) session_ = *emulator_.auth().sign_in("ann@example.com", "correct horse battery");
  }
}

TEST_F(CloudSession, ARefreshReplacesBothTokensAndLandsWhereTheDaemonReads) {
  // Plays the daemon: a separate storage object over the same keychain and directory, so what it
  // reads must have been written by the client's store.
  DaemonTokenStorage daemon(std::make_unique<SharedKeychain>(*keychain_), dir_);
  SupabaseClient session = client(0);
  mw::test::LogCapture log;
  ASSERT_TRUE(session.ensure_valid_token());
  EXPECT_EQ(session.token().expires_at, now() + 3600);
  // session_ still holds the tokens from before the renewal, which makes it the old value to
  // compare with here and in the request body below.
  EXPECT_NE(session.token().refresh_token.expose(), session_.refresh_token);
  EXPECT_TRUE(has_line(log.lines(), "info Refreshing access token..."));
  EXPECT_TRUE(has_line(log.lines(), "info Access token refreshed successfully"));

  const auto request = emulator_.journal().requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.raw_query, "grant_type=refresh_token");
  EXPECT_EQ(request.body, R"({"refresh_token":")" + session_.refresh_token + "\"}");

  const auto stored = daemon.get_tokens();
  // Two things are tested: the read succeeded, and it found a session. An empty store is a
  // successful read with no value, hence the two messages.
  ASSERT_TRUE(stored && *stored) << (stored ? "none" : stored.error().display());
  EXPECT_EQ((*stored)->access_token, session.token().access_token);
  EXPECT_EQ((*stored)->refresh_token, session.token().refresh_token);
  EXPECT_EQ((*stored)->expires_at, session.token().expires_at);
  EXPECT_EQ((*stored)->user_id, user_id_);
}

// The real transport, with `between` run once the renewal's answer is in
// and before the client has stored it.
class AfterTheRenewal final : public net::HttpClient {
 public:
  explicit AfterTheRenewal(std::function<void()> between) : between_(std::move(between)) {}
  Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    auto answer = http_.send(request);
    // The exchange empties the callback before running it, so a second renewal through this client
    // would not trigger the change again. The answer is already received at this point but not yet
    // returned, which is the gap the test needs.
    if (request.url.find("/auth/v1/token") != std::string::npos && between_) std::exchange(between_, {})();
    return answer;
  }

 private:
  net::CurlHttpClient http_;
  std::function<void()> between_;
};

// Another program changes the store while the renewal is on its way: the
// store names whom the user chose last, and this client's renewal never
// lands over it.
TEST_F(CloudSession, ASignOutOrSignInDuringTheRenewalStandsAndARenewalElsewhereIsTaken) {
  enum class Change { sign_out, other_sign_in, renewed_elsewhere };
  const auto bob_id = emulator_.auth().add_user("bob@example.com", "correct horse battery");
  for (const Change change : {Change::sign_out, Change::other_sign_in, Change::renewed_elsewhere}) {
    SCOPED_TRACE(static_cast<int>(change));
    // Every round uses up or replaces the session of the round before, so Ann signs in afresh.
    session_ = *emulator_.auth().sign_in("ann@example.com", "correct horse battery");
    DaemonTokenStorage other(std::make_unique<SharedKeychain>(*keychain_), dir_);
    std::optional<AuthTokens> chosen;
    // Runs inside the client's HTTP call. A failed ASSERT leaves just this lambda, not the test,
    // and chosen records what the store should hold afterwards; it stays empty for a sign-out.
    const auto act = [&] {
      switch (change) {
        case Change::sign_out: ASSERT_TRUE(other.clear_tokens()); break;
        case Change::other_sign_in: {
          const auto bob = *emulator_.auth().sign_in("bob@example.com", "correct horse battery");
          chosen = AuthTokens{.access_token = SecretString(bob.access_token),
                              .refresh_token = SecretString(bob.refresh_token),
                              .user_id = bob.user_id,
                              .email = bob.email,
                              .expires_at = now() + 3600};
          ASSERT_TRUE(other.store_tokens(*chosen));
          break;
        }
        case Change::renewed_elsewhere: {
          auto held = other.get_tokens();
          ASSERT_TRUE(held && *held);
          // Starts from the session in the store, so the user stays the same and just the two
          // tokens differ. That is what separates this case from another user's sign-in.
          chosen = **held;
          chosen->access_token = SecretString("renewed-elsewhere-access");
          chosen->refresh_token = SecretString("renewed-elsewhere-refresh");
          ASSERT_TRUE(other.store_tokens(*chosen));
          break;
        }
      }
    };
    // With an expiry of 0 ensure_valid_token has to send a renewal, and that request is what sets
    // off the change.
    ASSERT_TRUE(store_->save_token(signed_in(0)));
    auto made = SupabaseClient::create(signed_in(0), *store_, clock_, std::make_shared<AfterTheRenewal>(act));
    ASSERT_TRUE(made) << made.error().display();
    mw::test::LogCapture log;
    const auto renewed = made->ensure_valid_token();

    const auto last = other.get_tokens();
    ASSERT_TRUE(last) << last.error().display();
    // With the store emptied, the client must drop the tokens it has just received and report that
    // nobody is signed in. Saving them would sign the user back in.
    if (change == Change::sign_out) {
      EXPECT_EQ(*last, std::nullopt) << "a sign-out was undone";
      ASSERT_FALSE(renewed);
      EXPECT_EQ(renewed.error(), PingError::not_authenticated());
    } else {
      ASSERT_TRUE(*last);
      EXPECT_EQ((*last)->user_id, chosen->user_id);
      EXPECT_EQ((*last)->refresh_token, chosen->refresh_token) << "the store was written over";
    }
    if (change == Change::other_sign_in) {
      EXPECT_EQ((*last)->user_id, bob_id);
      ASSERT_FALSE(renewed);
      EXPECT_EQ(renewed.error(), PingError::not_authenticated());
    }
    // The user is unchanged, so the call succeeds, but with the tokens from the store and not
    // those from the client's own answer. Otherwise client and store would go on with different
    // refresh tokens.
    if (change == Change::renewed_elsewhere) {
      ASSERT_TRUE(renewed) << renewed.error().display();
      EXPECT_EQ(made->token().refresh_token, chosen->refresh_token) << "the client kept a session the store lacks";
    }
    // Holds for all three changes, since in none of them does the client's own renewal get stored.
    EXPECT_FALSE(has_line(log.lines(), "info Access token refreshed successfully"));
  }
}

TEST_F(CloudSession, ExpiresInSaturatesAndMissingOrNegativeLeavesTheToken) {
  // Adding this lifetime to the clock would overflow: at a clock of 1000 the sum wraps to 999, an
  // expiry in the past. The client stops at the largest value instead.
  answer("POST", "/auth/v1/token", 200, R"({"access_token":"a2","refresh_token":"r2","expires_in":18446744073709551615})", 1);
  SupabaseClient session = client(0);
  ASSERT_TRUE(session.ensure_valid_token());
  EXPECT_EQ(session.token().expires_at, std::numeric_limits<std::uint64_t>::max());

  for (std::string body : {R"({"access_token":"a3","refresh_token":"r3"})",
                           R"({"access_token":"a3","refresh_token":"r3","expires_in":-5})",
                           R"({"access_token":"a3","refresh_token":"r3","expires_in":1.5})"}) {
    SupabaseClient stale = client(0);
    // The earlier canned answer is removed first, so that the body of this round is the one that
    // gets served.
    emulator_.journal().clear_faults();
    answer("POST", "/auth/v1/token", 200, body);
    const auto refreshed = stale.ensure_valid_token();
    ASSERT_FALSE(refreshed) << body;
    EXPECT_EQ(refreshed.error().kind(), PingErrorKind::Http) << body;
    // A rejected answer must change nothing: taking "a3" and "r3" while the expiry is unusable
    // would leave a half-updated token.
    EXPECT_EQ(stale.token(), signed_in(0)) << body;
  }
}

TEST_F(CloudSession, RefreshRefusalsMapToTheirErrors) {
  answer("POST", "/auth/v1/token", 403, R"({"msg":"nope"})");
  SupabaseClient session = client(0);
  mw::test::LogCapture log;
  EXPECT_EQ(session.ensure_valid_token().error(), PingError::session_expired());
  // The whole log is compared, which also shows that the reply's body is left out of it and just
  // the status is written.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"info Refreshing access token...",
                                                   "error Token refresh failed status_code=403 Forbidden"}));
  emulator_.journal().clear_faults();
  answer("POST", "/auth/v1/token", 500, "  boom  ");
  // The failed attempt left the token expired, so the same client tries again. A 500 is no verdict
  // on the session: it gives a general error with the trimmed body, where 403 asks for a new
  // sign-in.
  EXPECT_EQ(session.ensure_valid_token().error().display(),
            "Supabase error: Token refresh failed: 500 Internal Server Error - boom");
  EXPECT_EQ(session.token(), signed_in(0));
}

TEST_F(CloudSession, ANotificationIsCreatedAndReadBackById) {
  SupabaseClient session = client(now() + 3600);
  const auto created = session.create_notification("Build finished?", std::vector<std::string>{"Received", "Later"});
  ASSERT_TRUE(created) << created.error().display();
  EXPECT_EQ(created->notification.message, "Build finished?");
  EXPECT_EQ(created->notification.options, (std::vector<std::string>{"Received", "Later"}));
  EXPECT_EQ(created->notification.status, NotificationStatus::Pending);
  EXPECT_EQ(created->notification.user_id, user_id_);
  EXPECT_FALSE(created->responded);

  const auto requests = emulator_.journal().requests();
  // Creation takes two requests: a POST that returns an id, then a read of that row, which fills
  // the notification. An hour is left on the token, so no renewal comes between. ASSERT guards the
  // indexing below.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/functions/v1/create-agent-notification");
  EXPECT_EQ(requests[0].body, R"({"message":"Build finished?","options":["Received","Later"]})");
  EXPECT_EQ(requests[1].path, "/rest/v1/agent_notifications");
  EXPECT_EQ(requests[1].raw_query, "id=eq." + created->notification.id);
  const auto read = session.get_notification(created->notification.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, created->notification);
}

// What the user pastes into `marblewick mcp auth`.
class PastedToken final : public cli::SecretPrompt {
 public:
  explicit PastedToken(std::string json) : json_(std::move(json)) {}
  std::expected<SecretString, cli::Report> read_secret(std::string_view) override { return SecretString(json_); }

 private:
  std::string json_;
};

TEST_F(CloudSession, ATokenStoredBySignInIsFoundRefreshedAndUsed) {
  DaemonTokenStorage daemon(std::make_unique<SharedKeychain>(*keychain_), dir_);
  // The pasted expiry is 100 seconds ahead, so the session is still valid when it is stored and
  // runs out once the clock moves two hours.
  PastedToken prompt(R"({"access_token":")" + session_.access_token + R"(","refresh_token":")" +
                     session_.refresh_token + R"(","user_id":")" + session_.user_id + R"(","email":")" +
                     session_.email + R"(","expires_at":)" + std::to_string(now() + 100) + "}");
  std::ostringstream err;
  net::CurlHttpClient http;
  cli::mcp_auth::AuthContext context{.store = daemon, .prompt = prompt, .err = err, .http = http, .clock = clock_};
  ASSERT_TRUE(cli::mcp_auth::authenticate(context)) << err.str();

  auto token = store_->load_token();
  ASSERT_TRUE(token) << token.error().display();
  EXPECT_EQ(token->user_id, user_id_);
  auto session = SupabaseClient::create(std::move(*token), *store_, clock_);
  ASSERT_TRUE(session);
  emulator_.journal().clear();
  clock_.advance(std::chrono::hours(2));  // the stored session has run out
  const auto created = session->create_notification("Ship it?", std::nullopt);  // refreshes first
  ASSERT_TRUE(created) << created.error().display();
  // One renewal serves both the POST and the read that follows it, because the new token is good
  // for another 3600 seconds.
  EXPECT_EQ(requests_to("/auth/v1/token"), 1u);
  EXPECT_EQ(session->get_notification(created->notification.id)->message, "Ship it?");
  const auto stored = daemon.get_tokens();
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->access_token, session->token().access_token);
  EXPECT_EQ((*stored)->refresh_token, session->token().refresh_token);
}

TEST_F(CloudSession, CreationFailuresMapByStatus) {
  // The reply's text reaches the user just for 500; the other statuses have fixed messages. Here
  // 403 means not authenticated, whereas during a renewal it means an expired session.
  const struct {
    int status;
    std::string text;
  } cases[] = {
      {401, "Not authenticated. Run 'marblewick-ping auth' first."},
      {403, "Not authenticated. Run 'marblewick-ping auth' first."},
      {429, "Auto-response rate limit exceeded (10/hour). Wait before adding more."},
      {503, "Marblewick service unavailable. Try again later."},
      {500, "Supabase error: Failed to create notification: 500 Internal Server Error - it broke"},
  };
  SupabaseClient session = client(now() + 3600);
  for (const auto& c : cases) {
    emulator_.journal().clear_faults();
    answer("POST", "/functions/v1/create-agent-notification", c.status, "  it broke \n");
    EXPECT_EQ(session.create_notification("m", std::nullopt).error().display(), c.text) << c.status;
  }
}

TEST_F(CloudSession, AReplyWithAMalformedIdSendsNoRead) {
  // The status is a success, so it is the id itself that stops the call. It is checked before
  // being put into the query of the read.
  answer("POST", "/functions/v1/create-agent-notification", 201, R"({"notification_id":"nope","status":"pending"})");
  SupabaseClient session = client(now() + 3600);
  EXPECT_EQ(session.create_notification("m", std::nullopt).error().display(),
            "Invalid MCP request: Invalid notification ID format");
  EXPECT_EQ(requests_to("/rest/v1/agent_notifications"), 0u);
}

TEST_F(CloudSession, ARespondedReplyCarriesItsResponse) {
  // The row must exist under the id in the canned reply, since the client reads it back before
  // returning. The answer "yes" comes from the reply, as the seeded row has no response.
  seed_notification(std::string(ping_id));
  answer("POST", "/functions/v1/create-agent-notification", 201,
         R"({"notification_id":")" + std::string(ping_id) + R"(","status":"responded","response":"yes"})");
  SupabaseClient session = client(now() + 3600);
  const auto created = session.create_notification("m", std::nullopt);
  ASSERT_TRUE(created) << created.error().display();
  EXPECT_TRUE(created->responded);
  EXPECT_EQ(created->response, "yes");
}

TEST_F(CloudSession, ReadsCheckTheIdAndTakeTheFirstRow) {
  SupabaseClient session = client(now() + 3600);
  // This id has 36 characters and four hyphens, but the first and last hyphens are misplaced, so a
  // check of length and count alone would accept it. The empty journal below shows it is refused
  // before sending.
  EXPECT_EQ(session.get_notification("0189abcd0ef01-7abc-8def-0123456789a-").error().display(),
            "Invalid MCP request: Invalid notification ID format");
  EXPECT_TRUE(emulator_.journal().requests().empty());

  // The id is well formed but no row was seeded, so the server's empty list is what becomes "not
  // found".
  EXPECT_EQ(session.get_notification(ping_id).error().display(), "Supabase error: Notification not found");

  const std::string upper = "0189ABCD-EF01-7ABC-8DEF-0123456789AB";
  // Of two rows the first is taken, without comparing its id to the one asked for. A null options
  // and an absent response both read as no value, and the unknown "extra" is skipped.
  answer("GET", "/rest/v1/agent_notifications", 200,
         R"([{"id":"a","user_id":"u","message":"first","options":null,"status":"pending","created_at":"c",)"
         R"("expires_at":"e","extra":1},{"id":"b","user_id":"u","message":"second","status":"pending",)"
         R"("created_at":"c","expires_at":"e"}])");
  const auto first = session.get_notification(upper);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->message, "first");
  EXPECT_FALSE(first->options);
  EXPECT_FALSE(first->response);
  // The id goes into the query in the capitals it was given.
  EXPECT_EQ(emulator_.journal().requests().back().raw_query, "id=eq." + upper);

  emulator_.journal().clear_faults();
  answer("GET", "/rest/v1/agent_notifications", 401, "no");
  // Unlike creation, a read does not turn 401 into "Not authenticated" but reports the status and
  // body.
  EXPECT_EQ(session.get_notification(upper).error().display(),
            "Supabase error: Failed to get notification: 401 Unauthorized - no");
}

}  // namespace
}  // namespace mw::ping::test
