#pragma once

// Teams and sharing: the teams dialog, a team's detail, invitations sent,
// accepted and declined, members and roles, and the shared workspaces notes
// are shared to, each over the hosted backend the signed-in account reaches.
// Used by the main loop's thread only.

#include <string>
#include <utility>

#include "core/data/team.hpp"
#include "core/security/secret_string.hpp"
#include "tui/app/services.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/screens.hpp"

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class AccountActions;
class App;
class WorkspaceActions;
struct NotebookContext;
struct AuthState;
struct ModalState;
struct TeamState;

class TeamActions {
 public:
  // Over its own part of the Context and the prompt and alert; the signed-in
  // user read from `auth`; the tree's rows (a shared workspace entered), the
  // store and its steps to tell it of the row selected; the hosted backend
  // as the account reaches it; the workspaces' handler, whose cache holds
  // the shared workspaces the tree lists; the screen shown and the view a
  // shared note is read in where it cannot be edited.
  TeamActions(TeamState& state, ModalState& modal, const AuthState& auth, NotebookContext& notebook,
              store::Marblewick& store, NotebookSteps& steps, Feedback& feedback, Peer<AccountActions> account,
              Peer<WorkspaceActions> workspaces, Screen& screen, std::optional<InfoDialog>& note_view)
      : state_(state),
        modal_(modal),
        auth_(auth),
        screen_(screen),
        note_view_(note_view),
        notebook_(notebook),
        store_(store),
        steps_(steps),
        feedback_(feedback),
        account_(std::move(account)),
        workspaces_(std::move(workspaces)) {}
  // The App's own, for the handler table.
  [[nodiscard]] static TeamActions& of(App& app);

  // Teams and invitations. Each checks the back end, reports a failure as
  // its prefix and the error's text, and rebuilds what the change shows.
  void open_teams_dialog();
  void view_team_detail(const std::string& team_id);
  void view_invitations();
  // The typed name or address (the prompt's, else `text`), trimmed; a
  // refused one reopens the prompt as typed and sends nothing.
  void create_team(const std::string& text);
  void edit_team(const std::string& team_id, const std::string& text);
  void send_team_invitation(const std::string& team_id, const std::string& text);
  void leave_team(const std::string& team_id);
  void delete_team(const std::string& team_id);
  void remove_team_member(const std::string& team_id, const std::string& user_id);
  void change_member_role(const std::string& team_id, const std::string& user_id, TeamRole role);
  void accept_invitation(const SecretString& token);
  void decline_invitation(const SecretString& token);
  void cancel_invitation(const std::string& invitation_id);
  // Shared workspaces and sharing notes to them.
  void view_team_workspaces(const std::string& team_id);
  void select_shared_workspace(const std::string& workspace_id, const std::string& name);
  void create_shared_workspace(const std::string& team_id, const std::string& text);
  void open_share_to_team_dialog(const std::string& note_id);
  void select_share_team(const std::string& team_id, const std::string& name);
  void share_note_to_team(const std::string& note_id, const std::string& workspace_id);
  void open_add_note_to_shared_workspace(const std::string& workspace_id);
  void add_note_to_shared_workspace(const std::string& workspace_id, const std::string& note_id);
  void enter_shared_workspace(const std::string& workspace_id);
  // A note of a shared workspace (the tree's view of one, or the dialog's
  // notes): in the editor when the open notebook holds it as its own, else
  // its text as the cloud has it, read-only; or the alert says why it
  // cannot be opened here.
  void open_shared_note(const std::string& note_id);

 private:
  TeamState& state_;
  ModalState& modal_;
  const AuthState& auth_;
  Screen& screen_;
  std::optional<InfoDialog>& note_view_;
  NotebookContext& notebook_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  Feedback& feedback_;
  Peer<AccountActions> account_;
  Peer<WorkspaceActions> workspaces_;
};

}  // namespace mw::tui
