#pragma once

// A file system that forwards every call to the real one and numbers them,
// so a test can run another program's action just before any call of the
// note-file writer, end the process there, and answer each call as a file
// system without its capability would: no file leases (EINVAL), another
// user's file (EACCES for leases, and processes the table cannot show), no
// exchange and no no-replace renames (EINVAL), no unnamed files
// (EOPNOTSUPP for O_TMPFILE).
//
// Only the calls of the thread that last restarted the count are numbered
// (a keeper's timer looks on a thread of its own); every call is answered
// as the capabilities say.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform/file_system.hpp"

namespace mw::test {

// What a file system lacks.
struct Lacks {
  // Lease requests fail with this error; none: real leases.
  std::optional<int> leases;
  bool exchange = false;
  bool no_replace = false;
  bool unnamed_files = false;
  // The process table cannot tell who holds a file (another user's
  // processes).
  bool process_table = false;
};

class SteppedFileSystem final : public platform::FileSystem {
 public:
  // Runs `action` once, just before the call numbered `step` (from 0).
  void act_before(int step, std::function<void()> action) {
    const std::scoped_lock lock(mutex_);
    step_ = step;
    action_ = std::move(action);
    acted_ = false;
  }
  // Ends the process (_exit(`code`)) just before the call numbered `step`.
  void end_before(int step, int code = 0) { end_step_ = step, end_code_ = code; }
  void lack(const Lacks& lacks) {
    const std::scoped_lock lock(mutex_);
    lacks_ = lacks;
  }
  // Lease requests fail with `error` from now on; none: real leases.
  void refuse_leases(std::optional<int> error) {
    const std::scoped_lock lock(mutex_);
    lacks_.leases = error;
  }
  // Numbers calls from 0 again, those of this thread.
  void restart_count() {
    const std::scoped_lock lock(mutex_);
    counted_ = std::this_thread::get_id();
    calls_ = 0;
    names_.clear();
  }
  [[nodiscard]] int calls() const { return calls_; }
  // The number of the first call named `name` (as the system call) since
  // the count restarted, none when there was none.
  [[nodiscard]] std::optional<int> first_call(std::string_view name) const {
    const std::scoped_lock lock(mutex_);
    for (std::size_t at = 0; at < names_.size(); ++at) {
      if (names_[at] == name) return static_cast<int>(at);
    }
    return std::nullopt;
  }
  [[nodiscard]] bool acted() const {
    const std::scoped_lock lock(mutex_);
    return acted_;
  }

  int openat(int directory, const char* name, int flags, mode_t mode) const override {
    step("openat");
    if ((flags & O_TMPFILE) == O_TMPFILE && lacks().unnamed_files) return fail(EOPNOTSUPP);
    return FileSystem::openat(directory, name, flags, mode);
  }
  int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned flags) const override {
    step("renameat2");
    const Lacks now = lacks();
    if ((flags & RENAME_EXCHANGE) != 0 && now.exchange) return fail(EINVAL);
    if ((flags & RENAME_NOREPLACE) != 0 && now.no_replace) return fail(EINVAL);
    return FileSystem::renameat2(from_directory, from, to_directory, to, flags);
  }
  int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) const override {
    step("linkat");
    return FileSystem::linkat(from_directory, from, to_directory, to, flags);
  }
  int unlinkat(int directory, const char* name, int flags) const override {
    step("unlinkat");
    return FileSystem::unlinkat(directory, name, flags);
  }
  int fstatat(int directory, const char* name, struct stat* status, int flags) const override {
    step("fstatat");
    return FileSystem::fstatat(directory, name, status, flags);
  }
  int list(int directory, std::vector<std::string>& names) const override {
    step("list");
    return FileSystem::list(directory, names);
  }
  int fstat(int fd, struct stat* status) const override {
    step("fstat");
    return FileSystem::fstat(fd, status);
  }
  ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const override {
    step("pread");
    return FileSystem::pread(fd, buffer, size, offset);
  }
  ssize_t write(int fd, const void* data, std::size_t size) const override {
    step("write");
    return FileSystem::write(fd, data, size);
  }
  int fchmod(int fd, mode_t mode) const override {
    step("fchmod");
    return FileSystem::fchmod(fd, mode);
  }
  int fsync(int fd) const override {
    step("fsync");
    return FileSystem::fsync(fd);
  }
  int fdatasync(int fd) const override {
    step("fdatasync");
    return FileSystem::fdatasync(fd);
  }
  int set_lease(int fd, int type) const override {
    step("set_lease");
    if (const auto error = lacks().leases; error && type != F_UNLCK) return fail(*error);
    return FileSystem::set_lease(fd, type);
  }
  int lease_held(int fd) const override {
    step("lease_held");
    // Without leases none is ever held.
    if (lacks().leases) return F_UNLCK;
    return FileSystem::lease_held(fd);
  }
  bool process_runs(pid_t pid) const override {
    step("process_runs");
    return FileSystem::process_runs(pid);
  }
  std::vector<platform::OpenForWriting> open_for_writing(std::span<const struct stat> files) const override {
    step("open_for_writing");
    std::vector<platform::OpenForWriting> found = FileSystem::open_for_writing(files);
    for (platform::OpenForWriting& answer : found) {
      if (lacks().process_table && !answer.held) answer.known = false;
    }
    return found;
  }
  using FileSystem::open_for_writing;

 private:
  static int fail(int error) {
    errno = error;
    return -1;
  }
  Lacks lacks() const {
    const std::scoped_lock lock(mutex_);
    return lacks_;
  }
  void step(const char* name) const {
    std::function<void()> action;
    {
      const std::scoped_lock lock(mutex_);
      if (std::this_thread::get_id() != counted_) return;
      const int number = calls_++;
      names_.push_back(name);
      if (number == end_step_) {
        // Nothing of this process runs after: no destructor, no flush.
        ::_exit(end_code_);
      }
      if (number != step_ || !action_) return;
      action = std::move(action_);
      action_ = {};
      acted_ = true;
    }
    const int saved = errno;
    action();
    errno = saved;
  }

  mutable std::mutex mutex_;
  mutable std::atomic<int> calls_{0};
  std::thread::id counted_ = std::this_thread::get_id();
  int step_ = -1;
  int end_step_ = -1;
  int end_code_ = 0;
  mutable std::function<void()> action_;
  mutable bool acted_ = false;
  mutable std::vector<std::string_view> names_;
  Lacks lacks_;
};

}  // namespace mw::test
