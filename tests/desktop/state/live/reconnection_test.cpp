// The catch-up after the connection or the network came back: one pass at
// a time, a pull of what changed meanwhile however short the outage, the
// channels opened again, the queues and mirrors retried, and a sign-out
// stopping it.

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/state/log.hpp"
#include "tests/desktop/state/live/live_home.hpp"
#include "tests/desktop/state/sync/fake_teams.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The subscribe calls in the order a pass is expected to make them. One test compares the recorded
// calls as a whole vector, so a missing, extra or reordered subscription fails it.
const std::vector<std::string>& reconnection_subscriptions = feed_subscribe_calls();

// The line, level included, that marks a pass as having reached its end. Tests count it to tell a
// finished pass from one that stopped early or did not start, so it must match the logged text
// word for word.
constexpr const char* reconnection_completed_line = "info Sync on reconnection completed successfully";

// What only the pull of a whole notebook asks: every folder, every note
// (a push asks for its own note by id) and every tag.
bool is_whole_pull_request(const std::string& method, const std::string& path, const std::string& query) {
  if (method != "GET") return false;
  if (path == "/rest/v1/directories" || path == "/rest/v1/tags") return true;
  // The test is on a substring: a notes query with "id=eq.X" is a single-note request and does not
  // count, and neither would one filtered by "directory_id=eq.X".
  return path == "/rest/v1/notes" && query.find("id=eq.") == std::string::npos;
}

// Works against recording feeds: the tests fire the installed callbacks by hand, let the event
// loop finish the pass, then read feeds_.calls, the log and the emulated cloud to see which steps
// ran and in what order.
class ReconnectionTest : public SyncHome {
 protected:
  // The reconnected callback the state installed, as the feeds call it.
  void reconnected() {
    // A failed ASSERT returns from this helper alone; the calling test goes on and fails at its
    // later checks.
    ASSERT_TRUE(feeds_.on_reconnected) << "the state installed no reconnected callback";
    feeds_.on_reconnected();
  }
  // Runs the event loop until no pass runs.
  void finish_pass() {
    // This also holds when no pass was started, so it proves nothing by itself; callers check the
    // completed line or the feed calls as well.
    ASSERT_TRUE(settle_until([&] { return !state_->live_changes().is_reconnecting(); })) << log_.text();
  }
  std::size_t pull_requests() {
    std::size_t count = 0;
    for (const auto& request : rest_requests()) {
      if (is_whole_pull_request(request.method, request.path, request.query)) ++count;
    }
    return count;
  }

  // A note made in A's notebook that never reached the cloud, waiting in
  // the retry queue as a failed push leaves it.
  std::string note_waiting_for_retry(const std::string& name) {
    // The note is made through the core directly and then queued by hand. ASSERT needs a void
    // function, so a failure is recorded with EXPECT and an empty id is returned.
    auto made = wait(state_->core().create_note(root_id(), name, note_file(name)));
    EXPECT_TRUE(made) << made.error().description();
    if (!made) return {};
    state_->push_queues().notes().set(made->id, 1);
    return made->id;
  }

  // A note device B made and pushed; A's recording feeds do not hear of it.
  std::string note_pushed_by_device_b(const std::string& name) {
    CloudDevice& b = device_b();
    auto root = wait(b.core.get_root_directory());
    EXPECT_TRUE(root) << root.error().description();
    if (!root) return {};
    // Several notes can be made in one test; creating a folder that already exists is no error.
    fs::create_directories(b.notes_folder());
    auto note = wait(b.core.create_note(root->id, name, (b.notes_folder() / (name + ".md")).string()));
    EXPECT_TRUE(note) << note.error().description();
    if (!note) return {};
    // The push matters as much as the note: A's pull reads the cloud, so a note left on B's disk
    // would not be found.
    auto pushed = wait(b.core.sync_note_to_cloud(note->id));
    EXPECT_TRUE(pushed) << pushed.error().description();
    return note->id;
  }

  // Lives as long as the test, so its counts add up over all passes: 1 after the first, 2 after
  // the second. Tests that loop over cases use a capture of their own to start each case from
  // zero.
  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
};

