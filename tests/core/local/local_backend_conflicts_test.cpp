// Conflicts through the local back end on a real single-file database: real
// conflicts made by versioned writes of a real note file, then listed,
// looked up and resolved, with the rows, the note file, the conflict folder
// and the mirror copies checked on disk.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/count_row.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::read_file_no_follow;

// A text but the note's block, which every resolution writes back into the
// note's file.
std::string without_block(const std::string& text) {
  // When the removal yields no text, the input is returned whole, so a text can be passed here
  // whether or not it carries a block.
  return frontmatter_injector::remove_marblewick_block(text).value_or(text);
}
// For files that a resolution has written. Tests that expect an untouched file read it directly
// instead, so that an added block would fail them.
std::string body_of(const fs::path& file) { return without_block(read_file_no_follow(file)); }

const std::string note_a = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
// Differs from note_a in its last digit and sorts after it, which a listing test uses to tell
// which conflict belongs to which note.
const std::string note_b = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2c";
const std::string directory = "0190a1b2-c3d4-7e5f-8a6b-000000000001";
const std::string remote_device_uuid = "0190a1b2-c3d4-7e5f-8a6b-00000000beef";
// Belongs to neither side of a conflict: it is not the device of the test's back end, nor the one
// entered as the remote writer.
const std::string stranger_device = "0190a1b2-c3d4-7e5f-8a6b-00000000cafe";

constexpr std::string_view base_text = "one\ntwo\nthree\nfour\nfive\n";
// The remote text adds a line at the end and the local text adds one at the start. The two changes
// do not touch, so they merge into "local zero", the five base lines and "remote six".
constexpr std::string_view remote_text = "one\ntwo\nthree\nfour\nfive\nremote six\n";
constexpr std::string_view local_text = "local zero\none\ntwo\nthree\nfour\nfive\n";

// Holds the columns of the Note row that a resolution changes. Two states taken before and after a
// call compare equal only if the version, the last device and the update time are all unchanged.
struct NoteState {
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
  std::string updated_at;
  bool operator==(const NoteState&) const = default;
};
// The field names equal the columns selected in note_state, which reads the row into this struct
// through sql::one_row_of.
MW_RECORD(NoteState, MW_FIELD(version_number), MW_FIELD(last_device_id), MW_FIELD(updated_at));

std::string upper_cased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A back end on a single-file database in a temporary directory, with two
// notes whose files hold base_text at version 1.
class LocalBackendConflicts : public ::testing::Test {
 protected:
  void SetUp() override { open_notebook("notebook"); }

  // A fresh notebook in its own folder, for cases that each need one.
  void open_notebook(const std::string& name) {
    // Destroys the back end of the notebook before, if there is one, before root_ moves on to the
    // new folder.
    local_.reset();
    root_ = dir_ / name;
    auto opened = Db::single_file((root_ / "data" / "data.redb").string(),
                                  {.paths = test::user_paths(dir_ / "home", dir_ / "config")});
    ASSERT_TRUE(opened) << opened.error();
    local_ = std::make_unique<LocalBackend>(std::move(*opened));
    ASSERT_TRUE(db().current_device_id());
    // Kept because some tests change the current device and have to put this one back, and others
    // check that it became the last writer.
    device_ = *db().current_device_id();
    fs::create_directories(root_ / "notes");
    // A note needs three things before it can be written: its file, its row and the path that ties
    // the two together for this device. The insert names no version; the tests count on it
    // starting at 1.
    for (std::string_view id : {note_a, note_b}) {
      test::write_file(file(id), base_text);
      ASSERT_TRUE(db().storage().execute(sql::insert_into("Note")
                                             .columns({"id", "name", "directory_id"})
                                             .values({std::string(id), "note", std::string(directory)})
                                             .build()));
      ASSERT_TRUE(
          set_note_path(db(), {.device_id = device_, .note_id = std::string(id), .local_path = file(id).string()}));
    }
  }

