#pragma once

// Files that are no regular files (FIFOs, sockets) for tests of code that
// must refuse them, and a deadline for code that must never block on a
// FIFO.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/security/unique_fd.hpp"

namespace mw::test {

inline void make_fifo(const std::filesystem::path& path) { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// A socket file at `path`, bound while the descriptor is open.
inline security::UniqueFd bind_socket(const std::filesystem::path& path) {
  security::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.native().copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  return fd;
}

// Whether `work` returned before the deadline. The work runs on its own
// thread; should it still be running at the deadline, the watchdog keeps
// opening each FIFO for writing and closing it again, which wakes a reader
// blocked in open or read (it then sees the end of the file), until the
// work returns. So a regression fails the test instead of hanging the
// suite.
inline bool returns_before_deadline(const std::vector<std::filesystem::path>& fifos, const std::function<void()>& work,
                                    std::chrono::seconds deadline = std::chrono::seconds(10)) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::thread worker([&] {
    work();
    const std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
  });
  bool in_time = true;
  {
    std::unique_lock lock(mutex);
    if (!changed.wait_until(lock, std::chrono::steady_clock::now() + deadline, [&] { return done; })) {
      in_time = false;
      while (!done) {
        for (const auto& fifo : fifos) {
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
      }
    }
  }
  worker.join();
  return in_time;
}

}  // namespace mw::test
