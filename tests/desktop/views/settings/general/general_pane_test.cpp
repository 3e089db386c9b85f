// The General pane over the application state and the real core in a
// temporary home: the daemon's service driven through systemctl (a fake
// script that records its words), run the way systemd would run it, with a
// small test daemon named by MARBLEWICK_DAEMON_BINARY; the editor's
// preferences in a settings file of the home.

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/service.hpp"
#include "core/ffi/daemon_service.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/settings/general/autosave_duration.hpp"
#include "desktop/views/settings/general/general_pane_controller.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/settings/general/service_host.hpp"
#include "tests/support/fake_systemctl.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::views::settings {
namespace general_pane_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A failed restart puts this one text in three places: the alert, the status line and the daemon
// state's lifecycle error. The restart test compares each with this string.
constexpr const char* restart_failure =
    "Failed to restart background sync: Daemon did not reach running state after restart.";

// Returns the path it was given, so a member can be initialised with the finished script. The
// permissions replace what the file had: the owner gets read, write and execute, without which the
// script could not be started, and group and others get nothing.
fs::path executable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  test::write_file(path, text);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Counts the lines that hold the part anywhere, so a fragment such as "enable --now" matches a
// longer recorded command. A line counts once, however often the part occurs in it.
std::size_t count_with(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

// The test daemon: holds its pid file locked, as the real one does, until
// killed. The other one ends at once and so never runs.
std::string running_daemon(const fs::path& pid_file) {
  // Descriptor 9 is opened for appending, so a second instance waiting for the lock does not wipe
  // the pid already written. The pid goes in after the lock is held. The last exec keeps both the
  // process id and the open descriptor, so the sleep is the process the file names and the lock
  // lasts until it dies, after 120 seconds at the latest. The path stands in single quotes and
  // must contain none itself.
  return "#!/bin/sh\nmkdir -p '" + pid_file.parent_path().string() + "'\nexec 9>>'" + pid_file.string() +
         "'\nflock -x 9 || exit 1\necho $$ > '" + pid_file.string() + "'\nexec sleep 120\n";
}
// Ends with success and never touches the pid file: what is missing afterwards is a running
// daemon, not a good exit status.
constexpr const char* never_running_daemon = "#!/bin/sh\nexit 0\n";

class GeneralPaneTest : public test::StartedStateHome {
 protected:
  // The members are built before this body runs, so the registered pointer leads to complete
  // parts. From here on, service calls reach host_ instead of the base fixture's manager.
  GeneralPaneTest() { ffi::use_daemon_service_parts(&pane_parts_); }
  ~GeneralPaneTest() override {
    // The daemon is stopped first so that no sleeping process outlives its test. The base
    // fixture's parts go back in before pane_parts_ is destroyed, which happens after this body;
    // otherwise the registered pointer would dangle.
    host_.stop();
    ffi::use_daemon_service_parts(&daemon_parts_);
  }

  // The daemon MARBLEWICK_DAEMON_BINARY names runs as `text` from now on.
  void daemon_is(const std::string& text) { executable(daemon_binary_, text); }

  // A second call stands for opening the pane again: the controller is new, while the daemon state
  // and the settings store are shared. That is how the tests tell what is remembered from what
  // belongs to one controller, such as the alert.
  std::unique_ptr<GeneralPaneController> pane(bool foreground_mode = false) {
    return std::make_unique<GeneralPaneController>(GeneralPaneParts{
        .daemon = state_->daemon(), .store = &store_, .foreground_mode = foreground_mode, .timers = timers_});
  }
  // The pane's appearance work, to its end.
  static void open(GeneralPaneController& controller) {
    // The spy must exist before appear(), or a signal sent during that call would be missed. The
    // wait turns the event loop and returns as soon as the signal comes; 30 seconds is the limit,
    // not the delay. A failed assertion leaves this helper, not the test that called it.
    QSignalSpy refreshed(&controller, &GeneralPaneController::statusRefreshed);
    controller.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.count() > 0; }, 30000)) << "no status arrived";
  }
  // Looks at a flag, not a signal, so it returns at once when nothing is under way. Start the
  // operation before calling it.
  static void settle(GeneralPaneController& controller) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.is_operation_in_progress(); }, 30000))
        << "the operation did not end";
  }

  // Installs without a pane, so a test can open one over an existing unit. It uses the registered
  // parts, so its systemctl calls are recorded too; tests that count calls take their baseline
  // afterwards.
  void install_directly() {
    const auto installed = bridge::daemon_service_install();
    ASSERT_TRUE(installed) << installed.error().description();
  }

  [[nodiscard]] fs::path unit_file() const { return *daemon::unit_file_path(paths()); }
  [[nodiscard]] fs::path pid_file() const { return *daemon::pid_file_path(paths()); }

  // The order of these members matters, since they are initialised from top to bottom. The script
  // exists before the variable names it, the variable is set before pane_parts_ takes its sources
  // from the process, and host_ needs systemd_, which needs runner_ and systemctl_.
  const fs::path daemon_binary_ =
      executable(home() / "bin/test-daemon", running_daemon(*daemon::pid_file_path(paths())));
  test::ScopedEnv binary_env_{std::string(daemon::daemon_binary_variable), daemon_binary_.string()};
  test::FakeSystemctl systemctl_;
  platform::SystemProcessRunner runner_;
  platform::SystemdUserServiceManager systemd_{runner_, systemctl_.environment()};
  // Stands between the panes and systemd_. Because pane_parts_ refers to this host, a test can put
  // another manager behind it with use() and leave the parts alone.
  test::ServiceHost host_{systemd_, *daemon::pid_file_path(paths())};
  ffi::DaemonServiceParts pane_parts_{
      .manager = host_, .paths = paths(), .sources = daemon::DaemonBinarySources::from_process()};
  kit::QtViewTimers timers_;
  // An explicit file in the temporary home keeps the tests away from the settings of whoever runs
  // them.
  QSettings store_{QString::fromStdString((home() / "settings/desktop.ini").string()), QSettings::IniFormat};
};