  // Hands out the CoreBackend interface, so conflicts are listed and resolved the way a caller of
  // the back end would do it, while db() reaches below it for the setup.
  CoreBackend& backend() { return *local_; }
  Db& db() { return local_->db(); }
  fs::path file(std::string_view id) const { return root_ / "notes" / (std::string(id) + ".md"); }
  // One folder per conflict, named by its id, with each side's text in a file such as local.md or
  // remote.md. It exists only while the conflict is open.
  fs::path folder(const std::string& conflict_id) const { return root_ / "data" / "conflicts" / conflict_id; }

  // The note moves from base_text to remote_text at the version after
  // `version`, written by the remote device; then this device writes
  // local_text naming `version` and gets a conflict.
  ConflictInfo make_conflict(std::string_view id, std::int64_t version = 1, std::string_view remote = remote_text,
                             std::string_view local = local_text) {
    // Names the current version and is therefore stored. With `version` 1 the note moves to 2,
    // which becomes the remote version of the conflict.
    auto first = update_note_content_versioned(
        db(), {.note_id = std::string(id), .content = std::string(remote), .expected_version = version});
    EXPECT_TRUE(first) << first.error();
    // The write above came from this device, so the remote device is entered by hand; otherwise
    // both sides of the conflict would carry the same device.
    EXPECT_TRUE(db().storage().execute(sql::update("Note")
                                           .set("last_device_id", std::string(remote_device_uuid))
                                           .where(sql::eq("id", std::string(id)))
                                           .build()));
    // Names the same version again, which is out of date by now, so the text is kept in a conflict
    // and the note stays as it is.
    auto second = update_note_content_versioned(
        db(), {.note_id = std::string(id), .content = std::string(local), .expected_version = version});
    EXPECT_TRUE(second) << second.error();
    if (!second || !std::holds_alternative<UpdateResult::Conflict>(second->outcome)) {
      // The function returns a value and so cannot use ASSERT; it records the failure and gives
      // back an empty conflict.
      ADD_FAILURE() << "no conflict";
      return {};
    }
    return std::get<UpdateResult::Conflict>(second->outcome).conflict;
  }

  NoteState note_state(std::string_view id) {
    auto result = db().storage().execute(sql::select({"version_number", "last_device_id", "updated_at"})
                                             .from("Note")
                                             .where(sql::eq("id", std::string(id)))
                                             .build());
    EXPECT_TRUE(result) << result.error();
    auto row = sql::one_row_of<NoteState>(*result);
    return row ? *row : NoteState{};
  }

  std::int64_t count(const std::string& table) {
    // The alias is needed because CountRow is read by column name and its field is called n.
    auto result = db().storage().execute_sql("SELECT count(*) AS n FROM " + table);
    EXPECT_TRUE(result) << result.error();
    return sql::one_row_of<test::CountRow>(*result)->n;
  }

  // Reads the conflict anew through the back end. After a failure it returns an empty one, so a
  // comparison with the expected conflict fails as well.
  ConflictInfo fetched(const std::string& id) {
    auto conflict = backend().fetch_conflict({.conflict_id = id});
    EXPECT_TRUE(conflict) << conflict.error();
    return conflict ? *conflict : ConflictInfo{};
  }

  // Returns the result unchecked, since many tests expect a refusal and look at its error.
  Result<void> resolve(const std::string& id, ConflictResolution resolution) {
    return backend().resolve_conflict({.conflict_id = id, .resolution = resolution});
  }

  // Declared first because the members below build their paths from it. Members are destroyed in
  // reverse order, so the back end closes its database before the environment is restored and the
  // folder is removed.
  test::TempDir dir_;
  fs::path root_;
  // Both variables point into the temporary directory for as long as the fixture lives, which
  // keeps the tests away from the user's own home and configuration.
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  std::unique_ptr<LocalBackend> local_;
  std::string device_;
};

// ---- refusals ------------------------------------------------------------

