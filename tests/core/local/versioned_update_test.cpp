// Versioned writes of a note's text on a real single-file database with the
// note's file in a temporary directory: the increment, the snapshot, the
// roll-back of a rejected write, mismatches turned into conflicts, and the
// memory store's refusal.

#include "core/local/store/versioned_update.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/local/store/conflicts.hpp"
#include "core/local/store/mirror_changes.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/versions.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/safe_read.hpp"
#include "tests/support/count_row.hpp"
#include "tests/support/files.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/refused_commits.hpp"
#include "tests/support/stepped_file_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

using test::read_file_no_follow;
using test::write_file;

namespace fs = std::filesystem;

// Lower-case canonical form is needed: tests compare this id with the one in a conflict and use it
// as the name of the note's snapshot folder.
const std::string updated_note = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
const std::string directory = "0190a1b2-c3d4-7e5f-8a6b-000000000001";
// The last version a note can have. Adding one to it would overflow the signed counter.
constexpr std::int64_t max_i64 = std::numeric_limits<std::int64_t>::max();

// Holds the columns that a write changes together with the version. Comparing a state taken before
// with one taken after shows that a refused write touched none of them, its time included.
struct NoteState {
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
  std::string updated_at;
  bool operator==(const NoteState&) const = default;
};
MW_RECORD(NoteState, MW_FIELD(version_number), MW_FIELD(last_device_id), MW_FIELD(updated_at));

// The version number is not among the columns, so it comes from the table's default. The tests
// count on a new note being at version 1 with no device recorded.
Result<void> insert_note(Db& db, std::string_view id) {
  auto inserted = db.storage().execute(sql::insert_into("Note")
                                           .columns({"id", "name", "directory_id"})
                                           .values({std::string(id), "note", std::string(directory)})
                                           .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

// Reads the row of updated_note only. A row that does not decode counts as a test failure and
// gives version 0, which matches no state the tests expect.
NoteState note_state(Db& db) {
  auto result = db.storage().execute(sql::select({"version_number", "last_device_id", "updated_at"})
                                         .from("Note")
                                         .where(sql::eq("id", std::string(updated_note)))
                                         .build());
  EXPECT_TRUE(result) << result.error();
  auto row = sql::one_row_of<NoteState>(*result);
  EXPECT_TRUE(row) << row.error();
  return row ? *row : NoteState{};
}

// A table name cannot be a bound value, so it becomes part of the SQL text. Callers pass fixed
// names such as NoteVersion.
std::int64_t count(Db& db, std::string_view table) {
  auto result = db.storage().execute_sql("SELECT count(*) AS n FROM " + std::string(table));
  EXPECT_TRUE(result) << result.error();
  return sql::one_row_of<test::CountRow>(*result)->n;
}

// A note at version 1 whose file holds "first\n".
class VersionedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::single_file((dir_ / "data" / "data.redb").string());
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
    // The device id is needed first: a note's path is kept per device, and the mapping made below
    // names this one.
    ASSERT_TRUE(db_->current_device_id());
    device_ = *db_->current_device_id();
    fs::create_directories(dir_ / "notes");
    write_file(file_, "first\n");
    ASSERT_TRUE(insert_note(*db_, updated_note));
    ASSERT_TRUE(set_note_path(*db_, {.device_id = device_, .note_id = updated_note, .local_path = file_.string()}));
  }

  // Sets the number directly in the row, past the versioned write. No snapshot is made, the file
  // stays as it is and no device is recorded, which the tests with high versions rely on.
  void set_version(std::int64_t version) {
    ASSERT_TRUE(db_->storage().execute(
        sql::update("Note").set("version_number", version).where(sql::eq("id", std::string(updated_note))).build()));
  }

  // The order of the members matters: file_ is built from dir_, and destruction runs backwards, so
  // the database is closed before its directory goes.
  test::TempDir dir_;
  fs::path file_ = dir_ / "notes" / "note.md";
  std::unique_ptr<Db> db_;
  std::string device_;
};

