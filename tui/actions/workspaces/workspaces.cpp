// Workspaces: made, renamed and deleted from the picker, a note put in or
// taken out, the workspace view of the tree, the tree's workspaces section
// and its setting, the workspace filter, and the cache of local and shared
// workspaces the section and the picker read.

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "core/backend/requests.hpp"
#include "tui/actions/workspaces/workspaces.hpp"

#include "tui/actions/labels.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

namespace kit = actions::prompt_kit;

// Shared by the create and the rename prompt, so a change of wording here shows in both.
constexpr std::string_view kWorkspaceNameTitle = "Enter new workspace name:";
constexpr std::string_view kBlankWorkspaceName = "Workspace name cannot be empty";

// `assigned` is the caller's word, not looked up here: false for a workspace just created,
// otherwise whether the picker's note is in it.
WorkspaceItem workspace_item(const WorkspaceData& workspace, bool assigned) {
  return WorkspaceItem{.id = workspace.id, .name = workspace.name, .color = workspace.color, .assigned = assigned};
}

// Every workspace; none after the alert.
std::optional<std::vector<WorkspaceData>> fetch_workspaces(Context& context, CoreBackend& backend) {
  return actions::or_alert(context, backend.fetch_workspaces({}), "Failed to fetch workspaces: ");
}

// The picker's rows replaced by `workspaces`, those in `held` marked, and
// opened on row 0.
void open_picker(NotebookContext& notebook, const std::vector<WorkspaceData>& workspaces,
                 const std::set<std::string, std::less<>>& held, std::optional<std::string> note_id) {
  // The mode switches last, after the note, rows and highlight are in place. With workspaces A and
  // B and `held` = {B}, the rows come out as A unmarked and B marked. The manage picker passes an
  // empty set and no note. Row 0 is selected even when the list is empty, which create() has to
  // allow for.
  notebook.picker_note_id = std::move(note_id);
  notebook.workspace_items.clear();
  for (const auto& workspace : workspaces) {
    notebook.workspace_items.push_back(workspace_item(workspace, held.contains(workspace.id)));
  }
  notebook.workspace_picker_state.select(0);
  notebook.mode = NotebookModeKind::WorkspacePicker;
}

}  // namespace

WorkspaceActions& WorkspaceActions::of(App& app) { return app.workspaces(); }

void WorkspaceActions::create() {
  auto& context = context_;
  // Without a back end the prompt stays open, so nothing typed is lost.
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  const auto name =
      kit::take_name(context, kit::NamePrompt::titled(kWorkspaceNameTitle, TuiActionKind::CreateWorkspace),
                     kBlankWorkspaceName, "workspace name prompt must not be none");
  if (!name) return;
  // Sends the trimmed name with the other fields blank. A refusal returns before any row, cache
  // entry or setting is touched, so the picker and the tree change only for a workspace the back
  // end has made.
  auto created = backend->add_workspace({.name = name->trimmed, .description = {}, .color = {}, .icon = {}});
  if (!created) {
    Feedback::alert(context, "Failed to create workspace: " + created.error().display());
    return;
  }
  auto& notebook = context.notebook;
  // The row is built while `*created` is still whole: further down the same object is moved into
  // the cache, and a row built after that would take its id and name from a moved-from value.
  notebook.workspace_items.push_back(workspace_item(*created, false));
  // In an empty picker nothing was highlighted: the new workspace is, so
  // Enter takes it.
  if (notebook.workspace_items.size() == 1 || !notebook.workspace_picker_state.selected) {
    // The new row is the last one, hence size - 1: a first workspace gives size 1 and index 0. The
    // size test is there besides the missing highlight because open_picker() selects row 0 even
    // over no rows.
    notebook.workspace_picker_state.select(notebook.workspace_items.size() - 1);
  }
  notebook.workspaces.push_back(std::move(*created));
  // A workspace created while the section is hidden would not show in the tree, so the section is
  // turned on and unfolded. The flag lives in both the notebook and the context and the two are
  // set together, then stored and pushed. When the section is already shown, its fold state and
  // the setting stay as they are.
  if (!notebook.show_workspaces_section) {
    notebook.show_workspaces_section = true;
    context.show_workspaces_section = true;
    notebook.workspaces_collapsed = false;
    context.store_setting("show_workspaces_section", "true");
    push_settings_();
  }
  actions::refresh_tree_rows(store_, context.notebook);
  Feedback::alert(context, "Created workspace '" + name->trimmed + "'");
}