TEST_F(GeneralPaneTest, SwitchingOnWritesTheUnitAndStartsTheDaemonAndSwitchingOffRemovesIt) {
  auto controller = pane();
  open(*controller);
  EXPECT_FALSE(controller->background_sync_enabled());
  EXPECT_EQ(controller->status_kind(), "");
  EXPECT_EQ(controller->daemon_binary_text(), "");

  controller->userToggledBackgroundSync(true);
  // Checked before the event loop turns: the flag goes up within the toggle call itself, which is
  // what lets the next flip be refused.
  EXPECT_TRUE(controller->is_operation_in_progress());
  EXPECT_EQ(controller->status_text(), "Updating...");
  // A second flip while the first runs is refused.
  controller->userToggledBackgroundSync(false);
  settle(*controller);

  // The unit still being there, with a single enable below, also shows that the refused flip was
  // dropped and not queued until the first had ended.
  ASSERT_TRUE(fs::exists(unit_file()));
  const auto values = daemon::parse_unit_file(test::read_file(unit_file()));
  EXPECT_EQ(values.exec_start, (std::vector<std::string>{daemon_binary_.string(), "--serve"}));
  EXPECT_EQ(count_with(systemctl_.calls(), "--user --quiet enable --now com.marblewick.daemon.service"), 1U);
  // Asked of the pid file rather than the controller, so the pane's own report is checked against
  // the process.
  EXPECT_TRUE(daemon::is_running(pid_file()));
  EXPECT_TRUE(controller->background_sync_enabled());
  EXPECT_TRUE(controller->is_daemon_running());
  EXPECT_EQ(controller->status_kind(), "running");
  EXPECT_EQ(controller->status_text(), "Background sync is running");
  EXPECT_EQ(controller->daemon_binary_text(), QString::fromStdString("Daemon binary: " + daemon_binary_.string()));
  EXPECT_FALSE(controller->show_error_alert());

  // A removal clears a lifecycle failure recorded earlier.
  state_->daemon().set_daemon_lifecycle_error("Failed to start background sync daemon on quit: gone");
  controller->userToggledBackgroundSync(false);
  settle(*controller);
  EXPECT_FALSE(fs::exists(unit_file()));
  EXPECT_FALSE(daemon::is_running(pid_file()));
  EXPECT_FALSE(controller->background_sync_enabled());
  EXPECT_EQ(controller->status_kind(), "");
  EXPECT_EQ(state_->daemon().daemon_lifecycle_error(), std::nullopt);
  EXPECT_EQ(controller->daemon_lifecycle_error(), "");
}

