/*
 * Covers what follows a rename on disk: finding a note by its path, moving the device's path
 * mappings, and repointing mirror sources. The first fixture works against the cloud emulator,
 * whose journal shows which requests were sent; the second uses an in-memory notebook with real
 * files and a debouncer that counts marked writes. In both, paths are compared as whole
 * components, so a rename of "a" must leave "ab" alone.
 */
#include "core/sync/renames.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/local/local_backend.hpp"
#include "core/sync/path_lookup.hpp"
#include "core/watcher/debouncer.hpp"
#include "tests/core/sync/upload_fixture.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;
using testing::UploadTest;

// "é" composed and decomposed.
constexpr std::string_view composed = "caf\xC3\xA9";
// Both look the same on screen, but the first takes five bytes and this one six: a plain e
// followed by a combining accent. They match only after normalization.
constexpr std::string_view decomposed = "cafe\xCC\x81";

class PathsInTheCloud : public UploadTest {
 protected:
  void map(const std::string& note_id, const std::string& path) {
    ASSERT_TRUE(client->set_note_path({.device_id = device_id, .note_id = note_id, .local_path = path}));
  }
  // Gives an empty string when the note has no mapping, so a test can compare the result directly
  // with a path.
  std::string mapped(const std::string& note_id) {
    auto path = client->fetch_note_path({.device_id = device_id, .note_id = note_id});
    EXPECT_TRUE(path) << path.error().display();
    return path && *path ? **path : "";
  }
};

TEST_F(PathsInTheCloud, LookupMatchesCompositionAndSeparatorsButNotCase) {
  const std::string id = new_id();
  map(id, "/notes/" + std::string(composed) + "/plan.md");
  emulator.journal().clear();
  struct Case {
    std::string path;
    bool found;
  };
  // In order: the stored spelling, the decomposed one, doubled and trailing slashes, a capital P,
  // and a path with a component missing. The first three must find the note. Case counts as a
  // difference even though composition does not.
  const std::vector<Case> cases = {
      {"/notes/" + std::string(composed) + "/plan.md", true},
      {"/notes/" + std::string(decomposed) + "/plan.md", true},
      {"/notes//" + std::string(composed) + "/plan.md/", true},
      {"/notes/" + std::string(composed) + "/Plan.md", false},
      {"/notes/plan.md", false},
  };
  for (const auto& c : cases) {
    auto found = find_note_id_by_path(*client, c.path);
    ASSERT_TRUE(found) << found.error().display();
    EXPECT_EQ(found->has_value(), c.found) << c.path;
    if (c.found && found->has_value()) {
      EXPECT_EQ(**found, id);
    }
  }
}

TEST_F(PathsInTheCloud, TheFirstOfTwoMappingsOfOnePathWins) {
  const std::string first = new_id();
  const std::string second = new_id();
  map(first, "/n/x.md");
  map(second, "/n/x.md");
  auto found = find_note_id_by_path(*client, "/n/x.md");
  ASSERT_TRUE(found && *found);
  // Compared with the table's first row and not with the variable first, because the order of the
  // rows decides which note wins.
  EXPECT_EQ(**found, rows_where("device_note_mappings", "device_id", device_id).at(0)["note_id"]);
}

TEST_F(PathsInTheCloud, WithoutADeviceTheLookupFindsNothingAndSendsNothing) {
  test::LogCapture log;
  client->set_current_device_id(std::nullopt);
  auto found = find_note_id_by_path(*client, "/n/x.md");
  // A missing device is no error for a lookup: the call succeeds with an empty result. A directory
  // rename treats the same state as a failure.
  ASSERT_TRUE(found);
  EXPECT_FALSE(*found);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug No device ID available, skipping deletion lookup by path"});
}

