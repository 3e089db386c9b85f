#pragma once

// The Version History window: one note's versions, the changes each made,
// and a restore of one of them.
//
// Each showing loads the list; until the first load ends the window shows
// only that it is loading. A load forgets the selection and hides the diff
// pane; a late answer of an older load is dropped. Selecting a version
// loads its changes against the version before it (the first version has
// none, so nothing is asked); an answer for a version no longer selected,
// or for an older request, is dropped. A restore asks first, then writes
// the version over the note's version as it was when the list was read:
// done, it hands the note to
// `on_restore` and closes through `on_dismiss`; failed, it tells why and
// keeps the selection, and when the note moved on meanwhile the list loads
// again once the alert is dismissed.
//
// The host closes the window in `on_dismiss` (Done and Escape) and keeps
// the provider alive as long as the window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "desktop/views/sheets/notes/note_info_dates.hpp"

namespace mw::views::history {

class VersionHistoryController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString noteId READ note_id CONSTANT)

  // From the end of the first load on, whether it worked or not.
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  // The last load's failure, shown in place of the list.
  Q_PROPERTY(QString error READ error_text NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  // A load is running (the first, a retry, or one after a conflict).
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY loadingChanged)
  // In the provider's order, each {"versionId", "versionNumber", "sizeText"
  // ("" for an empty size), "dateText", "diffable" (a version before it)}.
  Q_PROPERTY(QVariantList versions READ version_rows NOTIFY versionsChanged)
  Q_PROPERTY(int versionCount READ version_count NOTIFY versionsChanged)

  // "" and 0 while none is.
  Q_PROPERTY(QString selectedVersionId READ selected_version_id NOTIFY selectionChanged)
  Q_PROPERTY(int selectedVersionNumber READ selected_version_number NOTIFY selectionChanged)
  Q_PROPERTY(bool hasSelection READ has_selection NOTIFY selectionChanged)

  Q_PROPERTY(bool showsDiffPane READ shows_diff_pane NOTIFY diffPaneChanged)
  Q_PROPERTY(bool isLoadingDiff READ is_loading_diff NOTIFY diffChanged)
  Q_PROPERTY(QString diffError READ diff_error_text NOTIFY diffChanged)
  Q_PROPERTY(bool hasDiffError READ has_diff_error NOTIFY diffChanged)
  Q_PROPERTY(bool hasDiff READ has_diff NOTIFY diffChanged)
  Q_PROPERTY(int diffFromVersion READ diff_from_version NOTIFY diffChanged)
  Q_PROPERTY(int diffToVersion READ diff_to_version NOTIFY diffChanged)
  Q_PROPERTY(int diffAdditions READ diff_additions NOTIFY diffChanged)
  Q_PROPERTY(int diffDeletions READ diff_deletions NOTIFY diffChanged)
  // Each {"type": "addition" | "deletion" | "unchanged", "content"}.
  Q_PROPERTY(QVariantList diffLines READ diff_lines NOTIFY diffChanged)

  Q_PROPERTY(bool isRestoring READ is_restoring NOTIFY restoringChanged)
  Q_PROPERTY(bool showsRestoreConfirmation READ shows_restore_confirmation NOTIFY restoreConfirmationChanged)
  Q_PROPERTY(QString restoreMessage READ restore_message NOTIFY restoreConfirmationChanged)
  Q_PROPERTY(bool showsRestoreFailure READ shows_restore_failure NOTIFY restoreFailureChanged)
  Q_PROPERTY(QString restoreFailureMessage READ restore_failure_message NOTIFY restoreFailureChanged)

 public:
  using RestoreAction = std::function<void(models::Note)>;
  using Action = std::function<void()>;

  // Only the note's id is kept. Either action may be empty.
  VersionHistoryController(const models::Note& note, state::VersionDataProvider& provider, RestoreAction on_restore,
                           Action on_dismiss, sheets::NoteInfoDates row_dates = sheets::NoteInfoDates(),
                           QObject* parent = nullptr);

  [[nodiscard]] QString note_id() const;
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] bool is_loading() const noexcept { return loading_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }
  [[nodiscard]] QString error_text() const { return error_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }
  [[nodiscard]] const std::vector<models::NoteVersionInfo>& versions() const noexcept { return versions_; }
  [[nodiscard]] QVariantList version_rows() const;
  [[nodiscard]] int version_count() const noexcept { return static_cast<int>(versions_.size()); }

  [[nodiscard]] const models::NoteVersionInfo* selected() const;
  [[nodiscard]] QString selected_version_id() const;
  [[nodiscard]] int selected_version_number() const;
  [[nodiscard]] bool has_selection() const noexcept { return selected_id_.has_value(); }

  [[nodiscard]] bool shows_diff_pane() const noexcept { return shows_diff_pane_; }
  [[nodiscard]] bool is_loading_diff() const noexcept { return loading_diff_; }
  [[nodiscard]] QString diff_error_text() const { return diff_error_.value_or(QString()); }
  [[nodiscard]] bool has_diff_error() const noexcept { return diff_error_.has_value(); }
  [[nodiscard]] const std::optional<models::VersionDiff>& diff() const noexcept { return diff_; }
  [[nodiscard]] bool has_diff() const noexcept { return diff_.has_value(); }
  [[nodiscard]] int diff_from_version() const;
  [[nodiscard]] int diff_to_version() const;
  [[nodiscard]] int diff_additions() const;
  [[nodiscard]] int diff_deletions() const;
  [[nodiscard]] QVariantList diff_lines() const { return diff_lines_; }

  [[nodiscard]] bool is_restoring() const noexcept { return restoring_; }
  [[nodiscard]] bool shows_restore_confirmation() const noexcept { return to_restore_.has_value(); }
  [[nodiscard]] QString restore_message() const;
  [[nodiscard]] bool shows_restore_failure() const noexcept { return restore_failure_.has_value(); }
  [[nodiscard]] QString restore_failure_message() const { return restore_failure_.value_or(QString()); }

  // When the window shows, and from the error view's retry.
  Q_INVOKABLE void load();
  // The same, ending once this load has set what it found.
  [[nodiscard]] QCoro::Task<void> load_task();
  // A tap on a row: selects it and loads its changes. An id the list does
  // not hold does nothing.
  Q_INVOKABLE void select(const QString& version_id);
  [[nodiscard]] QCoro::Task<void> select_task(const QString& version_id);
  // A row's Diff button: as a tap, and the diff pane shows.
  Q_INVOKABLE void showDiff(const QString& version_id);
  // The pane's Hide: the pane goes and its changes are forgotten; the
  // selection stays.
  Q_INVOKABLE void hideDiff();
  // The pane's Retry: the selected version's changes again.
  Q_INVOKABLE void retryDiff();
  [[nodiscard]] QCoro::Task<void> retry_diff_task();
  // A row's Restore: selects it (as a tap) and asks first. Nothing while a
  // restore runs.
  Q_INVOKABLE void askRestore(const QString& version_id);
  Q_INVOKABLE void cancelRestore();
  // The question's "Restore".
  Q_INVOKABLE void confirmRestore();
  [[nodiscard]] QCoro::Task<void> confirm_restore_task();
  // The failure alert's "OK".
  Q_INVOKABLE void dismissRestoreFailure();
  // Done and Escape.
  Q_INVOKABLE void dismiss();

 signals:
  void hasLoadedChanged();
  void loadingChanged();
  void errorChanged();
  void versionsChanged();
  void selectionChanged();
  void diffPaneChanged();
  void diffChanged();
  void restoringChanged();
  void restoreConfirmationChanged();
  void restoreFailureChanged();

 private:
  static QCoro::Task<void> load_run(QPointer<VersionHistoryController> self, state::VersionDataProvider* provider,
                                    std::string note_id, int generation);
  static QCoro::Task<void> diff_run(QPointer<VersionHistoryController> self, state::VersionDataProvider* provider,
                                    std::string note_id, std::string version_id, int generation);
  static QCoro::Task<void> restore_run(QPointer<VersionHistoryController> self, state::VersionDataProvider* provider,
                                       std::string note_id, std::int64_t version_number, std::int64_t expected_version);

  static QCoro::Task<void> nothing();

  [[nodiscard]] const models::NoteVersionInfo* find(const std::string& id) const;
  // The selected version's changes, forgetting those shown; none asked for
  // the first version.
  QCoro::Task<void> start_diff();
  // Also drops an answer still awaited.
  void clear_diff();
  void set_selected(std::optional<std::string> id);
  void set_diff_pane(bool shown);
  void set_has_loaded();
  void set_loading(bool loading);
  void set_error(std::optional<QString> error);
  void set_restoring(bool restoring);
  void finish_restore(models::Note note);
  void fail_restore(const models::MarblewickError& error);

  std::string note_id_;
  state::VersionDataProvider* provider_;
  RestoreAction on_restore_;
  Action on_dismiss_;
  sheets::NoteInfoDates row_dates_;

  bool has_loaded_ = false;
  int load_generation_ = 0;
  bool loading_ = false;
  std::optional<QString> error_;
  std::vector<models::NoteVersionInfo> versions_;
  std::int64_t listed_note_version_ = 0;

  std::optional<std::string> selected_id_;
  bool shows_diff_pane_ = false;
  int diff_generation_ = 0;
  bool loading_diff_ = false;
  std::optional<QString> diff_error_;
  std::optional<models::VersionDiff> diff_;
  QVariantList diff_lines_;

  bool restoring_ = false;
  std::optional<models::NoteVersionInfo> to_restore_;
  std::optional<QString> restore_failure_;
  bool reload_after_failure_ = false;
};

}  // namespace mw::views::history
