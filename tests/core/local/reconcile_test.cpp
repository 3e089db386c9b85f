// Pruning the current device's path mappings whose files are gone, and
// keeping those whose files cannot be checked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/reconcile.hpp"
#include "core/local/store/sql/statement.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr const char* kThisDevice = "0190a000-0000-7000-8000-00000000000d";
constexpr const char* kAnotherDevice = "0190a000-0000-7000-8000-0000000000ee";

// Pads n to twelve digits, so note_id(2) ends in 000000000002. The 36 characters and the
// terminator fit into the 40 bytes.
std::string note_id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "0190a000-0000-7000-8000-%012d", n);
  return text;
}

// Real files in a temporary directory stand against mappings in an in-memory database whose
// current device is kThisDevice. A test lays out files, maps notes to paths, runs reconcile(),
// then compares the result, the log and the mappings left over. A mapping needs no Note row, so
// add_note() is called only where a name matters.
class Reconciliation : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::memory();
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
    db_->set_current_device_id(std::string(kThisDevice));
  }

  Db& db() { return *db_; }

  void touch(const fs::path& path) { std::ofstream(path) << "x"; }

  void map(const std::string& note, const std::string& path, const char* device = kThisDevice) {
    ASSERT_TRUE(set_note_path(db(), {.device_id = device, .note_id = note, .local_path = path}));
  }

  void add_note(const std::string& note, const std::string& name) {
    ASSERT_TRUE(db().storage().execute(
        sql::insert_into("Note").columns({"id", "name", "directory_id"}).values({note, name, db().root_id()}).build()));
  }

  // Keeps the order of fetch_device_mappings(); the larger test compares it with paths collected
  // in the order they were mapped.
  std::vector<std::string> remaining(const char* device = kThisDevice) {
    auto mappings = fetch_device_mappings(db(), {.device_id = device});
    EXPECT_TRUE(mappings) << mappings.error();
    std::vector<std::string> out;
    for (const auto& m : *mappings) out.push_back(m.local_path);
    return out;
  }

  Result<ReconciliationResult> reconcile() { return reconcile_orphaned_mappings(db()); }

  test::TempDir dir_;
  std::unique_ptr<Db> db_;
};

// Opens a database of its own, since SetUp() has already given db_ a current device. The empty log
// shows that the device is checked before the start line is written.
TEST_F(Reconciliation, WithoutDeviceFailsAndLogsNothing) {
  auto opened = Db::memory();
  ASSERT_TRUE(opened) << opened.error();
  test::LogCapture log;

  auto result = reconcile_orphaned_mappings(*opened);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::BackendError);
  EXPECT_EQ(result.error().display(), "backend: no device registered - cannot reconcile mappings");
  EXPECT_THAT(log.lines(), IsEmpty());
}

// ElementsAre allows exactly these two lines, so an empty run must not log anything in between.
TEST_F(Reconciliation, DeviceWithoutMappingsStillLogsStartAndEnd) {
  test::LogCapture log;

  auto result = reconcile();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, ReconciliationResult{});
  EXPECT_THAT(log.lines(),
              ElementsAre(std::string("info Starting orphaned mapping reconciliation device_id=") + kThisDevice,
                          "info Orphaned mapping reconciliation complete valid=0 cleaned=0 errors=0"));
}

TEST_F(Reconciliation, ExistingEntriesStayAndVanishedOnesAreRemoved) {
  touch(dir_ / "file.md");
  fs::create_directory(dir_ / "folder");
  // Both links exist as directory entries, but only link.md leads to a file. The differing
  // expectations mean that the check follows links and judges the target.
  fs::create_symlink(dir_ / "file.md", dir_ / "link.md");
  fs::create_symlink(dir_ / "gone-target.md", dir_ / "dangling.md");
  // A regular file used as a parent directory: looking beneath it fails with ENOTDIR, not ENOENT,
  // and must still count as gone.
  touch(dir_ / "plain");

  struct Case {
    std::string path;
    bool exists;
    const char* name;  // a Note row with this name, or none
  };
  // Three paths exist and five do not, which gives the valid=3 cleaned=5 of the closing log line.
  // A folder counts as existing, and an empty path counts as gone.
  const std::vector<Case> cases = {
      {(dir_ / "file.md").string(), true, nullptr},
      {(dir_ / "missing.md").string(), false, "Missing"},
      {(dir_ / "folder").string(), true, nullptr},
      {(dir_ / "plain" / "under-a-file.md").string(), false, "Under a file"},  // ENOTDIR
      {(dir_ / "link.md").string(), true, nullptr},
      {(dir_ / "dangling.md").string(), false, nullptr},
      {"", false, "Empty"},
      {(dir_ / "gone" / "deep" / "x.md").string(), false, nullptr},
  };
  ReconciliationResult expected;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Ids start at 1, so missing.md at index 1 belongs to note_id(2), the id the log checks at the
    // end look for.
    const std::string note = note_id(static_cast<int>(i + 1));
    map(note, cases[i].path);
    if (cases[i].name) add_note(note, {.directory_id = cases[i].name});
    if (cases[i].exists) {
      ++expected.valid_count;
      kept.push_back(cases[i].path);
    } else {
      ++expected.cleaned_count;
      // An orphan whose note has no row is still removed and is reported under the name "Unknown".
      expected.orphaned_mappings.push_back({note, cases[i].path, cases[i].name ? cases[i].name : "Unknown"});
    }
  }
  // This file does not exist either, but the mapping belongs to another device, whose files cannot
  // be judged from here. A walk over every device would remove it and count six cleaned.
  const std::string stale_elsewhere = (dir_ / "other-device.md").string();
  map(note_id(99), stale_elsewhere, kAnotherDevice);
  test::LogCapture log;

  auto result = reconcile();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, expected);
  EXPECT_EQ(remaining(), kept);
  EXPECT_THAT(remaining(kAnotherDevice), ElementsAre(stale_elsewhere));

  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "info Orphaned mapping reconciliation complete valid=3 cleaned=5 errors=0");
  const std::string missing = (dir_ / "missing.md").string();
  EXPECT_THAT(lines, ::testing::Contains("debug Found orphaned mapping - file no longer exists note_id=" +
                                         note_id(2) + " path=" + missing));
  EXPECT_THAT(lines, ::testing::Contains("info Removed orphaned mapping note_id=" + note_id(2) + " path=" + missing));
}