TEST_F(PathsInTheCloud, ADirectoryRenameMovesOnlyThePathsBelowIt) {
  const std::string inside = new_id();
  const std::string sibling = new_id();
  const std::string nfd = new_id();
  map(inside, "/n/a/x.md");
  // This path begins with the characters "/n/a" too, but is not below that folder; replacing the
  // bare prefix would wrongly give "/n/bb/x.md".
  map(sibling, "/n/ab/x.md");
  map(nfd, "/n/a/" + std::string(decomposed) + ".md");
  emulator.journal().clear();

  auto count = handle_directory_rename(*client, "/n/a", "/n/b");
  ASSERT_TRUE(count) << count.error().display();
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(mapped(inside), "/n/b/x.md");
  EXPECT_EQ(mapped(sibling), "/n/ab/x.md");
  // The mapping went in decomposed and comes out composed: a moved path is written back in
  // normalized form.
  EXPECT_EQ(mapped(nfd), "/n/b/" + std::string(composed) + ".md");
}

TEST_F(PathsInTheCloud, ARenameOfCompositionAloneSendsNothing) {
  const std::string id = new_id();
  map(id, "/n/" + std::string(composed) + "/x.md");
  emulator.journal().clear();
  // Once normalized and freed of the trailing slash, both arguments are the same path, so there is
  // nothing to move and no write may be sent.
  auto count =
      handle_directory_rename(*client, "/n/" + std::string(decomposed), "/n/" + std::string(composed) + "/");
  ASSERT_TRUE(count) << count.error().display();
  EXPECT_EQ(*count, 0u);
  EXPECT_TRUE(writes().empty()) << ::testing::PrintToString(writes());
}

TEST_F(PathsInTheCloud, ADirectoryRenameWithoutADeviceFails) {
  client->set_current_device_id(std::nullopt);
  auto count = handle_directory_rename(*client, "/n/a", "/n/b");
  // Returning a count of 0 here would look like a rename with nothing below it, so the missing
  // device is reported as an error.
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error().display(), "daemon error: no device ID available");
  EXPECT_TRUE(lines().empty());
}

TEST_F(PathsInTheCloud, AFailedMappingUpdateLeavesThatOneAndGoesOn) {
  test::LogCapture log;
  const std::string first = new_id();
  const std::string second = new_id();
  map(first, "/n/a/1.md");
  map(second, "/n/a/2.md");
  // Breaks the deletions on the mapping table, which makes both updates below fail.
  cut_every("DELETE", "device_note_mappings");
  auto count = handle_directory_rename(*client, "/n/a", "/n/b");
  ASSERT_TRUE(count) << count.error().display();
  // The count covers mappings that really moved, so it is 0 here. The call as a whole still
  // succeeds, and the failures appear as warnings in the log.
  EXPECT_EQ(*count, 0u);
  EXPECT_NE(log.text().find("warning Failed to update mapping during directory rename: "), std::string::npos);
}

// Mirrors of a local notebook whose sources are real files.
class MirrorSources : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Resolved once up front, because the tests compare stored source paths as exact strings and a
  // link in the temp directory's own path would make them differ. It reads dir, so it must be
  // declared after it.
  fs::path root = fs::canonical(dir.path());
  std::unique_ptr<local::LocalBackend> db;
  watcher::SharedDebouncer debouncer{std::chrono::milliseconds(100)};

  void SetUp() override {
    auto opened = local::Db::memory({.paths = test::user_paths(root / "home", root / "config")});
    ASSERT_TRUE(opened) << opened.error().display();
    db = std::make_unique<local::LocalBackend>(std::move(*opened));
    fs::create_directories(root / "out");
  }

  fs::path write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    test::write_file(path, text);
    return path;
  }
  FileMirror mirror(const fs::path& source, const fs::path& target, bool enabled = true) {
    return testing::make_mirror(*db, source, target, enabled);
  }
  // Lists one entry per mirror, so a source with two mirrors appears twice.
  std::vector<std::string> sources() {
    std::vector<std::string> out;
    auto mirrors = db->fetch_mirrors({});
    EXPECT_TRUE(mirrors);
    for (const auto& m : mirrors.value_or(std::vector<FileMirror>{})) out.push_back(m.source_path);
    return out;
  }
  // Counts the targets marked as the program's own writes. If the lock yields no result, this
  // reads as 0.
  std::size_t marks() {
    return debouncer.with_lock([](watcher::Debouncer& d) { return d.sync_mark_count(); }).value_or(0);
  }
};

