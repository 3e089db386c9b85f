#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "core/sync/sync_runner.hpp"
#include "core/local/db.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/local/store/tags.hpp"
#include "tests/core/local/tag_names.hpp"
#include "tests/support/fake_process_runner.hpp"
#include "tests/support/files.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/raw_http_server.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

using test::tag_names;
using test::write_file;

// A bare remote "remote.git" and two clones of it, "a" and "b".
class GitSyncTest : public ::testing::Test {
 protected:
  GitSyncTest() {
    sandbox_.git(sandbox_.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
    sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "a"});
  }

  void clone_b() { sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "b"}); }

  local::Db open(const fs::path& clone) {
    auto db = local::Db::git(clone.string(), "origin", "main", {.paths = sandbox_.user_paths()});
    EXPECT_TRUE(db) << db.error();
    return std::move(*db);
  }

  Result<void> sync(const fs::path& clone, const std::string& remote = "origin") {
    return run(SyncJob{.job = SyncJob::Git{.path = clone.string(), .remote = remote, .branch = "main"}});
  }

  void expect_synced(const fs::path& clone) {
    const auto synced = sync(clone);
    EXPECT_TRUE(synced) << synced.error();
  }

  std::string remote_head() { return sandbox_.git(sandbox_ / "remote.git", {"rev-parse", "main"}); }

  test::GitSandbox sandbox_;
  fs::path a_ = sandbox_ / "a";
  fs::path b_ = sandbox_ / "b";
};

TEST_F(GitSyncTest, TwoClonesThatBothWroteSeeEachOthersRows) {
  local::Db a = open(a_);
  ASSERT_TRUE(local::add_tag(a, {.name = "a1"}));
  expect_synced(a_);
  if (HasFailure()) return;

  clone_b();
  local::Db b = open(b_);
  EXPECT_EQ(tag_names(b), (Words{"a1"}));
  ASSERT_TRUE(local::add_tag(b, {.name = "b1"}));
  ASSERT_TRUE(local::add_tag(a, {.name = "a2"}));  // meanwhile, on the other clone

  const auto b_synced = sync(b_);
  ASSERT_TRUE(b_synced) << b_synced.error();
  const auto a_synced = sync(a_);  // merges b1 with a2, then pushes
  ASSERT_TRUE(a_synced) << a_synced.error();
  expect_synced(b_);

  ASSERT_TRUE(a.reload_storage());
  ASSERT_TRUE(b.reload_storage());
  EXPECT_EQ(tag_names(a), (Words{"a1", "a2", "b1"}));
  EXPECT_EQ(tag_names(b), (Words{"a1", "a2", "b1"}));

  // Both go on writing after the reload, and a fresh opening agrees.
  ASSERT_TRUE(local::add_tag(a, {.name = "a3"}));
  a = local::Db::memory().value();
  local::Db reopened = open(a_);
  EXPECT_EQ(tag_names(reopened), (Words{"a1", "a2", "a3", "b1"}));
}

// Where git knows nobody, the pull's merge is committed as the storage's
// own commits are (it failed, saying only that the database failed).
TEST_F(GitSyncTest, AMergeWithoutAnIdentityIsCommittedAsTheStoresOwnCommits) {
  write_file(sandbox_.home() / ".gitconfig", "[user]\n\tuseConfigOnly = true\n[pull]\n\trebase = false\n");
  local::Db a = open(a_);
  ASSERT_TRUE(local::add_tag(a, {.name = "a1"}));
  expect_synced(a_);
  if (HasFailure()) return;
  clone_b();
  local::Db b = open(b_);
  ASSERT_TRUE(local::add_tag(b, {.name = "b1"}));
  ASSERT_TRUE(local::add_tag(a, {.name = "a2"}));
  expect_synced(b_);
  const auto merged = sync(a_);
  ASSERT_TRUE(merged) << merged.error();
  ASSERT_TRUE(a.reload_storage());
  EXPECT_EQ(tag_names(a), (Words{"a1", "a2", "b1"}));
  const std::string authors = sandbox_.git(a_, {"log", "--format=%an <%ae>|%cn <%ce>|%p", "-3"});
  EXPECT_NE(authors.find("Marblewick <marblewick@localhost>|Marblewick <marblewick@localhost>|"), std::string::npos)
      << authors;
  EXPECT_EQ(authors.find("(none)"), std::string::npos) << authors;
}

