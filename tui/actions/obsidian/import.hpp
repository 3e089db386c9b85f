#pragma once

// The vault import wizard: the vault scanned, its steps, and the selected
// files converted into the notes folder on a task of their own, whose
// outcome registers the files. Used by the main loop's thread only.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tui/app/services.hpp"
#include "tui/context/action.hpp"
#include "tui/context/dialogs.hpp"

namespace mw::platform {
class Clock;
struct UserPaths;
}  // namespace mw::platform

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
class BackgroundTasks;
class DirectoryActions;
struct BackgroundQueues;

class VaultImportActions {
 public:
  // `dialog` is this concern's own part of the Context; the copies go to
  // `notes_directory` (the setting; empty: the default folder under
  // `paths`); the import runs among `tasks` and answers through `queues`;
  // what it registers reloads the tree through `directories`.
  VaultImportActions(std::optional<ObsidianImportContext>& dialog, const std::string& notes_directory,
                     const platform::UserPaths& paths, const platform::Clock& clock, store::Marblewick& store,
                     NotebookSteps& steps, BackgroundTasks& tasks, const std::shared_ptr<BackgroundQueues>& queues,
                     Peer<DirectoryActions> directories)
      : dialog_(dialog),
        notes_directory_(notes_directory),
        paths_(paths),
        clock_(clock),
        store_(store),
        steps_(steps),
        tasks_(tasks),
        queues_(queues),
        directories_(std::move(directories)) {}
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
  std::optional<ObsidianImportContext>& dialog_;
  const std::string& notes_directory_;
  const platform::UserPaths& paths_;
  const platform::Clock& clock_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  BackgroundTasks& tasks_;
  std::shared_ptr<BackgroundQueues> queues_;
  Peer<DirectoryActions> directories_;
};

}  // namespace mw::tui
