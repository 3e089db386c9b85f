// The folder and note details sheets over the real application state and
// core in a temporary home: the counts hold only what lies directly in a
// folder, the folder lookup finds folders at every level, the folder
// sheet's load shows the counts and the path from the root that the
// notebook has, and the note sheet's the note's labels, folder and file.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/sheets/files/directory_info_controller.hpp"
#include "desktop/views/sheets/notes/note_info_controller.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

using views::sheets::DirectoryInfoController;
using views::sheets::NoteInfoController;

// Builds a small tree of folders and notes through the running application state, then reads it
// back through the data provider and through the two sheet controllers. SetUp fills the tree from
// the top down and keeps the folders it got back, so the tests compare against real ids. Calls
// that return tasks are run to their end with wait, so each step sees the result of the one
// before. The name helpers turn a provider answer into a sorted list of names for the count
// checks.
class DirectoryInfoProviderTest : public StartedStateHome {
 protected:
  void SetUp() override {
    StartedStateHome::SetUp();
    // A fatal failure in the base set-up only returns from that function. Without this check the
    // lines below would go on to create folders in a state that may not have started.
    if (HasFatalFailure()) return;
    // Parents come first, because each child needs the id its parent was given. The tree is
    // Projects > Drafts > Chapters, with Archive beside Drafts. Projects holds two notes directly
    // but four in its whole subtree, so a count that went deeper would show.
    top = made_folder(root_id(), "Projects");
    middle = made_folder(top.id, "Drafts");
    deepest = made_folder(middle.id, "Chapters");
    beside = made_folder(top.id, "Archive");
    made_note(root_id(), "Inbox");
    made_note(top.id, "Roadmap");
    made_note(top.id, "Budget");
    made_note(middle.id, "Draft one");
    made_note(deepest.id, "Chapter one");
  }

  models::Directory made_folder(const std::string& parent_id, const std::string& name) {
    auto made = wait(state_->create_directory(parent_id, name));
    EXPECT_TRUE(made) << made.error().description();
    // A fatal assertion cannot be used in a function that returns a value, so a failed creation is
    // recorded and an empty folder handed back.
    return made ? *made : models::Directory{};
  }
  models::Note made_note(const std::string& folder_id, const std::string& name) {
    auto made = wait(state_->create_note(folder_id, name, "# " + name + "\n"));
    EXPECT_TRUE(made) << made.error().description();
    return made ? *made : models::Note{};
  }

  std::vector<std::string> note_names(const std::string& folder_id) {
    auto found = wait(provider().fetch_notes_in_directory(folder_id));
    EXPECT_TRUE(found) << found.error().description();
    std::vector<std::string> names;
    if (found) {
      for (const auto& note : *found) names.push_back(note.name);
    }
    // The order of the provider's answer is left open: Roadmap is made before Budget, yet the
    // expected list is alphabetical.
    std::ranges::sort(names);
    return names;
  }
  std::vector<std::string> folder_names(const std::string& folder_id) {
    auto found = wait(provider().fetch_subdirectories_in_directory(folder_id));
    EXPECT_TRUE(found) << found.error().description();
    std::vector<std::string> names;
    if (found) {
      for (const auto& folder : *found) names.push_back(folder.name);
    }
    std::ranges::sort(names);
    return names;
  }

  // The sheet sees the state only through this.
  state::DirectoryInfoDataProvider& provider() { return state_->note_details(); }

  models::Directory top;
  models::Directory middle;
  models::Directory deepest;
  models::Directory beside;
};

TEST_F(DirectoryInfoProviderTest, CountsOnlyWhatLiesDirectlyInAFolder) {
  EXPECT_EQ(note_names(root_id()), std::vector<std::string>{"Inbox"});
  EXPECT_EQ(folder_names(root_id()), std::vector<std::string>{"Projects"});
  EXPECT_EQ(note_names(top.id), (std::vector<std::string>{"Budget", "Roadmap"}));
  EXPECT_EQ(folder_names(top.id), (std::vector<std::string>{"Archive", "Drafts"}));
  EXPECT_EQ(note_names(middle.id), std::vector<std::string>{"Draft one"});
  EXPECT_EQ(folder_names(middle.id), std::vector<std::string>{"Chapters"});
  // Empty folders must answer with an empty list and not an error, since the helpers also expect
  // the fetch to succeed.
  EXPECT_TRUE(note_names(beside.id).empty());
  EXPECT_TRUE(folder_names(deepest.id).empty());
}