// The description of the one tag of a notebook, as its clone's storage
// holds it now.
std::optional<std::string> description_of(local::Db& db, const std::string& id) {
  auto tag = local::fetch_tag(db, {.tag_id = id});
  if (!tag) return std::nullopt;
  return tag->description.value_or("");
}

// Both clones change one row, or one deletes it while the other changes it.
// A line-wise union of the table file kept both lines and loading kept
// either one without a word; now the pull stops at a conflict the user sees
// (the sync fails naming the row, git shows the table file as conflicted)
// and neither side's change is gone: ours stays in our notebook, theirs on
// the remote, both in the marked file.
TEST_F(GitSyncTest, ARowChangedOnBothSidesIsAConflictNeverALoss) {
  struct Case {
    const char* name;
    bool a_deletes;
    std::string kind;
  };
  const Case cases[] = {
      {"both edit", false, "changed here and on the remote"},
      {"deleted there, edited here", true, "changed here, deleted on the remote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = sandbox_ / c.name;
    sandbox_.git(sandbox_.path(), {"init", "-q", "--bare", "-b", "main", (base / "remote.git").string()});
    sandbox_.git(base, {"clone", "-q", "remote.git", "a"});
    const fs::path a_path = base / "a";
    const fs::path b_path = base / "b";
    std::string id;
    {
      local::Db a = open(a_path);
      auto tag = local::add_tag(a, {.name = "plan", .description = "first"});
      ASSERT_TRUE(tag) << tag.error();
      id = tag->id;
    }
    expect_synced(a_path);
    sandbox_.git(base, {"clone", "-q", "remote.git", "b"});
    {
      local::Db a = open(a_path);
      if (c.a_deletes) {
        ASSERT_TRUE(local::remove_tag(a, {.tag_id = id}));
      } else {
        ASSERT_TRUE(local::update_tag(a, {.tag_id = id, .description = "from a"}));
      }
    }
    expect_synced(a_path);

    local::Db b = open(b_path);
    ASSERT_TRUE(local::update_tag(b, {.tag_id = id, .description = "from b"}));
    auto pulled = sync(b_path);
    ASSERT_FALSE(pulled) << "the pull merged two changes of one row without a word";
    EXPECT_EQ(pulled.error().kind(), ErrorKind::MergeConflict) << pulled.error();
    EXPECT_NE(pulled.error().display().find("Tag " + id + ": " + c.kind), std::string::npos) << pulled.error();

    // Ours is still ours; the remote still holds theirs.
    ASSERT_TRUE(b.reload_storage());
    EXPECT_EQ(description_of(b, id), "from b");
    const std::string file = std::string(local::git_tables::directory) + "/Tag.jsonl";
    const std::string remote_file = sandbox_.git(base / "remote.git", {"show", "main:" + file});
    EXPECT_EQ(remote_file.find("from b"), std::string::npos);
    EXPECT_EQ(remote_file.find("from a") != std::string::npos, !c.a_deletes);

    // Git shows the conflict, with both sides in the file.
    EXPECT_NE(sandbox_.git(b_path, {"status", "--porcelain"}).find(file), std::string::npos);
    EXPECT_FALSE(sandbox_.run_git(b_path, {"diff", "--quiet", "--diff-filter=U"}).success());
    const std::string marked = test::read_file(b_path / file);
    EXPECT_NE(marked.find("<<<<<<<"), std::string::npos) << marked;
    EXPECT_NE(marked.find("from b"), std::string::npos) << marked;
    EXPECT_EQ(marked.find("from a") != std::string::npos, !c.a_deletes) << marked;

    // Until the merge is finished the notebook takes no change that the
    // merge would then overwrite.
    auto refused = local::add_tag(b, {.name = "meanwhile"});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find("merge"), std::string::npos) << refused.error();

    // The user settles it as any git conflict: here by keeping ours.
    sandbox_.git(b_path, {"checkout", "--ours", "--", file});
    sandbox_.git(b_path, {"add", "--", file});
    sandbox_.git(b_path, {"commit", "-q", "--no-edit"});
    expect_synced(b_path);
    local::Db a = open(a_path);
    expect_synced(a_path);
    ASSERT_TRUE(a.reload_storage());
    EXPECT_EQ(description_of(a, id), "from b");
  }
}

