/*
 * Tests the full scan over tracked note files: what it uploads, what it writes back to disk, what
 * it logs and which requests it makes. Cases write note files under the watch root, run the scan,
 * then compare the emulator's rows, the request journal and the files. Where a second scan
 * matters, the first one brings file, cloud and sync base into step, and the journal is cleared in
 * between so that only the second scan's requests are compared.
 */
#include "core/sync/upload_scan.hpp"

#include <gtest/gtest.h>

#include "tests/core/sync/upload_fixture.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::UploadTest;

class UploadScan : public UploadTest {
 protected:
  void scan(std::vector<fs::path> paths) { sync_all_tracked_files(context(), std::move(paths)); }

  // The capture starts after the arguments are evaluated, so files written in the call itself add
  // no lines to the result.
  std::vector<std::string> scan_logged(std::vector<fs::path> paths) {
    test::LogCapture log;
    scan(std::move(paths));
    return log.lines();
  }
};

TEST_F(UploadScan, AnEmptyListOnlySaysSo) {
  EXPECT_EQ(scan_logged({}), std::vector<std::string>{"debug No tracked files to sync"});
  EXPECT_TRUE(lines().empty());
}

TEST_F(UploadScan, FailuresAreCountedAndTheScanGoesOn) {
  // One file does not exist, the other has a front matter block with an unclosed bracket. Neither
  // may stop the scan.
  const auto lines_logged = scan_logged({projects / "missing.md", write_file("bad.md", "---\nbroken: [\n---\n")});
  ASSERT_FALSE(lines_logged.empty());
  // Only the first and last lines are compared, since the failures may log lines of their own in
  // between.
  EXPECT_EQ(lines_logged.front(), "info Periodic sync: syncing 2 files");
  EXPECT_EQ(lines_logged.back(), "info Periodic sync: 0 synced, 2 failed");
}

TEST_F(UploadScan, AFileWithoutAnIdAndAConflictedOneCountAsSynced) {
  const std::string id = new_id();
  seed_note(id, "base\n");
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("base\n")}));
  // The cloud moves on from version 1 to "theirs" while the file below says "mine". Both differ
  // from the base "base\n", so neither side may simply overwrite the other.
  ASSERT_TRUE(other_device->update_note_content_versioned(
      {.note_id = id, .content = "theirs\n", .expected_version = 1, .content_hash = std::nullopt}));
  const auto lines_logged =
      scan_logged({write_file("plain.md", "# no id\n"), write_file("mine.md", note_text(id, "mine\n"))});
  // With no failure the summary is a debug line; one with failures is logged at info.
  EXPECT_EQ(lines_logged.back(), "debug Periodic sync: 2 files synced");
  EXPECT_EQ(rows_where("conflicts", "note_id", id).size(), 1u);
}

TEST_F(UploadScan, UnchangedFilesCostOnlyTheScansListings) {
  std::vector<fs::path> paths;
  for (int i = 0; i < 5; ++i) {
    const std::string id = new_id();
    paths.push_back(write_file("n" + std::to_string(i) + ".md",
                               note_text(id, "text " + std::to_string(i) + "\n", "  tags: [t]\n  workspaces: [w]\n")));
  }
  scan(paths);
  EXPECT_EQ(rows_where("notes", "user_id", user_id()).size(), 5u);
  emulator.journal().clear();

  scan(paths);
  // Listings are read in pages until one comes back empty. Five rows at offset 0 make the next
  // offset 5, even though five is far below the limit of 1000.
  const std::string notes = "GET notes?select=id,version_number,content_hash,sync,is_encrypted,alias,deleted_at&"
                            "order=id.asc&limit=1000&offset=";
  const std::string tags = "GET note_tags?select=note_id,tag_id&order=note_id.asc,tag_id.asc&limit=1000&offset=";
  const std::string workspaces =
      "GET note_workspaces?select=note_id,workspace_id&order=note_id.asc,workspace_id.asc&limit=1000&offset=";
  // Nine requests in all and none that names a single note: hashes, tags and workspaces are
  // compared against the listings, so more unchanged files add no request of their own.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         notes + "0",
                         notes + "5",
                         "GET device_note_mappings?device_id=eq." + device_id,
                         "GET tags?select=*",
                         "GET workspaces?select=*",
                         tags + "0",
                         tags + "5",
                         workspaces + "0",
                         workspaces + "5",
                     }));
}

TEST_F(UploadScan, OnlyWhatDiffersIsSent) {
  const std::string id = new_id();
  const auto path = write_file("n.md", note_text(id, "one\n"));
  scan({path});
  // Read back rather than assumed, because the update below must name exactly this version in its
  // filter.
  const std::int64_t version = row_of("notes", id).value()["version_number"];
  write_file("n.md", note_text(id, "two\n"));
  emulator.journal().clear();

  scan({path});
  EXPECT_EQ(row_of("notes", id).value()["content"], "two\n");
  EXPECT_EQ(row_of("notes", id).value()["version_number"], version + 1);
  // The versioned update and the snapshot of the text it replaced.
  EXPECT_EQ(writes(), (std::vector<std::string>{"PATCH notes?id=eq." + id + "&version_number=eq." +
                                                    std::to_string(version) + "&deleted_at=is.null&select=id",
                                                "POST note_versions"}));
}

TEST_F(UploadScan, AStaleFileTakesTheCloudsNewerTextAtTheNextScan) {
  const std::string id = new_id();
  const auto path = write_file("n.md", note_text(id, "mine, old\n"));
  scan({path});
  const std::int64_t version = row_of("notes", id).value()["version_number"];
  // Only the cloud side changes here. The file still holds the text last synced, so the newer text
  // can replace it without a conflict.
  ASSERT_TRUE(other_device->update_note_content_versioned({.note_id = id,
                                                           .content = "newer elsewhere\n",
                                                           .expected_version = version,
                                                           .content_hash = security::compute_content_hash(
                                                               "newer elsewhere\n")}));
  emulator.journal().clear();
  scan({path});
  EXPECT_EQ(row_of("notes", id).value()["content"], "newer elsewhere\n");
  // The file's own metadata block stays and only the body is replaced.
  EXPECT_EQ(read_file(path), note_text(id, "newer elsewhere\n"));
  EXPECT_TRUE(writes().empty()) << ::testing::PrintToString(writes());
}

TEST_F(UploadScan, WhenTheCloudStateCannotBeReadEachFileIsAskedAbout) {
  const std::string id = new_id();
  const auto path = write_file("n.md", note_text(id, "text\n"));
  // The error answers the scan's first notes listing. The scan then falls back to a check per
  // file, and the new note still reaches the cloud.
  answer_next("GET", "notes", 500);
  test::LogCapture log;
  scan({path});
  EXPECT_NE(log.text().find("warning Failed to read cloud state for the full scan, checking each file: "),
            std::string::npos);
  EXPECT_EQ(row_of("notes", id).value()["content"], "text\n");
}

}  // namespace
}  // namespace mw::sync
