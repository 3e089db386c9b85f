// The missing-files sheet over paths in a temporary folder: Apply without a
// choice removes through the presenter and the row goes once it answers;
// Ignore only hides; a failed remove keeps the row with its sentence and
// the row stays busy while it runs; a path that came back is never taken
// out of its configuration; applied rows stay gone; the gallery's host
// makes real sample files and records what the sheet hands it.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/files/file_problems_gallery_host.hpp"
#include "desktop/views/sheets/files/orphaned_paths_controller.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test::orphaned_paths_sheet {
namespace {

namespace fs = std::filesystem;
using views::sheets::OrphanedPath;
using views::sheets::OrphanedPathAction;
using views::sheets::OrphanedPathsController;

// Drives the missing-files sheet over paths in a temporary folder, and then the gallery host that
// fills the same sheet with sample files. The fixture's presenter records each remove and leaves
// it waiting, so a test can look at a busy row before it answers or fails the call. Tests start an
// apply without awaiting it, then resume it through the waiting list and read the remaining rows.
// Whether a path exists is decided by the real file system, so tests that need a returned path
// create it on disk.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Makes the parent folders first, since opening a stream does not create them. The temporary
// stream closes at the end of its statement, so the file is complete when this returns.
void write_file(const fs::path& path, std::string_view text = "# Back\n") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A sheet over missing paths in a temporary folder, whose presenter
// records each remove and waits until the test answers it.
class OrphanedPathsTest : public ::testing::Test {
 protected:
  // The missing path is joined to the temporary folder, so nothing is there until a test creates
  // it. The configuration file is only named and never written by these tests; its folder is what
  // relative paths are resolved against.
  OrphanedPath entry(const std::string& id, const std::string& relative) const {
    return OrphanedPath{id, (dir_ / relative).string(), config_.string()};
  }

  std::unique_ptr<OrphanedPathsController> sheet_over(std::vector<OrphanedPath> entries, bool with_remove = true) {
    // Left empty when the test wants no remove, which the controller takes as a presenter that
    // offers none.
    OrphanedPathsController::RemoveAction remove;
    if (with_remove) {
      remove = [this](const OrphanedPath& removed) -> state::ProviderTask<void> {
        // The entry arrives by reference, so it is copied before the coroutine waits. Nothing
        // after the wait may rely on it.
        removes_.push_back(removed);
        co_return co_await remove_calls_.push();
      };
    }
    // Counts dismissals rather than setting a flag, so a second one would show.
    return std::make_unique<OrphanedPathsController>(std::move(entries), std::move(remove), [this] { ++dismissals_; });
  }

  static std::vector<std::string> ids(const std::vector<OrphanedPath>& entries) {
    std::vector<std::string> listed;
    for (const auto& listed_entry : entries) listed.push_back(listed_entry.id);
    return listed;
  }

  TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  fs::path config_ = dir_ / "marblewick.toml";
  PendingCalls<void> remove_calls_;
  std::vector<OrphanedPath> removes_;
  int dismissals_ = 0;
};

TEST_F(OrphanedPathsTest, ApplyWithoutAChoiceRemovesThroughThePresenterAndTheRowGoesOnceItAnswers) {
  const OrphanedPath first = entry("a", "Archive/old.md");
  auto sheet = sheet_over({first, entry("b", "Drafts/weekly.md")});
  ASSERT_EQ(sheet->rowCount(), 2);
  // Watches for changes to the list from before the press, so the single change expected later can
  // only come from the answer.
  QSignalSpy remaining(sheet.get(), &OrphanedPathsController::remainingChanged);

  (void)sheet->apply_task(QStringLiteral("a"));
  // Nobody awaits the task, yet it has already reached the presenter when apply_task returns.
  ASSERT_EQ(removes_.size(), 1U);
  EXPECT_EQ(removes_[0], first);
  // Still listed, and busy, until the presenter answers.
  EXPECT_EQ(ids(sheet->remaining()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(sheet->is_applying(QStringLiteral("a")));
  // The view reads the busy state through this role, so it must agree with the direct question
  // above.
  EXPECT_TRUE(sheet->data(sheet->index(0), OrphanedPathsController::IsApplyingRole).toBool());
  EXPECT_FALSE(sheet->is_applying(QStringLiteral("b")));

  // Resumes the waiting apply, which takes the row out before this line returns.
  remove_calls_.answer({});
  EXPECT_EQ(ids(sheet->remaining()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(remaining.count(), 1);
  EXPECT_TRUE(sheet->is_open());
  EXPECT_EQ(dismissals_, 0);
}

TEST_F(OrphanedPathsTest, IgnoreHidesTheRowWithoutTellingThePresenter) {
  auto sheet = sheet_over({entry("a", "a.md"), entry("b", "b.md")});
  // The arguments are the row and the position of the action among the titles. Row 1 is "b" and
  // action 1 is Ignore, while "a" keeps the default, remove.
  sheet->chooseAction(1, 1);
  EXPECT_EQ(sheet->selected_action(QStringLiteral("b")), OrphanedPathAction::ignore);
  EXPECT_EQ(sheet->selected_action(QStringLiteral("a")), OrphanedPathAction::remove);

  (void)sheet->apply_task(QStringLiteral("b"));
  EXPECT_TRUE(removes_.empty());
  // Nothing waits for an answer either, so the row is already gone when apply_task returns.
  EXPECT_EQ(remove_calls_.waiting(), 0U);
  EXPECT_EQ(ids(sheet->remaining()), (std::vector<std::string>{"a"}));
}

TEST_F(OrphanedPathsTest, TheLastChoiceCountsAndOtherRowsKeepTheirOwn) {
  auto sheet = sheet_over({entry("a", "a.md"), entry("b", "b.md")});
  sheet->choose_action(QStringLiteral("b"), OrphanedPathAction::ignore);
  sheet->choose_action(QStringLiteral("a"), OrphanedPathAction::ignore);
  sheet->choose_action(QStringLiteral("a"), OrphanedPathAction::remove);
  // The role gives the action as its position in the titles: 0 for "Remove from config" and 1 for
  // "Ignore". The last choice for "a" was remove, so its earlier ignore no longer counts.
  EXPECT_EQ(sheet->data(sheet->index(0), OrphanedPathsController::SelectedActionRole).toInt(), 0);
  EXPECT_EQ(sheet->data(sheet->index(1), OrphanedPathsController::SelectedActionRole).toInt(), 1);

  (void)sheet->apply_task(QStringLiteral("a"));
  ASSERT_EQ(removes_.size(), 1U);
  EXPECT_EQ(removes_[0].id, "a");
  remove_calls_.answer({});
  (void)sheet->apply_task(QStringLiteral("b"));
  // Still the one remove made for "a". Applying "b" hides it without a call, which leaves the list
  // empty.
  EXPECT_EQ(removes_.size(), 1U);
  EXPECT_TRUE(sheet->is_empty());
}

TEST_F(OrphanedPathsTest, TheLastRowLeavesTheCleanedUpStateAndDoneClosesOnce) {
  auto sheet = sheet_over({entry("a", "a.md")});
  EXPECT_FALSE(sheet->is_empty());
  (void)sheet->apply_task(QStringLiteral("a"));
  remove_calls_.answer({});
  EXPECT_TRUE(sheet->is_empty());
  EXPECT_EQ(sheet->rowCount(), 0);
  // Only Done closes it.
  EXPECT_TRUE(sheet->is_open());
  EXPECT_EQ(dismissals_, 0);

  QSignalSpy closed(sheet.get(), &OrphanedPathsController::isOpenChanged);
  sheet->dismiss();
  sheet->dismiss();
  EXPECT_FALSE(sheet->is_open());
  // The second dismiss finds the sheet closed, so neither the signal nor the callback comes again.
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(dismissals_, 1);
}

TEST_F(OrphanedPathsTest, AnEmptyListIsCleanedUpAtOnceAndDoneStillCloses) {
  auto sheet = sheet_over({});
  // No row was ever applied here, so being empty depends on what is left and not on work having
  // been done.
  EXPECT_TRUE(sheet->is_empty());
  sheet->dismiss();
  EXPECT_FALSE(sheet->is_open());
  EXPECT_EQ(dismissals_, 1);
}

TEST_F(OrphanedPathsTest, AFailedRemoveKeepsTheRowWithItsSentenceAndTheRowIsBusyWhileItRuns) {
  auto sheet = sheet_over({entry("a", "a.md")});
  (void)sheet->apply_task(QStringLiteral("a"));
  ASSERT_EQ(remove_calls_.waiting(), 1U);

  // While it runs: another Apply and another choice change nothing.
  (void)sheet->apply_task(QStringLiteral("a"));
  sheet->choose_action(QStringLiteral("a"), OrphanedPathAction::ignore);
  // The second apply made no call of its own. Were it let through, one row would have two removes
  // running and two answers to handle.
  EXPECT_EQ(removes_.size(), 1U);
  EXPECT_EQ(sheet->selected_action(QStringLiteral("a")), OrphanedPathAction::remove);

  const models::MarblewickError refused{models::MarblewickErrorKind::permissionDenied, "marblewick.toml is read-only"};
  // Ends the waiting remove with an error. The row must then be free again, or it could not be
  // retried.
  remove_calls_.fail(refused);
  ASSERT_EQ(sheet->rowCount(), 1);
  EXPECT_FALSE(sheet->is_applying(QStringLiteral("a")));
  const QString sentence = QString::fromUtf8(kit::UserFriendlyError::message(refused));
  EXPECT_EQ(sheet->message(QStringLiteral("a")), sentence);
  EXPECT_EQ(sheet->data(sheet->index(0), OrphanedPathsController::MessageRole).toString(), sentence);
  // The error's own text, with its file name, is not what the row says.
  EXPECT_FALSE(sheet->message(QStringLiteral("a")).contains(QStringLiteral("marblewick.toml")));

  // A second try that works removes it.
  (void)sheet->apply_task(QStringLiteral("a"));
  EXPECT_EQ(removes_.size(), 2U);
  // The old sentence goes when the new try starts, before the presenter has answered.
  EXPECT_TRUE(sheet->message(QStringLiteral("a")).isEmpty());
  remove_calls_.answer({});
  EXPECT_TRUE(sheet->is_empty());
}

TEST_F(OrphanedPathsTest, APathThatIsThereAgainStaysTrackedAndItsRowSaysSo) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> bring_back;
  };
  const std::vector<Case> cases{
      {"a file", [](const fs::path& at) { write_file(at); }},
      {"a folder", [](const fs::path& at) { fs::create_directories(at); }},
      // The configuration still reaches it, whatever it points at.
      {"a dangling link",
       [](const fs::path& at) {
         fs::create_directories(at.parent_path());
         // The link's target is never created. A check that follows links would call this path
         // missing, although the link itself is there.
         fs::create_symlink(at.parent_path() / "nowhere.md", at);
       }},
  };
  for (const auto& [what, bring_back] : cases) {
    SCOPED_TRACE(what);
    // Each round gets its own path, such as "back/a file.md", because all rounds share one folder
    // and what an earlier round made stays there.
    const std::string relative = std::string("back/") + what + ".md";
    auto sheet = sheet_over({entry("a", relative), entry("b", "still-missing.md")});
    // The path comes back only after the sheet was built, so the sheet has to look again when
    // Apply is pressed.
    bring_back(dir_ / relative);

    (void)sheet->apply_task(QStringLiteral("a"));
    // The default choice is remove, yet the presenter is not called, because the path is found
    // again first.
    EXPECT_TRUE(removes_.empty());
    EXPECT_EQ(ids(sheet->remaining()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(sheet->message(QStringLiteral("a")), QString::fromUtf8(OrphanedPathsController::exists_again_message));
    EXPECT_FALSE(sheet->is_applying(QStringLiteral("a")));
    // The other row is untouched, and Ignore still takes the kept one away.
    EXPECT_TRUE(sheet->message(QStringLiteral("b")).isEmpty());
    sheet->choose_action(QStringLiteral("a"), OrphanedPathAction::ignore);
    // The sentence belonged to the refused remove, so making another choice clears it.
    EXPECT_TRUE(sheet->message(QStringLiteral("a")).isEmpty());
    (void)sheet->apply_task(QStringLiteral("a"));
    EXPECT_TRUE(removes_.empty());
    EXPECT_EQ(ids(sheet->remaining()), (std::vector<std::string>{"b"}));
  }
}

TEST_F(OrphanedPathsTest, ARelativePathIsLookedForBesideItsConfigurationFile) {
  // The configuration file lies directly in the temporary folder, so "notes/kept.md" means this
  // file. Resolved against the working directory instead, it would not be found.
  write_file(dir_ / "notes" / "kept.md");
  auto sheet = sheet_over({OrphanedPath{"kept", "notes/kept.md", config_.string()},
                           OrphanedPath{"gone", "notes/gone.md", config_.string()}});
  (void)sheet->apply_task(QStringLiteral("kept"));
  EXPECT_EQ(sheet->message(QStringLiteral("kept")), QString::fromUtf8(OrphanedPathsController::exists_again_message));
  (void)sheet->apply_task(QStringLiteral("gone"));
  ASSERT_EQ(removes_.size(), 1U);
  // The presenter gets the path as the entry spells it, not the resolved one used for the check.
  EXPECT_EQ(removes_[0].path, "notes/gone.md");
  remove_calls_.answer({});
  EXPECT_EQ(ids(sheet->remaining()), (std::vector<std::string>{"kept"}));
}

TEST_F(OrphanedPathsTest, WithoutARemoveApplyOnlyHides) {
  auto sheet = sheet_over({entry("a", "a.md")}, false);
  (void)sheet->apply_task(QStringLiteral("a"));
  // The choice is still remove, but with no presenter to wait for the row goes at once, without an
  // answer.
  EXPECT_TRUE(sheet->is_empty());
}

TEST_F(OrphanedPathsTest, AppliedEntriesStayHiddenWhenThePresenterHandsInANewList) {
  auto sheet = sheet_over({entry("a", "a.md"), entry("b", "b.md")});
  sheet->choose_action(QStringLiteral("a"), OrphanedPathAction::ignore);
  (void)sheet->apply_task(QStringLiteral("a"));
  sheet->choose_action(QStringLiteral("b"), OrphanedPathAction::ignore);

  // The new list names "a" again, which was already applied and stays hidden. "b" was only chosen
  // and not applied, so it is still listed, and "c" is new.
  sheet->set_orphaned_paths({entry("a", "a.md"), entry("b", "b.md"), entry("c", "c.md")});
  EXPECT_EQ(ids(sheet->remaining()), (std::vector<std::string>{"b", "c"}));
  // Choices made before stay with their entries.
  EXPECT_EQ(sheet->selected_action(QStringLiteral("b")), OrphanedPathAction::ignore);
}

TEST(OrphanedPathActionTest, OnlyTheExactTextsGiveAnAction) {
  const std::vector<std::pair<std::string_view, std::optional<OrphanedPathAction>>> cases{
      {"Remove from config", OrphanedPathAction::remove},
      {"Ignore", OrphanedPathAction::ignore},
      {"remove from config", std::nullopt},
      {"IGNORE", std::nullopt},
      {"Remove from config ", std::nullopt},
      {"", std::nullopt},
      {"remove", std::nullopt},
  };
  for (const auto& [raw, action] : cases) {
    EXPECT_EQ(views::sheets::orphaned_path_action_from(raw), action) << raw;
  }
  // The titles are the same texts that read back as actions, and their order fixes the positions
  // that chooseAction takes and the role returns.
  EXPECT_EQ(OrphanedPathsController::action_titles(),
            (QStringList{QStringLiteral("Remove from config"), QStringLiteral("Ignore")}));
}

// The gallery's presenter: real sample files, one of which comes back.
TEST(FileProblemsGalleryHostTest, ItsSampleIsRealAndItRecordsEachCallAndFailsWhenAsked) {
  views::sheets::FileProblemsGalleryHost host;
  const auto sample = host.sample_orphaned_paths();
  // Two entries are the least this test can work with: one is made again and another is removed.
  ASSERT_GE(sample.size(), 2U);
  for (const auto& orphan : sample) {
    // Asks about the path itself without following links, so even a dangling link there would
    // count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(orphan.path))) << orphan.path;
    EXPECT_TRUE(fs::is_regular_file(orphan.config_file)) << orphan.config_file;
    EXPECT_TRUE(orphan.path.starts_with(host.folder().toStdString()));
  }
  auto* sheet = qobject_cast<OrphanedPathsController*>(host.orphaned_paths_sheet());
  // The cast gives null for an object of another type, so this check comes before the sheet is
  // used.
  ASSERT_NE(sheet, nullptr);

  // The file made again is kept, and nobody is told.
  ASSERT_TRUE(host.recreateFile());
  EXPECT_TRUE(host.recreated());
  // The host names its returning file only by path, while the sheet is driven by ids, so the entry
  // is looked up here.
  const auto back = std::find_if(sample.begin(), sample.end(),
                                 [&](const OrphanedPath& orphan) { return q(orphan.path) == host.recreatable_path(); });
  ASSERT_NE(back, sample.end());
  (void)sheet->apply_task(q(back->id));
  EXPECT_EQ(sheet->message(q(back->id)), QString::fromUtf8(OrphanedPathsController::exists_again_message));
  EXPECT_TRUE(host.calls().isEmpty());

  // A failing presenter keeps the row; a working one lets it go.
  const OrphanedPath& missing = sample.front() == *back ? sample[1] : sample.front();
  host.set_fail_calls(true);
  (void)sheet->apply_task(q(missing.id));
  EXPECT_EQ(host.calls(), QStringList{QStringLiteral("onRemove ") + q(missing.path)});
  EXPECT_FALSE(sheet->message(q(missing.id)).isEmpty());
  // Nothing has left yet: the returned file's row was kept, and so was the one whose remove
  // failed.
  EXPECT_EQ(sheet->remaining_count(), static_cast<int>(sample.size()));
  host.set_fail_calls(false);
  (void)sheet->apply_task(q(missing.id));
  EXPECT_EQ(sheet->remaining_count(), static_cast<int>(sample.size()) - 1);

  sheet->dismiss();
  EXPECT_EQ(host.calls().last(), QStringLiteral("onDismiss Missing Files Detected"));
  // The three calls are the failed remove, the remove that worked and the dismiss. Applying the
  // returned file added none.
  EXPECT_EQ(host.calls().size(), 3);
}

TEST(FileProblemsGalleryHostTest, ItsFolderGoesWithIt) {
  // Declared outside the block so that the path can still be checked after the host is destroyed.
  fs::path folder;
  {
    views::sheets::FileProblemsGalleryHost host;
    folder = host.folder().toStdString();
    EXPECT_TRUE(fs::is_directory(folder));
  }
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace mw::test::orphaned_paths_sheet
