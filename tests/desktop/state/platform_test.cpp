/*
 * Checks the desktop state where it meets the system: reachability, waking from sleep, launch
 * arguments and the local preferences file. The lighter tests push events by hand through
 * FakeReachability. The wake tests start a private D-Bus daemon and a mock logind as child
 * processes, and QtReachability listens to them over that bus. Network and wake events pass
 * through the Qt event loop, so a test must run the loop before it checks them. Preferences are
 * written through one object and read back through a new one, which proves they reached the disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/state/local_preferences.hpp"
#include "desktop/state/network_monitor.hpp"
#include "desktop/state/qt_reachability.hpp"
#include "tests/desktop/state/fake_reachability.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/logind_sleep.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using state::AppState;
using state::PathStatus;
using Reachability = QNetworkInformation::Reachability;

// Unknown counts as satisfied, so a system that cannot tell is not treated as offline. Site is
// neither online nor plainly offline and maps to requiresConnection.
TEST(AppStatePlatformTest, OnlyAReachableInternetIsOnline) {
  const std::vector<std::pair<Reachability, PathStatus>> cases = {
      {Reachability::Online, PathStatus::satisfied},
      {Reachability::Unknown, PathStatus::satisfied},
      {Reachability::Site, PathStatus::requiresConnection},
      {Reachability::Local, PathStatus::unsatisfied},
      {Reachability::Disconnected, PathStatus::unsatisfied},
  };
  for (const auto& [reachability, status] : cases) {
    EXPECT_EQ(state::path_status_of(reachability), status) << static_cast<int>(reachability);
  }
}

TEST(AppStatePlatformTest, AWakeIsHandedOnAndLeavesTheReachabilityAlone) {
  FakeReachability source;
  int transitions = 0;
  int wakes = 0;
  // Held by pointer so that the test can destroy the monitor while its source lives on with a wake
  // still pending.
  auto monitor = std::make_unique<state::NetworkMonitor>(
      source, [&](bool, bool) { ++transitions; }, [&] { ++wakes; });
  source.deliver(PathStatus::unsatisfied);
  source.deliver_wake();
  // The monitor queues what its source delivers, so the callbacks run only once the event loop
  // turns.
  QCoreApplication::processEvents();
  EXPECT_EQ(wakes, 1);
  // The one transition is the move to unsatisfied; the wake added none.
  EXPECT_EQ(transitions, 1);
  EXPECT_FALSE(monitor->is_online());

  // One still queued as the monitor goes is dropped with it.
  source.deliver_wake();
  monitor.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(wakes, 1);
}

// Only the exact argument counts: neither a value attached to it nor the word without its dashes
// will do.
TEST(AppStatePlatformTest, ArgumentsAskForAnInterfaceTestLaunch) {
  EXPECT_TRUE(state::ui_testing_launch({"marblewick", "--uitesting"}));
  EXPECT_FALSE(state::ui_testing_launch({"marblewick"}));
  EXPECT_FALSE(state::ui_testing_launch({"marblewick", "--uitesting=1", "uitesting"}));
}

class AppStatePlatformStateTest : public StateHome {
 protected:
  // state_ belongs to the base class and would otherwise be destroyed after source_, which the
  // state may still point to. Resetting it here ends the state first.
  ~AppStatePlatformStateTest() override { state_.reset(); }

  // A new state over the same home stands in for the next launch of the program.
  [[nodiscard]] std::unique_ptr<AppState> another_state() { return std::make_unique<AppState>(test_options()); }

  FakeReachability source_;
};

TEST_F(AppStatePlatformStateTest, TheStateSignalsEveryWakeOfItsSource) {
  state_ = std::make_unique<AppState>([&] {
    auto options = test_options();
    // The state gets a plain pointer and source_ stays owned by the fixture, so it has to outlive
    // the state.
    options.reachability = &source_;
    return options;
  }());
  start_up();
  QSignalSpy woke(state_.get(), &AppState::machineWoke);
  source_.deliver_wake();
  ASSERT_TRUE(QTest::qWaitFor([&] { return woke.count() == 1; }, 30000));
  // Delivered only after the first signal was seen, so the two wakes cannot be counted as one.
  source_.deliver_wake();
  ASSERT_TRUE(QTest::qWaitFor([&] { return woke.count() == 2; }, 30000));
  EXPECT_TRUE(state_->is_online());
}

TEST_F(AppStatePlatformStateTest, AnInterfaceTestLaunchStartsNoRuntimeAndOpensNoNotebook) {
  state_.reset();
  auto options = test_options();
  // With testing switched off, uitesting is the only option left to hold the start-up back.
  options.testing = false;
  options.uitesting = true;
  state_ = std::make_unique<AppState>(options);
  EXPECT_FALSE(state::core_runtime_started());
  wait(state_->initialize());
  EXPECT_FALSE(state_->is_initialized());
  EXPECT_FALSE(state_->is_loading());
  EXPECT_FALSE(state_->error_message());
  EXPECT_FALSE(state_->root_directory());
  EXPECT_FALSE(fs::exists(config_dir())) << "a notebook was opened";
}

// Three launches in turn: one records the error, the next reads it back and clears it in its
// start-up, and the last finds it gone from the disk too.
TEST_F(AppStatePlatformStateTest, TheDaemonHandOverErrorOutlivesItsState) {
  const auto file = state::LocalPreferences::file_in(paths());
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, home() / ".config" / "marblewick" / "desktop.ini");

  state_->daemon().set_daemon_lifecycle_error("Background sync daemon did not reach running state after background.");
  state_.reset();
  EXPECT_TRUE(fs::exists(*file));
  // This state is a temporary and is gone by the end of the statement, before the next one is made
  // over the same home.
  EXPECT_EQ(another_state()->daemon().daemon_lifecycle_error(),
            "Background sync daemon did not reach running state after background.");

  // A start-up with no daemon service installed removes it, for good.
  state_ = another_state();
  start_up();
  EXPECT_FALSE(state_->daemon().daemon_lifecycle_error());
  state_.reset();
  EXPECT_FALSE(another_state()->daemon().daemon_lifecycle_error());
}

TEST(AppStatePlatformPreferencesTest, TheFileFollowsTheConfigurationHome) {
  TempDir home;
  // When both are given, the configuration home wins over .config under the home; the check for
  // .config further down proves nothing was written there.
  const platform::UserPaths moved{.home = home.path(), .xdg_config_home = home.path() / "xdg"};
  EXPECT_EQ(state::LocalPreferences::file_in(moved), home.path() / "xdg" / "marblewick" / "desktop.ini");
  {
    state::LocalPreferences preferences(moved);
    preferences.set_daemon_lifecycle_last_error("Failed to start background sync daemon on termination: refused");
  }
  EXPECT_EQ(state::LocalPreferences(moved).daemon_lifecycle_last_error(),
            "Failed to start background sync daemon on termination: refused");
  EXPECT_FALSE(fs::exists(home.path() / ".config"));

  // Without a home they last as long as the object.
  const platform::UserPaths nowhere{};
  EXPECT_FALSE(state::LocalPreferences::file_in(nowhere));
  state::LocalPreferences unsaved(nowhere);
  unsaved.set_daemon_lifecycle_last_error("lost at exit");
  EXPECT_EQ(unsaved.daemon_lifecycle_last_error(), "lost at exit");
  // Setting no value removes the entry, so it reads as absent and not as an empty text.
  unsaved.set_daemon_lifecycle_last_error(std::nullopt);
  EXPECT_FALSE(unsaved.daemon_lifecycle_last_error());
  EXPECT_FALSE(state::LocalPreferences(nowhere).daemon_lifecycle_last_error());
}

// A synced display mode reaches "showFileName" only when it differs from
// what is stored, so that a value from the cloud is not saved back to it.
TEST(AppStatePlatformPreferencesTest, ASyncedDisplayModeIsAppliedOnlyWhenItChangesTheChoice) {
  // Only "filename" turns the choice on; an absent mode or any other one turns it off. Alias over
  // a stored false is false over false, so nothing is written. With no key stored, even alias is
  // written, because an absent choice differs from both values, and "yes" counts as absent because
  // it is no boolean.
  struct Case {
    std::string what;
    std::optional<std::string> stored;  // the INI file's text, none for no key
    std::optional<std::string> mode;
    bool written;
    bool show_file_name;
  } const cases[] = {
      {"filename over true", "true", "filename", false, true},
      {"alias over true", "true", "alias", true, false},
      {"alias over false", "false", "alias", false, false},
      {"path is alias", "true", "path", true, false},
      {"an unknown mode is alias", "false", "columns", false, false},
      {"an absent mode over true", "true", std::nullopt, true, false},
      {"nothing stored, alias", std::nullopt, "alias", true, false},
      {"nothing stored, filename", std::nullopt, "filename", true, true},
      {"no boolean stored", "yes", "alias", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    const platform::UserPaths paths{.home = home.path()};
    if (c.stored) {
      const auto file = state::LocalPreferences::file_in(paths);
      fs::create_directories(file->parent_path());
      // Written as raw text, since a case may need a value that is no boolean.
      write_file(*file, "[General]\nshowFileName=" + *c.stored + "\n");
    }
    state::LocalPreferences preferences(paths);
    EXPECT_EQ(preferences.apply_note_display_mode(c.mode), c.written);
    EXPECT_EQ(preferences.show_file_name(), c.show_file_name);
    EXPECT_EQ(state::LocalPreferences(paths).show_file_name(), c.show_file_name) << "kept on disk";
  }
}

// A bus of the test's own with a mock logind on it (python-dbusmock's
// template), for the sleep signal.
class AppStatePlatformWakeTest : public ::testing::Test {
 protected:
  // The order matters: the bus must print its address before the mock or the test can connect to
  // it. A machine without the tools skips the tests instead of failing them.
  void SetUp() override {
    const auto dbus_daemon = program_on_path("dbus-daemon");
    if (!dbus_daemon) GTEST_SKIP() << "dbus-daemon is not installed";
    python_ = dbusmock_python();
    if (!python_) GTEST_SKIP() << "python3-dbusmock is not installed";

    // Without forking, the daemon stays this process's own child, so TearDown can end it by the
    // handle kept here.
    bus_ = spawn_child({dbus_daemon->string(), "--session", "--nofork", "--print-address"}, plain_env());
    address_ = read_line(bus_.out);
    ASSERT_FALSE(address_.empty()) << "dbus-daemon printed no address";
    // Sends this process's system bus lookups to the private bus for as long as the fixture lives.
    env_ = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", address_);

    auto env = plain_env();
    // plain_env carries nothing but PATH, so the mock has to be given the address itself; its
    // --system option then leads to the private bus.
    env["DBUS_SYSTEM_BUS_ADDRESS"] = address_;
    logind_ = spawn_child({python_->string(), "-m", "dbusmock", "--system", "--template", "logind"}, env);
    bus_connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(address_), QStringLiteral("marblewick-test-logind")));
    ASSERT_TRUE(bus_connection_->isConnected()) << bus_connection_->lastError().message().toStdString();
    // The mock starts in its own time. Owning the login1 name is the sign that it is on the bus
    // and can be asked to send signals.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bus_connection_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")); },
        30000))
        << "the mock logind never came up";
  }

  // Google Test runs this after a skipped SetUp as well, when some of the members were never
  // filled.
  void TearDown() override {
    // Qt closes a named connection only when the last object referring to it is gone, so the
    // handle goes before the disconnect. The mock is ended before the bus it is connected to.
    bus_connection_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("marblewick-test-logind"));
    end_child(logind_);
    end_child(bus_);
  }

  // logind's signal before (true) or after (false) a sleep.
  void emit_prepare_for_sleep(bool going_to_sleep) {
    // The helper returns an error text, empty on success. The qualifier is needed because this
    // method's own name hides the free function.
    EXPECT_EQ(test::emit_prepare_for_sleep(*bus_connection_, going_to_sleep), "");
  }

  static std::map<std::string, std::string> plain_env() {
    const char* path = std::getenv("PATH");
    return {{"PATH", path ? path : "/usr/bin:/bin"}};
  }

  // Debian's python3 has the package; another python3 first on PATH may not.
  static std::optional<fs::path> dbusmock_python() {
    std::vector<fs::path> candidates;
    if (auto on_path = program_on_path("python3")) candidates.push_back(*on_path);
    candidates.emplace_back("/usr/bin/python3");
    for (const auto& python : candidates) {
      auto probe = spawn_child({python.string(), "-c", "import dbusmock"}, plain_env());
      // Reading the output to its end before waiting keeps a child with much to print from
      // blocking on a full pipe.
      read_pipes(probe, [](bool, std::string_view) {});
      int status = 0;
      ::waitpid(probe.pid, &status, 0);
      // The exit code means something only after a normal exit, so that is asked first.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return python;
    }
    return std::nullopt;
  }

  // Reads byte by byte so that nothing past the line break is taken from the pipe. End of file or
  // an error ends the line too, and SetUp treats an empty result as a failed start.
  static std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  std::optional<fs::path> python_;
  SpawnedChild bus_;
  SpawnedChild logind_;
  std::string address_;
  std::unique_ptr<ScopedEnv> env_;
  std::unique_ptr<QDBusConnection> bus_connection_;
};

TEST_F(AppStatePlatformWakeTest, LogindsSignalAfterASleepIsAWake) {
  state::QtReachability source(QString::fromStdString(address_));
  std::vector<PathStatus> paths;
  int wakes = 0;
  source.start([&](PathStatus status) { paths.push_back(status); }, [&] { ++wakes; });
  ASSERT_TRUE(source.watches_wakes());
  // The present path comes at once, whatever this machine's network is.
  EXPECT_EQ(paths.size(), 1U);

  // logind sends the same signal twice around a sleep, with true before it and false after it;
  // only the second may count.
  emit_prepare_for_sleep(true);
  emit_prepare_for_sleep(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return wakes == 1; }, 30000));
  // The signal before the sleep was no wake.
  QTest::qWait(200);
  EXPECT_EQ(wakes, 1);

  source.stop();
  emit_prepare_for_sleep(false);
  // That nothing happens can be shown only by giving a late signal time to arrive while the event
  // loop runs.
  QTest::qWait(200);
  EXPECT_EQ(wakes, 1);
}

TEST_F(AppStatePlatformWakeTest, TheStateHearsAWakeThroughTheRealSource) {
  TempDir home;
  // Declared before the state, so it is destroyed after the state that points to it.
  state::QtReachability source(QString::fromStdString(address_));
  AppState state({.paths = platform::UserPaths::at_home(home.path()), .reachability = &source, .testing = true});
  // Only the monitor, as the start-up starts it.
  state.start_network_monitor();
  QSignalSpy woke(&state, &AppState::machineWoke);
  emit_prepare_for_sleep(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return woke.count() == 1; }, 30000));
}

TEST(AppStatePlatformNoBusTest, WithoutASystemBusTheSourceStillReportsAPath) {
  TempDir dir;
  // Nothing listens at this path in a new temporary folder, so the connection fails, while the
  // network path must still be reported once.
  state::QtReachability source(QString::fromStdString("unix:path=" + (dir.path() / "no-bus").string()));
  std::vector<PathStatus> paths;
  source.start([&](PathStatus status) { paths.push_back(status); }, [] { ADD_FAILURE() << "a wake without a bus"; });
  EXPECT_FALSE(source.watches_wakes());
  EXPECT_EQ(paths.size(), 1U);
  source.stop();
}

}  // namespace
}  // namespace mw::test
