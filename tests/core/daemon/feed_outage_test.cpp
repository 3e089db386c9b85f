// The daemon's loop with its own sync steps on the emulator, its clocks
// moved by hand, over every way its realtime feed goes and comes back: the
// connection closed or reset, gone silent, given up by the client, a health
// check that hangs, realtime refused at start, a token renewed elsewhere
// before a drop, a session that ran out during the cut, a sleep, and joins
// the service never answered. Whatever another device changed meanwhile
// reaches the files once the feed is back, and the feed hears the next
// change again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/daemon_state.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/machine_steps.hpp"
#include "core/daemon/serve.hpp"
#include "core/daemon/sync_loop.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;
namespace rt = supabase::realtime;
using namespace std::chrono_literals;
using test::cloud::RealtimeAction;
using test::cloud::RealtimeBehaviour;

constexpr const char* outage_email = "ada@example.com";
constexpr const char* outage_password = "passphrase123";

// The machine's steps, with a health check that can be made to hang.
class HangingHealth final : public SyncSteps {
 public:
  explicit HangingHealth(std::unique_ptr<SyncSteps> machine) : machine_(std::move(machine)) {}
  std::atomic<bool> hang{false};

  Result<std::optional<AuthTokens>> read_tokens() override { return machine_->read_tokens(); }
  std::unique_ptr<CloudClient> connect(std::string_view url, std::string_view key, const AuthTokens& tokens) override {
    return machine_->connect(url, key, tokens);
  }
  std::unique_ptr<CloudClient> setup_sync(std::unique_ptr<CloudClient> client) override {
    return machine_->setup_sync(std::move(client));
  }
  bool tokens_changed(const std::optional<AuthTokens>& known, const std::optional<AuthTokens>& stored) override {
    return machine_->tokens_changed(known, stored);
  }
  Result<void> apply_tokens(CloudClient& client, const AuthTokens& tokens) override {
    return machine_->apply_tokens(client, tokens);
  }
  void register_device(CloudClient& client) override { machine_->register_device(client); }
  std::optional<MembershipCounts> reconcile_team_memberships(CloudClient& client) override {
    return machine_->reconcile_team_memberships(client);
  }
  void handle_index_update(CloudClient* client, LocalNotebook* local, const index::IndexUpdate& update,
                           const WatchRoots& roots, const SharedDebouncerHandle& debouncer) override {
    machine_->handle_index_update(client, local, update, roots, debouncer);
  }
  void send_quiet_removals(CloudClient& client, const WatchRoots& roots,
                           const SharedDebouncerHandle& debouncer) override {
    machine_->send_quiet_removals(client, roots, debouncer);
  }
  void sync_all_tracked_files(CloudClient& client, LocalNotebook* local, std::vector<fs::path> files,
                              const WatchRoots& roots, const SharedDebouncerHandle& debouncer) override {
    machine_->sync_all_tracked_files(client, local, std::move(files), roots, debouncer);
  }
  std::optional<rt::RealtimeEvent> poll_realtime_event(CloudClient& client) override {
    return machine_->poll_realtime_event(client);
  }
  void handle_realtime_event(rt::RealtimeEvent event, CloudClient& client, const WatchRoots& roots,
                             const SharedDebouncerHandle& debouncer) override {
    machine_->handle_realtime_event(std::move(event), client, roots, debouncer);
  }
  std::uint64_t apply_tombstones(CloudClient& client, const WatchRoots& roots,
                                 const SharedDebouncerHandle& debouncer) override {
    return machine_->apply_tombstones(client, roots, debouncer);
  }
  std::uint64_t fallback_poll(CloudClient& client, LocalNotebook& local, const WatchRoots& roots,
                              const SharedDebouncerHandle& debouncer,
                              const std::function<void(std::uint64_t)>& to_come) override {
    if (fallback_poll_in_progress.load()) polls.store(polls.load() + 1);
    return machine_->fallback_poll(client, local, roots, debouncer, to_come);
  }
  // The passes that were fallback polls (not the catch-up of a return).
  std::atomic<std::size_t> polls{0};
  HealthAnswer realtime_health(CloudClient& client) override {
    if (hang.exchange(false)) return {.timed_out = true};
    return machine_->realtime_health(client);
  }
  Result<void> enable_realtime(CloudClient& client) override { return machine_->enable_realtime(client); }
  bool realtime_joined(CloudClient& client) override { return machine_->realtime_joined(client); }
  Result<std::size_t> restore_subscriptions(CloudClient& client) override {
    return machine_->restore_subscriptions(client);
  }
  Result<std::size_t> rejoin_refused(CloudClient& client) override { return machine_->rejoin_refused(client); }
  bool take_request_answered() override { return machine_->take_request_answered(); }
  void retry_realtime_now(CloudClient& client) override { machine_->retry_realtime_now(client); }
  Result<std::int64_t> cleanup_expired_notifications(CloudClient& client) override {
    return machine_->cleanup_expired_notifications(client);
  }
  void sync_resolved_conflicts(LocalNotebook& local, CloudClient& client) override {
    machine_->sync_resolved_conflicts(local, client);
  }
  Result<std::optional<UserSettingsRecord>> fetch_user_settings(LocalNotebook& local) override {
    return machine_->fetch_user_settings(local);
  }
  Result<ReconciliationResult> reconcile_orphaned_mappings(LocalNotebook& local) override {
    return machine_->reconcile_orphaned_mappings(local);
  }
  Result<std::vector<MirrorSyncResult>> sync_mirrors(MirrorSyncCoordinator& coordinator, LocalNotebook& local,
                                                     const SharedDebouncerHandle& debouncer) override {
    return machine_->sync_mirrors(coordinator, local, debouncer);
  }

