#pragma once

// The error log: one JSON record per line, read newest-last for reports.
// Nothing here adds to it; any producer that keeps the line format will do.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::daemon {

struct ErrorLogEntry {
  std::string timestamp;
  std::string error_type;
  std::string message;
  std::optional<std::string> context;

  bool operator==(const ErrorLogEntry&) const = default;
};
MW_RECORD(ErrorLogEntry,
          MW_FIELD(timestamp),
          MW_FIELD(error_type),
          MW_FIELD(message),
          MW_FIELD(context));

// ".marblewick/errors.log" in the home directory; none without one.
[[nodiscard]] std::optional<std::filesystem::path> error_log_path(const platform::UserPaths& paths);

class FileErrorCapture {
 public:
  explicit FileErrorCapture(std::filesystem::path path) : path_(std::move(path)) {}

  // The newest `count` entries in file order. Blank and undecodable lines
  // are skipped; a missing or unreadable file, or one that is not UTF-8
  // anywhere, gives none. Callers sharing a capture read one at a time.
  [[nodiscard]] std::vector<ErrorLogEntry> get_recent(std::size_t count);

  // Empties the log but keeps its file, replaced whole so that a reader
  // never sees part of it; a missing file is left missing.
  // Fails with atomic_write's errors (the entries then stay).
  [[nodiscard]] Result<void> clear();

 private:
  std::mutex mutex_;
  std::filesystem::path path_;
};

}  // namespace mw::daemon

