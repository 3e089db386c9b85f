#pragma once

// The vault import wizard: the vault scanned, its steps, and the selected
// files converted into the notes folder on a task of their own, whose
// outcome registers the files. Used by the main loop's thread only.

#include "tui/context/action.hpp"

namespace mw::tui {

class App;

class VaultImportActions {
 public:
  explicit VaultImportActions(App& app) : app_(app) {}
  // The App's own, for the handler table.
  [[nodiscard]] static VaultImportActions& of(App& app);

  void next_step();
  void previous_step();
  void scan_vault();
  // The selected files converted on a task of their own.
  void start_import();
  // An import's outcome: shown while the wizard is open, its files
  // registered either way.
  void apply_registration(const payload::ImportRegistration& outcome);

 private:
  App& app_;
};

}  // namespace mw::tui
