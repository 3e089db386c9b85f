// The wizard's model over a scripted core: the walk through the steps, the
// vault check and scan kept off the GUI thread, the question asked before
// the vault's own files are rewritten, and what a failed import or a failed
// tree reload leaves on screen.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/windows/import/obsidian_import_model.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/desktop/views/windows/import/scripted_import_core.hpp"

namespace mw::views::import {
namespace {

using mw::test::wait;
using test::ScriptedImportCore;

// The absolute path is what the model ticks and hands to the core, while the relative one is what
// it shows. The tracked flag decides whether the scan leaves the file unticked.
ffi::FfiObsidianFile vault_file(std::string relative, bool tracked = false) {
  return {.path = "/vault/" + relative,
          .relative_path = relative,
          .size_bytes = 2048,
          .preview = "",
          .wiki_link_count = 0,
          .embed_count = 0,
          .has_comments = false,
          .has_callouts = false,
          .has_marblewick_meta = tracked};
}

ffi::FfiError core_error(std::string message) { return {ffi::FfiErrorKind::IoError, std::move(message)}; }

// The test and the model share one scripted core, so an answer changed in the middle of a test
// takes effect at the model's next call. core_ is declared before model_ because model_'s
// initializer copies the pointer.
class ImportWizard : public ::testing::Test {
 protected:
  // The model is already built when this body runs, so these answers count only because it asks
  // the core nothing while being constructed.
  ImportWizard() {
    core_->vault_answer = ffi::FfiVaultInfo{.path = "", .is_valid = true, .file_count = 12, .folder_count = 3};
    core_->scan_answer = std::vector<ffi::FfiObsidianFile>{vault_file("Welcome.md"), vault_file("Done.md", true),
                                                           vault_file("b/Plan.md")};
    // One file with two warnings, as the core counts them: files warned, and
    // each warning listed.
    core_->import_answer = ffi::FfiImportResult{
        .success_count = 2,
        .warning_count = 1,
        .warnings = {{.file_path = "/vault/Welcome.md", .message = "Broken link: [[Gone]]"},
                     {.file_path = "/vault/Welcome.md", .message = "Broken embed: ![[gone.png]]"}},
        .links_converted = 3};
  }

  // Through the vault and file steps to the options.
  void walk_to_options() {
    // The vault has to be chosen first, as next() does not leave the first step without a valid
    // one. The first next() also runs the scan, which ticks two of the three files and so lets the
    // second one pass. A failed ASSERT here returns from this helper only, not from the calling
    // test.
    wait(model_.choose_vault("/vault"));
    wait(model_.next());
    wait(model_.next());
    wait(model_.next());
    ASSERT_EQ(model_.step(), ImportStep::configureOptions);
  }

