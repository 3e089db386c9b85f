#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <string>

#include "core/daemon/service.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/holder_process.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using state::AppState;

class AppStateStartUpTest : public StateHome {
 protected:
  void fill_notebook(std::optional<ffi::FfiNote>& note, std::optional<ffi::FfiDirectory>& folder,
                     std::optional<ffi::FfiTag>& tag, std::optional<ffi::FfiWorkspace>& workspace) {
    bridge::MarblewickCore core;
    ASSERT_TRUE(wait(core.open_local_backend(config_dir().string())));
    auto root = wait(core.get_root_directory());
    ASSERT_TRUE(root) << root.error().description();
    auto made_folder = wait(core.create_directory(root->id, "Projects"));
    ASSERT_TRUE(made_folder) << made_folder.error().description();
    auto made_note = wait(core.create_note(root->id, "Plan", note_file("Plan")));
    ASSERT_TRUE(made_note) << made_note.error().description();
    auto made_tag = wait(core.create_tag("urgent", std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(made_tag) << made_tag.error().description();
    auto made_workspace = wait(core.create_workspace("Work", std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(made_workspace) << made_workspace.error().description();
    std::filesystem::create_directories(home() / "mirrors");
    auto made_mirror = wait(core.create_mirror(note_file("Plan"), (home() / "mirrors" / "plan.md").string()));
    ASSERT_TRUE(made_mirror) << made_mirror.error().description();
    mirror_id_ = made_mirror->id;
    note = *made_note;
    folder = *made_folder;
    tag = *made_tag;
    workspace = *made_workspace;
  }

  std::string mirror_id_;
};

TEST_F(AppStateStartUpTest, SignedOutStartUpOpensAndLoadsTheNotebook) {
  QSignalSpy initialized(state_.get(), &AppState::isInitializedChanged);
  QSignalSpy loading(state_.get(), &AppState::isLoadingChanged);
  start_up();

  EXPECT_FALSE(state_->is_loading());
  EXPECT_EQ(loading.count(), 2);  // on, then off
  EXPECT_EQ(initialized.count(), 1);
  EXPECT_FALSE(state_->error_message());
  EXPECT_FALSE(state_->database_locked_message());
  // The notebook lives in the configuration directory.
  EXPECT_TRUE(fs::exists(config_dir()));
  ASSERT_TRUE(state_->root_directory());
  EXPECT_EQ(state_->notebook_index().folders().size(), 1U);
  EXPECT_TRUE(state_->notebook_index().folder(state_->root_directory()->id).has_value());
  EXPECT_EQ(state_->tree_items()->rowCount(), 0);
  // Signed out the device is still registered in the notebook; no daemon
  // service is installed, so none is repaired.
  EXPECT_TRUE(state_->settings_cache().device_id());
  EXPECT_FALSE(state_->daemon().daemon_lifecycle_error()) << state_->daemon().daemon_lifecycle_error().value_or("");
  EXPECT_FALSE(state_->is_daemon_running());
  EXPECT_TRUE(state_->mirror_syncs().timer());

  // Started once, a second start-up does nothing.
  wait(state_->initialize());
  EXPECT_EQ(initialized.count(), 1);
  EXPECT_EQ(loading.count(), 2);
}

TEST_F(AppStateStartUpTest, ASecondCallDuringAStartUpReturnsAtOnce) {
  auto first = state_->initialize();
  ASSERT_TRUE(state_->is_loading());
  auto second = state_->initialize();
  EXPECT_TRUE(second.isReady());
  wait(std::move(first));
  EXPECT_TRUE(state_->is_initialized());
}

TEST_F(AppStateStartUpTest, StartUpLoadsWhatTheNotebookHolds) {
  // Filled through a core of its own, gone before the start-up opens the
  // notebook.
  std::optional<ffi::FfiNote> note;
  std::optional<ffi::FfiDirectory> folder;
  std::optional<ffi::FfiTag> tag;
  std::optional<ffi::FfiWorkspace> workspace;
  fill_notebook(note, folder, tag, workspace);
  ASSERT_TRUE(note && folder && tag && workspace);

  start_up();
  EXPECT_FALSE(state_->database_locked_message()) << *state_->database_locked_message();
  EXPECT_EQ(state_->tree_items()->rowCount(), 2);
  EXPECT_TRUE(state_->notebook_index().note(note->id).has_value());
  EXPECT_TRUE(state_->notebook_index().folder(folder->id).has_value());
  ASSERT_NE(state_->tags()->find(tag->id), nullptr);
  EXPECT_EQ(state_->tags()->find(tag->id)->name, "urgent");
  EXPECT_TRUE(state_->notebook_index().tag(tag->id).has_value());
  EXPECT_NE(state_->workspaces()->find(workspace->id), nullptr);
  // Signed out, the display list holds the personal workspaces alone.
  ASSERT_EQ(state_->all_workspaces_for_display()->rowCount(), 1);
  EXPECT_FALSE(state_->all_workspaces_for_display()->rows().front().is_shared);
  EXPECT_TRUE(state_->notebook_index().workspace(workspace->id).has_value());
  const models::FileMirror* mirror = state_->mirrors()->find(mirror_id_);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->source_path, note_file("Plan"));
  EXPECT_TRUE(mirror->target_path.ends_with("/mirrors/plan.md"));
  EXPECT_FALSE(mirror->last_synced);
}

TEST_F(AppStateStartUpTest, ANotebookThatCannotBeOpenedIsReportedAndNotInitialized) {
  // A file where the configuration directory should be.
  write_file(config_dir(), "not a directory");
  wait(state_->initialize());
  EXPECT_FALSE(state_->is_initialized());
  EXPECT_FALSE(state_->is_loading());
  ASSERT_TRUE(state_->error_message());
  EXPECT_TRUE(state_->error_message()->starts_with("Failed to initialize: ")) << *state_->error_message();
  EXPECT_FALSE(state_->database_locked_message());
  EXPECT_FALSE(state_->mirror_syncs().timer());
}

TEST_F(AppStateStartUpTest, ANotebookAnotherProcessHoldsShowsTheHoldersText) {
  fs::create_directories(config_dir());
  HolderProcess holder({MW_LOCK_HOLDER, config_dir().string()});
  ASSERT_GT(holder.pid(), 0);
  wait(state_->initialize());
  EXPECT_FALSE(state_->is_initialized());
  EXPECT_FALSE(state_->is_loading());
  EXPECT_FALSE(state_->error_message());
  ASSERT_TRUE(state_->database_locked_message());
  EXPECT_TRUE(state_->database_locked_message()->starts_with("database locked by process " +
                                                            std::to_string(holder.pid())))
      << *state_->database_locked_message();

  // Once the holder lets go, the next start-up opens it.
  ASSERT_TRUE(holder.release());
  start_up();
  EXPECT_FALSE(state_->database_locked_message());
}

// The display mode of synced settings becomes this machine's choice; the
// next save of the choice is skipped once, so that it is not sent back.
TEST_F(AppStateStartUpTest, TheSyncedDisplayModeBecomesThisMachinesChoice) {
  start_up();
  EXPECT_FALSE(state_->settings_cache().user_settings()) << "the notebook keeps no settings of its own";
  EXPECT_FALSE(state_->show_file_name());

  QSignalSpy changed(state_.get(), &AppState::noteDisplayPreferenceChanged);
  state_->apply_user_settings(ffi::FfiUserSettings{.note_display_mode = "filename"});
  EXPECT_EQ(state_->show_file_name(), true);
  EXPECT_TRUE(state_->settings_cache().is_display_mode_save_skipped());
  EXPECT_EQ(changed.count(), 1);
  ASSERT_TRUE(state_->settings_cache().user_settings());
  EXPECT_EQ(state_->settings_cache().user_settings()->note_display_mode, "filename");

  // The same mode again changes nothing; another one does.
  (void)state_->settings_cache().take_display_mode_save_skip();
  state_->apply_user_settings(ffi::FfiUserSettings{.note_display_mode = "filename"});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(state_->settings_cache().is_display_mode_save_skipped());
  state_->apply_user_settings(ffi::FfiUserSettings{.note_display_mode = "path"});
  EXPECT_EQ(state_->show_file_name(), false);
  EXPECT_EQ(changed.count(), 2);
}

// What the start-up's hand-over leaves under "daemonLifecycleLastError" for
// each state of the daemon's service.
TEST_F(AppStateStartUpTest, TheDaemonServiceIsRepairedAndItsFailuresRecorded) {
  const fs::path daemon = home() / "bin/marblewick-daemon";
  fs::create_directories(daemon.parent_path());
  write_file(daemon, "#!/bin/sh\n");
  fs::permissions(daemon, fs::perms::owner_all);
  const auto unit = daemon::unit_file_path(paths());
  ASSERT_TRUE(unit);

  struct Case {
    std::string what;
    bool installed;
    std::optional<std::string> damaged_unit;
    std::optional<std::string> failing_install;
    std::optional<std::string> recorded;
  } const cases[] = {
      {"no service", false, std::nullopt, std::nullopt, std::nullopt},
      {"a valid service", true, std::nullopt, std::nullopt, std::nullopt},
      {"a damaged unit, repaired", true, "[Service]\nExecStart=" + daemon.string() + "\n", std::nullopt,
       std::nullopt},
      {"a damaged unit the repair cannot rewrite", true, "[Service]\n",
       "systemctl enable failed with exit code: Some(1)",
       "Background sync repair failed at startup: Internal error: daemon error: systemctl enable failed with exit "
       "code: Some(1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.installed) {
      ASSERT_TRUE(bridge::daemon_service_install());
    } else {
      ASSERT_TRUE(bridge::daemon_service_uninstall());
    }
    const std::string valid = c.installed ? read_file(*unit) : std::string();
    if (c.damaged_unit) write_file(*unit, *c.damaged_unit);
    if (c.failing_install) daemon_manager_.fail_next("install", *c.failing_install);
    // What an earlier start-up recorded is replaced.
    state_->daemon().set_daemon_lifecycle_error("an earlier failure");

    wait(state_->daemon().take_over_notebook());
    EXPECT_EQ(state_->daemon().daemon_lifecycle_error(), c.recorded);
    if (c.installed && !c.failing_install) {
      EXPECT_EQ(read_file(*unit), valid) << "the unit is valid again";
    }
    EXPECT_FALSE(state_->is_daemon_running());
  }
}

TEST_F(AppStateStartUpTest, DaemonHealthMonitoringProbesAndStops) {
  state::DaemonControl& daemon = state_->daemon();
  daemon.set_running(true);
  // Watched before the probe starts: a probe that ends before it is awaited
  // tells its answer at once.
  QSignalSpy running(state_.get(), &AppState::isDaemonRunningChanged);
  daemon.start_health_checks();
  ASSERT_TRUE(daemon.health_timer());
  const state::TaskHandle first = *daemon.health_timer();
  // No daemon runs in the home: the probe says so.
  ASSERT_TRUE(running.count() > 0 || running.wait(30000));
  EXPECT_FALSE(state_->is_daemon_running());

  // Started again, the old timer ends.
  daemon.start_health_checks();
  EXPECT_TRUE(first.is_cancelled());
  const state::TaskHandle second = *daemon.health_timer();
  daemon.stop_health_checks();
  EXPECT_FALSE(daemon.health_timer());
  EXPECT_TRUE(second.is_cancelled());
}

TEST_F(AppStateStartUpTest, StoppingAllWorkCancelsEveryHandle) {
  start_up();
  const state::TaskHandle mirror_timer = *state_->mirror_syncs().timer();
  const state::TaskHandle push = state_->note_pushes().debounce("note");
  const state::TaskHandle tree_reload = state_->live_changes().schedule_reload(state::ListReload::tree);
  state_->stop_all_timers_and_tasks();
  EXPECT_TRUE(mirror_timer.is_cancelled() && push.is_cancelled() && tree_reload.is_cancelled());
  EXPECT_TRUE(state_->note_pushes().none_debounced());
  EXPECT_FALSE(state_->mirror_syncs().timer() || state_->live_changes().is_reload_pending(state::ListReload::tree));
}

}  // namespace
}  // namespace mw::test
