// The sync daemon's free functions over a service manager kept in memory and
// a temporary home, and once over this user's own parts with the
// environment pointed at a temporary home.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/service.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/daemon_service.hpp"
#include "core/ffi/marblewick_core.h"
#include "core/ffi/records.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/memory_service_manager.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
namespace bodies = ffi::bodies;

fs::path executable_script(const fs::path& path) {
  fs::create_directories(path.parent_path());
  write_file(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

bool has_error(const ffi::FfiDaemonServiceStatus& status, const std::string& error) {
  return std::ranges::find(status.validation_errors, error) != status.validation_errors.end();
}

class FfiDaemonService : public BoundaryTest {
 protected:
  FfiDaemonService() { ffi::use_daemon_service_parts(&parts_); }
  ~FfiDaemonService() override { ffi::use_daemon_service_parts(nullptr); }

  [[nodiscard]] fs::path unit_file() const { return dir_ / "home/.config/systemd/user/com.marblewick.daemon.service"; }
  [[nodiscard]] fs::path pid_file() const { return dir_ / "home/.marblewick/daemon.pid"; }
  [[nodiscard]] fs::path log_file() const { return dir_ / "home/.marblewick/daemon.log"; }

  [[nodiscard]] static std::string failure(const std::expected<void, ffi::FfiError>& done) {
    return done ? "ok" : done.error().debug();
  }

  const fs::path daemon_ = executable_script(dir_ / "bin/marblewick-daemon");
  MemoryServiceManager manager_{true};
  ffi::DaemonServiceParts parts_{.manager = manager_,
                                 .paths = paths_,
                                 .sources = {.override_value = daemon_.string(),
                                             .current_executable = std::unexpected(Error::io("not consulted")),
                                             .working_directory = dir_.path()}};
};

TEST_F(FfiDaemonService, InstalledCheckedAndRemoved) {
  EXPECT_FALSE(bodies::daemon_service_is_installed());
  EXPECT_EQ(bodies::daemon_get_status(), ffi::FfiDaemonServiceStatus{});

  ASSERT_EQ(failure(bodies::daemon_service_install()), "ok");
  EXPECT_TRUE(bodies::daemon_service_is_installed());
  EXPECT_TRUE(fs::exists(unit_file()));
  EXPECT_EQ(bodies::daemon_get_status(), (ffi::FfiDaemonServiceStatus{.service_installed = true,
                                                                      .daemon_running = false,
                                                                      .configured_binary_path = daemon_.string(),
                                                                      .validation_errors = {}}));
  const auto repaired = bodies::daemon_service_repair_if_needed();
  ASSERT_TRUE(repaired) << repaired.error().debug();
  EXPECT_FALSE(*repaired) << "a valid unit is left alone";
  EXPECT_EQ(manager_.started(), std::nullopt);

  ASSERT_EQ(failure(bodies::daemon_service_uninstall()), "ok");
  EXPECT_FALSE(bodies::daemon_service_is_installed());
  EXPECT_FALSE(fs::exists(unit_file()));
  EXPECT_EQ(bodies::daemon_get_status(), ffi::FfiDaemonServiceStatus{});
}

TEST_F(FfiDaemonService, ADamagedUnitIsReportedAndRepaired) {
  const fs::path other = executable_script(dir_ / "bin/other");
  const std::string output = "append:" + log_file().string();
  const std::string logs = "StandardOutput=" + output + "\nStandardError=" + output + "\n";
  struct Case {
    std::string what;
    std::string unit;
    std::optional<std::string> configured;
    std::string error;
  } const cases[] = {
      {"no --serve", "[Service]\nExecStart=" + daemon_.string() + "\n" + logs, daemon_.string(),
       "ExecStart is missing required '--serve' argument"},
      {"another executable", "[Service]\nExecStart=" + other.string() + " --serve\n" + logs, other.string(),
       "daemon binary path mismatch: expected '" + daemon_.string() + "', found '" + other.string() + "'"},
      {"no ExecStart", "[Service]\n" + logs, std::nullopt, "ExecStart[0] (daemon binary path) is missing"},
      {"output elsewhere", "[Service]\nExecStart=" + daemon_.string() + " --serve\nStandardError=" + output + "\n",
       daemon_.string(), "StandardOutput mismatch: expected '" + output + "', found ''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(failure(bodies::daemon_service_install()), "ok");
    write_file(unit_file(), c.unit);

    const ffi::FfiDaemonServiceStatus damaged = bodies::daemon_get_status();
    EXPECT_TRUE(damaged.service_installed);
    EXPECT_EQ(damaged.configured_binary_path, c.configured);
    EXPECT_TRUE(has_error(damaged, c.error)) << testing::PrintToString(damaged.validation_errors);

    const auto repaired = bodies::daemon_service_repair_if_needed();
    ASSERT_TRUE(repaired) << repaired.error().debug();
    EXPECT_TRUE(*repaired);
    EXPECT_EQ(bodies::daemon_get_status().validation_errors, std::vector<std::string>{});
    EXPECT_EQ(manager_.started(), "com.marblewick.daemon");
    ASSERT_EQ(failure(bodies::daemon_service_uninstall()), "ok");
  }
}

TEST_F(FfiDaemonService, StartRepairsAnInvalidUnitFirst) {
  ASSERT_EQ(failure(bodies::daemon_service_install()), "ok");
  const std::string valid = read_file(unit_file());
  ASSERT_EQ(failure(bodies::daemon_start()), "ok");
  EXPECT_EQ(manager_.started(), "com.marblewick.daemon");
  EXPECT_EQ(read_file(unit_file()), valid);

  write_file(unit_file(), "[Service]\nExecStart=" + daemon_.string() + "\n");
  LogCapture log;
  ASSERT_EQ(failure(bodies::daemon_start()), "ok");
  EXPECT_EQ(read_file(unit_file()), valid);
  const auto lines = log.lines();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.starts_with("warning Daemon service validation failed, attempting self-heal repair");
  })) << testing::PrintToString(lines);
  EXPECT_TRUE(std::ranges::find(lines, "info Started daemon via systemctl") != lines.end());
}

