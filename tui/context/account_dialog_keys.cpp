// The keys of the sign-in dialog, the account menu, the GitHub link and
// bug report dialogs, the ping notifications list and the team dialogs.

#include "tui/context/dialog_keys.hpp"
#include "tui/context/key_helpers.hpp"
#include "tui/util/text.hpp"

#include <algorithm>

namespace mw::tui {

namespace {

using keys::ask;
using keys::is_next;
using keys::is_previous;
using keys::move_in;
using keys::selected;

// Wraps keys::prompt, which takes a list of title lines, for the prompts here that have a single
// line.
Action prompt_for(std::string title, std::optional<std::string> initial, Action then) {
  return keys::prompt({std::move(title)}, std::move(initial), std::move(then));
}

// `lower` must be a lowercase ASCII letter, since the capital is found by its distance from 'a':
// U'p' is 112, and 112 - 97 + 65 = 80, which is 'P'. Either case matches, so Shift or Caps Lock
// changes nothing.
bool is_letter(const KeyInput& key, char32_t lower) { return key.is(lower) || key.is(lower - U'a' + U'A'); }

// The sign-in dialog's commands in its typing steps: a control key, so that
// every letter typed into an address, a password or a code is text.
bool is_control_letter(const KeyInput& key, char32_t lower) { return key.control && is_letter(key, lower); }

// Without a prompt there is nothing to delete, so the answer is true and Backspace can mean
// "back". A text of several lines that are all empty also counts as empty.
bool input_empty(const Context& c) {
  if (!c.prompt) return true;
  const auto& area = c.prompt->text_area();
  for (std::size_t row = 0; row < area.line_count(); ++row) {
    if (!area.line(row).empty()) return false;
  }
  return true;
}

// An invitation answered with its token, which travels as the payload's
// secret so that no text, log or debug form of the action holds it.
Action answer_invitation(TuiActionKind kind, const SecretString& token) {
  return TuiAction(kind, payload::Secret{token});
}

// "a" and "d" on a list of invitations whose team names stand by row.
std::optional<Action> invitation_keys(const ListState& list, const std::vector<InvitationEntry>& invitations,
                                      const std::vector<std::string>& team_names, const KeyInput& key) {
  // An empty optional means the key is not one of these two and the caller goes on with it.
  // `Action::none()` is an answer too: it ends the caller's handling, so "a" or "d" without a
  // usable row is swallowed.
  if (!key.is(U'a') && !key.is(U'd')) return std::nullopt;
  const auto* row = selected(list, invitations);
  if (!row || !row->token) return Action::none();
  if (key.is(U'a')) return answer_invitation(TuiActionKind::AcceptInvitation, *row->token);
  const auto index = *list.selected;
  // The names are matched to the invitations by index only, so both lists must keep the same
  // order. A name list that is too short, or an empty name, gives "Decline invitation to 'the
  // team'?".
  const auto team = index < team_names.size() && !team_names[index].empty() ? team_names[index] : "the team";
  return ask("Decline invitation to '" + team + "'?", answer_invitation(TuiActionKind::DeclineInvitation, *row->token));
}

// The selected row of the shown tab, dismissed or taken off the queue once
// the question is answered: the row by its id, whatever the lists became
// meanwhile.
Action ask_to_delete_row(const PingNotificationsContext& dialog) {
  // Tab 0 shows the pending pings, any other value the queue. The bounds test also covers an empty
  // list, where `selected` is 0 and so is the size.
  if (dialog.tab == 0) {
    if (dialog.selected >= dialog.pending.size()) return Action::none();
    const auto& ping = dialog.pending[dialog.selected];
    // The flag tells the two lists apart once the question is accepted: false for a pending ping,
    // true for a queued response.
    return ask("Dismiss the ping \"" + ping.message + "\"?",
               make<TuiActionKind::PingNotificationsDelete>(ping.id, false));
  }
  if (dialog.selected >= dialog.queue.size()) return Action::none();
  const auto& queued = dialog.queue[dialog.selected];
  return ask("Remove the queued response \"" + queued.message + "\"?",
             make<TuiActionKind::PingNotificationsDelete>(queued.id, true));
}

}  // namespace

void AccountMenuContext::select_next() noexcept {
  const auto count = option_count();
  if (count == 0) return;
  // Wraps from the last option to the first: with 3 options, 2 becomes 3 % 3 = 0. SIZE_MAX is kept
  // from overflowing by leaving out the addition; the remainder still brings it into range.
  selected = (selected == SIZE_MAX ? SIZE_MAX : selected + 1) % count;
}

void AccountMenuContext::select_previous() noexcept {
  const auto count = option_count();
  if (count == 0) return;
  // Wraps the other way: with 3 options, 0 is first replaced by 3 and then becomes 2, so the
  // subtraction never starts from zero.
  selected = (selected == 0 ? count : selected) - 1;
}

void PingNotificationsContext::next_tab() {
  const auto size_of = [this](std::uint8_t t) { return t == 0 ? pending.size() : queue.size(); };
  // Always the other tab, empty or not: an empty queue is where the first
  // answer is added.
  tab = tab == 0 ? 1 : 0;
  selected = 0;
  // `selected` and `list` hold the same selection twice and must change together. For an empty tab
  // the index stays 0 while the list has no selection.
  if (size_of(tab) > 0) {
    list.selected = 0;
  } else {
    list.select(std::nullopt);
  }
}

// Brings tab and selection back in line with the two lists after they change. Unlike `next_tab`,
// it leaves an empty tab when the other has rows, so calling it right after a deliberate move to
// an empty queue would undo that move.
void PingNotificationsContext::update_list_state() {
  std::size_t n = tab == 0 ? pending.size() : queue.size();
  const std::size_t other = tab == 0 ? queue.size() : pending.size();
  // With no pending pings and 2 queued responses, tab 0 becomes 1 and n becomes 2, so the clamp
  // below works on the list now shown.
  if (n == 0 && other > 0) {
    tab = tab == 0 ? 1 : 0;
    n = other;
  }
  if (n == 0) {
    selected = 0;
    list.select(std::nullopt);
    return;
  }
  // n is at least 1 here, so n - 1 cannot wrap. If the last of 3 rows was selected and one row
  // went away, index 2 becomes 1.
  selected = std::min(selected, n - 1);
  list.select(selected);
}

// False when no member is selected or the user is unknown, so a caller that must tell those cases
// apart has to test for them itself.
bool TeamDetailDialogContext::selected_is_self(const std::optional<std::string>& user_id) const {
  const auto* member = selected(members_list, members);
  return member && user_id && member->user_id == *user_id;
}

// Drops everything that belongs to the chosen team, so that the workspaces of one team cannot show
// or be picked under the next. The selection in the team list is kept.
void ShareToTeamDialogContext::back_to_team_step() {
  workspace_step = false;
  selected_team_id.reset();
  selected_team_name.reset();
  workspaces.clear();
  workspaces_list.select(std::nullopt);
}

// Clears both `notes` and `note_records`, which belong to the workspace being left. The workspace
// list keeps its rows and selection, so the user returns to the same row.
void SharedWorkspacesDialogContext::back_to_workspace_list() {
  detail = false;
  selected_workspace_id.reset();
  selected_workspace_name.reset();
  notes.clear();
  note_records.clear();
  notes_list.select(std::nullopt);
}

// Expects `c.auth_dialog` to be set. An empty optional leaves the key to the caller, as typing
// needs, while `Action::none()` swallows it. The order matters: the refusal of letters and the
// Processing step come before any command.
std::optional<Action> auth_dialog_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.auth_dialog;
  const auto step = dialog.step;
  const bool empty = input_empty(c);
  const bool backspace = key.is(KeyKind::Backspace);
  // On a step without a field a letter is refused, and said to be: the
  // user typing on towards the next field learns to type it again there.
  dialog.letters_refused = !dialog.takes_text() && key.kind == KeyKind::Char && !key.control && !key.alt;
  // The refusal flag is set anew by every key, so the next key that is not a plain letter clears
  // it. During Processing all keys are swallowed, Esc included, so the dialog cannot be closed
  // from here meanwhile.
  if (dialog.letters_refused || step == auth_step::Processing) return Action::none();
  if (step == auth_step::AcceptTerms) {
    // Control keys, as in the typing steps, so that no letter of a password
    // typed early opens a text.
    if (is_control_letter(key, U'p')) return Action(TuiActionKind::AuthOpenPrivacy);
    if (is_control_letter(key, U't')) return Action(TuiActionKind::AuthOpenTerms);
    if (backspace) return Action(TuiActionKind::AuthGoBack);
    if (key.is(KeyKind::Enter)) return Action(TuiActionKind::AuthAcceptTerms);
    if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseAuthDialog);
    return Action::none();
  }
  if ((step == 7 || step == 12) && is_control_letter(key, U'r')) return Action(TuiActionKind::AuthResendOtp);
  // Backspace leaves the step only once the field is empty. With "ab" typed, the first two presses
  // are handed back to edit the text, and the third goes back a step.
  if ((step == 7 || step == 11 || step == 12) && backspace && empty) return Action(TuiActionKind::AuthGoBack);
  if (step == 2 && is_control_letter(key, U'f')) return Action(TuiActionKind::AuthForgotPassword);
  if (step == 1 && is_control_letter(key, U'l')) return Action(TuiActionKind::AuthToggleMagicLink);
  // The same rule for three more steps. Steps 1 and 3 are in neither list, so Backspace on their
  // empty field is handed back instead of changing the step.
  if ((step == 2 || step == 4 || step == 5) && backspace && empty) return Action(TuiActionKind::AuthGoBack);
  if ((step == 1 || step == 3) && key.is(KeyKind::Tab)) return Action(TuiActionKind::AuthToggleMode);
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseAuthDialog);
  return std::nullopt;
}