  std::shared_ptr<ScriptedImportCore> core_ = std::make_shared<ScriptedImportCore>();
  int closed_ = 0;
  ObsidianImportModel model_{{.core = core_, .picker = nullptr, .on_close = [this] { ++closed_; }}};
};

TEST_F(ImportWizard, StartsOnTheVaultWithInPlaceOffAndWaitsForAValidVault) {
  EXPECT_EQ(model_.step(), ImportStep::selectVault);
  EXPECT_FALSE(model_.in_place()) << "the vault is left untouched unless asked";
  EXPECT_TRUE(model_.convert_wiki_links());
  EXPECT_TRUE(model_.preserve_structure());
  EXPECT_EQ(model_.tracking_method(), discovery::TrackingMethod::frontmatter);
  EXPECT_FALSE(model_.can_proceed());

  // An invalid vault without a reason gets the general text; the next answer carries a reason,
  // which is then shown word for word.
  core_->vault_answer = ffi::FfiVaultInfo{.path = "", .is_valid = false, .error = std::nullopt};
  wait(model_.choose_vault("/nowhere"));
  EXPECT_EQ(model_.vault_status_text(), "Invalid vault");
  EXPECT_FALSE(model_.can_proceed());
  core_->vault_answer =
      ffi::FfiVaultInfo{.path = "", .is_valid = false, .error = "No .obsidian folder found - not an Obsidian vault"};
  wait(model_.choose_vault("/plain"));
  EXPECT_EQ(model_.vault_status_text(), "No .obsidian folder found - not an Obsidian vault");
  EXPECT_FALSE(model_.can_proceed());
  EXPECT_FALSE(model_.has_error()) << "a folder that is no vault is no failure";

  core_->vault_answer = ffi::FfiVaultInfo{.path = "", .is_valid = true, .file_count = 12, .folder_count = 3};
  wait(model_.choose_vault("/vault"));
  EXPECT_EQ(model_.vault_path(), "/vault");
  EXPECT_EQ(model_.vault_status_text(), "12 files in 3 folders");
  EXPECT_TRUE(model_.can_proceed());

  // Here the call itself fails, unlike the invalid answers above. That raises an error message and
  // leaves vault_valid() from the previous check, so a passing failure does not undo a good
  // choice.
  core_->vault_answer = std::unexpected(bridge::CallError(core_error("disk gone")));
  wait(model_.choose_vault("/vault"));
  EXPECT_TRUE(model_.error_message().startsWith("Failed to validate vault: ")) << model_.error_message().toStdString();
  EXPECT_TRUE(model_.vault_valid()) << "the last check stays";
  model_.dismissError();
  EXPECT_FALSE(model_.has_error());

  model_.goBack();
  EXPECT_EQ(closed_, 1) << "Cancel on the first step closes the window";
}

TEST_F(ImportWizard, TheScanTicksOnlyTheFilesNotTrackedYet) {
  wait(model_.choose_vault("/vault"));
  wait(model_.next());
  ASSERT_EQ(model_.step(), ImportStep::selectFiles);
  EXPECT_EQ(model_.file_count(), 3);
  // Done.md is missing because its tracked flag is set. Ticks are held as absolute paths, the form
  // the core takes for an import.
  EXPECT_EQ(model_.list().selected(), (std::set<std::string>{"/vault/Welcome.md", "/vault/b/Plan.md"}));
  EXPECT_EQ(model_.selection_text(), "2 of 3 selected");
  EXPECT_EQ(model_.select_all_label(), "Select All");
  // Row 1 is Done.md, as the list keeps the order of the scan answer. Its 2048 bytes divided by
  // 1024 give the "2 KB" below.
  const QModelIndex tracked = model_.list().index(1);
  EXPECT_TRUE(model_.list().data(tracked, ObsidianFileList::AlreadyTrackedRole).toBool());
  EXPECT_EQ(model_.list().data(tracked, ObsidianFileList::SizeTextRole).toString(), "2 KB");

  // From a partial selection the first toggle ticks everything, the tracked file included. Only
  // from a full selection does the toggle clear it.
  model_.toggleSelectAll();
  EXPECT_EQ(model_.selection_text(), "3 of 3 selected");
  EXPECT_EQ(model_.select_all_label(), "Deselect All");
  model_.toggleSelectAll();
  EXPECT_EQ(model_.selected_count(), 0);
  EXPECT_FALSE(model_.can_proceed()) << "nothing ticked";
  model_.toggleSelection(2);
  EXPECT_TRUE(model_.can_proceed());

  // Back and forward scans again, with the untracked files ticked anew.
  model_.goBack();
  wait(model_.next());
  EXPECT_EQ(model_.selected_count(), 2);

  // The step back is needed because the scan runs on entering the file step. The failed scan must
  // not empty the list filled by the earlier one.
  core_->scan_answer = std::unexpected(bridge::CallError(core_error("unreadable")));
  model_.goBack();
  wait(model_.next());
  EXPECT_TRUE(model_.error_message().startsWith("Failed to scan vault: "));
  EXPECT_EQ(model_.file_count(), 3) << "the list keeps what it had";
}

TEST_F(ImportWizard, TheCheckAndTheScanRunOffTheGuiThread) {
  // The gate has to be closed before the call starts, because block() reads the gate's state once,
  // on entry.
  core_->close_gate();
  auto checking = model_.choose_vault("/vault");
  // If the check ran on the GUI thread, block() would return without making entered() ready, and
  // this would fail after ten seconds instead of hanging.
  ASSERT_EQ(core_->entered().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The check waits on its worker while this, the GUI thread, goes on.
  EXPECT_TRUE(model_.is_validating());
  EXPECT_FALSE(model_.can_proceed());
  // Opened before the wait below, since the worker, and with it the task, cannot finish while the
  // gate is closed.
  core_->open_gate();
  wait(std::move(checking));
  EXPECT_FALSE(model_.is_validating());
  EXPECT_TRUE(model_.vault_valid());

  // close_gate() makes fresh promises, so entered() now reports the scan and not the check that
  // already passed.
  core_->close_gate();
  auto scanning = model_.next();
  ASSERT_EQ(core_->entered().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(model_.is_scanning());
  // The step changes before the scan ends, so the file page is already showing while its list is
  // still being filled.
  EXPECT_EQ(model_.step(), ImportStep::selectFiles);
  EXPECT_FALSE(model_.can_proceed()) << "the ticks are not known yet";
  core_->open_gate();
  wait(std::move(scanning));
  EXPECT_FALSE(model_.is_scanning());
  EXPECT_EQ(model_.file_count(), 3);

  // One check and one scan. Imports and reloads do not pass through block() and would not be
  // counted.
  EXPECT_EQ(core_->blocking_calls, 2);
  EXPECT_FALSE(core_->blocked_on_gui_thread);
}

TEST_F(ImportWizard, InPlaceAsksFirstListingTheFilesItRewrites) {
  walk_to_options();
  model_.set_in_place(true);
  // Number 1 reaches the core as HtmlComment, as checked on the recorded call below; the default
  // would arrive as Frontmatter.
  model_.set_tracking_method_number(1);
  // This next() finishes with the question raised and the step unchanged. The import starts only
  // from confirm_in_place().
  wait(model_.next());
  EXPECT_TRUE(model_.confirming_in_place());
  EXPECT_EQ(model_.in_place_files(), (QStringList{"Welcome.md", "b/Plan.md"}));
  EXPECT_EQ(model_.step(), ImportStep::configureOptions);
  EXPECT_TRUE(core_->imports.empty()) << "nothing is written before the answer";

  model_.cancelInPlace();
  EXPECT_FALSE(model_.confirming_in_place());
  EXPECT_EQ(model_.step(), ImportStep::configureOptions);
  EXPECT_TRUE(core_->imports.empty());

  // Cancelling withdrew the question, so next() has to raise it again before it can be confirmed.
  wait(model_.next());
  wait(model_.confirm_in_place());
  ASSERT_EQ(core_->imports.size(), 1U);
  const test::ImportCall& call = core_->imports.front();
  EXPECT_EQ(call.vault_path, "/vault");
  // The core gets absolute paths, although the question listed the same two files by their
  // relative ones.
  EXPECT_EQ(call.files, (std::vector<std::string>{"/vault/Welcome.md", "/vault/b/Plan.md"}));
  EXPECT_TRUE(call.options.in_place);
  EXPECT_EQ(call.options.tracking_method, ffi::FfiInjectionMethod::HtmlComment);
  EXPECT_EQ(model_.step(), ImportStep::results);
}

TEST_F(ImportWizard, OffInPlaceImportsAtOnceAndShowsTheResults) {
  walk_to_options();
  wait(model_.next());
  EXPECT_FALSE(model_.confirming_in_place());
  ASSERT_EQ(core_->imports.size(), 1U);
  EXPECT_FALSE(core_->imports.front().options.in_place);
  EXPECT_EQ(core_->imports.front().options.tracking_method, ffi::FfiInjectionMethod::Frontmatter);
  EXPECT_EQ(model_.step(), ImportStep::results);
  EXPECT_EQ(model_.success_text(), "2 files imported");
  // The scripted result has a warning_count of 1 but two entries in warnings, so this text must
  // come from the list's length.
  EXPECT_EQ(model_.warnings_text(), "2 warnings") << "as many as the list shows";
  EXPECT_EQ(model_.failed_text(), "");
  EXPECT_EQ(model_.conversion_text(), "3 links, 0 embeds converted");
  // The result carries no list of imported files. The model shows the ticked files less those
  // named in errors, here two less none.
  EXPECT_EQ(model_.imported_files(), (QStringList{"Welcome.md", "b/Plan.md"}));
  EXPECT_EQ(core_->reloads, 1);
  EXPECT_TRUE(model_.reload_warning().isEmpty());

  EXPECT_FALSE(model_.can_go_back_now());
  // goBack() has to hold to the rule itself, not rely on a disabled button: stepping back here
  // would lead to an import that has already run.
  model_.goBack();
  EXPECT_EQ(model_.step(), ImportStep::results) << "Back is off on the results";
  wait(model_.next());
  EXPECT_EQ(closed_, 1) << "Done closes the window";
}

TEST_F(ImportWizard, AFailedReloadAfterASuccessfulImportStaysOnTheResults) {
  // Can be set before the walk, since the tree is reloaded only after an import succeeds.
  core_->reload_answer = std::unexpected(bridge::CallError(core_error("tree unreadable")));
  walk_to_options();
  wait(model_.next());
  EXPECT_EQ(model_.step(), ImportStep::results);
  EXPECT_EQ(model_.success_text(), "2 files imported");
  EXPECT_TRUE(model_.reload_warning().startsWith("Your notes were imported, but the note tree could not be reloaded: "))
      << model_.reload_warning().toStdString();
  EXPECT_FALSE(model_.has_error()) << "the import did not fail";
  EXPECT_FALSE(model_.can_go_back_now());
}

TEST_F(ImportWizard, AFailedImportGoesBackToTheOptionsWithEveryChoiceKept) {
  core_->import_answer = std::unexpected(bridge::CallError(core_error("no notebook")));
  walk_to_options();
  // Changed from its default of true, so that a wizard reset by the failure would be noticed.
  model_.set_convert_wiki_links(false);
  wait(model_.next());
  EXPECT_EQ(model_.step(), ImportStep::configureOptions);
  EXPECT_TRUE(model_.error_message().startsWith("Import failed: ")) << model_.error_message().toStdString();
  EXPECT_FALSE(model_.convert_wiki_links());
  EXPECT_EQ(model_.selected_count(), 2);
  EXPECT_FALSE(model_.has_result());
  EXPECT_EQ(core_->reloads, 0);

  // Two files are still ticked and the error names b/Plan.md, which leaves Welcome.md as the only
  // imported one. The error is matched by absolute path and shown with it, while imported files
  // are shown by their relative paths.
  core_->import_answer = ffi::FfiImportResult{
      .success_count = 1, .errors = {{.file_path = "/vault/b/Plan.md", .message = "File already exists: x"}}};
  wait(model_.next());
  EXPECT_EQ(core_->imports.size(), 2U) << "Import again runs a new import";
  EXPECT_EQ(model_.failed_text(), "1 failed");
  EXPECT_EQ(model_.imported_files(), (QStringList{"Welcome.md"}));
  EXPECT_EQ(model_.failed_files(), (QStringList{"/vault/b/Plan.md: File already exists: x"}));
}

// Uses its own model on the heap, because the fixture's model_ cannot be destroyed in the middle
// of a test.
TEST_F(ImportWizard, AnImportWhoseWindowWentStillReloadsTheTree) {
  core_->hold_imports();
  auto wizard =
      std::make_unique<ObsidianImportModel>(ImportWizardOptions{.core = core_, .picker = nullptr, .on_close = {}});
  wait(wizard->choose_vault("/vault"));
  wait(wizard->next());
  wait(wizard->next());
  wait(wizard->next());
  // The scripted core records the call before it waits on the hold, so the import counts as made
  // while its task is still suspended.
  auto importing = wizard->next();
  ASSERT_EQ(wizard->step(), ImportStep::importing);
  ASSERT_EQ(core_->imports.size(), 1U);
  // The order matters: the model goes while the import is suspended, and only then is the import
  // released. Whatever runs after the import, the reload included, must therefore not touch the
  // model. The task itself lives on in importing.
  wizard.reset();
  core_->release_imports();
  wait(std::move(importing));
  EXPECT_EQ(core_->reloads, 1) << "the imported notes reach the tree";
}

}  // namespace
}  // namespace mw::views::import
