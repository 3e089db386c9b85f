// Opening local databases: the schema, the data directory, this device's
// registration and the removal of conflict folders without a row.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/local/db.hpp"
#include "core/local/store/schema.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;

// One decoded row of the query below; the member has the name of the selected column.
struct NameRow {
  std::string name;
};
MW_RECORD(NameRow, MW_FIELD(name));

// Ordering by rowid lists the tables in the order they were created, so the expected list in the
// schema test fixes that order too. The result is used unchecked, which suits only a query that
// must work.
std::vector<std::string> tables(Storage& storage) {
  auto result = storage.execute_sql("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
  std::vector<std::string> names;
  auto rows = sql::rows_of<NameRow>(*result);
  for (auto& row : *rows) names.push_back(row.name);
  return names;
}

// The name is put into the statement inside quotes but not escaped, so this is for the fixed table
// names the tests pass.
std::int64_t count(Storage& storage, const std::string& table) {
  auto result = storage.execute_sql("SELECT count(*) FROM \"" + table + "\"");
  return result->rows()->rows.at(0).at(0).integer;
}

// The mask keeps the set-id and sticky bits as well, so an unexpected one fails the comparison.
// The status starts as zeros, so a missing path reads as mode 0, which no test expects.
unsigned permission_bits_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(Schema, FreshDatabaseGetsEveryTableMetaAndARoot) {
  auto db = Db::memory();
  ASSERT_TRUE(db) << db.error();
  // The full list in creation order: a table added, dropped or moved in the schema has to be
  // changed here as well.
  EXPECT_EQ(tables(db->storage()),
            (std::vector<std::string>{"Log", "Meta", "Directory", "Note", "Tag", "Workspace", "NoteTag",
                                      "NoteWorkspace", "NoteVersion", "Device", "DeviceNoteMapping", "FileMirror",
                                      "Conflict"}));
  auto meta = db->storage().execute_sql("SELECT value FROM Meta WHERE key = 'schema_version'");
  EXPECT_EQ(meta->rows()->rows.at(0).at(0).text, "1");
  // Without a WHERE, so this also shows that the root is the only directory. Its NULL parent is
  // what marks it as the root.
  auto root = db->storage().execute_sql("SELECT id, name, sort_order, parent_id FROM Directory");
  ASSERT_EQ(root->rows()->rows.size(), 1u);
  EXPECT_EQ(root->rows()->rows[0][0].text, db->root_id());
  EXPECT_EQ(root->rows()->rows[0][1].text, "Notes");
  EXPECT_EQ(root->rows()->rows[0][2].integer, 0);
  EXPECT_EQ(root->rows()->rows[0][3].kind, sql::ValueKind::Null);
  // The length of a UUID in text form: 32 hex digits and four dashes.
  EXPECT_EQ(db->root_id().size(), 36u);
  // No lock, no data directory, no device.
  EXPECT_EQ(db->data_dir(), std::nullopt);
  // Any id would do here: without a data directory there is nowhere for versions to go.
  EXPECT_EQ(db->versions_dir(db->root_id()), std::nullopt);
  EXPECT_EQ(db->current_device_id(), std::nullopt);
  EXPECT_EQ(count(db->storage(), "Device"), 0);
}

TEST(Schema, TwoRootsMakeTheDatabaseUnopenable) {
  auto db = Db::memory();
  ASSERT_TRUE(db);
  // With no parent given the new row is a root too, since parent_id stays NULL.
  ASSERT_TRUE(db->storage().execute_sql("INSERT INTO Directory (name) VALUES ('Second root')"));
  // Setup is run again on the open storage, as an opening would. It reads the root as at most one
  // row, so two roots surface as a row conversion error and neither is picked.
  auto root = schema::setup(db->storage());
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().display(), "row conversion: more than one row: 2");
  // The refusal deletes nothing: both roots are still there for someone to sort out.
  EXPECT_EQ(count(db->storage(), "Directory"), 2);
}