std::optional<Action> account_menu_keys(Context& c, const KeyInput& key) {
  auto& menu = *c.account_menu;
  if (is_next(key)) menu.select_next();
  if (is_previous(key)) menu.select_previous();
  // The count is tested first because the clamp below subtracts 1 from it, which would wrap on an
  // empty menu.
  if (key.is(KeyKind::Enter) && menu.option_count() > 0) {
    // The option is recognised by its displayed text, so changing the label where the options are
    // built must be matched here. Enter on any other option is swallowed.
    if (menu.options[std::min(menu.selected, menu.option_count() - 1)] == "Log Out") {
      return Action(TuiActionKind::AskAuthLogout);
    }
  }
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseAccountMenu);
  return Action::none();
}

std::optional<Action> github_auth_keys(Context& c, const KeyInput& key) {
  // While polling runs, Enter is swallowed so that a second press does not ask for another start;
  // Esc still closes the dialog.
  if (key.is(KeyKind::Enter) && !c.github_auth_dialog->polling) return Action(TuiActionKind::GithubStartPolling);
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseGitHubAuthDialog);
  return Action::none();
}

std::optional<Action> bug_report_keys(Context& c, const KeyInput& key) {
  const auto step = c.bug_report_dialog->step;
  // Step 3 takes Backspace without looking at a field, step 4 swallows every key including Esc,
  // and step 5 can only be closed. Lower steps go on to the typing rules after the switch.
  switch (step) {
    case 3:
      if (key.is(KeyKind::Backspace)) return Action(TuiActionKind::BugReportBack);
      if (key.is(KeyKind::Enter)) return Action(TuiActionKind::BugReportSubmit);
      if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseBugReport);
      return Action::none();
    case 4:
      return Action::none();
    case 5:
      if (key.is(KeyKind::Enter) || key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseBugReport);
      return Action::none();
    default:
      break;
  }
  if (step > 5) return Action::none();
  // Step 0 is left out since there is no step before it. Keys not used here, Enter among them, are
  // handed back to the caller.
  if ((step == 1 || step == 2) && key.is(KeyKind::Backspace) && input_empty(c)) {
    return Action(TuiActionKind::BugReportBack);
  }
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseBugReport);
  return std::nullopt;
}

