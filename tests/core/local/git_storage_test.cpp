#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "core/backend/operator_failures.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/served_notebooks.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/local/store/tags.hpp"
#include "core/local/store/transaction.hpp"
#include "tests/core/local/tag_names.hpp"
#include "tests/support/files.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::lines_of;
using test::write_file;

using test::tag_names;

class GitStorageTest : public ::testing::Test {
 protected:
  GitStorageTest() { sandbox_.git(sandbox_.path(), {"init", "-q", "-b", "main", "repo"}); }

  Db open(const std::string& branch = "main") {
    auto db = Db::git(repo_.string(), "origin", branch, {.paths = sandbox_.user_paths()});
    EXPECT_TRUE(db) << db.error();
    return std::move(*db);
  }
  std::string git(const std::vector<std::string>& arguments) { return sandbox_.git(repo_, arguments); }

  test::GitSandbox sandbox_;
  fs::path repo_ = sandbox_ / "repo";
};

TEST_F(GitStorageTest, WritesSurviveReopeningAndLeaveTheWorkingTreeClean) {
  {
    Db db = open();
    ASSERT_TRUE(add_tag(db, {.name = "alpha"}));
    ASSERT_TRUE(add_tag(db, {.name = "beta"}));
    EXPECT_EQ(db.storage_kind(), Storage::Kind::Git);
  }
  Db db = open();
  EXPECT_EQ(tag_names(db), (std::vector<std::string>{"alpha", "beta"}));

  // Every write is a commit on the branch; the table files in the working
  // tree and the index match it, and the lock file is excluded.
  EXPECT_NE(git({"log", "--oneline"}).find("marblewick: update Tag"), std::string::npos);
  EXPECT_EQ(git({"status", "--porcelain"}), "");
  EXPECT_NE(read_file(repo_ / ".marblewick-db/Tag.jsonl").find("\"alpha\""), std::string::npos);
  EXPECT_NE(read_file(repo_ / ".git/info/exclude").find("/db.lock"), std::string::npos);
  // The log is this process's own.
  EXPECT_FALSE(fs::exists(repo_ / ".marblewick-db/Log.jsonl"));
  EXPECT_EQ(git({"show", "HEAD:.marblewick-db/Tag.jsonl"}), read_file(repo_ / ".marblewick-db/Tag.jsonl"));
}

TEST_F(GitStorageTest, ReopeningCommitsOnlyThisDevicesVisit) {
  { Db db = open(); }
  const int before = std::stoi(git({"rev-list", "--count", "HEAD"}));
  { Db db = open(); }
  // The schema's statements (tables and indexes that exist) change no file.
  EXPECT_EQ(std::stoi(git({"rev-list", "--count", "HEAD"})), before + 1);
  EXPECT_EQ(git({"log", "-1", "--format=%s"}), "marblewick: update Device\n");
}

TEST_F(GitStorageTest, TableFilesHoldDefinitionsThenRowsSortedByKey) {
  {
    Db db = open();
    for (const char* name : {"one", "two", "three", "four", "five"}) ASSERT_TRUE(add_tag(db, {.name = name}));
  }
  const std::vector<std::string> lines = lines_of(git({"show", "main:.marblewick-db/Tag.jsonl"}));
  ASSERT_EQ(lines.size(), 6u);
  const auto header = nlohmann::json::parse(lines[0]);
  ASSERT_TRUE(header.is_array());
  EXPECT_EQ(header[0], "id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())");
  std::vector<std::string> ids;
  for (std::size_t i = 1; i < lines.size(); ++i) ids.push_back(nlohmann::json::parse(lines[i])[0]);
  EXPECT_TRUE(std::ranges::is_sorted(ids));
}

TEST_F(GitStorageTest, TheUsersStagedWorkIsNeverCommitted) {
  write_file(repo_ / "draft.md", "# not ready\n");
  git({"add", "draft.md"});
  Db db = open();
  ASSERT_TRUE(add_tag(db, {.name = "alpha"}));

  EXPECT_EQ(git({"ls-tree", "-r", "--name-only", "main"}).find("draft.md"), std::string::npos);
  // Still staged, as the user left it.
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "draft.md\n");
}

