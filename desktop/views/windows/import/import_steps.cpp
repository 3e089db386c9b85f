/*
 * Maps each wizard step to its texts and button rules, with no state of its own: the caller passes
 * in the step and the conditions.
 */
#include "desktop/views/windows/import/import_steps.hpp"

namespace mw::views::import {

// The views point at string literals, so they stay valid for the whole run.
StepTexts step_texts(ImportStep step) noexcept {
  switch (step) {
    case ImportStep::selectVault:
      return {"Select Obsidian Vault", "Choose the vault folder to import from", "Cancel", "Next"};
    case ImportStep::selectFiles:
      return {"Select Files", "Choose which files to import", "Back", "Next"};
    case ImportStep::selectTrackingMethod:
      return {"Tracking Method", "How metadata will be stored in your files", "Back", "Next"};
    case ImportStep::configureOptions:
      return {"Import Options", "Configure how files will be processed", "Back", "Import"};
    case ImportStep::importing:
      return {"Importing", "Please wait while your notes are imported", "Back", "Importing..."};
    case ImportStep::results:
      return {"Import Complete", "Your notes have been imported", "Back", "Done"};
  }
  // Reached only for a value outside the enum, and gives four empty texts.
  return {};
}

bool can_go_next(ImportStep step, const StepConditions& conditions) noexcept {
  switch (step) {
    case ImportStep::selectVault:
      // Both must hold: a valid vault whose scan still runs gives false, as do three selected
      // files while busy in the next step.
      return conditions.vault_valid && !conditions.busy;
    case ImportStep::selectFiles:
      return conditions.selected_count > 0 && !conditions.busy;
    case ImportStep::selectTrackingMethod:
    case ImportStep::configureOptions:
    case ImportStep::results:
      return true;
    case ImportStep::importing:
      // Neither button works during the import, as can_go_back refuses this step too.
      return false;
  }
  return false;
}

bool can_go_back(ImportStep step) noexcept { return step != ImportStep::importing && step != ImportStep::results; }

}  // namespace mw::views::import