TEST_F(FfiDaemonService, StartFailures) {
  // Without a unit there is nothing to start.
  auto started = bodies::daemon_start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), (ffi::FfiError{ffi::FfiErrorKind::DaemonError,
                                            "daemon error: daemon service not installed - call install() first"}));

  // A step of the repair that fails says it was the repair.
  ASSERT_EQ(failure(bodies::daemon_service_install()), "ok");
  write_file(unit_file(), "[Service]\nExecStart=" + daemon_.string() + "\n");
  manager_.fail_next("install", "systemctl enable failed with exit code: Some(1)");
  started = bodies::daemon_start();
  ASSERT_FALSE(started);
  EXPECT_EQ(
      started.error(),
      (ffi::FfiError{ffi::FfiErrorKind::DaemonError,
                     "daemon error: daemon service repair failed: systemctl enable failed with exit code: Some(1)"}));

  // The start itself failing is the manager's error as it is.
  ASSERT_EQ(failure(bodies::daemon_service_install()), "ok");
  manager_.fail_next("start", "systemctl start failed with exit code: Some(5)");
  EXPECT_EQ(failure(bodies::daemon_start()),
            R"e(DaemonError { message: "daemon error: systemctl start failed with exit code: Some(5)" })e");
}

TEST_F(FfiDaemonService, InstallAndUninstallFailuresCarryTheCoresMessage) {
  manager_.fail_next("install", "failed to write systemd unit: No space left on device");
  EXPECT_EQ(failure(bodies::daemon_service_install()),
            R"e(DaemonError { message: "daemon error: failed to write systemd unit: No space left on device" })e");
  EXPECT_FALSE(bodies::daemon_service_is_installed());

  ASSERT_EQ(failure(bodies::daemon_service_install()), "ok");
  manager_.fail_next("uninstall", "failed to remove systemd unit: Permission denied");
  EXPECT_EQ(failure(bodies::daemon_service_uninstall()),
            R"e(DaemonError { message: "daemon error: failed to remove systemd unit: Permission denied" })e");
  EXPECT_TRUE(bodies::daemon_service_is_installed());

  const fs::path missing = dir_ / "bin/gone";
  const ffi::DaemonServiceParts no_binary{
      .manager = manager_,
      .paths = paths_,
      .sources = {.override_value = missing.string(), .current_executable = daemon_, .working_directory = dir_.path()}};
  ffi::use_daemon_service_parts(&no_binary);
  EXPECT_EQ(failure(bodies::daemon_service_install()),
            "DaemonError { message: \"daemon error: daemon binary from override via MARBLEWICK_DAEMON_BINARY not "
            "found at " +
                missing.string() + "\" }");
  ffi::use_daemon_service_parts(&parts_);
}

