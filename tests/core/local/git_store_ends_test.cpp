// The git store after an end in the middle of a write, and the clones it
// refuses to start on. A write moves the branch, then writes each changed
// table file into the work tree, then the index: an end between any two
// of those steps is set up here from a finished write, by putting the
// files and index entries not yet written back to the commit before.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/backend/operator_failures.hpp"
#include "core/local/db.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/local/store/tags.hpp"
#include "core/local/store/transaction.hpp"
#include "core/local/store/workspaces.hpp"
#include "core/sync/sync_runner.hpp"
#include "tests/core/local/tag_names.hpp"
#include "tests/support/files.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using test::tag_names;

const std::string ended_tag_file = std::string(git_tables::directory) + "/Tag.jsonl";
const std::string ended_workspace_file = std::string(git_tables::directory) + "/Workspace.jsonl";

Words ended_workspace_names(Db& db) {
  auto found = fetch_workspaces(db, {});
  EXPECT_TRUE(found) << found.error();
  Words names;
  if (found) {
    for (const WorkspaceData& workspace : *found) names.push_back(workspace.name);
  }
  std::ranges::sort(names);
  return names;
}

// A bare remote and two clones of it: "a", where the write ends early,
// and "b", which has pushed a change of the same table files meanwhile, so
// that a's next sync must merge.
class GitStoreEnds : public ::testing::Test {
 protected:
  GitStoreEnds() {
    sandbox_.git(sandbox_.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
    sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "a"});
  }

  Db open(const fs::path& clone) {
    auto db = Db::git(clone.string(), "origin", "main", {.paths = sandbox_.user_paths()});
    EXPECT_TRUE(db) << db.error();
    return db ? std::move(*db) : Db::memory().value();
  }
  Result<void> sync(const fs::path& clone) {
    return run(SyncJob{.job = SyncJob::Git{.path = clone.string(), .remote = "origin", .branch = "main"}});
  }
  std::string git(const fs::path& clone, const Words& arguments) { return sandbox_.git(clone, arguments); }

  // One write of two table files, as one commit.
  static void write_tag_and_workspace(Db& db, const std::string& name) {
    auto transaction = Transaction::begin(db.storage());
    ASSERT_TRUE(transaction) << transaction.error();
    ASSERT_TRUE(db.storage().execute_sql("INSERT INTO Tag (id, name) VALUES (generate_uuid(), '" + name + "')"));
    ASSERT_TRUE(
        db.storage().execute_sql("INSERT INTO Workspace (id, name) VALUES (generate_uuid(), '" + name + "-ws')"));
    ASSERT_TRUE(transaction->commit());
  }

  // Puts `files` of the work tree, and the index entries of the table
  // files when `index`, back at `commit`, as a write that ended before
  // them leaves them.
  void put_back(const fs::path& clone, const std::string& commit, const Words& files, bool index) {
    for (const std::string& file : files) test::write_file(clone / file, git(clone, {"show", commit + ":" + file}));
    if (index) git(clone, {"reset", "-q", commit, "--", std::string(git_tables::directory)});
  }

  test::GitSandbox sandbox_;
  fs::path a_ = sandbox_ / "a";
  fs::path b_ = sandbox_ / "b";
};

// Where a write may have ended once its branch moved: which table files it
// had not written yet, and whether it had written the index.
struct EndedWrite {
  std::string name;
  Words files_behind;
  bool index_behind;
  friend void PrintTo(const EndedWrite& ended, std::ostream* out) { *out << ended.name; }
};

class GitStoreEndedWrite : public GitStoreEnds, public ::testing::WithParamInterface<EndedWrite> {};

