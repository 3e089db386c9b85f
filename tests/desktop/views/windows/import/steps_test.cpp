// The wizard's steps: what each says, and when its two buttons may be
// pressed.

#include <gtest/gtest.h>

#include <string_view>

#include "desktop/views/windows/import/import_steps.hpp"

namespace mw::views::import {
namespace {

// Readiness is tested under one favourable set of conditions, so a false in the last column means
// the step itself blocks the button. That is the case only for importing, which also bars going
// back; results bars going back but still allows Done.
TEST(ImportSteps, EachStepsTextsAndButtons) {
  struct Row {
    ImportStep step;
    std::string_view title;
    std::string_view left;
    std::string_view right;
    bool back;
    bool next_when_ready;  // vault valid, nothing running, one file ticked
  };
  const Row table[] = {
      {ImportStep::selectVault, "Select Obsidian Vault", "Cancel", "Next", true, true},
      {ImportStep::selectFiles, "Select Files", "Back", "Next", true, true},
      {ImportStep::selectTrackingMethod, "Tracking Method", "Back", "Next", true, true},
      {ImportStep::configureOptions, "Import Options", "Back", "Import", true, true},
      {ImportStep::importing, "Importing", "Back", "Importing...", false, false},
      {ImportStep::results, "Import Complete", "Back", "Done", false, true},
  };
  // The title serves as the trace because it differs in every row and so names the failing one.
  for (const Row& row : table) {
    SCOPED_TRACE(row.title);
    const StepTexts texts = step_texts(row.step);
    EXPECT_EQ(texts.title, row.title);
    EXPECT_FALSE(texts.subtitle.empty());
    EXPECT_EQ(texts.left_label, row.left);
    EXPECT_EQ(texts.right_label, row.right);
    EXPECT_EQ(can_go_back(row.step), row.back);
    EXPECT_EQ(can_go_next(row.step, {.vault_valid = true, .busy = false, .selected_count = 1}), row.next_when_ready);
  }
}

// Each row isolates one condition. Three ticked files do not make up for an invalid vault, and
// being busy blocks a step that would otherwise be ready. A count of zero matters only on
// selectFiles: the same zero passes on selectVault. The later steps ignore both the vault and the
// count, since they are reached only after those were checked.
TEST(ImportSteps, NextWaitsForAValidVaultAndATickedFile) {
  struct Row {
    ImportStep step;
    StepConditions conditions;
    bool next;
  };
  const Row table[] = {
      {ImportStep::selectVault, {.vault_valid = false, .busy = false, .selected_count = 3}, false},
      {ImportStep::selectVault, {.vault_valid = true, .busy = true, .selected_count = 0}, false},
      {ImportStep::selectVault, {.vault_valid = true, .busy = false, .selected_count = 0}, true},
      {ImportStep::selectFiles, {.vault_valid = true, .busy = false, .selected_count = 0}, false},
      {ImportStep::selectFiles, {.vault_valid = true, .busy = true, .selected_count = 2}, false},
      {ImportStep::selectTrackingMethod, {.vault_valid = false, .busy = false, .selected_count = 0}, true},
      {ImportStep::configureOptions, {.vault_valid = false, .busy = false, .selected_count = 0}, true},
      {ImportStep::results, {.vault_valid = false, .busy = false, .selected_count = 0}, true},
  };
  for (const Row& row : table) {
    // The trace gives the step's number, not the row's, so rows sharing a step, such as the three
    // for selectVault, have to be told apart by their conditions.
    SCOPED_TRACE(static_cast<int>(row.step));
    EXPECT_EQ(can_go_next(row.step, row.conditions), row.next);
  }
}

}  // namespace
}  // namespace mw::views::import