TEST(Schema, ALostRootIsCreatedAgainAndOtherValuesStay) {
  auto db = Db::memory();
  ASSERT_TRUE(db);
  const std::string old_root = db->root_id();
  // A value other than the initial 1, so that a setup which wrote the version again would be
  // noticed.
  ASSERT_TRUE(db->storage().execute_sql("UPDATE Meta SET value = '7'"));
  ASSERT_TRUE(db->storage().execute_sql("INSERT INTO Log (message) VALUES ('old entry')"));
  ASSERT_TRUE(db->storage().execute(
      sql::insert_into("Directory").columns({"parent_id", "name"}).values({old_root, "child"}).build()));
  // Deletes the root but not the child below it, which leaves the child pointing at an id that no
  // longer exists.
  ASSERT_TRUE(db->storage().execute(sql::delete_from("Directory").where(sql::eq("id", old_root)).build()));

  auto root = schema::setup(db->storage());
  ASSERT_TRUE(root) << root.error();
  // The new root gets an id of its own, so the child is not attached to it; the last check
  // confirms that its parent_id is unchanged. The log is emptied by the same setup.
  EXPECT_NE(*root, old_root);
  EXPECT_EQ(count(db->storage(), "Log"), 0);
  auto meta = db->storage().execute_sql("SELECT value FROM Meta");
  EXPECT_EQ(meta->rows()->rows.at(0).at(0).text, "7");
  auto child = db->storage().execute_sql("SELECT parent_id FROM Directory WHERE name = 'child'");
  EXPECT_EQ(child->rows()->rows.at(0).at(0).text, old_root);
}

// The note version a snapshot holds came after the table: an older
// notebook gets the column at its next opening, its old rows NULL (of no
// known version), and nothing else changes.
TEST(SingleFileDb, AnOlderNotebookGetsTheSnapshotVersionColumn) {
  test::TempDir temp;
  const std::string path = (temp / "data.redb").string();
  {
    auto db = Db::single_file(path);
    ASSERT_TRUE(db) << db.error();
    // Dropping the column gives the table the shape it had in an older notebook, and the row is
    // then inserted without it.
    ASSERT_TRUE(db->storage().execute_sql("ALTER TABLE NoteVersion DROP COLUMN note_version"));
    ASSERT_TRUE(db->storage().execute_sql(
        "INSERT INTO NoteVersion (note_id, version_number, content_size) VALUES "
        "('0190f3a2-7c1e-7b3d-9a4f-000000000001', 1, 4)"));
  }
  // The first opening has to add the column and the second has to find it there and not add it
  // again. `db` ends with each turn, which frees the lock for the next.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    auto db = Db::single_file(path);
    ASSERT_TRUE(db) << db.error();
    auto rows = db->storage().execute_sql("SELECT version_number, note_version FROM NoteVersion");
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->rows()->rows.size(), 1u);
    EXPECT_EQ(rows->rows()->rows[0][0].integer, 1);
    EXPECT_EQ(rows->rows()->rows[0][1].kind, sql::ValueKind::Null);
  }
}

TEST(SingleFileDb, CreatesItsDirectoryFileAndLockOwnerOnly) {
  test::TempDir temp;
  // Neither level exists, so the opening creates them before it can place the lock and the
  // database file.
  const fs::path dir = temp / "nested" / "data";
  auto db = Db::single_file((dir / default_database_file).string());
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(permission_bits_of(dir), 0700u);
  EXPECT_EQ(permission_bits_of(dir / default_database_file), 0600u);
  EXPECT_TRUE(fs::exists(dir / "db.lock"));
  EXPECT_EQ(db->data_dir(), dir);
  EXPECT_EQ(db->storage_kind(), Storage::Kind::SingleFile);
  // Only the path is worked out: no note "n-1" exists, and nothing needs to be on disk for it.
  EXPECT_EQ(db->version_file_path("n-1", 7), dir / "versions" / "n-1" / "7.md");

  // This device is registered and current.
  ASSERT_TRUE(db->current_device_id());
  // Opening a file registers the device by itself, under the host's name, unlike an in-memory
  // database, which starts without one.
  auto device = db->fetch_device(*db->current_device_id());
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ(device->name, host_name());
  EXPECT_EQ(device->platform, "linux");
}

TEST(SingleFileDb, ReopeningKeepsRootMetaAndDeviceAndEmptiesTheLog) {
  test::TempDir temp;
  const std::string path = (temp / "data.redb").string();
  std::string root;
  std::string device;
  {
    auto db = Db::single_file(path);
    ASSERT_TRUE(db) << db.error();
    root = db->root_id();
    device = *db->current_device_id();
    ASSERT_TRUE(db->storage().execute_sql("INSERT INTO Log (message) VALUES ('entry')"));
    // Differs from the value a fresh database gets, so keeping it can be told from writing it
    // anew.
    ASSERT_TRUE(db->storage().execute_sql("UPDATE Meta SET value = '2'"));
  }
  // The block closed the first database, which released the lock and removed its file. Without
  // that the next opening would be refused.
  EXPECT_FALSE(fs::exists(temp / "db.lock"));
  auto db = Db::single_file(path);
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(db->root_id(), root);
  EXPECT_EQ(db->current_device_id(), device);
  EXPECT_EQ(count(db->storage(), "Log"), 0);
  // Still one row: the second opening found the device by the host name and did not insert
  // another.
  EXPECT_EQ(count(db->storage(), "Device"), 1);
  auto meta = db->storage().execute_sql("SELECT value FROM Meta");
  EXPECT_EQ(meta->rows()->rows.at(0).at(0).text, "2");
}

