#pragma once

// A file system that forwards every call to the real one and numbers them,
// so a test can run another program's action just before any call of the
// note-file writer, and can refuse file leases as a file system without
// them (EINVAL) or another user's file (EACCES) would.

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>

#include "core/platform/file_system.hpp"

namespace mw::test {

class SteppedFileSystem final : public platform::FileSystem {
 public:
  // Runs `action` once, just before the call numbered `step` (from 0).
  void act_before(int step, std::function<void()> action) {
    const std::scoped_lock lock(mutex_);
    step_ = step;
    action_ = std::move(action);
    acted_ = false;
  }
  // Lease requests fail with `error` from now on; none: real leases.
  void refuse_leases(std::optional<int> error) { refused_ = error; }
  // Numbers calls from 0 again.
  void restart_count() { calls_ = 0; }
  [[nodiscard]] int calls() const { return calls_; }
  [[nodiscard]] bool acted() const {
    const std::scoped_lock lock(mutex_);
    return acted_;
  }

  int openat(int directory, const char* name, int flags, mode_t mode) const override {
    step();
    return FileSystem::openat(directory, name, flags, mode);
  }
  int renameat2(int from_directory, const char* from, int to_directory, const char* to,
                unsigned flags) const override {
    step();
    return FileSystem::renameat2(from_directory, from, to_directory, to, flags);
  }
  int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) const override {
    step();
    return FileSystem::linkat(from_directory, from, to_directory, to, flags);
  }
  int unlinkat(int directory, const char* name, int flags) const override {
    step();
    return FileSystem::unlinkat(directory, name, flags);
  }
  int fstatat(int directory, const char* name, struct stat* status, int flags) const override {
    step();
    return FileSystem::fstatat(directory, name, status, flags);
  }
  int fsync(int fd) const override {
    step();
    return FileSystem::fsync(fd);
  }
  int fdatasync(int fd) const override {
    step();
    return FileSystem::fdatasync(fd);
  }
  int set_lease(int fd, int type) const override {
    step();
    if (const auto error = refused_.load(); error && type != F_UNLCK) {
      errno = *error;
      return -1;
    }
    return FileSystem::set_lease(fd, type);
  }
  int lease_held(int fd) const override {
    step();
    return FileSystem::lease_held(fd);
  }

 private:
  void step() const {
    const int number = calls_.fetch_add(1);
    std::function<void()> action;
    {
      const std::scoped_lock lock(mutex_);
      if (number != step_ || !action_) return;
      action = std::move(action_);
      action_ = {};
      acted_ = true;
    }
    action();
  }

  mutable std::atomic<int> calls_{0};
  mutable std::mutex mutex_;
  int step_ = -1;
  mutable std::function<void()> action_;
  mutable bool acted_ = false;
  std::atomic<std::optional<int>> refused_{std::nullopt};
};

}  // namespace mw::test
