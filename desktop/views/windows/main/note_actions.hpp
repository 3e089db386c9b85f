#pragma once

// What the editor and the sidebar tree hand back to the main window: the
// note to open, the windows to open by name, and the sheets the window
// presents for a note (share to a team and move from the editor; share to
// a team and alias from the tree). Each sheet keeps the note it was opened
// for, whichever note is selected by the time it shows.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"

namespace mw::views::sheets {
class NoteDisplayPreferences;
}

namespace mw::views::main_window {

class NoteActions final : public QObject {
  Q_OBJECT
  // The share sheet, raised from the editor or from the tree.
  Q_PROPERTY(bool showEditorShareToTeam READ show_editor_share_to_team NOTIFY shareSheetChanged)
  Q_PROPERTY(bool showTreeShareToTeam READ show_tree_share_to_team NOTIFY shareSheetChanged)
  Q_PROPERTY(bool shareSheetVisible READ share_sheet_visible NOTIFY shareSheetChanged)
  // The note the share sheet was opened for; empty while it is closed.
  Q_PROPERTY(QString shareSheetNoteId READ share_sheet_note_id NOTIFY shareSheetChanged)
  Q_PROPERTY(QString shareSheetNoteName READ share_sheet_note_name NOTIFY shareSheetChanged)
  // The sheet's own state (a teams::ShareToTeamSheetController over the
  // note); null while it is closed.
  Q_PROPERTY(QObject* shareSheet READ share_sheet NOTIFY shareSheetChanged)
  // The tree's alias sheet (a sheets::NoteAliasSheet over the note it was
  // opened for); null while it is closed.
  Q_PROPERTY(QObject* aliasSheet READ alias_sheet NOTIFY aliasSheetChanged)
  Q_PROPERTY(bool showTreeAliasSheet READ show_tree_alias_sheet NOTIFY aliasSheetChanged)
  // The editor's move sheet and the note it was opened for.
  Q_PROPERTY(bool showEditorMoveSheet READ show_editor_move_sheet NOTIFY moveSheetChanged)
  Q_PROPERTY(QString moveSheetNoteId READ move_sheet_note_id NOTIFY moveSheetChanged)
  Q_PROPERTY(QString moveSheetNoteName READ move_sheet_note_name NOTIFY moveSheetChanged)
  // The folders a note can move to, the root first: [{id, name, isRoot}].
  Q_PROPERTY(QVariantList moveDirectories READ move_directories NOTIFY moveSheetChanged)

 public:
  using OpenWindow = std::function<void(const QString& identifier)>;

  // `preferences` keeps the alias sheet's file-name choice; without one the
  // choices last as long as this object. Each outlives it.
  NoteActions(state::AppState& state, OpenWindow open_window, std::function<void()> bump_tree_refresh,
              sheets::NoteDisplayPreferences* preferences, QObject* parent = nullptr);
  ~NoteActions() override;
  NoteActions(const NoteActions&) = delete;
  NoteActions& operator=(const NoteActions&) = delete;

  // The editor's reports reach the window: its unsaved state the state, a
  // conflict met by a save the window's notice, a closing save that failed
  // the "Error" notice and the log.
  [[nodiscard]] views::editor::NoteEditorCallbacks editor_callbacks();
  // How the window tells of a conflict a save of the note named so met;
  // none leaves it to the editor's own mark and the log.
  void set_conflict_met(std::function<void(const std::string& note_name)> conflict_met) {
    conflict_met_ = std::move(conflict_met);
  }
  [[nodiscard]] views::tree::TreeOwnerCallbacks tree_callbacks();
  [[nodiscard]] sheets::NoteDisplayPreferences* display_preferences() const noexcept { return preferences_; }

  // Makes the note the selected one, not awaited; a failure is reported
  // through the state's error message.
  void open_note(const std::string& note_id);

  // Every way into the version history (the editor's own, the tree's note
  // menu, Window > Version History) comes here: the open note's editor
  // writes its edits first, since the history reloads the note over them,
  // and the window opens once they are written (never when that failed).
  void open_version_history();
  // The open note's editor, asked first; none: the window opens at once.
  void set_open_editor(std::function<views::editor::NoteEditorController*()> open_editor) {
    open_editor_ = std::move(open_editor);
  }

