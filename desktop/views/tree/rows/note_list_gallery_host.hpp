#pragma once

// The kit gallery's note list page: the notebook's notes in the note list,
// the clicked note named beside it and renamed through the rename sheet,
// and a button that adds a few sample notes (one pinned, one with an
// alias) to the notebook so that the page has something to show.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "desktop/state/app_state.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"
#include "desktop/views/tree/rows/note_list_controller.hpp"

namespace mw::views::tree {

class NoteListGalleryHost final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* controller READ controller CONSTANT)
  // The rename sheet of the clicked note; null while none is open.
  Q_PROPERTY(QObject* renameSheet READ rename_sheet NOTIFY renameSheetChanged)
  // A note was clicked, so there is one to rename.
  Q_PROPERTY(bool hasSelection READ has_selection NOTIFY hasSelectionChanged)
  // Empty, "Selected: <name>", "Renamed.", "Adding sample notes…",
  // "Sample notes added." or a sentence saying what went wrong.
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)

 public:
  static constexpr const char* adding_status = "Adding sample notes…";
  static constexpr const char* added_status = "Sample notes added.";
  static constexpr const char* renamed_status = "Renamed.";

  // The rows name the notes by the display preferences `NoteNames` was
  // handed.
  explicit NoteListGalleryHost(state::AppState& state, QObject* parent = nullptr);
  ~NoteListGalleryHost() override;
  NoteListGalleryHost(const NoteListGalleryHost&) = delete;
  NoteListGalleryHost& operator=(const NoteListGalleryHost&) = delete;

  [[nodiscard]] QObject* controller() { return controller_.get(); }
  [[nodiscard]] NoteListController& list() noexcept { return *controller_; }
  [[nodiscard]] QString status() const { return status_; }
  [[nodiscard]] QObject* rename_sheet() const { return rename_sheet_.data(); }
  [[nodiscard]] sheets::RenameSheetController* rename_controller() const { return rename_sheet_.data(); }
  [[nodiscard]] bool has_selection() const noexcept { return selected_.has_value(); }

  // "Welcome", "Plan" (pinned, with the alias "Project Plan") and "Ideas"
  // in the notebook's root folder, then the list reloads.
  Q_INVOKABLE void addSampleNotes();
  // Opens the rename sheet for the clicked note, in place of an open one.
  // A rename that succeeds closes it and reloads the list.
  Q_INVOKABLE void renameSelected();

 signals:
  void statusChanged();
  void renameSheetChanged();
  void hasSelectionChanged();

 private:
  static QCoro::Task<void> run_add_samples(QPointer<NoteListGalleryHost> self, state::AppState* state);
  static QCoro::Task<state::ProviderResult<void>> run_rename(QPointer<NoteListGalleryHost> self, state::AppState* state,
                                                             std::string id, std::string name);
  void set_status(QString status);
  void selected(const models::Note& note);
  void close_rename_sheet();

  state::AppState& state_;
  std::unique_ptr<NoteListController> controller_;
  std::optional<models::Note> selected_;
  // A child of this object.
  QPointer<sheets::RenameSheetController> rename_sheet_;
  QString status_;
  bool adding_ = false;
};

}  // namespace mw::views::tree
