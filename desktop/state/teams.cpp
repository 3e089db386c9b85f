/*
 * Passes the team views' calls to the team service and turns each answer into the result type the
 * views expect. Most methods run in the same order: a null service ends the call with an
 * authentication error, otherwise the service's task goes through teams_answer, and calls that
 * alter the user's own teams or waiting invitations also go through changing, which emits
 * teamsChanged on success. The user id and a note's sealed state come from the core instead, and
 * the list of notes from an injected function. Waits are guarded by a QPointer, since the object
 * can be destroyed before an answer arrives.
 */
#include "desktop/state/teams.hpp"

#include <QPointer>

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "desktop/bridge/core.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace teams_steps {

// Without a team service there is no cloud, so nobody is signed in to it:
// the service's own answer then.
template <class T>
ProviderTask<T> teams_not_configured() {
  // The co_return makes this a coroutine, so a caller without a service still hands back a task to
  // await, just as it would with one. T has to be named at each call because nothing in the
  // arguments lets it be deduced.
  co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::authentication, "Not logged in"});
}

// The service's call, already started, as the view's answer.
template <class T>
ProviderTask<T> teams_answer(QPointer<Teams> self, QCoro::Task<services::CloudResult<T>> asked) {
  // The QPointer is a by-value parameter and so lives in the coroutine frame, where it turns null
  // if Teams is destroyed during the wait. The state_gone() error is the answer for that case.
  auto answered = co_await bound(self, std::move(asked), std::unexpected(state_gone()));
  // The service reports its own error type; the views know only the provider's, so a failure is
  // converted here and never passed on raw.
  if (!answered) co_return std::unexpected(provider_error(answered.error()));
  // A void result holds nothing to move out, and the other branch would not compile for it, hence
  // the compile-time choice.
  if constexpr (std::is_void_v<T>) {
    co_return ProviderResult<void>{};
  } else {
    T value = std::move(*answered);
    co_return value;
  }
}

}  // namespace teams_steps

// Moving parts_ copies the references inside it, not what they refer to. The service pointer may
// still be null at this point, so nothing is read from it here.
Teams::Teams(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

// Wraps a call that is already on its way and passes its answer through unaltered. A create_team
// that succeeds emits teamsChanged once; one that fails emits nothing, so listeners do not reload
// for a change that never happened.
template <class T>
ProviderTask<T> Teams::changing(ProviderTask<T> asked) {
  // Taken before the wait: afterwards `this` may dangle, while the QPointer can still be tested.
  QPointer<Teams> self(this);
  auto answered = co_await std::move(asked);
  // Emitted before the co_return, so directly connected slots run before the awaiting view gets
  // its answer.
  if (answered && self) emit self->teamsChanged();
  co_return answered;
}

// Has three outcomes: an id, an empty optional when nobody is signed in, and an error when the
// core could not be asked. Callers must keep the last two apart, because a failed lookup does not
// mean signed out.
ProviderTask<std::optional<std::string>> Teams::current_user_id() {
  // A disconnected session is answered at once, without asking the core.
  if (!parts_.sync_status.connected()) co_return std::optional<std::string>{};
  QPointer<Teams> self(this);
  auto user = co_await bound(self, parts_.core.get_current_user(), std::unexpected(state_gone()));
  if (!user) co_return std::unexpected(provider_error(user.error()));
  // The answer is an optional inside a result: the line above dealt with a failed call, this one
  // with a call that succeeded but found no user.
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
  co_return id;
}

// A plain function rather than a coroutine: the null test and the service call both run before it
// returns, and only teams_answer waits. The other methods that return its task directly follow the
// same pattern.
ProviderTask<std::vector<models::Team>> Teams::fetch_teams() {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<std::vector<models::Team>>();
  return teams_steps::teams_answer<std::vector<models::Team>>(QPointer<Teams>(this), parts_.service->fetch_teams());
}

ProviderTask<models::TeamWithMembers> Teams::fetch_team_with_members(std::string team_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<models::TeamWithMembers>();
  return teams_steps::teams_answer<models::TeamWithMembers>(
      QPointer<Teams>(this), parts_.service->fetch_team_with_members(std::move(team_id)));
}

// A new team adds to the teams the user is in, so the call is wrapped in changing.
ProviderTask<models::Team> Teams::create_team(std::string name, std::optional<std::string> description) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<models::Team>();
  return changing(teams_steps::teams_answer<models::Team>(
      QPointer<Teams>(this), parts_.service->create_team(std::move(name), std::move(description))));
}

