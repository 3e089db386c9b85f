/*
 * Turns one saved file into a git commit, and on request a push, by running git as child
 * processes. A path first goes through `find_auto_commit_target`, which splits it into repository
 * root and relative path; `run_git_auto_commit` then stages, checks, commits and pushes, and each
 * step relies on the one before. `auto_commit_file_now` does all this on the caller's thread,
 * while `AutoCommitter` finds the target there and gives the git steps a new thread. Those threads
 * share the runner, and the mutex guards the list of runs that keeps them joinable.
 */
#include "core/local/store/auto_commit.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

platform::Command git_command(const fs::path& directory, std::vector<std::string> arguments,
                              std::chrono::seconds time_limit) {
  return platform::Command{
      .program = "git",
      .arguments = std::move(arguments),
      .working_directory = directory,
      .environment = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_LITERAL_PATHSPECS", "1"}},
      .timeout = time_limit,
  };
}

std::string reason_of(const Error& error) {
  // The runner's own text already names the system error; its kind prefix
  // would only repeat "io error".
  if (const auto* text = error.text()) return *text;
  return error.display();
}

// Looks at the entry itself without following links, so a dangling ".git" link counts too. An
// error such as denied access reads as "no entry", and the search goes on upwards.
bool is_git_root(const fs::path& directory) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(directory / ".git", ignored));
}

}  // namespace

Result<void> run_git_command(platform::ProcessRunner& runner, const fs::path& directory,
                             const std::vector<std::string>& arguments, std::chrono::seconds time_limit) {
  // Only the first argument goes into error texts: {"commit", "-m", "text"} gives "git commit
  // timed out", without message or path.
  const std::string subcommand = arguments.empty() ? std::string() : arguments.front();
  auto completed = runner.run(git_command(directory, arguments, time_limit));
  if (!completed) return std::unexpected(Error::git(fmt::format("failed to spawn git: {}", reason_of(completed.error()))));
  // Tested before the exit status, so that a killed command is reported as a time-out and not as
  // an ordinary failure.
  if (completed->timed_out) return std::unexpected(Error::git(fmt::format("git {} timed out", subcommand)));
  if (completed->success()) return {};
  std::string_view message;
  if (security::is_well_formed_utf8(completed->standard_error)) {
    message = security::trim_white_space(completed->standard_error);
  }
  return std::unexpected(Error::git(fmt::format("git {} failed: {}", subcommand, message)));
}

bool has_staged_changes(platform::ProcessRunner& runner, const fs::path& root, const fs::path& relative_path) {
  // Limited to the saved file: the commit is too, so anything else staged
  // must not make it look as if there were something to commit.
  auto completed =
      runner.run(git_command(root, {"diff", "--cached", "--quiet", "--", relative_path.string()}, git_check_time_limit));
  if (!completed) {
    spdlog::warn("Git auto-commit: failed to check staged changes: {}", reason_of(completed.error()));
    // False makes `run_git_auto_commit` end as a success without a commit; the file stays staged.
    return false;
  }
  return !completed->success();
}

Result<void> run_git_auto_commit(platform::ProcessRunner& runner, const fs::path& root, const fs::path& relative_path,
                                 std::string_view commit_message, std::string_view remote_name) {
  // The native bytes, not a UTF-8 rendering: a replaced byte would name
  // another file.
  const std::string path = relative_path.string();
  // Must come first: the check below compares the index with HEAD, and a commit that names a file
  // git does not track yet would fail.
  if (auto staged = run_git_command(runner, root, {"add", "--", path}, git_stage_time_limit); !staged) return staged;

  if (!has_staged_changes(runner, root, relative_path)) {
    spdlog::debug("Git auto-commit: no changes to commit");
    return {};
  }

  // With a path given, git commits that file's working tree content, so an edit saved after the
  // stage step is included as well.
  if (auto committed = run_git_command(runner, root, {"commit", "-m", std::string(commit_message), "--", path},
                                       git_commit_time_limit);
      !committed) {
    return committed;
  }
  spdlog::debug("Git auto-commit: committed {} with message '{}'", display_path(relative_path), commit_message);

  if (!remote_name.empty()) {
    auto pushed =
        run_git_command(runner, root, {"push", "--end-of-options", std::string(remote_name)}, git_push_time_limit);
    if (pushed) {
      spdlog::debug("Git auto-commit: pushed to {}", display_lossy(remote_name));
    } else {
      spdlog::warn("Git auto-commit: push failed (commit succeeded): {}", pushed.error());
    }
  }
  return {};
}

