#pragma once

// The menu's own commands: creating notes and folders, the discovery and
// import windows, Refresh, the two focus commands and Settings. Each
// starts its work and returns; the outcome shows in the application state.

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

#include "desktop/app/app_signals.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::shell {

class MenuCommands final : public QObject {
  Q_OBJECT
  // Refresh needs the notebook open; Save an open note read whole.
  Q_PROPERTY(bool canRefresh READ can_refresh NOTIFY canRefreshChanged)
  Q_PROPERTY(bool canSave READ can_save NOTIFY canSaveChanged)

 public:
  // `windows` may be null where no window can open (a test without views).
  MenuCommands(state::AppState& state, AppSignals& announcements, WindowRegistry* windows, QObject* parent = nullptr);

  [[nodiscard]] bool can_refresh() const { return state_.is_initialized(); }
  [[nodiscard]] bool can_save() const { return state_.can_save(); }

  Q_INVOKABLE void newNote();
  Q_INVOKABLE void newFolder();
  Q_INVOKABLE void discoverFiles();
  Q_INVOKABLE void importFromObsidian();
  // A window of the Window menu; Tags and Workspaces take the open note,
  // as its own menu's items do, and Version History waits for the open
  // edits to be written.
  Q_INVOKABLE void openWindow(const QString& id);
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void focusEditor();
  Q_INVOKABLE void focusSidebar();
  Q_INVOKABLE void showSettings();

  // The work of New Note, New Folder and Refresh, to await.
  QCoro::Task<void> create_note();
  QCoro::Task<void> create_folder();
  QCoro::Task<void> refresh_all();

 signals:
  void canRefreshChanged();
  void canSaveChanged();

 private:
  state::AppState& state_;
  AppSignals& signals_;
  WindowRegistry* windows_;
  // Ctrl+N presses so far, and how many of their notes are made: each is
  // made after the one before, so the later is the one shown.
  int new_notes_asked_ = 0;
  int new_notes_made_ = 0;
  // The note the last of them opened, and the presses made before it did.
  std::optional<std::string> new_note_opened_;
  int asked_before_opened_ = 0;
};

// The tree, workspaces and mirrors read again, then every enabled mirror
// synced; the menu and the tray refresh alike, and report nothing.
QCoro::Task<void> refresh_notebook(state::AppState& state);

}  // namespace mw::shell
