// File-index updates on the status line, in the dialogs and as queued
// actions; and the App's indexer polled over a real tree.

#include <gtest/gtest.h>

#include <fstream>

#include "core/index/indexer.hpp"
#include "core/local/note_text.hpp"
#include "tests/support/eventually.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tests/tui/support/actions.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;
namespace up = index::update;

using IndexerPollTest = AppFixture;

// Updates are handed straight to apply_index_update, so no indexer or files are needed. One App
// serves all rows, each new text replacing the one before.
TEST_F(IndexerPollTest, EachUpdateItsStatusLine) {
  struct Case {
    index::IndexUpdate update;
    std::string status;
  };
  // Some texts carry the whole path and others only the file name, as in "File indexed: /n/a.md"
  // against "File updated: a.md". Where the path offers no usable name, as with "/n/.." or "/",
  // the word "file" or its sentence's equivalent stands in. An index error with an empty path
  // drops the "for" part, and a byte that is not valid UTF-8 is shown as U+FFFD.
  const std::vector<Case> cases = {
      {up::FileAdded{"/n/a.md"}, "File indexed: /n/a.md"},
      {up::FileUpdated{"/n/a.md"}, "File updated: a.md"},
      {up::FileUpdated{"/n/.."}, "File updated: file"},
      {up::FileRenamed{"/n/a.md", "/n/b.md"}, "File renamed: /n/a.md \u2192 /n/b.md"},
      {up::DirectoryRenamed{"/n/x", "/n/y", 3}, "Directory renamed: /n/x -> /n/y (3 files updated)"},
      {up::ConfigLoaded{"/n/marblewick.toml", 12}, "Config loaded: /n/marblewick.toml (12 files)"},
      {up::ConfigRemoved{"/n/marblewick.toml"}, "Config removed: /n/marblewick.toml"},
      {up::IndexError{"/n/a.md", "too big"}, "Index error for /n/a.md: too big"},
      {up::IndexError{"", "watch limit"}, "Index error: watch limit"},
      {up::InvalidIdReplaced{"/n/a.md", "xyz", "0190"}, "Invalid UUID 'xyz' in a.md - replaced with new ID"},
      {up::InvalidIdReplaced{"/", "xyz", "0190"}, "Invalid UUID 'xyz' in file - replaced with new ID"},
      {up::BinaryFile{"/n/a.md", "contains NUL"}, "Binary file skipped: /n/a.md (contains NUL)"},
      {up::MirrorSourceRenamed{"/a", "/b", 2}, "Mirror source renamed: /a -> /b (2 mirrors updated)"},
      {up::FileAdded{std::string("/n/\xff.md")}, "File indexed: /n/\uFFFD.md"},
  };
  App& a = make();
  for (const Case& c : cases) {
    a.apply_index_update(c.update);
    EXPECT_EQ(status(), c.status);
  }
}

TEST_F(IndexerPollTest, AnUpdatedFileQueuesAMirrorSyncOnlyWithAutoSyncOn) {
  App& a = make();
  a.apply_index_update(up::FileUpdated{"/n/a.md"});
  // Taking the queue must also empty it, or this action would turn up again in the check for an
  // empty queue below.
  EXPECT_EQ(take_queued(), std::vector{testing::action_of(TuiActionKind::AutoSyncMirrorSource, {"/n/a.md"})});
  // The flag is consulted at each update, so changing it on the context takes effect at once
  // without building a new App.
  a.context.mirror_auto_sync = false;
  a.apply_index_update(up::FileUpdated{"/n/a.md"});
  EXPECT_TRUE(take_queued().empty());
  EXPECT_EQ(status(), "File updated: a.md");
}

