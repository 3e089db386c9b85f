/*
 * Drives the mirror passes of a started application state over notes and mirrors made through its
 * core, and judges them by the copied files, the remembered failures and the captured log lines.
 * The fixture makes a note and its mirror and stops the state's own timers and watcher, so a copy
 * appears when a test asks for a pass. The tests share a pattern: change a source after its mirror
 * exists, run a pass, then compare target with source. Failures and the pass owed on reconnect
 * live in the state's mirror_syncs(), which carries over from one pass to the next within a test.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/log.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

class AppStateMirrorsTest : public StartedStateHome {
 protected:
  // The state's timers would run the periodic pass on their own.
  void SetUp() override {
    // The base starts the state that the two stops below act on, so it has to run first.
    StartedStateHome::SetUp();
    state_->stop_all_timers_and_tasks();
    // A running source watcher would copy edited sources by itself, and the checks that a target
    // still lacks the new text would then depend on timing.
    state_->stop_mirror_source_watcher();
  }

  // A note `name` mirrored to mirrors/<name>.md, the mirror as the state
  // holds it.
  models::FileMirror mirrored(const std::string& name) {
    // Checked with EXPECT, as gtest's ASSERT macros return without a value and so fit only void
    // functions. On failure the test goes on with the default FileMirror returned at the end.
    auto note = wait(state_->core().create_note(root_id(), name, note_file(name)));
    EXPECT_TRUE(note) << note.error().description();
    write_file(note_file(name), "# " + name + "\n\nfirst text\n");
    fs::create_directories(home() / "mirrors");
    auto mirror = wait(state_->core().create_mirror(note_file(name), target_of(name).string()));
    EXPECT_TRUE(mirror) << mirror.error().description();
    return mirror ? bridge::to_model(*mirror) : models::FileMirror{};
  }
  [[nodiscard]] fs::path target_of(const std::string& name) const { return home() / "mirrors" / (name + ".md"); }
  // A missing target reads as empty text. A search for new text therefore finds nothing whether
  // the target is stale or absent, while a comparison with a source that has text fails if no copy
  // was made.
  [[nodiscard]] std::string copied(const std::string& name) const {
    return fs::exists(target_of(name)) ? read_file(target_of(name)) : std::string();
  }

  // The core's periodic schedule as at a start: the next check is due.
  void restart_periodic_schedule() {
    // Switching off and on again is what makes the next check due; the setting is left on.
    wait(state_->core().set_mirror_auto_sync_enabled_in_worker(false));
    wait(state_->core().set_mirror_auto_sync_enabled_in_worker(true));
  }
};

// The mirrors a -> b and b -> c stand, so c -> a would close the ring. The refusal names the two
// ends of the existing chain, a and c, although no single mirror joins them.
TEST_F(AppStateMirrorsTest, AChainThatWouldLoopIsRefusedWithTheStoresText) {
  const fs::path a = note_file("Chain");
  const fs::path b = home() / "hop-one" / "b.md";
  const fs::path c = home() / "hop-two" / "c.md";
  ASSERT_TRUE(wait(state_->core().create_note(root_id(), "Chain", a.string())));
  write_file(a, "# Chain\n");
  // The hops exist as files before a mirror names them, since b is the source of the second mirror
  // and c that of the refused one.
  for (const fs::path& hop : {b, c}) {
    fs::create_directories(hop.parent_path());
    write_file(hop, "copy\n");
  }
  ASSERT_TRUE(wait(state_->core().create_mirror(a.string(), b.string())));
  ASSERT_TRUE(wait(state_->core().create_mirror(b.string(), c.string())));

  auto closing = wait(state_->core().create_mirror(c.string(), a.string()));
  ASSERT_FALSE(closing);
  const std::string refusal =
      "circular mirror chain detected: " + a.string() + " is already mirroring to " + c.string();
  // The core's own error is reached through a pointer, so the test ends here if there is none
  // rather than read through null.
  const ffi::FfiError* refused = closing.error().core_error();
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->message, "validation error: " + refusal);
  // The rows show the stored mirrors only after a load. Two of them mean that the refused mirror
  // left no record behind.
  ASSERT_TRUE(wait(state_->load_mirrors()));
  EXPECT_EQ(state_->mirrors()->rows().size(), 2U);
}

// Three mirrors take three ways through the first pass: Kept is copied, Lost fails because its
// source is gone, and Off is passed over. The summary thus counts 1 synced and 1 failed, and Off
// in neither number.
TEST_F(AppStateMirrorsTest, AnAllMirrorsSyncRemembersTheMirrorsThatFailedUntilTheySucceed) {
  mirrored("Kept");
  const models::FileMirror lost = mirrored("Lost");
  const models::FileMirror off = mirrored("Off");
  ASSERT_TRUE(wait(state_->core().update_mirror(off.id, false, std::nullopt)));
  // Changed after the mirror was switched off, so this text in the target would mean that the pass
  // ignored the switch.
  write_file(note_file("Off"), "# Off\n\nnot copied\n");
  // Kept so that the same source can be put back for the second pass.
  const std::string lost_text = read_file(note_file("Lost"));
  fs::remove(note_file("Lost"));

  {
    // The block ends this capture before the next begins, so each summary line is matched against
    // its own pass.
    LoggerCapture log(state::app_state_log());
    wait(state_->perform_mirror_sync());
    EXPECT_EQ(state_->mirror_syncs().failed(), std::set<std::string>{lost.id});
    EXPECT_EQ(copied("Kept"), read_file(note_file("Kept")));
    // The first count takes in failures of whatever mirror, the second those of Lost. Both being 1
    // shows one error line, and that it is the right one.
    EXPECT_EQ(log.lines_starting("error Mirror sync failed for ").size(), 1U);
    EXPECT_EQ(log.lines_starting("error Mirror sync failed for " + lost.id + ": ").size(), 1U);
    EXPECT_EQ(log.lines_starting("info Mirror sync completed: "),
              std::vector<std::string>{"info Mirror sync completed: 1 synced, 1 failed"});
  }
  EXPECT_EQ(copied("Off").find("not copied"), std::string::npos);

  write_file(note_file("Lost"), lost_text);
  LoggerCapture log(state::app_state_log());
  // With its source back Lost succeeds, which takes its id out of the failed set. Kept is copied
  // again, hence 2 synced.
  wait(state_->perform_mirror_sync());
  EXPECT_TRUE(state_->mirror_syncs().failed().empty());
  EXPECT_EQ(copied("Lost"), lost_text);
  EXPECT_EQ(log.lines_starting("info Mirror sync completed: "),
            std::vector<std::string>{"info Mirror sync completed: 2 synced, 0 failed"});
}

TEST_F(AppStateMirrorsTest, AnAllMirrorsSyncWithNoEnabledMirrorChangesAndLogsNothing) {
  const models::FileMirror off = mirrored("Idle");
  ASSERT_TRUE(wait(state_->core().update_mirror(off.id, false, std::nullopt)));
  // A made-up entry that matches no mirror. It would vanish if a pass with nothing to do still
  // replaced the set of failures.
  state_->mirror_syncs().mirror_failed("an earlier failure");

  LoggerCapture log(state::app_state_log());
  wait(state_->perform_mirror_sync());
  EXPECT_EQ(state_->mirror_syncs().failed(), std::set<std::string>{"an earlier failure"});
  EXPECT_TRUE(log.lines_starting("info Mirror sync completed").empty());
  EXPECT_TRUE(log.lines_starting("error").empty());
}

TEST_F(AppStateMirrorsTest, APeriodicPassSyncsOnlineWaitsOfflineAndDoesNothingWhenNotDue) {
  mirrored("Timed");
  // Written after the mirror was made, so the target lags behind until a pass really copies.
  write_file(note_file("Timed"), "# Timed\n\nsecond text\n");

  // Due while offline: left for the network's return.
  restart_periodic_schedule();
  state_->set_is_online(false);
  wait(state_->periodic_mirror_check());
  EXPECT_TRUE(state_->mirror_syncs().is_pass_owed_on_reconnect());
  EXPECT_EQ(copied("Timed").find("second text"), std::string::npos);

  // Not due (the last pass was just now), online or not.
  (void)state_->mirror_syncs().take_pass_owed_on_reconnect();
  // The order matters: the loop ends with the state online, which the due check after it relies
  // on.
  for (const bool online : {false, true}) {
    state_->set_is_online(online);
    wait(state_->periodic_mirror_check());
    EXPECT_FALSE(state_->mirror_syncs().is_pass_owed_on_reconnect());
    EXPECT_EQ(copied("Timed").find("second text"), std::string::npos);
  }

  // Due while online: synced now.
  restart_periodic_schedule();
  wait(state_->periodic_mirror_check());
  EXPECT_FALSE(state_->mirror_syncs().is_pass_owed_on_reconnect());
  EXPECT_EQ(copied("Timed"), read_file(note_file("Timed")));

  // With automatic mirror sync off no pass is ever due.
  write_file(note_file("Timed"), "# Timed\n\nthird text\n");
  wait(state_->core().set_mirror_auto_sync_enabled_in_worker(false));
  wait(state_->periodic_mirror_check());
  EXPECT_EQ(copied("Timed").find("third text"), std::string::npos);
}

// A model can outlive its mirror in the core. Second is removed there but still handed to the
// group sync, which has to report it as a failed result and go on with the others.
TEST_F(AppStateMirrorsTest, TheGroupSyncTurnsAFailedCallIntoAFailedResult) {
  const models::FileMirror first = mirrored("First");
  const models::FileMirror second = mirrored("Second");
  const models::FileMirror third = mirrored("Third");
  ASSERT_TRUE(wait(state_->core().remove_mirror(second.id, false)));
  // Asked directly, the core gives the error for a removed mirror; its description is what the
  // group's result must carry.
  auto expected_error = wait(state_->core().sync_mirror(second.id));
  ASSERT_FALSE(expected_error);

  auto results = wait(state_->mirror_sync_group_body({first, second, third}));
  ASSERT_EQ(results.size(), 3U);
  // Results are matched by id and not by place, so the test asks for no order. Three results with
  // three different ids mean one for each mirror.
  std::set<std::string> ids;
  for (const auto& result : results) {
    ids.insert(result.mirror_id);
    if (result.mirror_id == second.id) {
      EXPECT_FALSE(result.success);
      EXPECT_EQ(result.error, bridge::to_model(expected_error.error()).description());
      EXPECT_EQ(result.bytes_written, std::nullopt);
    } else {
      EXPECT_TRUE(result.success) << result.error.value_or("");
      // The expected size is read from the source file, so it holds for whatever text the fixture
      // wrote there.
      EXPECT_EQ(result.bytes_written, read_file(note_file(result.mirror_id == first.id ? "First" : "Third")).size());
    }
  }
  EXPECT_EQ(ids, (std::set<std::string>{first.id, second.id, third.id}));
  EXPECT_EQ(copied("Third"), read_file(note_file("Third")));
}

TEST_F(AppStateMirrorsTest, RefreshingTheMirrorsSyncsEveryEnabledOneAndPublishesNothing) {
  const models::FileMirror on = mirrored("On");
  const models::FileMirror off = mirrored("Dark");
  ASSERT_TRUE(wait(state_->core().update_mirror(off.id, false, std::nullopt)));
  // A copy of the rows from before the refresh, to compare with those after it.
  const auto published = state_->mirrors()->rows();

  auto results = wait(state_->refresh_mirrors());
  ASSERT_TRUE(results) << results.error().description();
  // Two mirrors exist and one is enabled, so a single result shows that Dark was skipped.
  ASSERT_EQ(results->size(), 1U);
  EXPECT_EQ(results->front().mirror_id, on.id);
  EXPECT_TRUE(results->front().success);
  EXPECT_EQ(state_->mirrors()->rows(), published);
}

TEST_F(AppStateMirrorsTest, TheNetworksTransitionsSetIsOnlineAndOnlyARestoreStartsTheCatchUp) {
  // A change of the network and whether it counts as a restore. Only offline to online does;
  // online to online neither signals nor logs.
  struct Case {
    bool was_online;
    bool is_online;
    bool restored;
  };
  QSignalSpy changed(state_.get(), &state::AppState::isOnlineChanged);
  for (const Case& c : std::vector<Case>{{true, false, false}, {false, true, true}, {true, true, false}}) {
    state_->set_is_online(c.was_online);
    // Setting the starting value may itself emit the signal. Clearing the spy leaves just what
    // handle_network_change emits to be counted.
    changed.clear();
    LoggerCapture log(state::app_state_log());
    state_->handle_network_change(c.was_online, c.is_online);
    EXPECT_EQ(state_->is_online(), c.is_online);
    EXPECT_EQ(changed.count(), c.was_online == c.is_online ? 0 : 1);
    // The log line stands for the start of the catch-up: one line for offline to online, none for
    // the two other cases.
    EXPECT_EQ(log.lines_starting("info Network restored - triggering sync").size(), c.restored ? 1U : 0U)
        << c.was_online << " -> " << c.is_online;
  }
}

}  // namespace
}  // namespace mw::test