// Not wrapped in changing: a new name or description leaves the user in the same teams. An absent
// value is handed on as nullopt, with no default filled in here.
ProviderTask<void> Teams::update_team(std::string id, std::optional<std::string> name,
                                      std::optional<std::string> description) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return teams_steps::teams_answer<void>(
      QPointer<Teams>(this), parts_.service->update_team(std::move(id), std::move(name), std::move(description)));
}

ProviderTask<void> Teams::delete_team(std::string id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return changing(teams_steps::teams_answer<void>(QPointer<Teams>(this), parts_.service->delete_team(std::move(id))));
}

ProviderTask<std::vector<models::TeamInvitation>> Teams::fetch_pending_invitations() {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<std::vector<models::TeamInvitation>>();
  return teams_steps::teams_answer<std::vector<models::TeamInvitation>>(QPointer<Teams>(this),
                                                                        parts_.service->fetch_my_invitations());
}

// The signal depends only on the call having succeeded; what the InvitationAcceptResult says is
// left to the view.
ProviderTask<models::InvitationAcceptResult> Teams::accept_invitation(std::string id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<models::InvitationAcceptResult>();
  return changing(teams_steps::teams_answer<models::InvitationAcceptResult>(
      QPointer<Teams>(this), parts_.service->accept_invitation(std::move(id))));
}

// Declining adds no team but takes away a waiting invitation, which teamsChanged also covers.
ProviderTask<void> Teams::decline_invitation(std::string id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return changing(
      teams_steps::teams_answer<void>(QPointer<Teams>(this), parts_.service->decline_invitation(std::move(id))));
}

ProviderTask<std::vector<models::TeamMember>> Teams::fetch_members(std::string team_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<std::vector<models::TeamMember>>();
  return teams_steps::teams_answer<std::vector<models::TeamMember>>(QPointer<Teams>(this),
                                                                    parts_.service->fetch_members(std::move(team_id)));
}

// Emits no teamsChanged, as the invitation is addressed to someone else and not to the user who
// sends it.
ProviderTask<models::TeamInvitation> Teams::invite_member(std::string team_id, std::string email,
                                                          models::TeamRole role) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<models::TeamInvitation>();
  return teams_steps::teams_answer<models::TeamInvitation>(
      QPointer<Teams>(this), parts_.service->invite_member(std::move(team_id), std::move(email), role));
}

ProviderTask<std::vector<models::TeamInvitation>> Teams::fetch_team_invitations(std::string team_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<std::vector<models::TeamInvitation>>();
  return teams_steps::teams_answer<std::vector<models::TeamInvitation>>(
      QPointer<Teams>(this), parts_.service->fetch_invitations(std::move(team_id)));
}

ProviderTask<void> Teams::cancel_invitation(std::string id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return teams_steps::teams_answer<void>(QPointer<Teams>(this), parts_.service->cancel_invitation(std::move(id)));
}

// Told as a change like delete_team, since the user ends up with one team fewer.
ProviderTask<void> Teams::leave_team(std::string team_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return changing(
      teams_steps::teams_answer<void>(QPointer<Teams>(this), parts_.service->leave_team(std::move(team_id))));
}

ProviderTask<void> Teams::remove_member(std::string team_id, std::string user_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return teams_steps::teams_answer<void>(QPointer<Teams>(this),
                                         parts_.service->remove_member(std::move(team_id), std::move(user_id)));
}

ProviderTask<void> Teams::update_member_role(std::string team_id, std::string user_id, models::TeamRole role) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return teams_steps::teams_answer<void>(
      QPointer<Teams>(this), parts_.service->update_member_role(std::move(team_id), std::move(user_id), role));
}