// Whatever step the write reached, the next start finds the clone at its
// branch: nothing to commit, the acknowledged rows there, the next write
// taken, and a sync that must merge another clone's change merges it and
// brings every row to the other clone.
TEST_P(GitStoreEndedWrite, TheNextStartServesAndSyncsEveryAcknowledgedRow) {
  {
    Db a = open(a_);
    ASSERT_TRUE(add_tag(a, {.name = "first"}));
    ASSERT_TRUE(sync(a_));
  }
  sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "b"});
  {
    Db b = open(b_);
    ASSERT_TRUE(add_tag(b, {.name = "theirs"}));
    ASSERT_TRUE(add_workspace(b, {.name = "theirs-ws"}));
    const auto pushed = sync(b_);
    ASSERT_TRUE(pushed) << pushed.error();
  }
  std::string before;
  {
    Db a = open(a_);
    before = git(a_, {"rev-parse", "HEAD"});
    before.pop_back();
    write_tag_and_workspace(a, "acknowledged");
    if (HasFailure()) return;
  }
  const EndedWrite& ended = GetParam();
  put_back(a_, before, ended.files_behind, ended.index_behind);
  EXPECT_NE(git(a_, {"status", "--porcelain"}), "") << "the write did not end early";

  test::LogCapture log;
  {
    Db a = open(a_);
    EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
    EXPECT_NE(log.text().find("Brought table files left behind by an interrupted write up to branch main"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(tag_names(a), (Words{"acknowledged", "first"}));
    EXPECT_EQ(ended_workspace_names(a), (Words{"acknowledged-ws"}));
    ASSERT_TRUE(add_tag(a, {.name = "next"}));
    EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
  }
  const auto merged = sync(a_);
  ASSERT_TRUE(merged) << merged.error();
  const auto pulled = sync(b_);
  ASSERT_TRUE(pulled) << pulled.error();
  Db b = open(b_);
  EXPECT_EQ(tag_names(b), (Words{"acknowledged", "first", "next", "theirs"}));
  EXPECT_EQ(ended_workspace_names(b), (Words{"acknowledged-ws", "theirs-ws"}));
  Db a = open(a_);
  EXPECT_EQ(tag_names(a), tag_names(b));
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
}

INSTANTIATE_TEST_SUITE_P(EachStep, GitStoreEndedWrite,
                         ::testing::Values(EndedWrite{"BranchMovedOnly", {ended_tag_file, ended_workspace_file}, true},
                                           EndedWrite{"OneFileWritten", {ended_workspace_file}, true},
                                           EndedWrite{"EveryFileWrittenButNotTheIndex", {}, true},
                                           EndedWrite{"IndexWrittenOverAFileBehind", {ended_tag_file}, false}),
                         [](const ::testing::TestParamInfo<EndedWrite>& info) { return info.param.name; });

// A table file at neither the tip nor the commit before is the user's
// edit: the start leaves it and refuses, naming it, since opening writes
// this device's visit; the command it names brings the file back.
TEST_F(GitStoreEnds, AnEditByHandIsLeftAndTheRefusalsCommandMendsIt) {
  std::string before;
  {
    Db a = open(a_);
    ASSERT_TRUE(add_tag(a, {.name = "first"}));
    before = git(a_, {"rev-parse", "HEAD"});
    before.pop_back();
    ASSERT_TRUE(add_tag(a, {.name = "second"}));
  }
  // The write ended with the index behind, and the user edited the file.
  put_back(a_, before, {}, true);
  const std::string edited = test::read_file(a_ / ended_tag_file) + "# the user's line\n";
  test::write_file(a_ / ended_tag_file, edited);

  auto refused = Db::git(a_.string(), "origin", "main", {.paths = sandbox_.user_paths()});
  ASSERT_FALSE(refused);
  const std::string advice = "git checkout HEAD -- " + ended_tag_file;
  EXPECT_NE(refused.error().display().find(advice), std::string::npos) << refused.error();
  EXPECT_EQ(test::read_file(a_ / ended_tag_file), edited);

  git(a_, {"checkout", "HEAD", "--", ended_tag_file});
  Db a = open(a_);
  ASSERT_TRUE(add_tag(a, {.name = "third"}));
  EXPECT_EQ(tag_names(a), (Words{"first", "second", "third"}));
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
}

// Left behind while the notebook stays open (a write of the file that
// failed), a table file and its index entry are refused as an edit; the
// command the refusal names mends both, where `git checkout -- FILE` took
// the stale index entry and the refusal came back.
TEST_F(GitStoreEnds, TheRefusalsCommandMendsAFileAndIndexLeftBehindWhileOpen) {
  Db a = open(a_);
  ASSERT_TRUE(add_tag(a, {.name = "first"}));
  std::string before = git(a_, {"rev-parse", "HEAD"});
  before.pop_back();
  ASSERT_TRUE(add_tag(a, {.name = "second"}));
  put_back(a_, before, {ended_tag_file}, true);

  auto refused = add_tag(a, {.name = "third"});
  ASSERT_FALSE(refused);
  const std::string advice = "git checkout HEAD -- " + ended_tag_file;
  ASSERT_NE(refused.error().display().find(advice), std::string::npos) << refused.error();
  git(a_, {"checkout", "HEAD", "--", ended_tag_file});
  ASSERT_TRUE(add_tag(a, {.name = "third"}));
  EXPECT_EQ(tag_names(a), (Words{"first", "second", "third"}));
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
}

// A kill while git's lock files are taken (the branch's, its log's, the
// index's) leaves them, and git refuses every later write while they
// stand: the next start takes them away, since the storage's own mark
// says a write of its own was under way.
TEST_F(GitStoreEnds, TheLockFilesAKilledWriteLeftAreTakenAway) {
  std::string before;
  {
    Db a = open(a_);
    before = git(a_, {"rev-parse", "HEAD"});
    before.pop_back();
    ASSERT_TRUE(add_tag(a, {.name = "acknowledged"}));
  }
  put_back(a_, before, {}, true);
  const fs::path locks[] = {a_ / ".git/index.lock", a_ / ".git/refs/heads/main.lock",
                            a_ / ".git/logs/refs/heads/main.lock"};
  for (const fs::path& lock : locks) test::write_file(lock, "half written");
  test::write_file(a_ / ".git/marblewick-write", "");

  Db a = open(a_);
  for (const fs::path& lock : locks) EXPECT_FALSE(fs::exists(lock)) << lock;
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
  ASSERT_TRUE(add_tag(a, {.name = "next"}));
  EXPECT_EQ(tag_names(a), (Words{"acknowledged", "next"}));
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
  EXPECT_FALSE(fs::exists(a_ / ".git/marblewick-write"));
}

// What a sync's git left when the program that ran it ended under it (its
// mark still set): the lock files of the index, HEAD, the refs and their
// logs go, the merge it began is aborted, saying so, and the next sync
// merges again; every acknowledged row stays.
TEST_F(GitStoreEnds, WhatAnInterruptedSyncLeftIsMendedAtTheNextStart) {
  {
    Db a = open(a_);
    ASSERT_TRUE(add_tag(a, {.name = "mine"}));
    ASSERT_TRUE(sync(a_));
  }
  sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "b"});
  {
    Db b = open(b_);
    ASSERT_TRUE(add_tag(b, {.name = "theirs"}));
  }
  ASSERT_TRUE(sync(b_));
  {
    Db a = open(a_);
    ASSERT_TRUE(add_tag(a, {.name = "acknowledged"}));
  }
  // The sync's fetch and merge ran; the program ended before it committed.
  git(a_, {"fetch", "-q", "origin", "main"});
  sandbox_.run_git(a_, {"merge", "--no-commit", "FETCH_HEAD"});
  ASSERT_TRUE(fs::exists(a_ / ".git/MERGE_HEAD"));
  const fs::path locks[] = {a_ / ".git/refs/remotes/origin/main.lock", a_ / ".git/logs/refs/remotes/origin/main.lock",
                            a_ / ".git/ORIG_HEAD.lock", a_ / ".git/packed-refs.lock", a_ / ".git/refs/tags/v1.lock"};
  for (const fs::path& lock : locks) test::write_file(lock, "held by a git that was killed");
  test::write_file(a_ / ".git/marblewick-sync", "");

  test::LogCapture log;
  Db a = open(a_);
  for (const fs::path& lock : locks) EXPECT_FALSE(fs::exists(lock)) << lock;
  EXPECT_FALSE(fs::exists(a_ / ".git/MERGE_HEAD"));
  EXPECT_FALSE(fs::exists(a_ / ".git/marblewick-sync"));
  EXPECT_TRUE(std::ranges::any_of(log.lines(), [](const std::string& line) {
    return line.find("Aborted the merge of branch main that an interrupted sync left") != std::string::npos;
  })) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
  ASSERT_TRUE(add_tag(a, {.name = "next"}));
  ASSERT_TRUE(sync(a_));
  ASSERT_TRUE(sync(b_));
  Db b = open(b_);
  EXPECT_EQ(tag_names(b), (Words{"acknowledged", "mine", "next", "theirs"}));
}