TEST_F(ReconnectionTest, TwoTriggersArrivingTogetherRunOnePass) {
  start_signed_in();
  feeds_.calls.clear();

  reconnected();
  // Checked before the event loop runs again, so the flag has to be set within the callback
  // itself. Set any later, the second trigger below would find it clear and start another pass.
  EXPECT_TRUE(state_->live_changes().is_reconnecting()) << "set before the pass first waits";
  state_->handle_network_restored();
  finish_pass();

  // A pass on a signed-in state disconnects the feeds once, so the number of these calls is the
  // number of passes that got that far.
  EXPECT_EQ(std::count(feeds_.calls.begin(), feeds_.calls.end(), "disconnect_all"), 1) << log_.text();
  EXPECT_EQ(log_.count(reconnection_completed_line), 1U) << log_.text();

  // Once it ended, the next trigger runs a pass of its own.
  reconnected();
  finish_pass();
  EXPECT_EQ(std::count(feeds_.calls.begin(), feeds_.calls.end(), "disconnect_all"), 2);
  EXPECT_EQ(log_.count(reconnection_completed_line), 2U);
}

TEST_F(ReconnectionTest, AReconnectionPullsWhatChangedThenReopensTheFeedsAndRetriesTheQueues) {
  start_signed_in();
  const std::string from_b = note_pushed_by_device_b("From B");
  const std::string queued = note_waiting_for_retry("Queued on A");
  // Starts above zero so that the check for 0 at the end shows the pass resetting the counter.
  state_->set_consecutive_sync_failures(3);
  emulator_.journal().clear();
  feeds_.calls.clear();
  // The feeds forget their callbacks at the reset; the pass installs them
  // again.
  const auto trigger = feeds_.on_reconnected;
  // The copy in trigger can still start the pass once the members are empty. The later checks that
  // both are set can then hold only if the pass installed them anew.
  feeds_.on_reconnected = nullptr;
  feeds_.on_gap_detected = nullptr;

  trigger();
  finish_pass();

  std::vector<std::string> expected = {"disconnect_all", "forget_missed_events"};
  expected.insert(expected.end(), reconnection_subscriptions.begin(), reconnection_subscriptions.end());
  EXPECT_EQ(feeds_.calls, expected);
  // A whole pull asks for the tags and a push of a note does not, so the tag requests count the
  // pulls even though the queued note goes up in the same pass.
  EXPECT_EQ(count_requests("GET", "/rest/v1/tags"), 1U) << "one pull";
  EXPECT_TRUE(state_->notebook_index().note(from_b).has_value()) << "the pull brought B's note, and the tree shows it";
  // The count covers B's note alone: A's queued note was not in the cloud to be pulled.
  EXPECT_EQ(log_.lines_starting("info Reconnection pulled "),
            std::vector<std::string>{"info Reconnection pulled 1 notes from cloud"});
  EXPECT_TRUE(feeds_.on_reconnected);
  EXPECT_TRUE(feeds_.on_gap_detected);
  // The queued push went up.
  EXPECT_NE(cloud_note(queued), nullptr);
  EXPECT_TRUE(state_->push_queues().notes().empty());
  EXPECT_EQ(state_->consecutive_sync_failures(), 0);
  EXPECT_FALSE(state_->sync_session().is_pulling());
  EXPECT_EQ(log_.count("info Re-established note/directory realtime subscriptions after reconnection"), 1U);
  EXPECT_EQ(log_.count(reconnection_completed_line), 1U) << log_.text();
}