ProviderTask<std::vector<models::SharedWorkspace>> Teams::fetch_shared_workspaces(std::string team_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<std::vector<models::SharedWorkspace>>();
  return teams_steps::teams_answer<std::vector<models::SharedWorkspace>>(
      QPointer<Teams>(this), parts_.service->fetch_shared_workspaces(std::move(team_id)));
}

ProviderTask<models::SharedWorkspace> Teams::create_shared_workspace(std::string team_id, std::string name,
                                                                     std::optional<std::string> description,
                                                                     std::optional<std::string> color,
                                                                     std::optional<std::string> icon) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<models::SharedWorkspace>();
  return teams_steps::teams_answer<models::SharedWorkspace>(
      QPointer<Teams>(this),
      parts_.service->create_shared_workspace(std::move(team_id), std::move(name), std::move(description),
                                              std::move(color), std::move(icon)));
}

ProviderTask<void> Teams::delete_shared_workspace(std::string id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return teams_steps::teams_answer<void>(QPointer<Teams>(this), parts_.service->delete_shared_workspace(std::move(id)));
}

ProviderTask<std::vector<models::Note>> Teams::fetch_notes_in_shared_workspace(std::string shared_workspace_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<std::vector<models::Note>>();
  return teams_steps::teams_answer<std::vector<models::Note>>(
      QPointer<Teams>(this), parts_.service->fetch_shared_workspace_notes(std::move(shared_workspace_id)));
}

// Unlike its neighbours this is a coroutine, because it must wait for the core's answer before the
// service may be called. A sealed note ends in notSupported and a failed check in the core's
// error, both without reaching the service; only a clear "not sealed" goes on to share the note.
ProviderTask<void> Teams::add_note_to_shared_workspace(std::string shared_workspace_id, std::string note_id) {
  // Inside a coroutine the ready-made error task cannot simply be returned; it has to be awaited
  // and its result passed on.
  if (parts_.service == nullptr) co_return co_await teams_steps::teams_not_configured<void>();
  QPointer<Teams> self(this);
  // The core's one answer: sealed in the cloud (or once it goes up), the
  // team would get a note no member can read. One that cannot be told is
  // not shared either.
  auto sealed = co_await bound(self, parts_.core.is_note_sealed_in_cloud(note_id), std::unexpected(state_gone()));
  if (!sealed) co_return std::unexpected(provider_error(sealed.error()));
  if (*sealed) {
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::notSupported, sealed_note_not_shared});
  }
  // Both were true before the wait but may have changed during it. `self` is tested first because
  // parts_ is a member and must not be touched once the object is gone. The service pointer is
  // read anew through its reference, so a service detached meanwhile is noticed.
  if (!self || parts_.service == nullptr) co_return std::unexpected(state_gone());
  co_return co_await teams_steps::teams_answer<void>(
      self, parts_.service->add_note_to_shared_workspace(std::move(shared_workspace_id), std::move(note_id)));
}

ProviderTask<void> Teams::remove_note_from_shared_workspace(std::string shared_workspace_id, std::string note_id) {
  if (parts_.service == nullptr) return teams_steps::teams_not_configured<void>();
  return teams_steps::teams_answer<void>(
      QPointer<Teams>(this),
      parts_.service->remove_note_from_shared_workspace(std::move(shared_workspace_id), std::move(note_id)));
}

// Needs no team service, so it works signed out too. The all_notes function must be set, as
// calling an empty std::function throws.
ProviderTask<std::vector<models::Note>> Teams::fetch_all_notes() { return parts_.all_notes(); }

// Asks the core the same question that add_note_to_shared_workspace asks, so a view can find out
// beforehand. The answer is not remembered, and adding the note checks again.
ProviderTask<bool> Teams::is_note_sealed_in_cloud(std::string note_id) {
  QPointer<Teams> self(this);
  auto sealed =
      co_await bound(self, parts_.core.is_note_sealed_in_cloud(std::move(note_id)), std::unexpected(state_gone()));
  // A failed check is returned as an error and not as false, which a view would read as free to
  // share.
  if (!sealed) co_return std::unexpected(provider_error(sealed.error()));
  co_return *sealed;
}

}  // namespace mw::state