 private:
  std::unique_ptr<SyncSteps> machine_;
};

AuthTokens far_off_session(const test::cloud::Tokens& tokens) {
  // Far off: the daemon renews nothing by itself here.
  return {.access_token = SecretString(tokens.access_token),
          .refresh_token = SecretString(tokens.refresh_token),
          .user_id = tokens.user_id,
          .email = tokens.email,
          .expires_at = 4102444800};
}

class FeedOutage;

struct Outage {
  std::string name;
  // Seconds of the realtime connection's clock per real second.
  std::int64_t pace = 20;
  // The connection's second in place of the pace's, when given.
  std::chrono::nanoseconds second{0};
  // Before the daemon starts (nothing: it starts with the feed up).
  std::function<void(FeedOutage&)> before_start;
  // Takes the feed away; what the other device does next goes unheard.
  std::function<void(FeedOutage&)> cut;
  // Gives it back, and moves the daemon's clocks as the case needs.
  std::function<void(FeedOutage&)> mend;
  // Whether what changed arrives within this many seconds of the
  // connection's clock after the mend (none: in its own time).
  std::optional<std::int64_t> arrives_within;
};

void PrintTo(const Outage& outage, std::ostream* out) { *out << outage.name; }

class FeedOutage : public ::testing::TestWithParam<Outage> {
 protected:
  void SetUp() override {
    *last_health_check.lock() = std::nullopt;
    *last_fallback_poll.lock() = std::nullopt;
    (void)cloud.auth().add_user(outage_email, outage_password);
    auto other_device = supabase::SupabaseClient::connect(cloud.base_url(), cloud.anon_key(), std::string(outage_email),
                                                          SecretString(outage_password));
    ASSERT_TRUE(other_device) << other_device.error().display();
    other = std::move(*other_device);
    auto device = other->register_device({.name = "desk", .platform = "linux"});
    ASSERT_TRUE(device) << device.error().display();
    other_device_id = device->id;
    other->set_current_device_id(other_device_id);
    const auto session = cloud.auth().sign_in(outage_email, outage_password);
    ASSERT_TRUE(session);
    fs::create_directories(config_dir / "notes");
    ASSERT_TRUE(DaemonTokenStorage(nullptr, config_dir).store_tokens(far_off_session(*session)));

    plan = made_elsewhere("Plan", "one\n");
    if (GetParam().before_start) GetParam().before_start(*this);
    supabase::ClientSeams seams{.http = std::make_shared<net::CurlHttpClient>(),
                                .clock = &clock,
                                .realtime = {.timings = timings(),
                                             .on_backoff = [this](std::chrono::nanoseconds delay) {
                                               if (delay > longest_backoff.load()) longest_backoff.store(delay);
                                               total_backoff.store(total_backoff.load() + delay);
                                             }}};
    steps = std::make_unique<HangingHealth>(
        machine_sync_steps(paths, config_dir, clock, sync::removal_grace_period,
                           {.client = std::move(seams), .tokens = std::make_unique<DaemonTokenStorage>(nullptr, config_dir)}));
    options = {.paths = paths,
               .config_dir = config_dir,
               .api_url = cloud.base_url(),
               .api_key = cloud.anon_key(),
               .steps = steps.get(),
               .clock = &clock,
               .sleep_counting_clock = &counting,
               .shutdown = &shutdown};
    auto started = start_sync_loop(options);
    ASSERT_TRUE(started) << started.error();
    state.emplace(std::move(*started));
    ASSERT_TRUE(state->client);
    ASSERT_TRUE(turn_until([&] { return file_says(plan, "one\n"); })) << "the first catch-up" << notes_folder();
  }