TEST_F(LocalBackendConflicts, UnregisteredDeviceIsRefusedBeforeAnyLookup) {
  const ConflictInfo conflict = make_conflict(note_a);
  db().set_current_device_id(std::nullopt);
  // An existing conflict, an unknown id and a text that is no id all get the same answer, which
  // shows that the device is checked before the id is looked at.
  for (const std::string& id : {conflict.id, security::generate_uuid_v7(), std::string("not a uuid")}) {
    SCOPED_TRACE(id);
    auto refused = resolve(id, ConflictResolution::KeepLocal);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "device not found: device must be registered to resolve conflicts");
  }
  EXPECT_TRUE(fs::exists(folder(conflict.id) / "local.md"));
}

// A refused resolution leaves the note's file and row, the conflict row and
// its folder as they were.
TEST_F(LocalBackendConflicts, RefusalsChangeNothing) {
  struct Case {
    std::string label;
    // Runs once the conflict exists, because the change it makes may need the conflict's note and
    // version. `display` is a function for the same reason: one message contains the conflict's
    // id.
    std::function<void(const ConflictInfo&)> arrange;
    ErrorKind kind;
    std::function<std::string(const ConflictInfo&)> display;
  };
  const std::vector<Case> cases = {
      {"device on neither side", [&](const ConflictInfo&) { db().set_current_device_id(std::string(stranger_device)); },
       ErrorKind::PermissionDenied,
       [](const ConflictInfo& c) { return "permission denied: device not authorized to resolve conflict " + c.id; }},
      {"note moved past the remote version",
       [&](const ConflictInfo& c) {
         ASSERT_TRUE(db().storage().execute(
             sql::update("Note").set("version_number", c.remote_version + 1).where(sql::eq("id", c.note_id)).build()));
       },
       ErrorKind::MergeConflict,
       [](const ConflictInfo&) { return std::string("auto-merge failed: note changed since conflict detected"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    open_notebook(c.label);
    const ConflictInfo conflict = make_conflict(note_a);
    c.arrange(conflict);
    // Taken after the arrangement, so the comparison below shows only what the refused resolution
    // did. In the second case the note already stands at version 3, though the conflict names 2.
    const NoteState before = note_state(note_a);

    auto refused = resolve(conflict.id, ConflictResolution::KeepLocal);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), c.kind);
    EXPECT_EQ(refused.error().display(), c.display(conflict));

    EXPECT_EQ(note_state(note_a), before);
    EXPECT_EQ(read_file_no_follow(file(note_a)), remote_text);
    // The first case left a stranger as the current device; the original one is restored before
    // the conflict is read back.
    db().set_current_device_id(device_);
    EXPECT_EQ(fetched(conflict.id), conflict);
  }
}

// ---- resolutions ---------------------------------------------------------

TEST_F(LocalBackendConflicts, KeepLocalWritesTheLocalTextAndClosesTheConflict) {
  const fs::path target = root_ / "copy.md";
  // The mirror row stores the canonical path of its source, with symbolic links resolved, as a
  // temporary directory may itself lie behind one. It is added before the conflict, so it is in
  // place when the resolution writes the file.
  ASSERT_TRUE(db().storage().execute(
      sql::insert_into("FileMirror")
          .columns({"id", "user_id", "source_path", "target_path"})
          .values({security::generate_uuid_v7(), "local", fs::canonical(file(note_a)).string(), target.string()})
          .build()));
  const ConflictInfo conflict = make_conflict(note_a);
  ASSERT_EQ(conflict.remote_version, 2);
  ASSERT_EQ(conflict.remote_device_id, remote_device_uuid);
  // Counted after the two writes of make_conflict, so the one further version expected below
  // belongs to the resolution.
  const std::int64_t snapshots = count("NoteVersion");

  ASSERT_TRUE(resolve(conflict.id, ConflictResolution::KeepLocal));
  EXPECT_EQ(body_of(file(note_a)), local_text);
  // The copy is compared without removing a block: the mirror receives the bare text, while the
  // note's own file also carries the block.
  EXPECT_EQ(read_file_no_follow(target), local_text);
  const NoteState after = note_state(note_a);
  // The resolution counts as a write on top of the remote version: 2 + 1 = 3.
  EXPECT_EQ(after.version_number, 3);
  EXPECT_EQ(after.last_device_id, device_);
  // The remote text the resolution replaced is kept in the history.
  EXPECT_EQ(count("NoteVersion"), snapshots + 1);

  const ConflictInfo closed = fetched(conflict.id);
  // The row stays behind as a record with its outcome and time; only the folder with the texts
  // goes.
  EXPECT_TRUE(closed.resolved);
  EXPECT_EQ(closed.resolution, "KeepLocal");
  EXPECT_TRUE(closed.resolved_at);
  EXPECT_FALSE(fs::exists(folder(conflict.id)));

  // The note now stands at 3 while the closed conflict still names 2, so a second attempt gets the
  // same refusal as any other note that has moved on, and nothing is written.
  auto again = resolve(conflict.id, ConflictResolution::KeepLocal);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "auto-merge failed: note changed since conflict detected");
  EXPECT_EQ(body_of(file(note_a)), local_text);
  EXPECT_EQ(note_state(note_a), after);
}

