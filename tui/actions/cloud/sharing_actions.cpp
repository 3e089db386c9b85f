// Shared workspaces: a team's workspaces and their notes, sharing a note
// to a team, the note picker, and a shared workspace opened in the tree.

#include <unordered_set>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/sealed_note.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/cloud/team_frame.hpp"
#include "tui/actions/cloud/teams.hpp"
#include "tui/app/services.hpp"
#include "tui/util/text.hpp"

namespace mw::tui {
namespace {

using namespace actions::cloud;
namespace prompt_kit = actions::prompt_kit;

// The name the share dialog gives the note: the active editor tab's, else
// the selected tree row's when it is a note, else "Note".
std::string shared_note_title(const NotebookContext& notebook) {
  // An index at or past the number of tabs is not used: with two tabs open, an active_tab of 2
  // fails this test and the tree row is asked instead.
  if (notebook.active_tab && *notebook.active_tab < notebook.tabs.size()) {
    return notebook.tabs[*notebook.active_tab].note.name;
  }
  if (const TreeItem* row = notebook.selected_item()) {
    if (const auto* note = std::get_if<TreeItemKind::Note>(&row->kind)) return note->note.name;
  }
  return "Note";
}

// Whether the note must not be shared, said where it must not: sealed in
// the cloud (or once it goes up), a team would get a note no member can
// read. One that cannot be told is not shared either.
bool refused_as_sealed(ModalState& modal, CoreBackend& cloud, CoreBackend* own, const platform::UserPaths& paths,
                       const std::string& note_id, std::string_view failure) {
  // Only a Supabase cloud can be asked about sealing. For another kind of backend the answer is
  // false, and the caller goes on to share.
  auto* client = cloud.as<supabase::SupabaseClient>();
  if (!client) return false;
  // This notebook's record of it, where it holds one.
  bool sealed_here = false;
  // With no open notebook, one that is not local, or a record that cannot be fetched, sealed_here
  // stays false; the cloud is still asked below.
  if (auto* notebook = own ? own->as<local::LocalBackend>() : nullptr) {
    auto record = local::fetch_note(*notebook, note_id);
    sealed_here = record && record->is_encrypted;
  }
  // Three outcomes: an error is alerted behind the caller's failure text and counts as refused,
  // true is alerted with the fixed message, and false says nothing. The caller's text runs
  // straight into the error, so it has to end in its own colon and space.
  auto sealed = supabase::note_sealed_in_cloud(paths, *client, note_id, sealed_here);
  if (!sealed) {
    Feedback::alert(modal, std::string(failure) + sealed.error().display());
    return true;
  }
  if (*sealed) Feedback::alert(modal, std::string(supabase::sealed_note_not_shared));
  // True means the user has already been told why, so both callers simply return without an alert
  // of their own.
  return *sealed;
}

}  // namespace

// Opens the dialog at its list of workspaces, with no workspace chosen yet. The note picker is
// closed first, so it goes even when the account check or the fetch then fails.
void TeamActions::view_team_workspaces(const std::string& team_id) {
  state_.note_picker_dialog.reset();
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  // The name comes from the team detail dialog while that is open; without it the title falls back
  // to plain "Team".
  std::string team_name = state_.team_detail_dialog ? state_.team_detail_dialog->team_name : "Team";
  auto workspaces = actions::or_alert(modal_, backend->fetch_team_shared_workspaces({.team_id = team_id}),
                                      "Failed to fetch workspaces: ");
  if (!workspaces) return;
  auto rows = workspace_entries(std::move(*workspaces));
  // The initializers run in the order written, so rows.size() is read for the selection before
  // rows is moved out on the next line. Swapping the two would count a moved-from vector.
  state_.shared_workspaces_dialog = SharedWorkspacesDialogContext{.team_id = team_id,
                                                                        .workspaces_list = first_row(rows.size()),
                                                                        .workspaces = std::move(rows),
                                                                        .detail = false,
                                                                        .notes_list = {},
                                                                        .notes = {},
                                                                        .team_name = std::move(team_name),
                                                                        .selected_workspace_id = std::nullopt,
                                                                        .selected_workspace_name = std::nullopt};
}

// Turns the open dialog from its workspace list to the notes of one workspace. The notes are
// fetched before the dialog is touched, so a failure leaves the list as it was.
void TeamActions::select_shared_workspace(const std::string& workspace_id, const std::string& name) {
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  auto notes = actions::or_alert(modal_, backend->fetch_shared_workspace_notes({.workspace_id = workspace_id}),
                                 "Failed to fetch notes: ");
  if (!notes) return;
  auto& dialog = state_.shared_workspaces_dialog;
  // The reference is to the optional in the state itself. If no dialog is open there is nowhere to
  // show the notes, and they are dropped.
  if (!dialog) return;
  dialog->selected_workspace_id = workspace_id;
  dialog->selected_workspace_name = name;
  // The rows are built from the notes before the next line moves the notes away, so these two
  // lines cannot change places. The full records are kept beside the rows because open_shared_note
  // looks a note up in them by id.
  dialog->notes = note_entries(*notes);
  dialog->note_records = std::move(*notes);
  dialog->notes_list = first_row(dialog->notes.size());
  dialog->detail = true;
}

// Creates the workspace, then refreshes the list if the dialog shows this team. The name is tested
// and sent in its trimmed form, so one made only of spaces is refused before the account is asked
// for.
void TeamActions::create_shared_workspace(const std::string& team_id, const std::string& text) {
  const prompt_kit::Typed name = take_typed(modal_, text);
  if (name.trimmed.empty()) {
    refuse_typed(modal_, "Workspace name cannot be empty", "Enter shared workspace name:", name,
                 make<TuiActionKind::CreateSharedWorkspace>(team_id, ""));
    return;
  }
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  if (!actions::or_alert(modal_, backend->create_shared_workspace({.team_id = team_id, .name = name.trimmed}),
                         "Failed to create workspace: ")) {
    return;
  }
  // The workspace exists from here on. The refresh below cannot undo that, so its failure gets no
  // alert and merely leaves the old rows.
  Feedback::alert(modal_, "Workspace '" + name.trimmed + "' created successfully");
  auto& dialog = state_.shared_workspaces_dialog;
  // A dialog open on another team must not receive this team's workspaces.
  if (!dialog || dialog->team_id != team_id) return;
  auto workspaces = backend->fetch_team_shared_workspaces({.team_id = team_id});
  if (!workspaces || !state_.shared_workspaces_dialog) return;
  dialog->workspaces = workspace_entries(std::move(*workspaces));
  // Selects the first row of the fresh list, which need not be the workspace just created.
  if (!dialog->workspaces.empty()) dialog->workspaces_list.select(0);
}

// First of two steps: the user picks a team here, and select_share_team then fills in that team's
// workspaces. The note's id and name travel in the dialog from one step to the next.
void TeamActions::open_share_to_team_dialog(const std::string& note_id) {
  steps_.leave_store_note_menu();
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  std::string title = shared_note_title(notebook_);
  auto teams = actions::or_alert(modal_, backend->fetch_user_teams({}), "Failed to fetch teams: ");
  if (!teams) return;
  // The other dialogs are closed only once the teams have arrived, so a failed fetch leaves the
  // user where they were.
  state_.teams_dialog.reset();
  state_.team_detail_dialog.reset();
  state_.invitations_dialog.reset();
  close_sharing_dialogs(state_);
  // workspace_step starts false with empty workspace fields; select_share_team sets them.
  // team_entries only reads the teams, so they can be counted in the same expression.
  state_.share_to_team_dialog = ShareToTeamDialogContext{.note_id = note_id,
                                                               .teams_list = first_row(teams->size()),
                                                               .teams = team_entries(*teams),
                                                               .workspace_step = false,
                                                               .workspaces_list = {},
                                                               .workspaces = {},
                                                               .note_name = std::move(title),
                                                               .selected_team_id = std::nullopt,
                                                               .selected_team_name = std::nullopt};
}

// Second step of sharing: keeps the chosen team and shows its workspaces. On a failed fetch the
// dialog stays at the team list, since nothing in it changes before the answer is in.
void TeamActions::select_share_team(const std::string& team_id, const std::string& name) {
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  auto workspaces = actions::or_alert(modal_, backend->fetch_team_shared_workspaces({.team_id = team_id}),
                                      "Failed to fetch workspaces: ");
  if (!workspaces) return;
  auto& dialog = state_.share_to_team_dialog;
  if (!dialog) return;
  dialog->selected_team_id = team_id;
  dialog->selected_team_name = name;
  dialog->workspaces = workspace_entries(std::move(*workspaces));
  dialog->workspaces_list = first_row(dialog->workspaces.size());
  // Set last, when the workspaces and their selection are already in place for the new step.
  dialog->workspace_step = true;
}

// Checks run from refusal to change: first whether the note is sealed, then whether the cloud
// holds its text, and only then is the link made. The dialog closes only on success, so after a
// failure another workspace can be picked.
void TeamActions::share_note_to_team(const std::string& note_id, const std::string& workspace_id) {
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  if (refused_as_sealed(modal_, *backend, store_.backend(), account_->parts().services.paths, note_id,
                        "Failed to share note: ")) {
    return;
  }
  // The team reads the note from the cloud: a note that is only on this
  // machine (its sync off, or not uploaded yet) would be an empty link.
  if (auto held = backend->fetch_note_content({.note_id = note_id}); !held) {
    Feedback::alert(
        modal_,
        held.error().kind() == ErrorKind::NotFound
            ? std::string("Not shared: this note is not in the cloud yet. Turn its sync on and let it sync, then "
                          "share it.")
            : "Failed to share note: " + held.error().display());
    return;
  }
  if (!succeeded(modal_,
                 backend->add_note_to_shared_workspace({.workspace_id = workspace_id, .note_id = note_id}),
                 "Failed to share note: ")) {
    return;
  }
  Feedback::alert(modal_, "Note shared successfully");
  state_.share_to_team_dialog.reset();
}

// Offers the cloud's notes that the workspace does not hold yet. The picker is opened from the
// shared workspaces dialog, so without that dialog the request is turned down.
void TeamActions::open_add_note_to_shared_workspace(const std::string& workspace_id) {
  if (!state_.shared_workspaces_dialog) {
    Feedback::alert(modal_, "Open Shared Workspaces first.");
    return;
  }
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  auto notes = actions::or_alert(modal_, collect_all_directory_notes(*backend), "Failed to load notes: ");
  if (!notes) return;
  // Tested before and after the filter, so that having no notes at all and having shared them all
  // give different messages.
  if (notes->empty()) {
    Feedback::alert(modal_, "No notes available to add.");
    return;
  }
  auto shared = actions::or_alert(modal_, backend->fetch_shared_workspace_notes({.workspace_id = workspace_id}),
                                  "Failed to load existing shared notes: ");
  if (!shared) return;
  std::unordered_set<std::string> present;
  for (const Note& note : *shared) present.insert(note.id);
  // Matching is by id, not by name: of notes a, b and c with b already shared, a and c remain,
  // even if one of them bears the same name as b.
  std::erase_if(*notes, [&](const Note& note) { return present.contains(note.id); });
  if (notes->empty()) {
    Feedback::alert(modal_, "All notes are already in this shared workspace.");
    return;
  }
  // Sorting has to come before note_entries, because the picker's rows take their order from this
  // list.
  sort_by_name(*notes, [](const Note& note) -> const std::string& { return note.name; });
  auto rows = note_entries(*notes);
  // As with the workspace list, the selection is worked out from rows.size() before rows is moved
  // into the dialog.
  state_.note_picker_dialog = NotePickerDialogContext{
      .list = first_row(rows.size()), .notes = std::move(rows), .shared_workspace_id = workspace_id};
}

// Adds the note chosen in the picker, whose entries were listed from the cloud. A refusal or
// failure returns before the picker is closed, leaving it open for another choice.
void TeamActions::add_note_to_shared_workspace(const std::string& workspace_id, const std::string& note_id) {
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  if (refused_as_sealed(modal_, *backend, store_.backend(), account_->parts().services.paths, note_id,
                        "Failed to add note: ")) {
    return;
  }
  if (!succeeded(modal_,
                 backend->add_note_to_shared_workspace({.workspace_id = workspace_id, .note_id = note_id}),
                 "Failed to add note: ")) {
    return;
  }
  Feedback::alert(modal_, "Note added to workspace");
  state_.note_picker_dialog.reset();
  auto& dialog = state_.shared_workspaces_dialog;
  // selected_workspace_id is an optional, and an empty one equals no id, so a dialog still at its
  // workspace list is left alone too.
  if (!dialog || dialog->selected_workspace_id != workspace_id) return;
  // The note is already added, so a failed refetch gives no alert and the dialog keeps its earlier
  // rows.
  auto notes = backend->fetch_shared_workspace_notes({.workspace_id = workspace_id});
  if (!notes) return;
  // Rows and records are replaced together, rows first since the records are moved. Updating one
  // alone would let open_shared_note miss a note that is on show.
  dialog->notes = note_entries(*notes);
  dialog->note_records = std::move(*notes);
  if (!dialog->notes.empty()) dialog->notes_list.select(0);
}

void TeamActions::enter_shared_workspace(const std::string& workspace_id) {
  // The cloud holds the workspace and its notes, whatever notebook is open.
  CoreBackend* backend = account_->account_cloud_or_alert("shared workspaces");
  if (!backend) return;
  auto notes = actions::or_alert(modal_, backend->fetch_shared_workspace_notes({.workspace_id = workspace_id}),
                                 "Failed to load shared workspace: ");
  if (!notes) return;
  // Changed only after the notes are in hand, so a failed load keeps both the current workspace
  // and its rows in the tree.
  notebook_.current_workspace_id = workspace_id;
  notebook_.update_items_for_workspace(std::move(*notes));
  actions::report_selected_row(notebook_, store_, steps_, feedback_);
}

// Finds the listed record, then takes one of two ways: a note of the open notebook goes to the
// editor, and any other is fetched from the cloud and shown as read-only text.
void TeamActions::open_shared_note(const std::string& note_id) {
  // The record as listed: the tree's view of the workspace, else the
  // dialog's notes.
  std::optional<Note> listed;
  // Rows that are not notes are skipped by the first half of the test, which must come before the
  // id is read.
  if (const auto row = std::ranges::find_if(notebook_.items, [&](const TreeItem& item) {
        return item.note() && item.note()->id == note_id;
      });
      row != notebook_.items.end()) {
    // A copy is taken, since the dialogs that may hold the record are closed further down while it
    // is still needed.
    listed = *row->note();
  } else if (const auto& dialog = state_.shared_workspaces_dialog) {
    const auto record = std::ranges::find(dialog->note_records, note_id, &Note::id);
    if (record != dialog->note_records.end()) listed = *record;
  }
  if (!listed) {
    Feedback::alert(modal_, "Cannot open the note here: it is no longer listed");
    return;
  }
  const std::string& name = listed->name;
  // The open notebook's own note (its row and its folder are this
  // notebook's): edited here as any other. A teammate's note is neither.
  if (CoreBackend* own = store_.backend();
      own && own->fetch_note_version_number({.note_id = note_id}) &&
      own->fetch_directory({.directory_id = listed->directory_id})) {
    state_.teams_dialog.reset();
    state_.team_detail_dialog.reset();
    state_.invitations_dialog.reset();
    close_sharing_dialogs(state_);
    screen_ = Screen::Notebook;
    // The selection has to be dispatched first: OpenNote carries no note of its own.
    steps_.handle_dispatch_action(mw::Event(NotebookEvent::SelectNote{*listed}));
    steps_.handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::OpenNote{})));
    return;
  }
  CoreBackend* cloud = account_->account_cloud_or_alert("shared notes");
  if (!cloud) return;
  const std::string cannot = "Cannot open '" + name + "' here: ";
  // Settled from the record before any text is fetched, so sealed content never reaches the
  // viewer.
  if (listed->is_encrypted) {
    Feedback::alert(modal_, cannot + "it is encrypted, and only its owner's devices can read it");
    return;
  }
  auto held = cloud->fetch_note_content({.note_id = note_id});
  if (!held) {
    Feedback::alert(modal_,
                    cannot + (held.error().kind() == ErrorKind::NotFound ? std::string("the cloud no longer holds it")
                                                                         : held.error().display()));
    return;
  }
  auto parsed = ParsedDocument::parse(*held);
  // Text that does not parse as a document is shown as it came. It can be moved out because held
  // is not read again.
  const std::string shown = parsed ? parsed->display_content() : std::move(*held);
  InfoDialog view{.title = name + " (read-only)", .lines = {}, .scroll = 0, .footer = "j/k Scroll  Esc Close"};
  view.lines.emplace_back("Read-only: shared with your team, not a note of this notebook.");
  view.lines.emplace_back("");
  // Each line becomes a string of its own, because the view outlives the text the lines were cut
  // from.
  for (const std::string_view line : text::lines_of(shown)) view.lines.emplace_back(std::string(line));
  note_view_ = std::move(view);
}

}  // namespace mw::tui