// Every caller gets the mirrors refreshed: the write itself does it.
TEST_F(VersionedUpdate, MatchingWriteMovesTheVersionSnapshotsTheOldTextAndSyncsMirrors) {
  const fs::path copy = dir_ / "out" / "copy.md";
  fs::create_directories(copy.parent_path());
  ASSERT_TRUE(create_mirror(*db_, {.source_path = file_.string(), .target_path = copy.string()}));

  auto updated =
      write_versioned_text(*db_, {.note_id = updated_note, .content = "second\n", .expected_version = 1});
  ASSERT_TRUE(updated) << updated.error();
  // The success carries the new version, 1 + 1 = 2, which the caller has to name as expected in
  // its next write.
  EXPECT_EQ(*updated, (UpdateResult{UpdateResult::Success{2}}));
  EXPECT_EQ(read_file_no_follow(file_), "second\n");
  EXPECT_EQ(note_state(*db_).version_number, 2);
  // The inserted note had no device, so this id was put there by the write.
  EXPECT_EQ(note_state(*db_).last_device_id, device_);
  EXPECT_EQ(read_file_no_follow(copy), "second\n");

  // The snapshot has the number of the version that was replaced: after a write from 1 to 2 the
  // old text is found under 1, and version 2 lives in the note's file.
  auto snapshot = fetch_note_version(*db_, {.note_id = updated_note, .version_number = 1});
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->content, "first\n");
  EXPECT_EQ(snapshot->device_id, device_);
  // It holds the text of version 1, the one the write replaced.
  auto held = fetch_note_version_text(*db_, test::uuid_of(updated_note), 1);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(*held, "first\n");
}

// A text saved again still makes a version: the one it replaces is kept
// under the number of the version it holds, so snapshot numbers and the
// versions writes answer stay one.
TEST_F(VersionedUpdate, UnchangedTextWrittenAgainKeepsTheVersionItReplaces) {
  auto updated =
      write_versioned_text(*db_, {.note_id = updated_note, .content = "first\n", .expected_version = 1});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(*updated, (UpdateResult{UpdateResult::Success{2}}));
  EXPECT_EQ(count(*db_, "NoteVersion"), 1);
  auto held = fetch_note_version(*db_, test::uuid_of(updated_note), 1);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(held->content, "first\n");
  auto kept = fetch_note_version_text(*db_, test::uuid_of(updated_note), 1);
  // Two things are checked before the text is read: that the fetch worked, and that it found a
  // snapshot, since the result holds an optional.
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ(**kept, "first\n");
}

// A created note's first text is snapshotted as it is written; the first
// edit must not store that text a second time.
TEST_F(VersionedUpdate, ATextWhoseVersionHasItsSnapshotAlreadyIsNotSnapshottedAgain) {
  // No version is given, so the snapshot belongs to the version the note has now, which is 1.
  ASSERT_TRUE(create_note_version(*db_, {.note_id = updated_note, .content = "first\n"}));
  ASSERT_EQ(count(*db_, "NoteVersion"), 1);
  ASSERT_TRUE(
      write_versioned_text(*db_, {.note_id = updated_note, .content = "second\n", .expected_version = 1}));
  // The write moved the note from 1 to 2 and found version 1 already kept, so the count stays at
  // 1.
  EXPECT_EQ(count(*db_, "NoteVersion"), 1);
  // The next edit replaces a text no snapshot holds yet.
  ASSERT_TRUE(
      write_versioned_text(*db_, {.note_id = updated_note, .content = "third\n", .expected_version = 2}));
  EXPECT_EQ(count(*db_, "NoteVersion"), 2);
  // The second write replaced "second\n", which was version 2, so that text is now kept under 2.
  auto held = fetch_note_version_text(*db_, test::uuid_of(updated_note), 2);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(*held, "second\n");
}

