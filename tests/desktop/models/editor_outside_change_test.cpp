// What the note editor does when its note changed by other means than its
// keys. Throughout, unsaved edits are never replaced by the other text.

#include "desktop/models/editor_outside_change.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace mw::models::outside_change {
namespace {

TEST(EditorOutsideChange, AFileWrittenElsewhereIsReadOnlyIntoACleanIdleEditor) {
  struct Case {
    bool saving;
    bool cloud_writing;
    bool unsaved;
    FileWritten expected;
  };
  const Case cases[] = {
      {false, false, false, FileWritten::reload},
      {false, false, true, FileWritten::edits_stay},
      {false, true, false, FileWritten::during_cloud},
      {false, true, true, FileWritten::during_cloud},
      // A running save is what wrote it, whatever else runs.
      {true, false, false, FileWritten::own_save},
      {true, true, true, FileWritten::own_save},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(file_written(each.saving, each.cloud_writing, each.unsaved), each.expected)
        << each.saving << each.cloud_writing << each.unsaved;
  }
}

TEST(EditorOutsideChange, ANewerVersionIsReadUnlessEditsAreUnsaved) {
  struct Case {
    std::int64_t previous;
    std::int64_t version;
    std::int64_t shown;
    bool unsaved;
    bool asked;
    NewVersion expected;
  };
  const Case cases[] = {
      {3, 4, 3, false, false, NewVersion::reload},
      {3, 4, 3, false, true, NewVersion::reload},
      {3, 4, 3, true, false, NewVersion::edits_stay},
      // Restored from the history over text typed since it opened: that
      // text is saved at once, to meet the restore as a conflict.
      {3, 4, 3, true, true, NewVersion::save_edits},
      // The record came again with the version it had.
      {4, 4, 3, false, false, NewVersion::none},
      // Not newer than the text shown (a save here took it already).
      {3, 5, 5, false, false, NewVersion::none},
      {3, 4, 5, false, false, NewVersion::none},
      {5, 4, 3, false, false, NewVersion::reload},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(new_version(each.previous, each.version, each.shown, each.unsaved, each.asked), each.expected)
        << each.previous << " -> " << each.version << " over " << each.shown << " unsaved " << each.unsaved
        << " asked " << each.asked;
  }
}

TEST(EditorOutsideChange, AnotherDevicesWriteShowsUnlessOlderOrOverUnsavedEdits) {
  EXPECT_EQ(cloud_written(4, 5, false), CloudWritten::older);
  EXPECT_EQ(cloud_written(4, 5, true), CloudWritten::older);
  EXPECT_EQ(cloud_written(5, 5, true), CloudWritten::edits_stay);
  EXPECT_EQ(cloud_written(6, 5, true), CloudWritten::edits_stay);
  EXPECT_EQ(cloud_written(5, 5, false), CloudWritten::show);
  EXPECT_EQ(cloud_written(6, 5, false), CloudWritten::show_newer);
}

TEST(EditorOutsideChange, ARefreshedRecordReadsANewerVersionIntoAnIdleEditorOnly) {
  EXPECT_TRUE(refreshed_reloads(6, 5, true));
  EXPECT_FALSE(refreshed_reloads(6, 5, false));
  EXPECT_FALSE(refreshed_reloads(5, 5, true));
  EXPECT_FALSE(refreshed_reloads(4, 5, true));
}

TEST(EditorOutsideChange, AReadAgainNeverTakesTheKeysTypedMeanwhile) {
  struct Case {
    bool read;
    bool again;
    bool typed;
    TextRead expected;
  };
  const Case cases[] = {
      {true, false, false, TextRead::show},
      // A first read replaces whatever showed before it.
      {true, false, true, TextRead::show},
      {true, true, false, TextRead::show},
      {true, true, true, TextRead::keys_stay},
      {false, false, false, TextRead::tell_error},
      {false, false, true, TextRead::tell_error},
      // The text in view stays editable rather than an error in its place.
      {false, true, false, TextRead::keep_view},
      {false, true, true, TextRead::keep_view},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(text_read(each.read, each.again, each.typed), each.expected) << each.read << each.again << each.typed;
  }
}

TEST(EditorOutsideChange, AChangeToldDuringCloudWritesIsReadOnceTheLastEndsUnknown) {
  CloudWrites writes;
  EXPECT_FALSE(writes.running());
  writes.started();
  writes.started();
  EXPECT_TRUE(writes.running());
  writes.told();
  EXPECT_FALSE(writes.ended(false)) << "one still runs";
  EXPECT_TRUE(writes.running());
  EXPECT_TRUE(writes.ended(false));
  EXPECT_FALSE(writes.running());
  // Read once: a later end reads nothing more.
  writes.started();
  EXPECT_FALSE(writes.ended(false));
}

TEST(EditorOutsideChange, AWriteThatSaysWhatItWroteIsNotReadBack) {
  CloudWrites writes;
  writes.started();
  writes.told();
  EXPECT_FALSE(writes.ended(true));
  // What was told went with it.
  writes.started();
  EXPECT_FALSE(writes.ended(false));
  // An end with none running reads nothing.
  EXPECT_FALSE(writes.ended(false));
  EXPECT_FALSE(writes.running());
}

}  // namespace
}  // namespace mw::models::outside_change