// Without the mark, a merge in progress is the user's: the start leaves it
// and is refused until it is finished. A remote-tracking branch's
// lock, which a fetch or a push holds for an instant only, goes all the
// same: left by an earlier build's killed push, it failed every fetch.
TEST_F(GitStoreEnds, TheUsersOwnMergeStaysAndALeftTrackingLockGoes) {
  {
    Db a = open(a_);
    ASSERT_TRUE(add_tag(a, {.name = "mine"}));
    ASSERT_TRUE(sync(a_));
  }
  sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "b"});
  {
    Db b = open(b_);
    ASSERT_TRUE(add_tag(b, {.name = "theirs"}));
  }
  ASSERT_TRUE(sync(b_));
  const fs::path tracking_lock = a_ / ".git/refs/remotes/origin/main.lock";
  test::write_file(tracking_lock, "left by a killed push");
  {
    Db a = open(a_);
    EXPECT_FALSE(fs::exists(tracking_lock));
    ASSERT_TRUE(sync(a_));
  }
  {
    Db b = open(b_);
    ASSERT_TRUE(add_tag(b, {.name = "later"}));
  }
  ASSERT_TRUE(sync(b_));
  {
    Db a = open(a_);
    auto added = add_tag(a, {.name = "mine-too"});
    ASSERT_TRUE(added) << added.error();
  }
  git(a_, {"fetch", "-q", "origin", "main"});
  sandbox_.run_git(a_, {"merge", "--no-commit", "FETCH_HEAD"});
  auto refused = Db::git(a_.string(), "origin", "main", {.paths = sandbox_.user_paths()});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("in the middle of a merge"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::exists(a_ / ".git/MERGE_HEAD"));
}