// Whoever can push may write any line into a table file. One nested far
// deeper than a row can be crashed every sync of the clone that merged it
// (the row merge recursed once per level) and left the repository mid-merge.
// Refused before anything is merged, naming the file and line, whether the
// clone changed that table too or would only have taken the remote's.
TEST_F(GitSyncTest, ARowNestedDeeperThanARowCanBeIsRefusedBeforeAnyMerge) {
  for (const bool both_changed : {true, false}) {
    SCOPED_TRACE(both_changed ? "both changed the table" : "only the remote did");
    const fs::path base = sandbox_ / (both_changed ? "both" : "remote-only");
    sandbox_.git(sandbox_.path(), {"init", "-q", "--bare", "-b", "main", (base / "remote.git").string()});
    sandbox_.git(base, {"clone", "-q", "remote.git", "a"});
    const fs::path a_path = base / "a";
    const fs::path b_path = base / "b";
    {
      local::Db a = open(a_path);
      ASSERT_TRUE(local::add_tag(a, {.name = "a1"}));
    }
    expect_synced(a_path);
    sandbox_.git(base, {"clone", "-q", "remote.git", "b"});

    const std::string file = std::string(local::git_tables::directory) + "/Tag.jsonl";
    const std::size_t depth = 70'000;
    write_file(a_path / file, test::read_file(a_path / file) + std::string(depth, '[') + std::string(depth, ']') + "\n");
    sandbox_.git(a_path, {"commit", "-q", "-am", "a deep row"});
    sandbox_.git(a_path, {"push", "-q", "origin", "main"});

    local::Db b = open(b_path);
    if (both_changed) {
      ASSERT_TRUE(local::add_tag(b, {.name = "b1"}));
    }
    const std::string head = sandbox_.git(b_path, {"rev-parse", "HEAD"});
    const auto refused = sync(b_path);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().display().find(file), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().display().find("line 3: nested deeper than a row can be"), std::string::npos)
        << refused.error();

    // The repository is as it was, and the notebook goes on.
    EXPECT_EQ(sandbox_.git(b_path, {"rev-parse", "HEAD"}), head);
    EXPECT_FALSE(fs::exists(b_path / ".git" / "MERGE_HEAD"));
    EXPECT_EQ(sandbox_.git(b_path, {"status", "--porcelain"}), "");
    ASSERT_TRUE(b.reload_storage());
    EXPECT_EQ(tag_names(b), both_changed ? (Words{"a1", "b1"}) : (Words{"a1"}));
    EXPECT_TRUE(local::add_tag(b, {.name = "b2"}));
  }
}