void WorkspaceActions::rename(std::string_view workspace_id) {
  auto& context = context_;
  // The new name is read from the open prompt; without one there is nothing to rename to.
  if (!context.prompt) return;
  // The action owns its copy of the id, so the prompt built from it does not depend on the
  // caller's string_view staying alive.
  const auto again = make<TuiActionKind::RenameWorkspace>(std::string(workspace_id));
  const auto name = kit::take_name(context, kit::NamePrompt::titled(kWorkspaceNameTitle, again), kBlankWorkspaceName);
  if (!name) return;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  auto renamed = backend->update_workspace({.workspace_id = std::string(workspace_id), .name = name->trimmed});
  if (!renamed) {
    Feedback::alert(context, "Failed to rename workspace: " + renamed.error().display());
    return;
  }
  auto& notebook = context.notebook;
  // The same workspace can be held twice: as a picker row and as a cache entry behind the tree
  // section. Each is looked up by id and may be absent, as the rows are after close_picker(). Both
  // get the trimmed name that was sent, and the tree rows are rebuilt after the cache is changed.
  auto& rows = notebook.workspace_items;
  if (const auto row = std::ranges::find(rows, workspace_id, &WorkspaceItem::id); row != rows.end()) {
    row->name = name->trimmed;
  }
  auto& cached = notebook.workspaces;
  if (const auto entry = std::ranges::find(cached, workspace_id, &WorkspaceData::id); entry != cached.end()) {
    entry->name = name->trimmed;
  }
  actions::refresh_tree_rows(store_, context.notebook);
  Feedback::alert(context, "Workspace renamed");
}

void WorkspaceActions::remove(std::string_view workspace_id) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  // The back end goes first; if it refuses, the rows and the cache still list the workspace.
  if (auto removed = backend->remove_workspace({.workspace_id = std::string(workspace_id)}); !removed) {
    Feedback::alert(context, "Failed to delete workspace: " + removed.error().display());
    return;
  }
  auto& notebook = context.notebook;
  // `workspace_id` is compared during both passes while elements are being shifted down, so it
  // must not be a view of an id stored in either list.
  std::erase_if(notebook.workspace_items, [&](const WorkspaceItem& row) { return row.id == workspace_id; });
  std::erase_if(notebook.workspaces, [&](const WorkspaceData& entry) { return entry.id == workspace_id; });
  // Runs after the erase, with the new row count. Deleting the last of three rows while it is
  // highlighted leaves index 2 with only 0 and 1 valid.
  actions::keep_selection_in_range(notebook.workspace_picker_state, notebook.workspace_items.size());
  actions::refresh_tree_rows(store_, context.notebook);
  Feedback::alert(context, "Workspace deleted");
}

void WorkspaceActions::open_note_picker() {
  auto& context = context_;
  // Comes before the checks below, each of which can return early, so the menu is left whether or
  // not the picker opens.
  steps_.leave_store_note_menu();
  const auto scope = actions::menu_note_scope_or_alert(store_, context, context.notebook);
  if (!scope) return;
  // Both lists, all workspaces and those holding the note, are fetched before open_picker()
  // touches anything. A failure of either one ends in an alert with the mode and the old rows
  // unchanged.
  const auto workspaces = fetch_workspaces(context, scope->backend);
  if (!workspaces) return;
  const auto held = actions::or_alert(context, scope->backend.fetch_note_workspaces({.note_id = scope->note_id}),
                                      "Failed to fetch note workspaces: ");
  if (!held) return;
  open_picker(context.notebook, *workspaces, actions::ids_of(*held), scope->note_id);
}

