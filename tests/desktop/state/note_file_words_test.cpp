// The words of the editor's questions about a note's file, apart from Qt.

#include "desktop/state/note_file_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::state {
namespace {

// The notes folder lies inside the home folder, so a path in it could be named from either; the
// nearer one has to win.
const KnownFolders folders{.notes_folder = "/home/ada/notes", .home = "/home/ada"};

// A path in the notes folder is named relative to it, one elsewhere in the home folder with "~",
// and others in full.
TEST(NoteFileWords, APathIsNamedFromTheNearestFolderTheUserKnows) {
  struct Case {
    const char* path;
    KnownFolders known;
    const char* named;
  };
  // Paths are resolved before they are compared: notes/../docs/plan.md begins like the notes
  // folder but ends up in docs, so it becomes ~/docs/plan.md. With no folders known the path stays
  // whole.
  const std::vector<Case> cases{
      {"/home/ada/notes/daily/monday.md", folders, "daily/monday.md"},
      {"/home/ada/notes", folders, "the notes folder"},
      {"/home/ada/notes/", folders, "the notes folder"},
      {"/home/ada/docs/plan.md", folders, "~/docs/plan.md"},
      {"/home/ada", folders, "~"},
      // A sibling whose name starts like the notes folder is not in it.
      {"/home/ada/notes-old/plan.md", folders, "~/notes-old/plan.md"},
      {"/home/ada/notes/../docs/plan.md", folders, "~/docs/plan.md"},
      {"/srv/shared/plan.md", folders, "/srv/shared/plan.md"},
      {"/home/ada/docs/plan.md", KnownFolders{}, "/home/ada/docs/plan.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_as_user_knows(c.path, c.known), c.named) << c.path;
  }
}

TEST(NoteFileWords, FilesInOneFolderGoByNameAndInSeveralByPath) {
  // Both files lie in one folder, so their names alone tell them apart.
  EXPECT_EQ(file_choice_names({"/home/ada/notes/a/plan.md", "/home/ada/notes/a/plan copy.md"}, folders),
            (std::vector<std::string>{"plan.md", "plan copy.md"}));
  // Two files of one name in two folders stay told apart.
  EXPECT_EQ(file_choice_names({"/home/ada/notes/a/plan.md", "/home/ada/docs/plan.md"}, folders),
            (std::vector<std::string>{"a/plan.md", "~/docs/plan.md"}));
}

TEST(NoteFileWords, TheQuestionNamesTheFilesTheNoteAndWhereTheyLie) {
  // No files, no question: the message is empty.
  EXPECT_EQ(file_choice_message({}, "Plan", folders), "");
  const std::string one = file_choice_message({"/home/ada/docs/plan.md"}, "Plan", folders);
  EXPECT_NE(one.find("\"Plan\""), std::string::npos) << one;
  EXPECT_NE(one.find("plan.md in ~/docs carries the note's id"), std::string::npos) << one;
  const std::string two =
      file_choice_message({"/home/ada/notes/plan.md", "/home/ada/notes/plan 2.md"}, "Plan", folders);
  // A search backwards from position 0 can match only at the start, so this asks how the message
  // begins.
  EXPECT_EQ(two.rfind("2 files in the notes folder carry the id of \"Plan\"", 0), 0U) << two;
  const std::string apart = file_choice_message({"/home/ada/notes/plan.md", "/srv/plan.md"}, "Plan", folders);
  // With files in two folders the opening names no common folder.
  EXPECT_EQ(apart.rfind("2 files carry the id of \"Plan\"", 0), 0U) << apart;
}

TEST(NoteFileWords, AGoneFileSaysWhatTheEditorStillHolds) {
  EXPECT_NE(file_gone_message("plan.md", GoneText::held).find("Your text is still here"), std::string::npos);
  EXPECT_NE(file_gone_message("plan.md", GoneText::none_kept).find("keeps none of its text"), std::string::npos);
  EXPECT_NE(file_gone_message("plan.md", GoneText::newest_kept).find("newest text"), std::string::npos);
  // The three endings differ with the text still held, but the opening that names the file is the
  // same.
  for (GoneText shown : {GoneText::held, GoneText::none_kept, GoneText::newest_kept}) {
    EXPECT_EQ(file_gone_message("plan.md", shown).rfind("Another program deleted plan.md", 0), 0U);
  }
}

TEST(NoteFileWords, ARemovalSaysWhetherTheFileGoesAndWhereItWasFound) {
  // The first argument decides whether the file itself is deleted or only its tracking ends, and
  // title, message and button all follow it.
  const RemovalWords made = removal_words(true, "Plan", std::nullopt);
  EXPECT_EQ(made.title, "Permanently Delete File?");
  EXPECT_EQ(made.message, "This will permanently delete \"Plan\".");
  EXPECT_EQ(made.button, "Delete");
  const RemovalWords tracked = removal_words(false, "Plan", std::nullopt);
  EXPECT_EQ(tracked.title, "Remove Tracking?");
  EXPECT_EQ(tracked.message, "This will stop tracking \"Plan\". The file will remain on disk.");
  EXPECT_EQ(tracked.button, "Remove");
  // A path given here changes the message: it tells where the file was found, with the path in
  // full and not shortened to "~", and still says that it stays on disk.
  const RemovalWords found = removal_words(false, "Plan", std::filesystem::path("/home/ada/docs/plan.md"));
  EXPECT_EQ(found.message,
            "The note's file was not deleted: another program renamed or moved it to \"/home/ada/docs/plan.md\". "
            "This will stop tracking it. The file will remain on disk.");
}

}  // namespace
}  // namespace mw::state
