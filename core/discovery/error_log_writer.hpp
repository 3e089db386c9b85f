#pragma once

// The one writer of the error log: the problems a discovery run met (a
// link it would not follow, a file too large to read, a file it could not
// read, a folder it could not walk), appended as one JSON object a line
// ("timestamp", "error_type", "message", "context") to ".marblewick/errors.log"
// under the home directory, which the bug report and the desktop's error
// log read (core/daemon/error_log.hpp). The file keeps only its newest
// max_error_log_entries lines: a run that would make it longer rewrites it
// whole, replaced at once, so a reader never meets part of it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/user_paths.hpp"

namespace mw::discovery {

inline constexpr std::size_t max_error_log_entries = 200;

struct LoggedProblem {
  // "walk_error", "security_error", "file_too_large" or "file_error".
  std::string error_type;
  std::string message;
  // The path met, where there is one.
  std::optional<std::string> context;
};

// The problems of one run, kept to the newest max_error_log_entries.
class LoggedProblems {
 public:
  void add(LoggedProblem problem);
  [[nodiscard]] const std::vector<LoggedProblem>& newest() &;

 private:
  std::vector<LoggedProblem> problems_;
};

// Appends `problems` (stamped now) to the log of `paths`' home; nothing
// without a home or without problems. Processes writing at once take turns
// (a lock on the data folder). A failure is only logged: the log is no
// reason for a run to fail.
void append_to_error_log(const platform::UserPaths& paths, const std::vector<LoggedProblem>& problems);

}  // namespace mw::discovery