// A notebook on a branch that is not checked out would be one nobody can
// sync: the store writes such a branch without touching the working tree,
// but opening a notebook there is refused (git_store_ends_test.cpp).
TEST_F(GitStorageTest, ABranchNotCheckedOutIsWrittenWithoutTouchingTheWorkingTree) {
  write_file(repo_ / "note.md", "# note\n");
  git({"add", "note.md"});
  git({"commit", "-q", "-m", "notes"});
  const std::string main_before = git({"rev-parse", "main"});
  EXPECT_FALSE(Db::git(repo_.string(), "origin", "notebook-data", {.paths = sandbox_.user_paths()}));
  {
    auto storage = Storage::git({.directory = repo_, .remote = "origin", .branch = "notebook-data"});
    ASSERT_TRUE(storage) << storage.error();
    ASSERT_TRUE(storage->execute_sql("CREATE TABLE Tag (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL)"));
    ASSERT_TRUE(storage->execute_sql("INSERT INTO Tag (id, name) VALUES ('a', 'alpha')"));
  }
  EXPECT_EQ(git({"rev-parse", "main"}), main_before);
  EXPECT_FALSE(fs::exists(repo_ / ".marblewick-db"));
  // A branch of its own, from a root commit.
  EXPECT_EQ(git({"ls-tree", "--name-only", "notebook-data"}), ".marblewick-db\n");
  EXPECT_NE(git({"show", "notebook-data:.marblewick-db/Tag.jsonl"}).find("\"alpha\""), std::string::npos);
  EXPECT_EQ(git({"status", "--porcelain"}), "");
}

TEST_F(GitStorageTest, CommitsOfOthersThatLeaveTheTablesAloneAreBuiltUpon) {
  Db db = open();
  write_file(repo_ / "note.md", "# note\n");
  git({"add", "note.md"});
  git({"commit", "-q", "-m", "a note"});

  ASSERT_TRUE(add_tag(db, {.name = "alpha"}));
  EXPECT_EQ(git({"log", "-1", "--format=%s", "HEAD~1"}), "a note\n");
  EXPECT_NE(git({"ls-tree", "--name-only", "HEAD"}).find("note.md"), std::string::npos);
}

TEST_F(GitStorageTest, AWriteFailsAndIsUndoneWhenSomeoneElseChangedTheTables) {
  Db db = open();
  ASSERT_TRUE(add_tag(db, {.name = "mine"}));
  {
    // Another writer of the same branch.
    auto other = Storage::git({.directory = repo_, .remote = "origin", .branch = "main"});
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(
        other->execute_sql("INSERT INTO Tag (id, name) VALUES ('0190f000-0000-7000-8000-000000000001', 'theirs')"));
  }
  const std::string head = git({"rev-parse", "HEAD"});

  auto refused = add_tag(db, {.name = "late"});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("open it again"), std::string::npos) << refused.error();
  EXPECT_EQ(git({"rev-parse", "HEAD"}), head);
  EXPECT_EQ(tag_names(db), (std::vector<std::string>{"mine"}));

  ASSERT_TRUE(db.reload_storage());
  EXPECT_EQ(tag_names(db), (std::vector<std::string>{"mine", "theirs"}));
  ASSERT_TRUE(add_tag(db, {.name = "late"}));
}

// The working tree's table files follow each commit: one edited by hand
// would be written over without a word, so a write refuses, naming it,
// and goes on once the edit is committed or undone.
TEST_F(GitStorageTest, AWriteWhileATableFileIsEditedByHandIsRefusedNamingIt) {
  Db db = open();
  ASSERT_TRUE(add_tag(db, {.name = "mine"}));
  const fs::path file = repo_ / ".marblewick-db" / "Tag.jsonl";
  const std::string edited = read_file(file) + "# the user's note\n";
  write_file(file, edited);
  const std::string head = git({"rev-parse", "HEAD"});

  auto refused = add_tag(db, {.name = "late"});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find(".marblewick-db/Tag.jsonl"), std::string::npos) << refused.error();
  // Whoever runs the notebook mends it: a client is told the reason.
  EXPECT_TRUE(is_operator_failure(refused.error())) << refused.error();
  EXPECT_EQ(read_file(file), edited);
  EXPECT_EQ(git({"rev-parse", "HEAD"}), head);
  EXPECT_EQ(tag_names(db), (std::vector<std::string>{"mine"}));

  git({"checkout", "--", ".marblewick-db/Tag.jsonl"});
  ASSERT_TRUE(add_tag(db, {.name = "late"}));
  EXPECT_EQ(tag_names(db), (std::vector<std::string>{"late", "mine"}));
  EXPECT_EQ(git({"status", "--porcelain"}), "");
}

