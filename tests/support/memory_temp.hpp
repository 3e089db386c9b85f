#pragma once

// A parent for the temporary folders of tables that run the same writes
// hundreds of times where the disk is not what they look at: the memory
// file system (/dev/shm), whose syncs cost nothing, when it is there and
// writable; else the system's temporary directory.

#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>

namespace mw::test {

inline std::filesystem::path memory_temp_parent() {
  constexpr long tmpfs_magic = 0x01021994;
  struct statfs info {};
  if (::statfs("/dev/shm", &info) == 0 && static_cast<long>(info.f_type) == tmpfs_magic &&
      ::access("/dev/shm", W_OK | X_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace mw::test
