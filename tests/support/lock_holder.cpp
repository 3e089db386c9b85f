// Test helper: holds the database lock on the directory named on its command
// line until its standard input closes, then releases it cleanly.
//
// Prints "locked <pid>" once it holds the lock, or "error: <display text>"
// and exits with status 1 when it can't take it. A signal that ends it
// leaves the lock file behind, as a crash would.

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/local/store/db_lock.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: marblewick-lock-holder DIRECTORY\n", stderr);
    return 2;
  }
  auto lock = mw::local::DbLock::acquire(argv[1]);
  if (!lock) {
    std::printf("error: %s\n", lock.error().display().c_str());
    return 1;
  }
  std::printf("locked %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);

  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  return 0;
}