// Edits of several table files are all named, and the command given
// undoes every one of them.
TEST_F(GitStorageTest, TheRefusalOfEditsByHandNamesEveryFile) {
  Db db = open();
  ASSERT_TRUE(add_tag(db, {.name = "mine"}));
  ASSERT_TRUE(db.storage().execute_sql("INSERT INTO Workspace (id, name) VALUES (generate_uuid(), 'desk')"));
  const std::vector<std::string> files = {".marblewick-db/Tag.jsonl", ".marblewick-db/Workspace.jsonl"};
  for (const std::string& file : files) write_file(repo_ / file, read_file(repo_ / file) + "# the user's note\n");

  auto refused = add_tag(db, {.name = "late"});
  ASSERT_FALSE(refused);
  const std::string said = refused.error().display();
  EXPECT_NE(said.find("git checkout HEAD -- " + files[0] + " " + files[1]), std::string::npos) << said;
  git({"checkout", "HEAD", "--", files[0], files[1]});
  ASSERT_TRUE(add_tag(db, {.name = "late"}));
  EXPECT_EQ(git({"status", "--porcelain"}), "");
}

TEST_F(GitStorageTest, TransactionsAreCommittedOnceAndNotAtAllWhenRolledBack) {
  Db db = open();
  const std::string before = git({"rev-list", "--count", "HEAD"});
  {
    auto transaction = Transaction::begin(db.storage());
    ASSERT_TRUE(transaction) << transaction.error();
    ASSERT_TRUE(db.storage().execute_sql("INSERT INTO Tag (id, name) VALUES (generate_uuid(), 'dropped')"));
  }
  EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), before);
  {
    auto transaction = Transaction::begin(db.storage());
    ASSERT_TRUE(transaction) << transaction.error();
    ASSERT_TRUE(db.storage().execute_sql("INSERT INTO Tag (id, name) VALUES (generate_uuid(), 'a')"));
    ASSERT_TRUE(db.storage().execute_sql("INSERT INTO Tag (id, name) VALUES (generate_uuid(), 'b')"));
    ASSERT_TRUE(transaction->commit());
  }
  EXPECT_EQ(std::stoi(git({"rev-list", "--count", "HEAD"})), std::stoi(before) + 1);
  db = Db::memory().value();  // closes the notebook and frees its lock
  Db reopened = open();
  EXPECT_EQ(tag_names(reopened), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GitStorageTest, TheSharedDataDirectoryKeepsItsConflictFolders) {
  const fs::path folder = sandbox_.home() / ".marblewick/conflicts/0190f000-0000-7000-8000-0000000000aa";
  fs::create_directories(folder);
  write_file(folder / "local.md", "mine\n");
  Db db = open();
  EXPECT_EQ(db.data_dir(), sandbox_.home() / ".marblewick");
  EXPECT_TRUE(fs::exists(folder / "local.md"));
  EXPECT_TRUE(db.current_device_id().has_value());
}

// The data directory lies in the home of the paths given, not in HOME's;
// without a home the storage does not open and leaves no lock behind.
TEST_F(GitStorageTest, TheDataDirectoryIsInTheHomeOfThePathsGiven) {
  const fs::path other = sandbox_ / "other-home";
  {
    auto db = Db::git(repo_.string(), "origin", "main", {.paths = platform::UserPaths::at_home(other)});
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(db->data_dir(), other / ".marblewick");
    EXPECT_TRUE(fs::is_directory(other / ".marblewick"));
  }
  EXPECT_FALSE(fs::exists(sandbox_.home() / ".marblewick"));
  auto homeless = Db::git(repo_.string(), "origin", "main", {});
  ASSERT_FALSE(homeless);
  EXPECT_EQ(homeless.error().kind(), ErrorKind::BackendError);
  EXPECT_NE(homeless.error().display().find("cannot determine home directory"), std::string::npos) << homeless.error();
  EXPECT_FALSE(fs::exists(repo_ / "db.lock"));
}

