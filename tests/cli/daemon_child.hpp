#pragma once

// `marblewick --serve` as a child process, its output streams read on a
// thread of their own; killed with SIGKILL if a test leaves it running.

#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/child_spawn.hpp"

namespace mw::test {

class DaemonChild {
 public:
  explicit DaemonChild(const std::map<std::string, std::string>& env) {
    auto full = env;
    full.try_emplace("PATH", "/usr/bin:/bin");
    child_ = spawn_child({MW_BINARY, "--serve"}, full);
    reader_ = std::thread([this] {
      read_pipes(child_, [this](bool is_err, std::string_view piece) {
        std::lock_guard lock(mutex_);
        (is_err ? err_ : out_) += piece;
      });
    });
  }
  DaemonChild(const DaemonChild&) = delete;
  DaemonChild& operator=(const DaemonChild&) = delete;
  ~DaemonChild() {
    if (!reaped_) {
      ::kill(child_.pid, SIGKILL);
      (void)wait();
    }
  }

  pid_t pid() const { return child_.pid; }
  void signal(int number) const { ::kill(child_.pid, number); }
  // The exit status once it has ended (-1 when a signal ended it).
  int wait() {
    int status = 0;
    ::waitpid(child_.pid, &status, 0);
    reaped_ = true;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string err() {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  SpawnedChild child_;
  std::thread reader_;
  std::mutex mutex_;
  std::string out_;
  std::string err_;
  bool reaped_ = false;
};

}  // namespace mw::test
