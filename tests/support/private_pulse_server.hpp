#pragma once

// A PulseAudio server of a test's own: a null sink whose monitor is the
// default source, reached through one socket in a temporary directory, with
// the client side of this process pointed at it while it lives.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/subprocess.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

// A PulseAudio server of the test's own: a null sink whose monitor is the
// default source, reached through one socket in a temporary directory, with
// the client side of this process pointed at it.
class PrivatePulseServer {
 public:
  explicit PrivatePulseServer(const std::filesystem::path& pulseaudio)
      : socket_(dir_ / "native"),
        server_env_{{"PULSE_SERVER", "unix:" + socket_.string()},
                    {"PULSE_RUNTIME_PATH", (dir_ / "runtime").string()},
                    {"PULSE_STATE_PATH", (dir_ / "state").string()},
                    {"HOME", (dir_ / "home").string()},
                    {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                    {"XDG_CONFIG_HOME", (dir_ / "home" / ".config").string()}},
        client_env_() {
    for (const char* sub : {"runtime", "state", "home"}) std::filesystem::create_directories(dir_ / sub);
    for (const auto& [name, value] : server_env_) client_env_.push_back(std::make_unique<test::ScopedEnv>(name, value));
    auto env = server_env_;
    env["PATH"] = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // --system=false with -n: running as root (as CI does) is allowed with a
    // warning, and nothing of the machine's configuration is loaded.
    child_ = test::spawn_child({pulseaudio.string(), "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                                "--disallow-exit", "--log-target=stderr",
                                "-L", "module-native-protocol-unix socket=" + socket_.string() + " auth-anonymous=1",
                                "-L", "module-null-sink sink_name=mw_test rate=48000 channels=2",
                                "-L", "module-always-sink"},
                               env);
    output_reader_ = std::thread([this] {
      test::read_pipes(child_, [this](bool, std::string_view piece) {
        std::lock_guard lock(output_mutex_);
        output_.append(piece);
      });
    });
  }
  PrivatePulseServer(const PrivatePulseServer&) = delete;
  PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;
  ~PrivatePulseServer() {
    kill();
    if (output_reader_.joinable()) output_reader_.join();
  }

  // Up and answering, with the sink's monitor as the default source.
  [[nodiscard]] bool ready() {
    const bool up = eventually([&] { return tool({"pactl", "info"}).has_value(); }, std::chrono::seconds(20));
    return up && tool({"pactl", "set-default-source", "mw_test.monitor"}).has_value();
  }

  // Runs a client program against this server; its output, or nothing.
  std::optional<std::string> tool(std::vector<std::string> words) {
    platform::Command command{.program = words.front(), .arguments = {words.begin() + 1, words.end()}};
    for (const auto& [name, value] : server_env_) command.environment[name] = value;
    command.timeout = std::chrono::seconds(30);
    auto done = platform::SystemProcessRunner().run(command);
    if (!done || !done->success()) return std::nullopt;
    return done->standard_output;
  }

  // Waits until a client records from the server. A recorder's stream opens
  // a while after it is asked for: what plays before that is heard by nobody.
  [[nodiscard]] bool wait_for_recording() {
    return eventually(
        [&] {
          const auto streams = tool({"pactl", "list", "short", "source-outputs"});
          return streams && !streams->empty();
        },
        std::chrono::seconds(30));
  }

  void kill() {
    if (child_.pid <= 0) return;
    ::kill(child_.pid, SIGKILL);
    int status = 0;
    ::waitpid(child_.pid, &status, 0);
    child_.pid = -1;
  }

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::string output() {
    std::lock_guard lock(output_mutex_);
    return output_;
  }

 private:
  test::TempDir dir_;
  std::filesystem::path socket_;
  std::map<std::string, std::string> server_env_;
  std::vector<std::unique_ptr<test::ScopedEnv>> client_env_;
  test::SpawnedChild child_;
  std::mutex output_mutex_;
  std::string output_;
  std::thread output_reader_;
};

}  // namespace mw::test
