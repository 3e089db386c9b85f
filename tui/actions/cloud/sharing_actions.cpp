// Shared workspaces: a team's workspaces and their notes, sharing a note
// to a team, the note picker, and a shared workspace opened in the tree.

#include <unordered_set>

#include "tui/actions/account/account.hpp"
#include "tui/actions/cloud/team_frame.hpp"

namespace mw::tui {
namespace {

using namespace actions::cloud;
namespace prompt_kit = actions::prompt_kit;

// The name the share dialog gives the note: the active editor tab's, else
// the selected tree row's when it is a note, else "Note".
std::string shared_note_title(const NotebookContext& notebook) {
  if (notebook.active_tab && *notebook.active_tab < notebook.tabs.size()) {
    return notebook.tabs[*notebook.active_tab].note.name;
  }
  if (const TreeItem* row = notebook.selected_item()) {
    if (const auto* note = std::get_if<TreeItemKind::Note>(&row->kind)) return note->note.name;
  }
  return "Note";
}

}  // namespace

void App::handle_view_team_workspaces(const std::string& team_id) {
  context.note_picker_dialog.reset();
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  std::string team_name = context.team_detail_dialog ? context.team_detail_dialog->team_name : "Team";
  auto workspaces = actions::or_alert(context, backend->fetch_team_shared_workspaces({.team_id = team_id}),
                                      "Failed to fetch workspaces: ");
  if (!workspaces) return;
  auto rows = workspace_entries(std::move(*workspaces));
  context.shared_workspaces_dialog = SharedWorkspacesDialogContext{.team_id = team_id,
                                                                   .workspaces_list = first_row(rows.size()),
                                                                   .workspaces = std::move(rows),
                                                                   .detail = false,
                                                                   .notes_list = {},
                                                                   .notes = {},
                                                                   .team_name = std::move(team_name),
                                                                   .selected_workspace_id = std::nullopt,
                                                                   .selected_workspace_name = std::nullopt};
}

void App::handle_select_shared_workspace(const std::string& workspace_id, const std::string& name) {
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  auto notes = actions::or_alert(context, backend->fetch_shared_workspace_notes({.workspace_id = workspace_id}),
                                 "Failed to fetch notes: ");
  if (!notes) return;
  auto& dialog = context.shared_workspaces_dialog;
  if (!dialog) return;
  dialog->selected_workspace_id = workspace_id;
  dialog->selected_workspace_name = name;
  dialog->notes = note_entries(*notes);
  dialog->notes_list = first_row(dialog->notes.size());
  dialog->detail = true;
}

void App::handle_create_shared_workspace(const std::string& team_id, const std::string& text) {
  const prompt_kit::Typed name = take_typed(context, text);
  if (name.trimmed.empty()) {
    refuse_typed(context, "Workspace name cannot be empty", "Enter shared workspace name:", name,
                 make<TuiActionKind::CreateSharedWorkspace>(team_id, ""));
    return;
  }
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  if (!actions::or_alert(context, backend->create_shared_workspace({.team_id = team_id, .name = name.trimmed}),
                         "Failed to create workspace: ")) {
    return;
  }
  context.alert_message = "Workspace '" + name.trimmed + "' created successfully";
  auto& dialog = context.shared_workspaces_dialog;
  if (!dialog || dialog->team_id != team_id) return;
  auto workspaces = backend->fetch_team_shared_workspaces({.team_id = team_id});
  if (!workspaces || !context.shared_workspaces_dialog) return;
  dialog->workspaces = workspace_entries(std::move(*workspaces));
  if (!dialog->workspaces.empty()) dialog->workspaces_list.select(0);
}

void App::handle_open_share_to_team_dialog(const std::string& note_id) {
  leave_store_note_menu();
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  std::string title = shared_note_title(context.notebook);
  auto teams = actions::or_alert(context, backend->fetch_user_teams({}), "Failed to fetch teams: ");
  if (!teams) return;
  context.teams_dialog.reset();
  context.team_detail_dialog.reset();
  context.invitations_dialog.reset();
  close_sharing_dialogs(context);
  context.share_to_team_dialog = ShareToTeamDialogContext{.note_id = note_id,
                                                          .teams_list = first_row(teams->size()),
                                                          .teams = team_entries(*teams),
                                                          .workspace_step = false,
                                                          .workspaces_list = {},
                                                          .workspaces = {},
                                                          .note_name = std::move(title),
                                                          .selected_team_id = std::nullopt,
                                                          .selected_team_name = std::nullopt};
}

void App::handle_select_share_team(const std::string& team_id, const std::string& name) {
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  auto workspaces = actions::or_alert(context, backend->fetch_team_shared_workspaces({.team_id = team_id}),
                                      "Failed to fetch workspaces: ");
  if (!workspaces) return;
  auto& dialog = context.share_to_team_dialog;
  if (!dialog) return;
  dialog->selected_team_id = team_id;
  dialog->selected_team_name = name;
  dialog->workspaces = workspace_entries(std::move(*workspaces));
  dialog->workspaces_list = first_row(dialog->workspaces.size());
  dialog->workspace_step = true;
}

void App::handle_share_note_to_team(const std::string& note_id, const std::string& workspace_id) {
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  if (!succeeded(context, backend->add_note_to_shared_workspace({.workspace_id = workspace_id, .note_id = note_id}),
                 "Failed to share note: ")) {
    return;
  }
  context.alert_message = "Note shared successfully";
  context.share_to_team_dialog.reset();
}

void App::handle_open_add_note_to_shared_workspace(const std::string& workspace_id) {
  if (!context.shared_workspaces_dialog) {
    context.alert_message = "Open Shared Workspaces first.";
    return;
  }
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  auto notes = actions::or_alert(context, collect_all_directory_notes(*backend), "Failed to load notes: ");
  if (!notes) return;
  if (notes->empty()) {
    context.alert_message = "No notes available to add.";
    return;
  }
  auto shared = actions::or_alert(context, backend->fetch_shared_workspace_notes({.workspace_id = workspace_id}),
                                  "Failed to load existing shared notes: ");
  if (!shared) return;
  std::unordered_set<std::string> present;
  for (const Note& note : *shared) present.insert(note.id);
  std::erase_if(*notes, [&](const Note& note) { return present.contains(note.id); });
  if (notes->empty()) {
    context.alert_message = "All notes are already in this shared workspace.";
    return;
  }
  sort_by_name(*notes, [](const Note& note) -> const std::string& { return note.name; });
  auto rows = note_entries(*notes);
  context.note_picker_dialog = NotePickerDialogContext{
      .list = first_row(rows.size()), .notes = std::move(rows), .shared_workspace_id = workspace_id};
}

void App::handle_add_note_to_shared_workspace(const std::string& workspace_id, const std::string& note_id) {
  CoreBackend* backend = AccountActions::of(*this).account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  if (!succeeded(context, backend->add_note_to_shared_workspace({.workspace_id = workspace_id, .note_id = note_id}),
                 "Failed to add note: ")) {
    return;
  }
  context.alert_message = "Note added to workspace";
  context.note_picker_dialog.reset();
  auto& dialog = context.shared_workspaces_dialog;
  if (!dialog || dialog->selected_workspace_id != workspace_id) return;
  auto notes = backend->fetch_shared_workspace_notes({.workspace_id = workspace_id});
  if (!notes) return;
  dialog->notes = note_entries(*notes);
  if (!dialog->notes.empty()) dialog->notes_list.select(0);
}

void App::handle_enter_shared_workspace(const std::string& workspace_id) {
  CoreBackend* backend = actions::backend_or_alert(*this);
  if (!backend) return;
  auto notes = actions::or_alert(context, backend->fetch_shared_workspace_notes({.workspace_id = workspace_id}),
                                 "Failed to load shared workspace: ");
  if (!notes) return;
  context.notebook.current_workspace_id = workspace_id;
  context.notebook.update_items_for_workspace(std::move(*notes));
  actions::report_selected_row(*this);
}

}  // namespace mw::tui