// The files an earlier build gave a git notebook's notes among the daemon's
// (the notes folder of the home's data directory) go to the notebook's own
// folder when it opens, each under its name or the next free one, with its
// stored path; a stored path there that leads to no file of its note (the
// user's own file) moves nothing and is read no more. Once moved, nothing
// is left to move at the next opening.
TEST_F(GitStorageTest, OlderNoteFilesAmongTheDaemonsMoveIntoTheNotebooksOwnFolderOnceWithEveryText) {
  const fs::path synced = sandbox_.home() / ".marblewick" / "notes";
  fs::path own;
  std::string device;
  std::map<std::string, std::string> texts;  // name -> id
  std::string users_id;
  {
    LocalBackend notebook(open());
    device = *notebook.current_device_id();
    for (const auto& [name, folder] : {std::pair{"Plan", fs::path()}, std::pair{"Ideas", fs::path("sub")}}) {
      auto created = create_note_with_file(notebook, notebook.root_id(), name, std::string("# ") + name + "\n\nMine.\n");
      ASSERT_TRUE(created) << created.error();
      own = created->path->parent_path();
      const fs::path older = synced / folder / created->path->filename();
      fs::create_directories(older.parent_path());
      fs::rename(*created->path, older);
      ASSERT_TRUE(notebook.set_note_path({.device_id = device, .note_id = created->note.id, .local_path = older.string()}));
      texts[name] = created->note.id;
    }
    auto users = notebook.add_note({.directory_id = notebook.root_id(), .name = "Users"});
    ASSERT_TRUE(users) << users.error();
    users_id = users->id;
    write_file(synced / "Users.md", "");
    ASSERT_TRUE(notebook.set_note_path({.device_id = device, .note_id = users_id,
                                        .local_path = (synced / "Users.md").string()}));
  }
  // The name Ideas had is taken in the notebook's folder meanwhile.
  write_file(own / "Ideas.md", "someone else's\n");

  test::LogCapture log;
  {
    LocalBackend notebook(open());
    EXPECT_NE(log.text().find("info Moved 2 note file(s) of this notebook out of the notes folder the daemon syncs into " +
                              own.string()),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("1 of this device's note paths lead into the notes folder the daemon syncs (the first: " +
                              (synced / "Users.md").string()),
              std::string::npos)
        << log.text();
    for (const auto& [name, file] : {std::pair{"Plan", "Plan.md"}, std::pair{"Ideas", "Ideas-2.md"}}) {
      SCOPED_TRACE(name);
      const auto path = notebook.fetch_note_path({.device_id = device, .note_id = texts[name]});
      ASSERT_TRUE(path && *path);
      EXPECT_EQ(fs::path(**path), own / file);
      const auto text = notebook.fetch_note_content({.note_id = texts[name]});
      ASSERT_TRUE(text) << text.error();
      EXPECT_NE(text->find("Mine."), std::string::npos) << *text;
    }
    EXPECT_EQ(read_file(own / "Ideas.md"), "someone else's\n");
    EXPECT_FALSE(fs::exists(synced / "Plan.md"));
    EXPECT_FALSE(fs::exists(synced / "sub" / "Ideas.md"));
    EXPECT_EQ(read_file(synced / "Users.md"), "");
    EXPECT_FALSE(notebook.fetch_note_content({.note_id = users_id}));
    EXPECT_FALSE(notebook.update_note_content({.note_id = users_id, .content = "# Users\n"}));
    EXPECT_EQ(read_file(synced / "Users.md"), "") << "a write reached the daemon's folder";
  }
  const std::size_t said = log.text().size();
  { LocalBackend notebook(open()); }
  EXPECT_EQ(log.text().substr(said).find("Moved"), std::string::npos) << log.text().substr(said);
}

