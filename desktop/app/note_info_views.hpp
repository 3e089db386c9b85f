#pragma once

// What the Note Info window draws from: for each opening a state that
// follows the main window's selected note and holds the info sheet of its
// record, made again whenever the record changes. The selected record is
// the one the note was opened with, so the notebook's own is read too, on
// each selection and each showing: saves made since show their version and
// time. Done closes the window; "Show in File Manager" goes to this
// desktop's file manager.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "core/platform/file_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/sheets/notes/note_info_sheet_model.hpp"

namespace mw::state {
class AppState;
}

namespace mw::shell {

class WindowRegistry;

class NoteInfoWindowState final : public QObject {
  Q_OBJECT
  // The selected note's sheet (a NoteInfoSheetModel); null while no note
  // record is selected, or while the selected one is still being read.
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)

 public:
  // All of them outlive this.
  NoteInfoWindowState(state::AppState& state, platform::FileManagerReveal& reveal, std::function<void()> on_dismiss,
                      QObject* parent = nullptr);

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] views::sheets::NoteInfoSheetModel* sheet_model() const { return sheet_.data(); }

  // The selected note's record read again from the notebook; a newer one
  // replaces the sheet. A failed read keeps what shows.
  Q_INVOKABLE void refresh();

 signals:
  void sheetChanged();

 private:
  static QCoro::Task<void> run_refresh(QPointer<NoteInfoWindowState> self, std::string note_id);
  void follow_selection();
  void show(std::optional<models::Note> note);

  state::AppState& state_;
  platform::FileManagerReveal& reveal_;
  std::function<void()> on_dismiss_;
  // The selection's record as last followed, and the record shown.
  std::optional<models::Note> selected_;
  std::optional<models::Note> shown_;
  // A child of this object.
  QPointer<views::sheets::NoteInfoSheetModel> sheet_;
};

class NoteInfoViews final : public QObject {
  Q_OBJECT

 public:
  // Both outlive this.
  NoteInfoViews(state::AppState& state, WindowRegistry& windows, QObject* parent = nullptr);

  // The Note Info window's state, owned by `owner` (the window).
  Q_INVOKABLE QObject* newNoteInfo(QObject* owner);

 private:
  state::AppState& state_;
  WindowRegistry& windows_;
  platform::SystemProcessRunner runner_;
  platform::FreedesktopFileManagerReveal reveal_{runner_};
};

}  // namespace mw::shell
