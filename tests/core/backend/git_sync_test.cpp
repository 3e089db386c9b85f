/*
 * Runs the Git sync job on real repositories in a sandbox and, where the exact commands matter,
 * against a process runner with prepared answers. In the real runs rows are written through a
 * database opened on a clone, the job pulls and then pushes that clone, and the result is read
 * from another clone or from the bare remote. With the fake runner the tests check which commands
 * ran, in what order and with what arguments. The rules held throughout are that a failed pull
 * stops the push, unless the remote lacks the branch, and that bad input runs no command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/backend/git_sync.hpp"
#include "core/backend/sync_job.hpp"
#include "core/local/db.hpp"
#include "core/local/tags.hpp"
#include "tests/support/fake_process_runner.hpp"
#include "tests/core/local/tag_names.hpp"
#include "tests/support/git_sandbox.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

using test::tag_names;

// A bare remote "remote.git" and two clones of it, "a" and "b".
class GitSyncTest : public ::testing::Test {
 protected:
  // `-b main` fixes the branch name, which would otherwise depend on the machine's Git settings.
  // Clone "a" is made from a remote with no commits, so its first sync is also the first push of
  // the branch.
  GitSyncTest() {
    sandbox_.git(sandbox_.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
    sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "a"});
  }

  // Separate from the constructor because "b" should be cloned only after "a" has pushed; it then
  // starts from the same history and the two can be merged.
  void clone_b() { sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "b"}); }

  local::Db open(const fs::path& clone) {
    auto db = local::Db::git(clone.string(), "origin", "main");
    EXPECT_TRUE(db) << db.error();
    return std::move(*db);
  }

  // Goes through the public `run`, hence real Git commands. The remote can be chosen so that a
  // test can name one that does not exist.
  Result<void> sync(const fs::path& clone, const std::string& remote = "origin") {
    return run(SyncJob{.job = SyncJob::Git{.path = clone.string(), .remote = remote, .branch = "main"}});
  }

  // Records a failure without ending the calling test, which is why callers check `HasFailure()`
  // and return before building on the sync.
  void expect_synced(const fs::path& clone) {
    const auto synced = sync(clone);
    EXPECT_TRUE(synced) << synced.error();
  }

  // Asks the bare repository itself, so the answer is what was really pushed and not what a clone
  // believes about its remote.
  std::string remote_head() { return sandbox_.git(sandbox_ / "remote.git", {"rev-parse", "main"}); }

  // Must stay in front of `a_` and `b_`, whose initial values are computed from it.
  test::GitSandbox sandbox_;
  fs::path a_ = sandbox_ / "a";
  fs::path b_ = sandbox_ / "b";
};

TEST_F(GitSyncTest, TwoClonesThatBothWroteSeeEachOthersRows) {
  local::Db a = open(a_);
  ASSERT_TRUE(local::add_tag(a, "a1", {}));
  expect_synced(a_);
  if (HasFailure()) return;

  clone_b();
  local::Db b = open(b_);
  EXPECT_EQ(tag_names(b), (Words{"a1"}));
  ASSERT_TRUE(local::add_tag(b, "b1", {}));
  ASSERT_TRUE(local::add_tag(a, "a2", {}));  // meanwhile, on the other clone

  // "b" already has a1 and adds b1, so its push just extends the remote. Only then does "a", which
  // has a2 but not b1, sync, and that forces a real merge.
  const auto b_synced = sync(b_);
  ASSERT_TRUE(b_synced) << b_synced.error();
  const auto a_synced = sync(a_);  // merges b1 with a2, then pushes
  ASSERT_TRUE(a_synced) << a_synced.error();
  // The second sync of "b" fetches the merge made on "a"; without it "b" would still lack a2.
  expect_synced(b_);

  // The sync jobs changed the clones by path, behind the two open databases, so each must reload
  // before it can show the merged rows.
  ASSERT_TRUE(a.reload_storage());
  ASSERT_TRUE(b.reload_storage());
  EXPECT_EQ(tag_names(a), (Words{"a1", "a2", "b1"}));
  EXPECT_EQ(tag_names(b), (Words{"a1", "a2", "b1"}));

  // Both go on writing after the reload, and a fresh opening agrees.
  ASSERT_TRUE(local::add_tag(a, "a3", {}));
  // Replaces the handle on clone "a" with an in-memory database, so the old handle is gone before
  // the clone is opened again and the rows must come from what was stored.
  a = local::Db::memory().value();
  local::Db reopened = open(a_);
  EXPECT_EQ(tag_names(reopened), (Words{"a1", "a2", "a3", "b1"}));
}

TEST_F(GitSyncTest, NothingToPullOrPushSucceeds) {
  { local::Db a = open(a_); }
  // The first sync creates the branch on the remote; the second one then finds nothing new on
  // either side and must still succeed.
  expect_synced(a_);
  if (HasFailure()) return;
  expect_synced(a_);
}

TEST_F(GitSyncTest, AFailedPullMeansNoPush) {
  { local::Db a = open(a_); }
  expect_synced(a_);
  if (HasFailure()) return;
  // Remembered so that the end of the test can show the remote did not move, even though "a" holds
  // a row that was not pushed.
  const std::string before = remote_head();
  {
    local::Db a = open(a_);
    ASSERT_TRUE(local::add_tag(a, "unpushed", {}));
  }
  auto failed = sync(a_, "nowhere");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::Database);
  EXPECT_NE(failed.error().display().find("git pull exited with status"), std::string::npos) << failed.error();
  EXPECT_NE(failed.error().display().find("nowhere"), std::string::npos) << failed.error();
  EXPECT_EQ(remote_head(), before);

  // The same, seen from the commands the job runs.
  test::FakeProcessRunner runner;
  runner.answer({.exit_code = 1, .standard_output = "out text", .standard_error = "fatal: no remote"});
  auto faked = run_git_sync({.path = a_.string(), .remote = "origin", .branch = "main"}, runner);
  ASSERT_FALSE(faked);
  // Both output streams of the failed command have to appear in the message, since the useful part
  // may be in either.
  EXPECT_NE(faked.error().display().find("out text"), std::string::npos);
  EXPECT_NE(faked.error().display().find("fatal: no remote"), std::string::npos);
  // The pull is followed only by the question whether the remote has the
  // branch at all (it has: the default answer succeeds), never by a push.
  const auto commands = runner.commands();
  ASSERT_EQ(commands.size(), 2u);
  // `--no-rebase` makes the pull merge, and `--end-of-options` keeps Git from reading the remote
  // or branch name as an option.
  EXPECT_EQ(commands[0].arguments, (Words{"pull", "--no-rebase", "--end-of-options", "origin", "main"}));
  EXPECT_EQ(commands[0].working_directory, a_);
  EXPECT_EQ(commands[1].arguments,
            (Words{"ls-remote", "--exit-code", "--heads", "--end-of-options", "origin", "refs/heads/main"}));
}

TEST_F(GitSyncTest, TheFirstSyncOfANewBranchOnlyPushes) {
  { local::Db a = open(a_); }
  test::FakeProcessRunner runner;
  runner.answer({.exit_code = 1, .standard_error = "fatal: couldn't find remote ref main"});
  // With `--exit-code`, `git ls-remote` exits with 2 when no ref matches. This tells a branch the
  // remote does not have yet, where a failed pull is expected, from a pull that failed for another
  // reason. The push then gets the runner's default success.
  runner.answer({.exit_code = 2});
  ASSERT_TRUE(run_git_sync({.path = a_.string(), .remote = "origin", .branch = "main"}, runner));
  const auto commands = runner.commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[2].arguments, (Words{"push", "--end-of-options", "origin", "main"}));
}

TEST_F(GitSyncTest, BadNamesAndAnotherCheckedOutBranchRunNothing) {
  { local::Db a = open(a_); }
  // A remote and a branch that begin with a dash, which Git could take for options, and a branch
  // name with a space. All three must be refused as validation errors.
  for (const auto& [remote, branch] : std::vector<std::pair<std::string, std::string>>{
           {"--upload-pack=evil", "main"}, {"origin", "-f"}, {"origin", "a b"}}) {
    test::FakeProcessRunner runner;
    auto refused = run_git_sync({.path = a_.string(), .remote = remote, .branch = branch}, runner);
    ASSERT_FALSE(refused) << remote << " " << branch;
    EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
    EXPECT_TRUE(runner.commands().empty());
  }
  test::FakeProcessRunner runner;
  auto elsewhere = run_git_sync({.path = a_.string(), .remote = "origin", .branch = "other"}, runner);
  ASSERT_FALSE(elsewhere);
  // The clone has `main` checked out while the job asks for `other`, and a pull would merge into
  // whatever is checked out, so the job stops first.
  EXPECT_NE(elsewhere.error().display().find("needs branch other checked out"), std::string::npos);
  EXPECT_TRUE(runner.commands().empty());

  auto no_repository =
      run_git_sync({.path = (sandbox_ / "none").string(), .remote = "origin", .branch = "main"}, runner);
  ASSERT_FALSE(no_repository);
  // The names are valid here and only the path is wrong, so the error is of the database kind and
  // not a validation error.
  EXPECT_EQ(no_repository.error().kind(), ErrorKind::Database);
}

}  // namespace
}  // namespace mw