TEST_F(GeneralPaneTest, ARestartWhoseDaemonNeverRunsFailsAfterFiveSecondsWhileTheGuiThreadRuns) {
  // Replaces the script before the install, because installing also starts it. The path stays the
  // same, so the unit is valid and just the process is missing, which gives "stopped" and not an
  // error.
  daemon_is(never_running_daemon);
  install_directly();
  auto controller = pane();
  open(*controller);
  ASSERT_EQ(controller->status_kind(), "stopped");
  EXPECT_EQ(controller->status_text(), "Enabled but not running");
  ASSERT_TRUE(controller->show_restart_button());

  int ticks_while_waiting = 0;
  QTimer watchdog;
  watchdog.setInterval(100);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    // Ticks arrive only while the event loop turns. At one per 100 ms, five seconds allow about
    // 50; asking for 30 leaves room for a slow machine, while a wait that blocked the GUI thread
    // would give almost none.
    if (controller->is_operation_in_progress()) ++ticks_while_waiting;
  });
  watchdog.start();
  const auto calls_before = systemctl_.calls().size();
  const auto started = std::chrono::steady_clock::now();
  controller->restartBackgroundSync();
  EXPECT_TRUE(controller->is_operation_in_progress());
  EXPECT_FALSE(controller->show_restart_button());
  settle(*controller);
  const auto took = std::chrono::steady_clock::now() - started;

  // The wait is the full five seconds, and the GUI thread ran throughout.
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 8s);
  EXPECT_GE(ticks_while_waiting, 30);
  // The install has already recorded calls, so just those after calls_before are counted. One
  // start means the restart did not try again during its wait.
  const auto calls = systemctl_.calls();
  EXPECT_EQ(count_with({calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end()},
                       "--user start com.marblewick.daemon.service"),
            1U);
  EXPECT_TRUE(controller->show_error_alert());
  EXPECT_EQ(controller->alert_message(), restart_failure);
  EXPECT_EQ(controller->status_kind(), "error");
  EXPECT_EQ(controller->status_text(), restart_failure);
  EXPECT_EQ(state_->daemon().daemon_lifecycle_error(), std::optional<std::string>(restart_failure));

  // It stays in the status line the next time the pane opens.
  auto next = pane();
  open(*next);
  EXPECT_EQ(next->status_text(), restart_failure);
  EXPECT_FALSE(next->show_error_alert());
}

TEST_F(GeneralPaneTest, InForegroundModeNoRestartIsOffered) {
  daemon_is(never_running_daemon);
  install_directly();
  auto controller = pane(/*foreground_mode=*/true);
  open(*controller);
  EXPECT_EQ(controller->status_kind(), "stopped");
  EXPECT_EQ(controller->status_text(), "Managed by foreground mode (stopped while app is active)");
  EXPECT_FALSE(controller->show_restart_button());

  const auto calls_before = systemctl_.calls().size();
  // Called although the button is hidden: the method itself must refuse, without raising the flag
  // or reaching systemctl.
  controller->restartBackgroundSync();
  EXPECT_FALSE(controller->is_operation_in_progress());
  EXPECT_EQ(systemctl_.calls().size(), calls_before);
}

TEST_F(GeneralPaneTest, OpeningOverAValidUnitWritesNothing) {
  install_directly();
  const std::string unit = test::read_file(unit_file());
  // The text alone would not reveal a rewrite with the same contents; the time of the last write
  // does.
  const auto written_at = fs::last_write_time(unit_file());
  const auto calls_before = systemctl_.calls();

  auto controller = pane();
  open(*controller);
  EXPECT_EQ(systemctl_.calls(), calls_before);
  EXPECT_EQ(test::read_file(unit_file()), unit);
  EXPECT_EQ(fs::last_write_time(unit_file()), written_at);
  EXPECT_TRUE(controller->background_sync_enabled());
  EXPECT_EQ(controller->status_text(), "Background sync is running");
  EXPECT_EQ(controller->repair_notice().toStdString(), "");
}

