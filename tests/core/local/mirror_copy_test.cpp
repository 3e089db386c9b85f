// Copying a mirror's source, without its metadata, to its target, and what
// each outcome leaves in the mirror's row.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/local/mirror_fixture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test_support::read_file_no_follow;
using test_support::write_file_making_folders;

using test_support::kAbsent;
// The front matter holds nothing but the marblewick block, so removing that block drops the
// surrounding --- lines too and leaves "# Body" with its newline, 7 bytes.
const std::string kWithBlock = "---\nmarblewick:\n  enabled: true\n  id: abc\n---\n# Body\n";
// Here title has to survive, so the front matter stays and only the block goes: 4 + 9 + 4 + 1 = 18
// bytes remain.
const std::string kTitled = "---\ntitle: T\nmarblewick:\n  id: x\n---\nB";

// The source starts out with kWithBlock. No target folder is prepared, so each test decides how
// much of the target's path exists.
class MirrorCopy : public test_support::MirrorDbTest {
 protected:
  void SetUp() override {
    MirrorDbTest::SetUp();
    write_file_making_folders(source_, kWithBlock);
  }

  // The EXPECT covers only errors of the call itself, such as a bad id. A copy that fails is still
  // a returned result with success = false, which the tests inspect themselves.
  MirrorSyncResult sync(const std::string& id) {
    auto result = sync_mirror(*db_, {.mirror_id = id});
    EXPECT_TRUE(result) << result.error();
    return result ? *result : MirrorSyncResult{};
  }

  fs::path source_ = dir_ / "notes" / "a.md";
};

TEST_F(MirrorCopy, WritesTheTextWithoutMetadataAndRecordsTheSuccess) {
  const fs::path target = dir_ / "out" / "a.md";
  fs::create_directories(target.parent_path());
  // insert_mirror stores the row without going through create_mirror, which lets the tests below
  // use targets that create_mirror would refuse.
  const std::string id = insert_mirror(canonical(source_), canonical(target));

  const MirrorSyncResult result = sync(id);
  EXPECT_EQ(result, (MirrorSyncResult{.mirror_id = id, .success = true, .error = {}, .bytes_written = 7}));
  EXPECT_EQ(read_file_no_follow(target), "# Body\n");
  const FileMirror row = mirror(id);
  EXPECT_TRUE(row.last_synced);
  EXPECT_EQ(row.last_error, std::nullopt);

  // The second sync finds the target already written and has to replace all of it, not just its
  // beginning.
  write_file_making_folders(source_, kTitled);
  EXPECT_EQ(sync(id).bytes_written, 18u);
  EXPECT_EQ(read_file_no_follow(target), "---\ntitle: T\n---\nB");
}

TEST_F(MirrorCopy, RefusesBadIdsMissingAndDisabledMirrors) {
  auto bad = sync_mirror(*db_, {.mirror_id = "nope"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Validation);
  auto missing = sync_mirror(*db_, {.mirror_id = kAbsent});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), std::string("mirror not found: ") + kAbsent);

  const fs::path target = dir_ / "out" / "off.md";
  const std::string id = insert_mirror(canonical(source_), target.string(), false);
  const FileMirror before = mirror(id);
  // Being disabled is reported in the result, not as an error, and unlike a failed copy it is not
  // recorded: the row compared next must be unchanged, with no last_error.
  EXPECT_EQ(sync(id), (MirrorSyncResult{.mirror_id = id, .success = false, .error = "mirror is disabled", .bytes_written = {}}));
  EXPECT_EQ(mirror(id), before);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(MirrorCopy, CreatesMissingDirectoriesOfTheTarget) {
  const fs::path target = dir_ / "deep" / "one" / "two" / "three" / "a.md";
  // Only deep exists, so the copy has to create the three folders one, two and three.
  fs::create_directories(dir_ / "deep");
  const std::string id = insert_mirror(canonical(source_), (dir_ / "deep").string() + "/one/two/three/a.md");
  EXPECT_TRUE(sync(id).success);
  EXPECT_EQ(read_file_no_follow(target), "# Body\n");
}