// The daemon keeps in "removed" of the data directory the files it took
// from its notes folder for notes deleted in the cloud: a served note's of
// the earliest layout among them, whose stored path then leads nowhere.
// The notebook's start takes back the file of each of its notes that has
// none, the one last written where two are there, and reads its text; an
// earlier file, a copy of a note whose file is in place and a file of no
// note of it stay.
TEST_F(GitStorageTest, ANotesFileTheDaemonKeptInRemovedIsTakenBackAtTheStartAndItsTextReads) {
  const fs::path synced = sandbox_.home() / ".marblewick" / "notes";
  const fs::path removed = sandbox_.home() / ".marblewick" / "removed";
  fs::create_directories(removed);
  fs::path own;
  std::string device;
  std::map<std::string, std::string> ids;  // name -> id
  {
    LocalBackend notebook(open());
    device = *notebook.current_device_id();
    for (const std::string name : {"Plan", "Twice", "Kept"}) {
      auto created = create_note_with_file(notebook, notebook.root_id(), name, "# " + name + "\n\nMine.\n");
      ASSERT_TRUE(created) << created.error();
      own = created->path->parent_path();
      ids[name] = created->note.id;
    }
    for (const std::string name : {"Plan", "Twice"}) {
      ASSERT_TRUE(notebook.set_note_path(
          {.device_id = device, .note_id = ids[name], .local_path = (synced / (name + ".md")).string()}));
    }
    fs::rename(own / "Plan.md", removed / "Plan.md");
    // Twice was deleted, restored and deleted again: its earlier file is
    // the older one.
    std::string earlier = read_file(own / "Twice.md");
    earlier.replace(earlier.find("Mine."), 5, "Earlier.");
    write_file(removed / "Twice.md", earlier);
    fs::last_write_time(removed / "Twice.md", fs::last_write_time(own / "Twice.md") - std::chrono::hours(1));
    fs::rename(own / "Twice.md", removed / "Twice-2.md");
    fs::copy_file(own / "Kept.md", removed / "Kept.md");
  }
  const std::string strangers = "---\nmarblewick:\n  enabled: true\n  id: 0190a8c2-7a3b-7c4d-8e5f-60718293a4b5\n---\nnot "
                                "this notebook's\n";
  write_file(removed / "Stranger.md", strangers);

  test::LogCapture log;
  LocalBackend notebook(open());
  EXPECT_NE(log.text().find("info Took back the file of note " + ids["Plan"] + " from " +
                            (removed / "Plan.md").string() + " into " + (own / "Plan.md").string() +
                            ": the daemon had moved it there when the note was deleted in the cloud"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("An earlier file of note " + ids["Twice"] + " stays at " + (removed / "Twice.md").string()),
            std::string::npos)
      << log.text();
  for (const std::string name : {"Plan", "Twice", "Kept"}) {
    SCOPED_TRACE(name);
    const auto path = notebook.fetch_note_path({.device_id = device, .note_id = ids[name]});
    ASSERT_TRUE(path && *path);
    EXPECT_EQ(fs::path(**path).parent_path(), own);
    const auto text = notebook.fetch_note_content({.note_id = ids[name]});
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text->find("Mine."), std::string::npos) << *text;
  }
  EXPECT_FALSE(fs::exists(removed / "Plan.md"));
  EXPECT_FALSE(fs::exists(removed / "Twice-2.md"));
  EXPECT_NE(read_file(removed / "Twice.md").find("Earlier."), std::string::npos);
  EXPECT_TRUE(fs::exists(removed / "Kept.md"));
  EXPECT_EQ(read_file(removed / "Stranger.md"), strangers);
}

// A machine renamed since its notebook's files were left among the daemon's
// is another device to the notebook: each file there that carries one of
// its notes moves all the same, the one a stored path names when there are
// several; a note whose file this device keeps in place already leaves its
// copy where it is.
TEST_F(GitStorageTest, EveryFileOfTheNotebookAmongTheDaemonsMovesWhicheverHostStoredItsPath) {
  const fs::path synced = sandbox_.home() / ".marblewick" / "notes";
  fs::create_directories(synced / "sub");
  fs::path own;
  std::map<std::string, std::string> ids;  // name -> id
  {
    LocalBackend notebook(open());
    const std::string here = *notebook.current_device_id();
    for (const std::string name : {"Kept", "Mapped", "Unmapped", "Twice"}) {
      auto created = create_note_with_file(notebook, notebook.root_id(), name, "# " + name + "\n\nMine.\n");
      ASSERT_TRUE(created) << created.error();
      own = created->path->parent_path();
      ids[name] = created->note.id;
    }
    // Kept keeps its own file; a copy of it lies among the daemon's.
    fs::copy_file(own / "Kept.md", synced / "Kept copy.md");
    // The others' files were left there under the machine's earlier name.
    auto earlier = notebook.register_device({.name = "host-before-the-rename", .platform = "linux"});
    ASSERT_TRUE(earlier) << earlier.error();
    fs::rename(own / "Mapped.md", synced / "Mapped.md");
    ASSERT_TRUE(notebook.set_note_path(
        {.device_id = earlier->id, .note_id = ids["Mapped"], .local_path = (synced / "Mapped.md").string()}));
    fs::rename(own / "Unmapped.md", synced / "sub" / "Unmapped.md");
    ASSERT_TRUE(notebook.remove_note_path({.device_id = here, .note_id = ids["Unmapped"]}));
    fs::copy_file(own / "Twice.md", synced / "A twice.md");
    fs::rename(own / "Twice.md", synced / "Twice.md");
    ASSERT_TRUE(notebook.set_note_path(
        {.device_id = earlier->id, .note_id = ids["Twice"], .local_path = (synced / "Twice.md").string()}));
    ASSERT_TRUE(notebook.remove_note_path({.device_id = here, .note_id = ids["Mapped"]}));
    ASSERT_TRUE(notebook.remove_note_path({.device_id = here, .note_id = ids["Twice"]}));
  }

  test::LogCapture log;
  LocalBackend notebook(open());
  const std::string device = *notebook.current_device_id();
  EXPECT_NE(
      log.text().find("info Moved 3 note file(s) of this notebook out of the notes folder the daemon syncs into " +
                      own.string()),
      std::string::npos)
      << log.text();
  for (const auto& [name, file] : {std::pair{"Kept", "Kept.md"}, std::pair{"Mapped", "Mapped.md"},
                                   std::pair{"Unmapped", "Unmapped.md"}, std::pair{"Twice", "Twice.md"}}) {
    SCOPED_TRACE(name);
    const auto path = notebook.fetch_note_path({.device_id = device, .note_id = ids[name]});
    ASSERT_TRUE(path && *path);
    EXPECT_EQ(fs::path(**path), own / file);
    const auto text = notebook.fetch_note_content({.note_id = ids[name]});
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text->find("Mine."), std::string::npos) << *text;
  }
  EXPECT_FALSE(fs::exists(synced / "Mapped.md"));
  EXPECT_FALSE(fs::exists(synced / "sub" / "Unmapped.md"));
  EXPECT_FALSE(fs::exists(synced / "Twice.md"));
  for (const std::string copy : {"Kept copy.md", "A twice.md"}) {
    EXPECT_TRUE(fs::exists(synced / copy)) << copy;
    EXPECT_NE(log.text().find(" lies at " + (synced / copy).string() + " among the daemon's files; it is left there"),
              std::string::npos)
        << log.text();
  }
}

