#pragma once

// The parts of `Context` that one concern changes. Each is a base of
// `Context`, so that the views and the key maps read its fields as the
// Context's own, while the concern's handler object is handed just its part.

#include "core/security/secret_string.hpp"
#include "tui/context/dialogs.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mw::tui {

struct SignedInUser {
  std::string id;
  std::string email;
  std::optional<std::string> created_at;  // the account's, as stored with the session
};

// A link's state as the status bar shows it.
enum class LinkStatus : std::uint8_t { Idle, InProgress, Done, Failed };

struct AuthState {
  std::optional<SignedInUser> user;
};

// What every concern opens over the screen: the prompt, the question and
// the alert.
struct ModalState {
  std::optional<ContextPrompt> prompt;
  std::optional<Confirmation> confirm;
  std::optional<std::string> alert_message;

  // The alert over the screen, replacing the one shown: the only writer of
  // its text, which Feedback::alert and the context's own steps call.
  void show_alert(std::string message) { alert_message = std::move(message); }

  // Closes the prompt and answers its text (none without a prompt).
  [[nodiscard]] std::optional<std::string> take_prompt_input();

  // Closes a password prompt and answers its line as a secret, with no
  // unwiped copy on the way (none without a prompt).
  [[nodiscard]] std::optional<SecretString> take_prompt_secret();
};

// The account: who is signed in, the sign-in dialog, the account menu and
// the devices dialog.
struct AccountState {
  AuthState auth_state;
  std::optional<AuthDialogContext> auth_dialog;
  std::optional<AccountMenuContext> account_menu;
  std::optional<DevicesDialogContext> devices_dialog;
  std::optional<std::string> member_since;  // the settings screen's
};

// Local agent pings: the lists read from the ping files and their two
// dialogs.
struct PingState {
  std::optional<PingResponseDialogContext> ping_response_dialog;
  std::optional<PingNotificationsContext> ping_notifications_dialog;
  std::vector<PendingPingNotification> pending_pings;
  std::vector<QueuedResponse> queued_responses;
  bool ping_enabled = false;  // the setting
};

// The self-update's banner, its blocking dialog and the work under way.
struct UpdateState {
  std::optional<UpdateNotification> update_notification;
  std::optional<CriticalUpdateBlocker> critical_update_blocker;
  bool update_installing = false;
  bool update_check_running = false;
};

// The GitHub link: its dialog, the pending device code and what the
// settings screen and the status bar show of the link.
struct GitHubLinkState {
  std::optional<GitHubAuthDialog> github_auth_dialog;
  // The pending authorization's device code, polled for while the dialog
  // is open; a credential, so kept wiped.
  std::optional<SecretString> github_device_code;
  LinkStatus github_status = LinkStatus::Idle;
  std::optional<std::string> github_repository;
  std::optional<std::string> github_branch;
  std::optional<std::string> github_last_sync;
  std::string github_error;  // the message of a failed link
};

// Teams and sharing: their dialogs and the count of invitations waiting.
struct TeamState {
  std::optional<TeamsDialogContext> teams_dialog;
  std::optional<TeamDetailDialogContext> team_detail_dialog;
  std::optional<InvitationsDialogContext> invitations_dialog;
  std::optional<ShareToTeamDialogContext> share_to_team_dialog;
  std::optional<SharedWorkspacesDialogContext> shared_workspaces_dialog;
  std::optional<NotePickerDialogContext> note_picker_dialog;
  std::uint64_t pending_invitations_count = 0;
};

}  // namespace mw::tui