std::optional<Action> ping_notifications_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.ping_notifications_dialog;
  // While an answer is typed, each branch returns, so no list key or tab change can act until
  // Enter or Esc ends the typing.
  if (dialog.typing) {
    if (key.kind == KeyKind::Char) {
      // The limit is tested before inserting: at 499 one more character goes in, at 500 it is
      // swallowed and the text stays as it was.
      if (text::char_count(dialog.input) < 500) text::insert_char_at(dialog.input, SIZE_MAX, key.character);
      return Action::none();
    }
    if (key.is(KeyKind::Backspace)) {
      (void)text::remove_char_before(dialog.input, SIZE_MAX);
      return Action::none();
    }
    if (key.is(KeyKind::Enter)) return make<TuiActionKind::PingNotificationsSubmitQueue>(dialog.input);
    if (key.is(KeyKind::Esc)) return Action(TuiActionKind::PingNotificationsCancelResponse);
    return Action::none();
  }
  const bool has_rows = dialog.tab == 0 ? !dialog.pending.empty() : !dialog.queue.empty();
  if (dialog.tab == 0 && has_rows) {
    // On the pending pings a letter is the start of the selected one's
    // answer, whatever it is elsewhere (d, j, k among them): the list keys
    // are the arrows, Tab, Enter and Delete.
    if (key.kind == KeyKind::Char && !key.control && !key.alt) {
      return Action(TuiActionKind::PingNotificationsRespondToSelected);
    }
    if (key.is(KeyKind::Delete)) return ask_to_delete_row(dialog);
    if (key.is(KeyKind::Down)) return Action(TuiActionKind::PingNotificationsSelectNext);
    if (key.is(KeyKind::Up)) return Action(TuiActionKind::PingNotificationsSelectPrevious);
  }
  // An unmodified letter gets this far only on the queue or on an empty pending tab. Adding a
  // response needs no row, so "a" works on an empty queue, unlike the keys below that test
  // `has_rows`.
  if (key.is(U'a')) return dialog.tab == 1 ? Action(TuiActionKind::PingNotificationsAddResponse) : Action::none();
  if (key.is(U'd') && has_rows) return ask_to_delete_row(dialog);
  if (is_next(key) && has_rows) return Action(TuiActionKind::PingNotificationsSelectNext);
  if (is_previous(key) && has_rows) return Action(TuiActionKind::PingNotificationsSelectPrevious);
  if (key.is(KeyKind::Enter) && dialog.tab == 0 && has_rows) {
    return Action(TuiActionKind::PingNotificationsRespondToSelected);
  }
  if (key.is(KeyKind::Tab)) return Action(TuiActionKind::PingNotificationsNextTab);
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::ClosePingNotificationsDialog);
  return Action::none();
}