// Opened under another host name (the machine renamed, a container, a name
// DHCP gave), the notebook finds every note whose file lies in its own
// folder: that folder is this home's, so its files are this device's. A
// note this device keeps elsewhere keeps its file; a second file of one
// note is left where it is.
TEST_F(GitStorageTest, AfterAHostRenameTheFilesOfItsOwnFolderAreThisDevicesAndEveryNoteReads) {
  fs::path own;
  std::map<std::string, std::string> ids;  // name -> id
  const fs::path elsewhere = sandbox_.home() / "kept elsewhere.md";
  {
    LocalBackend notebook(open());
    const std::string here = *notebook.current_device_id();
    for (const std::string name : {"Plain", "Twice", "Moved"}) {
      auto created = create_note_with_file(notebook, notebook.root_id(), name, "# " + name + "\n\nMine.\n");
      ASSERT_TRUE(created) << created.error();
      own = created->path->parent_path();
      ids[name] = created->note.id;
    }
    fs::copy_file(own / "Twice.md", own / "A copy of twice.md");
    // Stored under the name the host had.
    auto earlier = notebook.register_device({.name = "host-before-the-rename", .platform = "linux"});
    ASSERT_TRUE(earlier) << earlier.error();
    for (const std::string name : {"Plain", "Twice"}) {
      ASSERT_TRUE(notebook.set_note_path(
          {.device_id = earlier->id, .note_id = ids[name], .local_path = (own / (name + ".md")).string()}));
      ASSERT_TRUE(notebook.remove_note_path({.device_id = here, .note_id = ids[name]}));
    }
    // Moved lives outside the folder under the name the host has now; what
    // stays in the folder is a copy.
    fs::copy_file(own / "Moved.md", elsewhere);
    ASSERT_TRUE(
        notebook.set_note_path({.device_id = here, .note_id = ids["Moved"], .local_path = elsewhere.string()}));
  }
  test::LogCapture log;
  {
    LocalBackend notebook(open());
    const std::string device = *notebook.current_device_id();
    for (const auto& [name, file] : {std::pair{"Plain", own / "Plain.md"}, std::pair{"Twice", own / "Twice.md"},
                                     std::pair{"Moved", elsewhere}}) {
      SCOPED_TRACE(name);
      const auto path = notebook.fetch_note_path({.device_id = device, .note_id = ids[name]});
      ASSERT_TRUE(path && *path);
      EXPECT_EQ(fs::path(**path), file);
      const auto text = notebook.fetch_note_content({.note_id = ids[name]});
      ASSERT_TRUE(text) << text.error();
      EXPECT_NE(text->find("Mine."), std::string::npos) << *text;
    }
    EXPECT_TRUE(fs::exists(own / "A copy of twice.md"));
  }
  EXPECT_NE(log.text().find("info Took 2 note file(s) of this notebook's folder " + own.string()), std::string::npos)
      << log.text();
}

