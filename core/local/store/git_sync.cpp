#include "core/local/local_notebook.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <string>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/git_store.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/local/store/git_table_merge.hpp"
#include "core/local/store/storage.hpp"

namespace mw::local {

namespace {

// A pull or push of a large notebook over a slow link takes a while; a
// git waiting forever on a dead peer must not hold the sync for good.
constexpr std::chrono::minutes git_timeout{10};

Error git_command_error(std::string message) { return Error::database(SqlError{1, 1, std::move(message)}); }

// Runs git with `arguments` (the first is the verb) in the repository.
Result<platform::Completed> run_in_repository(platform::ProcessRunner& runner, const SyncJob::Git& job,
                                              const GitIdentity& identity, std::vector<std::string> arguments) {
  const std::string verb = arguments.front();
  const platform::Command command{
      .program = "git",
      .arguments = std::move(arguments),
      .working_directory = std::filesystem::path(job.path),
      // Never wait for a password on a terminal nobody watches, nor for an
      // editor to write a merge message. The merge is committed by whoever
      // the storage's own commits are by, also where git knows nobody.
      .environment = {{"GIT_TERMINAL_PROMPT", "0"},
                      {"GIT_MERGE_AUTOEDIT", "no"},
                      {"GIT_AUTHOR_NAME", identity.name},
                      {"GIT_AUTHOR_EMAIL", identity.email},
                      {"GIT_COMMITTER_NAME", identity.name},
                      {"GIT_COMMITTER_EMAIL", identity.email}},
      .timeout = git_timeout,
  };
  auto completed = runner.run(command);
  if (!completed) {
    return std::unexpected(
        git_command_error(fmt::format("git {} could not run: {}", verb, completed.error().display())));
  }
  return completed;
}

// git VERB OPTIONS --end-of-options REMOTE TARGET.
Result<platform::Completed> run_git(platform::ProcessRunner& runner, const SyncJob::Git& job,
                                    const GitIdentity& identity, std::string_view verb,
                                    std::vector<std::string> options, std::string target) {
  std::vector<std::string> arguments{std::string(verb)};
  for (std::string& option : options) arguments.push_back(std::move(option));
  arguments.insert(arguments.end(), {"--end-of-options", job.remote, std::move(target)});
  return run_in_repository(runner, job, identity, std::move(arguments));
}

Error failure_of(std::string_view verb, const platform::Completed& completed) {
  const std::string how = completed.timed_out ? "timed out"
                          : completed.signal  ? fmt::format("was killed by signal {}", *completed.signal)
                                              : fmt::format("exited with status {}", completed.exit_code.value_or(-1));
  return git_command_error(fmt::format("git {} {}; output: {}; errors: {}", verb, how,
                                       display_lossy(completed.standard_output),
                                       display_lossy(completed.standard_error)));
}

Error row_conflict_error(const SyncJob::Git& job, const std::vector<local::git_tables::RowConflict>& conflicts) {
  std::string rows;
  for (const auto& conflict : conflicts) {
    if (!rows.empty()) rows += "; ";
    rows += fmt::format("{} {}: {}", conflict.table, conflict.key, conflict.kind);
  }
  return Error::merge_conflict(fmt::format(
      "the pull of {} changed rows that were also changed here ({}). Both versions are marked in {} in {}; keep the "
      "right one of each, then commit the merge (or abort it with git merge --abort)",
      display_lossy(job.branch), rows, local::git_tables::directory, display_lossy(job.path)));
}

// "git ls-remote --exit-code" ends with 2 when the remote has no such ref.
constexpr int no_matching_ref = 2;

}  // namespace

Result<void> run_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner) {
  // The names reach a git command line: they must be names, not options.
  if (auto names = local::validate_git_names(job.remote, job.branch); !names) return names;

  auto storage =
      local::Storage::git(local::GitLocation{.directory = job.path, .remote = job.remote, .branch = job.branch});
  if (!storage) {
    if (storage.error().kind() == ErrorKind::Database) return std::unexpected(std::move(storage.error()));
    return std::unexpected(git_command_error(storage.error().display()));
  }
  // A pull merges into whatever is checked out; merging the notebook's
  // branch into another one would mix the two.
  if (!storage->git_branch_checked_out()) {
    return std::unexpected(git_command_error(
        fmt::format("git sync needs branch {} checked out in {}", display_lossy(job.branch), display_lossy(job.path))));
  }

  // Merge, whatever pull.rebase says: a rebase would rewrite commits this
  // storage already stands on. The merge stops before its commit, so that
  // the table files are merged by rows first.
  auto identity = local::commit_identity(job.path);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto pulled = run_git(runner, job, *identity, "pull", {"--no-rebase", "--no-commit"}, job.branch);
  if (!pulled) return std::unexpected(std::move(pulled.error()));
  // Also after a pull that stopped at conflicts of other files: whatever
  // the user commits then must hold the tables merged by rows.
  auto settled = local::git_tables::settle_pulled_tables(job.path);
  if (!settled) return std::unexpected(std::move(settled.error()));
  if (settled->other_notebook) {
    // Merged, the two would be one notebook with two roots that neither
    // server can open: this one stays as it was.
    auto aborted = run_in_repository(runner, job, *identity, {"merge", "--abort"});
    if (!aborted || !aborted->success()) {
      spdlog::error("The merge of another notebook could not be aborted path={} error={}", display_lossy(job.path),
                    aborted ? failure_of("merge --abort", *aborted).display() : aborted.error().display());
    }
    return std::unexpected(Error::merge_conflict(fmt::format(
        "the branch {} holds another notebook than the one in {}: each was started before the other was pushed. "
        "Nothing was merged; serve a fresh clone of the pushed branch instead",
        display_lossy(job.branch), display_lossy(job.path))));
  }
  if (!settled->conflicts.empty()) return std::unexpected(row_conflict_error(job, settled->conflicts));
  if (!pulled->success()) {
    // A remote that has never seen the branch has nothing to pull: the
    // first sync of a new notebook only pushes. Any other failure stops.
    auto listed = run_git(runner, job, *identity, "ls-remote", {"--exit-code", "--heads"}, "refs/heads/" + job.branch);
    if (!listed || listed->exit_code != no_matching_ref || listed->signal || listed->timed_out) {
      return std::unexpected(failure_of("pull", *pulled));
    }
  }
  if (settled->merging && pulled->success()) {
    // The merge commit the pull stopped before, with git's own message.
    auto committed = run_in_repository(runner, job, *identity, {"commit", "--no-edit", "--quiet"});
    if (!committed) return std::unexpected(std::move(committed.error()));
    if (!committed->success()) return std::unexpected(failure_of("commit", *committed));
  }
  auto pushed = run_git(runner, job, *identity, "push", {}, job.branch);
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  if (!pushed->success()) return std::unexpected(failure_of("push", *pushed));
  return {};
}

}  // namespace mw::local