TEST_F(Reconciliation, UnreadableDirectoryKeepsTheMappingAsAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  touch(locked / "note.md");
  const std::string path = (locked / "note.md").string();
  map(note_id(1), path);
  map(note_id(2), (dir_ / "missing.md").string());
  // Done after touch(), which could not create the file in a locked directory. The file is still
  // there, but looking it up now fails with EACCES, so nothing can be said about its existence.
  fs::permissions(locked, fs::perms::none);
  test::LogCapture log;

  auto result = reconcile();
  // Restored before the first ASSERT, because a failed one returns at once and would leave a
  // directory whose contents cannot be removed.
  fs::permissions(locked, fs::perms::owner_all);

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->valid_count, 0u);
  // The missing file beside the locked directory is still cleaned: an error on one path does not
  // end the walk.
  EXPECT_EQ(result->cleaned_count, 1u);
  EXPECT_THAT(result->errors, ElementsAre("Failed to check path for note " + note_id(1) + " at " + path +
                                          ": Permission denied (os error 13)"));
  EXPECT_THAT(remaining(), ElementsAre(path));
  EXPECT_THAT(log.lines(), ::testing::Contains("warning Could not check mapped path, mapping kept note_id=" +
                                               note_id(1) + " path=" + path +
                                               " error=Permission denied (os error 13)"));
  EXPECT_EQ(log.lines().back(), "info Orphaned mapping reconciliation complete valid=0 cleaned=1 errors=1");
}

TEST_F(Reconciliation, LinkLoopIsNotTakenForAVanishedFile) {
  // Each link points to the other, so following them never reaches a file and ends in ELOOP,
  // number 40 on Linux. That is a failed check, not a proof of absence, and the mapping stays.
  fs::create_symlink(dir_ / "b.md", dir_ / "a.md");
  fs::create_symlink(dir_ / "a.md", dir_ / "b.md");
  const std::string path = (dir_ / "a.md").string();
  map(note_id(1), path);

  auto result = reconcile();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->cleaned_count, 0u);
  EXPECT_THAT(result->errors, ElementsAre("Failed to check path for note " + note_id(1) + " at " + path +
                                          ": Too many levels of symbolic links (os error 40)"));
  EXPECT_THAT(remaining(), ElementsAre(path));
}

TEST_F(Reconciliation, FailedRemovalIsReportedAndTheWalkGoesOn) {
  touch(dir_ / "here.md");
  map(note_id(1), (dir_ / "missing.md").string());
  map(note_id(2), (dir_ / "here.md").string());
  add_note(note_id(1), {.directory_id = "Named"});
  // The trigger aborts each delete on the mapping table, so listing and checking work and only the
  // removal fails.
  ASSERT_TRUE(db().storage().execute_sql("CREATE TRIGGER refuse BEFORE DELETE ON DeviceNoteMapping "
                                         "BEGIN SELECT RAISE(ABORT, 'delete refused'); END"));
  test::LogCapture log;

  auto result = reconcile();

  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->valid_count, 1u);
  EXPECT_EQ(result->cleaned_count, 0u);
  // A mapping is listed as orphaned and counted as cleaned only once its row is really gone; a
  // refused removal shows up in errors alone.
  EXPECT_THAT(result->orphaned_mappings, IsEmpty());
  ASSERT_EQ(result->errors.size(), 1u);
  // Only the start and the trigger's own words are checked, leaving the text between them open.
  EXPECT_THAT(result->errors[0], StartsWith("Failed to remove mapping for note " + note_id(1) + ": "));
  EXPECT_THAT(result->errors[0], ::testing::HasSubstr("delete refused"));
  EXPECT_THAT(log.lines(), ::testing::Contains("warning " + result->errors[0]));
  EXPECT_EQ(remaining().size(), 2u);
}

TEST_F(Reconciliation, ListingFailureEndsTheCall) {
  // A device is set, so the call gets past the check for a missing one, but its id is no UUID.
  // Listing the mappings then fails with Validation, and the caller gets that error instead of a
  // result with an entry in errors.
  db().set_current_device_id(std::string("not-a-device"));
  test::LogCapture log;

  auto result = reconcile();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::Validation);
}

}  // namespace
}  // namespace mw::local