TEST_F(GeneralPaneTest, OpeningOverAnInvalidUnitRepairsItOnceAndNamesTheProblem) {
  install_directly();
  const std::string valid = test::read_file(unit_file());
  // With the daemon stopped here, "running" at the end can come only from the start that the
  // repair makes.
  host_.stop();
  // The unit as written, but for its daemon's --serve.
  std::string damaged = valid;
  // The leading space is part of the match, so the line loses the argument and its separator and
  // nothing else. The assertion guards the erase against a position that was not found.
  const auto serve = damaged.find(" --serve");
  ASSERT_NE(serve, std::string::npos) << valid;
  damaged.erase(serve, std::string(" --serve").size());
  test::write_file(unit_file(), damaged);
  const auto calls_before = systemctl_.calls().size();

  auto controller = pane();
  open(*controller);
  EXPECT_EQ(test::read_file(unit_file()), valid);
  auto calls = systemctl_.calls();
  const std::vector<std::string> repair_calls(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end());
  EXPECT_EQ(count_with(repair_calls, "enable --now"), 1U) << testing::PrintToString(repair_calls);
  // The notice keeps what was wrong, while the list of validation errors below holds what is still
  // wrong, and so is empty after a repair that worked.
  EXPECT_EQ(controller->repair_notice().toStdString(),
            "Repaired the background sync service: ExecStart is missing required '--serve' argument");
  EXPECT_TRUE(controller->daemon_validation_errors().isEmpty());
  EXPECT_EQ(controller->status_text(), "Background sync is running");
  EXPECT_EQ(state_->daemon().daemon_lifecycle_error(), std::nullopt);

  // Mended once: the next opening finds nothing to do.
  const auto calls_after = systemctl_.calls();
  auto next = pane();
  open(*next);
  EXPECT_EQ(systemctl_.calls(), calls_after);
  EXPECT_EQ(next->repair_notice().toStdString(), "");
}

TEST_F(GeneralPaneTest, FailuresOfTheServiceManager) {
  // This environment makes the fake fail on enable, the command that both an install and a repair
  // depend on.
  platform::SystemdUserServiceManager failing{runner_, systemctl_.environment("enable", "1")};
  host_.use(failing);

  // An install that fails: the alert, the switch back off, no lifecycle
  // failure recorded.
  auto controller = pane();
  open(*controller);
  controller->userToggledBackgroundSync(true);
  settle(*controller);
  // The switch shows what is installed, not what was asked for.
  EXPECT_FALSE(controller->background_sync_enabled());
  EXPECT_TRUE(controller->show_error_alert());
  EXPECT_FALSE(controller->alert_message().isEmpty());
  EXPECT_FALSE(controller->alert_message().contains("exit code")) << "the system's text is the log's";
  EXPECT_EQ(state_->daemon().daemon_lifecycle_error(), std::nullopt);
  controller->dismissErrorAlert();
  EXPECT_FALSE(controller->show_error_alert());

  // A repair that fails is recorded and shown in the status line only.
  host_.use(systemd_);
  // The working manager is back for this step because the repair needs an installed unit to start
  // from; the failing one returns once the unit has been damaged.
  install_directly();
  host_.stop();
  test::write_file(unit_file(), "[Service]\nExecStart=" + daemon_binary_.string() + "\n");
  host_.use(failing);
  auto next = pane();
  open(*next);
  const auto recorded = state_->daemon().daemon_lifecycle_error();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_TRUE(recorded->starts_with("Background sync repair failed: ")) << *recorded;
  // No alert here, unlike the failed install above: the user asked for that one, while the repair
  // ran by itself on opening.
  EXPECT_FALSE(next->show_error_alert());
  EXPECT_EQ(next->status_kind(), "error");
  // The unit's own problem, when the failed repair left one, comes first.
  EXPECT_TRUE(next->status_text().startsWith("Service invalid: ") ||
              next->status_text() == QString::fromStdString(*recorded))
      << next->status_text().toStdString();
}