TEST_F(MirrorCopy, FileFailuresAreRecordedNotReturned) {
  write_file_making_folders(dir_ / "blocker", "a file");
  const std::string source = canonical(source_);
  struct Case {
    const char* name;
    std::string source;
    std::string target;
    std::string message;
  };
  // In the first case a folder x would have to be made below a file, so creating the parent fails.
  // In the second the parent path already exists, as a file, so the failure comes later, when the
  // temporary file is created. Error 20 is ENOTDIR on Linux.
  const std::vector<Case> cases = {
      {"ancestor is a file", source, (dir_ / "blocker").string() + "/x/y.md", "failed to create parent directory"},
      {"parent is a file", source, (dir_ / "blocker").string() + "/y.md",
       "failed to write mirror target: file write failed: create temp file: Not a directory (os error 20)"},
      {"source gone", (dir_ / "notes" / "gone.md").string(), (dir_ / "out.md").string(),
       "failed to read source file: not found: file not found: " + (dir_ / "notes" / "gone.md").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = insert_mirror(c.source, c.target);
    EXPECT_EQ(sync(id), (MirrorSyncResult{.mirror_id = id, .success = false, .error = c.message, .bytes_written = {}}));
    const FileMirror row = mirror(id);
    // The row keeps the same text the caller received, and last_synced stays empty because no copy
    // has succeeded.
    EXPECT_EQ(row.last_error, c.message);
    EXPECT_EQ(row.last_synced, std::nullopt);
  }
}

TEST_F(MirrorCopy, ASuccessAfterAFailureClearsTheError) {
  const fs::path target = dir_ / "out" / "a.md";
  fs::create_directories(target.parent_path());
  const std::string id = insert_mirror(canonical(source_), canonical(target));
  // Moving the source away makes the copy fail without changing the row's paths, so moving it back
  // is enough for the next sync to succeed.
  fs::rename(source_, dir_ / "aside.md");
  EXPECT_FALSE(sync(id).success);
  EXPECT_TRUE(mirror(id).last_error);

  fs::rename(dir_ / "aside.md", source_);
  EXPECT_TRUE(sync(id).success);
  const FileMirror row = mirror(id);
  EXPECT_EQ(row.last_error, std::nullopt);
  EXPECT_TRUE(row.last_synced);
}

TEST_F(MirrorCopy, ATargetTurnedIntoALinkIsRefusedAndItsFileUntouched) {
  const fs::path target = dir_ / "out" / "a.md";
  const fs::path victim = dir_ / "victim.txt";
  fs::create_directories(target.parent_path());
  const std::string id = insert_mirror(canonical(source_), canonical(target));
  // The first copy goes to an ordinary file. The link takes its place afterwards, so the check has
  // to be made at each sync, not just when the mirror is set up.
  ASSERT_TRUE(sync(id).success);

  write_file_making_folders(victim, "precious");
  fs::remove(target);
  fs::create_symlink(victim, target);
  const std::string message = "failed to write mirror target: security: path is a symbolic link: " + target.string();
  EXPECT_EQ(sync(id), (MirrorSyncResult{.mirror_id = id, .success = false, .error = message, .bytes_written = {}}));
  EXPECT_EQ(read_file_no_follow(victim), "precious");
  // The link is neither followed nor replaced by a new file.
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(mirror(id).last_error, message);
}

// The open notebook lives in dir_/db, the configuration directory
// (MARBLEWICK_CONFIG_DIR) is dir_/config: neither is ever written.
TEST_F(MirrorCopy, NeverWritesIntoTheNotebooksOwnFiles) {
  const fs::path data = dir_ / "db";
  const fs::path config = dir_ / "config";
  fs::create_directories(config);
  fs::create_directories(dir_ / "out");
  // Expected error for either protected directory. The reason sits behind the prefix that copy
  // failures carry, and the path names the directory itself, not the target.
  auto refusal = [](const fs::path& directory) {
    return "failed to write mirror target: validation error: mirror target would be inside the data directory: " +
           directory.string();
  };
  auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // Stored directly over the database (as an older row might be).
  const std::string direct = insert_mirror(canonical(source_), (data / "data.redb").string());
  // Read after the row is stored and before the sync, so that a difference can come only from the
  // sync.
  const std::string database = bytes(data / "data.redb");
  EXPECT_EQ(sync(direct).error, refusal(data));
  EXPECT_EQ(bytes(data / "data.redb"), database);
  const std::string secrets = insert_mirror(canonical(source_), (config / "auth-secrets.json").string());
  EXPECT_EQ(sync(secrets).error, refusal(config));
  EXPECT_FALSE(fs::exists(config / "auth-secrets.json"));

  // A directory of the target swapped for a link into the data directory.
  const std::string swapped = insert_mirror(canonical(source_), (dir_ / "out" / "sub" / "keys.enc").string());
  // At the time the row was stored out/sub did not exist. The refusal names the data directory and
  // not the link, so the target's real location is what gets checked.
  fs::create_directory_symlink(data, dir_ / "out" / "sub");
  EXPECT_EQ(sync(swapped).error, refusal(data));
  EXPECT_FALSE(fs::exists(data / "keys.enc"));

  // The notes folder holds ordinary note files.
  fs::create_directories(data / "notes");
  // The notes folder below the data directory is the exception: a target there is copied as usual.
  const std::string into_notes = insert_mirror(canonical(source_), (data / "notes" / "copy.md").string());
  EXPECT_TRUE(sync(into_notes).success);
  EXPECT_TRUE(fs::exists(data / "notes" / "copy.md"));
}

TEST_F(MirrorCopy, SourceMirrorsSkipDisabledOnesInListingOrder) {
  fs::create_directories(dir_ / "out");
  const std::string source = canonical(source_);
  const std::string first = insert_mirror(source, (dir_ / "out" / "1.md").string());
  insert_mirror(source, (dir_ / "out" / "2.md").string(), false);
  const std::string third = insert_mirror(source, (dir_ / "out" / "3.md").string());

  // The disabled second mirror yields no entry, so the third mirror's result sits at index 1.
  auto results = sync_source_mirrors(*db_, {.source_path = source_.string()});
  ASSERT_TRUE(results) << results.error();
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].mirror_id, first);
  EXPECT_EQ((*results)[1].mirror_id, third);
  EXPECT_FALSE(fs::exists(dir_ / "out" / "2.md"));

  // A path that is no mirror's source gives an empty list, not an error, even though no such file
  // exists.
  auto none = sync_source_mirrors(*db_, {.source_path = (dir_ / "notes" / "other.md").string()});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
}