TEST_F(MirrorSources, OnlyEnabledTargetsAreMarked) {
  const auto source = write(root / "src" / "src.md", "s");
  mirror(source, root / "out" / "on.md");
  mirror(source, root / "out" / "off.md", false);
  mark_mirror_targets(*db, debouncer, source.string());
  // Two mirrors share the source, but the disabled one is not going to be written, so one mark is
  // expected. A path that is no source adds none.
  EXPECT_EQ(marks(), 1u);
  mark_mirror_targets(*db, debouncer, (root / "none.md").string());
  EXPECT_EQ(marks(), 1u);
}

TEST_F(MirrorSources, ARenamedSourceIsRepointedAndCopiedFromItsNewPlace) {
  test::LogCapture log;
  const auto source = write(root / "a" / "src.md", "first");
  mirror(source, root / "out" / "1.md");
  mirror(source, root / "out" / "2.md");
  const auto moved = root / "b" / "src.md";
  fs::create_directories(moved.parent_path());
  fs::rename(source, moved);
  // The text changes after the move, so finding "moved text" in the targets shows they were copied
  // from the new place and not left from earlier.
  write(moved, "moved text");
  // With the old folder gone as well, the old path can no longer be resolved on disk and has to be
  // matched as it was stored.
  fs::remove(root / "a");

  sync_mirrors_after_rename(*db, debouncer, source, moved);
  EXPECT_EQ(sources(), (std::vector<std::string>{moved.string(), moved.string()}));
  EXPECT_EQ(testing::read_file(root / "out" / "1.md"), "moved text");
  EXPECT_EQ(testing::read_file(root / "out" / "2.md"), "moved text");
  // One mark for each target written.
  EXPECT_EQ(marks(), 2u);
  EXPECT_NE(log.text().find("info Updated 2 mirror source path(s): " + source.string() + " -> " + moved.string()),
            std::string::npos)
      << log.text();
}

TEST_F(MirrorSources, ARenameOfAFileThatIsNoSourceSaysNothing) {
  test::LogCapture log;
  sync_mirrors_after_rename(*db, debouncer, root / "x.md", write(root / "y.md", "y"));
  // Most renamed files have no mirror, so this ordinary case must not log.
  EXPECT_EQ(log.text(), "");
}

TEST_F(MirrorSources, ADirectoryRenameOnDiskRewritesTheSourcesBelowIt) {
  const auto source = write(root / "n" / "a" / "src.md", "s");
  const auto sibling = write(root / "n" / "ab" / "src.md", "t");
  mirror(source, root / "out" / "1.md");
  mirror(source, root / "out" / "2.md");
  mirror(sibling, root / "out" / "3.md");
  // The folder really moves: its old path no longer resolves.
  fs::rename(root / "n" / "a", root / "n" / "b");

  auto total = handle_directory_rename_mirrors(*db, root / "n" / "a", root / "n" / "b");
  ASSERT_TRUE(total) << total.error().display();
  // Counts mirrors and not files: two of them share the one source below the folder, and the
  // sibling in "ab" is not among them.
  EXPECT_EQ(*total, 2u);
  const std::string moved = (root / "n" / "b" / "src.md").string();
  EXPECT_EQ(sources(), (std::vector<std::string>{moved, moved, sibling.string()}));
}

TEST_F(MirrorSources, ADirectoryRenameWithNoSourceBelowItChangesNothing) {
  // The folder "ab" begins like "a" but lies beside it, so its source must keep its path.
  const auto source = write(root / "n" / "ab" / "src.md", "s");
  mirror(source, root / "out" / "1.md");
  auto total = handle_directory_rename_mirrors(*db, root / "n" / "a", root / "n" / "b");
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, 0u);
  EXPECT_EQ(sources(), std::vector<std::string>{source.string()});
}

}  // namespace
}  // namespace mw::sync