std::optional<Action> invitations_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.invitations_dialog;
  // The invitation keys go first, and an answer of `Action::none()` still counts as one, so "a" or
  // "d" without a row ends here.
  if (auto answer = invitation_keys(dialog.list, dialog.invitations, dialog.team_names, key)) return answer;
  (void)move_in(dialog.list, dialog.invitations.size(), key);
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseInvitations);
  return Action::none();
}

std::optional<Action> teams_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.teams_dialog;
  // Tested before the focus, so Esc closes the dialog from either list.
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseTeamsDialog);
  if (dialog.invitations_focused) {
    if (auto answer = invitation_keys(dialog.invitations_list, dialog.invitations, dialog.invitation_team_names, key)) {
      return answer;
    }
    (void)move_in(dialog.invitations_list, dialog.invitations.size(), key);
    // Focus moves only to a list that has rows; with no teams it stays on the invitations. "n" and
    // Enter below are out of reach while the invitations have the focus.
    if (key.is(KeyKind::Tab) && !dialog.teams.empty()) dialog.invitations_focused = false;
    return Action::none();
  }
  (void)move_in(dialog.teams_list, dialog.teams.size(), key);
  if (key.is(U'n')) return prompt_for("Enter team name:", std::nullopt, Action(TuiActionKind::CreateTeam));
  if (key.is(KeyKind::Enter)) {
    if (const auto* team = selected(dialog.teams_list, dialog.teams)) {
      return make<TuiActionKind::ViewTeamDetail>(team->team_id);
    }
  }
  if (key.is(KeyKind::Tab) && !dialog.invitations.empty()) dialog.invitations_focused = true;
  return Action::none();
}

