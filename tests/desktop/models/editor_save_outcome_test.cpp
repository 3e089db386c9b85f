// What the note editor does with a save's answer: the failed save's four
// ways, what follows a save that wrote, the closing write that waited for a
// running save, and the closing save's failures.

#include "desktop/models/editor_save_outcome.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mw::models::editor_save {
namespace {

TEST(EditorSaveOutcome, AFailedSaveKeepsTheEditsTheWayItsErrorAllows) {
  struct Case {
    MarblewickErrorKind kind;
    bool file_gone;
    Failed expected;
  };
  const Case cases[] = {
      // A conflict or another program's change is told as such, whatever
      // became of the file.
      {MarblewickErrorKind::conflictDetected, false, Failed::conflict},
      {MarblewickErrorKind::conflictDetected, true, Failed::conflict},
      {MarblewickErrorKind::changedOnDisk, false, Failed::kept_beside},
      {MarblewickErrorKind::changedOnDisk, true, Failed::kept_beside},
      // Any other error with the file gone may be a rename: the file is
      // looked for before the error is shown.
      {MarblewickErrorKind::notFound, true, Failed::look_for_file},
      {MarblewickErrorKind::permissionDenied, true, Failed::look_for_file},
      {MarblewickErrorKind::notFound, false, Failed::tell_error},
      {MarblewickErrorKind::internal, false, Failed::tell_error},
      // The plain conflict error is no conflict record.
      {MarblewickErrorKind::conflict, false, Failed::tell_error},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(failed(each.kind, each.file_gone), each.expected)
        << case_name(each.kind) << (each.file_gone ? " file gone" : "");
  }
}

TEST(EditorSaveOutcome, AfterAWrittenSaveTheHistoryOpensOnlyOverTextAllWritten) {
  struct Case {
    bool closed;
    bool history_asked;
    bool unsaved;
    Saved expected;
  };
  const Case cases[] = {
      {false, false, false, Saved::saved},
      // Typed during the save: the autosave takes it, no "Saved!".
      {false, false, true, Saved::autosave_later},
      {false, true, false, Saved::open_history},
      {false, true, true, Saved::save_again},
      // Closed during the save: the closing save has whatever is left.
      {true, false, false, Saved::closing_took_over},
      {true, false, true, Saved::closing_took_over},
      {true, true, false, Saved::closing_took_over},
      {true, true, true, Saved::closing_took_over},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(saved(each.closed, each.history_asked, each.unsaved), each.expected)
        << "closed " << each.closed << " history " << each.history_asked << " unsaved " << each.unsaved;
  }
}

TEST(EditorSaveOutcome, AClosingWriteThatWaitedGoesOutUnlessTheSaveWroteItsText) {
  // The save wrote the very text the close left: nothing more to write.
  EXPECT_FALSE(closing_write(true, true).needed);
  // Typed after the save started: written over what the save left.
  EXPECT_TRUE(closing_write(true, false).needed);
  EXPECT_TRUE(closing_write(true, false).over_what_was_sent);
  // The save failed: the text goes out over what that save started from,
  // even when it is the same text.
  for (const bool same : {true, false}) {
    EXPECT_TRUE(closing_write(false, same).needed) << same;
    EXPECT_FALSE(closing_write(false, same).over_what_was_sent) << same;
  }
}

TEST(EditorSaveOutcome, AFailedClosingSaveIsKeptOnDiskUnlessItsTextIsKeptAlready) {
  EXPECT_EQ(closing_failed(MarblewickErrorKind::conflictDetected), ClosingFailed::conflict);
  EXPECT_EQ(closing_failed(MarblewickErrorKind::changedOnDisk), ClosingFailed::kept_beside);
  for (const MarblewickErrorKind kind : {MarblewickErrorKind::notFound, MarblewickErrorKind::internal,
                                         MarblewickErrorKind::permissionDenied, MarblewickErrorKind::conflict}) {
    EXPECT_EQ(closing_failed(kind), ClosingFailed::keep_in_recovery) << case_name(kind);
  }
}

TEST(EditorSaveOutcome, TheAutosaveWaitsTheSecondsSetWhenTheyArePositive) {
  EXPECT_EQ(autosave_seconds(std::nullopt), 90);
  EXPECT_EQ(autosave_seconds(0), 90);
  EXPECT_EQ(autosave_seconds(-30), 90);
  EXPECT_EQ(autosave_seconds(1), 1);
  EXPECT_EQ(autosave_seconds(600), 600);
}

}  // namespace
}  // namespace mw::models::editor_save