// The feeds say nothing of what they missed; each reconnection reads it.
TEST_F(ReconnectionTest, EveryReconnectionPullsAgainWhatChangedSinceTheLast) {
  start_signed_in();
  const std::string edited = note_pushed_by_device_b("Edited by B");
  reconnected();
  finish_pass();
  ASSERT_TRUE(state_->notebook_index().note(edited).has_value());
  // The baseline after the first pass; the second must add exactly one such line, which shows that
  // it pulled again and did not rely on the first pull.
  const auto pulled_before = log_.lines_starting("info Reconnection pulled ").size();

  // Meanwhile B edits its note and makes another.
  CloudDevice& b = device_b();
  auto text = wait(b.core.get_note_content(edited));
  ASSERT_TRUE(text) << text.error().description();
  // B appends to the text it holds, then pushes. Both must be done before A reconnects, since
  // nothing else tells A of the edit.
  ASSERT_TRUE(wait(b.core.update_note_content(edited, *text + "A line from B.\n")));
  ASSERT_TRUE(wait(b.core.sync_note_to_cloud(edited)));
  const std::string made = note_pushed_by_device_b("Made by B");

  reconnected();
  finish_pass();

  EXPECT_TRUE(state_->notebook_index().note(made).has_value()) << log_.text();
  auto here = wait(state_->core().get_note_content(edited));
  ASSERT_TRUE(here) << here.error().description();
  EXPECT_NE(here->find("A line from B."), std::string::npos) << *here;
  EXPECT_EQ(log_.lines_starting("info Reconnection pulled ").size(), pulled_before + 1) << log_.text();
  EXPECT_EQ(log_.count(reconnection_completed_line), 2U) << log_.text();
}

// Both cases share one signed-in state, created in the first round; the calls and the log capture
// start afresh in each.
TEST_F(ReconnectionTest, AGapReportStartsAPassOnlyWithNotesInIt) {
  struct Case {
    std::vector<std::string> note_ids;
    bool runs;
  };
  for (const Case& c : {Case{{}, false}, Case{{"n1", "n2"}, true}}) {
    SCOPED_TRACE(c.note_ids.size());
    if (!state_) start_signed_in();
    feeds_.calls.clear();
    LoggerCapture log(state::app_state_log());
    ASSERT_TRUE(feeds_.on_gap_detected);

    feeds_.on_gap_detected(c.note_ids);
    // Read before the event loop runs: with two ids the pass is already marked as running, with
    // none it must not have begun.
    EXPECT_EQ(state_->live_changes().is_reconnecting(), c.runs);
    finish_pass();

    EXPECT_EQ(log.count("info Version gap detected for 2 notes - syncing on recovery"), c.runs ? 1U : 0U);
    // The exact line above would miss a report logged with another number, such as 0 notes;
    // counting by prefix catches that in the empty case.
    EXPECT_EQ(log.lines_starting("info Version gap").size(), c.runs ? 1U : 0U);
    EXPECT_EQ(log.count(reconnection_completed_line), c.runs ? 1U : 0U);
    EXPECT_EQ(feeds_.calls.empty(), !c.runs) << ::testing::PrintToString(feeds_.calls);
  }
}

TEST_F(ReconnectionTest, ASignOutDuringThePullStopsThePassAtTheNextCheckpoint) {
  struct Case {
    const char* name;
    bool full_sign_out;
  };
  for (const Case& c : {Case{"generation bumped", false}, Case{"signed out", true}}) {
    SCOPED_TRACE(c.name);
    start_signed_in();
    feeds_.calls.clear();
    LoggerCapture log(state::app_state_log());
    // Makes the sign-out happen once. It is set before the action, so a step change caused by the
    // sign-out itself does not start a second one.
    bool signed_out = false;
    // While the pull fetches the labels, after the notes came down.
    auto watching = QObject::connect(state_.get(), &state::AppState::currentSyncStepChanged, [&] {
      if (signed_out || state_->current_sync_step() != 3) return;
      signed_out = true;
      // The full sign-out resets the whole state. The other case changes nothing but the session's
      // generation, so the pass has to notice that number alone and stop.
      if (c.full_sign_out) {
        state_->reset_after_sign_out();
      } else {
        state_->sync_session().next_generation();
      }
    });

    reconnected();
    finish_pass();
    // The lambda holds references to this round's signed_out and c, so it must be disconnected
    // before they go out of scope and before the next sign-in changes the step again.
    QObject::disconnect(watching);
    // Without this the checks below could pass merely because step 3 was not reached and nobody
    // signed out.
    ASSERT_TRUE(signed_out) << "the pull ran";
    if (c.full_sign_out) {
      // The disconnection may finish after the pass does; the next step waits for it so that the
      // checks see the settled state.
      ASSERT_TRUE(settle_until([&] { return !state_->is_supabase_connected(); }));
    }

    EXPECT_FALSE(state_->live_changes().is_reconnecting());
    EXPECT_FALSE(state_->sync_session().is_pulling());
    // A disconnect_all is allowed here, but not a subscription, nor forget_missed_events: the
    // interrupted pull cannot vouch for what the feeds missed.
    for (const auto& call : feeds_.calls) {
      EXPECT_FALSE(call.starts_with("subscribe ")) << "no feed reopened: " << ::testing::PrintToString(feeds_.calls);
      EXPECT_NE(call, "forget_missed_events");
    }
    EXPECT_EQ(log.count("info Re-established note/directory realtime subscriptions after reconnection"), 0U);
    EXPECT_EQ(log.count(reconnection_completed_line), 0U) << log.text();
  }
}

