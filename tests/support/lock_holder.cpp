// Test helper: holds the database lock on the directory named on its command
// line until its standard input closes, then releases it cleanly. A second
// argument names the kind of program it stands for ("desktop", "tui",
// "mcp", "daemon", "server"), recorded with the lock.
//
// Prints "locked <pid>" once it holds the lock, or "error: <display text>"
// and exits with status 1 when it can't take it. A signal that ends it
// leaves the lock file behind, as a crash would.

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/local/store/db_lock.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: marblewick-lock-holder DIRECTORY [KIND]\n", stderr);
    return 2;
  }
  if (argc == 3) {
    const auto kind = mw::local::lock_holder_from_word(argv[2]);
    if (!kind) {
      std::fprintf(stderr, "unknown kind: %s\n", argv[2]);
      return 2;
    }
    mw::local::set_lock_holder(*kind);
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
