#include "core/local/local_notebook.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/store/git_store.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/local/store/git_table_merge.hpp"
#include "core/local/store/storage.hpp"

namespace mw::local {

namespace {

// A pull or push of a large notebook over a slow link takes a while; a
// git waiting forever on a peer that went away must not hold the sync for
// good. A silent remote is given up long before (remote_silence_bound).
constexpr std::chrono::minutes git_timeout{10};

// Read once a process: a bad value is said once.
std::chrono::seconds read_silence_bound() {
  const char* value = std::getenv(remote_silence_variable.data());
  if (value == nullptr) return remote_silence_limit;
  const std::string_view text(value);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error == std::errc{} && end == text.data() + text.size() && seconds >= 1 && seconds <= 3600) {
    return std::chrono::seconds(seconds);
  }
  spdlog::warn("{} must be whole seconds from 1 to 3600; keeping {} s", remote_silence_variable,
               remote_silence_limit.count());
  return remote_silence_limit;
}

}  // namespace

std::chrono::seconds remote_silence_bound() {
  static const std::chrono::seconds bound = read_silence_bound();
  return bound;
}

namespace {

// Runs git with `arguments` (the first is the verb) in the repository.
// `remote_stop` is set for a step that talks to the remote: git bounds only
// http(s) itself, and only by speed, so a git:// or ssh peer that takes the
// connection and never answers would hold the step until the time limit,
// and a shutdown with it.
Result<platform::Completed> run_in_repository(platform::ProcessRunner& runner, const SyncJob::Git& job,
                                              const GitIdentity& identity, std::vector<std::string> arguments,
                                              std::optional<std::stop_token> remote_stop = std::nullopt) {
  const std::string verb = arguments.front();
  const std::string silence = std::to_string(remote_silence_bound().count());
  platform::Command command{
      .program = "git",
      .arguments = std::move(arguments),
      .working_directory = std::filesystem::path(job.path),
      // Never wait for a password on a terminal nobody watches, nor for an
      // editor to write a merge message. The merge is committed by whoever
      // the storage's own commits are by, also where git knows nobody.
      .environment = {{"GIT_TERMINAL_PROMPT", "0"},
                      {"GIT_MERGE_AUTOEDIT", "no"},
                      // A remote that takes the connection and then sends
                      // next to nothing is given up long before the
                      // timeout, which only bounds a slow but moving link.
                      {"GIT_HTTP_LOW_SPEED_LIMIT", "1000"},
                      {"GIT_HTTP_LOW_SPEED_TIME", silence},
                      {"GIT_AUTHOR_NAME", identity.name},
                      {"GIT_AUTHOR_EMAIL", identity.email},
                      {"GIT_COMMITTER_NAME", identity.name},
                      {"GIT_COMMITTER_EMAIL", identity.email}},
      .timeout = git_timeout,
  };
  if (remote_stop) {
    // With --progress git reports every second that data moves, so only a
    // remote that sends nothing at all stays silent this long.
    command.silence_limit = remote_silence_bound();
    command.stop = std::move(*remote_stop);
  }
  auto completed = runner.run(command);
  if (!completed) {
    return std::unexpected(Error::git(fmt::format("git {} could not run: {}", verb, completed.error().display())));
  }
  return completed;
}

// git VERB OPTIONS --end-of-options REMOTE TARGET, which talks to the remote.
Result<platform::Completed> run_git(platform::ProcessRunner& runner, const SyncJob::Git& job,
                                    const GitIdentity& identity, std::string_view verb,
                                    std::vector<std::string> options, std::string target, std::stop_token stop) {
  std::vector<std::string> arguments{std::string(verb)};
  for (std::string& option : options) arguments.push_back(std::move(option));
  arguments.insert(arguments.end(), {"--end-of-options", job.remote, std::move(target)});
  return run_in_repository(runner, job, identity, std::move(arguments), std::move(stop));
}

// A line of the progress git reports (with --progress, or from the
// remote's side), which says nothing of why it failed.
bool is_progress_line(std::string_view line) {
  if (line.starts_with("remote: ")) line.remove_prefix(8);
  if (line.starts_with("Delta compression using up to ")) return true;
  if (line.starts_with("Total ") && line.find("(delta ") != std::string_view::npos) return true;
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos || colon == 0 || line[0] < 'A' || line[0] > 'Z') return false;
  for (const char c : line.substr(0, colon)) {
    if (c != ' ' && (c < 'A' || c > 'Z') && (c < 'a' || c > 'z')) return false;
  }
  std::string_view rest = line.substr(colon + 2);
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return false;
  rest.remove_prefix(digits);
  return rest.empty() || rest.starts_with('%') || rest == ", done.";
}