TEST_F(GeneralPaneTest, TheSwitchesAndThePickerWriteTheSettingsStore) {
  auto controller = pane();
  QSignalSpy changes(controller.get(), &GeneralPaneController::preferencesChanged);
  // Nothing stored: the defaults.
  EXPECT_TRUE(controller->autosave_enabled());
  EXPECT_EQ(controller->autosave_duration(), 90);
  EXPECT_EQ(controller->autosave_duration_index(), 2);
  EXPECT_TRUE(controller->show_menu_bar_icon());
  EXPECT_TRUE(controller->default_raw_source_mode());

  controller->set_autosave_duration(30);
  controller->set_autosave_duration(45);  // not offered
  controller->set_autosave_enabled(false);
  controller->set_default_raw_source_mode(false);
  controller->set_show_menu_bar_icon(false);
  // Five setters were called, but 45 is not among the offered delays, so it is neither stored nor
  // signalled.
  EXPECT_EQ(changes.count(), 4);

  // Read back from the file, as the editor and a later run read it.
  QSettings reread(store_.fileName(), QSettings::IniFormat);
  // Compared as variants on purpose: a missing key reads as an invalid variant, which is not equal
  // to false, whereas toBool() would turn it into false and hide the loss.
  EXPECT_EQ(reread.value("autosaveEnabled"), QVariant(false));
  EXPECT_EQ(reread.value("autosaveDuration").toInt(), 30);
  EXPECT_EQ(reread.value("defaultRawSourceMode"), QVariant(false));
  EXPECT_EQ(reread.value("showMenuBarIcon"), QVariant(false));

  // Auto-save off keeps the delay for when it comes back on.
  controller->set_autosave_enabled(true);
  EXPECT_EQ(controller->autosave_duration(), 30);
  EXPECT_EQ(controller->autosave_duration_index(), 0);
  controller->set_autosave_duration(120);
  QSettings again(store_.fileName(), QSettings::IniFormat);
  EXPECT_EQ(again.value("autosaveDuration").toInt(), 120);
  EXPECT_EQ(again.value("autosaveEnabled"), QVariant(true));
  EXPECT_EQ(controller->autosave_duration_index(), 3);
}

TEST(AutosaveDurationTest, RawValuesNamesAndUnknownNumbers) {
  struct Case {
    AutosaveDuration duration;
    int seconds;
    std::string_view label;
  } const cases[] = {
      {AutosaveDuration::thirtySeconds, 30, "30 seconds"},
      {AutosaveDuration::sixtySeconds, 60, "1 minute"},
      {AutosaveDuration::ninetySeconds, 90, "90 seconds"},
      {AutosaveDuration::twoMinutes, 120, "2 minutes"},
  };
  // Keeps the loop within both arrays, and fails when a duration is added without a row here.
  ASSERT_EQ(all_autosave_durations.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    EXPECT_EQ(all_autosave_durations[i], c.duration) << "the picker's order";
    EXPECT_EQ(autosave_duration_raw_value(c.duration), c.seconds);
    EXPECT_EQ(autosave_duration_label(c.duration), c.label);
    EXPECT_EQ(autosave_duration_from_raw_value(c.seconds), c.duration);
  }
  // The last number is 2^32 + 30: cut down to 32 bits it would become 30 and pass for thirty
  // seconds, so the range must be checked at full width. The others are a value between two
  // choices, zero, a negated choice and a near miss.
  for (const long long other : {45LL, 0LL, -30LL, 31LL, 4294967326LL}) {
    EXPECT_EQ(autosave_duration_from_raw_value(other), std::nullopt) << other;
  }
  EXPECT_EQ(default_autosave_duration, AutosaveDuration::ninetySeconds);
}

}  // namespace general_pane_tests
}  // namespace mw::views::settings
