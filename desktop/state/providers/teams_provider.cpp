// The team, member, invitation and shared-workspace views handed to the
// team service as they are: its checks, answers and errors reach the view
// unchanged, and nothing is kept, reloaded or pushed here.

#include <QPointer>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "desktop/services/teams/team_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace {

// Without a team service there is no cloud, so nobody is signed in to it:
// the service's own answer then.
template <class T>
ProviderTask<T> teams_not_configured() {
  // An error value, not an exception, so a view handles a missing service in the same branch as
  // any failed call. Being a coroutine, this can be returned directly as the task by the plain
  // functions below.
  co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::authentication, "Not logged in"});
}

// The service's call, already started, as the view's answer.
template <class T>
ProviderTask<T> teams_answer(QPointer<AppState> self, QCoro::Task<services::CloudResult<T>> asked) {
  // Awaited through bound because the AppState may be destroyed while the service works. self is a
  // by-value parameter, so it lives in the coroutine's frame and does not depend on the caller's
  // stack.
  auto answered = co_await bound(self, std::move(asked), std::unexpected(state_gone()));
  // A service error is turned into the view's error type here, in one place, so the methods below
  // need no error handling of their own.
  if (!answered) co_return std::unexpected(provider_error(answered.error()));
  // The test must be made at compile time: with T as void the other branch would declare a
  // variable of type void, which does not compile.
  if constexpr (std::is_void_v<T>) {
    co_return ProviderResult<void>{};
  } else {
    // Moved out of the answer into a local of exactly type T, which co_return then moves into the
    // task's result. A long list of teams or notes is not copied on the way.
    T value = std::move(*answered);
    co_return value;
  }
}

}  // namespace

// Asks the core's session rather than the team service, so it does not need options_.cloud.teams.
// Being signed out is an empty optional, and only a session read that fails is an error; callers
// have to tell the two apart.
ProviderTask<std::optional<std::string>> AppState::current_user_id() {
  if (!is_supabase_connected_) co_return std::optional<std::string>{};
  QPointer<AppState> self(this);
  auto user = co_await bound(self, core_.get_current_user(), std::unexpected(state_gone()));
  if (!user) co_return std::unexpected(provider_error(user.error()));
  // Two layers are opened in turn: the line above tests whether the call succeeded, this one
  // whether the successful answer holds a user at all.
  if (!*user) co_return std::optional<std::string>{};
  // The views compare it with the cloud's owner and member ids, which are
  // lower case; the session may print it in upper case.
  auto id = canonical_uuid((*user)->user_id);
  if (!id) {
    // A session that names no user is no sign-in; the id stays out of the
    // log.
    app_state_log().warn("The cloud session's user id is not a UUID: treated as signed out");
    co_return std::optional<std::string>{};
  }
  // Already an optional holding the canonical form, so it goes back as it is. Returning the
  // session's own spelling instead would make comparisons with the cloud's ids miss.
  co_return id;
}

// The pattern of all the methods below: a plain function, not a coroutine, that returns one of two
// tasks. The null test has to come first, because the service is dereferenced while the arguments
// of teams_answer are built, before that coroutine runs.
ProviderTask<std::vector<models::Team>> AppState::fetch_teams() {
  // The type is spelled out because teams_not_configured has no argument to deduce it from. It
  // must match the method's own ProviderTask, here a vector of teams.
  if (options_.cloud.teams == nullptr) return teams_not_configured<std::vector<models::Team>>();
  return teams_answer<std::vector<models::Team>>(QPointer<AppState>(this), options_.cloud.teams->fetch_teams());
}

// The id is taken by value and moved on, so the service's call owns its text and the view's string
// may go away while the call is running.
ProviderTask<models::TeamWithMembers> AppState::fetch_team_with_members(std::string team_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<models::TeamWithMembers>();
  return teams_answer<models::TeamWithMembers>(QPointer<AppState>(this),
                                               options_.cloud.teams->fetch_team_with_members(std::move(team_id)));
}

// An absent description is passed on as nullopt and not as an empty text. The answer is the team
// as the service returns it, so the caller need not fetch it to learn its id.
ProviderTask<models::Team> AppState::create_team(std::string name, std::optional<std::string> description) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<models::Team>();
  return teams_answer<models::Team>(QPointer<AppState>(this),
                                    options_.cloud.teams->create_team(std::move(name), std::move(description)));
}

// Both fields are optional, so the service can tell a field left out (nullopt) from one set to an
// empty text. Replacing nullopt with "" here would erase that difference.
ProviderTask<void> AppState::update_team(std::string id, std::optional<std::string> name,
                                         std::optional<std::string> description) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this),
                            options_.cloud.teams->update_team(std::move(id), std::move(name), std::move(description)));
}

// Success carries no value. The team count in the settings cache is not touched here; it is set
// when preload_settings_cache next runs.
ProviderTask<void> AppState::delete_team(std::string id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this), options_.cloud.teams->delete_team(std::move(id)));
}

// Takes no team id, since these are the caller's own invitations across teams.
// fetch_team_invitations is the other direction: the invitations belonging to one given team.
ProviderTask<std::vector<models::TeamInvitation>> AppState::fetch_pending_invitations() {
  if (options_.cloud.teams == nullptr) return teams_not_configured<std::vector<models::TeamInvitation>>();
  return teams_answer<std::vector<models::TeamInvitation>>(QPointer<AppState>(this),
                                                           options_.cloud.teams->fetch_my_invitations());
}