TEST_F(LocalBackendConflicts, KeepRemoteAndAutoMergeStoreTheirTexts) {
  struct Case {
    ConflictResolution resolution;
    std::string text;
  };
  const std::vector<Case> cases = {
      {ConflictResolution::KeepRemote, std::string(remote_text)},
      {ConflictResolution::AutoMerge, "local zero\none\ntwo\nthree\nfour\nfive\nremote six\n"},
  };
  for (const Case& c : cases) {
    // The text form of the resolution serves twice: as the name of the case's notebook, and as the
    // value expected in the conflict row.
    const std::string name(to_text(c.resolution));
    SCOPED_TRACE(name);
    open_notebook(name);
    const ConflictInfo conflict = make_conflict(note_a);
    // The merge needs the text both sides started from, so it has to be found again even though
    // the file already holds the remote text.
    ASSERT_EQ(conflict.base_content, base_text);

    auto resolved = resolve(conflict.id, c.resolution);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(body_of(file(note_a)), c.text);
    // Keeping the remote text leaves the body as it was, yet it still raises the version like any
    // other resolution.
    EXPECT_EQ(note_state(note_a).version_number, conflict.remote_version + 1);
    EXPECT_EQ(fetched(conflict.id).resolution, name);
    EXPECT_FALSE(fs::exists(folder(conflict.id)));
  }
}

// n writers read version 1 and write at once: one is stored, and each of the
// others is told "conflict" and keeps its text in a conflict of its own,
// which it can then resolve in any order, one after the other.
TEST_F(LocalBackendConflicts, EveryStaleWriterKeepsItsTextAndCanResolveIt) {
  for (const int writers : {2, 3, 40}) {
    SCOPED_TRACE(writers);
    open_notebook("writers " + std::to_string(writers));
    std::vector<std::string> told_conflict;
    for (int w = 0; w < writers; ++w) {
      const std::string text = "writer " + std::to_string(w) + "\n";
      // All writers name version 1. Writer 0 moves the note to 2, so from writer 1 on each one is
      // out of date; with 40 writers that makes 39 conflicts.
      auto written = backend().update_note_content_versioned(
          {.note_id = note_a, .content = text, .expected_version = 1});
      ASSERT_TRUE(written) << written.error();
      if (std::holds_alternative<UpdateResult::Conflict>(written->outcome)) told_conflict.push_back(text);
    }
    ASSERT_EQ(told_conflict.size(), std::size_t(writers - 1));
    EXPECT_EQ(read_file_no_follow(file(note_a)), "writer 0\n");

    auto open = backend().fetch_unresolved_conflicts({});
    ASSERT_TRUE(open) << open.error();
    std::vector<std::string> kept;
    for (const ConflictInfo& conflict : *open) kept.push_back(conflict.local_content);
    // Both lists are sorted, as the order of the listing is not part of what is tested. Equal
    // lists mean that no text was lost, doubled or stored under another writer's conflict.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = told_conflict;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);

    // The last resolved stands; each resolution moves the others on to it.
    std::int64_t version = note_state(note_a).version_number;
    for (const ConflictInfo& conflict : *open) {
      auto resolved = resolve(conflict.id, ConflictResolution::KeepLocal);
      ASSERT_TRUE(resolved) << resolved.error();
      EXPECT_EQ(body_of(file(note_a)), conflict.local_content);
      // With three writers the note goes from 2 to 3 to 4. This works only if resolving one
      // conflict raises the remote version of those still open; otherwise the second would be
      // refused because the note has changed.
      EXPECT_EQ(note_state(note_a).version_number, ++version);
    }
    auto after = backend().fetch_unresolved_conflicts({});
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(after->empty());
  }
}

