#pragma once

// A file system that forwards every call to the real one and numbers them,
// so a test can run another program's action just before any call of the
// note-file writer, end the process there, and answer each call as a file
// system without its capability would: no file leases (EINVAL), another
// user's file (EACCES for leases, and processes the table cannot show), no
// exchange and no no-replace renames (EINVAL), no unnamed files
// (EOPNOTSUPP for O_TMPFILE), no hard links (EPERM or ENOSYS), and
// writers the kernel cannot see (a blind lease and process table). And it
// fails a call with an errno as a disk would (EIO, ENOSPC): the call
// numbered N, or every call of one name below a folder.
//
// Only the calls of the thread that last restarted the count are numbered
// (a keeper's timer looks on a thread of its own); every call is answered
// as the capabilities say.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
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
  // The process table sees every process, as on a machine where /proc
  // hides none (this one's may hide a supervisor's): an answer of "not
  // held" is then known.
  bool every_process_seen = false;
  // link(2) fails with this error (exFAT: EPERM; some FUSE drives: ENOSYS);
  // none: real links.
  std::optional<int> links;
  // Programs beyond this kernel write the files (FUSE, a network file
  // system) unseen: the process table answers "not held, known", and a
  // lease is granted and never broken, whoever writes.
  bool blind = false;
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
  // The names of the calls since the count restarted, in order.
  [[nodiscard]] std::vector<std::string> call_names() const {
    const std::scoped_lock lock(mutex_);
    return {names_.begin(), names_.end()};
  }
  // The name of the call the action ran just before; empty before it ran.
  [[nodiscard]] std::string acted_before() const {
    const std::scoped_lock lock(mutex_);
    return acted_ && step_ >= 0 && static_cast<std::size_t>(step_) < names_.size() ? std::string(names_[step_])
                                                                                     : std::string();
  }
  [[nodiscard]] bool acted() const {
    const std::scoped_lock lock(mutex_);
    return acted_;
  }
  // The call numbered `step` fails with `error` and does nothing, where it
  // is one a disk fails so (openat, renameat2, linkat, unlinkat, mkdirat,
  // pread, write, fsync); any other call goes on.
  void fail_at(int step, int error) {
    const std::scoped_lock lock(mutex_);
    fail_step_ = step;
    fail_error_ = error;
    failed_ = false;
  }
  // Every call named `name` on a file or a name below the folder `below`
  // fails with `error`, on every thread (a failing disk under one folder);
  // an empty `below` fails none.
  void fail_below(std::filesystem::path below, std::string name, int error) {
    const std::scoped_lock lock(mutex_);
    below_ = std::move(below);
    below_call_ = std::move(name);
    below_error_ = error;
    failed_ = false;
  }
  // Whether a call was failed so since the last fail_at or fail_below.
  [[nodiscard]] bool failed() const {
    const std::scoped_lock lock(mutex_);
    return failed_;
  }

  int openat(int directory, const char* name, int flags, mode_t mode) const override {
    if (const auto error = failing(step("openat"), "openat", directory, name)) return fail(*error);
    if ((flags & O_TMPFILE) == O_TMPFILE && lacks().unnamed_files) return fail(EOPNOTSUPP);
    return FileSystem::openat(directory, name, flags, mode);
  }
  int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned flags) const override {
    if (const auto error = failing(step("renameat2"), "renameat2", to_directory, to)) return fail(*error);
    const Lacks now = lacks();
    if ((flags & RENAME_EXCHANGE) != 0 && now.exchange) return fail(EINVAL);
    if ((flags & RENAME_NOREPLACE) != 0 && now.no_replace) return fail(EINVAL);
    return FileSystem::renameat2(from_directory, from, to_directory, to, flags);
  }
  int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) const override {
    if (const auto error = failing(step("linkat"), "linkat", to_directory, to)) return fail(*error);
    if (const auto error = lacks().links) return fail(*error);
    return FileSystem::linkat(from_directory, from, to_directory, to, flags);
  }
  int unlinkat(int directory, const char* name, int flags) const override {
    if (const auto error = failing(step("unlinkat"), "unlinkat", directory, name)) return fail(*error);
    return FileSystem::unlinkat(directory, name, flags);
  }
  int mkdirat(int directory, const char* name, mode_t mode) const override {
    if (const auto error = failing(step("mkdirat"), "mkdirat", directory, name)) return fail(*error);
    return FileSystem::mkdirat(directory, name, mode);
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
    if (const auto error = failing(step("pread"), "pread", fd, nullptr)) return fail(*error);
    return FileSystem::pread(fd, buffer, size, offset);
  }
  ssize_t write(int fd, const void* data, std::size_t size) const override {
    if (const auto error = failing(step("write"), "write", fd, nullptr)) return fail(*error);
    return FileSystem::write(fd, data, size);
  }
  int fchmod(int fd, mode_t mode) const override {
    step("fchmod");
    return FileSystem::fchmod(fd, mode);
  }
  int fsync(int fd) const override {
    if (const auto error = failing(step("fsync"), "fsync", fd, nullptr)) return fail(*error);
    return FileSystem::fsync(fd);
  }
  int set_lease(int fd, int type) const override {
    step("set_lease");
    const Lacks now = lacks();
    if (const auto error = now.leases; error && type != F_UNLCK) return fail(*error);
    if (now.blind) return 0;
    return FileSystem::set_lease(fd, type);
  }
  int lease_held(int fd) const override {
    step("lease_held");
    // Without leases none is ever held.
    const Lacks now = lacks();
    if (now.leases) return F_UNLCK;
    if (now.blind) return F_RDLCK;
    return FileSystem::lease_held(fd);
  }
  bool seen_by_this_kernel(int fd) const override {
    step("seen_by_this_kernel");
    return !lacks().blind && FileSystem::seen_by_this_kernel(fd);
  }
  bool process_runs(pid_t pid) const override {
    step("process_runs");
    return FileSystem::process_runs(pid);
  }
  std::vector<platform::OpenForWriting> open_for_writing(std::span<const struct stat> files) const override {
    step("open_for_writing");
    std::vector<platform::OpenForWriting> found = FileSystem::open_for_writing(files);
    const Lacks now = lacks();
    for (platform::OpenForWriting& answer : found) {
      if (now.process_table && !answer.held) answer.known = false;
      if (now.every_process_seen && !now.process_table && !answer.held) answer.known = true;
      if (now.blind) answer = {.held = false, .known = true};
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
  // The error call `number` (-1: not counted) named `name` fails with, on
  // the open file `fd` or the entry `leaf` of the folder `fd`.
  std::optional<int> failing(int number, std::string_view name, int fd, const char* leaf) const {
    std::filesystem::path below;
    int error = 0;
    {
      const std::scoped_lock lock(mutex_);
      if (number >= 0 && number == fail_step_) {
        failed_ = true;
        return fail_error_;
      }
      if (below_.empty() || name != below_call_) return std::nullopt;
      below = below_;
      error = below_error_;
    }
    const int saved = errno;
    std::error_code unknown;
    std::filesystem::path path = leaf != nullptr && leaf[0] == '/' ? std::filesystem::path(leaf)
                                 : fd == AT_FDCWD ? std::filesystem::current_path(unknown)
                                                  : std::filesystem::read_symlink(
                                                        "/proc/self/fd/" + std::to_string(fd), unknown);
    errno = saved;
    if (unknown) return std::nullopt;
    if (leaf != nullptr && leaf[0] != '/') path /= leaf;
    const auto [end, at] = std::mismatch(below.begin(), below.end(), path.begin(), path.end());
    if (end != below.end()) return std::nullopt;
    const std::scoped_lock lock(mutex_);
    failed_ = true;
    return error;
  }
  // Answers the call's number, -1 where this thread's calls are not counted.
  int step(const char* name) const {
    std::function<void()> action;
    int number = -1;
    {
      const std::scoped_lock lock(mutex_);
      if (std::this_thread::get_id() != counted_) return -1;
      number = calls_++;
      names_.push_back(name);
      if (number == end_step_) {
        // Nothing of this process runs after: no destructor, no flush.
        ::_exit(end_code_);
      }
      if (number != step_ || !action_) return number;
      action = std::move(action_);
      action_ = {};
      acted_ = true;
    }
    const int saved = errno;
    action();
    errno = saved;
    return number;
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
  int fail_step_ = -1;
  int fail_error_ = 0;
  std::filesystem::path below_;
  std::string below_call_;
  int below_error_ = 0;
  mutable bool failed_ = false;
  Lacks lacks_;
};

}  // namespace mw::test
