#pragma once

// The Sync Conflicts window: the notebook's unresolved conflicts, each kept
// as its local or its remote version, or merged by hand.
//
// Each showing loads the list; until the first load ends only a loading
// view shows, a failed load shows its sentence with a retry (the list shows
// again as soon as the retry starts). A list answer that arrives after the
// window was dismissed or destroyed, or after a newer load started, is
// dropped, and an id resolved here never comes back from a later answer.
//
// Keeping a side asks first. A confirmed keep marks its row resolving (the
// row and its buttons off) until the notebook answers: success removes
// every row of that id and runs `on_conflict_resolved` once, a failure
// alerts "Resolution Failed" and gives the row back. Conflicts resolve
// independently of each other.
//
// Both sides show as the editor shows the note, without the metadata block
// the user need not see; the notebook puts it back into a merge. The merge
// editor starts on the local text. Saving a text equal to one side (as
// shown) asks to keep that side; any other text, the empty one too, is sent
// exactly as typed. The editor stays open with its text while that runs,
// closes when it worked, and keeps the text under the alert when it did
// not.
//
// `on_dismiss` is Done and Escape; the controller closes nothing itself.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "desktop/views/sheets/notes/note_info_dates.hpp"
#include "desktop/views/windows/conflicts/conflict_texts.hpp"

namespace mw::views::conflicts {

// The rows, in the order the notebook lists the conflicts.
class ConflictRows final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role : int {
    ConflictIdRole = Qt::UserRole + 1,
    NoteIdRole,
    NoteNameRole,  // "" when the note has none
    LocalVersionRole,
    RemoteVersionRole,
    ResolvingRole,
  };

