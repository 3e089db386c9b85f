#pragma once

// The File Mirrors window's state: its own copy of the mirror list read
// through the application state, the selected mirror, the mirrors being
// synced, the create sheet and the removal confirmation.
//
// The first load selects the first mirror; a reload keeps the selection by
// id and drops it when that mirror is gone. A created mirror is appended and
// selected without a reload, and stays created when the state's reload after
// it fails (the banner says so). One sync per mirror runs at a time, and
// Sync All Enabled only while none runs; one toggle per mirror runs at a
// time, reading the mirror's current state from the core before it writes
// the opposite. Every failed operation's text is kept for the error banner
// (and, with no mirror listed, the error state) until the next load or its
// dismissal.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/models/mirror.hpp"
#include "desktop/views/sheets/notes/note_info_dates.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"

namespace mw::state {
class AppState;
}

namespace mw::views::mirrors {

// The list as its rows draw it.
class MirrorList final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role : int {
    MirrorIdRole = Qt::UserRole + 1,
    SourceFileNameRole,
    TargetDirectoryRole,
    EnabledRole,
    LastErrorRole,
    HasErrorRole,
    HasSyncedRole,
    LastSyncedTextRole,
    IsSelectedRole,
    IsSyncingRole,
  };

  explicit MirrorList(const sheets::NoteInfoDates& dates, QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  [[nodiscard]] int count() const noexcept { return static_cast<int>(mirrors_.size()); }
  [[nodiscard]] const std::vector<models::FileMirror>& mirrors() const noexcept { return mirrors_; }
  void assign(std::vector<models::FileMirror> mirrors);
  void append(models::FileMirror mirror);
  // The marks drawn from the window's selection and syncing set.
  void set_marks(std::optional<std::string> selected_id, std::set<std::string> syncing);

 signals:
  void countChanged();

 private:
  const sheets::NoteInfoDates& dates_;
  std::vector<models::FileMirror> mirrors_;
  std::optional<std::string> selected_id_;
  std::set<std::string> syncing_;
};

class MirrorsWindowModel;

// The create sheet's fields, its checks and its one creation at a time.
class CreateMirrorSheet final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString sourcePath READ source_path NOTIFY fieldsChanged)
  Q_PROPERTY(QString targetFolder READ target_folder NOTIFY fieldsChanged)
  Q_PROPERTY(QString targetFilename READ target_filename WRITE set_target_filename NOTIFY fieldsChanged)
  Q_PROPERTY(QString composedTargetPath READ composed_target_path NOTIFY fieldsChanged)
  Q_PROPERTY(bool canCreate READ can_create NOTIFY fieldsChanged)
  Q_PROPERTY(bool isCreating READ is_creating NOTIFY isCreatingChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  // A file is at the target: the user is asked before it is overwritten.
  Q_PROPERTY(bool confirmingOverwrite READ confirming_overwrite NOTIFY confirmingOverwriteChanged)

 public:
  CreateMirrorSheet(MirrorsWindowModel& window, std::shared_ptr<discovery::FilePicker> picker,
                    QObject* parent = nullptr);

  [[nodiscard]] QString source_path() const { return source_path_; }
  [[nodiscard]] QString target_folder() const { return target_folder_; }
  [[nodiscard]] QString target_filename() const { return target_filename_; }
  void set_target_filename(const QString& name);
  void set_source_path(const QString& path);
  void set_target_folder(const QString& folder);
  [[nodiscard]] QString composed_target_path() const;
  [[nodiscard]] bool can_create() const;
  [[nodiscard]] bool is_creating() const noexcept { return is_creating_; }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool confirming_overwrite() const noexcept { return confirming_overwrite_; }

  Q_INVOKABLE void browseSourceFile();
  Q_INVOKABLE void browseTargetFolder();
  // "Create Mirror".
  Q_INVOKABLE void submit() { (void)submitted(); }
  // The overwrite question's answers.
  Q_INVOKABLE void confirmOverwrite() { (void)overwrite_confirmed(); }
  Q_INVOKABLE void cancelOverwrite();
  Q_INVOKABLE void cancel();
  // Back to the starting values, for the next opening.
  void reset();

  // The work behind submit and the overwrite answer, ending once the
  // window answered.
  QCoro::Task<void> submitted();
  QCoro::Task<void> overwrite_confirmed();

 signals:
  void fieldsChanged();
  void isCreatingChanged();
  void errorMessageChanged();
  void confirmingOverwriteChanged();

 private:
  static QCoro::Task<void> create_run(QPointer<CreateMirrorSheet> self, std::string source, std::string target);
  static QCoro::Task<void> nothing();
  void set_error(std::optional<QString> message);
  void set_creating(bool creating);
  void set_confirming(bool confirming);

  MirrorsWindowModel& window_;
  std::shared_ptr<discovery::FilePicker> picker_;
  QString source_path_;
  QString target_folder_;
  QString target_filename_;
  std::optional<QString> error_message_;
  bool is_creating_ = false;
  bool confirming_overwrite_ = false;
};