TEST(SingleFileDb, ASecondOpeningInThisProcessIsRefusedAndTheFirstKeepsItsLock) {
  test::TempDir temp;
  const std::string path = (temp / "data.redb").string();
  auto first = Db::single_file(path);
  ASSERT_TRUE(first) << first.error();
  auto second = Db::single_file(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), ErrorKind::DatabaseLocked);
  const auto* fields = second.error().fields<error_fields::DatabaseLocked>();
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->pid, ::getpid());
  // The refused opening must not remove a lock file it does not own, or a third opener could get
  // in beside the first.
  EXPECT_TRUE(fs::exists(temp / "db.lock"));
}

TEST(SingleFileDb, APathWithoutDirectoryIsRefusedAfterLockingTheWorkingDirectory) {
  test::TempDir temp;
  // The working directory belongs to the whole process. It is restored before the first ASSERT,
  // which could otherwise return and leave later tests in a deleted directory.
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  // A bare file name has an empty parent path, so it gives no data directory even though the file
  // could be created.
  auto db = Db::single_file("data.redb");
  fs::current_path(previous);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().display(), "backend: cannot determine data directory from database path");
  // The failed opening leaves nothing behind in the working directory, neither lock nor database.
  EXPECT_FALSE(fs::exists(temp / "db.lock"));
  EXPECT_FALSE(fs::exists(temp / "data.redb"));
}

TEST(Devices, RegistrationFindsByExactNameAndKeepsTheStoredPlatform) {
  auto db = Db::memory();
  ASSERT_TRUE(db);
  auto first = db->register_device("laptop", "linux");
  ASSERT_TRUE(first) << first.error();
  // In the text form of a UUID the version digit follows 8 digits, a dash, 4 digits and a dash,
  // which puts it at index 14.
  EXPECT_EQ(first->id[14], '7');  // time-ordered id
  EXPECT_EQ(db->current_device_id(), first->id);

  // The name alone identifies a device, so the other platform is ignored: the stored one is
  // returned and not updated.
  auto again = db->register_device("laptop", "macos");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, first->id);
  EXPECT_EQ(again->platform, "linux");
  EXPECT_EQ(again->last_seen, first->last_seen);  // the value from before the refresh
  // Read again from the table, since `again` holds the old value: the refresh did happen.
  EXPECT_NE(db->fetch_device(first->id)->last_seen, first->last_seen);

  // Names are compared with case, so this is a second device.
  auto other = db->register_device("Laptop", "linux");
  ASSERT_TRUE(other);
  EXPECT_NE(other->id, first->id);
  EXPECT_EQ(db->fetch_devices()->size(), 2u);
}

// now() in SQL reads the clock the database was opened with.
TEST(Devices, TheDatabasesClockStampsLastSeen) {
  using namespace std::chrono_literals;
  // Declared before the database, which gets a pointer to it, so that the clock is destroyed last.
  test::ManualClock clock;
  const auto at = std::chrono::sys_days{std::chrono::year{2099} / 5 / 6} + 7h + 8min + 9s + 123456789ns;
  // The manual clock is moved by steps, so the distance from its current time sets it to exactly
  // `at`.
  clock.advance(at - clock.wall_now());
  auto db = Db::memory({.clock = &clock});
  ASSERT_TRUE(db);
  auto device = db->register_device("laptop", "linux");
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ(device->last_seen, "2099-05-06T07:08:09.123456789Z");
  EXPECT_EQ(device->created_at, "2099-05-06T07:08:09.123456789Z");

  // 1877 seconds are 31 minutes and 17 seconds, which takes 07:08:09 to 07:39:26 and leaves the
  // fraction alone.
  clock.advance(1877s);
  ASSERT_TRUE(db->touch_device(device->id));
  EXPECT_EQ(db->fetch_device(device->id)->last_seen, "2099-05-06T07:39:26.123456789Z");
  // Stored with nine fraction digits, shown with as few as the value needs.
  clock.advance(-123456789ns);
  // The clock was moved back by exactly the fraction, to a whole second: the stored text keeps
  // nine zeros, while the fetched device shows no fraction at all.
  ASSERT_TRUE(db->touch_device(device->id));
  auto stored = db->storage().execute_sql("SELECT last_seen FROM Device");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->rows()->rows.at(0).at(0).text, "2099-05-06T07:39:26.000000000Z");
  EXPECT_EQ(db->fetch_device(device->id)->last_seen, "2099-05-06T07:39:26Z");
}

