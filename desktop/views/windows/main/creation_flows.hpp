#pragma once

// The main window's creation flows: a note and a folder made at once in
// the tree's root, and a workspace and a tag named and coloured in their
// sheets. Failures end in the state's errorMessage, which the window's
// "Error" alert shows; a refused save leaves its sheet open as typed.
//
// A note is made by the core's note creation, which never replaces an
// entry: two quick clicks, or a file another program made meanwhile, give
// another name and never an emptied note. Save does nothing while a save
// of the same sheet runs, so two quick Saves make one label.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <string_view>

#include "desktop/bridge/core.hpp"
#include "desktop/models/error.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::views::main_window {

// A refusal of a name already taken: the text a person sees holds "name"
// and either "duplicate entry" or, as the notebook's own store says it,
// "already exists"; letter case counting.
[[nodiscard]] bool is_duplicate_name_error(const models::MarblewickError& error);

// A sheet's name without the tabs and Unicode space separators at its
// ends; line breaks stay.
[[nodiscard]] std::string trimmed_label_name(std::string_view typed);

// A new note in the root folder under the core's next free name, then
// opened, unless the user chose another note while it was made; "Failed to
// create note: " and the error's diagnostic text in errorMessage when it
// fails. Nothing without a root folder. For every "New Note" of the
// application (the toolbar's and the menu's). Answers the new note's id
// ("" when none was made) and whether it is the one open.
struct NewNote {
  std::string id;
  bool opened = false;
};
QCoro::Task<NewNote> create_new_note(state::AppState& state);
// The same, opened only while the note shown is still `before`.
QCoro::Task<NewNote> create_new_note(state::AppState& state, std::optional<std::string> before);
// "New Folder" in the root folder; a taken name is reported as such.
QCoro::Task<void> create_new_folder(state::AppState& state);

class CreationFlows final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool showCreateWorkspaceSheet READ show_create_workspace_sheet WRITE set_show_create_workspace_sheet NOTIFY
                 showCreateWorkspaceSheetChanged)
  Q_PROPERTY(
      QString newWorkspaceName READ new_workspace_name WRITE set_new_workspace_name NOTIFY newWorkspaceNameChanged)
  Q_PROPERTY(
      QString newWorkspaceColor READ new_workspace_color WRITE set_new_workspace_color NOTIFY newWorkspaceColorChanged)
  // A workspace save runs: the sheet's Save is off.
  Q_PROPERTY(bool savingWorkspace READ saving_workspace NOTIFY savingWorkspaceChanged)
  Q_PROPERTY(bool showCreateTagSheet READ show_create_tag_sheet WRITE set_show_create_tag_sheet NOTIFY
                 showCreateTagSheetChanged)
  Q_PROPERTY(QString newTagName READ new_tag_name WRITE set_new_tag_name NOTIFY newTagNameChanged)
  Q_PROPERTY(QString newTagColor READ new_tag_color WRITE set_new_tag_color NOTIFY newTagColorChanged)
  Q_PROPERTY(bool savingTag READ saving_tag NOTIFY savingTagChanged)
  // Why the typed name would be refused; empty while it keeps the rule.
  Q_PROPERTY(QString newWorkspaceNameProblem READ new_workspace_name_problem NOTIFY newWorkspaceNameChanged)
  Q_PROPERTY(QString newTagNameProblem READ new_tag_name_problem NOTIFY newTagNameChanged)
  // The swatches, in grid order: maps {name, hex}.
  Q_PROPERTY(QVariantList palette READ palette CONSTANT)

 public:
  // `state` and `core` (the state's own core object) outlive the flows.
  CreationFlows(state::AppState& state, bridge::MarblewickCoreProtocol& core, QObject* parent = nullptr);

  [[nodiscard]] bool show_create_workspace_sheet() const noexcept { return show_create_workspace_sheet_; }
  void set_show_create_workspace_sheet(bool value);
  [[nodiscard]] QString new_workspace_name() const { return new_workspace_name_; }
  void set_new_workspace_name(const QString& value);
  [[nodiscard]] QString new_workspace_color() const { return new_workspace_color_; }
  void set_new_workspace_color(const QString& value);
  [[nodiscard]] bool saving_workspace() const noexcept { return saving_workspace_; }
  [[nodiscard]] bool show_create_tag_sheet() const noexcept { return show_create_tag_sheet_; }
  void set_show_create_tag_sheet(bool value);
  [[nodiscard]] QString new_tag_name() const { return new_tag_name_; }
  void set_new_tag_name(const QString& value);
  [[nodiscard]] QString new_tag_color() const { return new_tag_color_; }
  void set_new_tag_color(const QString& value);
  [[nodiscard]] bool saving_tag() const noexcept { return saving_tag_; }
  [[nodiscard]] QString new_workspace_name_problem() const;
  [[nodiscard]] QString new_tag_name_problem() const;
  [[nodiscard]] static QVariantList palette();

  // Started and not awaited.
  Q_INVOKABLE void createNewNote();
  Q_INVOKABLE void createNewFolder();
  Q_INVOKABLE void saveWorkspace();
  Q_INVOKABLE void saveTag();
  // Closes the sheet; its name and colour start afresh.
  Q_INVOKABLE void cancelWorkspace();
  Q_INVOKABLE void cancelTag();

  // The sheets as the filter menus open them: an empty name, the colour
  // left from before.
  void open_workspace_sheet();
  void open_tag_sheet();

  // The same work, for a caller that awaits it.
  QCoro::Task<void> create_note();
  QCoro::Task<void> create_folder();
  // Nothing while a save of the sheet runs, or for a blank name. On
  // success the sheet closes and its name and colour start afresh.
  QCoro::Task<void> save_workspace();
  QCoro::Task<void> save_tag();

 signals:
  void showCreateWorkspaceSheetChanged();
  void newWorkspaceNameChanged();
  void newWorkspaceColorChanged();
  void savingWorkspaceChanged();
  void showCreateTagSheetChanged();
  void newTagNameChanged();
  void newTagColorChanged();
  void savingTagChanged();

 private:
  // True when the workspace exists and the sheet may close.
  QCoro::Task<bool> submit_new_workspace(std::string name, std::string color);
  QCoro::Task<bool> submit_new_tag(std::string name, std::string color);
  void set_saving_workspace(bool value);
  void set_saving_tag(bool value);
  void close_workspace_sheet();
  void close_tag_sheet();

  QPointer<state::AppState> state_;
  bridge::MarblewickCoreProtocol& core_;
  bool show_create_workspace_sheet_ = false;
  QString new_workspace_name_;
  QString new_workspace_color_;
  bool saving_workspace_ = false;
  bool show_create_tag_sheet_ = false;
  QString new_tag_name_;
  QString new_tag_color_;
  bool saving_tag_ = false;
};

}  // namespace mw::views::main_window
