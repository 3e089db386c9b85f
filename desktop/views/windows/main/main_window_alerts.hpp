#pragma once

// The main window's alerts over the application state: "Error", "Sync
// Error", "Sync Failed", "Note Modified", "Deleted on Another Device",
// "Signed Out" (the cloud ended this device's session) and "Conflict" (a
// save met a newer version).
// Each shows while its state
// value says so; closing it, by any button or by Escape, clears that value,
// so a dismissed alert never comes back by itself. The texts are plain
// text: device names and error messages come from outside and are drawn
// through the kit's SafeText.
//
// And "Unsaved Text Recovered", once the notebook opens, when `recovery/`
// of the configuration directory holds text an earlier run could not
// save: restored, each file becomes a new note and goes; left for later,
// the files stay and are offered again at the next start.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mw::state {
class AppState;
}

namespace mw::views::main_window {

class MainWindowAlerts final : public QObject {
  Q_OBJECT

  // "Error": the state's errorMessage; empty while none.
  Q_PROPERTY(QString errorText READ error_text NOTIFY errorChanged)
  // "Sync Error": the state's lastSyncError; empty while none.
  Q_PROPERTY(QString syncErrorText READ sync_error_text NOTIFY syncErrorChanged)
  // The text speaks of a conflict (in any letter case): "View Conflicts".
  Q_PROPERTY(bool syncErrorOffersConflicts READ sync_error_offers_conflicts NOTIFY syncErrorChanged)
  // The text and, with anything in the retry queues, "<n> note(s) pending
  // sync" below it.
  Q_PROPERTY(QString syncErrorMessage READ sync_error_message NOTIFY syncErrorChanged)
  // "Sync Failed": notes given up after repeated attempts.
  Q_PROPERTY(bool syncFailedShown READ sync_failed_shown NOTIFY syncFailedChanged)
  Q_PROPERTY(QString syncFailedMessage READ sync_failed_message NOTIFY syncFailedChanged)
  // "Note Modified": the open note changed on another device while its
  // editor held changes of its own, and no conflict screen is up. A clean
  // editor takes the other device's text without asking.
  Q_PROPERTY(bool noteModifiedShown READ note_modified_shown NOTIFY noteModifiedChanged)
  Q_PROPERTY(QString noteModifiedMessage READ note_modified_message NOTIFY noteModifiedChanged)
  // "Deleted on Another Device": the open note or folder went elsewhere
  // (the state's remotelyDeletedItem). Where the note leaves text that is
  // in no note, its two choices: save it as a new note, or discard it.
  Q_PROPERTY(bool remotelyDeletedShown READ remotely_deleted_shown NOTIFY remotelyDeletedChanged)
  Q_PROPERTY(QString remotelyDeletedMessage READ remotely_deleted_message NOTIFY remotelyDeletedChanged)
  Q_PROPERTY(bool remotelyDeletedKeepsText READ remotely_deleted_keeps_text NOTIFY remotelyDeletedChanged)
  // "Signed Out": the cloud no longer takes this device's session; its
  // changes wait here for a sign-in.
  Q_PROPERTY(bool signedOutShown READ signed_out_shown NOTIFY signedOutChanged)
  Q_PROPERTY(QString signedOutMessage READ signed_out_message CONSTANT)
  // "Unsaved Text Recovered": what recovery/ held when the notebook opened.
  Q_PROPERTY(bool recoveredShown READ recovered_shown NOTIFY recoveredChanged)
  Q_PROPERTY(QString recoveredMessage READ recovered_message NOTIFY recoveredChanged)
  // "Conflict": a save of the editor's text (a closing one too) met a
  // newer version; both are kept as a conflict, which the conflict screen
  // shows once the user asks.
  Q_PROPERTY(bool saveConflictShown READ save_conflict_shown NOTIFY saveConflictChanged)
  Q_PROPERTY(QString saveConflictMessage READ save_conflict_message NOTIFY saveConflictChanged)

 public:
  // `show_conflicts` opens the window's conflict screen.
  MainWindowAlerts(state::AppState& state, std::function<void()> show_conflicts, QObject* parent = nullptr);
  // Run once "Reload" has read the note again, with its id: the editor
  // then shows that text, its unsaved edits let go.
  void set_on_note_reloaded(std::function<void(const std::string& note_id)> reloaded) {
    note_reloaded_ = std::move(reloaded);
  }
  // Run by "Sign In": where the window asks for one.
  void set_on_sign_in(std::function<void()> sign_in) { sign_in_ = std::move(sign_in); }

