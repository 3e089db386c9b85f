#pragma once

// The one seam for the calls the writer of note files makes. Every step at
// which another program's action could change what the writer must do (an
// open, a rename, a link, an unlink, a sync, a file lease) goes through a
// `FileSystem`, so a test can run another program's action between any two
// of them (tests/support/stepped_file_system.hpp). The base class is the
// real one: each call is the system call of its name, with the same result
// and errno.

#include <sys/stat.h>
#include <sys/types.h>

namespace mw::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  [[nodiscard]] virtual int openat(int directory, const char* name, int flags, mode_t mode = 0) const;
  [[nodiscard]] virtual int renameat2(int from_directory, const char* from, int to_directory, const char* to,
                                      unsigned flags) const;
  [[nodiscard]] virtual int linkat(int from_directory, const char* from, int to_directory, const char* to,
                                   int flags) const;
  virtual int unlinkat(int directory, const char* name, int flags) const;
  [[nodiscard]] virtual int fstatat(int directory, const char* name, struct stat* status, int flags) const;
  // fsync, retried on EINTR.
  [[nodiscard]] virtual int fsync(int fd) const;
  // fdatasync, retried on EINTR.
  [[nodiscard]] virtual int fdatasync(int fd) const;
  // fcntl(F_SETLEASE). A lease's break must never end the process, so the
  // first lease taken makes SIGIO (what a break sends) harmless where
  // nothing else asked for it: a break is then read with lease_held.
  [[nodiscard]] virtual int set_lease(int fd, int type) const;
  // fcntl(F_GETLEASE): F_RDLCK while a read lease is held and unbroken.
  [[nodiscard]] virtual int lease_held(int fd) const;
};

// The machine's file system; lives as long as the program.
[[nodiscard]] const FileSystem& system_file_system() noexcept;

// Makes SIGIO harmless when its action is still the default (which ends the
// process); a program that handles it itself keeps its handler. Idempotent.
void ignore_lease_breaks() noexcept;

}  // namespace mw::platform
