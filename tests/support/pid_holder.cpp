// Test helper: holds the daemon's PID file named on its command line the
// way a running daemon does, until its standard input closes.
//
//   marblewick-pid-holder PATH cooperative   a termination signal ends it
//   marblewick-pid-holder PATH stubborn      termination signals are ignored
//
// Prints "locked <pid>" once it holds the lock, or "error: <display text>"
// and exits with status 1 when it can't take it.

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string_view>

#include "core/daemon/daemon_files.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: marblewick-pid-holder PATH cooperative|stubborn\n", stderr);
    return 2;
  }
  const bool cooperative = std::string_view(argv[2]) == "cooperative";
  if (cooperative) {
    mw::daemon::setup_signal_handlers();
  } else {
    std::signal(SIGTERM, SIG_IGN);
  }
  auto pid_file = mw::daemon::PidFile::acquire(argv[1]);
  if (!pid_file) {
    std::printf("error: %s\n", pid_file.error().display().c_str());
    return 1;
  }
  std::printf("locked %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);

  // Like the daemon's loop: look at the flag at every turn.
  while (!mw::daemon::shutdown_requested.load()) {
    pollfd in{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    if (::poll(&in, 1, 10) > 0) {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  return 0;
}