TEST_F(FfiDaemonService, RunningAndStopping) {
  // Nothing runs: no pid file, then one a dead daemon left behind.
  EXPECT_FALSE(bodies::daemon_is_running());
  EXPECT_EQ(failure(bodies::daemon_stop()), "ok");
  fs::create_directories(pid_file().parent_path());
  write_file(pid_file(), "4711\n");
  EXPECT_FALSE(bodies::daemon_is_running());
  EXPECT_EQ(failure(bodies::daemon_stop()), "ok");

  HolderProcess daemon({MW_PID_HOLDER, pid_file().string(), "cooperative"});
  EXPECT_TRUE(bodies::daemon_is_running());
  EXPECT_TRUE(bodies::daemon_get_status().daemon_running);
  ASSERT_EQ(failure(bodies::daemon_stop()), "ok");
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_FALSE(bodies::daemon_is_running());
  const auto ended = daemon.reap(std::chrono::seconds(10));
  ASSERT_TRUE(ended) << "the daemon did not end";
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
}

TEST_F(FfiDaemonService, ThroughTheCEntries) {
  Finished installed = free_call(mw_daemon_service_is_installed);
  ASSERT_EQ(installed.code, 0);
  EXPECT_EQ(installed.number, 0);
  ASSERT_EQ(free_call(mw_daemon_service_install).code, 0);
  installed = free_call(mw_daemon_service_is_installed);
  EXPECT_EQ(installed.number, 1);

  write_file(unit_file(), "[Service]\nExecStart=" + daemon_.string() + "\n");
  const Finished status = free_call(mw_daemon_get_status);
  ASSERT_EQ(status.code, 0) << status.bytes;
  const ffi::FfiDaemonServiceStatus damaged = status.value<ffi::FfiDaemonServiceStatus>();
  EXPECT_TRUE(damaged.service_installed);
  EXPECT_FALSE(damaged.daemon_running);
  EXPECT_EQ(damaged.configured_binary_path, daemon_.string());
  EXPECT_TRUE(has_error(damaged, "ExecStart is missing required '--serve' argument"));
  // Flags, the optional path, then the counted errors.
  const std::string path = daemon_.string();
  std::string expected{'\x01', '\x00', '\x01'};
  expected += ffi::whole_bytes(std::vector<std::string>{path}).substr(4);
  expected += ffi::whole_bytes(damaged.validation_errors);
  EXPECT_EQ(status.bytes, expected);

  const Finished repaired = free_call(mw_daemon_service_repair_if_needed);
  ASSERT_EQ(repaired.code, 0) << repaired.bytes;
  EXPECT_EQ(repaired.number, 1);

  manager_.fail_next("start", "systemctl start failed with exit code: Some(5)");
  expect_failure(free_call(mw_daemon_start), ffi::FfiErrorKind::DaemonError,
                 "daemon error: systemctl start failed with exit code: Some(5)");
  ASSERT_EQ(free_call(mw_daemon_stop).code, 0);
  ASSERT_EQ(free_call(mw_daemon_service_uninstall).code, 0);
  EXPECT_EQ(free_call(mw_daemon_is_running).number, 0);
}

TEST_F(FfiDaemonService, ByDefaultTheUsersOwnPathsAndExecutable) {
  // Only calls that never run systemctl: the unit is read, not driven.
  ffi::use_daemon_service_parts(nullptr);
  const fs::path home = dir_ / "user";
  ScopedEnv home_env("HOME", home.string());
  ScopedEnv config_env("MARBLEWICK_CONFIG_DIR", std::nullopt);
  ScopedEnv xdg_env("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv binary_env("MARBLEWICK_DAEMON_BINARY", daemon_.string());

  EXPECT_FALSE(bodies::daemon_service_is_installed());
  const fs::path unit = home / ".config/systemd/user/com.marblewick.daemon.service";
  fs::create_directories(unit.parent_path());
  const auto text = daemon::unit_file_text(daemon_, home / ".marblewick/daemon.log");
  ASSERT_TRUE(text) << text.error().display();
  write_file(unit, *text);

  EXPECT_TRUE(bodies::daemon_service_is_installed());
  EXPECT_EQ(bodies::daemon_get_status(), (ffi::FfiDaemonServiceStatus{.service_installed = true,
                                                                      .daemon_running = false,
                                                                      .configured_binary_path = daemon_.string(),
                                                                      .validation_errors = {}}));
  EXPECT_FALSE(bodies::daemon_is_running());
}

}  // namespace
}  // namespace mw::test
