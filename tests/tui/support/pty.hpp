#pragma once

// A pseudo-terminal pair for tests of the tty back end: the slave is the
// terminal the code under test holds, the master is what a terminal
// emulator would read. Reads poll until what is wanted came or a deadline
// passed.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace mw::test {

class Pty {
 public:
  Pty(unsigned short columns = 80, unsigned short rows = 24) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{rows, columns, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }

  termios settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

  // Everything the master received so far, reading until `done` holds for
  // it or two seconds passed (then what came).
  const std::string& read_until(const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done(seen_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n > 0) seen_.append(chunk, static_cast<std::size_t>(n));
      if (n <= 0) break;
    }
    return seen_;
  }
  const std::string& read_until_contains(std::string_view text) {
    return read_until([text](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  // Everything up to a marker written to the slave now, so a check that
  // nothing more came needs no waiting: what an action wrote comes before
  // the marker written after it.
  std::string read_to_marker() {
    static int count = 0;
    const std::string marker = "<marker " + std::to_string(++count) + ">";
    [[maybe_unused]] const ssize_t n = ::write(slave_, marker.data(), marker.size());
    read_until_contains(marker);
    const auto end = seen_.find(marker);
    std::string before = seen_.substr(0, end);
    seen_.erase(0, end + marker.size());
    return before;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string seen_;
};

// Points fd 2 somewhere else for a scope, and back.
class StderrRedirect {
 public:
  explicit StderrRedirect(int fd) : saved_(::dup(2)) { ::dup2(fd, 2); }
  ~StderrRedirect() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;

 private:
  int saved_;
};

}  // namespace mw::test
