#pragma once

// The application state signed in to the hosted backend's emulator: the
// real core in a temporary home (HOME and MARBLEWICK_CONFIG_DIR name it),
// connected with a session of the emulator's user; a second device of the
// same user in a home of its own (device B); the state's timers on a clock
// the test moves (ClockSleeper: a wait ends only when the clock reaches
// its end); and recording fakes of the realtime feeds, the teams and the
// cloud's settings row.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/services/teams/team_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/bridge_support/cloud_device.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/clock_sleeper.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/cloud/http_types.hpp"

namespace mw::test {

// What RecordingFeeds records for the ten subscriptions, in their order.
inline const std::vector<std::string>& feed_subscribe_calls() {
  static const std::vector<std::string> calls = {"subscribe notes",
                                                 "subscribe directories",
                                                 "subscribe tags",
                                                 "subscribe workspaces",
                                                 "subscribe shared_workspaces",
                                                 "subscribe note_workspaces",
                                                 "subscribe shared_workspace_notes",
                                                 "subscribe note_tags",
                                                 "subscribe teams",
                                                 "subscribe team_invitations"};
  return calls;
}

inline services::CloudFailure offline_failure() {
  return services::CloudFailure::of(
      models::MarblewickError{models::MarblewickErrorKind::network, "The Internet connection appears to be offline."});
}

// What the state asked of the feeds, in order: "unsubscribe <key>",
// "subscribe <key>", "disconnect_all".
class RecordingFeeds final : public state::RealtimeFeeds {
 public:
  std::vector<std::string> calls;
  // Keys whose subscription fails (as offline: a network failure).
  std::set<std::string> failing;

