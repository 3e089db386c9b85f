// The folder details sheet over the real application state and core in a
// temporary home: the counts hold only what lies directly in a folder, the
// folder lookup finds folders at every level, and the sheet's load shows
// the counts and the path from the root that the notebook has.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/sheets/files/directory_info_controller.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

using views::sheets::DirectoryInfoController;

class DirectoryInfoProviderTest : public StartedStateHome {
 protected:
  void SetUp() override {
    StartedStateHome::SetUp();
    if (HasFatalFailure()) return;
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
    return made ? *made : models::Directory{};
  }
  void made_note(const std::string& folder_id, const std::string& name) {
    auto made = wait(state_->create_note(folder_id, name, "# " + name + "\n"));
    EXPECT_TRUE(made) << made.error().description();
  }

  std::vector<std::string> note_names(const std::string& folder_id) {
    auto found = wait(provider().fetch_notes_in_directory(folder_id));
    EXPECT_TRUE(found) << found.error().description();
    std::vector<std::string> names;
    if (found) {
      for (const auto& note : *found) names.push_back(note.name);
    }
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
  state::DirectoryInfoDataProvider& provider() { return *state_; }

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
  EXPECT_TRUE(note_names(beside.id).empty());
  EXPECT_TRUE(folder_names(deepest.id).empty());
}

TEST_F(DirectoryInfoProviderTest, FindsFoldersAtEveryLevelAndNoneForAnUnknownId) {
  for (const models::Directory* folder : {&top, &middle, &deepest}) {
    SCOPED_TRACE(folder->name);
    auto found = wait(provider().fetch_directory(folder->id));
    ASSERT_TRUE(found) << found.error().description();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->name, folder->name);
    EXPECT_EQ((*found)->parent_id, folder->parent_id);
  }
  auto root = wait(provider().fetch_directory(root_id()));
  ASSERT_TRUE(root && root->has_value());
  EXPECT_TRUE((*root)->is_root());
  auto unknown = wait(provider().fetch_directory("no-such-folder"));
  ASSERT_TRUE(unknown) << unknown.error().description();
  EXPECT_FALSE(unknown->has_value());
}

TEST_F(DirectoryInfoProviderTest, TheSheetShowsTheNotebooksCountsAndPath) {
  DirectoryInfoController sheet(middle, provider(), {});
  wait(sheet.load_task());
  ASSERT_TRUE(sheet.has_loaded());
  ASSERT_FALSE(sheet.has_error()) << sheet.error_text().toStdString();
  EXPECT_EQ(sheet.note_count(), 1);
  EXPECT_EQ(sheet.subdirectory_count(), 1);
  std::vector<std::string> path;
  for (const auto& folder : sheet.parent_path()) path.push_back(folder.id);
  EXPECT_EQ(path, (std::vector<std::string>{root_id(), top.id, middle.id}));
}

}  // namespace
}  // namespace mw::test