// The notebook says where its clone lies at every opening; the notes on its
// branch are what another program of the home reads, as they come and go.
TEST_F(GitStorageTest, TheNotesOnTheRecordedBranchAreTheNotebooksForEveryProgramOfTheHome) {
  const fs::path data = sandbox_.home() / ".marblewick";
  ServedNotebookNotes served(data);
  EXPECT_TRUE(served.note_ids().empty());

  LocalBackend notebook(open());
  const fs::path record = data / "served" / notebook.root_id() / "clone";
  EXPECT_EQ(read_file(record), "main\n" + fs::absolute(repo_).lexically_normal().string());
  EXPECT_TRUE(served.note_ids().empty());
  auto first = notebook.add_note({.directory_id = notebook.root_id(), .name = "First"});
  ASSERT_TRUE(first) << first.error();
  auto second = notebook.add_note({.directory_id = notebook.root_id(), .name = "Second"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(served.note_ids(), (std::set<std::string>{first->id, second->id}));
  ASSERT_TRUE(notebook.remove_note({.note_id = first->id}));
  EXPECT_EQ(served.note_ids(), (std::set<std::string>{second->id}));

  // A clone that went holds no notes; one recorded again is read again.
  const fs::path moved = sandbox_ / "moved";
  fs::rename(repo_, moved);
  EXPECT_TRUE(served.note_ids().empty());
  ASSERT_TRUE(record_served_clone(record.parent_path(), moved, "main"));
  EXPECT_EQ(served.note_ids(), (std::set<std::string>{second->id}));
}

// The snapshot version column reaches a notebook kept in git too: its table
// file gets the column at the next opening, committed like any change.
TEST_F(GitStorageTest, AnOlderNotebookGetsTheSnapshotVersionColumn) {
  const std::string file = std::string(git_tables::directory) + "/NoteVersion.jsonl";
  {
    Db db = open();
    ASSERT_TRUE(db.storage().execute_sql("ALTER TABLE NoteVersion DROP COLUMN note_version"));
  }
  EXPECT_EQ(git({"show", "main:" + file}).find("note_version"), std::string::npos);
  {
    Db db = open();
  }
  const std::vector<std::string> lines = lines_of(git({"show", "main:" + file}));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("\"note_version INTEGER NULL\""), std::string::npos) << lines[0];
}

TEST_F(GitStorageTest, OpeningRefusesWhatIsNoRepositoryOrNoUsableName) {
  fs::create_directories(sandbox_ / "plain");
  auto plain = Db::git((sandbox_ / "plain").string(), "origin", "main", {.paths = sandbox_.user_paths()});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind(), ErrorKind::Git);
  EXPECT_FALSE(fs::exists(sandbox_ / "plain/db.lock"));  // released on failure

  EXPECT_FALSE(Db::git((sandbox_ / "missing").string(), "origin", "main", {.paths = sandbox_.user_paths()}));
  for (const auto& [remote, branch] : std::vector<std::pair<std::string, std::string>>{
           {"-uorigin", "main"}, {"origin", "-main"}, {"origin", "a..b"}, {"origin", ""}, {"or gin", "main"}}) {
    auto refused = Db::git(repo_.string(), remote, branch, {.paths = sandbox_.user_paths()});
    ASSERT_FALSE(refused) << remote << " " << branch;
    EXPECT_EQ(refused.error().kind(), ErrorKind::Validation) << refused.error();
  }
}

TEST_F(GitStorageTest, TheLocalBackendHandsOutAGitJobOnlyForThisStorage) {
  git({"checkout", "-q", "-b", "data"});
  LocalBackend git_backend(open("data"));
  const auto job = git_backend.sync_job();
  ASSERT_TRUE(job);
  EXPECT_EQ(std::get<SyncJob::Git>(job->job),
            (SyncJob::Git{.path = repo_.string(), .remote = "origin", .branch = "data"}));
  EXPECT_FALSE(git_backend.supports_version_history());
  LocalBackend memory_backend(Db::memory().value());
  EXPECT_FALSE(memory_backend.sync_job());
}

// ---- table files from elsewhere ---------------------------------------------