  void TearDown() override {
    shutdown = true;
    if (state) (void)run_turn(*state, options);
  }

 public:
  // Turns (the clocks standing still) until `done`; false at the ceiling.
  bool turn_until(const std::function<bool()>& done) {
    return test::eventually([&] {
      if (run_turn(*state, options) == TurnEnd::ShutDown) return true;
      return done();
    });
  }
  // Moves the daemon's clock by `by`, and runs one turn there.
  void advance(std::chrono::seconds by) {
    elapsed += by;
    clock.advance(by);
    counting.advance(by);
    (void)run_turn(*state, options);
  }

  // A cut of the feed `seconds` long: the connection lives its first
  // seconds (past them its waits no longer grow), the daemon's clocks the
  // whole of it, a second a turn, so that its polls and health checks run
  // when they are due.
  void pass_the_cut(std::int64_t seconds) {
    const auto lived = timings().second * std::min<std::int64_t>(seconds, 20);
    total_backoff.store(std::chrono::nanoseconds(0));
    ASSERT_TRUE(test::eventually([&] {
      (void)run_turn(*state, options);
      return total_backoff.load() >= lived;
    }));
    for (std::int64_t passed = 0; passed < seconds; ++passed) advance(1s);
  }
  [[nodiscard]] rt::RealtimeTimings timings() const {
    auto timings = rt::RealtimeTimings::scaled(GetParam().pace);
    if (GetParam().second.count() > 0) timings.second = GetParam().second;
    return timings;
  }

  // The other device signed in again (after the service's clock moved past
  // its token).
  void other_signs_in_again() {
    auto again = supabase::SupabaseClient::connect(cloud.base_url(), cloud.anon_key(), std::string(outage_email),
                                                   SecretString(outage_password));
    ASSERT_TRUE(again) << again.error().display();
    other = std::move(*again);
    other->set_current_device_id(other_device_id);
  }

  // A note the other device made, with its text.
  std::string made_elsewhere(const std::string& name, const std::string& text) {
    auto note = other->add_note({.directory_id = other->root_id(), .name = name});
    EXPECT_TRUE(note) << note.error().display();
    if (!note) return {};
    written_elsewhere(note->id, text);
    return note->id;
  }
  void written_elsewhere(const std::string& id, const std::string& text) {
    auto notes = other->fetch_all_notes();
    ASSERT_TRUE(notes) << notes.error().display();
    for (const auto& note : *notes) {
      if (note.id != id) continue;
      auto saved = other->update_note_content_versioned(
          {.note_id = id, .content = text, .expected_version = note.version_number, .content_hash = {}});
      ASSERT_TRUE(saved) << saved.error().display();
      return;
    }
    FAIL() << "no note " << id;
  }

