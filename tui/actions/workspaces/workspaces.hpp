#pragma once

// Workspaces: made, renamed and deleted from the picker, a note put in or
// taken out, the workspace view of the tree, the tree's workspaces section
// and its setting, the tree's filter by workspace or tag, and the cache of
// local and shared workspaces the section and the picker read. Used by the
// main loop's thread only.

#include <string_view>

namespace mw::tui {

class App;

class WorkspaceActions {
 public:
  explicit WorkspaceActions(App& app) : app_(app) {}
  // The App's own, for the handler table.
  [[nodiscard]] static WorkspaceActions& of(App& app);

  void create();
  void rename(std::string_view workspace_id);
  void remove(std::string_view workspace_id);
  // Every workspace, marked whether the current note is in it.
  void open_note_picker();
  // The same picker with no marks.
  void open_manage();
  void close_picker();
  void assign(std::string_view workspace_id);
  void unassign(std::string_view workspace_id);
  // The tree shows the workspace's notes until it is left.
  void enter(std::string_view workspace_id);
  void exit();
  void toggle_section();
  // Shown or hidden, stored as `show_workspaces_section`.
  void toggle_section_visibility();
  void open_filter();
  void clear_filter();
  // The tree keeps only the notes of the chosen workspace, or with the
  // chosen tag.
  void apply_tree_filter();
  // The local and shared workspaces from the back end (a failed list is
  // logged and kept), then the tree rows.
  void load_cache();

 private:
  void change_note_workspace(std::string_view workspace_id, bool assign);

  App& app_;
};

}  // namespace mw::tui