// The ids the database makes carry its clock's milliseconds. The clock is
// set past every id made earlier in this process, which would otherwise
// hold them back.
TEST(Devices, TheDatabasesClockStampsItsIds) {
  test::ManualClock clock;
  // Ids of this version must not run backwards within a process, so with an earlier time the new
  // id would carry the milliseconds of a previous one.
  const auto at = test::time_past_every_uuid_v7();
  clock.advance(at - clock.wall_now());
  auto db = Db::memory({.clock = &clock});
  ASSERT_TRUE(db);
  auto device = db->register_device("laptop", "linux");
  ASSERT_TRUE(device) << device.error();
  // The first 48 bits of such an id are the milliseconds since the epoch, so they can be compared
  // with the clock directly.
  EXPECT_EQ(test::uuid_v7_millis(device->id), test::millis_since_epoch(at)) << device->id;
}

TEST(Devices, ValidationAndLookupFailures) {
  auto db = Db::memory();
  ASSERT_TRUE(db);
  struct Case {
    std::string name;
    std::string platform;
    std::string error;  // empty: accepted
  };
  // The limits are tested on both sides: 100 and 101 characters for the name, 50 and 51 for the
  // platform. Blanks alone count as an empty name, but a tab inside a name is accepted.
  const std::vector<Case> cases = {
      {std::string(100, 'n'), "linux", ""},
      {std::string(101, 'n'), "linux", "validation error: device name exceeds maximum length of 100 characters (got 101)"},
      {"   ", "linux", "validation error: device name cannot be empty"},
      {"tab\tname", "linux", ""},
      {"desk", std::string(50, 'p'), ""},
      {"desk2", std::string(51, 'p'), "validation error: platform exceeds maximum length of 50 characters (got 51)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused registration must not change which device is current, so the value from before
    // each case is kept for comparison.
    const auto before = db->current_device_id();
    auto result = db->register_device(c.name, c.platform);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().display(), c.error);
      EXPECT_EQ(db->current_device_id(), before);
    }
  }
  // A well-formed id without a row. Fetching it is an error, but touching it succeeds and changes
  // nothing; only text that is no UUID makes touching fail.
  const std::string missing = "0190f3a2-7c1e-7b3d-9a4f-000000000001";
  EXPECT_EQ(db->fetch_device(missing).error().display(), "device not found: " + missing);
  EXPECT_TRUE(db->touch_device(missing));
  EXPECT_EQ(db->touch_device("not-a-uuid").error().kind(), ErrorKind::Validation);
  // Ids are compared in their canonical form.
  auto device = db->register_device("upper", "linux");
  ASSERT_TRUE(device);
  std::string upper = device->id;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(db->fetch_device(upper)->id, device->id);
}