TEST_F(VersionedUpdate, SecondWriterNamingTheSameVersionGetsAConflictAndChangesNothing) {
  ASSERT_TRUE(
      write_versioned_text(*db_, {.note_id = updated_note, .content = "writer one\n", .expected_version = 1}));
  // Taken after the first write, so it shows version 2. The second writer must leave exactly this
  // state.
  const NoteState before = note_state(*db_);

  auto second =
      write_versioned_text(*db_, {.note_id = updated_note, .content = "writer two\n", .expected_version = 1});
  ASSERT_TRUE(second) << second.error();
  // A version mismatch is a normal outcome: the call succeeds and its value holds the conflict, so
  // a caller has to look at the outcome and not only at the error.
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Conflict>(second->outcome));
  const ConflictInfo& conflict = std::get<UpdateResult::Conflict>(second->outcome).conflict;
  EXPECT_EQ(conflict.note_id, updated_note);
  // Local is the text the refused writer wanted to save, remote the text the note holds now. The
  // versions follow the same sides: 1 is what the writer expected, 2 what was stored.
  EXPECT_EQ(conflict.local_content, "writer two\n");
  EXPECT_EQ(conflict.remote_content, "writer one\n");
  EXPECT_EQ(conflict.local_version, 1);
  EXPECT_EQ(conflict.remote_version, 2);
  // Both writers read version 1: its snapshot is the common ancestor.
  EXPECT_EQ(conflict.base_version, 1);
  EXPECT_EQ(conflict.base_content, "first\n");
  // Both writes came through the same database, so the two sides name one device.
  EXPECT_EQ(conflict.local_device_id, device_);
  EXPECT_EQ(conflict.remote_device_id, device_);

  EXPECT_EQ(note_state(*db_), before);
  EXPECT_EQ(read_file_no_follow(file_), "writer one\n");
  EXPECT_EQ(count(*db_, "NoteVersion"), 1);
  // The snapshot the second writer took of the text it found went with it.
  EXPECT_EQ(test::entry_names(dir_ / "data" / "versions" / updated_note), std::vector<std::string>{"1.md"});
  // The three texts are also kept as files in a folder named after the conflict's id, so the
  // refused text is on disk although the note never took it.
  const fs::path folder = dir_ / "data" / "conflicts" / conflict.id;
  EXPECT_EQ(read_file_no_follow(folder / "base.md"), "first\n");
  EXPECT_EQ(read_file_no_follow(folder / "local.md"), "writer two\n");
  EXPECT_EQ(read_file_no_follow(folder / "remote.md"), "writer one\n");
}

TEST_F(VersionedUpdate, ExpectedVersionAboveTheStoredOneIsAConflictWithoutBase) {
  // The number is moved without any write, so no snapshot exists that could serve as the common
  // ancestor.
  set_version(3);
  auto updated =
      write_versioned_text(*db_, {.note_id = updated_note, .content = "mine", .expected_version = 7});
  ASSERT_TRUE(updated) << updated.error();
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Conflict>(updated->outcome));
  const ConflictInfo& conflict = std::get<UpdateResult::Conflict>(updated->outcome).conflict;
  // The writer names 7 while the note is at 3. Any difference is a conflict, not only an expected
  // version that is too old.
  EXPECT_EQ(conflict.local_version, 7);
  EXPECT_EQ(conflict.remote_version, 3);
  EXPECT_EQ(conflict.base_content, "");
  EXPECT_EQ(conflict.remote_content, "first\n");
  // No versioned write has touched this note, so its row names no device for the remote side.
  EXPECT_EQ(conflict.remote_device_id, std::nullopt);
}

// A write that does not happen leaves no trace: not the version, not its
// time or device, not a snapshot of the text it would have replaced.
TEST_F(VersionedUpdate, RefusedOrFailedWritesLeaveNoTrace) {
  struct Case {
    const char* name;
    std::string content;
    // A plain function pointer takes only lambdas without captures, so the file, the other file
    // and the database are passed as arguments.
    void (*prepare)(const fs::path& file, const fs::path& elsewhere, Db& db);
    ErrorKind kind;
    bool logged;  // the write was tried and failed
  };
  // The first two cases are refused for their content alone and need no preparation. The text with
  // the NUL byte is given its length of 3, as the string would otherwise end before that byte.
  const Case cases[] = {
      {"content too large", std::string(10'000'001, 'x'), [](const fs::path&, const fs::path&, Db&) {},
       ErrorKind::Validation, false},
      {"content with a NUL byte", std::string("a\0b", 3), [](const fs::path&, const fs::path&, Db&) {},
       ErrorKind::Validation, false},
      {"note path is a symbolic link", "small",
       [](const fs::path& file, const fs::path& elsewhere, Db&) {
         // The link leads to a real file with known text. A write that followed it would change
         // that file, which the check on elsewhere would show.
         fs::remove(file);
         fs::create_symlink(elsewhere, file);
       },
       ErrorKind::Security, true},
      {"note has no file on this device", "small",
       [](const fs::path&, const fs::path&, Db& db) {
         // Without its mapping the note has no path on this device, though the file itself is
         // still there. The next round would have to set the path again, as each round does first.
         ASSERT_TRUE(db.storage().execute(sql::delete_from("DeviceNoteMapping").build()));
       },
       ErrorKind::NotFound, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_version(1);
    ASSERT_TRUE(set_note_path(*db_, {.device_id = device_, .note_id = updated_note, .local_path = file_.string()}));
    // The file is removed before it is written, since an earlier case may have left a symbolic
    // link there, and writing through it would change the file it leads to.
    fs::remove(file_);
    write_file(file_, "first\n");
    const fs::path elsewhere = dir_ / "notes" / "elsewhere.md";
    write_file(elsewhere, "untouched");
    c.prepare(file_, elsewhere, *db_);
    // Taken after the preparation, so that the comparison covers only what the write itself did.
    const NoteState before = note_state(*db_);

    test::LogCapture log;
    auto updated =
        write_versioned_text(*db_, {.note_id = updated_note, .content = c.content, .expected_version = 1});
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().kind(), c.kind) << updated.error();
    EXPECT_EQ(note_state(*db_), before);
    EXPECT_EQ(count(*db_, "NoteVersion"), 0);
    // Snapshots are files as well as rows: version 1 would be versions/<note id>/1.md. Checking
    // the table alone would miss a file left behind.
    EXPECT_FALSE(fs::exists(dir_ / "data" / "versions" / std::string(updated_note) / "1.md"));
    EXPECT_EQ(read_file_no_follow(elsewhere), "untouched");
    // The roll-back message appears only where the version had already been raised. The two
    // content cases are refused before that, so for them the search must find nothing.
    EXPECT_EQ(log.text().find("error File write failed after version increment — rolling back version note_id=" +
                              std::string(updated_note) + " original_version=1") != std::string::npos,
              c.logged)
        << log.text();
  }
  // Version 1 was expected and stored in every case, so none of these failures may be recorded as
  // a conflict.
  EXPECT_EQ(count(*db_, "Conflict"), 0);
}