std::optional<Action> team_detail_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.team_detail_dialog;
  const bool manager = dialog.may_manage;
  const auto& team = dialog.team_id;
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseTeamDetail);
  // Open to every member, as is moving through the lists, so it stands before the manager test.
  if (key.is(U's')) return make<TuiActionKind::ViewTeamWorkspaces>(team);
  if (dialog.invitations_focused) {
    (void)move_in(dialog.invitations_list, dialog.invitations.size(), key);
  } else {
    (void)move_in(dialog.members_list, dialog.members.size(), key);
  }
  if (key.is(U'l') && !manager) {
    return ask("Leave team '" + dialog.team_name + "'?", make<TuiActionKind::LeaveTeam>(team));
  }
  // Everything below is for managers only, the Tab between members and invitations included. A new
  // key for ordinary members has to go above this line.
  if (!manager) return Action::none();
  if (key.is(U'c') && dialog.invitations_focused) {
    if (const auto* invitation = selected(dialog.invitations_list, dialog.invitations)) {
      return ask("Cancel invitation to '" + invitation->email + "'?",
                 make<TuiActionKind::CancelInvitation>(invitation->invitation_id));
    }
  }
  if (key.is(U'd')) {
    return ask("Delete team '" + dialog.team_name + "'? This cannot be undone.",
               make<TuiActionKind::DeleteTeam>(team));
  }
  // The prompt opens with the present name for editing. The action already carries the team's id,
  // but its second text is empty because the new name is not known until the prompt is answered.
  if (key.is(U'e')) return prompt_for("Enter new team name:", dialog.team_name, make<TuiActionKind::EditTeam>(team, ""));
  if (key.is(U'i'))
    return prompt_for("Enter email to invite:", std::nullopt, make<TuiActionKind::SendTeamInvitation>(team, ""));
  if (key.is(KeyKind::Tab) && !dialog.invitations.empty()) dialog.invitations_focused = !dialog.invitations_focused;
  // Null while the invitations have the focus, so that "r" and Enter cannot act on a member whose
  // row is not the focused one.
  const auto* member = dialog.invitations_focused ? nullptr : selected(dialog.members_list, dialog.members);
  const auto me = c.auth_state.user ? std::optional(c.auth_state.user->id) : std::nullopt;
  // Managers can neither remove themselves nor change their own role here. When no user is signed
  // in, no row counts as their own.
  if (!member || dialog.selected_is_self(me)) return Action::none();
  if (key.is(U'r')) {
    static constexpr std::array<const char*, 3> kRoles{"owner", "admin", "member"};
    // The role is an index into the table: 0 owner, 1 admin, 2 member. A number beyond the table
    // is worded as "member" rather than read out of bounds.
    const auto* role = member->role < kRoles.size() ? kRoles[member->role] : "member";
    return ask(std::string("Remove this ") + role + " from the team?",
               make<TuiActionKind::RemoveTeamMember>(team, member->user_id));
  }
  // An owner's role cannot be changed. For the others Enter switches between two roles: 1 asks
  // "Change role to Member?", while 2 asks "Change role to Admin?".
  if (key.is(KeyKind::Enter) && member->role != 0) {
    const bool admin = member->role == 1;
    return ask(std::string("Change role to ") + (admin ? "Member" : "Admin") + "?",
               make<TuiActionKind::ChangeMemberRole>(team, member->user_id, admin ? TeamRole::Member : TeamRole::Admin));
  }
  return Action::none();
}