// A notebook may sit in a directory the user chose, whose "conflicts" may be
// the user's own folder: only folders named as this notebook names its
// conflict folders (a canonical conflict id) and without a row go.
TEST(ConflictFolders, OnlyConflictIdFoldersWithoutARowAreRemoved) {
  test::TempDir temp;
  const fs::path elsewhere = temp / "elsewhere";
  // The target of the links made below. Its inner folder shows at the end whether a removal went
  // through a link.
  fs::create_directories(elsewhere / "keep");
  const std::string path = (temp / "data" / "data.redb").string();
  std::string a;
  std::string b;
  {
    auto db = Db::single_file(path);
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->storage().execute_sql(
        "INSERT INTO Conflict (note_id, base_version, local_version, remote_version, resolved) VALUES "
        "('0190f3a2-7c1e-7b3d-9a4f-000000000001', 1, 2, 3, FALSE), "
        "('0190f3a2-7c1e-7b3d-9a4f-000000000002', 1, 2, 3, TRUE)"));
    // FALSE sorts before TRUE, so `a` is the unresolved conflict and `b` the resolved one. Both
    // have rows, so both folders must stay: being resolved is no reason for removal.
    auto ids = db->storage().execute_sql("SELECT id FROM Conflict ORDER BY resolved");
    a = ids->rows()->rows[0][0].text;
    b = ids->rows()->rows[1][0].text;
  }
  const fs::path conflicts = temp / "data" / "conflicts";
  const std::string orphan = "0190f3a2-7c1e-7b3d-9a4f-0000000000aa";
  // Hex digits in upper case are a valid id but not the canonical form, which is lower case.
  const std::string upper_orphan = "0190F3A2-7C1E-7B3D-9A4F-0000000000BB";
  // One folder per case, all with a file inside: two with a row, an id without one, the upper-case
  // id and two names a user might choose. Only `orphan` may go.
  for (const std::string& name : {a, b, orphan, upper_orphan, std::string("photos"), std::string("2024 drafts")}) {
    fs::create_directories(conflicts / name);
    std::ofstream(conflicts / name / "base.md") << "text";
  }
  // Named like a conflict folder without a row but a plain file, so it has to be left.
  std::ofstream(conflicts / "0190f3a2-7c1e-7b3d-9a4f-00000000dead") << "a plain file";
  // Two links to the same folder follow: this one has a conflict id for a name and is removed,
  // while "shortcut" is not such a name and stays.
  const std::string linked = "0190f3a2-7c1e-7b3d-9a4f-0000000000cc";
  fs::create_directory_symlink(elsewhere, conflicts / linked);
  fs::create_directory_symlink(elsewhere, conflicts / "shortcut");

  // The removal is part of opening, so there is no separate call before the checks.
  auto db = Db::single_file(path);
  ASSERT_TRUE(db) << db.error();
  EXPECT_TRUE(fs::exists(conflicts / a / "base.md"));
  EXPECT_TRUE(fs::exists(conflicts / b));
  EXPECT_FALSE(fs::exists(conflicts / orphan));
  // Not a name this notebook writes, so not its folder.
  EXPECT_TRUE(fs::exists(conflicts / upper_orphan / "base.md"));
  EXPECT_TRUE(fs::exists(conflicts / "photos" / "base.md"));
  EXPECT_TRUE(fs::exists(conflicts / "2024 drafts" / "base.md"));
  // symlink_status asks about the link itself; exists on the plain path would follow it and report
  // on `elsewhere`.
  EXPECT_TRUE(fs::exists(fs::symlink_status(conflicts / "shortcut")));
  EXPECT_TRUE(fs::exists(conflicts / "0190f3a2-7c1e-7b3d-9a4f-00000000dead"));
  // A link is removed as a link, never followed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(conflicts / linked)));
  EXPECT_TRUE(fs::exists(elsewhere / "keep"));
  // The opening has already removed what there was, so a second run counts 0.
  EXPECT_EQ(*db->cleanup_orphaned_conflict_files(), 0u);
}

// Only a directory the notebook made is the notebook's to make owner-only;
// a folder of the user's that holds a notebook file keeps its mode. The
// notebook's own folders in it are owner-only in either case.
TEST(SingleFileDb, AnExistingDirectoryKeepsItsModeAndANewOneIsOwnerOnly) {
  test::TempDir temp;
  const fs::path chosen = temp / "projects";
  fs::create_directories(chosen);
  // Set explicitly, because the mode given by create_directories depends on the process's creation
  // mask.
  ASSERT_EQ(::chmod(chosen.c_str(), 0755), 0);
  {
    auto db = Db::single_file((chosen / "notes.db").string());
    ASSERT_TRUE(db) << db.error();
    EXPECT_EQ(permission_bits_of(chosen), 0755u);
    EXPECT_EQ(permission_bits_of(chosen / "notes.db"), 0600u);
    // A false result means that it worked: the folder is there on the next line. It is owner-only
    // although the directory around it stays at 0755.
    EXPECT_FALSE(db->make_private_folder("versions"));
    EXPECT_EQ(permission_bits_of(chosen / "versions"), 0700u);
  }
  // Missing at both levels, so this directory is the notebook's own and gets 0700.
  const fs::path made = temp / "new" / "data";
  auto db = Db::single_file((made / "notes.db").string());
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(permission_bits_of(made), 0700u);
}

TEST(ConflictFolders, NothingHappensWithoutAFolderOrAsAFile) {
  auto memory = Db::memory();
  ASSERT_TRUE(memory);
  // An in-memory database has no data directory, so there is nothing to look through, and that is
  // a count of 0 and not an error.
  EXPECT_EQ(*memory->cleanup_orphaned_conflict_files(), 0u);
  test::TempDir temp;
  std::ofstream(temp / "conflicts") << "not a folder";
  // No ids are passed, so no entry would be protected by a row. The path is a plain file, which
  // counts as having no folders and must not be deleted itself.
  EXPECT_EQ(Db::remove_orphaned_conflict_dirs(temp / "conflicts", {}), 0u);
  EXPECT_TRUE(fs::exists(temp / "conflicts"));
}

}  // namespace
}  // namespace mw::local