// A conflict left open while another of the same note is resolved reads
// the resolved text as its remote side and merges against it.
TEST_F(LocalBackendConflicts, AConflictLeftOpenStandsAgainstTheResolvedText) {
  const ConflictInfo first = make_conflict(note_a);
  // Also names version 1, so the note has two open conflicts, both against version 2. This text
  // adds a line at the end, where it cannot clash with the first conflict's line at the start.
  auto second_write = update_note_content_versioned(
      db(), {.note_id = note_a, .content = "one\ntwo\nthree\nfour\nfive\nlocal six\n", .expected_version = 1});
  ASSERT_TRUE(second_write) << second_write.error();
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Conflict>(second_write->outcome));
  const ConflictInfo second = std::get<UpdateResult::Conflict>(second_write->outcome).conflict;
  ASSERT_NE(second.id, first.id);

  ASSERT_TRUE(resolve(first.id, ConflictResolution::KeepLocal));
  const ConflictInfo moved = fetched(second.id);
  // The first resolution took the note from 2 to 3 and was written by this device, so the open
  // conflict now has this device on its remote side as well. Its local and base texts stay as they
  // were.
  EXPECT_EQ(moved.remote_version, first.remote_version + 1);
  EXPECT_EQ(moved.remote_device_id, device_);
  EXPECT_EQ(without_block(moved.remote_content), local_text);
  EXPECT_EQ(moved.local_content, second.local_content);
  EXPECT_EQ(moved.base_content, base_text);

  ASSERT_TRUE(resolve(second.id, ConflictResolution::AutoMerge));
  // "local zero" comes from the resolved text and "local six" from the second conflict. "remote
  // six" is absent, because the first resolution had already replaced it.
  EXPECT_EQ(body_of(file(note_a)), "local zero\none\ntwo\nthree\nfour\nfive\nlocal six\n");
}

TEST_F(LocalBackendConflicts, FailedAutoMergeWritesNothing) {
  // Both sides rewrite the second line in different ways, so there is no merged text that keeps
  // both changes.
  const ConflictInfo conflict =
      make_conflict(note_a, 1, "one\nremote two\nthree\nfour\nfive\n", "one\nlocal two\nthree\nfour\nfive\n");
  const NoteState before = note_state(note_a);
  auto refused = resolve(conflict.id, ConflictResolution::AutoMerge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::MergeConflict);
  EXPECT_EQ(note_state(note_a), before);
  EXPECT_EQ(fetched(conflict.id), conflict);
}