  // Whether a file of the notes folder holds note `id` with the body `text`.
  bool file_says(const std::string& id, const std::string& text) const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(config_dir / "notes", ignored)) {
      const std::string held = test::read_file(entry.path());
      if (held.find(id) != std::string::npos && held.ends_with("---\n" + text)) return true;
    }
    return false;
  }

  // How many fallback polls the daemon has begun.
  std::size_t fallback_polls() const { return steps->polls.load(); }

  // Every file of the notes folder, for a failure's message.
  std::string notes_folder() const {
    std::string out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(config_dir / "notes", ignored)) {
      out += "\n" + entry.path().filename().string() + ":\n" + test::read_file(entry.path());
    }
    return out;
  }

  // The daemon's realtime connection, as the service sees it: open and
  // joined, or not.
  rt::RealtimeHealth daemon_feed() const {
    auto live = state->client->realtime_connection();
    return live ? live->health() : rt::RealtimeHealth{};
  }
  bool feed_is_down() const { return daemon_feed().state.kind != rt::ConnectionState::Kind::Connected; }

  test::TempDir home;
  fs::path config_dir = home / ".marblewick";
  platform::UserPaths paths = test::user_paths(home.path(), config_dir);
  test::cloud::CloudEmulator cloud;
  std::unique_ptr<supabase::SupabaseClient> other;
  test::ManualClock clock;
  test::ManualClock counting;  // counts the sleep of the case that sleeps
  std::atomic<bool> shutdown{false};
  std::atomic<std::chrono::nanoseconds> longest_backoff{std::chrono::nanoseconds(0)};
  std::atomic<std::chrono::nanoseconds> total_backoff{std::chrono::nanoseconds(0)};
  std::unique_ptr<HangingHealth> steps;
  SyncLoopOptions options;
  std::optional<SyncLoopState> state;
  std::chrono::seconds elapsed{0};
  std::string plan;
  std::string other_device_id;
};

TEST_P(FeedOutage, WhatChangedMeanwhileArrivesOnceTheFeedIsBackAndTheFeedHearsAgain) {
  if (!GetParam().before_start) {
    ASSERT_TRUE(turn_until([&] { return steps->realtime_joined(*state->client); }));
  }
  GetParam().cut(*this);
  written_elsewhere(plan, "two\n");
  const std::string fresh = made_elsewhere("Fresh", "new\n");
  (void)run_turn(*state, options);
  EXPECT_FALSE(file_says(plan, "two\n")) << "heard although cut";

  const std::size_t polls = fallback_polls();
  GetParam().mend(*this);
  const auto mended = std::chrono::steady_clock::now();
  ASSERT_TRUE(turn_until([&] { return file_says(plan, "two\n") && file_says(fresh, "new\n"); }))
      << notes_folder();
  if (const auto within = GetParam().arrives_within) {
    EXPECT_LE(std::chrono::steady_clock::now() - mended, timings().second * *within);
    EXPECT_EQ(fallback_polls(), polls) << "brought by the fallback poll, not the feed's return";
  }

  // Heard by the feed, with the daemon's clock standing still: no poll
  // and no health check is due.
  ASSERT_TRUE(turn_until([&] { return steps->realtime_joined(*state->client); }));
  written_elsewhere(plan, "three\n");
  written_elsewhere(fresh, "newer\n");
  EXPECT_TRUE(turn_until([&] { return file_says(plan, "three\n") && file_says(fresh, "newer\n"); }));
  const auto feed = daemon_feed();
  EXPECT_EQ(feed.state.kind, rt::ConnectionState::Kind::Connected);
  EXPECT_EQ(feed.channels, 2u) << "the sync tables and the metadata tables, once each";
  EXPECT_FALSE(state->feed_down_since);
}