// Another program's lock on the index (a git command at work) is left to
// it; the writes made meanwhile leave the index behind by as many commits,
// and the next start, the lock gone, brings it up to the branch.
TEST_F(GitStoreEnds, AnIndexAnotherProgramHeldIsBroughtUpOnceItIsFree) {
  { Db a = open(a_); }
  const fs::path lock = a_ / ".git/index.lock";
  test::write_file(lock, "another program's");
  {
    Db a = open(a_);
    ASSERT_TRUE(add_tag(a, {.name = "one"}));
    ASSERT_TRUE(add_tag(a, {.name = "two"}));
    EXPECT_EQ(test::read_file(lock), "another program's");
  }
  fs::remove(lock);
  EXPECT_NE(git(a_, {"status", "--porcelain"}), "");
  Db a = open(a_);
  EXPECT_EQ(git(a_, {"status", "--porcelain"}), "");
  EXPECT_EQ(tag_names(a), (Words{"one", "two"}));
}

// ---- where a notebook is not started -----------------------------------------

struct RefusedPlace {
  std::string name;
  std::function<fs::path(test::GitSandbox&)> make;  // the folder given
  std::vector<std::string> said;                    // parts of the refusal
  Words mend;  // the command that mends it, run in the folder; none: nothing to run
  friend void PrintTo(const RefusedPlace& place, std::ostream* out) { *out << place.name; }
};

class GitStoreRefusedStart : public ::testing::TestWithParam<RefusedPlace> {};

// Each place a notebook cannot be served from is refused before anything
// is made there (no lock file, no branch, no table files, no data
// directory), in words naming the folder, the branch and the command that
// mends it; after that command the start succeeds.
TEST_P(GitStoreRefusedStart, IsRefusedNamingTheCommandThatMendsIt) {
  test::GitSandbox sandbox;
  const RefusedPlace& c = GetParam();
  const fs::path folder = c.make(sandbox);
  const std::string refs_before = fs::exists(folder / ".git") ? sandbox.git(folder, {"for-each-ref"}) : "";

  auto refused = Db::git(folder.string(), "origin", "notes", {.paths = sandbox.user_paths()});
  ASSERT_FALSE(refused);
  const std::string said = refused.error().display();
  EXPECT_NE(said.find(folder.string()), std::string::npos) << said;
  for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(folder / "db.lock"));
  EXPECT_FALSE(fs::exists(folder / git_tables::directory));
  EXPECT_FALSE(fs::exists(sandbox.home() / ".marblewick"));
  if (fs::exists(folder / ".git")) {
    EXPECT_EQ(sandbox.git(folder, {"for-each-ref"}), refs_before);
  }

  if (c.mend.empty()) return;
  sandbox.git(folder, c.mend);
  auto opened = Db::git(folder.string(), "origin", "notes", {.paths = sandbox.user_paths()});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(sandbox.git(folder, {"symbolic-ref", "HEAD"}), "refs/heads/notes\n");
}