void WorkspaceActions::open_manage() {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  if (const auto workspaces = fetch_workspaces(context, *backend)) open_picker(context.notebook, *workspaces, {}, std::nullopt);
}

void WorkspaceActions::close_picker() {
  auto& context = context_;
  // Drops the rows and the note together, so a picker opened later for managing does not inherit
  // this note. The highlight is left alone, since open_picker() sets it anew.
  context.notebook.mode = NotebookModeKind::NoteTree;
  context.notebook.workspace_items.clear();
  context.notebook.picker_note_id.reset();
}

void WorkspaceActions::assign(std::string_view workspace_id) { change_note_workspace(workspace_id, true); }

void WorkspaceActions::unassign(std::string_view workspace_id) {
  change_note_workspace(workspace_id, false);
}

void WorkspaceActions::change_note_workspace(std::string_view workspace_id, bool assign) {
  auto& context = context_;
  // The note is the one the picker was opened for, and the request goes to the back end that comes
  // with it in `scope`, not to one looked up separately.
  const auto scope = actions::picker_note_scope_or_alert(store_, context, context.notebook);
  if (!scope) return;
  // Adding and removing take different request types with the same two ids; `link` is built once
  // and its ids are copied over for the removal.
  const ops::AddNoteWorkspace link{.note_id = scope->note_id, .workspace_id = std::string(workspace_id)};
  auto changed = assign ? scope->backend.add_note_workspace(link)
                        : scope->backend.remove_note_workspace(
                              {.note_id = link.note_id, .workspace_id = link.workspace_id});
  if (!changed) {
    Feedback::alert(context,
                    std::string(assign ? "Failed to add to workspace: " : "Failed to remove from workspace: ") +
                        changed.error().display());
    return;
  }
  auto& rows = context.notebook.workspace_items;
  // Only the mark of the matching row changes, after the back end has agreed. The list is not
  // fetched again, so the highlight and the row order stay put. The tree rows are not rebuilt
  // either.
  if (const auto row = std::ranges::find(rows, workspace_id, &WorkspaceItem::id); row != rows.end()) {
    row->assigned = assign;
  }
  Feedback::alert(context, assign ? "Added to workspace" : "Removed from workspace");
}

void WorkspaceActions::enter(std::string_view workspace_id) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  // The notes are fetched before the current workspace is set, so a failed load leaves the tree on
  // whatever it showed before.
  auto notes = backend->fetch_notes_by_workspace({.workspace_id = std::string(workspace_id)});
  if (!notes) {
    Feedback::alert(context, "Failed to load workspace: " + notes.error().display());
    return;
  }
  context.notebook.current_workspace_id = std::string(workspace_id);
  context.notebook.update_items_for_workspace(std::move(*notes));
  actions::report_selected_row(context.notebook, store_, steps_, feedback_);
}

void WorkspaceActions::exit() {
  auto& context = context_;
  // Reset before the rebuild, so the rows are made with no workspace current; the selected row is
  // reported last, once the new rows exist.
  context.notebook.current_workspace_id.reset();
  actions::refresh_tree_rows(store_, context.notebook);
  actions::report_selected_row(context.notebook, store_, steps_, feedback_);
}

void WorkspaceActions::toggle_section() {
  auto& context = context_;
  // Folding is view state only: unlike toggle_section_visibility(), nothing is stored or pushed.
  context.notebook.workspaces_collapsed = !context.notebook.workspaces_collapsed;
  actions::refresh_tree_rows(store_, context.notebook);
}

void WorkspaceActions::toggle_section_visibility() {
  auto& context = context_;
  // Worked out once from the notebook's flag and written to both copies, so they agree afterwards
  // even if they had differed before.
  const bool shown = !context.notebook.show_workspaces_section;
  context.notebook.show_workspaces_section = shown;
  context.show_workspaces_section = shown;
  if (settings_store_) {
    if (auto stored = settings_store_->update("show_workspaces_section", shown ? "true" : "false"); !stored) {
      Feedback::alert(context, "Failed to save setting: " + stored.error().display());
      return;
    }
  }
  push_settings_();
  actions::refresh_tree_rows(store_, context.notebook);
}

