#pragma once

// A helper program that holds a lock, running as a child process: started
// with its standard input on a pipe, it prints "locked <pid>" once it holds
// the lock and lets go when that pipe closes. Destroying the object kills
// and reaps it.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"

extern char** environ;

namespace mw::test {

class HolderProcess {
 public:
  // Starts `words` (the program, then its arguments) and waits until it
  // reports that it holds the lock.
  explicit HolderProcess(std::vector<std::string> words) {
    using namespace std::chrono_literals;
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2: " << os_error_message(errno);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, words.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      ADD_FAILURE() << "posix_spawn " << words.front() << ": " << os_error_message(rc);
      return;
    }
    const std::string line = read_line(10s);
    EXPECT_EQ(line, fmt::format("locked {}", pid_)) << "the holder did not take the lock";
  }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;
  ~HolderProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
  }

  pid_t pid() const { return pid_; }

  // Closes its standard input, so it releases the lock and ends, and returns
  // its wait status once it has ended.
  std::optional<int> release() {
    ::close(std::exchange(stdin_, -1));
    return reap(std::chrono::seconds(10));
  }

  // Ends it with SIGKILL, so it leaves its lock file behind, and returns its
  // wait status.
  std::optional<int> kill_hard() {
    ::kill(pid_, SIGKILL);
    return reap(std::chrono::seconds(10));
  }

  // Its wait status once it has ended of its own accord, within `limit`.
  std::optional<int> reap(std::chrono::seconds limit) {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (done < 0 || std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

 private:
  std::string read_line(std::chrono::seconds limit) {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left <= 0ms) return line;
      pollfd ready{.fd = stdout_, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char c;
      const ssize_t n = ::read(stdout_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

}  // namespace mw::test