// A remote whose default branch is main, with the notebook pushed to
// "notes", and a plain clone of it: main checked out, notes only remote.
fs::path clone_of_another_default_branch(test::GitSandbox& sandbox) {
  sandbox.git(sandbox.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
  sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "pusher"});
  const fs::path pusher = sandbox / "pusher";
  sandbox.git(pusher, {"commit", "-q", "--allow-empty", "-m", "readme"});
  sandbox.git(pusher, {"push", "-q", "origin", "main"});
  sandbox.git(pusher, {"checkout", "-q", "-b", "notes"});
  {
    auto db = Db::git(pusher.string(), "origin", "notes", {.paths = sandbox.user_paths()});
    EXPECT_TRUE(db) << db.error();
  }
  sandbox.git(pusher, {"push", "-q", "origin", "notes"});
  fs::remove_all(sandbox.home() / ".marblewick");
  sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "served"});
  return sandbox / "served";
}

INSTANTIATE_TEST_SUITE_P(
    EachPlace, GitStoreRefusedStart,
    ::testing::Values(RefusedPlace{"AMissingFolder",
                                   [](test::GitSandbox& s) { return s / "missing"; },
                                   {"no git clone at", "does not exist", "git clone URL"},
                                   {}},
                      RefusedPlace{"APlainFolder",
                                   [](test::GitSandbox& s) {
                                     fs::create_directories(s / "plain");
                                     return s / "plain";
                                   },
                                   {"is a folder but no git clone", "git clone URL FOLDER"},
                                   {}},
                      RefusedPlace{"AFile",
                                   [](test::GitSandbox& s) {
                                     test::write_file(s / "file", "");
                                     return s / "file";
                                   },
                                   {"it is not a folder"},
                                   {}},
                      RefusedPlace{"ABareRepository",
                                   [](test::GitSandbox& s) {
                                     s.git(s.path(), {"init", "-q", "--bare", "-b", "main", "bare.git"});
                                     return s / "bare.git";
                                   },
                                   {"bare repository", "branch notes", "checkout notes"},
                                   {}},
                      RefusedPlace{"ANewCloneNeverSwitchedToTheBranch",
                                   [](test::GitSandbox& s) {
                                     s.git(s.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
                                     s.git(s.path(), {"clone", "-q", "remote.git", "served"});
                                     return s / "served";
                                   },
                                   {"branch notes is not checked out", "HEAD is on branch main", "checkout -b notes"},
                                   {"checkout", "-q", "-b", "notes"}},
                      RefusedPlace{"APlainCloneOfAnotherDefaultBranch",
                                   clone_of_another_default_branch,
                                   {"branch notes is not checked out", "HEAD is on branch main",
                                    "checkout notes, then start again"},
                                   {"checkout", "-q", "notes"}},
                      RefusedPlace{"ADetachedHead",
                                   [](test::GitSandbox& s) {
                                     s.git(s.path(), {"init", "-q", "-b", "notes", "served"});
                                     s.git(s / "served", {"commit", "-q", "--allow-empty", "-m", "one"});
                                     s.git(s / "served", {"checkout", "-q", "--detach"});
                                     return s / "served";
                                   },
                                   {"HEAD is detached", "checkout notes"},
                                   {"checkout", "-q", "notes"}}),
    [](const ::testing::TestParamInfo<RefusedPlace>& info) { return info.param.name; });

// ---- a clone the user left in the middle of a git operation ------------------

struct UnfinishedOperation {
  std::string name;
  Words conflicted;      // the user's files this clone and the remote both changed
  Words begin;           // the command that begins it over the remote's change, left unfinished
  Words said;            // parts of the refusal; CLONE stands for the clone's folder
  bool told_to_clients;  // a client (an agent, a proxy client) hears its reason
  std::function<void(test::GitSandbox&, const fs::path&)> mend;  // what the refusal says to do
  friend void PrintTo(const UnfinishedOperation& operation, std::ostream* out) { *out << operation.name; }
};

class GitStoreUnfinishedOperation : public ::testing::TestWithParam<UnfinishedOperation> {};

// Clone "a" of a notebook with the tag "kept", whose user's files
// `conflicted` it and the remote have both changed since, the remote's
// change fetched.
void diverge(test::GitSandbox& sandbox, const Words& conflicted) {
  sandbox.git(sandbox.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
  sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "a"});
  const fs::path clone = sandbox / "a";
  const fs::path other = sandbox / "b";
  {
    auto db = Db::git(clone.string(), "origin", "main", {.paths = sandbox.user_paths()});
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(add_tag(*db, {.name = "kept"}));
  }
  Words files = conflicted;
  files.push_back("theirs alone.md");
  for (const std::string& file : files) test::write_file(clone / file, "base\n");
  sandbox.git(clone, {"add", "-A"});
  sandbox.git(clone, {"commit", "-q", "-m", "base"});
  sandbox.git(clone, {"push", "-q", "origin", "main"});
  sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "b"});
  for (const std::string& file : files) test::write_file(other / file, "theirs\n");
  sandbox.git(other, {"commit", "-q", "-am", "theirs"});
  sandbox.git(other, {"push", "-q", "origin", "main"});
  for (const std::string& file : conflicted) test::write_file(clone / file, "mine\n");
  sandbox.git(clone, {"commit", "-q", "--allow-empty", "-am", "mine"});
  sandbox.git(clone, {"fetch", "-q", "origin", "main"});
}