struct MirrorsWindowOptions {
  // Where the mirrors are read and changed; it outlives the model.
  state::AppState* state = nullptr;
  // Where the sheet's Browse... buttons get their answers.
  std::shared_ptr<discovery::FilePicker> picker;
  // How the dates are written; the user's locale and time zone when null.
  std::shared_ptr<const sheets::NoteInfoDates> dates;
  // Close and Escape.
  std::function<void()> on_close;
};

class MirrorsWindowModel final : public QObject {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(QObject* mirrors READ mirrors_object CONSTANT)
  Q_PROPERTY(QObject* createSheet READ create_sheet_object CONSTANT)
  Q_PROPERTY(int mirrorCount READ mirror_count NOTIFY mirrorsChanged)
  Q_PROPERTY(int enabledCount READ enabled_count NOTIFY mirrorsChanged)
  // "2 mirrors"; "1 mirror".
  Q_PROPERTY(QString countBadgeText READ count_badge_text NOTIFY mirrorsChanged)
  // "1 enabled mirror"; "0 enabled mirrors".
  Q_PROPERTY(QString enabledFooterText READ enabled_footer_text NOTIFY mirrorsChanged)
  Q_PROPERTY(bool canSyncAll READ can_sync_all NOTIFY syncingChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  // The body is the error state: a failure with no mirror listed.
  Q_PROPERTY(bool showsErrorState READ shows_error_state NOTIFY errorMessageChanged)
  Q_PROPERTY(bool showCreateSheet READ show_create_sheet NOTIFY showCreateSheetChanged)

  // The detail pane: the selected mirror.
  Q_PROPERTY(bool hasSelection READ has_selection NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedSourcePath READ selected_source_path NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedTargetPath READ selected_target_path NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedSourceFileName READ selected_source_file_name NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedTargetFileName READ selected_target_file_name NOTIFY selectionChanged)
  Q_PROPERTY(bool selectedEnabled READ selected_enabled NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedLastError READ selected_last_error NOTIFY selectionChanged)
  Q_PROPERTY(bool selectedHasError READ selected_has_error NOTIFY selectionChanged)
  Q_PROPERTY(bool selectedHasSynced READ selected_has_synced NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedLastSyncedText READ selected_last_synced_text NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedCreatedText READ selected_created_text NOTIFY selectionChanged)
  Q_PROPERTY(bool selectedIsSyncing READ selected_is_syncing NOTIFY syncingChanged)

  // The removal confirmation.
  Q_PROPERTY(bool showRemoveAlert READ show_remove_alert NOTIFY removalChanged)
  Q_PROPERTY(QString removeAlertMessage READ remove_alert_message NOTIFY removalChanged)
  // "Remove & Delete Target (/the/target.md)".
  Q_PROPERTY(QString removeAndDeleteLabel READ remove_and_delete_label NOTIFY removalChanged)
  // clang-format on

 public:
  explicit MirrorsWindowModel(MirrorsWindowOptions options, QObject* parent = nullptr);
  ~MirrorsWindowModel() override;
  MirrorsWindowModel(const MirrorsWindowModel&) = delete;
  MirrorsWindowModel& operator=(const MirrorsWindowModel&) = delete;

  [[nodiscard]] MirrorList& list() noexcept { return list_; }
  [[nodiscard]] QObject* mirrors_object() { return &list_; }
  [[nodiscard]] CreateMirrorSheet& sheet() noexcept { return sheet_; }
  [[nodiscard]] QObject* create_sheet_object() { return &sheet_; }
  [[nodiscard]] int mirror_count() const noexcept { return list_.count(); }
  [[nodiscard]] int enabled_count() const;
  [[nodiscard]] QString count_badge_text() const;
  [[nodiscard]] QString enabled_footer_text() const;
  [[nodiscard]] bool can_sync_all() const { return enabled_count() > 0 && syncing_.empty(); }
  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool shows_error_state() const { return has_error() && list_.count() == 0; }
  [[nodiscard]] bool show_create_sheet() const noexcept { return show_create_sheet_; }
  [[nodiscard]] const std::optional<models::FileMirror>& selected() const noexcept { return selected_; }
  [[nodiscard]] bool has_selection() const noexcept { return selected_.has_value(); }
  [[nodiscard]] QString selected_source_path() const;
  [[nodiscard]] QString selected_target_path() const;
  [[nodiscard]] QString selected_source_file_name() const;
  [[nodiscard]] QString selected_target_file_name() const;
  [[nodiscard]] bool selected_enabled() const { return selected_ && selected_->enabled; }
  [[nodiscard]] QString selected_last_error() const;
  [[nodiscard]] bool selected_has_error() const { return selected_ && selected_->last_error.has_value(); }
  [[nodiscard]] bool selected_has_synced() const { return selected_ && selected_->last_synced.has_value(); }
  [[nodiscard]] QString selected_last_synced_text() const;
  [[nodiscard]] QString selected_created_text() const;
  [[nodiscard]] bool selected_is_syncing() const { return selected_ && syncing_.contains(selected_->id); }
  [[nodiscard]] bool is_syncing(const std::string& id) const { return syncing_.contains(id); }
  [[nodiscard]] bool is_syncing_any() const noexcept { return !syncing_.empty(); }
  [[nodiscard]] bool show_remove_alert() const noexcept { return show_remove_alert_; }
  [[nodiscard]] const std::optional<models::FileMirror>& mirror_to_remove() const noexcept { return to_remove_; }
  [[nodiscard]] QString remove_alert_message() const;
  [[nodiscard]] QString remove_and_delete_label() const;

  // The window shown, and the application state's start finishing.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void loadMirrors() { (void)load_mirrors(); }
  Q_INVOKABLE void selectRow(int row);
  Q_INVOKABLE void openCreateSheet();
  Q_INVOKABLE void closeCreateSheet();
  // S, the detail pane's Sync Now.
  Q_INVOKABLE void syncSelected();
  // Shift+S and "Sync All Enabled".
  Q_INVOKABLE void syncAllEnabled() { (void)sync_all_enabled(); }
  // E, the detail pane's Enable or Disable.
  Q_INVOKABLE void toggleSelected();
  // Delete, the detail pane's Remove Mirror.
  Q_INVOKABLE void askToRemoveSelected();
  Q_INVOKABLE void cancelRemoval();
  Q_INVOKABLE void confirmRemoval(bool delete_target);
  Q_INVOKABLE void dismissError();
  Q_INVOKABLE void close();

  // The operations, each ending once its result is applied.
  QCoro::Task<void> load_mirrors();
  QCoro::Task<bool> create_mirror(std::string source_path, std::string target_path);
  QCoro::Task<void> sync_mirror(models::FileMirror mirror);
  QCoro::Task<void> sync_all_enabled();
  QCoro::Task<void> toggle_enabled(models::FileMirror mirror);
  QCoro::Task<void> remove_mirror(models::FileMirror mirror, bool delete_target);

 signals:
  void mirrorsChanged();
  void syncingChanged();
  void isLoadingChanged();
  void errorMessageChanged();
  void showCreateSheetChanged();
  void selectionChanged();
  void removalChanged();

 private:
  static QCoro::Task<void> load_run(QPointer<MirrorsWindowModel> self);
  static QCoro::Task<bool> create_run(QPointer<MirrorsWindowModel> self, std::string source, std::string target);
  static QCoro::Task<void> sync_run(QPointer<MirrorsWindowModel> self, models::FileMirror mirror);
  static QCoro::Task<void> sync_all_run(QPointer<MirrorsWindowModel> self, std::vector<std::string> ids);
  static QCoro::Task<void> toggle_run(QPointer<MirrorsWindowModel> self, models::FileMirror mirror);
  static QCoro::Task<void> toggle_steps(QPointer<MirrorsWindowModel> self, models::FileMirror mirror);
  static QCoro::Task<void> remove_run(QPointer<MirrorsWindowModel> self, models::FileMirror mirror, bool delete_target);
  static QCoro::Task<void> nothing();

  void set_error(std::optional<std::string> message);
  void set_loading(bool loading);
  void set_selected(std::optional<models::FileMirror> mirror);
  void set_syncing(std::multiset<std::string> syncing);
  void set_removal(bool shown, std::optional<models::FileMirror> mirror);
  void mirrors_changed();
  [[nodiscard]] QString date_text(models::Date date) const;

  MirrorsWindowOptions options_;
  std::shared_ptr<const sheets::NoteInfoDates> dates_;
  MirrorList list_;
  CreateMirrorSheet sheet_;
  std::optional<models::FileMirror> selected_;
  // One entry per sync running, single or bulk, so that a bulk sync ending
  // leaves the mark of a single sync still running, and the other way round.
  std::multiset<std::string> syncing_;
  // The mirrors whose toggle runs.
  std::set<std::string> toggling_;
  bool is_loading_ = false;
  std::optional<QString> error_message_;
  bool show_create_sheet_ = false;
  bool show_remove_alert_ = false;
  std::optional<models::FileMirror> to_remove_;
};

}  // namespace mw::views::mirrors