TEST_F(DirectoryInfoProviderTest, FindsFoldersAtEveryLevelAndNoneForAnUnknownId) {
  for (const models::Directory* folder : {&top, &middle, &deepest}) {
    SCOPED_TRACE(folder->name);
    auto found = wait(provider().fetch_directory(folder->id));
    ASSERT_TRUE(found) << found.error().description();
    // The answer has two layers: the outer one says whether the lookup worked, the inner one
    // whether there is such a folder.
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->name, folder->name);
    EXPECT_EQ((*found)->parent_id, folder->parent_id);
  }
  auto root = wait(provider().fetch_directory(root_id()));
  ASSERT_TRUE(root && root->has_value());
  EXPECT_TRUE((*root)->is_root());
  auto unknown = wait(provider().fetch_directory("no-such-folder"));
  ASSERT_TRUE(unknown) << unknown.error().description();
  // An unknown id is a lookup that worked and found nothing, not a failure.
  EXPECT_FALSE(unknown->has_value());
}

TEST_F(DirectoryInfoProviderTest, TheSheetShowsTheNotebooksCountsAndPath) {
  DirectoryInfoController sheet(middle, provider(), {});
  wait(sheet.load_task());
  ASSERT_TRUE(sheet.has_loaded());
  ASSERT_FALSE(sheet.has_error()) << sheet.error_text().toStdString();
  // Drafts holds only Draft one and Chapters. Chapter one lies a level deeper and is not counted.
  EXPECT_EQ(sheet.note_count(), 1);
  EXPECT_EQ(sheet.subdirectory_count(), 1);
  std::vector<std::string> path;
  for (const auto& folder : sheet.parent_path()) path.push_back(folder.id);
  EXPECT_EQ(path, (std::vector<std::string>{root_id(), top.id, middle.id}));
}

TEST_F(DirectoryInfoProviderTest, TheNoteSheetShowsTheNotesLabelsFolderAndFile) {
  // Made here and not in SetUp, because the other tests expect Drafts to hold exactly one note.
  const models::Note note = made_note(middle.id, "Outline");
  auto tag = wait(state_->core().create_tag("urgent", std::nullopt, std::nullopt, std::nullopt));
  // This tag is never put on the note, so the single tag expected below shows that the sheet lists
  // the note's own tags and not all that exist.
  auto other_tag = wait(state_->core().create_tag("someday", std::nullopt, std::nullopt, std::nullopt));
  auto workspace = wait(state_->core().create_workspace("Home", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(tag && other_tag && workspace);
  ASSERT_TRUE(wait(state_->core().add_note_tag(note.id, tag->id)));
  ASSERT_TRUE(wait(state_->core().add_note_workspace(note.id, workspace->id)));
  ASSERT_TRUE(state_->settings_cache().device_id());
  // The file path is recorded per device, so the device id is checked before it is used. Asking
  // the core for the path spares the test from guessing how the file is named.
  auto recorded = wait(state_->core().get_note_path(*state_->settings_cache().device_id(), note.id));
  ASSERT_TRUE(recorded && recorded->has_value());

  NoteInfoController sheet(note, state_->note_details());
  wait(sheet.load_extras_task());
  ASSERT_FALSE(sheet.has_error()) << sheet.error_text().toStdString();
  ASSERT_EQ(sheet.tags().size(), 1U);
  EXPECT_EQ(sheet.tags().front().name, "urgent");
  ASSERT_EQ(sheet.workspaces().size(), 1U);
  EXPECT_EQ(sheet.workspaces().front().name, "Home");
  EXPECT_EQ(sheet.directory_name().toStdString(), "Drafts");
  EXPECT_EQ(sheet.local_path(), *recorded);
}

}  // namespace
}  // namespace mw::test