TEST_F(VersionedUpdate, OverflowGuardTouchesNothing) {
  // The stored and the expected version are both the maximum, so they match, and the missing next
  // number is the only reason to refuse.
  set_version(max_i64);
  const NoteState before = note_state(*db_);
  test::LogCapture log;
  auto updated =
      write_versioned_text(*db_, {.note_id = updated_note, .content = "x", .expected_version = max_i64});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().display(),
            "backend: version number overflow for note " + std::string(updated_note) + ": counter at maximum value");
  EXPECT_EQ(note_state(*db_), before);
  EXPECT_EQ(read_file_no_follow(file_), "first\n");
  EXPECT_NE(log.text().find("error "), std::string::npos);
}

TEST_F(VersionedUpdate, NextVersionStopsAtTheLargestValue) {
  // One below the maximum still has a next version, the maximum itself. Only the step after that
  // is refused.
  auto below = compute_next_version(max_i64 - 1, updated_note);
  ASSERT_TRUE(below) << below.error();
  EXPECT_EQ(*below, max_i64);

  test::LogCapture log;
  auto at_max = compute_next_version(max_i64, updated_note);
  ASSERT_FALSE(at_max);
  EXPECT_EQ(at_max.error().display(),
            "backend: version number overflow for note " + std::string(updated_note) + ": counter at maximum value");
  EXPECT_NE(log.text().find("error Version number overflow detected during conflict resolution note_id=" +
                            std::string(updated_note) + " version=" + std::to_string(max_i64)),
            std::string::npos)
      << log.text();
}

TEST_F(VersionedUpdate, UnknownNoteFailsWithoutAConflict) {
  // A well-formed id without a row, so the failure comes from the lookup and not from the form of
  // the id.
  const std::string unknown = "0190a1b2-c3d4-7e5f-8a6b-ffffffffffff";
  auto updated = write_versioned_text(*db_, {.note_id = unknown, .content = "x", .expected_version = 1});
  ASSERT_FALSE(updated);
  // The missing row shows up as a failed row conversion. It is no conflict, since there is no
  // stored version to differ from the expected one.
  EXPECT_EQ(updated.error().kind(), ErrorKind::RowConversion);
  EXPECT_EQ(count(*db_, "Conflict"), 0);

  auto version = fetch_note_version_number(*db_, {.note_id = unknown});
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().kind(), ErrorKind::RowConversion);
  auto known = fetch_note_version_number(*db_, {.note_id = updated_note});
  ASSERT_TRUE(known) << known.error();
  EXPECT_EQ(*known, 1);
}