  explicit ConflictRows(QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
  [[nodiscard]] int count() const { return rowCount(); }

  [[nodiscard]] const std::vector<models::ConflictInfo>& conflicts() const noexcept { return conflicts_; }
  [[nodiscard]] const models::ConflictInfo* find(const std::string& id) const;
  [[nodiscard]] bool is_resolving(const std::string& id) const { return resolving_.contains(id); }

  void reset(std::vector<models::ConflictInfo> conflicts);
  // Every row with the id.
  void remove(const std::string& id);
  void set_resolving(const std::string& id, bool resolving);

 signals:
  void countChanged();

 private:
  std::vector<models::ConflictInfo> conflicts_;
  std::set<std::string> resolving_;
};

class ConflictsController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QObject* rows READ rows_object CONSTANT)

  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  // The last load's failure, shown in place of the list.
  Q_PROPERTY(QString error READ error_text NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)

  // The keep confirmation: its sentence and its button's text.
  Q_PROPERTY(bool showConfirmation READ show_confirmation NOTIFY confirmationChanged)
  Q_PROPERTY(QString confirmationMessage READ confirmation_message NOTIFY confirmationChanged)
  Q_PROPERTY(QString confirmationButton READ confirmation_button NOTIFY confirmationChanged)

  // "Resolution Failed" and its sentence.
  Q_PROPERTY(bool showsFailure READ shows_failure NOTIFY failureChanged)
  Q_PROPERTY(QString failureMessage READ failure_message NOTIFY failureChanged)

  // The detail sheet's conflict: {conflictId, noteId, noteName,
  // localVersion, remoteVersion, localContent, remoteContent, detected}.
  Q_PROPERTY(bool showDetail READ show_detail NOTIFY detailChanged)
  Q_PROPERTY(QVariantMap detail READ detail NOTIFY detailChanged)

  // The merge editor's conflict, with the same keys but `detected`.
  Q_PROPERTY(bool showMerge READ show_merge NOTIFY mergeChanged)
  Q_PROPERTY(QVariantMap merge READ merge NOTIFY mergeChanged)
  // Changes whenever the editor opens on a conflict: the view seeds its
  // text then.
  Q_PROPERTY(int mergeGeneration READ merge_generation NOTIFY mergeChanged)
  // The editor's text as last typed.
  Q_PROPERTY(QString mergeText READ merge_text WRITE set_merge_text NOTIFY mergeTextChanged)
  // A merged text is being saved.
  Q_PROPERTY(bool mergeSaving READ merge_saving NOTIFY mergeSavingChanged)

 public:
  using Action = std::function<void()>;

  // `provider` outlives the controller; either action may be empty.
  // `dates` writes "Detected …".
  ConflictsController(state::ConflictDataProvider& provider, Action on_dismiss, Action on_conflict_resolved,
                      sheets::NoteInfoDates dates = sheets::NoteInfoDates(), QObject* parent = nullptr);
  ~ConflictsController() override;

  [[nodiscard]] QString title() const;
  [[nodiscard]] ConflictRows& rows() noexcept { return rows_; }
  [[nodiscard]] const ConflictRows& rows() const noexcept { return rows_; }
  [[nodiscard]] QObject* rows_object() noexcept { return &rows_; }

  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] QString error_text() const { return error_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }

  [[nodiscard]] bool show_confirmation() const noexcept { return pending_.has_value(); }
  [[nodiscard]] QString confirmation_message() const;
  [[nodiscard]] QString confirmation_button() const;

  [[nodiscard]] bool shows_failure() const noexcept { return failure_.has_value(); }
  [[nodiscard]] QString failure_message() const { return failure_.value_or(QString()); }

  [[nodiscard]] bool show_detail() const noexcept { return detail_.has_value(); }
  [[nodiscard]] QVariantMap detail() const;
  [[nodiscard]] bool show_merge() const noexcept { return merge_.has_value(); }
  [[nodiscard]] QVariantMap merge() const;
  [[nodiscard]] int merge_generation() const noexcept { return merge_generation_; }
  [[nodiscard]] QString merge_text() const { return merge_text_; }
  void set_merge_text(const QString& text);
  [[nodiscard]] bool merge_saving() const noexcept { return merge_saving_; }

  // When the window shows, and from the error view's retry.
  Q_INVOKABLE void load();
  // The same, ending once this load has set what it found.
  [[nodiscard]] QCoro::Task<void> load_task();

  // A row's buttons: each asks its confirmation. An id the list does not
  // hold, or one resolving, does nothing.
  Q_INVOKABLE void keepLocal(const QString& id);
  Q_INVOKABLE void keepRemote(const QString& id);
  // A row's merge button and a click elsewhere on it.
  Q_INVOKABLE void showDetails(const QString& id);

  // The detail sheet's buttons, each closing it first.
  Q_INVOKABLE void detailKeepLocal();
  Q_INVOKABLE void detailKeepRemote();
  Q_INVOKABLE void detailMerge();
  Q_INVOKABLE void closeDetail();

  // The confirmation's keep button and its Cancel.
  Q_INVOKABLE void confirm();
  [[nodiscard]] QCoro::Task<void> confirm_task();
  Q_INVOKABLE void cancelConfirmation();

  // The merge editor's Save, with its text; nothing while a save runs.
  Q_INVOKABLE void saveMerge(const QString& text);
  [[nodiscard]] QCoro::Task<void> save_merge_task(const QString& text);
  // Closes the editor (the view has asked before dropping an edit);
  // nothing while a save runs.
  Q_INVOKABLE void closeMerge();

  Q_INVOKABLE void dismissFailure();
  // Done and Escape.
  Q_INVOKABLE void dismiss();

 signals:
  // A conflict of `noteId` was resolved here: an editor showing the note
  // reads it again.
  void noteResolved(const QString& noteId);
  void hasLoadedChanged();
  void errorChanged();
  void confirmationChanged();
  void failureChanged();
  void detailChanged();
  void mergeChanged();
  void mergeTextChanged();
  void mergeSavingChanged();

 private:
  struct Pending {
    std::string id;
    models::ConflictResolution choice = models::ConflictResolution::keepLocal;
    std::int64_t local_version = 0;
    std::int64_t remote_version = 0;
    WrittenBy remote_by = WrittenBy::unknown;
  };

  static QCoro::Task<void> load_run(QPointer<ConflictsController> self, state::ConflictDataProvider* provider,
                                    int generation);
  static QCoro::Task<void> resolve_run(QPointer<ConflictsController> self, state::ConflictDataProvider* provider,
                                       std::string id, models::ConflictResolution choice);
  static QCoro::Task<void> open_merge(QPointer<ConflictsController> self, state::ConflictDataProvider* provider,
                                      models::ConflictInfo conflict);
  static QCoro::Task<void> merge_run(QPointer<ConflictsController> self, state::ConflictDataProvider* provider,
                                     std::string id, std::string text);

  void ask(const std::string& id, models::ConflictResolution choice);
  void resolved(const std::string& id);
  void fail(const models::MarblewickError& error);
  void set_has_loaded();
  void set_error(std::optional<QString> error);
  void set_pending(std::optional<Pending> pending);
  void set_detail(std::optional<models::ConflictInfo> conflict);
  void set_merge(std::optional<models::ConflictInfo> conflict);
  void set_merge_saving(bool saving);

  state::ConflictDataProvider& provider_;
  Action on_dismiss_;
  Action on_conflict_resolved_;
  sheets::NoteInfoDates dates_;
  ConflictRows rows_;
  bool has_loaded_ = false;
  int load_generation_ = 0;
  std::optional<QString> error_;
  std::optional<Pending> pending_;
  std::optional<QString> failure_;
  std::optional<models::ConflictInfo> detail_;
  std::optional<models::ConflictInfo> merge_;
  int merge_generation_ = 0;
  QString merge_text_;
  bool merge_saving_ = false;
  // Resolved here: a list answered before the notebook heard may still
  // hold them.
  std::set<std::string> resolved_ids_;
};

}  // namespace mw::views::conflicts