  [[nodiscard]] QString error_text() const;
  [[nodiscard]] QString sync_error_text() const;
  [[nodiscard]] bool sync_error_offers_conflicts() const;
  [[nodiscard]] QString sync_error_message() const;
  [[nodiscard]] bool sync_failed_shown() const;
  [[nodiscard]] QString sync_failed_message() const;
  [[nodiscard]] bool note_modified_shown() const;
  [[nodiscard]] QString note_modified_message() const;
  [[nodiscard]] bool remotely_deleted_shown() const;
  [[nodiscard]] QString remotely_deleted_message() const;
  [[nodiscard]] bool remotely_deleted_keeps_text() const;
  [[nodiscard]] bool signed_out_shown() const;
  [[nodiscard]] static QString signed_out_message();
  [[nodiscard]] bool recovered_shown() const { return recovered_shown_; }
  [[nodiscard]] bool save_conflict_shown() const { return !conflicted_notes_.empty(); }
  [[nodiscard]] QString save_conflict_message() const;
  [[nodiscard]] QString recovered_message() const;
  // The files offered, oldest name first.
  [[nodiscard]] const std::vector<std::filesystem::path>& recovered_files() const { return recovered_; }

  // "Error": "OK" and any other close.
  Q_INVOKABLE void closeError();

  // "Sync Error". Every button closes the alert first.
  Q_INVOKABLE void viewConflicts();
  // The retry runs after the alert has closed; a new failure shows it again.
  Q_INVOKABLE void retrySync();
  Q_INVOKABLE void dismissSyncError();
  Q_INVOKABLE void closeSyncError();

  // "Sync Failed".
  Q_INVOKABLE void retryAll();
  // Forgets the given-up notes without retrying them.
  Q_INVOKABLE void dismissSyncFailed();
  Q_INVOKABLE void closeSyncFailed();

  // "Note Modified".
  // Reads the selected note again, if any; the alert closes at once.
  Q_INVOKABLE void reload();
  Q_INVOKABLE void keepMyChanges();
  Q_INVOKABLE void closeNoteModified();

  // "Deleted on Another Device". Save as a new note opens that note; its
  // failure is said by the Error alert, the text staying offered. OK (no
  // text kept) and Discard close it.
  Q_INVOKABLE void saveDeletedAsNew();
  Q_INVOKABLE void discardDeleted();
  // Any other close: the alert goes only where no text is kept, so that a
  // stray Escape never drops it.
  Q_INVOKABLE void closeRemotelyDeleted();
  // Done once the save has ended (the tests wait on it).
  QCoro::Task<void> save_deleted_as_new();

  // "Signed Out". Sign In closes it and asks for a sign-in; any other
  // close only closes it.
  Q_INVOKABLE void signIn();
  Q_INVOKABLE void closeSignedOut();

  // "Conflict": a save of the note named `note_name` met a conflict.
  void save_conflict_met(const std::string& note_name);
  // Opens the conflict screen; the notice goes.
  Q_INVOKABLE void showSaveConflicts();
  Q_INVOKABLE void closeSaveConflict();

  // "Unsaved Text Recovered". Restore makes a note of each file, removes
  // the files made into notes and opens the first; one that fails stays,
  // and the Error alert says where. Any other close keeps them all.
  Q_INVOKABLE void restoreRecovered();
  Q_INVOKABLE void closeRecovered();
  // Done once restoring has ended (the tests wait on it).
  QCoro::Task<void> restore_recovered();

 signals:
  void errorChanged();
  void syncErrorChanged();
  void syncFailedChanged();
  void noteModifiedChanged();
  void remotelyDeletedChanged();
  void signedOutChanged();
  void recoveredChanged();
  void saveConflictChanged();

 private:
  static QCoro::Task<void> run_reload(QPointer<MainWindowAlerts> self, state::AppState* state, std::string note_id);
  static QCoro::Task<void> run_restore(QPointer<MainWindowAlerts> self, state::AppState* state,
                                       std::vector<std::filesystem::path> files);
  // Reads recovery/ once the notebook is open, once.
  void look_for_recovered_text();

  state::AppState& state_;
  std::function<void()> show_conflicts_;
  std::function<void(const std::string&)> note_reloaded_;
  std::function<void()> sign_in_;
  bool looked_for_recovered_ = false;
  bool recovered_shown_ = false;
  // The editor held unsaved changes when the open note changed elsewhere.
  bool modified_over_edits_ = false;
  std::vector<std::filesystem::path> recovered_;
  // The notes whose saves met a conflict since the notice last went, each
  // once, in the order met.
  std::vector<std::string> conflicted_notes_;
};

}  // namespace mw::views::main_window