void refuse_realtime(FeedOutage& t) { t.cloud.set_realtime({.upgrade = RealtimeBehaviour::Upgrade::refuse}); }
void accept_realtime(FeedOutage& t) { t.cloud.set_realtime({}); }
void drop_feed(FeedOutage& t, RealtimeAction::Kind how) {
  t.cloud.realtime_act({.kind = how});
  ASSERT_TRUE(t.turn_until([&] { return t.feed_is_down(); }));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, FeedOutage,
    ::testing::Values(
        Outage{.name = "ClosedByTheService",
               .cut =
                   [](FeedOutage& t) {
                     refuse_realtime(t);
                     drop_feed(t, RealtimeAction::Kind::close);
                   },
               .mend = accept_realtime},
        Outage{.name = "Reset",
               .cut =
                   [](FeedOutage& t) {
                     refuse_realtime(t);
                     drop_feed(t, RealtimeAction::Kind::reset);
                   },
               .mend = accept_realtime},
        // The network changed under an open socket: nothing answers, and
        // only the unanswered heartbeats tell.
        Outage{.name = "GoneSilent",
               .cut = [](FeedOutage& t) {
                 t.cloud.set_realtime({.upgrade = RealtimeBehaviour::Upgrade::refuse, .stall = true});
               },
               .mend = [](FeedOutage& t) {
                 ASSERT_TRUE(t.turn_until([&] { return t.feed_is_down(); }));
                 t.cloud.set_realtime({});
               }},
        // The health check finds the connection down between the client's
        // own tries: a new connection takes the old one's channels with it.
        Outage{.name = "FoundDownByTheHealthCheck",
               // Real seconds: the connection's waits stop growing at a
               // few of its own.
               .pace = 1,
               .cut =
                   [](FeedOutage& t) {
                     refuse_realtime(t);
                     drop_feed(t, RealtimeAction::Kind::reset);
                   },
               .mend = [](FeedOutage& t) {
                 // The client's own next try is seconds away.
                 ASSERT_TRUE(test::eventually([&] { return t.longest_backoff.load() >= 2s; }));
                 accept_realtime(t);
                 t.advance(health_check_interval);
               }},
        // The health check hangs on a connection that hears nothing.
        Outage{.name = "HealthCheckHangs",
               .cut = [](FeedOutage& t) { t.cloud.set_realtime({.stall = true}); },
               .mend = [](FeedOutage& t) {
                 t.cloud.set_realtime({});
                 t.steps->hang = true;
                 t.advance(health_check_interval);
               }},
        // Refused when the daemon set up its client: the fallback poll
        // meanwhile, and realtime enabled by the next health check.
        Outage{.name = "RefusedAtStart",
               .before_start = refuse_realtime,
               .cut = [](FeedOutage&) {},
               .mend = [](FeedOutage& t) {
                 t.advance(fallback_poll_after);
                 accept_realtime(t);
                 t.advance(health_check_interval);
               }},
        // Another program renewed the session and the old token expired at
        // the service: the joins after a drop offer the new one.
        Outage{.name = "TokenRenewedElsewhereThenDropped",
               .cut =
                   [](FeedOutage& t) {
                     t.cloud.clock().advance(3000s);
                     auto renewed = supabase::SupabaseClient::create(t.cloud.base_url(), t.cloud.anon_key());
                     auto held = DaemonTokenStorage(nullptr, t.config_dir).get_tokens();
                     ASSERT_TRUE(held && *held);
                     AuthTokens due = **held;
                     due.expires_at = 1;
                     ASSERT_TRUE(renewed->restore_auth(due));
                     auto fresh = renewed->session_tokens();
                     ASSERT_TRUE(fresh);
                     fresh->expires_at = 4102444800;
                     ASSERT_TRUE(DaemonTokenStorage(nullptr, t.config_dir).store_tokens(*fresh));
                     t.cloud.clock().advance(700s);
                     t.other_signs_in_again();
                     t.advance(credential_check_interval);
                     refuse_realtime(t);
                     drop_feed(t, RealtimeAction::Kind::reset);
                   },
               .mend = accept_realtime},
        // The session ran out during the cut: the connection's own rejoin
        // offers the expired token, which the service refuses, and is
        // joined again with the session renewed.
        Outage{.name = "SessionExpiredDuringTheCut",
               .before_start =
                   [](FeedOutage& t) {
                     auto held = DaemonTokenStorage(nullptr, t.config_dir).get_tokens();
                     ASSERT_TRUE(held && *held);
                     AuthTokens hour = **held;
                     const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         t.clock.wall_now().time_since_epoch());
                     hour.expires_at = static_cast<std::uint64_t>(now.count()) + 3600;
                     ASSERT_TRUE(DaemonTokenStorage(nullptr, t.config_dir).store_tokens(hour));
                   },
               .cut =
                   [](FeedOutage& t) {
                     refuse_realtime(t);
                     drop_feed(t, RealtimeAction::Kind::reset);
                   },
               .mend =
                   [](FeedOutage& t) {
                     t.cloud.clock().advance(3700s);
                     t.clock.advance(3700s);
                     t.counting.advance(3700s);
                     // The network was down too: the health check and the
                     // poll that ran just before it came back reached
                     // nothing, and renewed nothing.
                     *last_health_check.lock() = t.clock.monotonic_now();
                     *last_fallback_poll.lock() = t.clock.monotonic_now();
                     t.other_signs_in_again();
                     accept_realtime(t);
                     ASSERT_TRUE(test::eventually([&] { return !t.feed_is_down(); }));
                   }},
        // The machine slept: the service dropped the connection long ago,
        // and nothing the connection does tells it soon.
        Outage{.name = "Slept",
               .cut = [](FeedOutage& t) { t.cloud.set_realtime({.stall = true}); },
               .mend = [](FeedOutage& t) {
                 t.cloud.set_realtime({});
                 t.counting.advance(2h);
               }},
        // Only the cloud's answer to another request tells of the
        // network's return: the connection's own waits last hours. The
        // fallback poll is answered, and the feed is made again at once.
        Outage{.name = "NoticedByTheNextAnsweredRequest",
               .second = std::chrono::hours(1),
               .cut =
                   [](FeedOutage& t) {
                     refuse_realtime(t);
                     drop_feed(t, RealtimeAction::Kind::reset);
                   },
               .mend =
                   [](FeedOutage& t) {
                     accept_realtime(t);
                     t.advance(fallback_poll_after);
                   }},
        // Rejoined after a drop, the service answered no join: the client
        // gave the channels up, the daemon's wait for them ran out, and the
        // next health check joins them again.
        Outage{.name = "JoinsNeverAnswered",
               .cut =
                   [](FeedOutage& t) {
                     t.cloud.set_realtime({.ignore_joins = true});
                     drop_feed(t, RealtimeAction::Kind::reset);
                     ASSERT_TRUE(t.turn_until([&] {
                       const auto feed = t.daemon_feed();
                       return feed.state.kind == rt::ConnectionState::Kind::Connected && feed.channels == 0;
                     }));
                     t.advance(rejoin_wait);
                   },
               .mend = [](FeedOutage& t) {
                 t.cloud.set_realtime({});
                 t.advance(health_check_interval);
               }}),
    [](const ::testing::TestParamInfo<Outage>& info) { return info.param.name; });

// The feed refused and reset for a while, the changes made at the cut's
// end: they arrive within 10 s of its end by the catch-up of the feed's
// return, never waiting for a poll (one ran during a cut past 30 s, and the
// next is a minute off), however long the cut. On a pace at which 10 s are
// a second of real time.
Outage cut_for(std::string name, std::int64_t seconds) {
  return Outage{.name = std::move(name),
                .pace = 10,
                .cut =
                    [seconds](FeedOutage& t) {
                      refuse_realtime(t);
                      drop_feed(t, RealtimeAction::Kind::reset);
                      t.pass_the_cut(seconds);
                    },
                .mend = accept_realtime,
                .arrives_within = 10};
}

INSTANTIATE_TEST_SUITE_P(EveryLength, FeedOutage,
                         ::testing::Values(cut_for("ResetForASecond", 1), cut_for("ResetForFiveSeconds", 5),
                                           cut_for("ResetForThirtyOneSeconds", 31),
                                           cut_for("ResetForNinetySeconds", 90),
                                           cut_for("ResetForFifteenMinutes", 900)),
                         [](const ::testing::TestParamInfo<Outage>& info) { return info.param.name; });

}  // namespace
}  // namespace mw::daemon
