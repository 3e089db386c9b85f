// The daemon installed as a real systemd user service, run by a user
// manager of the test's own (HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR all
// temporary): systemctl reaches that manager through its private socket in
// the temporary runtime directory, so a real user manager on the machine,
// and the user's own units of the same name, are never touched. Where no
// such manager can start (no systemd, or a machine not booted with it) the
// test is skipped and says why.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/daemon/service.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "tests/cli/child_process.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `systemd --user` in a temporary world; stopped with the test.
class PrivateUserManager {
 public:
  explicit PrivateUserManager(const TempDir& home) : home_(home) {
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all);
    std::string program;
    for (const char* candidate : {"/usr/lib/systemd/systemd", "/lib/systemd/systemd"}) {
      if (::access(candidate, X_OK) == 0) program = candidate;
    }
    if (program.empty()) {
      why_not_ = "no systemd executable on this machine";
      return;
    }
    const auto wanted = environment();
    std::map<std::string, std::string> env(wanted.begin(), wanted.end());
    env["PATH"] = "/usr/bin:/bin";
    child_ = spawn_child({program, "--user"}, env);
    reader_ = std::thread([this] {
      read_pipes(child_, [this](bool, std::string_view piece) {
        std::lock_guard lock(mutex_);
        output_ += piece;
      });
    });
    const bool ready = eventually([&] { return fs::exists(runtime() / "systemd/private") || ended(); }, 10s);
    if (ended()) {
      std::lock_guard lock(mutex_);
      why_not_ = "systemd --user could not start here (exit status " + std::to_string(exit_status_) + ")" +
                 (output_.empty() ? "" : ": " + output_);
    } else if (!ready) {
      why_not_ = "systemd --user started but opened no private socket";
    }
  }
  PrivateUserManager(const PrivateUserManager&) = delete;
  PrivateUserManager& operator=(const PrivateUserManager&) = delete;
  ~PrivateUserManager() {
    if (child_.pid > 0 && !ended()) {
      ::kill(child_.pid, SIGTERM);
      if (!eventually([&] { return ended(); }, 10s)) {
        ::kill(child_.pid, SIGKILL);
        ::waitpid(child_.pid, nullptr, 0);
      }
    }
    if (reader_.joinable()) reader_.join();
  }

  // Empty when the manager answers.
  [[nodiscard]] const std::string& why_not() const { return why_not_; }

  // What the manager, systemctl and marblewick are all given: the private
  // socket is the only manager systemctl can find, and a fall back to a
  // session bus lands in the temporary runtime directory too.
  [[nodiscard]] std::map<std::string, std::string, std::less<>> environment() const {
    return {{"HOME", home_.path().string()},
            {"XDG_CONFIG_HOME", (home_ / ".config").string()},
            {"XDG_RUNTIME_DIR", runtime().string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime() / "bus").string()},
            {"MARBLEWICK_CONFIG_DIR", (home_ / ".marblewick").string()}};
  }

 private:
  [[nodiscard]] fs::path runtime() const { return home_ / "run"; }
  bool ended() {
    if (exited_) return true;
    int status = 0;
    if (::waitpid(child_.pid, &status, WNOHANG) != child_.pid) return false;
    exited_ = true;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }

  const TempDir& home_;
  SpawnedChild child_;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  bool exited_ = false;
  int exit_status_ = 0;
  std::string why_not_;
};

TEST(DaemonServiceLive, InstalledTheDaemonRunsUntilUninstalled) {
  TempDir home;
  PrivateUserManager manager(home);
  if (!manager.why_not().empty()) GTEST_SKIP() << manager.why_not();

  platform::SystemProcessRunner runner;
  platform::SystemdUserServiceManager systemd(runner, manager.environment());
  const platform::UserPaths paths{
      .home = home.path(), .config_dir = home / ".marblewick", .xdg_config_home = home / ".config"};
  const daemon::DaemonBinarySources sources{
      .override_value = std::string(MW_BINARY), .current_executable = fs::path(MW_BINARY), .working_directory = "/"};
  const daemon::DaemonService service{systemd, paths, sources};
  const auto all = manager.environment();
  const std::map<std::string, std::string> env(all.begin(), all.end());

  const auto installed = service.install();
  ASSERT_TRUE(installed) << installed.error().display();
  EXPECT_TRUE(service.is_installed());
  EXPECT_TRUE(eventually([&] { return run_marblewick({"--status"}, {.env = env}).status == 0; }, 30s))
      << run_marblewick({"--status"}, {.env = env}).err;
  const auto status = service.get_status();
  EXPECT_TRUE(status.daemon_running);
  EXPECT_TRUE(status.validation_errors.empty()) << status.validation_errors.front();

  const auto removed = service.uninstall();
  ASSERT_TRUE(removed) << removed.error().display();
  EXPECT_FALSE(service.is_installed());
  EXPECT_TRUE(eventually([&] { return run_marblewick({"--status"}, {.env = env}).status != 0; }, 30s));
}

}  // namespace
}  // namespace mw::test