std::optional<AutoCommitTarget> find_auto_commit_target(const fs::path& file_path) {
  // Walking up a relative or ".."-laden path lexically would test
  // directories that are no ancestors of the file.
  std::error_code error;
  fs::path absolute = fs::absolute(file_path, error);
  if (error) absolute = file_path;
  // Resolves ".." by text alone, without following symbolic links: "/n/a/../b.md" becomes
  // "/n/b.md".
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename()) absolute = absolute.parent_path();  // "dir/" names dir

  std::error_code ignored;
  // A path that does not exist is tried as a directory itself. For a deleted "/n/gone.md" the
  // first look is at "/n/gone.md/.git", which fails, and the walk goes on to "/n", so the
  // repository is still found.
  fs::path directory = fs::is_regular_file(absolute, ignored) ? absolute.parent_path() : absolute;
  std::optional<fs::path> root;
  while (!directory.empty()) {
    if (is_git_root(directory)) {
      root = directory;
      break;
    }
    // The parent of "/" is "/" again, so without this stop the loop would never end outside a
    // repository. The root directory itself has been tested by then.
    if (directory == directory.root_path()) break;
    directory = directory.parent_path();
  }
  if (!root) {
    spdlog::debug("Git auto-commit: {} is not in a git repository", display_path(file_path));
    return std::nullopt;
  }

  // With root "/n", "/n/a/b.md" becomes "a/b.md", while "/n" itself becomes "." and is refused
  // below.
  fs::path relative = absolute.lexically_relative(*root);
  // "." would stage and commit the whole working tree.
  if (relative.empty() || relative == "." || *relative.begin() == "..") {
    spdlog::warn("Git auto-commit: failed to make {} relative to {}", display_path(file_path), display_path(*root));
    return std::nullopt;
  }
  return AutoCommitTarget{.root = *root, .relative_path = std::move(relative)};
}

void auto_commit_file_now(platform::ProcessRunner& runner, const fs::path& file_path, std::string_view commit_message,
                          std::string_view remote_name) {
  auto target = find_auto_commit_target(file_path);
  if (!target) return;
  if (auto done = run_git_auto_commit(runner, target->root, target->relative_path, commit_message, remote_name); !done) {
    spdlog::warn("Git auto-commit failed: {}", done.error());
  }
}

// ---- AutoCommitter ---------------------------------------------------------

struct AutoCommitter::Run {
  // Must be joined before the run is destroyed, because destroying a joinable std::thread
  // terminates the process.
  std::thread thread;
  // Set as the thread's last step, so that a join after reading true hardly waits.
  std::atomic<bool> finished = false;
};

// `runner_` is bound to the object `owned_runner_` holds, which works because `owned_runner_` is
// declared, and so initialised, first.
AutoCommitter::AutoCommitter()
    : owned_runner_(std::make_unique<platform::SystemProcessRunner>()), runner_(*owned_runner_) {}

AutoCommitter::AutoCommitter(platform::ProcessRunner& runner) : runner_(runner) {}

// The members are destroyed only after this body, so no run can still be using `runner_` when it
// goes.
AutoCommitter::~AutoCommitter() { wait(); }

void AutoCommitter::auto_commit_file(const fs::path& file_path, std::string commit_message, std::string remote_name) {
  join_finished();
  // Looked up on the calling thread, so a relative path is resolved against the current directory
  // at the time of the call.
  auto target = find_auto_commit_target(file_path);
  if (!target) return;

  auto run = std::make_unique<Run>();
  // Stays valid when `run` moves into `runs_`: the move hands over ownership, and the Run keeps
  // its address.
  Run* raw = run.get();
  // Held while the thread starts, so that `wait` sees every started run.
  std::lock_guard lock(mutex_);
  runs_.reserve(runs_.size() + 1);  // a started thread must never be dropped unjoined
  try {
    // The thread works on its own copies only; `raw` lives in `runs_`
    // until the thread has been joined.
    raw->thread = std::thread([this, raw, target = std::move(*target), message = std::move(commit_message),
                               remote = std::move(remote_name)] {
      // An exception that left the thread's function would terminate the process, so each one ends
      // here as a warning.
      try {
        if (auto done = run_git_auto_commit(runner_, target.root, target.relative_path, message, remote); !done) {
          spdlog::warn("Git auto-commit failed: {}", done.error());
        }
      } catch (const std::exception& caught) {
        spdlog::warn("Git auto-commit failed: {}", caught.what());
      } catch (...) {
        spdlog::warn("Git auto-commit failed: unknown exception");
      }
      // Reached after success, failure and exception alike; otherwise `join_finished` would never
      // collect the run. The release pairs with its acquire load.
      raw->finished.store(true, std::memory_order_release);
    });
  } catch (const std::system_error& caught) {
    spdlog::warn("Git auto-commit: failed to start background thread: {}", caught.what());
    // No thread was started, so `run` can be destroyed here without a join and never enters the
    // list.
    return;
  }
  // Cannot throw, since the reserve above left room. A throw here would destroy the Run while its
  // thread is joinable.
  runs_.push_back(std::move(run));
}

void AutoCommitter::join_finished() {
  std::vector<std::unique_ptr<Run>> finished;
  {
    std::lock_guard lock(mutex_);
    // Puts running entries first and finished ones behind them, in no kept order: with A done, B
    // running and C done, B stays in `runs_` while A and C move out.
    auto still_running = std::partition(runs_.begin(), runs_.end(), [](const std::unique_ptr<Run>& run) {
      return !run->finished.load(std::memory_order_acquire);
    });
    std::move(still_running, runs_.end(), std::back_inserter(finished));
    runs_.erase(still_running, runs_.end());
  }
  // Joined after the lock is released, so that other callers are not held up.
  for (auto& run : finished) run->thread.join();
}

void AutoCommitter::wait() {
  std::vector<std::unique_ptr<Run>> all;
  {
    std::lock_guard lock(mutex_);
    // Takes the whole list at once. A run added after the swap is not waited for here, and new
    // runs can start while the joins below block.
    all.swap(runs_);
  }
  for (auto& run : all) run->thread.join();
}

}  // namespace mw::local