// The increment and the write stand or fall together: on the git storage the
// commit is where the branch may refuse (another writer moved its tables),
// and the file then gets its old text back.
TEST(VersionedUpdateGit, AWriteWhoseCommitIsRefusedPutsTheOldTextBack) {
  test::GitSandbox sandbox;
  const fs::path repo = sandbox / "repo";
  sandbox.git(sandbox.path(), {"init", "-q", "-b", "main", "repo"});
  auto opened = Db::git(repo.string(), "origin", "main", {.paths = sandbox.user_paths()});
  ASSERT_TRUE(opened) << opened.error();
  Db& db = *opened;
  const fs::path file = sandbox / "note.md";
  write_file(file, "first\n");
  ASSERT_TRUE(insert_note(db, updated_note));
  ASSERT_TRUE(
      set_note_path(db, {.device_id = *db.current_device_id(), .note_id = updated_note, .local_path = file.string()}));
  {
    // A second storage on the same repository and branch, opened after db. Its insert moves the
    // tables on the branch, so db is behind when it tries to commit.
    auto other = Storage::git({.directory = repo, .remote = "origin", .branch = "main"});
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(
        other->execute_sql("INSERT INTO Tag (id, name) VALUES ('0190f000-0000-7000-8000-000000000001', 'theirs')"));
  }

  test::LogCapture log;
  auto updated =
      write_versioned_text(db, {.note_id = updated_note, .content = "second\n", .expected_version = 1});
  ASSERT_FALSE(updated);
  EXPECT_NE(updated.error().display().find("open it again"), std::string::npos) << updated.error();
  // The file and the version are checked together. The log line below shows that the file had
  // already been written and was put back, and not that the write stopped earlier.
  EXPECT_EQ(read_file_no_follow(file), "first\n");
  EXPECT_EQ(note_state(db).version_number, 1);
  EXPECT_NE(log.text().find("putting the note's text back"), std::string::npos) << log.text();
}

