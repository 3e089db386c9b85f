// The daemon's cloud session over its renewals, on the emulator (which
// spends a refresh token once it is used): the session it renews is the one
// its next start resumes, and a session the cloud refused is told once,
// with what the user must do, offered no more, and replaced by the next
// sign-in, at start or while the daemon runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/daemon/daemon_state.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/machine_steps.hpp"
#include "core/daemon/sync_loop.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* renewal_email = "ada@example.com";
constexpr const char* renewal_password = "passphrase123";
constexpr const char* refused_line =
    "error The cloud refused the stored session (it expired or was signed out elsewhere): sign in again with Ctrl+A "
    "in the terminal UI or on the desktop's Account tab; cloud sync resumes once you have";

class SessionRenewal : public ::testing::Test {
 protected:
  void SetUp() override {
    *last_health_check.lock() = std::nullopt;
    *last_fallback_poll.lock() = std::nullopt;
    (void)cloud.auth().add_user(renewal_email, renewal_password);
    fs::create_directories(config_dir / "notes");
  }
  void TearDown() override {
    shutdown = true;
    if (state) (void)run_turn(*state, options);
  }

  [[nodiscard]] std::uint64_t unix_now() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count());
  }
  // A new sign-in, as a front end stores it, with `left` of its hour.
  AuthTokens signed_in(std::chrono::seconds left = 3600s) {
    const auto session = cloud.auth().sign_in(renewal_email, renewal_password);
    EXPECT_TRUE(session);
    return {.access_token = SecretString(session->access_token),
            .refresh_token = SecretString(session->refresh_token),
            .user_id = session->user_id,
            .email = session->email,
            .expires_at = static_cast<std::uint64_t>(static_cast<std::int64_t>(unix_now()) + left.count())};
  }
  void store(const AuthTokens& tokens) { ASSERT_TRUE(DaemonTokenStorage(nullptr, config_dir).store_tokens(tokens)); }
  [[nodiscard]] std::optional<AuthTokens> stored() const {
    auto held = DaemonTokenStorage(nullptr, config_dir).get_tokens();
    return held ? *held : std::nullopt;
  }
  // Another program renews `tokens` and keeps the renewal to itself: the
  // refresh token they hold is spent.
  void spent_elsewhere(AuthTokens tokens) {
    tokens.expires_at = 1;
    auto elsewhere = supabase::SupabaseClient::create(cloud.base_url(), cloud.anon_key(),
                                                      {.http = std::make_shared<net::CurlHttpClient>()});
    ASSERT_TRUE(elsewhere->restore_auth(tokens));
  }

  // The machine's steps, as a daemon's start makes them.
  std::unique_ptr<SyncSteps> steps_of_a_start() {
    return machine_sync_steps(
        paths, config_dir, clock, sync::removal_grace_period,
        {.client = {.http = std::make_shared<net::CurlHttpClient>(), .clock = &clock},
         .tokens = std::make_unique<DaemonTokenStorage>(nullptr, config_dir)});
  }
  // A client of the daemon's, on steps that stay `running`.
  std::unique_ptr<supabase::SupabaseClient> connected(const AuthTokens& tokens) {
    running = steps_of_a_start();
    return running->connect(cloud.base_url(), cloud.anon_key(), tokens);
  }
  void start_loop() {
    steps = steps_of_a_start();
    options = {.paths = paths,
               .config_dir = config_dir,
               .api_url = cloud.base_url(),
               .api_key = cloud.anon_key(),
               .steps = steps.get(),
               .clock = &clock,
               .shutdown = &shutdown};
    auto started = start_sync_loop(options);
    ASSERT_TRUE(started) << started.error();
    state.emplace(std::move(*started));
  }
  // Moves the daemon's clock by `by` and runs a turn there.
  void turn_after(std::chrono::seconds by) {
    clock.advance(by);
    (void)run_turn(*state, options);
  }

  // How many refreshes the cloud refused.
  [[nodiscard]] std::size_t refused_refreshes() {
    std::size_t refused = 0;
    for (const auto& request : cloud.journal().requests()) {
      if (request.path == "/auth/v1/token" && request.raw_query == "grant_type=refresh_token" &&
          request.status == 400) {
        ++refused;
      }
    }
    return refused;
  }

  test::TempDir home;
  fs::path config_dir = home / ".marblewick";
  platform::UserPaths paths = test::user_paths(home.path(), config_dir);
  test::cloud::CloudEmulator cloud;
  test::ManualClock clock;
  std::atomic<bool> shutdown{false};
  std::unique_ptr<SyncSteps> steps;
  std::unique_ptr<SyncSteps> running;
  SyncLoopOptions options;
  std::optional<SyncLoopState> state;
};

