#pragma once

// The one seam for the calls the writer of note files and the notes'
// history (snapshot files, their folders, their removal) make. Every system
// call they make (on names in a folder, on the files it holds open, and the
// questions it asks of the process table) goes through a `FileSystem`, so a
// test can run another program's action between any two of them, answer a
// call as a file system without it would, or end the process there
// (tests/support/stepped_file_system.hpp). The base class is the real one:
// each call is the system call of its name, with the same result and errno.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace mw::platform {

// Whether some process holds a file open for writing, and whether that
// answer is sure.
struct OpenForWriting {
  bool held = false;
  bool known = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // ---- names in a folder ----
  [[nodiscard]] virtual int openat(int directory, const char* name, int flags, mode_t mode = 0) const;
  [[nodiscard]] virtual int renameat2(int from_directory, const char* from, int to_directory, const char* to,
                                      unsigned flags) const;
  [[nodiscard]] virtual int linkat(int from_directory, const char* from, int to_directory, const char* to,
                                   int flags) const;
  virtual int unlinkat(int directory, const char* name, int flags) const;
  [[nodiscard]] virtual int mkdirat(int directory, const char* name, mode_t mode) const;
  [[nodiscard]] virtual int fstatat(int directory, const char* name, struct stat* status, int flags) const;
  // The names in the open folder `directory` (an O_PATH descriptor will
  // do), "." and ".." left out: 0, or -1 with errno set.
  [[nodiscard]] virtual int list(int directory, std::vector<std::string>& names) const;

  // ---- open files ----
  [[nodiscard]] virtual int fstat(int fd, struct stat* status) const;
  // fcntl(F_DUPFD_CLOEXEC): another descriptor of the same open file.
  [[nodiscard]] virtual int duplicate(int fd) const;
  // pread, retried on EINTR.
  [[nodiscard]] virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) const;
  // write, retried on EINTR.
  [[nodiscard]] virtual ssize_t write(int fd, const void* data, std::size_t size) const;
  [[nodiscard]] virtual int fchmod(int fd, mode_t mode) const;
  // fsync, retried on EINTR.
  [[nodiscard]] virtual int fsync(int fd) const;
  // fcntl(F_SETLEASE). A lease's break must never end the process, so the
  // first lease taken makes SIGIO (what a break sends) harmless where
  // nothing else asked for it: a break is then read with lease_held.
  [[nodiscard]] virtual int set_lease(int fd, int type) const;
  // fcntl(F_GETLEASE): F_RDLCK while a read lease is held and unbroken.
  [[nodiscard]] virtual int lease_held(int fd) const;

  // Whether every program that can write the open file `fd` opens it
  // through this kernel, so that its leases and /proc see them all: false
  // on FUSE and network file systems, whose far side writes unseen.
  [[nodiscard]] virtual bool seen_by_this_kernel(int fd) const;

  // ---- the process table ----
  // Whether a process `pid` runs (one of another user's counts).
  [[nodiscard]] virtual bool process_runs(pid_t pid) const;
  // For each of `files` (their devices and inodes), whether a process holds
  // it open for writing or mapped shared and writable, as one pass over
  // /proc tells. An answer is known only where /proc shows every process
  // (the first PID namespace) and each process whose files could not be
  // read cannot write the file: another user's, where the file is this
  // user's and no one else may write it (root may write any); none is
  // without /proc. It says nothing of writers beyond this kernel
  // (seen_by_this_kernel).
  [[nodiscard]] virtual std::vector<OpenForWriting> open_for_writing(std::span<const struct stat> files) const;
  [[nodiscard]] OpenForWriting open_for_writing(const struct stat& file) const {
    return open_for_writing(std::span<const struct stat>(&file, 1)).front();
  }
};

// The machine's file system; lives as long as the program.
[[nodiscard]] const FileSystem& system_file_system() noexcept;

// Makes SIGIO harmless when its action is still the default (which ends the
// process); a program that handles it itself keeps its handler. Idempotent.
void ignore_lease_breaks() noexcept;

}  // namespace mw::platform