TEST_F(GitStorageTest, CraftedTableFilesNeverReachTheEngineAsSql) {
  fs::create_directories(repo_ / ".marblewick-db");
  write_file(repo_ / ".marblewick-db/Tag.jsonl",
             "[\"id TEXT PRIMARY KEY\", \"name TEXT); DROP TABLE Note; --\"]\n[\"x\", \"y\"]\n");
  git({"add", "."});
  git({"commit", "-q", "-m", "crafted"});
  auto refused = Db::git(repo_.string(), "origin", "main", {.paths = sandbox_.user_paths()});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find(".marblewick-db/Tag.jsonl line 1"), std::string::npos) << refused.error();
}

TEST(GitTableFile, ColumnDefinitionsFollowTheGrammarThisSystemWrites) {
  struct Case {
    std::string given;
    std::optional<std::string> normalized;
  };
  const std::vector<Case> cases = {
      {"id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())",
       "id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())"},
      {"name text unique not null", "name TEXT UNIQUE NOT NULL"},
      {"origin TEXT NOT NULL DEFAULT 'discovered'", "origin TEXT NOT NULL DEFAULT 'discovered'"},
      {"sort_order INTEGER NOT NULL DEFAULT -3", "sort_order INTEGER NOT NULL DEFAULT -3"},
      {"enabled BOOLEAN NOT NULL DEFAULT true", "enabled BOOLEAN NOT NULL DEFAULT TRUE"},
      {"x TEXT CHECK (1)", std::nullopt},
      {"x TEXT DEFAULT (load_extension('a'))", std::nullopt},
      {"x TEXT DEFAULT 'a'' b'", std::nullopt},
      {"\"x\" TEXT", std::nullopt},
      {"x VARCHAR", std::nullopt},
      {"x TEXT GENERATED ALWAYS AS (1)", std::nullopt},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) {
    auto normalized = git_tables::normalize_column_definition(c.given);
    if (c.normalized) {
      ASSERT_TRUE(normalized) << c.given << ": " << normalized.error();
      EXPECT_EQ(*normalized, *c.normalized);
    } else {
      EXPECT_FALSE(normalized) << c.given;
    }
  }
}

struct RawDb {
  RawDb() { sqlite3_open(":memory:", &db); }
  ~RawDb() { sqlite3_close(db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  void exec(const char* sql) const {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  sqlite3* db = nullptr;
};

TEST(GitTableFile, ValuesThatAreNoJsonTextRoundTripExactly) {
  RawDb source;
  source.exec("CREATE TABLE T (k INTEGER PRIMARY KEY NOT NULL, t TEXT NULL, r REAL NULL)");
  source.exec(
      "INSERT INTO T VALUES (9223372036854775807, CAST(x'ff00fe' AS TEXT), 1.5), (-4, x'0102', NULL), "
      "(3, 'caf\xc3\xa9', 2.0)");
  auto text = git_tables::render_table(source.db, "T");
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("{\"text_hex\":\"ff00fe\"}"), std::string::npos) << *text;
  EXPECT_NE(text->find("{\"blob_hex\":\"0102\"}"), std::string::npos) << *text;
  EXPECT_LT(text->find("[-4,"), text->find("[3,"));  // sorted by key

  RawDb copy;
  ASSERT_TRUE(git_tables::load_table(copy.db, "T", *text, "T.jsonl"));
  auto again = git_tables::render_table(copy.db, "T");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *text);
}

TEST(GitTableFile, LoadingNamesTheFaultyLineAndKeepsTheLaterOfTwoRowsWithOneKey) {
  const std::string header = "[\"k INTEGER PRIMARY KEY NOT NULL\",\"v TEXT NULL\"]\n";
  struct Case {
    std::string body;
    std::string fault;
  };
  for (const Case& c : std::vector<Case>{{"[1]\n", "line 2: 1 values for 2 columns"},
                                         {"[1,\"a\"]\nnot json\n", "line 3: not a JSON array"},
                                         {"[1,[2]]\n", "line 2"},
                                         {"[1,{\"text_hex\":\"zz\"}]\n", "line 2"}}) {
    RawDb db;
    auto loaded = git_tables::load_table(db.db, "T", header + c.body, "T.jsonl");
    ASSERT_FALSE(loaded) << c.body;
    EXPECT_NE(loaded.error().display().find("T.jsonl " + c.fault), std::string::npos) << loaded.error();
  }
  RawDb db;
  ASSERT_TRUE(git_tables::load_table(db.db, "T", header + "[1,\"ours\"]\n[1,\"theirs\"]\n", "T.jsonl"));
  auto text = git_tables::render_table(db.db, "T");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, header + "[1,\"theirs\"]\n");
}

}  // namespace
}  // namespace mw::local