// The rows are one unit: when the conflict row cannot be written, the note
// row written just before goes back too. The note file keeps the resolved
// text, as no file write is undone.
TEST_F(LocalBackendConflicts, RowWriteFailureRollsBackBothRowsAndKeepsTheFile) {
  const ConflictInfo conflict = make_conflict(note_a);
  const NoteState before = note_state(note_a);
  // Refuses the update of the conflict row only, so the note's file and row are written first and
  // the failure comes late in the resolution.
  ASSERT_TRUE(db().storage().execute_sql(
      "CREATE TRIGGER refuse_resolution BEFORE UPDATE ON Conflict BEGIN SELECT RAISE(ABORT, 'refused'); END"));

  test::LogCapture log;
  auto failed = resolve(conflict.id, ConflictResolution::KeepLocal);
  ASSERT_FALSE(failed);
  EXPECT_NE(log.text().find("the file holds the resolved text"), std::string::npos) << log.text();
  // The warning may say what happened to the file but must not contain the note's text.
  EXPECT_EQ(log.text().find(local_text), std::string::npos) << log.text();

  EXPECT_EQ(body_of(file(note_a)), local_text);
  EXPECT_EQ(note_state(note_a), before);
  EXPECT_EQ(fetched(conflict.id), conflict);

  ASSERT_TRUE(db().storage().execute_sql("DROP TRIGGER refuse_resolution"));
  // The rollback put the note back at the version the conflict names, so the same resolution can
  // simply be tried again. It ends at 2 + 1 = 3, as if the failed attempt had not been made.
  ASSERT_TRUE(resolve(conflict.id, ConflictResolution::KeepLocal));
  EXPECT_EQ(note_state(note_a).version_number, conflict.remote_version + 1);
}

// Another connection that is writing the database holds the write lock: the
// resolution must wait its turn before it reads the version, so it fails
// here without having written the note's file.
TEST_F(LocalBackendConflicts, AnotherWriterBlocksTheResolutionBeforeAnyWrite) {
  const ConflictInfo conflict = make_conflict(note_a);
  const NoteState before = note_state(note_a);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((root_ / "data" / "data.redb").c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything. Readers could
  // still go on, so a resolution that read first and locked later would get as far as writing the
  // file.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);

  auto blocked = resolve(conflict.id, ConflictResolution::KeepLocal);
  // The lock is released before the assertions, because a failed ASSERT leaves the test and would
  // skip the clean-up.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(read_file_no_follow(file(note_a)), remote_text);
  EXPECT_EQ(note_state(note_a), before);
  EXPECT_EQ(fetched(conflict.id), conflict);

  // The blocked attempt left nothing behind, so the resolution succeeds once the other connection
  // has gone.
  ASSERT_TRUE(resolve(conflict.id, ConflictResolution::KeepLocal));
}

// Every spelling of one id reaches the one folder named by its canonical
// form; a text that is no UUID never becomes a path.
TEST_F(LocalBackendConflicts, IdsReachOnlyTheirCanonicalFolder) {
  const ConflictInfo conflict = make_conflict(note_a);
  // Lies beside the conflicts folder, so the ids below would lead to it, or to the data folder
  // above it, if they were joined to a path: data/conflicts/../victim is data/victim.
  const fs::path victim = root_ / "data" / "victim";
  fs::create_directories(victim);
  test::write_file(victim / "local.md", "keep");

  for (const std::string& id : {std::string("../victim"), std::string("../../data/victim"), std::string("..")}) {
    SCOPED_TRACE(id);
    auto refused = resolve(id, ConflictResolution::KeepLocal);
    ASSERT_FALSE(refused);
    // A text that is no UUID is answered like an unknown conflict, with the id repeated exactly as
    // it was given.
    EXPECT_EQ(refused.error().display(), "conflict not found: " + id);
  }
  EXPECT_EQ(read_file_no_follow(victim / "local.md"), "keep");

  // The folder on disk has the lower-case name, so this succeeds on a case-sensitive file system
  // only if the id is brought to its canonical form first.
  ASSERT_TRUE(resolve(upper_cased(conflict.id), ConflictResolution::KeepLocal));
  EXPECT_FALSE(fs::exists(folder(conflict.id)));
  EXPECT_TRUE(fetched(conflict.id).resolved);
  EXPECT_EQ(body_of(file(note_a)), local_text);
}

// ---- listings ------------------------------------------------------------

TEST_F(LocalBackendConflicts, NoteConflictsListOpenAndResolvedOnes) {
  const ConflictInfo closed = make_conflict(note_a);
  ASSERT_TRUE(resolve(closed.id, ConflictResolution::KeepLocal));
  // The first conflict took the note to 2 and its resolution to 3, so the next one has to start
  // from version 3.
  const ConflictInfo open = make_conflict(note_a, 3);
  ASSERT_NE(open.id, closed.id);

  auto listed = backend().fetch_note_conflicts({.note_id = upper_cased(note_a)});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2u);
  // false sorts before true, which puts the open conflict first.
  std::sort(listed->begin(), listed->end(), [](const auto& l, const auto& r) { return l.resolved < r.resolved; });
  EXPECT_EQ(listed->at(0), open);
  EXPECT_EQ(listed->at(1).id, closed.id);
  EXPECT_TRUE(listed->at(1).resolved);
  // The texts lived in the folder that was deleted on resolving, so all three come back empty.
  // Joining them checks the three at once.
  EXPECT_EQ(listed->at(1).base_content + listed->at(1).local_content + listed->at(1).remote_content, "");

  auto other = backend().fetch_note_conflicts({.note_id = std::string(note_b)});
  ASSERT_TRUE(other) << other.error();
  EXPECT_TRUE(other->empty());
}

