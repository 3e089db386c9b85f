#pragma once

// What systemd would do with the unit, for the General pane's tests: a
// service manager that hands each call to an inner one (systemctl through
// the fake script) and, once an install or start succeeds, runs the unit's
// ExecStart as a child the way systemd runs the service. It returns once
// the daemon holds its pid file or has ended, so a status read right after
// sees what the service did. Removing the unit, or the host going away,
// kills the daemon.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/service.hpp"
#include "core/platform/service_manager.hpp"
#include "tests/support/files.hpp"

extern char** environ;

namespace mw::test {

class ServiceHost final : public platform::ServiceManager {
 public:
  ServiceHost(platform::ServiceManager& inner, std::filesystem::path pid_file)
      : inner_(&inner), pid_file_(std::move(pid_file)) {}
  ~ServiceHost() override { stop(); }
  ServiceHost(const ServiceHost&) = delete;
  ServiceHost& operator=(const ServiceHost&) = delete;

  // Later calls go to `inner`.
  void use(platform::ServiceManager& inner) {
    const std::lock_guard lock(mutex_);
    inner_ = &inner;
  }

  Result<void> install(const platform::ServiceUnit& unit, std::string_view text) override {
    auto done = inner().install(unit, text);
    if (done) run(unit);
    return done;
  }
  Result<void> uninstall(const platform::ServiceUnit& unit) override {
    stop();
    return inner().uninstall(unit);
  }
  bool is_installed(const platform::ServiceUnit& unit) override { return inner().is_installed(unit); }
  Result<void> start(const platform::ServiceUnit& unit) override {
    auto done = inner().start(unit);
    if (done) run(unit);
    return done;
  }

  void stop() {
    const std::lock_guard lock(mutex_);
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    (void)::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  platform::ServiceManager& inner() {
    const std::lock_guard lock(mutex_);
    return *inner_;
  }

  // Like systemd, a service that runs is left running.
  void run(const platform::ServiceUnit& unit) {
    const std::lock_guard lock(mutex_);
    if (child_ > 0 && ::waitpid(child_, nullptr, WNOHANG) == 0) return;
    child_ = -1;
    std::vector<std::string> words = daemon::parse_unit_file(read_file(unit.file)).exec_start;
    if (words.empty()) return;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv.front(), nullptr, nullptr, argv.data(), environ) != 0) return;
    child_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (daemon::is_running(pid_file_)) return;
      if (::waitpid(child_, nullptr, WNOHANG) == child_) {
        child_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::mutex mutex_;
  platform::ServiceManager* inner_;
  std::filesystem::path pid_file_;
  pid_t child_ = -1;
};

}  // namespace mw::test