// Success carries a result object and not just an empty answer, so a caller should read it as well
// as test for an error.
ProviderTask<models::InvitationAcceptResult> AppState::accept_invitation(std::string id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<models::InvitationAcceptResult>();
  return teams_answer<models::InvitationAcceptResult>(QPointer<AppState>(this),
                                                      options_.cloud.teams->accept_invitation(std::move(id)));
}

// Declining and cancelling both take a single invitation id and answer void, but they are
// different service calls. Swapping them would compile without a warning.
ProviderTask<void> AppState::decline_invitation(std::string id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this), options_.cloud.teams->decline_invitation(std::move(id)));
}

ProviderTask<std::vector<models::TeamMember>> AppState::fetch_members(std::string team_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<std::vector<models::TeamMember>>();
  return teams_answer<std::vector<models::TeamMember>>(QPointer<AppState>(this),
                                                       options_.cloud.teams->fetch_members(std::move(team_id)));
}

// Team id and email are both strings, so the compiler does not catch an exchange of the two; the
// team comes first. The answer is the invitation itself, as the service gives it.
ProviderTask<models::TeamInvitation> AppState::invite_member(std::string team_id, std::string email,
                                                             models::TeamRole role) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<models::TeamInvitation>();
  return teams_answer<models::TeamInvitation>(
      QPointer<AppState>(this), options_.cloud.teams->invite_member(std::move(team_id), std::move(email), role));
}

ProviderTask<std::vector<models::TeamInvitation>> AppState::fetch_team_invitations(std::string team_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<std::vector<models::TeamInvitation>>();
  return teams_answer<std::vector<models::TeamInvitation>>(QPointer<AppState>(this),
                                                           options_.cloud.teams->fetch_invitations(std::move(team_id)));
}

ProviderTask<void> AppState::cancel_invitation(std::string id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this), options_.cloud.teams->cancel_invitation(std::move(id)));
}

// Only the team is named, never a user: who leaves is not this method's to say. Taking a given
// user out of a team is remove_member.
ProviderTask<void> AppState::leave_team(std::string team_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this), options_.cloud.teams->leave_team(std::move(team_id)));
}

// Two ids of the same type, team first and user second, in the same order as the service's
// parameters. A swapped pair would still compile.
ProviderTask<void> AppState::remove_member(std::string team_id, std::string user_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this),
                            options_.cloud.teams->remove_member(std::move(team_id), std::move(user_id)));
}

// The ids keep the order of remove_member, team before user, with the new role last.
ProviderTask<void> AppState::update_member_role(std::string team_id, std::string user_id, models::TeamRole role) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this),
                            options_.cloud.teams->update_member_role(std::move(team_id), std::move(user_id), role));
}

ProviderTask<std::vector<models::SharedWorkspace>> AppState::fetch_shared_workspaces(std::string team_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<std::vector<models::SharedWorkspace>>();
  return teams_answer<std::vector<models::SharedWorkspace>>(
      QPointer<AppState>(this), options_.cloud.teams->fetch_shared_workspaces(std::move(team_id)));
}

// Description, color and icon are three optional strings in a row, so only their order tells them
// apart. Any left out goes on as nullopt.
ProviderTask<models::SharedWorkspace> AppState::create_shared_workspace(std::string team_id, std::string name,
                                                                        std::optional<std::string> description,
                                                                        std::optional<std::string> color,
                                                                        std::optional<std::string> icon) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<models::SharedWorkspace>();
  return teams_answer<models::SharedWorkspace>(
      QPointer<AppState>(this),
      options_.cloud.teams->create_shared_workspace(std::move(team_id), std::move(name), std::move(description),
                                                    std::move(color), std::move(icon)));
}

ProviderTask<void> AppState::delete_shared_workspace(std::string id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this), options_.cloud.teams->delete_shared_workspace(std::move(id)));
}

// These notes come from the cloud service, whereas fetch_all_notes reads the notebook's own tree.
// A note listed here therefore need not be one that the local core can open.
ProviderTask<std::vector<models::Note>> AppState::fetch_notes_in_shared_workspace(std::string shared_workspace_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<std::vector<models::Note>>();
  return teams_answer<std::vector<models::Note>>(
      QPointer<AppState>(this), options_.cloud.teams->fetch_shared_workspace_notes(std::move(shared_workspace_id)));
}

// The workspace id comes before the note id, here and in the removal below; both are strings, so
// an exchange would go unnoticed by the compiler.
ProviderTask<void> AppState::add_note_to_shared_workspace(std::string shared_workspace_id, std::string note_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this), options_.cloud.teams->add_note_to_shared_workspace(
                                                          std::move(shared_workspace_id), std::move(note_id)));
}

ProviderTask<void> AppState::remove_note_from_shared_workspace(std::string shared_workspace_id, std::string note_id) {
  if (options_.cloud.teams == nullptr) return teams_not_configured<void>();
  return teams_answer<void>(QPointer<AppState>(this), options_.cloud.teams->remove_note_from_shared_workspace(
                                                          std::move(shared_workspace_id), std::move(note_id)));
}

}  // namespace mw::state
