/*
 * Appends a run's problems to a size-limited log of JSON lines, and collects those problems while
 * the run is going. The append holds a lock on the data folder from before the old log is read
 * until the new content is in place, so the line count it decides on stays true among writers that
 * take the lock. If old and new lines fit the limit together they are appended; otherwise a new
 * file is written beside the log and renamed over it. Failures end in a warning and are not
 * reported to the caller.
 */
#include "core/discovery/error_log_writer.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/data/timestamp.hpp"
#include "core/error/os_error.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::discovery {

namespace {

// One line of the log, as the bug report reads it.
struct ErrorLogLine {
  std::string timestamp;
  std::string error_type;
  std::string message;
  std::optional<std::string> context;
};
MW_RECORD(ErrorLogLine, MW_FIELD(timestamp), MW_FIELD(error_type), MW_FIELD(message), MW_FIELD(context));

constexpr std::string_view error_log_name = "errors.log";
// It lives in the same folder as the log, so the final rename stays within one file system and can
// replace the log in a single step.
constexpr std::string_view error_log_rewrite_name = ".errors.log.new";

// write() may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted call is retried; a count of 0 is treated as failure, since looping on it might never
// end.
bool write_whole_log(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

std::string read_whole_log(int fd) {
  std::string text;
  char buffer[8192];
  for (off_t at = 0;;) {
    // Reading at explicit offsets starts at the beginning whatever the descriptor's own position
    // is.
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, at);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    at += count;
  }
  return text;
}

// The lines of `text` that hold something, in order.
std::vector<std::string_view> log_lines_of(std::string_view text) {
  // These are views into the caller's text, which must stay alive and unchanged while they are
  // used.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.find_first_not_of(" \t\v\f\r") != std::string_view::npos) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void warn_unlogged(std::string_view what, int error) {
  spdlog::warn("The error log could not be written: {}: {}", what, os_error_message(error));
}

}  // namespace

// Dropping a whole block at once avoids shifting the vector on every add: with a limit of 200, the
// 401st problem removes the oldest 200 and leaves 201.
void LoggedProblems::add(LoggedProblem problem) {
  // Only the newest count: a run meeting many problems holds no more than
  // twice as many at a time.
  if (problems_.size() >= 2 * max_error_log_entries) {
    problems_.erase(problems_.begin(), problems_.begin() + static_cast<std::ptrdiff_t>(max_error_log_entries));
  }
  problems_.push_back(std::move(problem));
}

// Trims what add() let pile up: of 250 problems the first 50 go. The reference points into this
// object and is good until the next add(); the & qualifier rules out calling this on a temporary.
const std::vector<LoggedProblem>& LoggedProblems::newest() & {
  if (problems_.size() > max_error_log_entries) {
    problems_.erase(problems_.begin(), problems_.end() - static_cast<std::ptrdiff_t>(max_error_log_entries));
  }
  return problems_;
}

void append_to_error_log(const platform::UserPaths& paths, const std::vector<LoggedProblem>& problems) {
  if (problems.empty()) return;
  const auto data = paths.home_data_dir();
  if (!data) return;
  // An existing folder is the normal case. Only the last path component is created, so the home
  // directory itself must already exist.
  if (::mkdir(data->c_str(), 0700) != 0 && errno != EEXIST) return warn_unlogged(data->string(), errno);
  // The lock is taken on the folder because the log file may be replaced by the rename below, and
  // a lock on the old file would not hold off a writer that opens the new one. It lasts as long as
  // this descriptor is open. O_NOFOLLOW refuses a data folder that is itself a symbolic link.
  const security::UniqueFd folder(::open(data->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.is_open()) return warn_unlogged(data->string(), errno);
  // Writers in other processes (a discovery of the terminal UI beside one
  // of an agent's) take turns; readers need no turn.
  while (::flock(folder.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return warn_unlogged("lock " + data->string(), errno);
  }

  const std::string stamp = format_timestamp(std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now()));
  std::string added;
  // Capping the count here also keeps the subtraction for `keep` below from wrapping when a caller
  // passes more problems than the log may hold.
  const std::size_t count = std::min(problems.size(), max_error_log_entries);
  for (std::size_t at = problems.size() - count; at < problems.size(); ++at) {
    const LoggedProblem& problem = problems[at];
    added += json::to_string(ErrorLogLine{stamp, problem.error_type, problem.message, problem.context});
    added += '\n';
  }

  const security::UniqueFd log(::openat(folder.get(), std::string(error_log_name).c_str(),
                                        O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!log.is_open()) return warn_unlogged(std::string(error_log_name), errno);
  const std::string present = read_whole_log(log.get());
  std::vector<std::string_view> kept = log_lines_of(present);
  // With a limit of 200, 190 old lines and 10 new ones are appended; 195 old and 10 new would make
  // 205, so the newest 190 old lines are kept and the file is rewritten.
  if (kept.size() + count <= max_error_log_entries) {
    // A line cut short by a process that ended mid-write gets its own end.
    if (!present.empty() && !present.ends_with('\n')) added.insert(added.begin(), '\n');
    if (!write_whole_log(log.get(), added)) warn_unlogged(std::string(error_log_name), errno);
    return;
  }

  // Too long with the new lines: the newest lines, the new ones last,
  // replace the file whole.
  const std::size_t keep = max_error_log_entries - count;
  std::string text;
  // When the new lines alone fill the log, `keep` is 0, the loop starts at the end and no old line
  // is copied.
  for (std::size_t at = kept.size() - std::min(keep, kept.size()); at < kept.size(); ++at) {
    text.append(kept[at]);
    text += '\n';
  }
  text += added;
  const std::string rewrite(error_log_rewrite_name);
  // O_TRUNC clears whatever an interrupted rewrite may have left under this name.
  const security::UniqueFd fresh(
      ::openat(folder.get(), rewrite.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fresh.is_open()) return warn_unlogged(rewrite, errno);
  // The data is flushed before the rename, so that a crash does not leave the log's name on a file
  // whose content never reached the disk.
  if (!write_whole_log(fresh.get(), text) || ::fsync(fresh.get()) != 0) {
    // Saved first, because unlinkat() may overwrite errno.
    const int error = errno;
    (void)::unlinkat(folder.get(), rewrite.c_str(), 0);
    return warn_unlogged(rewrite, error);
  }
  // A reader that already has the old log open goes on reading the old content; one that opens it
  // afterwards gets the complete new file.
  if (::renameat(folder.get(), rewrite.c_str(), folder.get(), std::string(error_log_name).c_str()) != 0) {
    const int error = errno;
    (void)::unlinkat(folder.get(), rewrite.c_str(), 0);
    warn_unlogged(std::string(error_log_name), error);
  }
}

}  // namespace mw::discovery