// Two clones that each add a tag of one name: rows are told apart by id, so
// the merge kept both, and loading kept one, dropping the other and leaving
// its note-tag rows pointing at nothing, with the sync answering Ok. The
// sync now refuses, naming the name and both ids, and leaves both sides as
// they were; once one is renamed the next sync brings both.
TEST_F(GitSyncTest, TwoTagsOfOneNameAddedApartAreNeitherMergedSilentlyNorDropped) {
  { local::Db a = open(a_); }
  expect_synced(a_);
  if (HasFailure()) return;
  clone_b();
  local::Db a = open(a_);
  local::Db b = open(b_);
  auto ours = local::add_tag(a, {.name = "work"});
  ASSERT_TRUE(ours) << ours.error();
  auto theirs = local::add_tag(b, {.name = "work"});
  ASSERT_TRUE(theirs) << theirs.error();
  ASSERT_TRUE(local::add_tag(b, {.name = "b-only"}));
  expect_synced(a_);
  const std::string pushed = remote_head();
  const std::string head = sandbox_.git(b_, {"rev-parse", "HEAD"});

  const auto refused = sync(b_);
  ASSERT_FALSE(refused) << "a tag of the same name was dropped without a word";
  EXPECT_EQ(refused.error().kind(), ErrorKind::MergeConflict);
  const std::string said = refused.error().display();
  EXPECT_NE(said.find("Tag name \"work\""), std::string::npos) << said;
  EXPECT_NE(said.find(ours->id), std::string::npos) << said;
  EXPECT_NE(said.find(theirs->id), std::string::npos) << said;
  EXPECT_EQ(remote_head(), pushed);
  EXPECT_EQ(sandbox_.git(b_, {"rev-parse", "HEAD"}), head);
  EXPECT_FALSE(fs::exists(b_ / ".git" / "MERGE_HEAD"));
  EXPECT_EQ(sandbox_.git(b_, {"status", "--porcelain"}), "");
  ASSERT_TRUE(b.reload_storage());
  EXPECT_EQ(tag_names(b), (Words{"b-only", "work"}));

  ASSERT_TRUE(local::update_tag(b, {.tag_id = theirs->id, .name = "work-b"}));
  expect_synced(b_);
  expect_synced(a_);
  ASSERT_TRUE(a.reload_storage());
  EXPECT_EQ(tag_names(a), (Words{"b-only", "work", "work-b"}));
}

TEST_F(GitSyncTest, NothingToPullOrPushSucceeds) {
  { local::Db a = open(a_); }
  expect_synced(a_);
  if (HasFailure()) return;
  expect_synced(a_);
}

TEST_F(GitSyncTest, AFailedPullMeansNoPush) {
  { local::Db a = open(a_); }
  expect_synced(a_);
  if (HasFailure()) return;
  const std::string before = remote_head();
  {
    local::Db a = open(a_);
    ASSERT_TRUE(local::add_tag(a, {.name = "unpushed"}));
  }
  auto failed = sync(a_, "nowhere");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::Git);
  EXPECT_NE(failed.error().display().find("git fetch exited with status"), std::string::npos) << failed.error();
  EXPECT_NE(failed.error().display().find("nowhere"), std::string::npos) << failed.error();
  EXPECT_EQ(remote_head(), before);

  // The same, seen from the commands the job runs.
  test::FakeProcessRunner runner;
  runner.answer({.exit_code = 1, .standard_output = "out text", .standard_error = "fatal: no remote"});
  auto faked = local::run_git_sync({.path = a_.string(), .remote = "origin", .branch = "main"}, runner);
  ASSERT_FALSE(faked);
  EXPECT_NE(faked.error().display().find("out text"), std::string::npos);
  EXPECT_NE(faked.error().display().find("fatal: no remote"), std::string::npos);
  // The fetch is followed only by the question whether the remote has the
  // branch at all (it has: the default answer succeeds), never by a push.
  const auto commands = runner.commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].arguments, (Words{"fetch", "--progress", "--end-of-options", "origin", "main"}));
  // A remote that answers nothing is given up within a minute, not ten.
  EXPECT_EQ(commands[0].environment.at("GIT_HTTP_LOW_SPEED_LIMIT"), "1000");
  EXPECT_EQ(commands[0].environment.at("GIT_HTTP_LOW_SPEED_TIME"), "30");
  // Whatever git commits is by the storage's own identity.
  EXPECT_EQ(commands[0].environment.at("GIT_AUTHOR_NAME"), "Test Writer");
  EXPECT_EQ(commands[0].environment.at("GIT_COMMITTER_EMAIL"), "writer@example.com");
  EXPECT_EQ(commands[0].working_directory, a_);
  EXPECT_EQ(commands[1].arguments,
            (Words{"ls-remote", "--exit-code", "--heads", "--end-of-options", "origin", "refs/heads/main"}));
}

