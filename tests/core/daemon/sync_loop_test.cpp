// The sync loop's turn on a clock the test moves, against recording sync
// steps: the order of a turn, the timers, the session checks.

#include "core/daemon/sync_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <fstream>

#include "core/daemon/cloud_session.hpp"
#include "core/daemon/daemon_files.hpp"
#include "core/daemon/daemon_state.hpp"
#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/recording_http_client.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;
namespace rt = supabase::realtime;
using namespace std::chrono_literals;

// The refresh token and the expiry are the same for every session made here, so two of them can
// differ only in user, address and access token. A test that wants a changed store changes one of
// those three.
AuthTokens session(std::string user, std::string email, std::string access = "access") {
  return {.access_token = SecretString(std::move(access)),
          .refresh_token = SecretString(std::string("refresh")),
          .user_id = std::move(user),
          .email = std::move(email),
          .expires_at = 4102444800};
}

// Records each step by name; answers what the test set.
class RecordingSteps final : public SyncSteps {
 public:
  // The steps in the order the loop took them. Three methods leave no entry: tokens_changed,
  // realtime_joined and take_request_answered. Tests that look for a run of adjacent entries do
  // not see those questions; an entry added to one of them could break such a run.
  std::vector<std::string> calls;
  std::optional<AuthTokens> stored;
  bool connect_works = true;
  // Given to each client that connect makes. With an id set, the loop has no reason to retry the
  // registration, so "register_device" stays out of the calls unless a test takes the id away.
  std::optional<std::string> device_id = "device";
  // Only success or failure is read from this. The error the loop receives is made in
  // apply_tokens, so the text of an error set here does not reach the log.
  Result<void> apply_answer = {};
  std::deque<rt::RealtimeEvent> events;
  std::uint64_t tombstones = 0;
  // A set-up client's feed is up, unless a test says otherwise.
  HealthAnswer health{.health = rt::RealtimeHealth{.state = {rt::ConnectionState::Kind::Connected}}};
  bool realtime_fails = false;
  // A function rather than a value: it is called for each clean-up, so a test can put another
  // answer in place between two turns.
  std::function<Result<std::int64_t>()> cleanup = [] { return Result<std::int64_t>(0); };
  // Empty stands for no settings record, and the loop then keeps syncing; a test sets a record to
  // switch auto sync off or on.
  std::optional<UserSettingsRecord> settings;
  ReconciliationResult reconciliation;
  // The default counts give the "0 lost, 0 gained" line after a reconnection.
  std::optional<MembershipCounts> teams = MembershipCounts{};

  // Matches whole entries: "index_update" does not count "index_update with client", and a connect
  // is found only together with its user's id.
  std::size_t count(std::string_view name) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
  }
  // Hands out the calls and leaves the list empty, so a later count() starts from zero. Without a
  // take() in between, counts add up over start and turns, and several tests rely on such totals.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  Result<std::optional<AuthTokens>> read_tokens() override {
    calls.push_back("read_tokens");
    return stored;
  }
  // Makes a real client, because the loop owns it and tests read and change its device id. The
  // user's id goes into the entry to show whose session was connected.
  std::unique_ptr<CloudClient> connect(std::string_view url, std::string_view key, const AuthTokens& tokens) override {
    calls.push_back("connect " + tokens.user_id);
    if (!connect_works) return nullptr;
    auto client = CloudClient::create(url, key);
    client->set_current_device_id(device_id);
    return client;
  }
  // Gives back the client it was handed, so the one connect made is the one the loop goes on with.
  std::unique_ptr<CloudClient> setup_sync(std::unique_ptr<CloudClient> client) override {
    calls.push_back("setup_sync");
    return client;
  }
  // The comparison is the real one, not a set answer: whether a turn sees a refresh, another user
  // or no change follows from the tokens the test stored.
  bool tokens_changed(const std::optional<AuthTokens>& known, const std::optional<AuthTokens>& now) override {
    return daemon_tokens_changed(known, now);
  }
  // Leaves the client as it is; that the fresh tokens arrived shows only in the recorded call.
  Result<void> apply_tokens(CloudClient&, const AuthTokens&) override {
    calls.push_back("apply_tokens");
    if (!apply_answer) return std::unexpected(Error::supabase("refresh refused"));
    return {};
  }
  void register_device(CloudClient&) override { calls.push_back("register_device"); }
  std::optional<MembershipCounts> reconcile_team_memberships(CloudClient&) override {
    calls.push_back("reconcile_team_memberships");
    return teams;
  }
  // The client is a pointer because file changes are handed over with or without a cloud session;
  // the entry tells the two apart.
  void handle_index_update(CloudClient* client, LocalNotebook*, const index::IndexUpdate&, const WatchRoots&,
                           const SharedDebouncerHandle&) override {
    calls.push_back(client ? "index_update with client" : "index_update");
  }
  void send_quiet_removals(CloudClient&, const WatchRoots&, const SharedDebouncerHandle&) override {
    calls.push_back("send_quiet_removals");
  }
  void sync_all_tracked_files(CloudClient&, LocalNotebook*, std::vector<fs::path>, const WatchRoots&,
                              const SharedDebouncerHandle&) override {
    calls.push_back("sync_all_tracked_files");
  }
  // A poll that finds nothing is recorded too, so emptying a queue of two events leaves three
  // entries, the last of them just before whatever the turn does next.
  std::optional<rt::RealtimeEvent> poll_realtime_event(CloudClient&) override {
    calls.push_back("poll_realtime_event");
    if (events.empty()) return std::nullopt;
    auto event = std::move(events.front());
    events.pop_front();
    return event;
  }
  void handle_realtime_event(rt::RealtimeEvent, CloudClient&, const WatchRoots&,
                             const SharedDebouncerHandle&) override {
    calls.push_back("handle_realtime_event");
  }
  std::uint64_t apply_tombstones(CloudClient&, const WatchRoots&, const SharedDebouncerHandle&) override {
    calls.push_back("apply_tombstones");
    return tombstones;
  }
  // What each pass leaves for later, one answer a pass (then none).
  std::deque<std::uint64_t> still_to_come;
  // What a pass tells while it runs, before its answer.
  std::function<void(const std::function<void(std::uint64_t)>&)> during_pass;
  // The order matters: during_pass runs first and may report counts through to_come, then the
  // pass's own answer is taken from the queue. An empty queue answers 0, nothing left, so a test
  // that sets no counts has each catch-up end after one pass.
  std::uint64_t fallback_poll(CloudClient&, LocalNotebook&, const WatchRoots&, const SharedDebouncerHandle&,
                              const std::function<void(std::uint64_t)>& to_come) override {
    calls.push_back("fallback_poll");
    if (during_pass) during_pass(to_come);
    if (still_to_come.empty()) return 0;
    const std::uint64_t left = still_to_come.front();
    still_to_come.pop_front();
    return left;
  }
  // The answer stands until the test changes it, so a fault set once is found again by each later
  // check.
  HealthAnswer realtime_health(CloudClient&) override {
    calls.push_back("realtime_health");
    return {.timed_out = health.timed_out, .health = health.health};
  }
  Result<void> enable_realtime(CloudClient&) override {
    calls.push_back("enable_realtime");
    if (realtime_fails) return std::unexpected(Error::realtime_connection("connection failed"));
    return {};
  }
  // Whether the feed's channels stand; how many a restore joins again.
  bool joined = true;
  std::size_t restorable = 0;
  bool realtime_joined(CloudClient&) override { return joined; }
  // The number is given once and then is 0: channels joined again by one call are not reported as
  // joined by the next.
  Result<std::size_t> restore_subscriptions(CloudClient&) override {
    calls.push_back("restore_subscriptions");
    return std::exchange(restorable, 0);
  }
  // Whether the cloud answered a request since the loop last asked.
  bool answered = false;
  // Reading the answer uses it up, as the loop's question is what happened since it last asked. A
  // test must set the flag again before each turn that is to see an answered request.
  bool take_request_answered() override { return std::exchange(answered, false); }
  void retry_realtime_now(CloudClient&) override { calls.push_back("retry_realtime_now"); }
  Result<std::size_t> rejoin_refused(CloudClient&) override {
    calls.push_back("rejoin_refused");
    return 0;
  }
  Result<std::int64_t> cleanup_expired_notifications(CloudClient&) override {
    calls.push_back("cleanup_expired_notifications");
    return cleanup();
  }
  void sync_resolved_conflicts(LocalNotebook&, CloudClient&) override { calls.push_back("sync_resolved_conflicts"); }
  Result<std::optional<UserSettingsRecord>> fetch_user_settings(LocalNotebook&) override {
    calls.push_back("fetch_user_settings");
    return settings;
  }
  Result<ReconciliationResult> reconcile_orphaned_mappings(LocalNotebook&) override {
    calls.push_back("reconcile_orphaned_mappings");
    return reconciliation;
  }
  Result<std::vector<MirrorSyncResult>> sync_mirrors(MirrorSyncCoordinator&, LocalNotebook&,
                                                     const SharedDebouncerHandle&) override {
    calls.push_back("sync_mirrors");
    return std::vector<MirrorSyncResult>{};
  }
};

