/*
 * Exercises the path check, the write over a text the caller has read, and the creation of a file
 * note, on real files in temporary folders. Each refusal is checked twice over: by the error it
 * gives and by what is left on disk. The write takes the text last read as its third argument and
 * goes ahead only while the file still holds it. Creation runs against a storage that lets another
 * file turn up at the path, and a forwarding backend shows whether the note store was touched.
 */
#include "core/notefiles/file_note.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/notefiles/note_writer.hpp"
#include "tests/support/file_appears_meanwhile.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::file_note {
namespace {

using test::write_file;
using test::read_file;

namespace fs = std::filesystem;

TEST(FileNoteValidatePath, AcceptsAMissingFileInAnExistingDirectory) {
  test::TempDir dir;
  EXPECT_TRUE(validate_file_path(dir / "new.md").has_value());
  // The check only looks; it must not leave a file behind for the later creation to trip over.
  EXPECT_FALSE(fs::exists(dir / "new.md"));
  // The parent is examined following links.
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  EXPECT_TRUE(validate_file_path(dir / "linked" / "new.md").has_value());
}

TEST(FileNoteValidatePath, RefusalsComeInTheirOrder) {
  test::TempDir dir;
  write_file(dir / "empty.md", "");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "empty.md", dir / "link.md");
  // Its target does not exist, so a check that followed links would take the path as free.
  fs::create_symlink(dir / "nowhere.md", dir / "dangling.md");
  write_file(dir / "plain", "x");

  struct Case {
    fs::path path;
    ErrorKind kind;
    std::string display;
  };
  const std::string root = dir.path().string();
  // The order shows where two refusals could apply: link.md leads to an existing file yet is
  // refused as a link, so the link check comes before the existence check. An empty file or a
  // folder counts as existing. The bare name has an empty parent, which is why its message ends
  // after the colon.
  const Case cases[] = {
      {dir / "link.md", ErrorKind::Security, "security: path is a symbolic link: " + root + "/link.md"},
      {dir / "dangling.md", ErrorKind::Security, "security: path is a symbolic link: " + root + "/dangling.md"},
      {dir / "empty.md", ErrorKind::AlreadyExists, "file already exists: " + root + "/empty.md"},
      {dir / "folder", ErrorKind::AlreadyExists, "file already exists: " + root + "/folder"},
      {"", ErrorKind::InvalidPath, "invalid path: no parent directory"},
      {"bare-name-that-is-absent.md", ErrorKind::InvalidPath, "invalid path: parent directory does not exist: "},
      {dir / "missing" / "new.md", ErrorKind::InvalidPath,
       "invalid path: parent directory does not exist: " + root + "/missing"},
      {dir / "plain" / "new.md", ErrorKind::InvalidPath, "invalid path: parent is not a directory: " + root + "/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto result = validate_file_path(c.path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), c.kind);
    EXPECT_EQ(result.error().display(), c.display);
  }
}

TEST(FileNoteValidatePath, ShowsUndecodableBytesAsReplacementCharacters) {
  test::TempDir dir;
  // The byte 0xff cannot occur in UTF-8, so the message shows U+FFFD in its place, the three bytes
  // ef bf bd expected below.
  const fs::path odd = dir / "bad\xff.md";
  write_file(odd, "");
  const auto result = validate_file_path(odd);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "file already exists: " + dir.path().string() + "/bad\xef\xbf\xbd.md");
}

// The writer for callers with a path and the text they read.
TEST(FileNoteWrite, ReplacesTheTextItWasGiven) {
  test::TempDir dir;
  write_file(dir / "note.md", "old text");
  ASSERT_TRUE(write_over_seen(dir / "note.md", "new text\n", std::string("old text")).has_value());
  EXPECT_EQ(read_file(dir / "note.md"), "new text\n");
}

TEST(FileNoteWrite, RefusesASymbolicLinkAndTouchesNeitherEnd) {
  test::TempDir dir;
  write_file(dir / "target.md", "target text");
  fs::create_symlink(dir / "target.md", dir / "link.md");
  // The seen text matches the target's, so a changed file cannot be the reason for the refusal;
  // only the link can.
  const auto result = write_over_seen(dir / "link.md", "replacement", std::string("target text"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "security: path is a symbolic link: " + (dir / "link.md").string());
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(fs::read_symlink(dir / "link.md"), dir / "target.md");
  EXPECT_EQ(read_file(dir / "target.md"), "target text");
}

TEST(FileNoteWrite, AFolderInTheWayIsNamedAndKept) {
  test::TempDir dir;
  fs::create_directory(dir / "note.md");
  auto result = write_over_seen(dir / "note.md", "text", std::string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::FileWrite);
  const std::string path = (dir / "note.md").string();
  EXPECT_EQ(result.error().display(), "file write failed: atomic rename to " + path + ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir / "note.md"));
}

TEST(FileNoteWrite, AnUnwritableFolderKeepsTheOldText) {
  // Root writes in spite of the mode bits, so the write would succeed and the test would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "permission checks do not apply to root";
  test::TempDir dir;
  write_file(dir / "kept.md", "kept");
  // Without write permission on the folder no name in it can be made or replaced, though kept.md
  // itself can still be read.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const auto result = write_over_seen(dir / "kept.md", "lost", std::string("kept"));
  // Given back before the first ASSERT, which returns on failure: the temporary folder needs the
  // permission to delete its contents.
  fs::permissions(dir.path(), fs::perms::owner_all);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::FileWrite);
  EXPECT_EQ(read_file(dir / "kept.md"), "kept");
}

TEST(FileNoteWrite, AFileChangedSinceItWasReadIsLeftAsItIs) {
  test::TempDir dir;
  write_file(dir / "note.md", "theirs\n");
  const auto result = write_over_seen(dir / "note.md", "ours\n", std::string("what we read\n"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(),
            "file write failed: " + (dir / "note.md").string() + ": changed by another program");
  EXPECT_EQ(read_file(dir / "note.md"), "theirs\n");
  // A refused write makes no conflict copy either; their file is still the one at the name.
  EXPECT_EQ(test::entry_names(dir.path()), std::vector<std::string>{"note.md"});
}

using test::FileAppearsMeanwhile;

TEST(FileNoteCreate, AFileThatAppearsAfterTheCheckIsNeitherReplacedNorRemoved) {
  test::TempDir dir;
  auto db = local::Db::memory();
  ASSERT_TRUE(db) << db.error();
  // Declared before the forwarding backend built on it, so it is destroyed after it.
  local::LocalBackend local(std::move(*db));
  test::ForwardingBackend backend(local);
  const std::vector<std::string> workspaces;
  const fs::path path = dir / "n.md";
  const FileAppearsMeanwhile storage(path);

  // The root id is asked of the local backend directly, past the forwarding one, whose calls must
  // stay empty for the last check.
  auto created = create_file_note(
      backend, {.name = "N", .directory_id = local.root_id(), .content = "", .workspaces = workspaces, .path = path},
      &storage);
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().display().starts_with("file write failed: " + path.string() + ": ")) << created.error();
  EXPECT_EQ(read_file(path), "the user's own\n");
  // The directory iterator lists hidden names too, so a staged file left behind would fail this.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), fs::directory_iterator()),
            std::vector<fs::path>{path});
  // The file comes first: when it cannot be made, the backend has not been called, and no note
  // without a file is left in the store.
  EXPECT_TRUE(backend.calls.empty());
}

}  // namespace
}  // namespace mw::file_note