TEST_F(LocalBackendConflicts, UnresolvedListingKeepsAConflictWhoseRemoteFileIsLost) {
  const ConflictInfo closed = make_conflict(note_a);
  ASSERT_TRUE(resolve(closed.id, ConflictResolution::KeepRemote));
  const ConflictInfo intact = make_conflict(note_a, 3);
  // On the other note, so that the sort by note id below places it after the intact conflict.
  const ConflictInfo damaged = make_conflict(note_b);
  fs::remove(folder(damaged.id) / "remote.md");

  test::LogCapture log;
  auto listed = backend().fetch_unresolved_conflicts({});
  ASSERT_TRUE(listed) << listed.error();
  // The two open conflicts; the resolved one is left out, and the damaged one must not be.
  ASSERT_EQ(listed->size(), 2u);
  std::sort(listed->begin(), listed->end(), [](const auto& l, const auto& r) { return l.note_id < r.note_id; });
  EXPECT_EQ(listed->at(0), intact);
  // A lost remote file costs that one text and nothing else: the rest of the conflict must equal
  // what was returned when it was made.
  ConflictInfo expected = damaged;
  expected.remote_content.clear();
  EXPECT_EQ(listed->at(1), expected);

  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("warning ")) << lines[0];
  EXPECT_NE(lines[0].find("conflict_id=" + damaged.id), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("failed to read remote content"), std::string::npos) << lines[0];
  // The warning names the conflict and the side it could not read, but it must not quote the text
  // of the other side.
  EXPECT_EQ(lines[0].find("local zero"), std::string::npos) << lines[0];
}

TEST_F(LocalBackendConflicts, NoteConflictsListAnUnreadableSideWithTheOtherTexts) {
  const ConflictInfo conflict = make_conflict(note_a);
  fs::remove(folder(conflict.id) / "local.md");
  // A directory in place of the file makes a path that exists but cannot be read as text, which is
  // a different failure from the missing file tested above.
  fs::create_directory(folder(conflict.id) / "local.md");

  test::LogCapture log;
  auto listed = backend().fetch_note_conflicts({.note_id = std::string(note_a)});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).local_content, "");
  EXPECT_EQ(listed->at(0).remote_content, remote_text);
  EXPECT_EQ(listed->at(0).base_content, base_text);
  EXPECT_NE(log.text().find("warning "), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("failed to read local content"), std::string::npos) << log.text();
}

