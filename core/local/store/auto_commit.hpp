#pragma once

// Committing a saved note file to whatever git working tree holds it, and
// pushing it, with the system's "git" program.
//
// Every git command runs through a `platform::ProcessRunner` (tests inject a
// fake one): "git" from PATH, standard input /dev/null, the environment of
// the process plus GIT_TERMINAL_PROMPT=0 (git never prompts, for credentials
// for example) and GIT_LITERAL_PATHSPECS=1 (a file name is a name, never a
// wildcard or a ":(magic)" pathspec), and a time limit per command.
//
// Only the saved file is ever committed: the commit names it after "--", so
// changes the user staged by hand stay staged and are neither committed nor
// pushed. A file name beginning with "-" comes after "--"; a remote name
// after "--end-of-options": neither can become an option.
//
// The outcome of a run is only logged; nothing reaches the user interface.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/subprocess.hpp"

namespace mw::local {

inline constexpr std::chrono::seconds git_stage_time_limit{30};
inline constexpr std::chrono::seconds git_check_time_limit{30};
inline constexpr std::chrono::seconds git_commit_time_limit{30};
inline constexpr std::chrono::seconds git_push_time_limit{120};

// Runs "git" with `arguments` (the first is the subcommand) in `directory`,
// standard output discarded. Errors, all Git:
//   "failed to spawn git: <reason>"  the runner could not run git (not
//                                    found, bad directory, ...);
//   "git <subcommand> timed out"     still running after `time_limit`; the
//                                    process group is killed and reaped;
//   "git <subcommand> failed: <stderr>"  any other end than exit status 0;
//                                    stderr trimmed, empty when not UTF-8.
// Thread-safe when the runner is.
[[nodiscard]] Result<void> run_git_command(platform::ProcessRunner& runner, const std::filesystem::path& directory,
                                           const std::vector<std::string>& arguments,
                                           std::chrono::seconds time_limit);

// Whether the index of the repository at `root` differs from HEAD for
// `relative_path` ("git diff --cached --quiet -- <path>"). False on exit
// status 0; true on any other end (status 1, another status, a signal, a
// time-out), so that the commit is attempted and its own error is logged.
// When git can't be run at all: the warning "Git auto-commit: failed to
// check staged changes: <reason>" and false.
[[nodiscard]] bool has_staged_changes(platform::ProcessRunner& runner, const std::filesystem::path& root,
                                      const std::filesystem::path& relative_path);

// Stages `relative_path` (relative to the repository root `root`), commits
// only that file with `commit_message` when it has staged changes, and
// pushes to `remote_name` when that is not empty (no branch named: git
// pushes as it is configured to). The path's bytes reach git unchanged.
// Success also when there was nothing to commit (debug log "Git
// auto-commit: no changes to commit") and when only the push failed (the
// warning "Git auto-commit: push failed (commit succeeded): <error>"; the
// commit stays). A failed or timed-out stage or commit is returned as its
// Git error and no later step runs. Blocks while git runs.
[[nodiscard]] Result<void> run_git_auto_commit(platform::ProcessRunner& runner, const std::filesystem::path& root,
                                               const std::filesystem::path& relative_path,
                                               std::string_view commit_message, std::string_view remote_name);

// The saved file's repository root and its path relative to that root.
struct AutoCommitTarget {
  std::filesystem::path root;
  std::filesystem::path relative_path;

  bool operator==(const AutoCommitTarget&) const = default;
};

// Finds the working tree that holds `file_path`: from the file's directory
// (or from the path itself when it is no regular file) up to the first
// directory holding a ".git" entry (a directory or a file). A relative
// path is taken from the current directory. Nothing, after the debug log
// "Git auto-commit: <path> is not in a git repository", outside any
// working tree; nothing, after the warning "Git auto-commit: failed to make
// <path> relative to <root>", when the path names the root itself.
[[nodiscard]] std::optional<AutoCommitTarget> find_auto_commit_target(const std::filesystem::path& file_path);

// The synchronous whole: finds the target and runs `run_git_auto_commit`,
// logging a failure as the warning "Git auto-commit failed: <error>".
// Reports nothing. Meant for a worker thread of the caller (the terminal
// UI's pool); blocks while git runs.
void auto_commit_file_now(platform::ProcessRunner& runner, const std::filesystem::path& file_path,
                          std::string_view commit_message, std::string_view remote_name);

// Runs each auto-commit on a thread of its own so that saving never waits
// for git, and keeps every such thread joinable: finished threads are
// joined at the next call, `wait` joins them all, and the destructor waits
// for those still running (at most the git time limits). Runs are not
// serialised; overlapping runs on one repository meet at git's index lock
// and the loser's failure is logged. All members are thread-safe.
class AutoCommitter {
 public:
  // Runs git through the system's process runner.
  AutoCommitter();
  // Runs git through `runner`, which must outlive this object.
  explicit AutoCommitter(platform::ProcessRunner& runner);
  AutoCommitter(const AutoCommitter&) = delete;
  AutoCommitter& operator=(const AutoCommitter&) = delete;
  ~AutoCommitter();

  // Returns once the target is found (a few file-system look-ups). Outside
  // a working tree no thread starts. When no thread can be started, the
  // warning "Git auto-commit: failed to start background thread: <reason>"
  // and nothing else.
  void auto_commit_file(const std::filesystem::path& file_path, std::string commit_message,
                        std::string remote_name);

  // Blocks until every run started so far has ended.
  void wait();

 private:
  struct Run;

  void join_finished();

  std::unique_ptr<platform::ProcessRunner> owned_runner_;
  platform::ProcessRunner& runner_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace mw::local