TEST_F(MirrorCopy, ADatabaseFailureWhileRecordingStopsTheWalk) {
  const std::string source = canonical(source_);
  // The parent of this target becomes a file on the next line, so the copy fails and its error has
  // to be written to the row.
  insert_mirror(source, (dir_ / "missing-dir-is-a-file").string() + "/x.md");
  write_file_making_folders(dir_ / "missing-dir-is-a-file", "");
  insert_mirror(source, (dir_ / "second.md").string());
  // The trigger rejects just those updates that set last_error to a text, so recording a success
  // would still work. The failed first copy therefore turns into a database failure.
  ASSERT_TRUE(db_->storage().execute_sql(
      "CREATE TRIGGER no_errors BEFORE UPDATE OF last_error ON FileMirror WHEN NEW.last_error IS NOT NULL "
      "BEGIN SELECT RAISE(ABORT, 'recording refused'); END"));

  // A failed copy alone would be one result among others. Failing to record it ends the call with
  // an error, and the second mirror, listed later, is not reached.
  auto results = sync_source_mirrors(*db_, {.source_path = source});
  ASSERT_FALSE(results);
  EXPECT_EQ(results.error().kind(), ErrorKind::Database);
  EXPECT_FALSE(fs::exists(dir_ / "second.md"));
}

TEST_F(MirrorCopy, ANoteWriteReachesItsMirrorsThroughTheHook) {
  const std::string note = security::generate_uuid_v7();
  // Ties the note id to the source file for this device, which is how write_note_content finds the
  // file to write.
  ASSERT_TRUE(
      set_note_path(*db_, {.device_id = *db_->current_device_id(), .note_id = note, .local_path = canonical(source_)}));
  fs::create_directories(dir_ / "out");
  insert_mirror(canonical(source_), (dir_ / "out" / "a.md").string());

  // Passes the written path on to sync_source_mirrors. The lambda holds this, so it must not
  // outlive the test.
  const MirrorSync hook = [this](const std::string& path) { return sync_source_mirrors(*db_, {.source_path = path}); };
  auto written = write_note_content(*db_, test::uuid_of(note), kTitled);
  // Two layers are checked: the call succeeded, and it returned the path of a file it wrote. Both
  // are needed before the double dereference below.
  ASSERT_TRUE(written && *written);
  sync_mirrors_for_source(hook, **written);
  // The write replaced the text from SetUp with kTitled, and the mirror shows the new text without
  // the marblewick block.
  EXPECT_EQ(read_file_no_follow(dir_ / "out" / "a.md"), "---\ntitle: T\n---\nB");
}

}  // namespace
}  // namespace mw::local