UserSettingsRecord auto_sync(bool on) {
  UserSettingsRecord record;
  record.settings.auto_sync = on;
  return record;
}

// Each test drives start_sync_loop and run_turn directly, with no thread and no real waiting:
// turn_at sets the clock and runs one turn on it. The result of a turn says whether the loop would
// pause, go on at once or end.
class SyncLoop : public ::testing::Test {
 protected:
  // These two times are kept outside SyncLoopState, so they outlast the loop of one test. Left
  // over, they would decide whether the next test's first health check or fallback poll is due.
  SyncLoop() {
    *last_health_check.lock() = std::nullopt;
    *last_fallback_poll.lock() = std::nullopt;
  }

  // Without the API settings the URL and key stay unset, which is what makes the loop local-only.
  // With them, the address need not be served, since the recording steps send nothing.
  SyncLoopOptions options(bool api_config = true) {
    SyncLoopOptions made{.paths = test::user_paths(home_.path(), home_ / ".marblewick"),
                         .config_dir = home_ / ".marblewick",
                         .steps = &steps_,
                         .clock = &clock_,
                         .shutdown = &shutdown_};
    if (api_config) {
      made.api_url = "http://127.0.0.1:9";
      made.api_key = "anon";
    }
    return made;
  }
  // The options are kept in a member because each later turn is run with the same ones. This call
  // replaces them as a whole, so a change made to options_ before it is lost.
  void start(bool api_config = true) {
    options_ = options(api_config);
    auto started = start_sync_loop(options_);
    ASSERT_TRUE(started) << started.error();
    state_.emplace(std::move(*started));
  }
  // The time counts from the start, not from the last turn. Calling it twice with the same value
  // runs two turns at one instant, which shows what the loop does at once rather than by a timer.
  TurnEnd turn_at(std::chrono::seconds since_start) {
    clock_.set(start_ + since_start);
    return run_turn(*state_, options_);
  }

  test::TempDir home_;
  test::ManualClock clock_;
  // Taken from clock_, so it has to be declared after it. The state comes last in the fixture and
  // is therefore destroyed first, while the steps, the clock and the directory it was given still
  // exist.
  Instant start_ = clock_.monotonic_now();
  std::atomic<bool> shutdown_{false};
  RecordingSteps steps_;
  SyncLoopOptions options_;
  std::optional<SyncLoopState> state_;
};

const std::string user_a = "0190d3a4-1111-7000-8000-000000000001";
const std::string user_b = "0190d3a4-1111-7000-8000-000000000002";