// What git says is why a sync failed, under git's name: a user who reads
// of a database looks for a broken one. git's progress says nothing of why.
TEST_F(GitSyncTest, GitsFailuresAreNamedAsGitsWithGitsReason) {
  { local::Db a = open(a_); }
  sandbox_.git(a_, {"remote", "add", "closed", "git://127.0.0.1:" + std::to_string(test::free_port()) + "/notes.git"});
  sandbox_.git(a_, {"remote", "add", "gone", (sandbox_ / "gone.git").string()});
  write_file(sandbox_ / "remote.git" / "hooks" / "pre-receive", "#!/bin/sh\necho the hook says no >&2\nexit 1\n");
  fs::permissions(sandbox_ / "remote.git" / "hooks" / "pre-receive", fs::perms::owner_all);
  struct Case {
    std::string remote;
    std::string reason;  // in git's words
  };
  for (const Case& c : {Case{"closed", "unable to connect to 127.0.0.1"},
                        Case{"gone", "does not appear to be a git repository"},
                        // A sentence git wraps stays one.
                        Case{"gone", "the correct access rights and the repository exists."},
                        Case{"origin", "pre-receive hook declined"}}) {
    SCOPED_TRACE(c.remote);
    const auto failed = sync(a_, c.remote);
    ASSERT_FALSE(failed);
    const std::string shown = failed.error().user_message_with_reason();
    EXPECT_EQ(failed.error().kind(), ErrorKind::Git) << shown;
    EXPECT_EQ(failed.error().user_message(), "Git operation failed");
    EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    for (const char* never : {"sqlite", "Database", "objects:", "\r", "\n"}) {
      EXPECT_EQ(shown.find(never), std::string::npos) << never << " in " << shown;
    }
  }
  const auto rejected = sync(a_, "origin");
  ASSERT_FALSE(rejected);
  EXPECT_NE(rejected.error().display().find("the hook says no"), std::string::npos) << rejected.error();
}

// Runs git for real, with the silence a remote is allowed shortened, and
// keeps the commands as the sync gave them.
class QuickSilence final : public platform::ProcessRunner {
 public:
  Result<platform::Completed> run(const platform::Command& command) override {
    commands.push_back(command);
    platform::Command quick = command;
    if (quick.silence_limit != std::chrono::milliseconds::max()) quick.silence_limit = std::chrono::milliseconds(500);
    return real_.run(quick);
  }
  std::vector<platform::Command> commands;

 private:
  platform::SystemProcessRunner real_;
};

// A git:// remote that takes the connection and never answers: git itself
// would wait for it as long as the connection lasts. The fetch gives it up
// once it has kept silent too long, and asks it nothing more; a stop ends
// the fetch or the push at once.
TEST_F(GitSyncTest, ARemoteThatNeverAnswersFailsTheStepWithinItsBound) {
  { local::Db a = open(a_); }
  test::RawHttpServer silent;
  sandbox_.git(a_, {"remote", "add", "silent", "git://127.0.0.1:" + std::to_string(silent.port()) + "/notes.git"});
  const SyncJob::Git job{.path = a_.string(), .remote = "silent", .branch = "main"};

  QuickSilence quick;
  const auto fetched = local::fetch_for_git_sync(job, quick);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind(), ErrorKind::Git);
  EXPECT_NE(fetched.error().display().find("git fetch had no answer from the remote"), std::string::npos)
      << fetched.error();
  EXPECT_TRUE(silent.wait_for_connections(1));
  ASSERT_EQ(quick.commands.size(), 1u);
  EXPECT_EQ(quick.commands[0].silence_limit, local::remote_silence_limit);
  EXPECT_LE(local::remote_silence_limit, std::chrono::seconds(60));

  std::stop_source stop;
  std::jthread stopper([&] {
    if (silent.wait_for_connections(2, 60)) stop.request_stop();
  });
  platform::SystemProcessRunner real;
  const auto started = std::chrono::steady_clock::now();
  const auto stopped = local::fetch_for_git_sync(job, real, stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - started, local::remote_silence_limit);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), ErrorKind::Git);
  EXPECT_NE(stopped.error().display().find("git fetch was ended"), std::string::npos) << stopped.error();

  const auto pushed = local::push_git_sync(job, real, stop.get_token());
  ASSERT_FALSE(pushed);
  EXPECT_NE(pushed.error().display().find("git push was ended"), std::string::npos) << pushed.error();
}

