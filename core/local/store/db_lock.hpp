#pragma once

// `DbLock`: the guard that lets one process at a time own a local database.
//
// The lock is an exclusive advisory lock (flock) on the file "db.lock" in the
// database's directory. It belongs to the open file, so it is released when
// the descriptor closes or the process ends in any way (a crash included).
// While it is held the file holds the owner's process id in decimal ASCII,
// nothing else; a clean release removes the file, a crash leaves it with the
// stale id, which the next owner overwrites.
//
// Beside the file's content, the owner's kind of program goes into an
// extended attribute of the file ("user.marblewick.holder": the pid, a space
// and the kind's word), so that a refused opener can name the program that
// holds it while readers that know only the pid read the file as before.
// Without the attribute (a file system without them, or an owner that
// records none) the holder is named from its process name.
//
// Declaration order matters to the owner: the lock must outlive the storage
// it guards. Declare the `DbLock` member before the storage member, so that
// it is destroyed after it (the database handle closes its storage first,
// and only then gives up the lock).

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/local/lock_holder.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::local {

// The word a lock records for `holder`: "desktop", "tui", "mcp", "daemon"
// or "server"; and the holder a recorded word names.
[[nodiscard]] std::string_view lock_holder_word(LockHolder holder) noexcept;
[[nodiscard]] std::optional<LockHolder> lock_holder_from_word(std::string_view word) noexcept;

// What a refused opener is told: "Marblewick is already open in {}. Close it
// first or use that instance instead." with the holder's words ("the
// Marblewick app", "the terminal", "the MCP server", "the sync daemon",
// "the proxy server"). The recorded kind decides;
// without one the process name does ("marblewick-desktop" and the Apple
// apps are the app, any other name with "marblewick" the terminal), and a
// name without "marblewick", or none, gives the generic "Another Marblewick
// instance is already running. Close it first to continue."
[[nodiscard]] std::string lock_holder_message(std::optional<LockHolder> holder,
                                              const std::optional<std::string>& process_name);

class DbLock {
 public:
  // Takes the lock on `directory` / "db.lock", creating the file (mode 0600)
  // when it is missing. The directory must exist; it is not created here.
  //
  // The lock file is opened without following a symbolic link, and anything
  // that is not a regular file is refused and left as it is. After the lock
  // is taken, the open file is compared with the file now at the path; when
  // another process removed and re-created it in between, the attempt starts
  // again (a bounded number of times), so two owners never both hold it.
  // Once held, the file is emptied, the process id written and the file
  // synced to stable storage before this returns.
  //
  // Errors:
  //   DatabaseLocked  another open file holds the lock (another process, or
  //                   another DbLock of this process), or the lock call
  //                   failed. `pid` is the id read from the lock file (0 when
  //                   it holds none, or no number above 0 that fits a pid);
  //                   `message` names the holder (`lock_holder_message`).
  //                   A refused opener leaves the file and its content
  //                   untouched.
  //   BackendError    "failed to create lock file: {}" (the file can't be
  //                   opened or created: missing or unwritable directory, a
  //                   symbolic link, a directory; or it is no regular file),
  //                   "failed to lock lock file: {}" (it kept being replaced),
  //                   "failed to truncate lock file: {}", "failed to write PID
  //                   to lock file: {}", "failed to sync lock file: {}". After
  //                   any of these no lock is held; the file stays in place.
  //
  // Blocks the calling thread on file I/O and, while naming a holder, on the
  // process-status program (a few seconds at most). Safe to call from
  // several threads; each call opens the file anew.
  [[nodiscard]] static Result<DbLock> acquire(const std::filesystem::path& directory);

  // acquire, with `before_lock` run in every attempt between opening the
  // file and taking the lock: the moment in which another process may
  // release and replace the file under an opener. Tests use it to be that
  // other process.
  using BeforeLock = std::function<void()>;
  [[nodiscard]] static Result<DbLock> acquire(const std::filesystem::path& directory, const BeforeLock& before_lock);

  // The lock file that guards the database in `directory`.
  [[nodiscard]] static std::filesystem::path file_in(const std::filesystem::path& directory);

  DbLock(DbLock&& other) noexcept = default;
  // Releases the lock held by this object first, then takes over `other`'s.
  DbLock& operator=(DbLock&& other) noexcept;
  DbLock(const DbLock&) = delete;
  DbLock& operator=(const DbLock&) = delete;

  // Removes the lock file (a failure is ignored), then closes the file, which
  // releases the lock. A moved-from object does nothing.
  ~DbLock();

 private:
  DbLock(std::filesystem::path path, security::UniqueFd file) noexcept;
  void release() noexcept;

  std::filesystem::path path_;
  security::UniqueFd file_;
};

}  // namespace mw::local
