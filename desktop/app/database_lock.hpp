#pragma once

// The application's read-only view of the notebook's lock: whether some
// process holds it, which pid the file names, and whether that process is
// another instance of this application. Used after the core refused to open
// the notebook as locked, to tell another instance of ours (hand the launch
// over to it) from another program (show the core's text). The core's lock
// stays the authority: nothing here writes or creates the file.

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "core/platform/user_paths.hpp"

namespace mw::shell {

class DatabaseLock {
 public:
  // The lock of the notebook the application opens: the one in the
  // configuration directory of `paths`.
  explicit DatabaseLock(const platform::UserPaths& paths);

  // None without a configuration directory.
  [[nodiscard]] const std::optional<std::filesystem::path>& file() const noexcept { return file_; }

  // Whether a lock on the file is held right now, this process's own core
  // included (a lock belongs to an open file, not to a process). A missing
  // or unopenable file is not held, and the file is never created.
  [[nodiscard]] bool is_held_by_another_process() const;

  // The pid the file names, read with the daemon's pid rules (blanks around
  // it, an optional "+", 1 to 2147483647); none for anything else, or when
  // the file is missing, no regular file or unreadable.
  [[nodiscard]] std::optional<pid_t> holder_pid() const;

  // Whether `pid` is another running copy of this very program run by this
  // user: its executable is ours and its owner is us. False when either
  // cannot be read.
  [[nodiscard]] static bool holder_is_this_application(pid_t pid);

  // The lock is held, the file names a process other than this one, and it
  // is this application: hand the launch over to it.
  [[nodiscard]] bool held_by_another_instance() const;

 private:
  std::optional<std::filesystem::path> file_;
};

}  // namespace mw::shell
