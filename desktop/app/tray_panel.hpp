#pragma once

// The tray's panel: whether the notebook is ready, the three notes changed
// last, the mirrors, the ping and dictation switches, and the ways back to
// the main window, a reload and Quit.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

#include "desktop/app/app_signals.hpp"
#include "desktop/app/flag_preference.hpp"
#include "desktop/app/state_view.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/task_handle.hpp"

class QSettings;

namespace mw::services {
class DictationSettingsStore;
}

namespace mw::shell {

class WindowRegistry;

// Where the panel's dictation switch reads and writes the dictation
// settings' `enabled`.
struct DictationSwitch {
  std::function<std::optional<bool>()> load;
  // What was stored before; none when the settings could not be saved.
  std::function<std::optional<bool>(bool enabled)> save;
  // Whether a save announces its own change (dictationSettingsDidChange);
  // else the panel announces it.
  bool announces_changes = false;
};

// The application's dictation settings in `store`, which announces its
// changes; none: the switch reads nothing and saves nothing.
[[nodiscard]] DictationSwitch store_dictation_switch(services::DictationSettingsStore* store);

class TrayPanel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString statusText READ status_text NOTIFY isInitializedChanged)
  Q_PROPERTY(bool isInitialized READ is_initialized NOTIFY isInitializedChanged)
  Q_PROPERTY(QAbstractListModel* recentNotes READ recent_notes CONSTANT)
  Q_PROPERTY(int mirrorCount READ mirror_count NOTIFY mirrorCountChanged)
  Q_PROPERTY(bool pingEnabled READ ping_enabled WRITE set_ping_enabled NOTIFY pingEnabledChanged)
  Q_PROPERTY(bool dictationEnabled READ dictation_enabled WRITE set_dictation_enabled NOTIFY dictationEnabledChanged)

 public:
  static constexpr std::uint32_t recent_notes_loaded = 5;
  static constexpr int recent_notes_shown = 3;

  // `preferences` keeps "pingEnabled" (none: this run only); `windows`
  // may be null where no window opens.
  TrayPanel(state::AppState& state, AppSignals& announcements, QSettings* preferences, WindowRegistry* windows,
            DictationSwitch dictation, QObject* parent = nullptr);

  [[nodiscard]] bool is_initialized() const { return state_.is_initialized(); }
  [[nodiscard]] QString status_text() const;
  [[nodiscard]] NoteListModel* recent_notes() noexcept { return &recent_notes_; }
  [[nodiscard]] int mirror_count() const { return state_.mirrors()->rowCount(); }
  [[nodiscard]] bool ping_enabled() const;
  void set_ping_enabled(bool enabled);
  [[nodiscard]] bool dictation_enabled() const { return dictation_enabled_; }
  void set_dictation_enabled(bool enabled);

  // The panel came on screen: the switches and recent notes are read again.
  Q_INVOKABLE void shown();
  Q_INVOKABLE void openNote(const QString& id);
  Q_INVOKABLE void openMirrors();
  Q_INVOKABLE void openMainWindow();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void quit();

  // The notes changed last, of which the first three are shown; none while
  // the notebook is not open or when they cannot be read.
  QCoro::Task<void> load_recent_notes();
  // A reload after a change of the tree; it replaces the one pending.
  void schedule_recent_notes_reload();
  QCoro::Task<void> open_note(QString id);

 signals:
  void isInitializedChanged();
  void mirrorCountChanged();
  void pingEnabledChanged();
  // The panel's ping switch was turned; pingEnabledChanged also comes when
  // the panel only reads the setting again.
  void pingSwitched();
  void dictationEnabledChanged();
  // The main window is to come forward; the shell owns it.
  void mainWindowRequested();
  void quitRequested();

 private:
  state::AppState& state_;
  AppSignals& signals_;
  FlagPreference ping_enabled_;
  WindowRegistry* windows_;
  DictationSwitch dictation_;
  bool dictation_enabled_ = false;
  NoteListModel recent_notes_;
  std::optional<state::TaskHandle> recent_notes_task_;
};

}  // namespace mw::shell
