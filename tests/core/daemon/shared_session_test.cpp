// The token store as the one record of who is signed in, on the emulator:
// a program holding a session (the daemon, a client of the C ABI's make)
// while another program changes the store (a sign-out or another user's
// sign-in as `mcp logout` and `mcp auth` make them, a renewal elsewhere, a
// renewal of its own whose answer is lost). Afterwards the store names whom
// the user chose last, and each note went only to the account it was
// written under.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/daemon/cloud_session.hpp"
#include "core/daemon/daemon_files.hpp"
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

constexpr const char* ada_email = "ada@example.com";
constexpr const char* bob_email = "bob@example.com";
constexpr const char* shared_password = "passphrase123";

enum class SessionProgram { Daemon, CAbi };
enum class StoreChange { SignOut, OtherSignIn, RenewedElsewhere, AnswerLost };

struct SessionCase {
  SessionProgram program;
  StoreChange change;
};

std::string session_case_name(const ::testing::TestParamInfo<SessionCase>& info) {
  const char* program = info.param.program == SessionProgram::Daemon ? "Daemon" : "CAbi";
  const char* change = "";
  switch (info.param.change) {
    case StoreChange::SignOut: change = "SignOut"; break;
    case StoreChange::OtherSignIn: change = "OtherSignIn"; break;
    case StoreChange::RenewedElsewhere: change = "RenewedElsewhere"; break;
    case StoreChange::AnswerLost: change = "AnswerLost"; break;
  }
  return std::string(program) + "_" + change;
}

class SharedSession : public ::testing::TestWithParam<SessionCase> {
 protected:
  void SetUp() override {
    *last_health_check.lock() = std::nullopt;
    *last_fallback_poll.lock() = std::nullopt;
    ada_id = cloud.auth().add_user(ada_email, shared_password);
    bob_id = cloud.auth().add_user(bob_email, shared_password);
    cloud.auth().set_refresh_reuse_window(10s);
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
  // A sign-in as a front end stores it, `left` of its access token to go.
  AuthTokens signed_in(const char* email, std::chrono::seconds left = 3600s) {
    const auto session = cloud.auth().sign_in(email, shared_password);
    EXPECT_TRUE(session);
    return {.access_token = SecretString(session->access_token),
            .refresh_token = SecretString(session->refresh_token),
            .user_id = session->user_id,
            .email = session->email,
            .expires_at = static_cast<std::uint64_t>(static_cast<std::int64_t>(unix_now()) + left.count())};
  }
  // The store of another program of this user (`mcp auth`, `mcp logout`).
  DaemonTokenStorage other_program() const { return DaemonTokenStorage(nullptr, config_dir); }
  [[nodiscard]] std::optional<AuthTokens> stored() const {
    auto held = other_program().get_tokens();
    return held ? *held : std::nullopt;
  }

  // The running program's client.
  supabase::SupabaseClient* start(SessionProgram program, const AuthTokens& tokens) {
    EXPECT_TRUE(other_program().store_tokens(tokens));
    if (program == SessionProgram::Daemon) {
      steps = machine_sync_steps(paths, config_dir, clock, sync::removal_grace_period,
                                 {.client = {.http = std::make_shared<net::CurlHttpClient>(), .clock = &clock},
                                  .tokens = std::make_unique<DaemonTokenStorage>(nullptr, config_dir)});
      options = {.paths = paths,
                 .config_dir = config_dir,
                 .api_url = cloud.base_url(),
                 .api_key = cloud.anon_key(),
                 .steps = steps.get(),
                 .clock = &clock,
                 .shutdown = &shutdown};
      auto started = start_sync_loop(options);
      EXPECT_TRUE(started) << started.error();
      if (!started) return nullptr;
      state.emplace(std::move(*started));
      return state->client ? state->client->as<supabase::SupabaseClient>() : nullptr;
    }
    // As the C ABI's connect makes it: resumed, its session stored, then
    // following the store.
    auto made = resume_supabase_client(cloud.base_url(), cloud.anon_key(), tokens,
                                       {.http = std::make_shared<net::CurlHttpClient>(), .clock = &clock});
    EXPECT_TRUE(made);
    if (!made) return nullptr;
    abi_client = std::move(*made);
    EXPECT_TRUE(other_program().store_tokens(*abi_client->session_tokens()));
    abi_client->set_session_keeper(shared_session_keeper(paths));
    return abi_client.get();
  }
  // What the C ABI's connect gives its client.
  supabase::ClientSeams abi_seams() {
    return {.http = std::make_shared<net::CurlHttpClient>(),
            .clock = &clock,
            .session_keeper = shared_session_keeper(paths)};
  }

  // A note written now through `client`; whether the cloud took it.
  bool write_note(supabase::SupabaseClient& client, const std::string& name) {
    return client.add_note({.directory_id = client.root_id(), .name = name}).has_value();
  }
  // The owners of the cloud's notes of that name.
  std::vector<std::string> owners_of(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& row : cloud.rows("notes")) {
      if (row["name"] == name) out.push_back(row["user_id"].get<std::string>());
    }
    return out;
  }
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
  std::optional<DaemonSession> told_status() { return read_daemon_session(*session_file_path(paths)); }

