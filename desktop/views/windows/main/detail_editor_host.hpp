#pragma once

// The detail column's editor: a NoteEditorController for the state's
// selected note, a new one whenever another note is selected, none while
// no note is. Its callbacks are the window's note actions.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "desktop/models/note.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"

class QSettings;

namespace mw::views::main_window {

class NoteActions;

class DetailEditorHost final : public QObject {
  Q_OBJECT
  // The selected note's NoteEditorController; null while none is selected.
  Q_PROPERTY(QObject* editor READ editor NOTIFY editorChanged)
  // The note last chosen, "" for none: at once, while its editor is still
  // the note before it (its text is being read).
  Q_PROPERTY(QString chosenNoteId READ chosen_note_id NOTIFY chosenNoteIdChanged)

 public:
  // `preferences` holds the editor's settings (none: their defaults);
  // `config_dir` the recovery folder of saves that failed.
  DetailEditorHost(state::AppState& state, NoteActions& actions, QSettings* preferences,
                   std::filesystem::path config_dir, QObject* parent = nullptr);
  ~DetailEditorHost() override;
  DetailEditorHost(const DetailEditorHost&) = delete;
  DetailEditorHost& operator=(const DetailEditorHost&) = delete;

  [[nodiscard]] QObject* editor() const { return editor_.data(); }
  [[nodiscard]] views::editor::NoteEditorController* controller() const { return editor_.data(); }
  [[nodiscard]] QString chosen_note_id() const {
    return QString::fromStdString(state_.selected_note_id().value_or(""));
  }

  // The application quits: the open editor writes what it holds unsaved,
  // while the notebook is still there.
  void close_editor();

  // Keys typed for the note `noteId` that its screen never took (another
  // note was chosen before it showed, or it could not be opened): put in
  // at the note's end as one save. Where the note cannot take them (or
  // `noteId` is ""), kept in recovery/ and said in errorMessage.
  Q_INVOKABLE void keepTypedInNote(const QString& noteId, const QString& text);
  // A key held while a note opened, pressed again in `window` (a QWindow)
  // for whatever has its keys now, as the keyboard would have sent it.
  Q_INVOKABLE void pressKey(QObject* window, int key, int modifiers, const QString& text);

 signals:
  void editorChanged();
  void chosenNoteIdChanged();

 private:
  static QCoro::Task<void> run_find_folder(QPointer<DetailEditorHost> self, state::AppState* state,
                                           QPointer<views::editor::NoteEditorController> editor, std::string note_id);
  // Keeps the typed texts asked for, one after another, in the order asked.
  static QCoro::Task<void> run_keeps(QPointer<DetailEditorHost> self, state::AppState* state);
  static QCoro::Task<void> run_keep_typed(QPointer<DetailEditorHost> self, state::AppState* state,
                                          std::string note_id, std::string text);
  void selection_changed();
  void drop_editor();

  state::AppState& state_;
  NoteActions& actions_;
  QSettings* preferences_;
  std::filesystem::path config_dir_;
  // A child of this object.
  QPointer<views::editor::NoteEditorController> editor_;
  std::string editor_note_id_;
  // Typed texts waiting to be kept: (note id, text), in the order typed.
  std::deque<std::pair<std::string, std::string>> keeps_;
  bool keeping_ = false;
  // What recovery/ holds of the keys typed for each note that could not
  // take them: its file's name and whole text, which later keys extend.
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> kept_aside_;
};

}  // namespace mw::views::main_window