std::optional<Action> share_to_team_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.share_to_team_dialog;
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseShareToTeamDialog);
  if (dialog.workspace_step) {
    (void)move_in(dialog.workspaces_list, dialog.workspaces.size(), key);
    // Going back empties the workspace list at once, and the function then ends with
    // `Action::none()`, as the change is made in the dialog itself and no action is needed.
    if (key.is(U'h') || key.is(KeyKind::Left) || key.is(KeyKind::Backspace)) dialog.back_to_team_step();
    if (key.is(KeyKind::Enter)) {
      if (const auto* workspace = selected(dialog.workspaces_list, dialog.workspaces)) {
        return make<TuiActionKind::ShareNoteToTeam>(dialog.note_id, workspace->id);
      }
    }
    return Action::none();
  }
  (void)move_in(dialog.teams_list, dialog.teams.size(), key);
  if (key.is(KeyKind::Enter)) {
    if (const auto* team = selected(dialog.teams_list, dialog.teams)) {
      // Carries the name along with the id, matching the pair that `back_to_team_step` clears.
      return make<TuiActionKind::SelectShareTeam>(team->team_id, team->name);
    }
  }
  return Action::none();
}

std::optional<Action> shared_workspaces_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.shared_workspaces_dialog;
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseSharedWorkspacesDialog);
  if (dialog.detail) {
    (void)move_in(dialog.notes_list, dialog.notes.size(), key);
    // Changes the dialog in place, like the share dialog's way back; the notes are gone
    // afterwards, so nothing further down can open one.
    if (key.is(U'h') || key.is(KeyKind::Left) || key.is(KeyKind::Backspace)) dialog.back_to_workspace_list();
    if (key.is(KeyKind::Enter) || key.is(U'o')) {
      if (const auto* note = selected(dialog.notes_list, dialog.notes)) return make<TuiActionKind::OpenSharedNote>(note->id);
    }
    return Action::none();
  }
  (void)move_in(dialog.workspaces_list, dialog.workspaces.size(), key);
  // Stands before the row test below, so the first workspace can be created while the list is
  // still empty.
  if (key.is(U'n')) {
    return prompt_for("Enter shared workspace name:", std::nullopt,
                      make<TuiActionKind::CreateSharedWorkspace>(dialog.team_id, ""));
  }
  const auto* workspace = selected(dialog.workspaces_list, dialog.workspaces);
  if (!workspace) return Action::none();
  if (key.is(U'a')) return make<TuiActionKind::OpenAddNoteToSharedWorkspace>(workspace->id);
  if (key.is(KeyKind::Enter)) return make<TuiActionKind::SelectSharedWorkspace>(workspace->id, workspace->name);
  return Action::none();
}

std::optional<Action> note_picker_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.note_picker_dialog;
  if (is_next(key)) dialog.list.select_next();
  if (is_previous(key)) dialog.list.select_previous();
  if (key.is(KeyKind::Enter)) {
    // With no note selected, Enter is swallowed and the picker stays open.
    if (const auto* note = selected(dialog.list, dialog.notes)) {
      return make<TuiActionKind::AddNoteToSharedWorkspace>(dialog.shared_workspace_id, note->id);
    }
  }
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseNotePicker);
  return Action::none();
}

}  // namespace mw::tui