void WorkspaceActions::open_filter() {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  // The notebook's own workspaces are required, and a failure here ends the call after its alert.
  // The shared ones below are an extra: their failure is only logged, and the filter still opens
  // with the names already gathered.
  auto workspaces = fetch_workspaces(context, *backend);
  if (!workspaces) return;
  std::vector<std::string> names;
  for (auto& workspace : *workspaces) names.push_back(std::move(workspace.name));
  if (CoreBackend* cloud = signed_in_cloud_()) {
    if (auto shared = cloud->fetch_user_shared_workspaces({})) {
      for (auto& workspace : *shared) names.push_back(std::move(workspace.name));
    } else {
      feedback_.log("Failed to fetch shared workspaces: " + shared.error().display());
    }
  }
  // The `actions::` qualifier is needed: inside this class a bare `open_filter` finds the member
  // function, which takes no arguments.
  actions::open_filter(context, context.notebook, TreeFilter::Kind::Workspace, std::move(names));
}

void WorkspaceActions::clear_filter() {
  auto& context = context_;
  context.notebook.tree_filter.reset();
  context.notebook.filter_note_ids.clear();
  actions::refresh_tree_rows(store_, context.notebook);
}

void WorkspaceActions::apply_tree_filter() {
  // Gathers note ids by workspace name, not id, because the filter holds just the name. With the
  // filter "Work", own workspaces w1 "Work" and w2 "Home" and a shared s9 "Work", the notes of w1
  // and s9 are collected and w2 is skipped.
  auto& context = context_;
  auto& notebook = context.notebook;
  // Emptied before anything else, so ids of the previous filter never mix with the new ones. No
  // filter, an empty name or a tag filter goes straight to the rebuild with this set empty.
  notebook.filter_note_ids.clear();
  const auto& filter = notebook.tree_filter;
  if (!filter || filter->name.empty() || filter->kind == TreeFilter::Kind::Tag)
    return actions::refresh_tree_rows(store_, context.notebook);
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  // The filter names a workspace; its notes come from the back end, the
  // notebook's own workspaces first, then those shared with the user.
  const auto take = [&](const auto& listed, const auto& notes_of) {
    if (!listed) return;
    for (const auto& workspace : *listed) {
      if (workspace.name != filter->name) continue;
      if (auto notes = notes_of(workspace.id)) {
        for (const Note& note : *notes) notebook.filter_note_ids.insert(note.id);
      }
    }
  };
  take(backend->fetch_workspaces({}),
       [&](const std::string& id) { return backend->fetch_notes_by_workspace({.workspace_id = id}); });
  if (CoreBackend* cloud = signed_in_cloud_()) {
    take(cloud->fetch_user_shared_workspaces({}),
         [&](const std::string& id) { return cloud->fetch_shared_workspace_notes({.workspace_id = id}); });
  }
  actions::refresh_tree_rows(store_, context.notebook);
}

void WorkspaceActions::load_cache() {
  auto& context = context_;
  // Asks the store directly instead of through backend_or_alert(), so loading the cache with no
  // back end is silent; the failures below go to the log for the same effect.
  CoreBackend* backend = store_.backend();
  if (!backend) return;
  auto& notebook = context.notebook;
  if (auto workspaces = backend->fetch_workspaces({})) {
    notebook.workspaces = std::move(*workspaces);
  } else {
    feedback_.log("Failed to load workspaces: " + workspaces.error().display());
  }
  if (CoreBackend* cloud = signed_in_cloud_()) {
    if (auto shared = cloud->fetch_user_shared_workspaces({})) {
      notebook.shared_workspaces = std::move(*shared);
    } else {
      feedback_.log("Failed to load shared workspaces: " + shared.error().display());
    }
  } else {
    // Signed out is not the same as a failed fetch: a failure keeps the last known shared list,
    // while signing out empties it, so the section does not go on showing an account's workspaces
    // after it is gone.
    notebook.shared_workspaces.clear();
  }
  actions::refresh_tree_rows(store_, context.notebook);
}

}  // namespace mw::tui