// The daemon renewed the session an hour in, then it was restarted: the
// store holds the renewal, not the token it spent.
TEST_F(SessionRenewal, TheSessionTheDaemonRenewedIsTheOneItsNextStartResumes) {
  const AuthTokens first = signed_in();
  store(first);
  auto client = connected(first);
  ASSERT_NE(client, nullptr);
  clock.advance(3500s);
  ASSERT_TRUE(client->fetch_user_teams({})) << "renewed on the way";
  const auto kept = stored();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->refresh_token == first.refresh_token) << "the store still holds the spent token";
  EXPECT_GT(kept->expires_at, first.expires_at);

  client.reset();
  clock.advance(3500s);
  test::LogCapture log;
  auto restarted = steps_of_a_start();
  auto tokens = restarted->read_tokens();
  ASSERT_TRUE(tokens && *tokens);
  auto resumed = connected(**tokens);
  ASSERT_NE(resumed, nullptr) << log.text();
  EXPECT_TRUE(resumed->fetch_user_teams({}));
  EXPECT_EQ(refused_refreshes(), 0u);
}

// A session renewed by another program meanwhile is taken from the store
// instead of renewing ours, whose refresh token that program spent.
TEST_F(SessionRenewal, ARenewalAnotherProgramKeptIsTakenAndOurSpentTokenIsNotOffered) {
  const AuthTokens first = signed_in();
  store(first);
  auto client = connected(first);
  ASSERT_NE(client, nullptr);
  clock.advance(3500s);
  spent_elsewhere(first);
  const AuthTokens theirs = signed_in();
  store(theirs);
  ASSERT_TRUE(client->fetch_user_teams({}));
  EXPECT_EQ(refused_refreshes(), 0u);
  EXPECT_EQ(client->session_tokens()->refresh_token, theirs.refresh_token);
}

// Stored by a program that renewed it since without keeping the renewal:
// the daemon cannot sign in by itself, says what to do once, offers the
// spent token no more, and connects once the user signed in again.
TEST_F(SessionRenewal, ASessionRefusedAtStartIsToldOnceAndTheNextSignInIsConnected) {
  const AuthTokens first = signed_in(-60s);
  spent_elsewhere(first);
  store(first);
  test::LogCapture log;
  start_loop();
  EXPECT_FALSE(state->client);
  for (int i = 0; i < 4; ++i) turn_after(credential_check_interval);
  EXPECT_EQ(log.count(refused_line), 1u) << log.text();
  EXPECT_EQ(refused_refreshes(), 1u) << "the spent token was offered again";
  EXPECT_FALSE(state->client);

  store(signed_in());
  turn_after(credential_check_interval);
  EXPECT_TRUE(state->client) << log.text();
  EXPECT_TRUE(log.has("info Authenticated session detected at runtime - enabling cloud sync")) << log.text();
  EXPECT_EQ(log.count(refused_line), 1u);
}

// Refused while the daemon runs: told once, the spent token offered no
// more, and the session stored by the next sign-in taken by the running
// client.
TEST_F(SessionRenewal, ASessionRefusedWhileRunningIsToldOnceAndTheNextSignInIsTakenUp) {
  const AuthTokens first = signed_in();
  store(first);
  start_loop();
  ASSERT_TRUE(state->client);
  spent_elsewhere(first);
  test::LogCapture log;
  clock.advance(3500s);
  ASSERT_FALSE(state->client->fetch_user_teams({}));
  for (int i = 0; i < 4; ++i) {
    turn_after(credential_check_interval);
    EXPECT_FALSE(state->client->fetch_user_teams({}));
  }
  EXPECT_EQ(log.count(refused_line), 1u) << log.text();
  EXPECT_EQ(refused_refreshes(), 1u) << "the spent token was offered again";

  store(signed_in());
  turn_after(credential_check_interval);
  ASSERT_TRUE(state->client) << log.text();
  EXPECT_TRUE(state->client->fetch_user_teams({})) << log.text();
  EXPECT_EQ(refused_refreshes(), 1u);
}

}  // namespace
}  // namespace mw::daemon