TEST_F(IndexerPollTest, DialogUpdatesOpenTheirDialogsWithoutAStatusLine) {
  App& a = make();
  a.apply_index_update(up::DuplicateId{"/n/new.md", "/n/old.md", "id"});
  // An assertion rather than an expectation, because the next lines dereference the optional.
  ASSERT_TRUE(a.context.duplicate_id_dialog);
  // The path named first in the update becomes the owner and the second the displaced one, with
  // the first option preselected.
  EXPECT_EQ(a.context.duplicate_id_dialog->owner, "/n/new.md");
  EXPECT_EQ(a.context.duplicate_id_dialog->displaced, "/n/old.md");
  EXPECT_EQ(a.context.duplicate_id_dialog->option, 0);
  EXPECT_EQ(a.context.duplicate_id_dialog->duplicate_id, "id");

  a.apply_index_update(up::ParseError{"/n/bad.md", "unclosed front matter"});
  ASSERT_TRUE(a.context.parse_error_dialog);
  EXPECT_EQ(a.context.parse_error_dialog->path, "/n/bad.md");
  EXPECT_EQ(a.context.parse_error_dialog->message, "unclosed front matter") << "the dialog's Error: line";

  // An empty list opens no dialog, so there is never one without a row to select; the two entries
  // below open it with the first row selected.
  a.apply_index_update(up::OrphanedPaths{});
  EXPECT_FALSE(a.context.orphaned_paths_dialog);
  a.apply_index_update(up::OrphanedPaths{{{.path = "/gone", .config_path = "/n/marblewick.toml"},
                                          {.path = "/also", .config_path = "/n/marblewick.toml"}}});
  ASSERT_TRUE(a.context.orphaned_paths_dialog);
  EXPECT_EQ(a.context.orphaned_paths_dialog->entries.size(), 2u);
  EXPECT_EQ(a.context.orphaned_paths_dialog->list.selected, 0u);
  EXPECT_EQ(a.context.orphaned_paths_dialog->list.offset, 0u);
  // Checked last, so it covers every update in this test: none of them may leave a status line.
  EXPECT_FALSE(status());
}

TEST_F(IndexerPollTest, WithoutAnIndexerPollingDoesNothing) {
  App& a = make();
  a.poll_indexer();
  EXPECT_FALSE(status());
}

// A folder moved out of the tree is one event for the watcher and one
// removal per file below it: both are handled in the one call, and the
// status line keeps the last.
TEST_F(IndexerPollTest, TwoUpdatesInOneCallLeaveTheSecondsText) {
  const fs::path root = temp_.path() / "project";
  fs::create_directories(root / "notes/sub");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // indexer starts.
  std::ofstream(root / "notes/sub/a.md") << "# a\n";
  std::ofstream(root / "notes/sub/b.md") << "# b\n";
  mw::config::MarblewickConfig config;
  // The root is relative to the project directory, so it covers project/notes and the sub folder
  // inside it.
  config.settings.roots = {"notes"};
  auto indexer = Indexer::create(std::move(config), root, paths(), mw::local::note_file_writer());
  ASSERT_TRUE(indexer) << indexer.error();
  ASSERT_TRUE((*indexer)->start());
  App& a = make();
  // The App takes ownership; until this is set, poll_indexer has nothing to poll.
  a.indexer = std::move(*indexer);

  // The target is outside the project but in the same temporary directory, so the folder leaves
  // the indexed tree by a plain rename instead of a copy.
  fs::rename(root / "notes/sub", temp_.path() / "moved-away");
  // File events arrive with a delay, so polling repeats until a removal shows. Other texts may
  // appear first and are passed over, and testing status() before using it covers the time when
  // there is none.
  ASSERT_TRUE(test::eventually([&] {
    a.poll_indexer();
    return status() && status()->starts_with("File removed: ");
  }));
  // The loop stops at the first poll that leaves a removal on the line. Were the two removals
  // spread over two calls, it could stop with a.md showing; finding b.md means both were handled
  // in one call, in that order.
  EXPECT_EQ(status(), "File removed: " + (root / "notes/sub/b.md").string());
}

}  // namespace
}  // namespace mw::tui::testing
