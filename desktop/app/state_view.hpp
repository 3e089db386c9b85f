/*
 * Puts two objects between the state and QML: StateView for single values and NoteListModel for
 * the notes. StateView owns its model and fills it from the tree, while its other properties read
 * the state through a reference at each call. Changes reach QML as NOTIFY signals for the values
 * and as model resets for the list. NoteListModel knows nothing of the state, so other owners can
 * fill one with notes of their own choice.
 */
#pragma once

// The application state as QML reads it: texts as QString, absent ones as
// empty, and the notes of the tree as a list with named roles. It only
// reads and forwards; every change goes through the state itself.

#include <QAbstractListModel>
#include <QObject>
#include <QString>

#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::shell {

// The tree's notes, in the tree's order, for the sidebar and the tray.
class NoteListModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  // Starts above Qt::UserRole, the range Qt leaves to applications, so that no role collides with
  // a standard one. roleNames must name a role added here before QML can use it.
  enum Role : int { NoteIdRole = Qt::UserRole + 1, TitleRole, NameRole };

  explicit NoteListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  // The default parent lets the `count` property use this as its reader.
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  // Replaces the whole list and resets the model, unless the new list equals the present one.
  void assign(std::vector<models::Note> notes);
  // Refers to the model's own list, whose elements are replaced by the next assign that brings a
  // change; don't keep references to them across one.
  [[nodiscard]] const std::vector<models::Note>& notes() const noexcept { return notes_; }

 signals:
  // Sent after the reset has ended, so a reader already gets the new count; not sent when only the
  // contents changed.
  void countChanged();

 private:
  std::vector<models::Note> notes_;
};

class StateView final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isInitialized READ is_initialized NOTIFY isInitializedChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(QString databaseLockedMessage READ database_locked_message NOTIFY databaseLockedMessageChanged)
  Q_PROPERTY(QString selectedNoteId READ selected_note_id NOTIFY selectedNoteIdChanged)
  Q_PROPERTY(QString selectedNoteTitle READ selected_note_title NOTIFY selectedNoteChanged)
  Q_PROPERTY(bool canSave READ can_save NOTIFY canSaveChanged)
  Q_PROPERTY(QString editingTagsForNoteId READ editing_tags_for_note_id NOTIFY editingTagsForNoteIdChanged)
  Q_PROPERTY(
      QString editingWorkspacesForNoteId READ editing_workspaces_for_note_id NOTIFY editingWorkspacesForNoteIdChanged)
  Q_PROPERTY(int mirrorCount READ mirror_count NOTIFY mirrorCountChanged)
  Q_PROPERTY(QAbstractListModel* notes READ notes CONSTANT)

 public:
  // `state` is kept by reference and must outlive this view.
  explicit StateView(state::AppState& state, QObject* parent = nullptr);

  [[nodiscard]] bool is_initialized() const { return state_.is_initialized(); }
  [[nodiscard]] bool is_loading() const { return state_.is_loading(); }
  [[nodiscard]] QString error_message() const;
  [[nodiscard]] QString database_locked_message() const;
  [[nodiscard]] QString selected_note_id() const;
  [[nodiscard]] QString selected_note_title() const;
  [[nodiscard]] bool can_save() const { return state_.can_save(); }
  [[nodiscard]] int mirror_count() const;
  [[nodiscard]] QString editing_tags_for_note_id() const;
  [[nodiscard]] QString editing_workspaces_for_note_id() const;
  // The pointer stays the same for the view's lifetime, hence CONSTANT; changes of the contents
  // come from the model's own signals. The model is a member, so callers must not delete it.
  [[nodiscard]] NoteListModel* notes() noexcept { return &notes_; }

  // Returns without waiting for the note to open; the result shows in the properties as the state
  // changes.
  Q_INVOKABLE void openNote(const QString& id);
  Q_INVOKABLE void dismissError();

 signals:
  void isInitializedChanged();
  void isLoadingChanged();
  void errorMessageChanged();
  void databaseLockedMessageChanged();
  void selectedNoteIdChanged();
  void selectedNoteChanged();
  void canSaveChanged();
  // Driven by the mirrors model's reset and not by a signal of AppState, unlike the other signals
  // here.
  void mirrorCountChanged();
  void editingTagsForNoteIdChanged();
  void editingWorkspacesForNoteIdChanged();

 private:
  void refresh_notes();

  state::AppState& state_;
  NoteListModel notes_;
};

}  // namespace mw::shell