  // The editor's share sheet and the tree's.
  void share_from_editor(const models::Note& note);
  void share_from_tree(const models::Note& note);
  Q_INVOKABLE void closeShareSheet();

  // The tree's alias sheet for `note`.
  void edit_alias(const models::Note& note);
  void close_alias_sheet();
  [[nodiscard]] sheets::NoteAliasSheet* alias_sheet_object() const { return alias_sheet_.data(); }

  // The editor's move sheet for `note`.
  void show_move_sheet(const models::Note& note);
  Q_INVOKABLE void closeMoveSheet();
  // The move sheet's choice: the sheet's note goes to the folder; not
  // awaited.
  Q_INVOKABLE void moveNoteTo(const QString& directory_id);
  // The note goes to the folder, then the tree is loaded again whatever
  // happened; a failure is shown as "Failed to move note: <reason>".
  QCoro::Task<void> move_note(std::string note_id, std::string directory_id);
  // The alias sheet's save: the alias, then the file-name choice (whose
  // announcement rebuilds the tree), then one more rebuild. A failed alias
  // stores nothing and rebuilds nothing; the sheet shows the error.
  QCoro::Task<state::ProviderResult<void>> save_alias(std::string note_id, std::optional<std::string> alias,
                                                      bool show_filename);

  [[nodiscard]] bool show_editor_share_to_team() const noexcept { return share_origin_ == ShareOrigin::editor; }
  [[nodiscard]] bool show_tree_share_to_team() const noexcept { return share_origin_ == ShareOrigin::tree; }
  [[nodiscard]] bool share_sheet_visible() const noexcept { return share_origin_ != ShareOrigin::none; }
  [[nodiscard]] QString share_sheet_note_id() const;
  [[nodiscard]] QString share_sheet_note_name() const;
  [[nodiscard]] QObject* share_sheet() const { return share_sheet_.data(); }
  [[nodiscard]] teams::ShareToTeamSheetController* share_sheet_controller() const { return share_sheet_.data(); }
  [[nodiscard]] QObject* alias_sheet() const { return alias_sheet_.data(); }
  [[nodiscard]] bool show_tree_alias_sheet() const { return !alias_sheet_.isNull(); }
  [[nodiscard]] bool show_editor_move_sheet() const noexcept { return move_note_.has_value(); }
  [[nodiscard]] QString move_sheet_note_id() const;
  [[nodiscard]] QString move_sheet_note_name() const;
  [[nodiscard]] QVariantList move_directories() const;

 signals:
  void shareSheetChanged();
  void aliasSheetChanged();
  void moveSheetChanged();

 private:
  enum class ShareOrigin : std::uint8_t { none, editor, tree };

  static QCoro::Task<void> run_open(QPointer<NoteActions> self, state::AppState* state, std::string note_id);
  static QCoro::Task<void> run_move(QPointer<NoteActions> self, std::string note_id, std::string directory_id);
  static QCoro::Task<void> run_tree_reload(state::AppState* state);
  // The unsaved text of an open note deleted here, kept at `recovery_file`
  // by its closing save, made a new note of its own and opened; said
  // either way, and left at `recovery_file` when that fails.
  static QCoro::Task<void> keep_as_new_note(QPointer<NoteActions> self, state::EditedNote::DeletedWithEdits deleted,
                                            std::filesystem::path recovery_file);
  void open_window(const char* identifier);
  void manage_tags(const models::Note& note);
  void manage_workspaces(const models::Note& note);
  void show_share(ShareOrigin origin, const models::Note& note);

  state::AppState& state_;
  OpenWindow open_window_;
  std::function<void()> bump_tree_refresh_;
  std::function<void(const std::string& note_name)> conflict_met_;
  std::function<views::editor::NoteEditorController*()> open_editor_;
  std::unique_ptr<sheets::NoteDisplayPreferences> own_preferences_;
  sheets::NoteDisplayPreferences* preferences_;
  ShareOrigin share_origin_ = ShareOrigin::none;
  std::optional<models::Note> share_note_;
  // A child of this object, made for each opening.
  QPointer<teams::ShareToTeamSheetController> share_sheet_;
  // A child of this object.
  QPointer<sheets::NoteAliasSheet> alias_sheet_;
  std::optional<models::Note> move_note_;
};

}  // namespace mw::views::main_window
