#pragma once

// The kit gallery's tree page: the notebook's sidebar tree over the
// application state, what the owner is told (the selected note, the
// callbacks) named beside it, and a button that adds a small nested
// notebook (folders in folders, a pinned note, an alias, a tag and a
// workspace) so that the page has something to show and filter.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "core/platform/file_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/sheets/notes/note_info_sheet_model.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"

namespace mw::views::sheets {
class NoteDisplayPreferences;
}

namespace mw::views::tree {

class TreeGalleryHost final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* tree READ tree CONSTANT)
  // Empty, "Selected: <name>", what a callback was handed, or how adding
  // the samples went.
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // The info sheet of the note whose "Info" was chosen; null while none is
  // open.
  Q_PROPERTY(QObject* infoSheet READ info_sheet NOTIFY infoSheetChanged)

 public:
  static constexpr const char* adding_status = "Adding a sample notebook…";
  static constexpr const char* added_status = "Sample notebook added.";

  // Without preferences every aliased note shows its file name.
  TreeGalleryHost(state::AppState& state, sheets::NoteDisplayPreferences* preferences, QObject* parent = nullptr);
  ~TreeGalleryHost() override;
  TreeGalleryHost(const TreeGalleryHost&) = delete;
  TreeGalleryHost& operator=(const TreeGalleryHost&) = delete;

  [[nodiscard]] QObject* tree() { return controller_.get(); }
  [[nodiscard]] NoteTreeController& controller() noexcept { return *controller_; }
  [[nodiscard]] QString status() const { return status_; }
  [[nodiscard]] QObject* info_sheet() const { return info_sheet_.data(); }

  // "Projects" holding "Drafts" and "Archive", the notes "Roadmap"
  // (pinned, tagged "urgent", in the workspace "Work"), "Budget" (in
  // "Work"), "Draft" (aliased "First draft") and "Inbox", then a reload.
  Q_INVOKABLE void addSampleNotebook();
  // The workspace "Work" and the tag "urgent" when the tree has them,
  // else its first workspace and first tag.
  Q_INVOKABLE void filterByWorkspaceAndTag();
  Q_INVOKABLE void clearFilter();

 signals:
  void statusChanged();
  void infoSheetChanged();

 private:
  static QCoro::Task<void> run_add_samples(QPointer<TreeGalleryHost> self, state::AppState* state);
  void set_status(QString status);
  void told(const char* what, const models::Note& note);
  void open_info_sheet(const models::Note& note);
  void close_info_sheet();

  state::AppState& state_;
  platform::SystemProcessRunner runner_;
  platform::FreedesktopFileManagerReveal reveal_{runner_};
  std::unique_ptr<NoteTreeController> controller_;
  // A child of this object.
  QPointer<sheets::NoteInfoSheetModel> info_sheet_;
  QString status_;
  bool adding_ = false;
};

}  // namespace mw::views::tree