  test::TempDir home;
  fs::path config_dir = home / ".marblewick";
  platform::UserPaths paths = test::user_paths(home.path(), config_dir);
  test::cloud::CloudEmulator cloud;
  test::ManualClock clock;
  std::string ada_id;
  std::string bob_id;
  std::atomic<bool> shutdown{false};
  std::unique_ptr<SyncSteps> steps;
  SyncLoopOptions options;
  std::optional<SyncLoopState> state;
  std::unique_ptr<supabase::SupabaseClient> abi_client;
};

TEST_P(SharedSession, TheStoreNamesWhomTheUserChoseLastAndNotesGoOnlyToTheirAccount) {
  const SessionCase c = GetParam();
  test::LogCapture log;
  // Within the renewal margin: the next request renews first.
  const AuthTokens first = signed_in(ada_email, 200s);
  supabase::SupabaseClient* client = start(c.program, first);
  ASSERT_NE(client, nullptr) << log.text();
  ASSERT_TRUE(write_note(*client, "before")) << log.text();
  // Due again, for the change to meet a renewal.
  clock.advance(3500s);
  const auto session_now = stored();
  ASSERT_TRUE(session_now);

  std::optional<AuthTokens> chosen;  // whom the store must name afterwards
  std::optional<AuthTokens> theirs;
  switch (c.change) {
    case StoreChange::SignOut:
      ASSERT_TRUE(other_program().clear_tokens());
      break;
    case StoreChange::OtherSignIn:
      chosen = signed_in(bob_email);
      ASSERT_TRUE(other_program().store_tokens(*chosen));
      break;
    case StoreChange::RenewedElsewhere: {
      auto elsewhere = supabase::SupabaseClient::create(cloud.base_url(), cloud.anon_key(), abi_seams());
      ASSERT_TRUE(elsewhere->restore_auth(*session_now)) << log.text();
      theirs = stored();
      ASSERT_TRUE(theirs);
      ASSERT_FALSE(theirs->refresh_token == session_now->refresh_token) << "the other program kept its renewal";
      chosen = theirs;
      break;
    }
    case StoreChange::AnswerLost:
      // The cloud rotates the token and the answer never comes back, not
      // even to the transport's own repeat on a fresh connection.
      // (A fault counts only the requests the ones before it let pass.)
      for (int twice = 0; twice < 2; ++twice) {
        cloud.add_fault({.method = "POST",
                         .path = "/auth/v1/token",
                         .nth = 1,
                         .kind = test::cloud::Fault::Kind::cut_after_commit});
      }
      break;
  }

  const bool taken = write_note(*client, "after");
  const bool same_account = c.change == StoreChange::RenewedElsewhere || c.change == StoreChange::AnswerLost;
  EXPECT_EQ(taken, same_account) << log.text();
  if (same_account) {
    EXPECT_EQ(owners_of("after"), std::vector<std::string>{ada_id});
    EXPECT_EQ(refused_refreshes(), 0u) << log.text();
  } else {
    EXPECT_TRUE(owners_of("after").empty()) << "written after the user left the account";
  }
  EXPECT_EQ(owners_of("before"), std::vector<std::string>{ada_id});

  if (c.program == SessionProgram::Daemon) {
    // The loop looks at the store at once and says what it found.
    (void)run_turn(*state, options);
    (void)run_turn(*state, options);
    switch (c.change) {
      case StoreChange::SignOut:
        EXPECT_FALSE(state->client);
        EXPECT_TRUE(log.has("info Auth tokens removed from keychain - disabling cloud sync")) << log.text();
        EXPECT_EQ(told_status(), (DaemonSession{.state = DaemonSession::State::SignedOut}));
        break;
      case StoreChange::OtherSignIn: {
        ASSERT_TRUE(state->client) << log.text();
        auto* now = state->client->as<supabase::SupabaseClient>();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->user_id(), bob_id);
        EXPECT_TRUE(log.has("info Another account signed in on this machine - the daemon changes to it"))
            << log.text();
        EXPECT_EQ(told_status(), (DaemonSession{.state = DaemonSession::State::SignedIn, .email = bob_email}));
        ASSERT_TRUE(write_note(*now, "bob's"));
        EXPECT_EQ(owners_of("bob's"), std::vector<std::string>{bob_id});
        break;
      }
      case StoreChange::RenewedElsewhere:
      case StoreChange::AnswerLost:
        EXPECT_TRUE(state->client);
        EXPECT_EQ(told_status(), (DaemonSession{.state = DaemonSession::State::SignedIn, .email = ada_email}));
        break;
    }
  } else if (!same_account) {
    // The client's session is over: it stays refused, whoever asks.
    EXPECT_FALSE(write_note(*client, "later"));
    EXPECT_TRUE(owners_of("later").empty());
  }

  const auto last = stored();
  switch (c.change) {
    case StoreChange::SignOut: EXPECT_EQ(last, std::nullopt) << "a sign-out was written over"; break;
    case StoreChange::OtherSignIn:
    case StoreChange::RenewedElsewhere:
      ASSERT_TRUE(last);
      EXPECT_EQ(last->user_id, chosen->user_id);
      EXPECT_EQ(last->refresh_token, chosen->refresh_token) << "the store was written over";
      break;
    case StoreChange::AnswerLost: {
      std::vector<int> renewals;
      for (const auto& request : cloud.journal().requests()) {
        if (request.path == "/auth/v1/token") renewals.push_back(request.status);
      }
      // The renewal at the start, then the lost one, its first repeat lost
      // too, then the repeat that is answered.
      EXPECT_EQ(renewals, (std::vector<int>{200, 0, 0, 200}));
      ASSERT_TRUE(last);
      EXPECT_EQ(last->user_id, ada_id);
      EXPECT_FALSE(last->refresh_token == session_now->refresh_token) << "the renewal was not kept";
      if (c.program == SessionProgram::CAbi) {
        EXPECT_EQ(client->session_tokens()->refresh_token, last->refresh_token);
      }
      break;
    }
  }
  // Whatever the store holds is a live session of the cloud's.
  if (last) {
    auto next = supabase::SupabaseClient::create(cloud.base_url(), cloud.anon_key(),
                                                 {.http = std::make_shared<net::CurlHttpClient>()});
    EXPECT_TRUE(next->restore_auth(*last));
    EXPECT_TRUE(next->fetch_user_teams({})) << "the store holds a spent session";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgramAndChange, SharedSession,
                         ::testing::Values(SessionCase{SessionProgram::Daemon, StoreChange::SignOut},
                                           SessionCase{SessionProgram::Daemon, StoreChange::OtherSignIn},
                                           SessionCase{SessionProgram::Daemon, StoreChange::RenewedElsewhere},
                                           SessionCase{SessionProgram::Daemon, StoreChange::AnswerLost},
                                           SessionCase{SessionProgram::CAbi, StoreChange::SignOut},
                                           SessionCase{SessionProgram::CAbi, StoreChange::OtherSignIn},
                                           SessionCase{SessionProgram::CAbi, StoreChange::RenewedElsewhere},
                                           SessionCase{SessionProgram::CAbi, StoreChange::AnswerLost}),
                         session_case_name);

}  // namespace
}  // namespace mw::daemon