// The start already read the store and found nobody. The session is stored after the turn at 0 s,
// so the turn at 29 s must not connect and the turn at 30 s must.
TEST_F(SyncLoop, ASessionStoredLaterIsConnectedByTheAuthCheckWithinThirtySeconds) {
  test::LogCapture log;
  start();
  EXPECT_NE(log.text().find("info Daemon starting: local-only (not authenticated)"), std::string::npos);
  EXPECT_EQ(turn_at(0s), TurnEnd::Pause);
  steps_.stored = session(user_a, "ada@example.com");
  steps_.take();
  EXPECT_EQ(turn_at(29s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("connect " + user_a), 0u);
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  const auto calls = steps_.take();
  // What the cloud gained meanwhile reaches the files after the upload.
  const std::vector<std::string> expected = {"read_tokens", "connect " + user_a, "fetch_user_settings",
                                             "setup_sync",  "sync_all_tracked_files", "fallback_poll"};
  // std::search wants the entries next to each other, so this fails also when another recorded
  // step slips in between. The settings are read after connecting and before setup_sync.
  EXPECT_TRUE(std::search(calls.begin(), calls.end(), expected.begin(), expected.end()) != calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_TRUE(state_->client);
  EXPECT_TRUE(state_->cloud_sync_active);
}

TEST_F(SyncLoop, WithoutApiSettingsNoSessionIsEverRead) {
  steps_.stored = session(user_a, "ada@example.com");
  test::LogCapture log;
  start(false);
  EXPECT_NE(log.text().find("info Daemon starting: local-only (no API config)"), std::string::npos);
  // The times reach past the auth check's 30 s up to 900 s, the longest of the loop's periods
  // tested here, so a check that came due without API settings would show as a second read.
  for (const auto at : {0s, 30s, 60s, 900s}) EXPECT_EQ(turn_at(at), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("read_tokens"), 1u) << "only the start-up read";
  EXPECT_EQ(steps_.count("connect " + user_a), 0u);
  EXPECT_EQ(steps_.count("poll_realtime_event"), 0u);
}

class Connected : public SyncLoop {
 protected:
  // The turn at 0 s does the work a first turn owes: upload pass, catch-up, mirror pass and health
  // check. It is run and its calls dropped here, so that the tests see their own turns alone; the
  // timers it started count from 0 s.
  void SetUp() override {
    steps_.stored = session(user_a, "ada@example.com");
    start();
    ASSERT_TRUE(state_->client);
    ASSERT_EQ(turn_at(0s), TurnEnd::Pause);
    steps_.take();
  }
};

// The change takes two turns. The first lets the old user's client go and ends early, before the
// clean-up; the second, at the same instant, connects the new user. It does not wait for the next
// auth check, or nothing would be connected at 30 s.
TEST_F(Connected, AnotherIdentityResetsTheClientAndTheNextTurnConnectsAndScansAtOnce) {
  steps_.stored = session(user_b, "bob@example.com");
  test::LogCapture log;
  EXPECT_EQ(turn_at(30s), TurnEnd::NextAtOnce);
  EXPECT_NE(log.text().find("info Auth identity changed in keychain - resetting cloud sync client"),
            std::string::npos);
  EXPECT_FALSE(state_->client);
  EXPECT_EQ(steps_.count("cleanup_expired_notifications"), 0u);
  steps_.take();
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("connect " + user_b), 1u);
  EXPECT_EQ(steps_.count("sync_all_tracked_files"), 1u);
  EXPECT_TRUE(state_->client);
}

// Signing out clears the client, the known tokens and cloud_sync_active together, unlike a pause
// by auto sync, which leaves cloud_sync_active set.
TEST_F(Connected, SigningOutEndsTheTurnWithoutThePause) {
  steps_.stored.reset();
  test::LogCapture log;
  EXPECT_EQ(turn_at(30s), TurnEnd::NextAtOnce);
  EXPECT_NE(log.text().find("info Auth tokens removed from keychain - disabling cloud sync"), std::string::npos);
  EXPECT_FALSE(state_->client);
  EXPECT_FALSE(state_->cloud_sync_active);
  EXPECT_FALSE(state_->known_tokens);
  // Signed out: the auth check reads every 30 s and connects nothing.
  steps_.take();
  EXPECT_EQ(turn_at(60s), TurnEnd::Pause);
  // The whole list is compared, so no cloud step of any kind may run while signed out.
  EXPECT_EQ(steps_.take(), (std::vector<std::string>{"read_tokens"}));
}

// The address differs in case and the access token is new, but the user's id is the same: this
// counts as a refresh, not as another identity. The client stays and is handed the tokens, without
// a line at info.
TEST_F(Connected, ARefreshOfTheSameUserReachesTheClientWithoutReconnecting) {
  steps_.stored = session(user_a, "ADA@Example.com", "fresh-access");
  test::LogCapture log;
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("apply_tokens"), 1u);
  EXPECT_EQ(steps_.count("connect " + user_a), 0u);
  EXPECT_TRUE(state_->client);
  EXPECT_EQ(log.text().find("info"), std::string::npos) << log.text();

  // Refused by the client: reset, and the next turn connects afresh.
  steps_.stored = session(user_a, "ada@example.com", "newer-access");
  steps_.apply_answer = std::unexpected(Error::supabase("x"));
  EXPECT_EQ(turn_at(60s), TurnEnd::NextAtOnce);
  EXPECT_NE(log.text().find("warning Failed to apply refreshed keychain credentials to active cloud client: "),
            std::string::npos);
  EXPECT_FALSE(state_->client);
  // Still at 60 s: the reset client is replaced by the turn that follows at once, not by the next
  // auth check at 90 s.
  EXPECT_EQ(turn_at(60s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("connect " + user_a), 1u);
}

// A pause is carried by sync_allowed alone: the client goes, while cloud_sync_active stays true,
// since the user is still signed in.
TEST_F(Connected, AutoSyncSwitchedOffPausesAndSwitchedOnReconnects) {
  steps_.settings = auto_sync(false);
  test::LogCapture log;
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  EXPECT_NE(log.text().find("info Cloud sync disabled by user (runtime toggle)"), std::string::npos);
  EXPECT_FALSE(state_->client);
  EXPECT_TRUE(state_->cloud_sync_active);
  EXPECT_FALSE(state_->sync_allowed);

  // Paused: the auth check settles only every 120 s.
  steps_.take();
  EXPECT_EQ(turn_at(60s), TurnEnd::Pause);
  EXPECT_EQ(turn_at(90s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("connect " + user_a), 0u);
  // The check at 120 s does connect, finds the setting still off and lets the new client go again.
  // Hence one connect and yet no client afterwards.
  EXPECT_EQ(turn_at(120s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("connect " + user_a), 1u);
  EXPECT_FALSE(state_->client);

  // The setting comes back on after the turn at 120 s and is found 30 s later, long before another
  // 120 s are over; the client is then made by the toggle, not by the slower check of a paused
  // session.
  steps_.settings = auto_sync(true);
  steps_.take();
  EXPECT_EQ(turn_at(150s), TurnEnd::Pause);
  EXPECT_NE(log.text().find("info Cloud sync re-enabled by user (runtime toggle)"), std::string::npos);
  EXPECT_NE(log.text().find("info Cloud sync reconnected successfully"), std::string::npos);
  EXPECT_EQ(steps_.count("connect " + user_a), 1u);
  EXPECT_TRUE(state_->client);
  // What the cloud gained while paused reaches the files, and what changed
  // here the cloud.
  const auto calls = steps_.take();
  const std::vector<std::string> caught_up = {"setup_sync", "sync_all_tracked_files", "fallback_poll"};
  EXPECT_TRUE(std::search(calls.begin(), calls.end(), caught_up.begin(), caught_up.end()) != calls.end())
      << ::testing::PrintToString(calls);
}

// The client is connected before the settings are read, so with auto sync off there is one connect
// even though no client remains.
TEST_F(SyncLoop, AutoSyncOffAtStartDropsTheConnectedClient) {
  steps_.stored = session(user_a, "ada@example.com");
  steps_.settings = auto_sync(false);
  test::LogCapture log;
  start();
  EXPECT_NE(log.text().find("info Cloud sync disabled by user settings"), std::string::npos);
  EXPECT_EQ(steps_.count("connect " + user_a), 1u);
  EXPECT_FALSE(state_->client);
  EXPECT_TRUE(state_->cloud_sync_active);
  EXPECT_FALSE(state_->sync_allowed);
}

// Both events ask for the same catch-up. The turn handles all waiting events first and runs the
// sync once after them, so the calls hold two handled events but one "apply_tombstones".
TEST_F(Connected, ReconnectionEventsGiveOnePostReconnectionSyncInTheSameTurn) {
  steps_.events.emplace_back(rt::events::Reconnected{.attempt = 2});
  steps_.events.emplace_back(rt::events::FullSyncRequired{.reason = "queue full", .dropped_count = 4});
  test::LogCapture log;
  EXPECT_EQ(turn_at(1s), TurnEnd::Pause);
  const auto calls = steps_.take();
  // The cloud's changes missed while down reach the files after the upload.
  const std::vector<std::string> expected = {"handle_realtime_event",  "poll_realtime_event",
                                             "apply_tombstones",       "sync_all_tracked_files",
                                             "fallback_poll",          "reconcile_team_memberships",
                                             "sync_resolved_conflicts"};
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "handle_realtime_event"), 2);
  EXPECT_TRUE(std::search(calls.begin(), calls.end(), expected.begin(), expected.end()) != calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "apply_tombstones"), 1);
  EXPECT_NE(log.text().find("info Post-reconnection sync triggered"), std::string::npos);
  EXPECT_NE(log.text().find("info Post-reconnection team reconciliation: 0 lost, 0 gained"), std::string::npos);
  // With no tombstone applied the log stays silent about them.
  EXPECT_EQ(log.text().find("tombstone(s)"), std::string::npos);
  // The flag is kept outside the loop's state. Left set, it would still claim a running sync after
  // the turn, and in the tests that follow.
  EXPECT_FALSE(reconnection_sync_in_progress.load());

  EXPECT_EQ(turn_at(2s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("apply_tombstones"), 0u);
}

// The checks fall at 0, 120, 240 and 360 s. In the first case the health itself still says
// Connected: a check that timed out is acted on whatever state comes with it.
TEST_F(Connected, AStuckOrUnhealthyConnectionIsEnabledAgainEveryHundredAndTwentySeconds) {
  // The first turn checked at once; the next check is 120 s after it.
  steps_.health.timed_out = true;
  test::LogCapture log;
  EXPECT_EQ(turn_at(119s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("realtime_health"), 0u);
  EXPECT_EQ(turn_at(120s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("realtime_health"), 1u);
  EXPECT_EQ(steps_.count("enable_realtime"), 1u);
  EXPECT_NE(log.text().find("warning Health check timed out after 5s - client may be stuck, attempting reconnect"),
            std::string::npos);

  steps_.health = {.health = rt::RealtimeHealth{.state = rt::ConnectionState::reconnecting(3)}};
  steps_.realtime_fails = true;
  // An attempt that fails is logged as an error and the turn still ends with the usual pause; the
  // loop goes on to its next check.
  EXPECT_EQ(turn_at(240s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("enable_realtime"), 2u);
  EXPECT_NE(log.text().find("warning Supabase realtime connection unhealthy state=Reconnecting"), std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("info Attempting to reconnect realtime..."), std::string::npos);
  EXPECT_NE(log.text().find("error Failed to reconnect realtime: "), std::string::npos);

  // The connection is up again, so the check at 360 s enables nothing and the total stays at two.
  steps_.health = {.health = rt::RealtimeHealth{.state = {rt::ConnectionState::Kind::Connected}}};
  EXPECT_EQ(turn_at(360s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("enable_realtime"), 2u);
}

// Each way the loop itself brings the realtime feed back: a new connection
// (or the lost channels joined again) is caught up on what the gap hid
// once its channels stand, and the feed counts as down until then.
struct FeedReturn {
  std::string name;
  // Applied after the first turn and before the one at 120 s. It gets the clock that counts sleep
  // as well, since a sleep shows there and not in the steps.
  std::function<void(RecordingSteps&, test::ManualClock& counting)> fault;
  std::string mend;  // the step that brings it back
  std::string line;  // what the log says
};

// GoogleTest finds this by its name and argument and prints a failing case by its name instead of
// its bytes.
void PrintTo(const FeedReturn& feed_return, std::ostream* out) { *out << feed_return.name; }

// Connected's own SetUp is replaced, not extended: start() would build the options anew and drop
// the second clock.
class FeedReturns : public Connected, public ::testing::WithParamInterface<FeedReturn> {
 protected:
  void SetUp() override {
    options_ = options();
    // The loop tells a sleep by comparing this clock with its own. Turns move only clock_, so time
    // passes here just when a case advances it.
    options_.sleep_counting_clock = &counting_;
    steps_.stored = session(user_a, "ada@example.com");
    auto started = start_sync_loop(options_);
    ASSERT_TRUE(started) << started.error();
    state_.emplace(std::move(*started));
    ASSERT_EQ(turn_at(0s), TurnEnd::Pause);
    steps_.take();
  }
  test::ManualClock counting_;
};

// A connection made is not yet a feed that hears anything. Until the channels are joined
// feed_down_since stays set and the catch-up waits, because changes made between a catch-up and
// the join would be missed by both.
TEST_P(FeedReturns, ANewConnectionIsCaughtUpOnceItsChannelsAreJoined) {
  test::LogCapture log;
  GetParam().fault(steps_, counting_);
  steps_.joined = false;
  EXPECT_EQ(turn_at(120s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count(GetParam().mend), 1u) << ::testing::PrintToString(steps_.calls);
  EXPECT_NE(log.text().find(GetParam().line), std::string::npos) << log.text();
  EXPECT_TRUE(state_->feed_down_since);
  EXPECT_EQ(turn_at(121s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("fallback_poll"), 0u) << "its channels are not joined yet";

  steps_.joined = true;
  steps_.take();
  // Two seconds after the mend, well inside the fifteen the catch-up would wait at most: what lets
  // it run here is that the channels are joined.
  EXPECT_EQ(turn_at(122s), TurnEnd::Pause);
  const auto calls = steps_.take();
  const std::vector<std::string> caught_up = {"apply_tombstones", "sync_all_tracked_files", "fallback_poll"};
  EXPECT_TRUE(std::search(calls.begin(), calls.end(), caught_up.begin(), caught_up.end()) != calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_NE(log.text().find("info Post-reconnection sync triggered"), std::string::npos);
  EXPECT_FALSE(state_->feed_down_since);
  // Before the next health check at 240 s, because the health faults are still set and that check
  // would find them again.
  EXPECT_EQ(turn_at(200s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("fallback_poll"), 0u) << "caught up once, and up again";
}

// Cases about health and channels need the check that is due at 120 s. For the sleep, the counting
// clock moves 3 h, 10800 s, while the loop's own clock moves 120 s between the two turns; the
// difference is the 10680 s in the line. The names become parts of test names, so they must be
// unique and hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    ByTheLoop, FeedReturns,
    ::testing::Values(
        FeedReturn{.name = "HealthCheckTimedOut",
                   .fault = [](RecordingSteps& steps, test::ManualClock&) { steps.health = {.timed_out = true}; },
                   .mend = "enable_realtime",
                   .line = "warning Health check timed out after 5s"},
        FeedReturn{.name = "Reconnecting",
                   .fault =
                       [](RecordingSteps& steps, test::ManualClock&) {
                         steps.health = {.health = rt::RealtimeHealth{.state = rt::ConnectionState::reconnecting(4)}};
                       },
                   .mend = "enable_realtime",
                   .line = "info Attempting to reconnect realtime..."},
        FeedReturn{.name = "NeverEnabled",
                   .fault = [](RecordingSteps& steps, test::ManualClock&) { steps.health = {}; },
                   .mend = "enable_realtime",
                   .line = "info Realtime not enabled - enabling it"},
        FeedReturn{.name = "ChannelsGivenUp",
                   .fault = [](RecordingSteps& steps, test::ManualClock&) { steps.restorable = 2; },
                   .mend = "restore_subscriptions",
                   .line = "info Joined 2 realtime channel(s) again"},
        FeedReturn{.name = "Slept",
                   .fault = [](RecordingSteps&, test::ManualClock& counting) { counting.advance(std::chrono::hours(3)); },
                   .mend = "enable_realtime",
                   .line = "info Woke after 10680s of sleep - making the realtime connection again"}),
    [](const ::testing::TestParamInfo<FeedReturn>& info) { return info.param.name; });

// Channels that never stand: the catch-up runs after a while all the same,
// and the fallback poll goes on since the feed still hears nothing.
TEST_F(Connected, TheCatchUpWaitsFifteenSecondsAtMostForTheChannels) {
  steps_.joined = false;
  steps_.events.emplace_back(rt::events::Disconnected{.reason = "Connection lost"});
  steps_.events.emplace_back(rt::events::Reconnecting{.attempt = 1});
  steps_.events.emplace_back(rt::events::Reconnected{.attempt = 1});
  // The loss and the return are both heard at 10 s. At 25 s the catch-up gives up waiting, 15 s
  // after the return: the first pass. At 40 s the feed has been down for 30 s and the fallback
  // poll starts: the second. Only 15 s lie between them, so the catch-up does not count toward the
  // 60 s between fallback polls.
  const std::vector<std::pair<std::chrono::seconds, std::size_t>> polls_by = {
      {10s, 0}, {24s, 0}, {25s, 1}, {39s, 1}, {40s, 2}};
  for (const auto& [at, polls] : polls_by) {
    SCOPED_TRACE(at.count());
    EXPECT_EQ(turn_at(at), TurnEnd::Pause);
    EXPECT_EQ(steps_.count("fallback_poll"), polls);
  }
  // The catch-up alone does not bring the feed up: with its channels missing it still counts as
  // down, and that is what keeps the fallback poll going.
  EXPECT_TRUE(state_->feed_down_since);
}

// Every lost connection is one Disconnected, whatever its reason: the
// fallback poll starts thirty seconds after the loss the loop heard of.
TEST_F(Connected, ALostConnectionStartsTheFallbackPollWhateverTookIt) {
  for (const char* reason : {"Connection closed", "Connection lost", "Connection error",
                             "Connection appears dead: 3 consecutive heartbeats unanswered"}) {
    SCOPED_TRACE(reason);
    *last_fallback_poll.lock() = std::nullopt;
    state_->feed_down_since.reset();
    steps_.take();
    // The clock runs on from one reason to the next: losses at 10, 50, 90 and 130 s, polls at 40,
    // 80, 120 and 160 s. The polls are 40 s apart, so without forgetting the last one above, the
    // 60 s between polls would hold back the second at 80 s.
    const auto lost_at = std::chrono::duration_cast<std::chrono::seconds>(clock_.monotonic_now() - start_) + 10s;
    steps_.events.emplace_back(rt::events::Disconnected{.reason = reason});
    steps_.events.emplace_back(rt::events::Reconnecting{.attempt = 1});
    EXPECT_EQ(turn_at(lost_at), TurnEnd::Pause);
    EXPECT_EQ(turn_at(lost_at + 29s), TurnEnd::Pause);
    EXPECT_EQ(steps_.count("fallback_poll"), 0u);
    EXPECT_EQ(turn_at(lost_at + 30s), TurnEnd::Pause);
    EXPECT_EQ(steps_.count("fallback_poll"), 1u);
  }
}

// A request the cloud answers while the feed is down ends the connection's
// wait before its next attempt; with the feed up, or no answer, nothing.
TEST_F(Connected, AnAnsweredRequestWhileTheFeedIsDownHasTheConnectionTryAtOnce) {
  steps_.answered = true;
  EXPECT_EQ(turn_at(1s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("retry_realtime_now"), 0u) << "the feed is up";
  steps_.events.emplace_back(rt::events::Disconnected{.reason = "Connection lost"});
  // The answer from the turn at 1 s was not cleared by the test, yet it must not count for a loss
  // heard a second later.
  EXPECT_EQ(turn_at(2s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("retry_realtime_now"), 0u) << "nothing was answered";
  steps_.answered = true;
  EXPECT_EQ(turn_at(3s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("retry_realtime_now"), 1u);
  EXPECT_FALSE(steps_.answered);
  // Answers in every turn have it try once a second at most.
  steps_.answered = true;
  // The same instant as the retry before it, so this answer brings none; at 4 s a full second has
  // passed and the next one does.
  EXPECT_EQ(turn_at(3s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("retry_realtime_now"), 1u);
  steps_.answered = true;
  EXPECT_EQ(turn_at(4s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("retry_realtime_now"), 2u);

  // Its return owes the catch-up, as every return does.
  steps_.events.emplace_back(rt::events::Reconnected{.attempt = 1});
  steps_.take();
  EXPECT_EQ(turn_at(5s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("apply_tombstones"), 1u);
  EXPECT_FALSE(state_->feed_down_since);
}

// Polls fall at 30 s, then 60 s after the poll before: 90 and 150 s. Each is tested a second early
// as well. The calls are not taken in between, so the numbers are totals.
TEST_F(Connected, TheFallbackPollStartsAfterThirtySecondsDownThenAtMostEverySixty) {
  state_->feed_down_since = start_;
  const std::vector<std::pair<std::chrono::seconds, std::size_t>> polls_by = {
      {29s, 0}, {30s, 1}, {31s, 1}, {89s, 1}, {90s, 2}, {149s, 2}, {150s, 3}};
  for (const auto& [at, polls] : polls_by) {
    SCOPED_TRACE(at.count());
    EXPECT_NE(turn_at(at), TurnEnd::ShutDown);
    EXPECT_EQ(steps_.count("fallback_poll"), polls);
  }
  // Like the reconnection flag, this one is kept outside the state and must be down again once a
  // poll is over.
  EXPECT_FALSE(fallback_poll_in_progress.load());
  // Realtime back: no more polls.
  state_->feed_down_since.reset();
  EXPECT_NE(turn_at(300s), TurnEnd::ShutDown);
  EXPECT_EQ(steps_.count("fallback_poll"), 3u);
}

// A poll while the feed is down is followed by another soon anyway; the
// waits between a request's tries would hold the loop past the network's
// return. A catch-up with the feed up still tries a request again.
TEST_F(Connected, APollWhileTheFeedIsDownSendsEachRequestOnceAndACatchUpWithTheFeedUpRetries) {
  // A clock apart from the loop's, so the waits between tries do not move the time the turns run
  // at.
  test::ManualClock cloud_clock;
  test::ManualSleeper waits(cloud_clock);
  auto http = std::make_shared<test::RecordingHttpClient>();
  // Ten failures are more than the two passes use up, 1 and 5, so no request finds the queue
  // empty.
  for (int failure = 0; failure < 10; ++failure) {
    http->fail(Error::network(HttpError{.code = 7, .message = "Couldn't connect to server"}));
  }
  auto cloud = CloudClient::create("http://127.0.0.1:9", "anon", {.http = http, .clock = &cloud_clock, .sleeper = &waits});
  // The pass sends through a client the loop does not know. A single try must therefore come from
  // what the loop sets around the pass, not from a setting on its own client.
  steps_.during_pass = [&](const std::function<void(std::uint64_t)>&) {
    EXPECT_FALSE(cloud->fetch_all_notes()) << "every answer is a transport error";
  };

  state_->feed_down_since = start_;
  ASSERT_EQ(turn_at(30s), TurnEnd::Pause);
  ASSERT_EQ(steps_.count("fallback_poll"), 1u);
  EXPECT_EQ(http->sent().size(), 1u);
  EXPECT_TRUE(waits.waits().empty());

  state_->feed_down_since.reset();
  steps_.events.emplace_back(rt::events::Reconnected{});
  ASSERT_EQ(turn_at(31s), TurnEnd::Pause);
  ASSERT_EQ(steps_.count("fallback_poll"), 2u);
  // A total over both passes: one request from the first, then five from the catch-up, the first
  // try and four repeats with a wait before each.
  EXPECT_EQ(http->sent().size(), 6u);
  EXPECT_EQ(waits.waits().size(), 4u);
}

// The look at 60 s finds a device id and registers nothing, but it starts the 60 s anew. The id is
// gone after that, and still the turn at 90 s does nothing; the next look is at 120 s.
TEST_F(Connected, ADeviceRegistrationIsRetriedOnlyWithoutADeviceIdAndAtMostEverySixtySeconds) {
  EXPECT_EQ(turn_at(60s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("register_device"), 0u);
  state_->client->set_current_device_id(std::nullopt);
  test::LogCapture log;
  EXPECT_EQ(turn_at(90s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("register_device"), 0u);
  EXPECT_EQ(turn_at(120s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("register_device"), 1u);
  EXPECT_NE(log.text().find("info Daemon has no device ID in cloud session; retrying device registration"),
            std::string::npos);
}

// The clean-ups come at 300, 600 and 900 s, one for each case, and each case changes the answer
// before its turn.
TEST_F(Connected, TheCleanUpRunsEveryFiveMinutesAndLogsOnlyWhatItDeleted) {
  struct Case {
    std::function<Result<std::int64_t>()> answer;
    std::string line;  // "" : nothing at info or above
  };
  const std::vector<Case> cases = {
      {[] { return Result<std::int64_t>(0); }, ""},
      {[] { return Result<std::int64_t>(3); }, "info Cleaned up expired agent notifications deleted=3"},
      {[] { return Result<std::int64_t>(std::unexpected(Error::supabase("authentication rejected"))); },
       "warning Notification cleanup failed: supabase: authentication rejected"},
  };
  auto at = 0s;
  EXPECT_EQ(turn_at(299s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("cleanup_expired_notifications"), 0u);
  for (const auto& c : cases) {
    at += 300s;
    steps_.cleanup = c.answer;
    // A new capture for each case, so a line logged by the case before cannot satisfy this one.
    test::LogCapture log;
    EXPECT_EQ(turn_at(at), TurnEnd::Pause);
    EXPECT_EQ(steps_.count("cleanup_expired_notifications"), 1u);
    steps_.take();
    const std::string text = log.text();
    if (c.line.empty()) {
      EXPECT_EQ(text.find("Cleaned up"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    EXPECT_TRUE(state_->client) << "a failed clean-up keeps the client";
  }
}

// The same result is told in two ways: the start writes its own sentence and names each removed
// mapping at debug, the pass every 900 s writes a line with fields. No API settings are needed, as
// this work is local.
TEST_F(SyncLoop, RemovedMappingsAreNamedByPathAndNoteAtStartAndEveryFifteenMinutes) {
  steps_.reconciliation = {.cleaned_count = 1,
                           .valid_count = 2,
                           .orphaned_mappings = {{.note_id = "n1", .local_path = "/gone/a.md", .note_name = "a"}}};
  test::LogCapture log;
  start(false);
  EXPECT_NE(log.text().find("info Reconciliation: cleaned 1 orphaned mapping(s), 2 valid"), std::string::npos);
  EXPECT_NE(log.text().find("debug Removed orphaned mapping: /gone/a.md (n1)"), std::string::npos) << log.text();
  steps_.take();
  EXPECT_EQ(turn_at(899s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("reconcile_orphaned_mappings"), 0u);
  EXPECT_EQ(turn_at(900s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("reconcile_orphaned_mappings"), 1u);
  EXPECT_NE(log.text().find("info Periodic orphaned mapping cleanup cleaned=1 valid=2"), std::string::npos);
}

TEST_F(Connected, TheShutdownFlagClosesTheLoopInOrder) {
  shutdown_.store(true);
  test::LogCapture log;
  EXPECT_EQ(turn_at(1s), TurnEnd::ShutDown);
  const std::vector<std::string> order = {"info Shutdown signal received", "debug Closing local database...",
                                          "debug Stopping indexer...", "debug Disconnecting from Supabase..."};
  const std::string text = log.text();
  std::size_t at = 0;
  for (const auto& line : order) {
    // The search goes on from where the last line was found, so a line that is present but came
    // earlier than its predecessor fails the test.
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << text;
  }
  // Nothing may be left open when the turn returns ShutDown: the loop gives up client, indexer and
  // notebook itself rather than leaving them to the state's destructor.
  EXPECT_FALSE(state_->client);
  EXPECT_FALSE(state_->indexer);
  EXPECT_FALSE(state_->local_db);
}

TEST_F(SyncLoop, WithoutAClientFileChangesAreStillHandedOverAndNoEventIsPolled) {
  start(false);
  ASSERT_EQ(turn_at(0s), TurnEnd::Pause);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the first turn looks for it.
  std::ofstream(home_ / ".marblewick" / "notes" / "new.md") << "# New\n";
  // The file is noticed by a real watcher in real time, which the test's clock cannot hurry. The
  // deadline is on the steady clock for that reason, while each turn still moves the loop's clock
  // by a second.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  auto at = 0s;
  while (steps_.count("index_update") == 0 && std::chrono::steady_clock::now() < deadline) {
    at += 1s;
    ASSERT_EQ(turn_at(at), TurnEnd::Pause);
  }
  EXPECT_GE(steps_.count("index_update"), 1u);
  EXPECT_EQ(steps_.count("index_update with client"), 0u);
  EXPECT_EQ(steps_.count("poll_realtime_event"), 0u);
}

TEST_F(Connected, HeldRemovalsAreOfferedToTheCloudEveryTurnAfterTheFileChangesAndNotWithoutAClient) {
  // A file that turned up is heard in the same turn before any removal is
  // sent: it may be the new path of a note whose removal is held.
  std::ofstream(home_ / ".marblewick" / "notes" / "new.md") << "# New\n";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::vector<std::string> calls;
  auto at = 0s;
  while (std::find(calls.begin(), calls.end(), "index_update with client") == calls.end() &&
         std::chrono::steady_clock::now() < deadline) {
    at += 1s;
    ASSERT_NE(turn_at(at), TurnEnd::ShutDown);
    // The calls are taken every turn, so after the loop they hold the one turn that heard the
    // file, and the order below is the order within that turn. Exactly one offer of removals is
    // expected in each turn, with or without a file change.
    calls = steps_.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "send_quiet_removals"), 1) << ::testing::PrintToString(calls);
  }
  const auto heard = std::find(calls.begin(), calls.end(), "index_update with client");
  ASSERT_NE(heard, calls.end());
  const auto removals = std::find(calls.begin(), calls.end(), "send_quiet_removals");
  EXPECT_LT(heard, removals) << ::testing::PrintToString(calls);
  EXPECT_LT(removals, std::find(calls.begin(), calls.end(), "poll_realtime_event"));

  steps_.stored.reset();
  // How many turns the watcher needed is not known, but 30 s more make an auth check due whatever
  // the time is now.
  at += 30s;
  EXPECT_EQ(turn_at(at), TurnEnd::NextAtOnce);
  steps_.take();
  // This turn starts without a client, so the held removals are not offered and stay for a later
  // session.
  EXPECT_EQ(turn_at(at + 1s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("send_quiet_removals"), 0u);
}

// Nothing is due by a timer yet, so this order is that of the first turn itself. Mirrors and
// uploads then come again at 300 s.
TEST_F(SyncLoop, TheFirstTurnRunsTheMirrorPassAndWithAClientTheUploadPassAndAHealthCheck) {
  steps_.stored = session(user_a, "ada@example.com");
  start();
  steps_.take();
  EXPECT_EQ(turn_at(0s), TurnEnd::Pause);
  const auto calls = steps_.take();
  // The first pass also takes in what the cloud gained while no daemon ran;
  // later passes do not.
  const std::vector<std::string> expected = {"sync_all_tracked_files", "fallback_poll", "sync_mirrors",
                                             "realtime_health"};
  EXPECT_TRUE(std::search(calls.begin(), calls.end(), expected.begin(), expected.end()) != calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_EQ(turn_at(299s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("sync_mirrors"), 0u);
  EXPECT_EQ(turn_at(300s), TurnEnd::Pause);
  // Counted since the first turn's calls were taken: the upload pass ran again at 300 s and not at
  // 299 s too, and with the feed up no cloud pass came with it.
  EXPECT_EQ(steps_.count("sync_all_tracked_files"), 1u);
  EXPECT_EQ(steps_.count("fallback_poll"), 0u);
}

// Started while another program holds the notebook (the terminal UI keeps
// it while open), the daemon takes it once it is free and only then takes
// in what the cloud gained: the catch-up is not used up without it.
TEST_F(SyncLoop, ANotebookHeldAtStartIsTakenOnceFreeAndTheCatchUpRunsThen) {
  steps_.stored = session(user_a, "ada@example.com");
  const auto paths = test::user_paths(home_.path(), home_ / ".marblewick");
  // The same file in the same directory that the loop opens, so the loop finds its notebook taken.
  auto held = local::Db::single_file(display_path(home_ / ".marblewick" / local::default_database_file),
                                     {.paths = paths});
  ASSERT_TRUE(held) << held.error();
  // Held in an optional so that reset() below can close it at a chosen moment of the test.
  std::optional<local::Db> holder(std::move(*held));
  start();
  ASSERT_TRUE(state_->client);
  // A notebook in use does not fail the start: the loop runs and connects without one.
  ASSERT_FALSE(state_->local_db);

  for (const auto at : {0s, 2s, 4s}) EXPECT_EQ(turn_at(at), TurnEnd::Pause);
  // The upload pass takes the notebook as a pointer and runs without it. The cloud pass needs a
  // notebook, so it stays owed.
  EXPECT_EQ(steps_.count("sync_all_tracked_files"), 1u);
  EXPECT_EQ(steps_.count("fallback_poll"), 0u) << "nothing to take the cloud's notes into yet";

  holder.reset();
  // The tries were at 0, 2 and 4 s, so at 5 s the notebook is free but not tried; the next try is
  // at 6 s.
  EXPECT_EQ(turn_at(5s), TurnEnd::Pause);
  EXPECT_FALSE(state_->local_db) << "tried again only every two seconds";
  EXPECT_EQ(turn_at(6s), TurnEnd::Pause);
  EXPECT_TRUE(state_->local_db);
  // No calls were taken since the start, so this is the total: the orphan pass cannot run without
  // a notebook and is made up for in the turn that gets it, together with the owed catch-up.
  EXPECT_EQ(steps_.count("reconcile_orphaned_mappings"), 1u);
  EXPECT_EQ(steps_.count("fallback_poll"), 1u);

  for (const auto at : {8s, 10s, 300s}) EXPECT_EQ(turn_at(at), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("fallback_poll"), 1u) << "one catch-up";
}

// A catch-up pass its limits cut short is followed by the next at once,
// while realtime stays up, until the cloud's notes are all placed; the log
// and `--status`'s file say meanwhile how many are still to come.
TEST_F(SyncLoop, ACatchUpCutShortByItsLimitsGoesOnAtOnceUntilEveryCloudNoteIsPlaced) {
  steps_.stored = session(user_a, "ada@example.com");
  // What three passes in a row leave: 350, then 150, then nothing.
  steps_.still_to_come = {350, 150, 0};
  const auto file = catch_up_file_path(test::user_paths(home_.path(), home_ / ".marblewick"));
  ASSERT_TRUE(file);
  // A count a killed daemon left behind is gone at the next start.
  fs::create_directories(file->parent_path());
  std::ofstream(*file) << "99\n";
  test::LogCapture log;
  start();
  EXPECT_FALSE(fs::exists(*file));
  // Both are read after the turn: passes is the total so far, recorded the count in the file,
  // which reads as 0 when there is no file.
  struct Step {
    std::size_t passes;
    std::uint64_t recorded;
  };
  // All four turns run at 0 s, so the second and third pass follow because notes were left, not
  // because a timer came due. The fourth turn shows that a pass leaving 0 is the last.
  for (const Step& step : {Step{1, 350}, Step{2, 150}, Step{3, 0}, Step{3, 0}}) {
    EXPECT_EQ(turn_at(0s), TurnEnd::Pause);
    EXPECT_EQ(steps_.count("fallback_poll"), step.passes);
    EXPECT_EQ(read_note_count(*file), step.recorded);
  }
  EXPECT_NE(log.text().find("info Catch-up: 350 cloud note(s) still to come"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("info Catch-up: 150 cloud note(s) still to come"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("info Catch-up complete"), std::string::npos) << log.text();
  EXPECT_FALSE(fs::exists(*file));
  EXPECT_EQ(steps_.count("sync_all_tracked_files"), 1u) << "the passes take in; the upload pass ran once";

  // Cut short again later (a pass while realtime is down), then a pass that
  // places nothing more: no pass follows at once, the count stands until
  // the loop closes, which takes it back.
  steps_.still_to_come = {20, 20};
  state_->feed_down_since = start_;
  const std::size_t passes = steps_.count("fallback_poll");
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  EXPECT_EQ(read_note_count(*file), 20u);
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  // Three turns at 30 s make two passes: the first leaves 20, the second leaves 20 again and so
  // placed nothing, and the third turn starts none. Without that stop a note that cannot be placed
  // would have the loop pass without end.
  EXPECT_EQ(steps_.count("fallback_poll"), passes + 2);
  EXPECT_NE(log.text().find("warning Catch-up: 20 cloud note(s) still to come, but the last pass placed none"),
            std::string::npos);
  EXPECT_EQ(read_note_count(*file), 20u);
  shutdown_ = true;
  // The count goes when the loop closes: left behind, it would tell of a catch-up that nobody is
  // running.
  EXPECT_EQ(turn_at(31s), TurnEnd::ShutDown);
  EXPECT_FALSE(fs::exists(*file));
}

// `--status` follows the first pass while it places its notes, not only
// once it has ended; a daemon stopped in the middle takes its count back.
TEST_F(SyncLoop, TheCountStillToComeIsToldWhileTheFirstPassRuns) {
  steps_.stored = session(user_a, "ada@example.com");
  steps_.still_to_come = {200};
  const auto file = catch_up_file_path(test::user_paths(home_.path(), home_ / ".marblewick"));
  ASSERT_TRUE(file);
  std::vector<std::uint64_t> read_during;
  steps_.during_pass = [&](const std::function<void(std::uint64_t)>& to_come) {
    // The file is read back right after each report, inside the pass, and the clock stands still
    // meanwhile. Each count must therefore be written as it is told, neither held until the end
    // nor paced by the clock, even for a step of one note.
    for (const std::uint64_t still : {300u, 299u, 257u, 200u}) {
      to_come(still);
      read_during.push_back(read_note_count(*file));
    }
  };
  start();
  EXPECT_EQ(turn_at(0s), TurnEnd::Pause);
  EXPECT_EQ(steps_.count("fallback_poll"), 1u);
  EXPECT_EQ(read_during, (std::vector<std::uint64_t>{300, 299, 257, 200}));
  EXPECT_EQ(read_note_count(*file), 200u);

  steps_.still_to_come = {0};
  steps_.during_pass = [&](const std::function<void(std::uint64_t)>& to_come) {
    to_come(150);
    read_during.push_back(read_note_count(*file));
  };
  // Still 0 s: the first pass left 200, so the next follows at once. It tells 150 while it runs
  // and ends with 0, which removes the file.
  EXPECT_EQ(turn_at(0s), TurnEnd::Pause);
  EXPECT_EQ(read_during.back(), 150u);
  EXPECT_FALSE(fs::exists(*file)) << "the pass placed every note";
  steps_.still_to_come = {90};
  state_->feed_down_since = start_;
  // Tells 120 and then ends with 90: the answer of the finished pass replaces the last count told
  // while it ran.
  steps_.during_pass = [&](const std::function<void(std::uint64_t)>& to_come) { to_come(120); };
  EXPECT_EQ(turn_at(30s), TurnEnd::Pause);
  EXPECT_EQ(read_note_count(*file), 90u);
  shutdown_ = true;
  EXPECT_EQ(turn_at(31s), TurnEnd::ShutDown);
  EXPECT_FALSE(fs::exists(*file));
}

}  // namespace
}  // namespace mw::daemon
