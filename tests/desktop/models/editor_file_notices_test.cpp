// The note editor's questions about its file and its removal: which shows
// when, and that nothing is deleted unless the user confirmed or no file of
// the note is found anywhere.

#include "desktop/models/editor_file_notices.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mw::models {
namespace {

// One object goes through the steps in order, since each answer depends on the calls before it: a
// confirmation counts while a question is open, and confirming closes the question as it sets the
// deleting state.
TEST(EditorFileNotices, DeleteRunsOnlyOnceConfirmed) {
  EditorFileNotices notices;
  EXPECT_FALSE(notices.confirm_delete()) << "nothing was asked";
  EXPECT_FALSE(notices.deleting());
  EXPECT_TRUE(notices.ask_delete());
  EXPECT_FALSE(notices.ask_delete()) << "asked already";
  EXPECT_TRUE(notices.delete_confirm());
  EXPECT_TRUE(notices.confirm_delete());
  EXPECT_FALSE(notices.delete_confirm());
  EXPECT_TRUE(notices.deleting());
  // A removal that failed lets the file's alerts show again.
  notices.stop_deleting();
  EXPECT_TRUE(notices.offer_file_gone(false));
}

// Cancelling answers with two flags: closed says whether a question was open at all, forgot_file
// whether a path was dropped along with it.
TEST(EditorFileNotices, AConfirmationNamingAFoundFileForgetsItWhenCancelled) {
  EditorFileNotices notices;
  EXPECT_FALSE(notices.cancel_delete().closed);
  notices.ask_delete_of("/notes/found.md");
  EXPECT_TRUE(notices.delete_confirm());
  EXPECT_EQ(notices.found_before_remove(), std::optional<std::filesystem::path>("/notes/found.md"));
  const auto cancelled = notices.cancel_delete();
  EXPECT_TRUE(cancelled.closed);
  EXPECT_TRUE(cancelled.forgot_file);
  EXPECT_FALSE(notices.found_before_remove());
  EXPECT_FALSE(notices.deleting());
  // The menu's own Delete names no file.
  ASSERT_TRUE(notices.ask_delete());
  EXPECT_FALSE(notices.cancel_delete().forgot_file);
}

// Confirming clears the path too, so a caller that needs it has to read found_before_remove()
// before it calls confirm_delete().
TEST(EditorFileNotices, ConfirmingTheFoundFilesRemovalForgetsTheFile) {
  EditorFileNotices notices;
  notices.ask_delete_of("/notes/found.md");
  EXPECT_TRUE(notices.confirm_delete());
  EXPECT_FALSE(notices.found_before_remove());
  EXPECT_TRUE(notices.deleting());
}

// The argument tells whether the screen has closed. An offer made with true leaves no alert
// behind, so the next offer with false still succeeds.
TEST(EditorFileNotices, TheGoneFilesAlertShowsOnceAndNeverAfterTheScreenClosedOrDuringARemoval) {
  EditorFileNotices notices;
  EXPECT_FALSE(notices.offer_file_gone(true));
  EXPECT_FALSE(notices.file_gone());
  EXPECT_TRUE(notices.offer_file_gone(false));
  EXPECT_FALSE(notices.offer_file_gone(false)) << "shows already";
  EXPECT_TRUE(notices.close_file_gone());
  EXPECT_FALSE(notices.close_file_gone());
  // The alert was closed just above, so the refusal at the end comes from the running removal and
  // not from an alert that shows already.
  ASSERT_TRUE(notices.ask_delete());
  ASSERT_TRUE(notices.confirm_delete());
  EXPECT_FALSE(notices.offer_file_gone(false)) << "the removal's own doing";
}

// Here the alert itself is the question: deleting starts without ask_delete() or confirm_delete(),
// but not unless the alert is showing.
TEST(EditorFileNotices, RemoveNoteFromTheGoneAlertStartsTheRemoval) {
  EditorFileNotices notices;
  EXPECT_FALSE(notices.remove_gone_note()) << "no alert showed";
  EXPECT_FALSE(notices.deleting());
  ASSERT_TRUE(notices.offer_file_gone(false));
  EXPECT_TRUE(notices.remove_gone_note());
  EXPECT_FALSE(notices.file_gone());
  EXPECT_TRUE(notices.deleting());
}

// A refused offer leaves the alert as it was; it closes when an offer of files is accepted.
TEST(EditorFileNotices, TheQuestionOfFilesTakesTheGoneAlertsPlace) {
  EditorFileNotices notices;
  ASSERT_TRUE(notices.offer_file_gone(false));
  EXPECT_FALSE(notices.offer_file_choice({}, false));
  EXPECT_TRUE(notices.file_gone()) << "no files, no question";
  EXPECT_FALSE(notices.offer_file_choice({"a.md", "b.md"}, true));
  EXPECT_TRUE(notices.offer_file_choice({"a.md", "b.md"}, false));
  EXPECT_FALSE(notices.file_gone());
  EXPECT_EQ(notices.file_choices(), (std::vector<std::string>{"a.md", "b.md"}));
}

// The index counts from zero, so with two files 1 is the last and 2 is past the end. An index out
// of range leaves the question open, while a valid one closes it, and then there is nothing to
// dismiss.
TEST(EditorFileNotices, AChoiceIsOneOfTheFilesOffered) {
  EditorFileNotices notices;
  EXPECT_EQ(notices.choose_file(0), std::nullopt);
  ASSERT_TRUE(notices.offer_file_choice({"a.md", "b.md"}, false));
  EXPECT_EQ(notices.choose_file(2), std::nullopt);
  EXPECT_EQ(notices.file_choices().size(), 2U) << "still asked";
  EXPECT_EQ(notices.choose_file(1), std::optional<std::string>("b.md"));
  EXPECT_TRUE(notices.file_choices().empty());
  EXPECT_FALSE(notices.dismiss_file_choice());
  ASSERT_TRUE(notices.offer_file_choice({"a.md", "b.md"}, false));
  EXPECT_TRUE(notices.dismiss_file_choice());
  EXPECT_TRUE(notices.file_choices().empty());
}

}  // namespace
}  // namespace mw::models