// What git printed, without its progress: each line as a terminal would
// show it (the last of its updates), joined into one.
std::string git_reason(std::string_view printed) {
  std::string reason;
  while (!printed.empty()) {
    const std::size_t end = std::min(printed.find('\n'), printed.size());
    std::string_view line = printed.substr(0, end);
    printed.remove_prefix(std::min(end + 1, printed.size()));
    if (const std::size_t update = line.rfind('\r'); update != std::string_view::npos) line.remove_prefix(update + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || is_progress_line(line)) continue;
    if (!reason.empty()) {
      // A sentence git wrapped onto the next line goes on; a new message
      // ("fatal: ", "remote: ", " ! [rejected]") is set apart.
      const std::string_view first_word = line.substr(0, line.find(' '));
      const bool goes_on = line[0] >= 'a' && line[0] <= 'z' && !first_word.ends_with(':');
      const bool ended = reason.back() == '.' || reason.back() == ':' || reason.back() == ',';
      reason += goes_on || ended ? " " : "; ";
    }
    reason += display_lossy(line);
  }
  return reason;
}

Error failure_of(std::string_view verb, const platform::Completed& completed) {
  const std::string how =
      completed.went_silent
          ? fmt::format("had no answer from the remote for {} s and was ended", remote_silence_bound().count())
      : completed.stopped   ? std::string("was ended: the sync was interrupted")
      : completed.timed_out ? fmt::format("timed out after {} minutes", git_timeout.count())
      : completed.signal    ? fmt::format("was killed by signal {}", *completed.signal)
                            : fmt::format("exited with status {}", completed.exit_code.value_or(-1));
  std::string reason = git_reason(completed.standard_error);
  if (std::string out = git_reason(completed.standard_output); !out.empty()) {
    reason += (reason.empty() ? "" : "; ") + out;
  }
  if (reason.empty()) return Error::git(fmt::format("git {} {}", verb, how));
  return Error::git(fmt::format("git {} {}: {}", verb, how, reason));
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

Error unique_clash_error(const SyncJob::Git& job, const std::vector<local::git_tables::UniqueClash>& clashes) {
  std::string rows;
  for (const auto& clash : clashes) {
    if (!rows.empty()) rows += "; ";
    std::string keys;
    for (const std::string& key : clash.keys) keys += (keys.empty() ? "" : ", ") + key;
    rows += fmt::format("{} {} \"{}\": {}", clash.table, clash.column, display_lossy(clash.value), keys);
  }
  return Error::merge_conflict(fmt::format(
      "the pull of {} brings rows that share a unique value with rows here ({}). Nothing was merged; rename or "
      "remove one of each on either side, then sync again",
      display_lossy(job.branch), rows));
}

// Puts the repository back as it was before the merge began.
void abort_merge(platform::ProcessRunner& runner, const SyncJob::Git& job, const GitIdentity& identity,
                 std::string_view why) {
  auto aborted = run_in_repository(runner, job, identity, {"merge", "--abort"});
  if (!aborted || !aborted->success()) {
    spdlog::error("A merge could not be aborted path={} reason={} error={}", display_lossy(job.path), why,
                  aborted ? failure_of("merge --abort", *aborted).display() : aborted.error().display());
  }
}

// The storage of the job's repository, which must have the branch checked
// out: a merge goes into whatever is, and merging the notebook's branch into
// another one would mix the two.
Result<void> check_checked_out(const SyncJob::Git& job) {
  // The names reach a git command line: they must be names, not options.
  if (auto names = local::validate_git_names(job.remote, job.branch); !names) return names;
  auto storage =
      local::Storage::git(local::GitLocation{.directory = job.path, .remote = job.remote, .branch = job.branch});
  if (!storage) {
    if (storage.error().kind() == ErrorKind::Database) return std::unexpected(std::move(storage.error()));
    return std::unexpected(Error::git(storage.error().display()));
  }
  if (!storage->git_branch_checked_out()) {
    return std::unexpected(Error::git(
        fmt::format("git sync needs branch {} checked out in {}", display_lossy(job.branch), display_lossy(job.path))));
  }
  return {};
}

}  // namespace