TEST_F(LocalBackendConflicts, UndecodableRowFailsTheListings) {
  // SQLite stores a text even in an integer column when it cannot be converted, so the insert
  // succeeds and the problem shows only when the row is read.
  ASSERT_TRUE(db().storage().execute(
      sql::insert_into("Conflict")
          .columns({"id", "note_id", "base_version", "local_version", "remote_version"})
          .values({security::generate_uuid_v7(), std::string(note_a), "not a number", std::int64_t{1}, std::int64_t{2}})
          .build()));
  // A row that cannot be decoded fails the whole listing, unlike a missing text file, which costs
  // only a warning and an empty text.
  auto all = backend().fetch_unresolved_conflicts({});
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().kind(), ErrorKind::RowConversion);
  auto of_note = backend().fetch_note_conflicts({.note_id = std::string(note_a)});
  ASSERT_FALSE(of_note);
  EXPECT_EQ(of_note.error().kind(), ErrorKind::RowConversion);
}

TEST_F(LocalBackendConflicts, EveryLocalConflictComesFromTheSystemsOwnSync) {
  const ConflictInfo open = make_conflict(note_a);
  const ConflictInfo closed = make_conflict(note_b);
  ASSERT_TRUE(resolve(closed.id, ConflictResolution::KeepRemote));

  // Gathers conflicts from each of the three ways to read them: two by id, the open one from the
  // list of unresolved conflicts and the closed one from its note's list, four in all.
  std::vector<ConflictInfo> seen = {fetched(open.id), fetched(closed.id)};
  auto unresolved = backend().fetch_unresolved_conflicts({});
  ASSERT_TRUE(unresolved) << unresolved.error();
  auto of_note = backend().fetch_note_conflicts({.note_id = std::string(note_b)});
  ASSERT_TRUE(of_note) << of_note.error();
  seen.insert(seen.end(), unresolved->begin(), unresolved->end());
  seen.insert(seen.end(), of_note->begin(), of_note->end());
  ASSERT_EQ(seen.size(), 4u);
  for (const ConflictInfo& conflict : seen) {
    SCOPED_TRACE(conflict.id);
    EXPECT_EQ(conflict.source, ConflictSource::Supabase);
    EXPECT_EQ(to_text(conflict.source), "supabase");
    EXPECT_EQ(conflict.github_metadata, std::nullopt);
  }
}

TEST_F(LocalBackendConflicts, HasUnresolvedConflictsSeesOnlyOpenOnes) {
  const ConflictInfo open = make_conflict(note_a);
  const ConflictInfo closed = make_conflict(note_b);
  ASSERT_TRUE(resolve(closed.id, ConflictResolution::KeepLocal));

  struct Case {
    std::string note_id;
    bool open;
  };
  // Upper case must find the same note. An unknown note and a text that is no UUID both answer "no
  // open conflict" and are not errors, and the listing below likewise gives an empty list.
  const std::vector<Case> cases = {
      {std::string(note_a), true},
      {upper_cased(note_a), true},
      {std::string(note_b), false},
      {security::generate_uuid_v7(), false},
      {"not a uuid", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note_id);
    auto has = backend().has_unresolved_conflicts({.note_id = c.note_id});
    ASSERT_TRUE(has) << has.error();
    EXPECT_EQ(*has, c.open);
  }
  auto listed = backend().fetch_note_conflicts({.note_id = "not a uuid"});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->empty());
}

TEST_F(LocalBackendConflicts, NoteVersionNumberIsTheStoredCounter) {
  // Of the two writes in here only the first is stored, so the counter goes from 1 to 2; the write
  // that became a conflict does not raise it.
  make_conflict(note_a);
  auto version = backend().fetch_note_version_number({.note_id = std::string(note_a)});
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(*version, 2);

  // There is no default for an unknown note: the missing row is reported as an error and not as
  // version 0.
  auto unknown = backend().fetch_note_version_number({.note_id = security::generate_uuid_v7()});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), ErrorKind::RowConversion);
}

}  // namespace
}  // namespace mw::local
