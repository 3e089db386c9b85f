#pragma once

// Workspaces: made, renamed and deleted from the picker, a note put in or
// taken out, the workspace view of the tree, the tree's workspaces section
// and its setting, the tree's filter by workspace or tag, and the cache of
// local and shared workspaces the section and the picker read. Used by the
// main loop's thread only.

#include <string_view>
#include <utility>

#include "tui/app/services.hpp"

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui::config::platform {
class Store;
}  // namespace mw::tui::config::platform

namespace mw::tui {

class App;
class Context;

class WorkspaceActions {
 public:
  // `context` for the picker, the prompts, the alert and the tree;
  // `settings_store` keeps the section's setting (none: it is not kept);
  // `signed_in_cloud` is where the workspaces shared with the user are:
  // the account's cloud, the open notebook when it is the cloud's, none
  // while signed out (a notebook of this machine or a proxy server's has
  // no teams of its own).
  WorkspaceActions(Context& context, store::Marblewick& store, NotebookSteps& steps, Feedback& feedback,
                   const config::platform::Store* settings_store, PushSettings push_settings,
                   SignedInCloud signed_in_cloud)
      : context_(context),
        store_(store),
        steps_(steps),
        feedback_(feedback),
        settings_store_(settings_store),
        push_settings_(std::move(push_settings)),
        signed_in_cloud_(std::move(signed_in_cloud)) {}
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

  Context& context_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  Feedback& feedback_;
  const config::platform::Store* settings_store_;
  PushSettings push_settings_;
  SignedInCloud signed_in_cloud_;
};

}  // namespace mw::tui