Result<GitFetched> fetch_for_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner, std::stop_token stop) {
  if (auto checked = check_checked_out(job); !checked) return std::unexpected(std::move(checked.error()));
  auto identity = local::commit_identity(job.path);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto fetched = run_git(runner, job, *identity, "fetch", {"--progress"}, job.branch, stop);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  if (fetched->success()) return GitFetched{.remote_has_branch = true};
  // A remote that did not answer in time would not answer the question
  // below either.
  if (fetched->cut_short()) return std::unexpected(failure_of("fetch", *fetched));
  // A remote that has never seen the branch has nothing to merge: the
  // first sync of a new notebook only pushes. Any other failure stops.
  auto listed = run_git(runner, job, *identity, "ls-remote", {"--exit-code", "--heads"}, "refs/heads/" + job.branch,
                        std::move(stop));
  if (!listed || listed->exit_code != no_matching_ref || listed->signal || listed->cut_short()) {
    return std::unexpected(failure_of("fetch", *fetched));
  }
  return GitFetched{.remote_has_branch = false};
}

Result<void> merge_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner, const GitFetched& fetched) {
  if (!fetched.remote_has_branch) return {};
  auto identity = local::commit_identity(job.path);
  if (!identity) return std::unexpected(std::move(identity.error()));
  // What the storage would refuse to load is refused before anything of it
  // is merged.
  if (auto valid = local::git_tables::check_fetched_tables(job.path); !valid) return valid;

  // A merge whatever pull.rebase says: a rebase would rewrite commits this
  // storage already stands on. It stops before its commit, so that the
  // table files are merged by rows first.
  auto merged = run_in_repository(runner, job, *identity, {"merge", "--no-commit", "--end-of-options", "FETCH_HEAD"});
  if (!merged) return std::unexpected(std::move(merged.error()));
  // Also after a merge that stopped at conflicts of other files: whatever
  // the user commits then must hold the tables merged by rows.
  auto settled = local::git_tables::settle_pulled_tables(job.path);
  if (!settled) {
    abort_merge(runner, job, *identity, "the tables could not be merged");
    return std::unexpected(std::move(settled.error()));
  }
  if (settled->other_notebook) {
    // Merged, the two would be one notebook with two roots that neither
    // server can open: this one stays as it was.
    abort_merge(runner, job, *identity, "another notebook");
    return std::unexpected(Error::merge_conflict(fmt::format(
        "the branch {} holds another notebook than the one in {}: each was started before the other was pushed. "
        "Nothing was merged; serve a fresh clone of the pushed branch instead",
        display_lossy(job.branch), display_lossy(job.path))));
  }
  if (!settled->clashes.empty()) {
    abort_merge(runner, job, *identity, "rows alike in a unique column");
    return std::unexpected(unique_clash_error(job, settled->clashes));
  }
  if (!settled->conflicts.empty()) return std::unexpected(row_conflict_error(job, settled->conflicts));
  if (!merged->success()) return std::unexpected(failure_of("merge", *merged));
  if (settled->merging) {
    // The merge commit the merge stopped before, with git's own message.
    auto committed = run_in_repository(runner, job, *identity, {"commit", "--no-edit", "--quiet"});
    if (!committed) return std::unexpected(std::move(committed.error()));
    if (!committed->success()) return std::unexpected(failure_of("commit", *committed));
  }
  return {};
}

Result<void> push_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner, std::stop_token stop) {
  if (auto names = local::validate_git_names(job.remote, job.branch); !names) return names;
  auto identity = local::commit_identity(job.path);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto pushed = run_git(runner, job, *identity, "push", {"--progress"}, job.branch, std::move(stop));
  if (!pushed) return std::unexpected(std::move(pushed.error()));
  if (!pushed->success()) return std::unexpected(failure_of("push", *pushed));
  return {};
}

Result<void> run_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner) {
  const GitSyncMark under_way(job.path);
  auto fetched = fetch_for_git_sync(job, runner);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  if (auto merged = merge_git_sync(job, runner, *fetched); !merged) return merged;
  return push_git_sync(job, runner);
}

}  // namespace mw::local