TEST_F(ReconnectionTest, AFailingWorkspaceReloadEndsThePassBeforeTheReset) {
  FakeTeams teams;
  teams_ = &teams;
  start_signed_in();
  const std::string queued = note_waiting_for_retry("Still queued");
  feeds_.calls.clear();
  // Set after the sign-in, which needs a working team list; from here on the reload inside the
  // pass is what fails.
  teams.teams_failure = offline_failure();

  reconnected();
  finish_pass();

  // Not even disconnect_all was recorded, so the failure came before the feeds were touched.
  EXPECT_TRUE(feeds_.calls.empty()) << "the feeds stay as they were: " << ::testing::PrintToString(feeds_.calls);
  EXPECT_EQ(log_.lines_starting("error Sync on reconnection failed: ").size(), 1U) << log_.text();
  EXPECT_EQ(log_.count(reconnection_completed_line), 0U);
  EXPECT_TRUE(state_->push_queues().notes().contains(queued)) << "no retries either";
  EXPECT_EQ(cloud_note(queued), nullptr);
}

// Two mirrors are marked as failed. The retry must take the one that now succeeds out of the set
// and keep the other, whether the core answers with a failed result or with an error.
TEST_F(ReconnectionTest, MirrorsThatFailedOfflineAreRetriedAndOnlyTheOnesFailingAgainStay) {
  struct Case {
    const char* name;
    // Makes the second mirror fail again; its id.
    std::function<std::string(const std::string& lost_mirror_id)> fail_again;
  };
  const std::vector<Case> cases = {
      {"its source is gone (the core's failed result)",
       [&](const std::string& lost) {
         // Runs after the mirror was created, so its id is known to the core but its source can no
         // longer be read.
         fs::remove(note_file("Lost"));
         return lost;
       }},
      {"the mirror is unknown (the core's error)",
       [](const std::string&) { return std::string("0190a0a0-0000-7000-8000-0000000000ff"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_signed_in();
    // With the watcher stopped, the file changes made by the test do not start a mirror sync of
    // their own; what reaches the mirrors comes from the calls below.
    state_->stop_mirror_source_watcher();
    fs::create_directories(home() / "mirrors");
    std::vector<std::string> ids;
    for (const std::string name : {"Kept", "Lost"}) {
      // Clears the copy a previous case may have left, so each case creates its mirrors from
      // nothing.
      fs::remove(home() / "mirrors" / (name + ".md"));
      auto note = wait(state_->core().create_note(root_id(), name, note_file(name)));
      ASSERT_TRUE(note) << note.error().description();
      write_file(note_file(name), "# " + name + "\n\nmirrored text\n");
      auto mirror = wait(state_->core().create_mirror(note_file(name), (home() / "mirrors" / (name + ".md")).string()));
      ASSERT_TRUE(mirror) << mirror.error().description();
      ids.push_back(mirror->id);
    }
    const std::string kept = ids[0];
    // In the first case this is the id of "Lost"; in the second it is an id no mirror has, and the
    // intact "Lost" mirror is not queued at all.
    const std::string failing = c.fail_again(ids[1]);
    state_->mirror_syncs().mirror_failed(kept);
    state_->mirror_syncs().mirror_failed(failing);
    LoggerCapture log(state::app_state_log());

    reconnected();
    finish_pass();

    EXPECT_EQ(state_->mirror_syncs().failed(), std::set<std::string>{failing});
    EXPECT_EQ(read_file(home() / "mirrors" / "Kept.md"), "# Kept\n\nmirrored text\n");
    EXPECT_EQ(log.count("info Retrying 2 network-failed mirrors"), 1U) << log.text();
    EXPECT_EQ(log.count("info Retry succeeded for mirror: " + kept), 1U);
    // By prefix, so a success reported for the failing mirror would make it 2.
    EXPECT_EQ(log.lines_starting("info Retry succeeded").size(), 1U);
    EXPECT_EQ(log.lines_starting("error Retry failed for mirror " + failing + ": ").size(), 1U);
    EXPECT_EQ(log.count(reconnection_completed_line), 1U);
    // Fresh notebooks for the next case.
    (void)wait(state_->core().remove_mirror(kept, true));
    // In the second case failing is an id the core does not know, so there is nothing to remove
    // under it.
    if (failing == ids[1]) (void)wait(state_->core().remove_mirror(failing, true));
    fs::remove(note_file("Kept"));
    fs::remove(note_file("Lost"));
  }
}

TEST_F(ReconnectionTest, AMirrorSyncLeftForTheNetworksReturnRunsInThePass) {
  start_signed_in();
  state_->stop_mirror_source_watcher();
  fs::create_directories(home() / "mirrors");
  auto note = wait(state_->core().create_note(root_id(), "Mirrored", note_file("Mirrored")));
  ASSERT_TRUE(note) << note.error().description();
  write_file(note_file("Mirrored"), "# Mirrored\n\nfirst text\n");
  ASSERT_TRUE(wait(state_->core().create_mirror(note_file("Mirrored"), (home() / "mirrors" / "Mirrored.md").string())));
  // Written after the mirror was created and with the watcher stopped: the mirror still holds
  // "first text", and the owed sync is what can bring the new text over.
  write_file(note_file("Mirrored"), "# Mirrored\n\nwritten offline\n");
  state_->mirror_syncs().owe_pass_on_reconnect();

  reconnected();
  finish_pass();

  EXPECT_FALSE(state_->mirror_syncs().is_pass_owed_on_reconnect());
  EXPECT_EQ(read_file(home() / "mirrors" / "Mirrored.md"), "# Mirrored\n\nwritten offline\n");
  EXPECT_EQ(log_.count(reconnection_completed_line), 1U) << log_.text();
}

TEST_F(ReconnectionTest, SignedOutNoPassRuns) {
  start_signed_out();
  feeds_.calls.clear();
  // Called and awaited directly, without a feed callback, so the pass itself has to find that
  // nobody is signed in and return without touching the feeds.
  wait(state_->live_changes().perform_reconnection_sync());
  EXPECT_TRUE(feeds_.calls.empty());
  EXPECT_FALSE(state_->live_changes().is_reconnecting());
  EXPECT_EQ(log_.count(reconnection_completed_line), 0U);
}

TEST_F(ReconnectionTest, BeforeTheInitialSyncOpenedTheFeedsThePassNeitherPullsNorOpensThem) {
  start_signed_in();
  // Puts the session back to owing its first sync. The pass then disconnects and still reports
  // completion, but leaves the pull and the subscriptions to that sync; the misses are not
  // forgotten either.
  state_->sync_session().initial_sync_owed();
  emulator_.journal().clear();
  feeds_.calls.clear();

  reconnected();
  finish_pass();

  EXPECT_EQ(feeds_.calls, std::vector<std::string>{"disconnect_all"});
  EXPECT_EQ(pull_requests(), 0U) << ::testing::PrintToString(rest_requests());
  EXPECT_EQ(log_.count(reconnection_completed_line), 1U);
}

class ReconnectionWithoutFeedsTest : public ReconnectionTest {
 protected:
  // The constructor runs before the test body, so the state is made without a realtime service
  // from the start.
  ReconnectionWithoutFeedsTest() { realtime_ = nullptr; }
};

TEST_F(ReconnectionWithoutFeedsTest, TheStartUpInstallsNothingAndTheNetworksReturnStillCatchesUp) {
  make_state();
  connect_state();
  wait(state_->initialize());
  ASSERT_TRUE(state_->is_initialized());
  EXPECT_EQ(log_.count("info Realtime recovery handlers: no realtime service"), 1U) << log_.text();
  const std::string queued = note_waiting_for_retry("Queued");

  // There is no service to install a callback on, so the pass is started directly; the retry of
  // the queue must not depend on the feeds.
  wait(state_->live_changes().perform_reconnection_sync());

  EXPECT_FALSE(state_->live_changes().is_reconnecting());
  EXPECT_TRUE(state_->push_queues().notes().empty());
  EXPECT_NE(cloud_note(queued), nullptr);
  EXPECT_EQ(log_.count(reconnection_completed_line), 1U) << log_.text();
}

TEST_F(ReconnectionTest, CallbacksOutlivingTheStateDoNothing) {
  start_signed_in();
  const auto on_reconnected = feeds_.on_reconnected;
  const auto on_gap = feeds_.on_gap_detected;
  (void)wait(state_->core().disconnect_supabase());
  state_.reset();
  // Cleared after the state is gone, so calls made while it was torn down do not count against the
  // callbacks.
  feeds_.calls.clear();

  on_reconnected();
  on_gap({"n1"});
  // Lets work that the callbacks might have queued run first; otherwise the empty list would prove
  // little.
  settle();
  EXPECT_TRUE(feeds_.calls.empty());
  EXPECT_EQ(log_.lines_starting("info Version gap").size(), 0U);
}

// Uses a real realtime service against the emulated cloud, with the clock moved by hand, so the
// service's own reconnect cycle starts the pass.
class LiveReconnectionTest : public LiveHome {
 protected:
  using Kind = services::ConnectionState::Kind;

  services::ConnectionState connection() { return wait(service_->status()).connection_state; }
  // An attempt of 0 accepts any attempt number; other values must match exactly.
  bool reaches(Kind kind, int attempt = 0) {
    return settle_until([&] {
      const auto state = connection();
      return state.kind == kind && (attempt == 0 || state.attempt == attempt);
    });
  }

  // Only the realtime socket goes: the cloud's tables still answer, so
  // device B goes on writing.
  void cut_feed() {
    // Refusing new connections comes before the reset; the other way round, a quick reconnect
    // could get through and end the outage at once.
    emulator_.set_realtime({.upgrade = cloud::RealtimeBehaviour::Upgrade::refuse});
    emulator_.realtime_act({.kind = cloud::RealtimeAction::Kind::reset});
  }

  // Moves the service's clock through an outage of `outage` as its
  // reconnect cycle meets it (attempts after 1, 2, then every 3 s: none is
  // the last), the feed back at `outage`, up to the attempt that finds it;
  // answers the clock's time then, never more than 3 s past the outage.
  std::chrono::seconds ride_out(std::chrono::seconds outage) {
    using services::RealtimeService;
    std::chrono::seconds at{0};
    int attempt = 1;
    const auto next_delay = [&] {
      // The delay doubles with each attempt up to the maximum: with a base of 1 s and a limit of 3
      // s, attempt 3 would give 4 s and gets 3 s. Capping the shift at 8 keeps it from overflowing
      // on long outages.
      return std::min(std::chrono::seconds(RealtimeService::base_reconnect_delay * (1 << std::min(attempt - 1, 8))),
                      std::chrono::seconds(RealtimeService::max_reconnect_delay));
    };
    // Steps through the attempts that fall within the outage. For 5 s they are at 1 s and 3 s; the
    // next, due at 6 s, ends the loop. An attempt due exactly at the end, such as 30 s, also ends
    // it.
    for (auto delay = next_delay(); at + delay < outage; delay = next_delay()) {
      advance(delay);
      at += delay;
      ++attempt;
      // The service must have failed this attempt and be waiting for the next before the clock
      // moves on, or the steps here and its timer would drift apart.
      EXPECT_TRUE(reaches(Kind::reconnecting, attempt)) << at.count() << " s";
    }
    const auto due = at + next_delay();
    advance(outage - at);
    // The feed comes back between two clock steps: for 5 s the clock goes from 3 s to 5 s, the
    // feed is restored, and 1 s more reaches the attempt at 6 s, which is the time returned.
    emulator_.set_realtime({});
    advance(due - outage);
    EXPECT_LE(due - outage, std::chrono::seconds(RealtimeService::max_reconnect_delay));
    return due;
  }
};

// B edits a note A holds and makes one A has never seen while A's feed is
// down; whatever the outage's length, both are on A once the reconnection
// says it is synced, and the feeds stand again.
TEST_F(LiveReconnectionTest, WhatChangedDuringAnOutageOfAnyLengthArrivesWithTheReconnection) {
  struct Case {
    std::chrono::seconds outage;
  };
  start_signed_in();
  LoggerCapture log(state::app_state_log());
  CloudDevice& b = device_b();
  auto root = wait(b.core.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  fs::create_directories(b.notes_folder());
  const auto made_on_b = [&](const std::string& name) {
    auto note = wait(b.core.create_note(root->id, name, (b.notes_folder() / (name + ".md")).string()));
    EXPECT_TRUE(note) << note.error().description();
    // Spelled out because the lambda's return type is deduced: a bare {} would not compile.
    if (!note) return std::string();
    EXPECT_TRUE(wait(b.core.sync_note_to_cloud(note->id)));
    return note->id;
  };
  const std::string held = made_on_b("Held by both");
  // A must hold the note before the feed is cut, so that B's later edits change a note A already
  // has and do not arrive as a new one.
  ASSERT_TRUE(settle_until([&] { return log.count("info Wrote remote INSERT for note " + held + " to local file") == 1; }))
      << "the feed brought it\n"
      << log.text();

  std::size_t round = 0;
  for (const Case& c : {Case{5s}, Case{30s}, Case{90s}}) {
    SCOPED_TRACE(c.outage.count());
    ++round;
    cut_feed();
    // ride_out counts from attempt 1, so the service has to be there before the clock is moved.
    ASSERT_TRUE(reaches(Kind::reconnecting, 1));

    auto text = wait(b.core.get_note_content(held));
    ASSERT_TRUE(text) << text.error().description();
    const std::string line = "Written on B during the outage of " + std::to_string(c.outage.count()) + " s.\n";
    ASSERT_TRUE(wait(b.core.update_note_content(held, *text + line)));
    ASSERT_TRUE(wait(b.core.sync_note_to_cloud(held)));
    const std::string made = made_on_b("Made during " + std::to_string(c.outage.count()) + " s");

    const auto down_for = ride_out(c.outage);
    ASSERT_TRUE(settle_until([&] {
      // The capture spans all three outages, so the count must equal the round: 1, 2, then 3. The
      // flag is checked too, so the next cut does not fall into a pass still running.
      return log.count(reconnection_completed_line) == round && !state_->live_changes().is_reconnecting();
    })) << log.text();

    EXPECT_GE(down_for, c.outage);
    EXPECT_TRUE(state_->notebook_index().note(made).has_value()) << "the note made meanwhile\n" << log.text();
    auto here = wait(state_->core().get_note_content(held));
    ASSERT_TRUE(here) << here.error().description();
    EXPECT_NE(here->find(line), std::string::npos) << *here;
    EXPECT_EQ(connection().kind, Kind::connected);
    const auto status = wait(service_->status());
    // The same number after each outage: channels left over from before the reconnection would
    // raise it, and ones not reopened would lower it.
    EXPECT_EQ(status.channels.size(), 10U) << ::testing::PrintToString(status.channels);
    EXPECT_FALSE(status.events_may_have_been_missed) << "the pass pulled what they may have missed";
  }
}

}  // namespace
}  // namespace mw::test
