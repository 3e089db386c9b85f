// The open note's file watched on the real file system: a write in place, a
// replace by rename (an editor's save), a write after that replace, and a
// file deleted and made again each tell once; other files of the folder
// tell nothing.

#include "desktop/state/note_file_watcher.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// A generous ceiling; a passing run is told within the settle time.
constexpr int told_within_ms = 30000;

class NoteFileWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(file_, "# Plan\n");
    watcher_.watch(file_);
  }
  // Waits for the next `changed`, then for the watcher to be still again.
  bool told() {
    const int before = spy_.count();
    if (!spy_.wait(told_within_ms) && spy_.count() == before) return false;
    return true;
  }

  TempDir dir_;
  fs::path file_ = dir_.path() / "plan.md";
  state::NoteFileWatcher watcher_;
  QSignalSpy spy_{&watcher_, &state::NoteFileWatcher::changed};
};

TEST_F(NoteFileWatcherTest, WritesInPlaceAndReplacesByRenameAreEachTold) {
  write_file(file_, "# Plan\nappended\n");
  ASSERT_TRUE(told()) << "a write in place";

  // As an editor saves: a new file renamed over the old one.
  write_file(dir_.path() / ".plan.md.swp", "# Plan\nreplaced\n");
  fs::rename(dir_.path() / ".plan.md.swp", file_);
  ASSERT_TRUE(told()) << "a replace by rename";

  // The new file is watched in its turn.
  write_file(file_, "# Plan\nreplaced\nand written again\n");
  ASSERT_TRUE(told()) << "a write after the replace";

  fs::remove(file_);
  ASSERT_TRUE(told()) << "a removal";
  write_file(file_, "# Plan\nmade again\n");
  ASSERT_TRUE(told()) << "the file made again";
}

// The application's save replaces the file, and another program deletes it
// before the save is done: that deletion is told once the save says it is
// done, whether or not a look during the save saw the file gone already.
TEST_F(NoteFileWatcherTest, AFileDeletedBeforeTheOwnWriteIsDoneIsStillTold) {
  for (const bool looked_during_the_save : {false, true}) {
    SCOPED_TRACE(looked_during_the_save ? "seen gone during the save" : "seen gone after it");
    write_file(dir_.path() / ".plan.md.new", "# Plan\nsaved\n");
    fs::rename(dir_.path() / ".plan.md.new", file_);
    fs::remove(file_);
    if (looked_during_the_save) {
      ASSERT_TRUE(told());
    }
    const int before = spy_.count();
    watcher_.own_write_done();
    ASSERT_TRUE(told()) << "the deletion after the save";
    EXPECT_GT(spy_.count(), before);
    write_file(file_, "# Plan\nmade again\n");
    watcher_.own_write_done();
  }
}

TEST_F(NoteFileWatcherTest, OtherFilesOfTheFolderTellNothing) {
  write_file(dir_.path() / "other.md", "# Other\n");
  write_file(dir_.path() / "other.md", "# Other\nchanged\n");
  // A write to the watched file afterwards is the first thing told.
  write_file(file_, "# Plan\nappended\n");
  ASSERT_TRUE(told());
  EXPECT_EQ(spy_.count(), 1);

  watcher_.stop();
  write_file(file_, "# Plan\nafter the stop\n");
  // Nothing more: a fresh watch of another file tells its own write only.
  const fs::path second = dir_.path() / "second.md";
  write_file(second, "# Second\n");
  watcher_.watch(second);
  write_file(second, "# Second\nchanged\n");
  ASSERT_TRUE(told());
  EXPECT_EQ(spy_.count(), 2);
}

}  // namespace
}  // namespace mw::test