TEST_F(GitSyncTest, TheFirstSyncOfANewBranchOnlyPushes) {
  { local::Db a = open(a_); }
  test::FakeProcessRunner runner;
  runner.answer({.exit_code = 1, .standard_error = "fatal: couldn't find remote ref main"});
  runner.answer({.exit_code = 2});
  ASSERT_TRUE(local::run_git_sync({.path = a_.string(), .remote = "origin", .branch = "main"}, runner));
  const auto commands = runner.commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[2].arguments, (Words{"push", "--progress", "--end-of-options", "origin", "main"}));
}

TEST_F(GitSyncTest, BadNamesAndAnotherCheckedOutBranchRunNothing) {
  { local::Db a = open(a_); }
  for (const auto& [remote, branch] : std::vector<std::pair<std::string, std::string>>{
           {"--upload-pack=evil", "main"}, {"origin", "-f"}, {"origin", "a b"}}) {
    test::FakeProcessRunner runner;
    auto refused = local::run_git_sync({.path = a_.string(), .remote = remote, .branch = branch}, runner);
    ASSERT_FALSE(refused) << remote << " " << branch;
    EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
    EXPECT_TRUE(runner.commands().empty());
  }
  test::FakeProcessRunner runner;
  auto elsewhere = local::run_git_sync({.path = a_.string(), .remote = "origin", .branch = "other"}, runner);
  ASSERT_FALSE(elsewhere);
  EXPECT_NE(elsewhere.error().display().find("needs branch other checked out"), std::string::npos);
  EXPECT_TRUE(runner.commands().empty());

  auto no_repository =
      local::run_git_sync({.path = (sandbox_ / "none").string(), .remote = "origin", .branch = "main"}, runner);
  ASSERT_FALSE(no_repository);
  EXPECT_EQ(no_repository.error().kind(), ErrorKind::Database);
}

// Two clones that each made a notebook before either pushed hold two
// notebooks: merged, the branch held two root folders, and neither server
// could open its notebook again. The second's sync refuses, saying why, and
// both stay as they were.
TEST_F(GitSyncTest, AnotherNotebookStartedBeforeThisOnePushedIsNeverMergedIn) {
  // The branch began with a commit of its own, as a repository made with a
  // README does: the two notebooks' histories then meet, and git merges them.
  write_file(a_ / "README.md", "notes\n");
  sandbox_.git(a_, {"add", "README.md"});
  sandbox_.git(a_, {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "readme"});
  sandbox_.git(a_, {"push", "-q", "origin", "main"});
  clone_b();
  local::Db a = open(a_);
  local::Db b = open(b_);
  ASSERT_NE(a.root_id(), b.root_id());
  ASSERT_TRUE(local::add_tag(a, {.name = "a1"}));
  ASSERT_TRUE(local::add_tag(b, {.name = "b1"}));
  expect_synced(a_);
  if (HasFailure()) return;
  const std::string pushed = remote_head();

  const auto refused = sync(b_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::MergeConflict);
  EXPECT_NE(refused.error().display().find("holds another notebook than the one in"), std::string::npos)
      << refused.error().display();
  EXPECT_EQ(remote_head(), pushed);
  // No merge is left half done, and b's notebook goes on as before.
  EXPECT_FALSE(fs::exists(b_ / ".git" / "MERGE_HEAD"));
  EXPECT_EQ(sandbox_.git(b_, {"status", "--porcelain"}), "");
  ASSERT_TRUE(b.reload_storage());
  EXPECT_EQ(tag_names(b), (Words{"b1"}));
  ASSERT_TRUE(local::add_tag(b, {.name = "b2"}));
  const std::string root = b.root_id();
  b = local::Db::memory().value();
  local::Db reopened = open(b_);
  EXPECT_EQ(reopened.root_id(), root);
  EXPECT_EQ(tag_names(reopened), (Words{"b1", "b2"}));
  // a is untouched and syncs on.
  expect_synced(a_);
  ASSERT_TRUE(a.reload_storage());
  EXPECT_EQ(tag_names(a), (Words{"a1"}));
}

}  // namespace
}  // namespace mw
