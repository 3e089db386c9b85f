#pragma once

// The main window's toolbar in notes mode: the workspace and tag filters of
// the sidebar's tree, the "Add" and "Files" menus, and the flags that show
// each of the four popovers.
//
// A workspace choice replaces only the filter's workspace part and a tag
// choice only its tag part; a choice of none, or of a label the state no
// longer knows, clears that part alone. The tag menu reloads the tags when
// shown, at most once in 10 s counted from the start of the last reload,
// failed or not.
//
// `workspaces` and `tags` are the state's lists as QVariantLists of maps
// {id, name, color, icon, isShared} (color and icon "" when none; isShared
// false for a tag), in the state's order, renewed with the state's lists.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "core/platform/clock.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/windows/main/creation_flows.hpp"

namespace mw::views::main_window {

// The toolbar's buttons as they read for a filter.
[[nodiscard]] std::string workspace_button_title(const tree::NoteFilter& filter);  // the name or "Workspaces"
[[nodiscard]] std::string workspace_button_symbol(
    const tree::NoteFilter& filter);  // "diamond", "diamond.fill", "person.3.fill"
[[nodiscard]] std::string tag_button_title(const tree::NoteFilter& filter);   // the name or "Tags"
[[nodiscard]] std::string tag_button_symbol(const tree::NoteFilter& filter);  // "tag" or "tag.fill"

class ToolbarFilters final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString workspaceTitle READ workspace_title NOTIFY filterChanged)
  Q_PROPERTY(QString workspaceSymbol READ workspace_symbol NOTIFY filterChanged)
  Q_PROPERTY(QString tagTitle READ tag_title NOTIFY filterChanged)
  Q_PROPERTY(QString tagSymbol READ tag_symbol NOTIFY filterChanged)
  // Empty when the filter has none.
  Q_PROPERTY(QString selectedWorkspaceId READ selected_workspace_id NOTIFY filterChanged)
  Q_PROPERTY(QString selectedTagId READ selected_tag_id NOTIFY filterChanged)
  // A note is selected: the menus offer to edit its workspaces and tags.
  Q_PROPERTY(bool canEditLabels READ can_edit_labels NOTIFY canEditLabelsChanged)
  Q_PROPERTY(QVariantList workspaces READ workspaces NOTIFY workspacesChanged)
  Q_PROPERTY(QVariantList tags READ tags NOTIFY tagsChanged)
  Q_PROPERTY(bool showWorkspaceDropdown READ show_workspace_dropdown WRITE set_show_workspace_dropdown NOTIFY
                 showWorkspaceDropdownChanged)
  Q_PROPERTY(bool showTagDropdown READ show_tag_dropdown WRITE set_show_tag_dropdown NOTIFY showTagDropdownChanged)
  Q_PROPERTY(bool showAddPopover READ show_add_popover WRITE set_show_add_popover NOTIFY showAddPopoverChanged)
  Q_PROPERTY(
      bool showFilesDropdown READ show_files_dropdown WRITE set_show_files_dropdown NOTIFY showFilesDropdownChanged)

 public:
  using OpenWindow = std::function<void(const QString&)>;
  using OpenSettings = std::function<void(int)>;

  // `state`, `clock` and `flows` outlive the toolbar. `open_window` opens
  // a window by its identifier; `open_settings` shows a settings tab.
  ToolbarFilters(state::AppState& state, const platform::Clock& clock, OpenWindow open_window,
                 OpenSettings open_settings, CreationFlows& flows, QObject* parent = nullptr);

  [[nodiscard]] const tree::NoteFilter& filter() const noexcept { return filter_; }
  [[nodiscard]] QString workspace_title() const;
  [[nodiscard]] QString workspace_symbol() const;
  [[nodiscard]] QString tag_title() const;
  [[nodiscard]] QString tag_symbol() const;
  [[nodiscard]] QString selected_workspace_id() const;
  [[nodiscard]] QString selected_tag_id() const;
  [[nodiscard]] bool can_edit_labels() const;
  [[nodiscard]] QVariantList workspaces() const;
  [[nodiscard]] QVariantList tags() const;

  [[nodiscard]] bool show_workspace_dropdown() const noexcept { return show_workspace_dropdown_; }
  void set_show_workspace_dropdown(bool value);
  [[nodiscard]] bool show_tag_dropdown() const noexcept { return show_tag_dropdown_; }
  void set_show_tag_dropdown(bool value);
  [[nodiscard]] bool show_add_popover() const noexcept { return show_add_popover_; }
  void set_show_add_popover(bool value);
  [[nodiscard]] bool show_files_dropdown() const noexcept { return show_files_dropdown_; }
  void set_show_files_dropdown(bool value);

  Q_INVOKABLE void toggleWorkspaceDropdown() { set_show_workspace_dropdown(!show_workspace_dropdown_); }
  Q_INVOKABLE void toggleTagDropdown() { set_show_tag_dropdown(!show_tag_dropdown_); }
  Q_INVOKABLE void toggleAddPopover() { set_show_add_popover(!show_add_popover_); }
  Q_INVOKABLE void toggleFilesDropdown() { set_show_files_dropdown(!show_files_dropdown_); }
  // An empty id: all notes, or all tags.
  Q_INVOKABLE void selectWorkspaceFilter(const QString& id);
  Q_INVOKABLE void selectTagFilter(const QString& id);
  // The tag menu's content appeared: the throttled reload, not awaited.
  Q_INVOKABLE void tagDropdownShown();
  // For the selected note; nothing without one.
  Q_INVOKABLE void editWorkspaces();
  Q_INVOKABLE void editTags();
  Q_INVOKABLE void trackFiles();
  Q_INVOKABLE void mirrorFiles();
  Q_INVOKABLE void createWorkspaceRequested();
  Q_INVOKABLE void createTagRequested();
  Q_INVOKABLE void addNote();
  Q_INVOKABLE void addFolder();
  // The account menu's entries: a settings tab (SettingsTab's index).
  Q_INVOKABLE void openSettings(int tab);

  // The filter as the tree changed it itself: the buttons and the menus'
  // ticks follow.
  void follow_tree_filter(const tree::NoteFilter& filter) { set_filter(filter); }

  // The reload the tag menu runs, for a caller that awaits it.
  QCoro::Task<void> reload_tags_if_stale();

 signals:
  void filterChanged();
  void canEditLabelsChanged();
  void workspacesChanged();
  void tagsChanged();
  void showWorkspaceDropdownChanged();
  void showTagDropdownChanged();
  void showAddPopoverChanged();
  void showFilesDropdownChanged();

 private:
  void set_filter(tree::NoteFilter filter);

  QPointer<state::AppState> state_;
  const platform::Clock& clock_;
  OpenWindow open_window_;
  OpenSettings open_settings_;
  QPointer<CreationFlows> flows_;
  tree::NoteFilter filter_;
  std::optional<platform::Clock::Instant> last_tags_load_time_;
  bool show_workspace_dropdown_ = false;
  bool show_tag_dropdown_ = false;
  bool show_add_popover_ = false;
  bool show_files_dropdown_ = false;
};

}  // namespace mw::views::main_window
