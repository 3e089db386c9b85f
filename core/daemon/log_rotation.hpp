#pragma once

// The daemon's log keeps three rotated generations beside it: "daemon.log.1"
// the newest, "daemon.log.3" the oldest. A log of 5 MiB or more is rotated
// once, when the daemon starts, before it opens the log for the new run.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/error/error.hpp"

namespace mw::daemon {

inline constexpr std::uint64_t log_rotation_threshold = 5 * 1024 * 1024;

// What a file-system step reported.
struct IoError {
  std::error_code code;
  std::string text;  // the code's message, or the step's own text
};

template <class T = void>
using IoResult = std::expected<T, IoError>;

// The few file-system steps rotation takes, so tests can make them fail.
class LogFileSystem {
 public:
  virtual ~LogFileSystem() = default;
  // The size of the entry at `path` itself (a link's own size, never its
  // target's); ENOENT when missing.
  [[nodiscard]] virtual IoResult<std::uint64_t> size(const std::filesystem::path& path) = 0;
  [[nodiscard]] virtual IoResult<> remove(const std::filesystem::path& path) = 0;
  [[nodiscard]] virtual IoResult<> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Empties the existing file at `path`; never creates one.
  [[nodiscard]] virtual IoResult<> truncate(const std::filesystem::path& path) = 0;
};

// The machine's file system. Any thread may use it.
[[nodiscard]] LogFileSystem& machine_log_files() noexcept;

// `log` with ".N" after its file name; none when the path has no final
// name (like "/" or one ending in "..") or the name is not UTF-8.
[[nodiscard]] std::optional<std::filesystem::path> rotated_path(const std::filesystem::path& log,
                                                                std::uint64_t generation);

// Drops generation 3, moves 2 to 3 and 1 to 2 where they exist, then the
// log to 1. Stops at the first failure; the steps before it stay done.
[[nodiscard]] IoResult<> try_rotate(const std::filesystem::path& log, LogFileSystem& files);

// True when `error` says that the storage device is full.
[[nodiscard]] bool is_disk_full(const IoError& error) noexcept;

// The start-up check: rotates a log of at least the threshold; answers
// whether it rotated. On a full disk the rotated generations are dropped
// and rotation is tried once more; when the disk is still full, the log is
// emptied instead. Errors are Daemon errors.
[[nodiscard]] Result<bool> rotate_if_needed(const std::filesystem::path& log, LogFileSystem& files);

}  // namespace mw::daemon
