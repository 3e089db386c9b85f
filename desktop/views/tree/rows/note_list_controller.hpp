#pragma once

// The flat, searchable note list: the recent notes, or those matching the
// search text once it has stayed unchanged for 300 ms, pinned notes first,
// and the note the user clicks.
//
// Every load takes a generation; only the latest one's answer is applied,
// so a slow search never replaces the answer to a newer one. The listed
// rows are rebuilt whenever the notes differ in anything, not only in
// their ids, so a renamed or newly pinned note shows as it now is.

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "desktop/views/kit/view_timers.hpp"

namespace mw::views::tree {

// The listed notes as rows, pinned first: each row's note as `NoteRow`
// reads it, and whether it is the selected one.
class NoteListModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role : int {
    note_id_role = Qt::UserRole + 1,
    // {id, name, alias (left out: none), isPinned, isEncrypted}.
    note_role,
    is_selected_role,
  };

  explicit NoteListModel(QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
  [[nodiscard]] const std::vector<models::Note>& notes() const noexcept { return rows_; }

  void reset(std::vector<models::Note> rows);
  // The rows of the note selected before and of the one selected now
  // repaint.
  void select(std::optional<std::string> id);

 signals:
  void countChanged();

 private:
  void repaint(const std::string& id);

  std::vector<models::Note> rows_;
  std::optional<std::string> selected_id_;
};

class NoteListController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* rows READ rows CONSTANT)
  Q_PROPERTY(QString searchText READ search_text WRITE set_search_text NOTIFY searchTextChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  // "blank" until the first load ended, then "error", "empty" or "list".
  Q_PROPERTY(QString content READ content NOTIFY contentChanged)
  // A load runs whose answer will be applied.
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString selectedNoteId READ selected_note_id NOTIFY selectedNoteIdChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString searchPrompt READ search_prompt CONSTANT)
  Q_PROPERTY(QString refreshLabel READ refresh_label CONSTANT)
  Q_PROPERTY(QString emptyTitle READ empty_title CONSTANT)
  Q_PROPERTY(QString emptyDescription READ empty_description CONSTANT)
  Q_PROPERTY(QString emptyActionTitle READ empty_action_title CONSTANT)

 public:
  static constexpr std::chrono::milliseconds search_debounce{300};
  static constexpr std::uint32_t recent_limit = 100;

  using SelectAction = std::function<void(const models::Note&)>;

  // `provider` and `timers` outlive this object; `on_select_note` may be
  // empty.
  NoteListController(state::NoteDataProvider& provider, kit::ViewTimers& timers, SelectAction on_select_note,
                     QObject* parent = nullptr);
  ~NoteListController() override;
  NoteListController(const NoteListController&) = delete;
  NoteListController& operator=(const NoteListController&) = delete;

  [[nodiscard]] QObject* rows() { return &model_; }
  [[nodiscard]] const NoteListModel& model() const noexcept { return model_; }
  [[nodiscard]] QString search_text() const { return search_text_; }
  // Every change waits 300 ms for the next before it loads.
  void set_search_text(const QString& text);
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] QString error() const { return error_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }
  [[nodiscard]] QString content() const;
  [[nodiscard]] bool is_loading() const noexcept { return loading_generation_ != 0; }
  [[nodiscard]] QString selected_note_id() const;
  [[nodiscard]] const std::vector<models::Note>& notes() const noexcept { return notes_; }

  [[nodiscard]] static QString title() { return QStringLiteral("Notes"); }
  [[nodiscard]] static QString search_prompt() { return QStringLiteral("Search notes"); }
  [[nodiscard]] static QString refresh_label() { return QStringLiteral("Refresh notes"); }
  [[nodiscard]] static QString empty_title() { return QStringLiteral("No Notes Yet"); }
  [[nodiscard]] static QString empty_description() { return QStringLiteral("Your synced notes will appear here."); }
  [[nodiscard]] static QString empty_action_title() { return QStringLiteral("Refresh"); }

  // The view is shown: the first load, once.
  Q_INVOKABLE void shown();
  // The refresh button, the empty state's action, the retry and a pull.
  Q_INVOKABLE void reload();
  // A row's click: selects the note and reports it, also when it was
  // already selected.
  Q_INVOKABLE void select(const QString& note_id);

 signals:
  void searchTextChanged();
  void hasLoadedChanged();
  void errorChanged();
  void contentChanged();
  void isLoadingChanged();
  void selectedNoteIdChanged();

 private:
  static QCoro::Task<void> run_load(QPointer<NoteListController> self, state::NoteDataProvider* provider,
                                    std::uint64_t generation, std::string query);
  void answered(std::uint64_t generation, state::ProviderResult<std::vector<models::Note>> result);
  void rebuild_rows();
  void set_error(std::optional<QString> error);
  void set_loading(std::uint64_t generation);
  void mark_loaded();
  void update_content();

  state::NoteDataProvider& provider_;
  kit::ViewTimers& timers_;
  SelectAction on_select_note_;
  NoteListModel model_;
  QString search_text_;
  kit::TimerHandle debounce_;
  std::vector<models::Note> notes_;
  // The notes, in the provider's order, the rows were last built from.
  std::optional<std::vector<models::Note>> rows_built_from_;
  std::optional<QString> error_;
  std::optional<std::string> selected_id_;
  bool has_loaded_ = false;
  bool was_shown_ = false;
  std::uint64_t last_generation_ = 0;
  // The generation whose answer is awaited; zero when none is.
  std::uint64_t loading_generation_ = 0;
  QString last_content_;
};

}  // namespace mw::views::tree
