/*
 * Turns the results, typed texts and records of team and sharing calls into what the prompts,
 * alerts and dialogs show. take_typed keeps the raw text beside the trimmed one, so that
 * refuse_typed can put it back as it was typed. The converters build new row vectors in the order
 * given, except that workspaces are first sorted by name. No state is kept here: the functions
 * change just the modal or team state passed to them.
 */
#include "tui/actions/cloud/team_frame.hpp"
#include "tui/app/services.hpp"

#include "core/security/path.hpp"
#include "core/text/utf8.hpp"

namespace mw::tui::actions::cloud {

bool succeeded(ModalState& modal, Result<void> result, std::string_view prefix) {
  if (result) return true;
  // The two texts are joined as they are, so the prefix must bring its own colon and space. On
  // success the alert is left untouched.
  Feedback::alert(modal, std::string(prefix) + result.error().display());
  return false;
}

prompt_kit::Typed take_typed(ModalState& modal, const std::string& carried) {
  if (modal.prompt) return prompt_kit::take(modal);
  // With no prompt open, a carried " Ann " gives " Ann " as the raw text and "Ann" as the trimmed
  // one.
  return {carried, std::string(security::trim_white_space(carried))};
}

void refuse_typed(ModalState& modal, std::string message, std::string_view title, const prompt_kit::Typed& text,
                  TuiAction submit) {
  prompt_kit::refuse(modal, prompt_kit::NamePrompt::titled(title, Action(std::move(submit))), std::move(message),
                     text.raw);
}

std::string name_key(std::string_view name) { return utf8::to_lower(name).value_or(std::string(name)); }

ListState first_row(std::size_t rows) {
  ListState list;
  if (rows > 0) list.select(0);
  return list;
}

std::string_view role_title(TeamRole role) noexcept {
  switch (role) {
    case TeamRole::Owner:
      return "Owner";
    case TeamRole::Admin:
      return "Admin";
    case TeamRole::Member:
      break;
  }
  // Member comes here by its break, and so does a value outside the three enumerators, so the
  // function answers with a title for any input.
  return "Member";
}

TeamEntry team_entry(const TeamData& team) {
  return TeamEntry{.team_id = team.id, .name = team.name, .description = team.description, .owner_id = team.owner_id};
}

std::vector<TeamEntry> team_entries(const std::vector<TeamData>& teams) {
  std::vector<TeamEntry> rows;
  rows.reserve(teams.size());
  for (const TeamData& team : teams) rows.push_back(team_entry(team));
  return rows;
}

std::vector<InvitationEntry> invitation_entries(const std::vector<mw::TeamInvitation>& invitations) {
  std::vector<InvitationEntry> rows;
  rows.reserve(invitations.size());
  for (const mw::TeamInvitation& invitation : invitations) {
    rows.push_back(InvitationEntry{.invitation_id = invitation.id,
                                   .token = invitation.token,
                                   .role = static_cast<std::uint8_t>(invitation.role),
                                   .invited_by = invitation.invited_by,
                                   .expires_at = invitation.expires_at});
  }
  return rows;
}

std::vector<WorkspaceEntry> workspace_entries(std::vector<SharedWorkspaceData> workspaces) {
  // Sorting has to come before the loop, which moves the names out. The vector is taken by value,
  // so a caller that still needs its records passes a copy. "beta", "Alpha" come out as "Alpha",
  // "beta".
  sort_by_name(workspaces, [](const SharedWorkspaceData& w) -> const std::string& { return w.name; });
  std::vector<WorkspaceEntry> rows;
  rows.reserve(workspaces.size());
  for (SharedWorkspaceData& w : workspaces) {
    rows.push_back(WorkspaceEntry{.id = std::move(w.id),
                                  .name = std::move(w.name),
                                  .description = std::move(w.description),
                                  .color = std::move(w.color),
                                  .icon = std::move(w.icon)});
  }
  return rows;
}

std::vector<NoteEntry> note_entries(const std::vector<Note>& notes) {
  std::vector<NoteEntry> rows;
  rows.reserve(notes.size());
  for (const Note& note : notes) rows.push_back(NoteEntry{.id = note.id, .name = note.name, .alias = note.alias});
  return rows;
}

void close_sharing_dialogs(TeamState& teams) {
  teams.share_to_team_dialog.reset();
  teams.shared_workspaces_dialog.reset();
  teams.note_picker_dialog.reset();
}

}  // namespace mw::tui::actions::cloud
