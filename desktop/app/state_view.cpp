/*
 * Passes the application state on to QML, keeping a copy only of the notes. Signals of the state
 * are connected straight to the view's signals of the same name, and QML then calls the getters,
 * which read the state afresh. The list takes another path: a reset of the tree model runs
 * refresh_notes, which picks out the notes and hands them to NoteListModel::assign, where an
 * unchanged list stops.
 */
#include "desktop/app/state_view.hpp"

#include <utility>

namespace mw::shell {
namespace {

QString text_or_empty(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

// The list is flat: a valid parent is one of its rows, and a row has no children.
int NoteListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(notes_.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
  // A row outside the list gives an invalid QVariant: with three notes, rows 0 to 2 answer and row
  // 3 does not.
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= notes_.size()) return {};
  const models::Note& note = notes_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case NoteIdRole:
      return QString::fromStdString(note.id);
    // Views that ask only for Qt's standard role get the same text as those that ask for the
    // title.
    case Qt::DisplayRole:
    case TitleRole:
      return QString::fromStdString(note.display_name());
    case NameRole:
      return QString::fromStdString(note.name);
    default:
      return {};
  }
}

QHash<int, QByteArray> NoteListModel::roleNames() const {
  // These names replace the base class's defaults, so a QML delegate can't reach the title as
  // "display".
  return {{NoteIdRole, "noteId"}, {TitleRole, "title"}, {NameRole, "name"}};
}

void NoteListModel::assign(std::vector<models::Note> notes) {
  // An equal list must not reset the model: views would rebuild their delegates and could lose
  // their scroll position at each reload of the tree.
  if (notes == notes_) return;
  // Compared before the move below, which empties `notes`. Three notes replaced by three others
  // reset the model but leave the count unannounced.
  const bool count_changes = notes.size() != notes_.size();
  beginResetModel();
  notes_ = std::move(notes);
  endResetModel();
  if (count_changes) emit countChanged();
}

StateView::StateView(state::AppState& state, QObject* parent) : QObject(parent), state_(state) {
  using state::AppState;
  connect(&state_, &AppState::isInitializedChanged, this, &StateView::isInitializedChanged);
  connect(&state_, &AppState::isLoadingChanged, this, &StateView::isLoadingChanged);
  connect(&state_, &AppState::errorMessageChanged, this, &StateView::errorMessageChanged);
  connect(&state_, &AppState::databaseLockedMessageChanged, this, &StateView::databaseLockedMessageChanged);
  connect(&state_, &AppState::selectedNoteIdChanged, this, &StateView::selectedNoteIdChanged);
  connect(&state_, &AppState::selectedNoteChanged, this, &StateView::selectedNoteChanged);
  connect(&state_, &AppState::canSaveChanged, this, &StateView::canSaveChanged);
  connect(&state_, &AppState::editingTagsForNoteIdChanged, this, &StateView::editingTagsForNoteIdChanged);
  connect(&state_, &AppState::editingWorkspacesForNoteIdChanged, this, &StateView::editingWorkspacesForNoteIdChanged);
  // Comes with each reset of the mirrors, even when their number stays the same.
  connect(state_.mirrors(), &QAbstractItemModel::modelReset, this, &StateView::mirrorCountChanged);
  connect(state_.tree_items(), &QAbstractItemModel::modelReset, this, &StateView::refresh_notes);
  // The tree may have been filled before this view was made, and no reset would then report those
  // rows.
  refresh_notes();
}

QString StateView::error_message() const { return text_or_empty(state_.error_message()); }
QString StateView::database_locked_message() const { return text_or_empty(state_.database_locked_message()); }
QString StateView::selected_note_id() const { return text_or_empty(state_.selected_note_id()); }

QString StateView::selected_note_title() const {
  const auto& note = state_.selected_note();
  return note ? QString::fromStdString(note->display_name()) : QString();
}

int StateView::mirror_count() const { return state_.mirrors()->rowCount(); }

QString StateView::editing_tags_for_note_id() const { return text_or_empty(state_.editing_tags_for_note_id()); }

QString StateView::editing_workspaces_for_note_id() const {
  return text_or_empty(state_.editing_workspaces_for_note_id());
}

void StateView::openNote(const QString& id) {
  // An absent id reaches QML as an empty text, so an empty one names no note.
  if (id.isEmpty()) return;
  // Started, not awaited: the state shows the outcome.
  state_.open_note(id.toStdString());
}

void StateView::dismissError() { state_.set_error_message(std::nullopt); }

// Rebuilds the whole list in the tree's order, skipping rows that are not notes: five rows with
// two notes among them give a list of two.
void StateView::refresh_notes() {
  std::vector<models::Note> notes;
  for (const auto& item : state_.tree_items()->rows()) {
    if (auto note = item.as_note()) notes.push_back(std::move(*note));
  }
  notes_.assign(std::move(notes));
}

}  // namespace mw::shell