// Directory iteration has no fixed order, so the names are sorted before they are compared.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A commit refused after the note's file took the new text: the file holds
// the text it held before, byte for byte, also where the disk has no room
// for a new file (the file the write replaced goes back by a rename), and
// the next write over that text is no conflict. Where the file system
// makes no links the replaced file has no name to go back to, and the text
// is written again.
TEST(VersionedUpdateRefusedCommit, TheNotesFileHoldsItsPreviousTextAgain) {
  // A case names what the file system is made to lack and whether the disk is full once the note's
  // file has been replaced.
  struct Case {
    const char* name;
    test::Lacks lacks;
    bool full_disk;
  };
  // The last case has no full disk: without links the old text must be written again, and that
  // needs room for a file.
  const std::vector<Case> cases = {
      {"every call, a full disk", {}, true},
      {"no exchange, a full disk", {.exchange = true, .no_replace = true, .unnamed_files = true}, true},
      {"no leases, a full disk", {.leases = EINVAL, .every_process_seen = true}, true},
      {"no exchange or links", {.exchange = true, .no_replace = true, .links = EPERM}, false},
  };
  // There is no newline at the end, so a restore that adds one, or rewrites the text line by line,
  // fails the comparison.
  const std::string previous = "first line\nsecond line, no newline at the end";
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    // The variable has the name of the namespace alias. Lookup before :: passes over variables, so
    // fs::path still names the type, while fs.lack() means this object. It is declared outside the
    // inner block because the database holds a pointer to it.
    test::SteppedFileSystem fs;
    const fs::path notes = dir / "notes";
    const fs::path file = notes / "note.md";
    fs::create_directories(notes);
    write_file(file, previous);
    {
      auto opened = Db::single_file((dir / "data" / "data.redb").string(), {.file_system = &fs});
      ASSERT_TRUE(opened) << opened.error();
      Db& db = *opened;
      ASSERT_TRUE(insert_note(db, updated_note));
      ASSERT_TRUE(set_note_path(
          db, {.device_id = *db.current_device_id(), .note_id = updated_note, .local_path = file.string()}));
      // The replacement works relative to this descriptor. It is opened directly, not through the
      // stepped file system, and closed at the end of the block.
      const int folder = ::open(notes.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);
      const file_note::WriterSeam seam = db.writer_seam(updated_note);
      std::string read = previous;
      bool went_in = false;
      // The callback refers to locals of this block and must not outlive it. The flag full is
      // captured by value because it is a parameter of the outer lambda, which has returned by the
      // time of the write.
      const auto present = [&](bool full) {
        return PresentFile{.text = read,
                           .path = file.string(),
                           .write = [&, full](const std::string&, std::string_view text, security::SideSyncs& syncs,
                                              file_note::HeldReplaced* hold) -> Result<void> {
                             // The file is replaced only if it still holds the text in read. What
                             // was replaced is handed to hold, so that it can go back if the
                             // commit fails.
                             auto put = file_note::replace_seen_file_at(folder, "note.md", file, text, read, seam,
                                                                        {.syncs = &syncs, .hold = hold});
                             if (!put) return std::unexpected(std::move(put.error()));
                             // Notes whether the new text reached the file. Without it, a write
                             // refused too early would also leave the old text and pass for a
                             // restored one.
                             went_in = put->written;
                             // The call can succeed without writing, when the file no longer holds
                             // the text seen before. The save must then fail too, so this becomes
                             // an error.
                             if (!put->written) return std::unexpected(Error::file_write("changed by another program"));
                             // No room for another file in the notes folder from here on.
                             if (full) fs.fail_below(notes, "openat", ENOSPC);
                             return {};
                           }};
      };
      // The limits and the refusal of commits start here, because the note and its path above had
      // to be stored first.
      fs.lack(row.lacks);
      test::refuse_commits(db);
      test::LogCapture log;
      auto refused = write_versioned_text(
          db, {.note_id = updated_note, .content = "typed text\n", .expected_version = 1}, present(row.full_disk));
      // Lifts the failure on the notes folder, so that the checks and the second save run with
      // room on the disk.
      fs.fail_below({}, {}, 0);
      ASSERT_FALSE(refused);
      EXPECT_TRUE(went_in) << "the refusal came before the file was replaced";
      EXPECT_EQ(read_file_no_follow(file), previous) << log.text();
      EXPECT_EQ(note_state(db).version_number, 1);

      // Room again, and commits allowed: the next save is the user's.
      ASSERT_TRUE(db.storage().execute_sql("DROP TRIGGER temp.refuse_commit"));
      // The version was rolled back, so the same save names version 1 again. It goes through only
      // if the file holds exactly the earlier text, as the callback compares it with read.
      auto saved = write_versioned_text(db, {.note_id = updated_note, .content = "typed text\n", .expected_version = 1},
                                        present(false));
      ASSERT_TRUE(saved) << saved.error();
      EXPECT_TRUE(std::holds_alternative<UpdateResult::Success>(saved->outcome)) << "the next save became a conflict";
      EXPECT_EQ(read_file_no_follow(file), "typed text\n");
      fs.lack({});
      ::close(folder);
    }
    // The notebook gone, nothing is left beside the note.
    EXPECT_EQ(names_in(notes), std::vector<std::string>{"note.md"});
  }
}

TEST(VersionedUpdateMemory, MatchWritesWithoutSnapshotAndMismatchIsRefused) {
  auto opened = Db::memory();
  ASSERT_TRUE(opened) << opened.error();
  Db& db = *opened;
  ASSERT_TRUE(insert_note(db, updated_note));
  // There is no path for the note in the memory store, so its first text is stored through the
  // content call and not as a file.
  ASSERT_TRUE(write_note_content(db, test::uuid_of(updated_note), "first"));

  auto updated =
      write_versioned_text(db, {.note_id = updated_note, .content = "second", .expected_version = 1});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(*updated, (UpdateResult{UpdateResult::Success{2}}));
  EXPECT_EQ(*fetch_note_content(db, {.note_id = updated_note}), "second");
  // A matching write raises the version to 2 but keeps no snapshot and records no device, unlike
  // the single-file database.
  EXPECT_EQ(count(db, "NoteVersion"), 0);
  EXPECT_EQ(note_state(db).last_device_id, std::nullopt);

  // The note is at 2, so version 1 is stale. Without snapshots there is no base to build a
  // conflict from, and the call fails with an error where the other store answers with a conflict.
  auto stale = write_versioned_text(db, {.note_id = updated_note, .content = "third", .expected_version = 1});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind(), ErrorKind::MergeConflict);
  EXPECT_EQ(stale.error().display(),
            "auto-merge failed: version mismatch detected but conflict tracking not supported");
  EXPECT_EQ(count(db, "Conflict"), 0);
  // The refused write left the text of the earlier one in place.
  EXPECT_EQ(*fetch_note_content(db, {.note_id = updated_note}), "second");
}

}  // namespace
}  // namespace mw::local