// The start is refused in the git store's own words (never the SQL
// engine's), naming every file left in conflict and the commands that
// finish or abort what the user began; the clone is left as it was, and
// after those commands the notebook starts with its rows.
TEST_P(GitStoreUnfinishedOperation, IsRefusedNamingEveryFileAndTheCommandsThatEndIt) {
  const UnfinishedOperation& c = GetParam();
  test::GitSandbox sandbox;
  ASSERT_NO_FATAL_FAILURE(diverge(sandbox, c.conflicted));
  const fs::path clone = sandbox / "a";
  sandbox.run_git(clone, c.begin);
  const std::string status_before = sandbox.git(clone, {"status", "--porcelain"});
  const std::string head_before = sandbox.git(clone, {"rev-parse", "HEAD"});

  auto refused = Db::git(clone.string(), "origin", "main", {.paths = sandbox.user_paths()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Git);
  const std::string said = refused.error().display();
  EXPECT_EQ(said.find("sqlite"), std::string::npos) << said;
  for (const std::string& file : c.conflicted) {
    const std::string typed = file.find(' ') == std::string::npos ? file : "'" + file + "'";
    EXPECT_NE(said.find(typed), std::string::npos) << file << " in: " << said;
  }
  EXPECT_EQ(said.find("theirs alone.md"), std::string::npos) << said;
  for (std::string part : c.said) {
    for (auto at = part.find("CLONE"); at != std::string::npos; at = part.find("CLONE", at)) {
      part.replace(at, 5, clone.string());
    }
    EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
  }
  EXPECT_EQ(is_operator_failure(refused.error()), c.told_to_clients) << said;
  EXPECT_EQ(sandbox.git(clone, {"status", "--porcelain"}), status_before);
  EXPECT_EQ(sandbox.git(clone, {"rev-parse", "HEAD"}), head_before);

  c.mend(sandbox, clone);
  auto opened = Db::git(clone.string(), "origin", "main", {.paths = sandbox.user_paths()});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(tag_names(*opened), (Words{"kept"}));
}

void run_in(test::GitSandbox& sandbox, const fs::path& clone, const std::vector<Words>& commands) {
  for (const Words& command : commands) sandbox.git(clone, command);
}

INSTANTIATE_TEST_SUITE_P(
    EachOperation, GitStoreUnfinishedOperation,
    ::testing::Values(
        UnfinishedOperation{"AMergeWithOneFileInConflict",
                            {"plan.md"},
                            {"merge", "--no-edit", "FETCH_HEAD"},
                            {"branch main is in the middle of a merge in CLONE, with 1 file in conflict: plan.md;",
                             "git -C CLONE add it, then git -C CLONE commit", "git -C CLONE merge --abort"},
                            true,
                            [](test::GitSandbox& s, const fs::path& clone) {
                              run_in(s, clone, {{"merge", "--abort"}});
                            }},
        UnfinishedOperation{"AMergeWithThreeFilesInConflict",
                            {"one.md", "three file.md", "two.md"},
                            {"merge", "--no-edit", "FETCH_HEAD"},
                            {"branch main is in the middle of a merge in CLONE, with 3 files in conflict: ",
                             "git -C CLONE add it, then git -C CLONE commit", "git -C CLONE merge --abort"},
                            true,
                            [](test::GitSandbox& s, const fs::path& clone) {
                              for (const char* file : {"one.md", "three file.md", "two.md"}) {
                                test::write_file(clone / file, "resolved\n");
                              }
                              run_in(s, clone, {{"add", "-A"}, {"commit", "-q", "--no-edit"}});
                            }},
        UnfinishedOperation{"AMergeWithoutConflictNotCommitted",
                            {},
                            {"merge", "--no-commit", "FETCH_HEAD"},
                            {"branch main is in the middle of a merge in CLONE; commit it: git -C CLONE commit",
                             "git -C CLONE merge --abort"},
                            true,
                            [](test::GitSandbox& s, const fs::path& clone) {
                              run_in(s, clone, {{"commit", "-q", "--no-edit"}});
                            }},
        UnfinishedOperation{"ACherryPickWithAFileInConflict",
                            {"plan.md"},
                            {"cherry-pick", "FETCH_HEAD"},
                            {"branch main is in the middle of a cherry-pick in CLONE, with 1 file in conflict: plan.md",
                             "git -C CLONE cherry-pick --continue", "git -C CLONE cherry-pick --abort"},
                            true,
                            [](test::GitSandbox& s, const fs::path& clone) {
                              run_in(s, clone, {{"cherry-pick", "--abort"}});
                            }},
        // A rebase detaches HEAD: a checkout now would tangle it.
        UnfinishedOperation{"ARebaseOfTheBranchWithTwoFilesInConflict",
                            {"one.md", "two.md"},
                            {"rebase", "FETCH_HEAD"},
                            {"branch main is not checked out in CLONE (HEAD is detached): a rebase begun on it",
                             "with 2 files in conflict: one.md, two.md", "git -C CLONE rebase --continue",
                             "git -C CLONE rebase --abort", "ending it puts branch main back, then start again"},
                            false,
                            [](test::GitSandbox& s, const fs::path& clone) {
                              run_in(s, clone, {{"rebase", "--abort"}});
                            }}),
    [](const ::testing::TestParamInfo<UnfinishedOperation>& info) { return info.param.name; });

// A rebase the user begins while the notebook is served sets the branch
// once it ends, over any commit made meanwhile: a write waits for it,
// saying so to the client that asked, and is taken once it is aborted.
TEST(GitStoreUnfinishedRebase, AWriteMeanwhileIsRefusedAndTakenOnceItEnds) {
  test::GitSandbox sandbox;
  ASSERT_NO_FATAL_FAILURE(diverge(sandbox, {"plan.md"}));
  const fs::path clone = sandbox / "a";
  auto db = Db::git(clone.string(), "origin", "main", {.paths = sandbox.user_paths()});
  ASSERT_TRUE(db) << db.error();
  const std::string tip = sandbox.git(clone, {"rev-parse", "main"});
  sandbox.run_git(clone, {"rebase", "FETCH_HEAD"});

  auto refused = add_tag(*db, {.name = "meanwhile"});
  ASSERT_FALSE(refused);
  const std::string said = refused.error().display();
  EXPECT_EQ(said.find("sqlite"), std::string::npos) << said;
  for (const std::string& part :
       {"branch main is in the middle of a rebase in " + clone.string(), std::string("1 file in conflict: plan.md"),
        "git -C " + clone.string() + " rebase --abort"}) {
    EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
  }
  EXPECT_TRUE(is_operator_failure(refused.error())) << said;
  EXPECT_EQ(sandbox.git(clone, {"rev-parse", "main"}), tip);

  sandbox.git(clone, {"rebase", "--abort"});
  auto added = add_tag(*db, {.name = "meanwhile"});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(tag_names(*db), (Words{"kept", "meanwhile"}));
}

}  // namespace
}  // namespace mw::local
