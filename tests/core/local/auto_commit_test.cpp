#include "core/local/store/auto_commit.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_process_runner.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using platform::Completed;
using Words = std::vector<std::string>;

using test::LogCapture;

void write_file_creating_parents(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- the git command, against a fake runner --------------------------------

TEST(LocalAutoCommitGitCommandTest, RunsGitWithoutPromptsOrStandardInput) {
  test::FakeProcessRunner runner;
  ASSERT_TRUE(run_git_command(runner, "/repo", {"push", "--end-of-options", "origin"}, std::chrono::seconds(120)));
  const auto commands = runner.commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].program, "git");
  EXPECT_EQ(commands[0].arguments, (Words{"push", "--end-of-options", "origin"}));
  EXPECT_EQ(commands[0].working_directory, fs::path("/repo"));
  EXPECT_EQ(commands[0].environment.at("GIT_TERMINAL_PROMPT"), "0");
  EXPECT_EQ(commands[0].environment.at("GIT_LITERAL_PATHSPECS"), "1");
  EXPECT_FALSE(commands[0].standard_input.has_value());
  EXPECT_EQ(commands[0].timeout, std::chrono::seconds(120));
}

TEST(LocalAutoCommitGitCommandTest, EveryOtherEndIsAGitErrorNamingTheSubcommand) {
  struct Case {
    const char* name;
    std::optional<Completed> completed;  // none: the runner fails
    std::string display;
  };
  const Case cases[] = {
      {"error output trimmed", Completed{.exit_code = 1, .standard_error = " \n\tfatal: no such remote\n\n"},
       "git error: git push failed: fatal: no such remote"},
      {"error output not UTF-8", Completed{.exit_code = 128, .standard_error = "fatal: \xff\xfe"},
       "git error: git push failed: "},
      {"ended by a signal", Completed{.signal = 9, .standard_error = "partial"}, "git error: git push failed: partial"},
      {"time limit passed", Completed{.signal = 9, .standard_error = "Counting", .timed_out = true},
       "git error: git push timed out"},
      {"not started", std::nullopt, "git error: failed to spawn git: program not found: git"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeProcessRunner runner;
    if (c.completed) {
      runner.answer(*c.completed);
    } else {
      runner.fail(Error::io("program not found: git"));
    }
    auto result = run_git_command(runner, "/repo", {"push", "--end-of-options", "origin"}, std::chrono::seconds(1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Git);
    EXPECT_EQ(result.error().display(), c.display);
  }
}

TEST(LocalAutoCommitStagedCheckTest, OnlyACleanExitMeansNothingStaged) {
  struct Case {
    const char* name;
    Completed completed;
    bool staged;
  };
  const Case cases[] = {
      {"exit 0", {.exit_code = 0}, false},
      {"exit 1", {.exit_code = 1}, true},
      {"exit 128", {.exit_code = 128}, true},
      {"signal", {.signal = 15}, true},
      {"timed out", {.signal = 9, .timed_out = true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeProcessRunner runner;
    runner.answer(c.completed);
    EXPECT_EQ(has_staged_changes(runner, "/repo", "notes/-a.md"), c.staged);
    ASSERT_EQ(runner.commands().size(), 1u);
    EXPECT_EQ(runner.commands()[0].arguments, (Words{"diff", "--cached", "--quiet", "--", "notes/-a.md"}));
  }

  LogCapture log;
  test::FakeProcessRunner runner;
  runner.fail(Error::io("program not found: git"));
  EXPECT_FALSE(has_staged_changes(runner, "/repo", "a.md"));
  EXPECT_TRUE(contains(log.text(), "warning Git auto-commit: failed to check staged changes: program not found: git"));
}

TEST(LocalAutoCommitRunTest, StepsTimeLimitsAndAFailedStageStopsTheRun) {
  test::FakeProcessRunner runner;
  runner.answer({.exit_code = 0});  // add
  runner.answer({.exit_code = 1});  // diff --cached: something staged
  ASSERT_TRUE(run_git_auto_commit(runner, "/repo", "-n.md", "-m --amend", "-up"));
  const auto commands = runner.commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].arguments, (Words{"add", "--", "-n.md"}));
  EXPECT_EQ(commands[2].arguments, (Words{"commit", "-m", "-m --amend", "--", "-n.md"}));
  EXPECT_EQ(commands[3].arguments, (Words{"push", "--end-of-options", "-up"}));
  EXPECT_EQ(commands[0].timeout, std::chrono::seconds(30));
  EXPECT_EQ(commands[1].timeout, std::chrono::seconds(30));
  EXPECT_EQ(commands[2].timeout, std::chrono::seconds(30));
  EXPECT_EQ(commands[3].timeout, std::chrono::seconds(120));

  test::FakeProcessRunner failing;
  failing.answer({.signal = 9, .timed_out = true});
  auto result = run_git_auto_commit(failing, "/repo", "a.md", "msg", "origin");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "git error: git add timed out");
  EXPECT_EQ(failing.commands().size(), 1u);
}

// ---- finding the working tree ----------------------------------------------

TEST(LocalAutoCommitTargetTest, WalksUpToTheFirstDirectoryHoldingGit) {
  test::TempDir dir;
  fs::create_directories(dir / "outer/.git");
  fs::create_directories(dir / "outer/inner/notes/deep");
  write_file_creating_parents(dir / "outer/inner/.git",
                              "gitdir: ../.git/worktrees/inner\n");  // a linked worktree or submodule
  write_file_creating_parents(dir / "outer/inner/notes/deep/a.md", "a");
  write_file_creating_parents(dir / "outer/top.md", "t");
  write_file_creating_parents(dir / "elsewhere/b.md", "b");

  struct Case {
    fs::path file;
    std::optional<AutoCommitTarget> target;
  };
  const Case cases[] = {
      {dir / "outer/inner/notes/deep/a.md", AutoCommitTarget{dir / "outer/inner", "notes/deep/a.md"}},
      {dir / "outer/top.md", AutoCommitTarget{dir / "outer", "top.md"}},
      {dir / "outer/inner/notes/../notes/deep/a.md", AutoCommitTarget{dir / "outer/inner", "notes/deep/a.md"}},
      // A note that is not there (removed, say) is looked for from its own path.
      {dir / "outer/inner/notes/gone.md", AutoCommitTarget{dir / "outer/inner", "notes/gone.md"}},
      {dir / "elsewhere/b.md", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    EXPECT_EQ(find_auto_commit_target(c.file), c.target);
  }
}

TEST(LocalAutoCommitTargetTest, LogsWhyNothingIsCommitted) {
  test::TempDir dir;
  fs::create_directories(dir / "repo/.git");
  write_file_creating_parents(dir / "plain/b.md", "b");
  LogCapture log;
  EXPECT_FALSE(find_auto_commit_target(dir / "plain/b.md"));
  // The root itself would stage the whole working tree.
  EXPECT_FALSE(find_auto_commit_target(dir / "repo"));
  const std::string text = log.text();
  EXPECT_TRUE(
      contains(text, "debug Git auto-commit: " + (dir / "plain/b.md").string() + " is not in a git repository"));
  EXPECT_TRUE(contains(text, "warning Git auto-commit: failed to make " + (dir / "repo").string() + " relative to " +
                                 (dir / "repo").string()));
}

// ---- against real repositories ---------------------------------------------

// A repository "repo" whose branch "main" tracks "origin", the bare
// repository "origin.git"; HOME and git's global configuration point into
// the temporary directory.
class LocalAutoCommitRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "GIT_CONFIG_NOSYSTEM"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);

    git(dir_.path(), {"init", "-q", "--bare", "origin.git"});
    git(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    git(root_, {"config", "user.name", "Test Writer"});
    git(root_, {"config", "user.email", "writer@example.com"});
    write_file_creating_parents(root_ / "note.md", "# Note\n");
    write_file_creating_parents(root_ / "other.md", "other\n");
    git(root_, {"add", "note.md", "other.md"});
    git(root_, {"commit", "-q", "-m", "initial"});
    git(root_, {"remote", "add", "origin", "../origin.git"});
    git(root_, {"push", "-q", "-u", "origin", "main"});
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // Runs the real git and expects it to succeed; gives its output.
  std::string git(const fs::path& directory, const Words& arguments) {
    platform::SystemProcessRunner runner;
    auto completed = runner.run({.program = "git", .arguments = arguments, .working_directory = directory});
    if (!completed) {
      ADD_FAILURE() << completed.error();
      return {};
    }
    EXPECT_TRUE(completed->success()) << arguments[0] << ": " << completed->standard_error;
    return completed->standard_output;
  }

  std::string head() { return git(root_, {"rev-parse", "HEAD"}); }
  std::string remote_head(const std::string& bare = "origin.git") {
    return git(dir_ / bare, {"rev-parse", "refs/heads/main"});
  }
  // The files the newest commit changed, one per line.
  std::string head_files() { return git(root_, {"show", "--name-only", "--format=", "HEAD"}); }
  std::string staged_files() { return git(root_, {"diff", "--cached", "--name-only"}); }

  test::TempDir dir_;
  fs::path root_ = dir_ / "repo";
  platform::SystemProcessRunner runner_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(LocalAutoCommitRepoTest, AnUnchangedFileMakesNoCommit) {
  write_file_creating_parents(root_ / "staged.md", "staged by hand\n");
  git(root_, {"add", "staged.md"});
  const std::string before = head();
  LogCapture log;

  auto_commit_file_now(runner_, root_ / "note.md", "Auto-commit", "origin");

  EXPECT_EQ(head(), before);
  // Something else being staged is no change of this file.
  EXPECT_EQ(staged_files(), "staged.md\n");
  EXPECT_TRUE(contains(log.text(), "debug Git auto-commit: no changes to commit"));
}

TEST_F(LocalAutoCommitRepoTest, CommitsOnlyTheSavedFileAndPushesIt) {
  write_file_creating_parents(root_ / "staged.md", "staged by hand\n");
  git(root_, {"add", "staged.md"});
  write_file_creating_parents(root_ / "other.md", "edited, not staged\n");
  write_file_creating_parents(root_ / "notes/today.md", "# Today\n");
  const std::string before = head();
  LogCapture log;

  auto_commit_file_now(runner_, root_ / "notes/today.md", "Auto-commit from Marblewick", "origin");

  EXPECT_EQ(git(root_, {"log", "--format=%s", "HEAD~1..HEAD"}), "Auto-commit from Marblewick\n");
  EXPECT_EQ(git(root_, {"rev-parse", "HEAD~1"}), before);
  EXPECT_EQ(head_files(), "notes/today.md\n");
  EXPECT_EQ(remote_head(), head());
  EXPECT_EQ(staged_files(), "staged.md\n");
  EXPECT_EQ(git(root_, {"diff", "--name-only"}), "other.md\n");
  const std::string text = log.text();
  EXPECT_TRUE(
      contains(text, "debug Git auto-commit: committed notes/today.md with message 'Auto-commit from Marblewick'"));
  EXPECT_TRUE(contains(text, "debug Git auto-commit: pushed to origin"));
}

TEST_F(LocalAutoCommitRepoTest, EmptyRemoteCommitsWithoutPushing) {
  const std::string pushed = remote_head();
  write_file_creating_parents(root_ / "note.md", "# Note\nmore\n");
  ASSERT_TRUE(run_git_auto_commit(runner_, root_, "note.md", "Local only", ""));
  EXPECT_EQ(head_files(), "note.md\n");
  EXPECT_EQ(remote_head(), pushed);
}

TEST_F(LocalAutoCommitRepoTest, FileNamesAreNeverOptionsOrPatterns) {
  const char* names[] = {"-n.md", "--all", "*.md", ":(top)x.md", "notes/-v"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    write_file_creating_parents(root_ / "other.md", std::string("changed beside ") + name + "\n");
    write_file_creating_parents(root_ / name, "content\n");
    const std::string before = head();

    ASSERT_TRUE(run_git_auto_commit(runner_, root_, name, "Save", "origin"));

    EXPECT_EQ(git(root_, {"rev-parse", "HEAD~1"}), before);
    EXPECT_EQ(head_files(), std::string(name) + "\n");
    EXPECT_EQ(git(root_, {"diff", "--name-only"}), "other.md\n");
    EXPECT_EQ(staged_files(), "");
    EXPECT_EQ(remote_head(), head());
  }
}

TEST_F(LocalAutoCommitRepoTest, AFailedPushKeepsTheCommit) {
  git(root_, {"remote", "add", "broken", "../missing.git"});
  write_file_creating_parents(root_ / "note.md", "# Note\nchanged\n");
  const std::string pushed = remote_head();
  LogCapture log;

  ASSERT_TRUE(run_git_auto_commit(runner_, root_, "note.md", "Save", "broken"));

  EXPECT_EQ(head_files(), "note.md\n");
  EXPECT_EQ(git(root_, {"status", "--porcelain"}), "");
  EXPECT_EQ(remote_head(), pushed);
  EXPECT_TRUE(
      contains(log.text(), "warning Git auto-commit: push failed (commit succeeded): git error: git push failed: "));
}

TEST_F(LocalAutoCommitRepoTest, RemoteNamesAreNeverOptions) {
  // A configured remote whose name begins with "-" is pushed to by name.
  git(dir_.path(), {"init", "-q", "--bare", "dash.git"});
  git(root_, {"config", "remote.-up.url", "../dash.git"});
  git(root_, {"config", "push.default", "current"});
  write_file_creating_parents(root_ / "note.md", "# Note\nfor -up\n");
  ASSERT_TRUE(run_git_auto_commit(runner_, root_, "note.md", "Save", "-up"));
  EXPECT_EQ(remote_head("dash.git"), head());

  // Read as an option, "--force" would push to origin; as a remote name it
  // names nothing, and only the push fails.
  const std::string pushed = remote_head();
  write_file_creating_parents(root_ / "note.md", "# Note\nfor --force\n");
  LogCapture log;
  ASSERT_TRUE(run_git_auto_commit(runner_, root_, "note.md", "Save", "--force"));
  EXPECT_EQ(remote_head(), pushed);
  EXPECT_EQ(head_files(), "note.md\n");
  EXPECT_TRUE(contains(log.text(), "warning Git auto-commit: push failed (commit succeeded)"));
}

TEST_F(LocalAutoCommitRepoTest, AFailedStageIsReturnedAndNothingIsCommitted) {
  const std::string before = head();
  auto result = run_git_auto_commit(runner_, root_, "missing.md", "Save", "origin");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::Git);
  EXPECT_TRUE(result.error().display().starts_with("git error: git add failed: fatal: pathspec 'missing.md'"))
      << result.error().display();
  EXPECT_EQ(head(), before);
}

TEST_F(LocalAutoCommitRepoTest, BackgroundRunsStayJoinable) {
  LogCapture log;
  write_file_creating_parents(root_ / "a.md", "a\n");
  write_file_creating_parents(root_ / "b.md", "b\n");
  write_file_creating_parents(dir_ / "outside/c.md", "c\n");
  {
    AutoCommitter committer;
    committer.auto_commit_file(root_ / "a.md", "Save a", "");
    committer.wait();
    EXPECT_EQ(git(root_, {"log", "-1", "--format=%s"}), "Save a\n");
    committer.auto_commit_file(root_ / "b.md", "Save b", "");
    committer.auto_commit_file(dir_ / "outside/c.md", "Save c", "");
    // The destructor waits for the run still going.
  }
  EXPECT_EQ(git(root_, {"log", "-2", "--format=%s"}), "Save b\nSave a\n");
  EXPECT_EQ(git(root_, {"status", "--porcelain"}), "");
  EXPECT_TRUE(contains(log.text(), (dir_ / "outside/c.md").string() + " is not in a git repository"));
}

TEST(LocalAutoCommitterTest, StartsNoRunOutsideAWorkingTreeAndLogsFailures) {
  test::TempDir dir;
  fs::create_directories(dir / "repo/.git");
  write_file_creating_parents(dir / "repo/a.md", "a");
  write_file_creating_parents(dir / "plain/b.md", "b");
  test::FakeProcessRunner runner;
  runner.answer({.exit_code = 128, .standard_error = "fatal: Unable to create index.lock: File exists.\n"});
  LogCapture log;
  {
    AutoCommitter committer(runner);
    committer.auto_commit_file(dir / "plain/b.md", "Save", "origin");
    committer.auto_commit_file(dir / "repo/a.md", "Save", "origin");
  }
  ASSERT_EQ(runner.commands().size(), 1u);
  EXPECT_EQ(runner.commands()[0].working_directory, dir / "repo");
  EXPECT_TRUE(contains(log.text(), "warning Git auto-commit failed: git error: git add failed: fatal: Unable to create "
                                   "index.lock: File exists."));
}

}  // namespace
}  // namespace mw::local