  QCoro::Task<services::CloudResult<void>> subscribe_to_notes(
      services::ChangeHandlers<services::realtime::NoteRowChange>) override {
    return joined("notes");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_directories(
      services::ChangeHandlers<models::Directory>) override {
    return joined("directories");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_tags(services::ChangeHandlers<models::Tag>) override {
    return joined("tags");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_workspaces(
      services::ChangeHandlers<models::Workspace>) override {
    return joined("workspaces");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspaces(
      services::ChangeHandlers<models::SharedWorkspace>) override {
    return joined("shared_workspaces");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_note_workspaces(
      services::LinkHandlers<services::realtime::NoteWorkspaceChange>) override {
    return joined("note_workspaces");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspace_notes(
      services::LinkHandlers<services::realtime::SharedWorkspaceNoteChange>) override {
    return joined("shared_workspace_notes");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_note_tags(
      services::LinkHandlers<services::realtime::NoteTagChange>) override {
    return joined("note_tags");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_teams(services::ChangeHandlers<models::Team>) override {
    return joined("teams");
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_team_invitations(
      services::ChangeHandlers<models::TeamInvitation>) override {
    return joined("team_invitations");
  }
  QCoro::Task<void> unsubscribe(std::string key) override {
    calls.push_back("unsubscribe " + key);
    co_return;
  }
  QCoro::Task<void> disconnect_all() override {
    calls.push_back("disconnect_all");
    co_return;
  }
  void set_on_reconnected(std::function<void()> callback) override { on_reconnected = std::move(callback); }
  void set_on_gap_detected(std::function<void(std::vector<std::string>)> callback) override {
    on_gap_detected = std::move(callback);
  }
  void forget_missed_events() override { calls.push_back("forget_missed_events"); }

  // What the state installed, for the test to call.
  std::function<void()> on_reconnected;
  std::function<void(std::vector<std::string>)> on_gap_detected;

 private:
  QCoro::Task<services::CloudResult<void>> joined(std::string key) {
    calls.push_back("subscribe " + key);
    if (failing.contains(key)) {
      co_return std::unexpected(offline_failure());
    }
    co_return services::CloudResult<void>{};
  }
};

// The cloud's settings row, kept here; every save recorded.
class RecordingCloudSettings final : public state::CloudUserSettings {
 public:
  models::UserSettings stored;
  std::vector<models::UserSettings> saves;
  bool fail = false;

  QCoro::Task<services::CloudResult<models::UserSettings>> load() override {
    if (fail) co_return std::unexpected(offline_failure());
    // A copy: QCoro moves from what co_return names.
    co_return models::UserSettings(stored);
  }
  QCoro::Task<services::CloudResult<void>> save(models::UserSettings settings, bool) override {
    if (fail) co_return std::unexpected(offline_failure());
    saves.push_back(settings);
    stored = std::move(settings);
    co_return services::CloudResult<void>{};
  }
};

class SyncHome : public StateOptionsHome {
 protected:
  static constexpr const char* email = "a@example.com";
  static constexpr const char* password = "passphrase123";

  SyncHome() { (void)emulator_.auth().add_user(email, password); }
  ~SyncHome() override {
    end_state();
    if (device_b_) (void)wait(device_b_->core.disconnect_supabase());
    // The state's waits were cancelled with it; the worker threads leave
    // the sleeper before it goes, also a wait that was still queued for a
    // pool thread and starts, cancelled, only now.
    (void)mw::work::work_pool().waitForDone(5000);
    (void)QTest::qWaitFor([&] { return sleeper_.waiting() == 0; }, 5000);
  }

  // The state goes, signed out first. What it still waited for from the
  // core (a pass the test did not wait out) answers after it, while the
  // emulator is still there, and each waiting coroutine runs to its end.
  void end_state() {
    if (!state_) return;
    state_->stop_all_timers_and_tasks();
    (void)wait(state_->core().disconnect_supabase());
    state_.reset();
    settle_waiting_calls();
  }

  // The state's options: the test's clock and sleeper and the fakes.
  [[nodiscard]] state::AppStateOptions sync_options() {
    auto options = test_options();
    options.sleeper = &sleeper_;
    options.cloud = state::AppStateCloud{.realtime = realtime_,
                                         .teams = teams_,
                                         .settings = &cloud_settings_,
                                         .devices = devices_,
                                         .stop_pings = [this] { ++pings_stopped_; }};
    return options;
  }

  // A new state object over the home (a restart of the application).
  void make_state() {
    if (state_) (void)wait(state_->core().disconnect_supabase());
    state_.reset();
    state_ = std::make_unique<state::AppState>(sync_options());
  }

  // The state's core connected to the emulator with a new session, and
  // isSupabaseConnected set, as the main window does after a sign-in.
  void connect_state() {
    auto connected = connect(state_->core(), sign_in());
    ASSERT_TRUE(connected) << connected.error().description();
    state_->set_is_supabase_connected(true);
  }

  // Made, connected and started up; the initial sync it starts is
  // awaited (its feeds opened).
  void start_signed_in() {
    make_state();
    connect_state();
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
    ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  }

  // Made and started up without a session.
  void start_signed_out() {
    make_state();
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
  }

  cloud::Tokens sign_in() {
    auto signed_in = emulator_.auth().sign_in(email, password);
    EXPECT_TRUE(signed_in);
    return signed_in ? *signed_in : cloud::Tokens{};
  }
  bridge::CoreResult<void> connect(bridge::MarblewickCore& core, const cloud::Tokens& tokens) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto expires_at =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() + 3600);
    return wait(core.connect_supabase(emulator_.base_url(), emulator_.anon_key(), SecretString(tokens.access_token),
                                      SecretString(tokens.refresh_token), tokens.user_id, tokens.email, expires_at));
  }

  // Another machine of the same user, with its own notebook, connected.
  CloudDevice& device_b() {
    if (!device_b_) {
      device_b_.emplace("Laptop B");
      auto connected = connect(device_b_->core, sign_in());
      EXPECT_TRUE(connected) << connected.error().description();
    }
    return *device_b_;
  }

  // Moves the state's clock; the waits it ends resume on the GUI thread.
  void advance(std::chrono::nanoseconds by) {
    sleeper_.advance(by);
    QCoreApplication::processEvents();
  }
  // Runs the event loop until `done` holds, for at most `deadline` of
  // real time (the cloud answers on threads of its own).
  bool settle_until(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::milliseconds(15000)) {
    return QTest::qWaitFor(done, static_cast<int>(deadline.count()));
  }
  // Lets work that needs no clock step run to its end.
  void settle(std::chrono::milliseconds real = std::chrono::milliseconds(200)) {
    QTest::qWait(static_cast<int>(real.count()));
  }

  // The table and procedure requests the emulator received, in order.
  struct Request {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    int status = 0;
    friend std::ostream& operator<<(std::ostream& out, const Request& r) {
      return out << r.method << ' ' << r.path << '?' << r.query << " -> " << r.status;
    }
  };
  std::vector<Request> rest_requests() {
    std::vector<Request> found;
    for (auto& request : emulator_.journal().requests()) {
      if (!request.path.starts_with("/rest/v1/")) continue;
      found.push_back(Request{std::move(request.method), std::move(request.path), cloud::form_decode(request.raw_query),
                              std::move(request.body), request.status});
    }
    return found;
  }
  // How many requests went to `method` `path` and were answered `status`.
  std::size_t count_requests(const std::string& method, const std::string& path, int status = 0) {
    std::size_t count = 0;
    for (const auto& request : rest_requests()) {
      if (request.method == method && request.path == path && (status == 0 || request.status == status)) ++count;
    }
    return count;
  }

  [[nodiscard]] std::string root_id() const { return state_->root_directory()->id; }
  [[nodiscard]] bool pushes_idle() const {
    return state_->note_pushes().idle();
  }

  // A new note, which the connected state pushes as it makes it.
  models::Note new_cloud_note() {
    auto created = wait(state_->create_untitled_note(root_id()));
    EXPECT_TRUE(created) << created.error().description();
    if (!created) return {};
    const bool pushed = settle_until([&] { return cloud_note(created->id) != nullptr && pushes_idle(); });
    EXPECT_TRUE(pushed) << "a note made while connected is pushed at once";
    if (!pushed) (void)wait(state_->note_pushes().push(created->id, state_->sync_session().generation()));
    return *created;
  }

  // A note made and pushed here, then sealed by device B under a key of
  // its own that this device never had; the state is ended meanwhile and
  // left so (start it to see the note held locked).
  models::Note note_sealed_by_b() {
    start_signed_in();
    const models::Note note = new_cloud_note();
    end_state();
    CloudDevice& other = device_b();
    EXPECT_TRUE(wait(other.core.pull_all_notes_from_cloud()));
    EXPECT_TRUE(wait(other.core.setup_encryption(SecretString("correct horse battery staple"))));
    EXPECT_TRUE(wait(other.core.sync_all_notes_to_cloud()));
    EXPECT_EQ(cloud_note(note.id)["is_encrypted"], true);
    return note;
  }

  // Every push of a note starts by asking whether the cloud holds it
  // deleted.
  std::size_t push_attempts(const std::string& note_id) {
    std::size_t count = 0;
    for (const auto& request : rest_requests()) {
      if (request.method == "GET" && request.path == "/rest/v1/notes" &&
          request.query.find("deleted_at=not.is.null") != std::string::npos &&
          request.query.find("eq." + note_id) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  // The cloud's row of a note, or null.
  cloud::Row cloud_note(const std::string& id) {
    for (auto& row : emulator_.rows("notes")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  cloud::CloudEmulator emulator_;
  ClockSleeper sleeper_{clock_};
  RecordingFeeds feeds_;
  // The feeds the state is given: the recording ones unless a suite gives
  // the real service.
  state::RealtimeFeeds* realtime_ = &feeds_;
  RecordingCloudSettings cloud_settings_;
  // None: no team service (set one before make_state).
  services::TeamService* teams_ = nullptr;
  // None: another device's name is not looked up in the cloud.
  services::DeviceService* devices_ = nullptr;
  int pings_stopped_ = 0;
  std::optional<CloudDevice> device_b_;
  std::unique_ptr<state::AppState> state_;
};

}  // namespace mw::test
