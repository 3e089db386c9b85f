/*
 * Loads recent notes, or search results when there is a query, and feeds them to a list model with
 * the selection marked. Typed text waits on a timer, then reload() numbers a load and run_load()
 * awaits the provider. The result goes through answered(), which drops it if a newer load has
 * begun, and otherwise into the rows or the error. One content word, derived from the loaded flag,
 * the error and the row count, tells the view what to show.
 */
#include "desktop/views/tree/rows/note_list_controller.hpp"

#include <string_view>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/tree/rows/pinned_first.hpp"
#include "desktop/views/tree/rows/row_fields.hpp"

namespace mw::views::tree {

using state::bound;

NoteListModel::NoteListModel(QObject* parent) : QAbstractListModel(parent) {}

int NoteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const models::Note& note = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case note_id_role:
      return QString::fromStdString(note.id);
    case note_role:
      return note_row_fields(note);
    case is_selected_role:
      return selected_id_ == note.id;
    default:
      return {};
  }
}

QHash<int, QByteArray> NoteListModel::roleNames() const {
  return {{note_id_role, "noteId"}, {note_role, "note"}, {is_selected_role, "isSelected"}};
}

// Leaves the selected id alone, so a selected note that is among the new rows is still marked.
void NoteListModel::reset(std::vector<models::Note> rows) {
  const int before = count();
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  if (count() != before) emit countChanged();
}

void NoteListModel::select(std::optional<std::string> id) {
  if (id == selected_id_) return;
  // The new id is in place before either repaint, so data() already answers false for the old row
  // when its signal goes out.
  const auto before = std::exchange(selected_id_, std::move(id));
  if (before) repaint(*before);
  if (selected_id_) repaint(*selected_id_);
}

void NoteListModel::repaint(const std::string& id) {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].id != id) continue;
    const QModelIndex at = index(static_cast<int>(row));
    emit dataChanged(at, at, {is_selected_role});
  }
}

NoteListController::NoteListController(state::NoteDataProvider& provider, kit::ViewTimers& timers,
                                       SelectAction on_select_note, QObject* parent)
    : QObject(parent),
      provider_(provider),
      timers_(timers),
      on_select_note_(std::move(on_select_note)),
      model_(this),
      last_content_(content()) {}

NoteListController::~NoteListController() { timers_.cancel(debounce_); }

void NoteListController::set_search_text(const QString& text) {
  if (text == search_text_) return;
  search_text_ = text;
  emit searchTextChanged();
  // Every keystroke starts the wait again.
  timers_.cancel(debounce_);
  const QPointer<NoteListController> self(this);
  debounce_ = timers_.start_once(search_debounce, [self] {
    if (!self) return;
    // The wait is over, so its handle is cleared before the load begins.
    self->debounce_ = {};
    self->reload();
  });
}

QString NoteListController::content() const {
  // The order matters: nothing but "blank" shows before the first answer, and an error hides rows
  // kept from an earlier load.
  if (!has_loaded_) return QStringLiteral("blank");
  if (error_) return QStringLiteral("error");
  if (model_.count() == 0) return QStringLiteral("empty");
  return QStringLiteral("list");
}

QString NoteListController::selected_note_id() const {
  return selected_id_ ? QString::fromStdString(*selected_id_) : QString();
}

void NoteListController::shown() {
  if (was_shown_) return;
  was_shown_ = true;
  reload();
}

void NoteListController::reload() {
  set_error(std::nullopt);
  // If load 4 is still out when load 5 starts, 4 no longer matches and its late answer is ignored,
  // leaving the loading state to 5.
  const std::uint64_t generation = ++last_generation_;
  set_loading(generation);
  // The text as typed: spaces alone are a search too.
  run_load(QPointer<NoteListController>(this), &provider_, generation, search_text_.toStdString());
}

// The query is taken by value because the coroutine can outlast the temporary string that reload()
// passes in.
QCoro::Task<void> NoteListController::run_load(QPointer<NoteListController> self, state::NoteDataProvider* provider,
                                               std::uint64_t generation, std::string query) {
  state::ProviderResult<std::vector<models::Note>> result;
  if (query.empty()) {
    result = co_await bound(self, provider->recent_notes(recent_limit));
  } else {
    result = co_await bound(self, provider->search_notes(std::move(query)));
  }
  self->answered(generation, std::move(result));
}

void NoteListController::answered(std::uint64_t generation, state::ProviderResult<std::vector<models::Note>> result) {
  // A newer load was started after this one: its answer is the one shown.
  if (generation != last_generation_) return;
  set_loading(0);
  if (result) {
    notes_ = std::move(*result);
    rebuild_rows();
  } else {
    // The old rows stay in the model, so they show again once a reload clears the error.
    set_error(kit::qt_text(kit::UserFriendlyError::message(result.error())));
  }
  mark_loaded();
}

void NoteListController::rebuild_rows() {
  // Equal notes skip the model reset, which would make attached views rebuild their rows.
  if (rows_built_from_ == notes_) return;
  rows_built_from_ = notes_;
  model_.reset(pinned_first(notes_));
  update_content();
}

void NoteListController::select(const QString& note_id) {
  const std::string id = note_id.toStdString();
  const models::Note* picked = nullptr;
  for (const auto& note : model_.notes()) {
    if (note.id == id) picked = &note;
  }
  // An id that is not among the current rows changes nothing and reports nothing.
  if (picked == nullptr) return;
  // Reported after the selection is set; the callback may reload.
  const models::Note note = *picked;
  // Picking the selected note again emits no change but still runs the callback.
  if (selected_id_ != id) {
    selected_id_ = id;
    model_.select(id);
    emit selectedNoteIdChanged();
  }
  if (on_select_note_) on_select_note_(note);
}

void NoteListController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
  update_content();
}

void NoteListController::update_content() {
  QString now = content();
  if (now == last_content_) return;
  last_content_ = std::move(now);
  emit contentChanged();
}

void NoteListController::set_loading(std::uint64_t generation) {
  const bool was = is_loading();
  loading_generation_ = generation;
  if (was != is_loading()) emit isLoadingChanged();
}

// Runs after failures too. When the first load fails, set_error() still finds "blank", and the
// step to "error" happens here.
void NoteListController::mark_loaded() {
  if (!has_loaded_) {
    has_loaded_ = true;
    emit hasLoadedChanged();
  }
  update_content();
}

}  // namespace mw::views::tree
