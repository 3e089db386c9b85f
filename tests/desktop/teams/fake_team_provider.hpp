/*
 * Answers team operations from in-memory lists of teams, memberships and invitations, on behalf of
 * one signed-in user. Each provider method hands `run` a callable that does its checks, its change
 * and its answer together, so a held call judges the session and the rows as they stand on
 * release. Access flows through a few helpers: a row is found by id, the user's role in its team
 * is worked out, and visibility or management follows from that role or from a pending invitation.
 * The test-side methods write to the same lists without those checks, so they can set up states
 * that the provider methods would refuse.
 */
#pragma once

// The team provider as view tests give it: an in-memory backend keeping the
// contract the application state keeps over the cloud (the team service's
// checks, kinds and texts, the backend's owner membership, and who may see
// and change what), with every call recorded, any one call made to fail,
// and the calls of an operation held until the test lets them go.
//
// The ids it makes are lower-case UUIDs, and the owner and member ids it
// writes are the canonical form of the signed-in user's id, as the backend
// writes them; `current_user_id` answers the id exactly as `sign_in` was
// given it. Ids compare canonically when both are UUIDs, else as written.
//
// A held call waits, suspended, until `release` of its operation; `release`
// resumes the waiting calls inline, oldest first, and each works out its
// answer only then, against what the fake holds at that moment (its failure
// from `fail_next` is taken when it is asked). An unheld call answers at
// once, inside the call. Use it on one thread.

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/security/path.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/teams/team_records.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "desktop/state/providers/team_providers.hpp"
#include "tests/desktop/teams/scripted_calls.hpp"

namespace mw::test {

// Rows live in plain vectors and the helpers hand out raw pointers into them, so a pointer must
// not be used after its own vector has grown or lost a row. The callables given to `run` capture
// `this`, so the fake must outlive any call still held.
class FakeTeamDataProvider final : public state::TeamDataProvider, public ScriptedCalls {
 public:
  // `clock` outlives the fake; it tells "now" for every stamp and expiry.
  explicit FakeTeamDataProvider(const platform::Clock& clock) : clock_(clock) {}
  // Held calls and the workspace fake refer to one particular object; a copy would carry a second
  // set of rows that they do not see.
  FakeTeamDataProvider(const FakeTeamDataProvider&) = delete;
  FakeTeamDataProvider& operator=(const FakeTeamDataProvider&) = delete;

  // ---- the test's side ------------------------------------------------------

  void sign_in(std::string user_id, std::string email) {
    // Replaces the whole session and checks nothing. An empty email is accepted, but
    // `fetch_pending_invitations` and `accept_invitation` then answer as if nobody were signed in,
    // while the other calls still work by user id.
    user_ = User{.id = std::move(user_id), .email = std::move(email)};
  }
  // Ends only the session; teams, memberships and invitations stay for the next `sign_in`.
  void sign_out() { user_.reset(); }

  // A team as the backend holds it, the name as given, with its owner's
  // membership.
  models::Team add_team(std::string name, std::string owner_id, std::optional<std::string> description = {}) {
    // The owner id is kept as given here, whereas `create_team` passes it through `written_id`
    // first.
    models::Team team{.id = security::generate_uuid_v4(),
                      .name = std::move(name),
                      .description = std::move(description),
                      .owner_id = std::move(owner_id),
                      .created_at = now(),
                      .updated_at = now()};
    teams_.push_back(team);
    // `fetch_teams` goes by membership rows and ignores `owner_id`, so without this row the owner
    // would not find the team in their own list.
    add_member(team.id, team.owner_id, models::TeamRole::owner);
    return team;
  }

  // A membership; one that exists takes the role.
  void add_member(std::string team_id, std::string user_id, models::TeamRole role) {
    // This keeps at most one row per team and user. An existing row keeps its `joined_at` and
    // `order`, so a changed role does not move the member in the list. The owner's row is not
    // exempt: giving the owner the member role here takes away their managing rights, though
    // `delete_team` still goes by `owner_id`.
    if (auto* member = membership(team_id, user_id)) {
      member->member.role = role;
      return;
    }
    members_.push_back(StoredMember{
        .member = {.team_id = std::move(team_id), .user_id = std::move(user_id), .role = role, .joined_at = now()},
        .order = next_order_++});
  }

  // A pending invitation made now, to the address as invitations are
  // addressed (trimmed, lower case), from the team's owner.
  models::TeamInvitation add_invitation(std::string team_id, std::string email, models::TeamRole role,
                                        platform::Clock::Time expires_at) {
    // Looked up before `team_id` is moved into the invitation below. An unknown team is allowed:
    // the invitation is stored with no `invited_by`, which lets a test reach the missing-team
    // answer of `accept_invitation`.
    const models::Team* team = find_team(team_id);
    models::TeamInvitation invitation{
        .id = security::generate_uuid_v4(),
        .team_id = std::move(team_id),
        .email = services::teams::normalized_email(email),
        .invited_by = team != nullptr ? std::optional<std::string>(team->owner_id) : std::nullopt,
        .role = role,
        .expires_at = std::chrono::floor<std::chrono::microseconds>(expires_at),
        .created_at = now()};
    // Unlike `invite_member`, nothing here looks for an open invitation to the same address, so
    // duplicates and already expired invitations can be set up.
    invitations_.push_back(StoredInvitation{.invitation = invitation, .order = next_order_++});
    return invitation;
  }

  // What the backend holds: the teams in the order made, a team's members
  // oldest first, every invitation in the order made (answered ones too).
  [[nodiscard]] const std::vector<models::Team>& stored_teams() const { return teams_; }
  // Returns copies in sorted order, so the result stays as it was when later calls change the
  // memberships; `stored_teams` instead gives a live reference.
  [[nodiscard]] std::vector<models::TeamMember> stored_members(const std::string& team_id) const {
    return members_of(team_id);
  }
  [[nodiscard]] std::vector<models::TeamInvitation> stored_invitations() const {
    std::vector<models::TeamInvitation> found;
    for (const auto& stored : invitations_) found.push_back(stored.invitation);
    return found;
  }

  // ---- the provider ---------------------------------------------------------

  state::ProviderTask<std::optional<std::string>> current_user_id() override {
    // Being signed out is a successful answer with no id here, not the authentication error the
    // other operations give.
    return run<std::optional<std::string>>("current_user_id",
                                           [this]() -> state::ProviderResult<std::optional<std::string>> {
                                             if (!user_) return std::optional<std::string>{};
                                             return std::optional<std::string>(user_->id);
                                           });
  }

  state::ProviderTask<std::vector<models::Team>> fetch_teams() override {
    return run<std::vector<models::Team>>("fetch_teams", [this]() -> state::ProviderResult<std::vector<models::Team>> {
      if (!user_) return not_logged_in();
      std::vector<models::Team> found;
      for (const auto& team : teams_) {
        // Membership alone decides, so a team the user is merely invited to is not listed,
        // although `fetch_team_with_members` would show it.
        if (membership(team.id, user_->id) != nullptr) found.push_back(team);
      }
      return found;
    });
  }

  state::ProviderTask<models::TeamWithMembers> fetch_team_with_members(std::string team_id) override {
    // The callable copies its arguments because a held call runs it after this function has
    // returned and its parameters are gone.
    return run<models::TeamWithMembers>(
        "fetch_team_with_members", [this, team_id]() -> state::ProviderResult<models::TeamWithMembers> {
          if (!user_) return not_logged_in();
          const models::Team* team = visible_team(team_id);
          if (team == nullptr) return team_missing(team_id);
          // Someone who sees the team only through an invitation gets the team with an empty
          // member list, because `visible_members` asks for a role.
          return models::TeamWithMembers{.team = *team, .members = visible_members(*team)};
        });
  }

  state::ProviderTask<models::Team> create_team(std::string name, std::optional<std::string> description) override {
    return run<models::Team>("create_team", [this, name, description]() -> state::ProviderResult<models::Team> {
      // The name is checked before the session, so a blank name gives the validation error even
      // when nobody is signed in.
      auto trimmed = team_name(name);
      if (!trimmed) return std::unexpected(trimmed.error());
      if (!user_) return not_logged_in();
      // The description is stored untrimmed, and an empty one stays an empty string. `add_team`
      // also writes the owner's membership, so the new team shows up in the next `fetch_teams`.
      return add_team(std::move(*trimmed), written_id(user_->id), description);
    });
  }

  state::ProviderTask<void> update_team(std::string id, std::optional<std::string> name,
                                        std::optional<std::string> description) override {
    return run<void>("update_team", [this, id, name, description]() -> state::ProviderResult<void> {
      std::optional<std::string> new_name;
      // The new name is checked in full before any row is touched, so a refused name leaves the
      // description unchanged too.
      if (name) {
        auto trimmed = team_name(*name);
        if (!trimmed) return std::unexpected(trimmed.error());
        new_name = std::move(*trimmed);
      }
      if (!user_) return not_logged_in();
      models::Team* team = find_team(id);
      if (team == nullptr || !manages(*team)) {
        // A missing team and a lack of rights give the same answer, so the caller cannot tell from
        // it whether the team exists.
        return refusal(Kind::notFound, "Team not found or you don't have permission");
      }
      if (new_name) team->name = std::move(*new_name);
      // No value means "leave as it is", so a description cannot be removed through this call,
      // only replaced, for instance by an empty string. `updated_at` moves even when neither field
      // was given.
      if (description) team->description = description;
      team->updated_at = now();
      return {};
    });
  }

  state::ProviderTask<void> delete_team(std::string id) override {
    return run<void>("delete_team", [this, id]() -> state::ProviderResult<void> {
      if (!user_) return not_logged_in();
      const models::Team* team = find_team(id);
      // Goes by `owner_id` and not by role, so an admin, or a member whose row carries the owner
      // role, is refused.
      if (team == nullptr || !same_id(team->owner_id, user_->id)) {
        return refusal(Kind::notFound, "Team not found, already deleted, or you don't have permission");
      }
      // Copied because `team` points into `teams_`, and the last erase below shifts or destroys
      // the row it points to while the ids are still being compared.
      const std::string team_id = team->id;
      // Compared with `same_id` because `add_member` and `add_invitation` store the team id in
      // whatever spelling the test used.
      std::erase_if(members_, [&](const StoredMember& m) { return same_id(m.member.team_id, team_id); });
      std::erase_if(invitations_, [&](const StoredInvitation& i) { return same_id(i.invitation.team_id, team_id); });
      std::erase_if(teams_, [&](const models::Team& t) { return t.id == team_id; });
      return {};
    });
  }

  state::ProviderTask<std::vector<models::TeamInvitation>> fetch_pending_invitations() override {
    return run<std::vector<models::TeamInvitation>>(
        "fetch_pending_invitations", [this]() -> state::ProviderResult<std::vector<models::TeamInvitation>> {
          if (!user_ || user_->email.empty()) return not_logged_in();
          const std::string address = services::teams::normalized_email(user_->email);
          // Plain equality on the address is enough because both places that store invitations
          // normalize it first. An invitation whose expiry equals the current time is still
          // listed.
          return newest_first([&](const models::TeamInvitation& invitation) {
            return invitation.email == address && invitation.status == models::InvitationStatus::pending &&
                   invitation.expires_at >= now();
          });
        });
  }

  state::ProviderTask<models::InvitationAcceptResult> accept_invitation(std::string id) override {
    return run<models::InvitationAcceptResult>(
        "accept_invitation", [this, id]() -> state::ProviderResult<models::InvitationAcceptResult> {
          if (!user_ || user_->email.empty()) return not_logged_in();
          StoredInvitation* stored = find_invitation(id);
          // An unreadable invitation is reported just like an unknown id. A member of the team can
          // read it without being its addressee and so gets as far as the address check below.
          if (stored == nullptr || !can_read(stored->invitation)) {
            return refusal(Kind::notFound, "Invitation with ID '" + id + "' not found");
          }
          models::TeamInvitation& invitation = stored->invitation;
          if (invitation.status != models::InvitationStatus::pending) {
            return refusal(Kind::validation, "This invitation is no longer pending");
          }
          // The expiry must lie strictly after now: an invitation expiring at 12:00:00.000000 is
          // refused once the clock shows exactly that time.
          if (!(invitation.expires_at > now())) return refusal(Kind::validation, "This invitation has expired");
          if (security::lower_case_full(invitation.email) != security::lower_case_full(user_->email)) {
            return refusal(Kind::authentication, "This invitation was sent to a different email address");
          }
          const models::Team* team = find_team(invitation.team_id);
          // Reached when the invitation names a team that is not stored, since its addressee may
          // read it all the same.
          if (team == nullptr) return team_missing(invitation.team_id);
          // Nothing is changed until every check has passed, so a refused acceptance leaves the
          // invitation pending.
          invitation.status = models::InvitationStatus::accepted;
          invitation.responded_at = now();
          // An existing membership keeps its role. Calling `add_member` regardless would overwrite
          // it: an admin who accepts an invitation as a member would be demoted.
          if (membership(team->id, user_->id) == nullptr) {
            add_member(team->id, written_id(user_->id), invitation.role);
          }
          // The membership is looked up again because `add_member` may have moved the rows, and
          // because the existing role, not the invited one, has to be reported.
          return models::InvitationAcceptResult{.team = *team, .membership = membership(team->id, user_->id)->member};
        });
  }

  state::ProviderTask<void> decline_invitation(std::string id) override {
    return run<void>("decline_invitation", [this, id]() -> state::ProviderResult<void> {
      if (!user_) return not_logged_in();
      StoredInvitation* stored = find_invitation(id);
      // Either the addressee or a manager of the team may decline. Expiry is not looked at, so a
      // pending invitation past its date can still be declined.
      if (stored == nullptr || stored->invitation.status != models::InvitationStatus::pending ||
          !(manages_team_of(stored->invitation) || addressed_to_user(stored->invitation))) {
        return answered_elsewhere();
      }
      // The row is kept with its new status, so `stored_invitations` still shows it, whereas
      // `cancel_invitation` erases it.
      stored->invitation.status = models::InvitationStatus::declined;
      stored->invitation.responded_at = now();
      return {};
    });
  }

  state::ProviderTask<std::vector<models::TeamMember>> fetch_members(std::string team_id) override {
    return run<std::vector<models::TeamMember>>(
        "fetch_members", [this, team_id]() -> state::ProviderResult<std::vector<models::TeamMember>> {
          if (!user_) return not_logged_in();
          const models::Team* team = find_team(team_id);
          // An unknown team gives an empty list, the same as a team the user has no role in, and
          // not the not-found error of `fetch_team_with_members`.
          if (team == nullptr) return std::vector<models::TeamMember>{};
          return visible_members(*team);
        });
  }

  state::ProviderTask<models::TeamInvitation> invite_member(std::string team_id, std::string email,
                                                            models::TeamRole role) override {
    return run<models::TeamInvitation>(
        "invite_member", [this, team_id, email, role]() -> state::ProviderResult<models::TeamInvitation> {
          if (role == models::TeamRole::owner) return refusal(Kind::validation, "Cannot invite a user as owner");
          const std::string address = services::teams::normalized_email(email);
          // The normalized address is what gets checked and stored, so blanks around the typed
          // address do not make it invalid.
          if (!services::teams::is_valid_email(address)) return refusal(Kind::validation, "Invalid email address");
          if (!user_) return not_logged_in();
          if (!user_->email.empty() && security::lower_case_full(user_->email) == address) {
            return refusal(Kind::validation, "You cannot invite yourself to a team");
          }
          const models::Team* team = find_team(team_id);
          // `member` implies that `team` is not null, which is what lets the search below use
          // `team->id`.
          const bool member = team != nullptr && role_of_user(*team).has_value();
          // Only a pending invitation that has not expired blocks another. One made on day 0
          // expires on day 7, so a second to the same address goes through on day 8. Both rows
          // then stay pending, but only the newer one appears in the addressee's
          // `fetch_pending_invitations`.
          const bool open = member && std::ranges::any_of(invitations_, [&](const StoredInvitation& stored) {
                              const auto& other = stored.invitation;
                              return same_id(other.team_id, team->id) && other.email == address &&
                                     other.status == models::InvitationStatus::pending && other.expires_at >= now();
                            });
          if (open) return refusal(Kind::validation, "An invitation has already been sent to this email");
          // Comes after the duplicate check, so a plain member learns that an invitation is
          // already open, while someone with no role in the team gets only the denial.
          if (team == nullptr || !manages(*team)) {
            return refusal(Kind::permissionDenied, "Cannot create invitation: access denied");
          }
          // Takes the stored team's id, not the argument, so the invitation carries the team's own
          // spelling of it.
          models::TeamInvitation invitation{.id = security::generate_uuid_v4(),
                                            .team_id = team->id,
                                            .email = address,
                                            .invited_by = written_id(user_->id),
                                            .role = role,
                                            .expires_at = now() + std::chrono::days(7),
                                            .created_at = now()};
          invitations_.push_back(StoredInvitation{.invitation = invitation, .order = next_order_++});
          return invitation;
        });
  }

  state::ProviderTask<std::vector<models::TeamInvitation>> fetch_team_invitations(std::string team_id) override {
    return run<std::vector<models::TeamInvitation>>(
        "fetch_team_invitations", [this, team_id]() -> state::ProviderResult<std::vector<models::TeamInvitation>> {
          if (!user_) return not_logged_in();
          // Expiry is not filtered, so pending invitations past their date stay in this list.
          // Someone outside the team gets no error, only the invitations addressed to them, if
          // there are any.
          return newest_first([&](const models::TeamInvitation& invitation) {
            return same_id(invitation.team_id, team_id) && invitation.status == models::InvitationStatus::pending &&
                   can_read(invitation);
          });
        });
  }

  state::ProviderTask<void> cancel_invitation(std::string id) override {
    return run<void>("cancel_invitation", [this, id]() -> state::ProviderResult<void> {
      if (!user_) return not_logged_in();
      StoredInvitation* stored = find_invitation(id);
      // Unlike declining, this needs a manager; being the addressee is not enough.
      if (stored == nullptr || stored->invitation.status != models::InvitationStatus::pending ||
          !manages_team_of(stored->invitation)) {
        return answered_elsewhere();
      }
      // Copied because `stored` points into the vector being erased from.
      const std::string found = stored->invitation.id;
      std::erase_if(invitations_, [&](const StoredInvitation& i) { return i.invitation.id == found; });
      return {};
    });
  }

  state::ProviderTask<void> leave_team(std::string team_id) override {
    return run<void>("leave_team", [this, team_id]() -> state::ProviderResult<void> {
      if (!user_) return not_logged_in();
      const models::Team* team = visible_team(team_id);
      if (team == nullptr) return team_missing(team_id);
      // `removed` would refuse the owner as well, but with the text meant for removing someone;
      // checking here first gives the text about leaving.
      if (same_id(team->owner_id, user_->id)) {
        return refusal(Kind::validation, "Team owner cannot leave the team. Transfer ownership or delete the team.");
      }
      return removed(team_id, user_->id);
    });
  }

  state::ProviderTask<void> remove_member(std::string team_id, std::string user_id) override {
    return run<void>("remove_member", [this, team_id, user_id]() -> state::ProviderResult<void> {
      if (!user_) return not_logged_in();
      // Who may remove whom is decided entirely in `removed`, which `leave_team` shares.
      return removed(team_id, user_id);
    });
  }

  state::ProviderTask<void> update_member_role(std::string team_id, std::string user_id,
                                               models::TeamRole role) override {
    return run<void>("update_member_role", [this, team_id, user_id, role]() -> state::ProviderResult<void> {
      if (role == models::TeamRole::owner) {
        return refusal(Kind::validation, "Owner role cannot be assigned directly");
      }
      if (!user_) return not_logged_in();
      const models::Team* team = visible_team(team_id);
      if (team == nullptr) return team_missing(team_id);
      // Checked before the user's own rights, so a plain member who tries to change the owner's
      // role gets this refusal and not the member-missing one.
      if (same_id(user_id, team->owner_id)) return refusal(Kind::validation, "Team owner role cannot be changed");
      StoredMember* member = membership(team->id, user_id);
      // An admin passes this for any row but the owner's, including their own and other admins'
      // rows.
      if (member == nullptr || !manages(*team)) return member_missing();
      member->member.role = role;
      return {};
    });
  }

 private:
  using Kind = models::MarblewickErrorKind;

  struct User {
    std::string id;
    std::string email;
  };
  // `order` is a creation number: it breaks ties between equal `joined_at` stamps, which are
  // common when a test clock stands still, and it identifies the row for erasing.
  struct StoredMember {
    models::TeamMember member;
    std::uint64_t order = 0;
  };
  struct StoredInvitation {
    models::TeamInvitation invitation;
    std::uint64_t order = 0;
  };

  // Returns a bare `std::unexpected`, which converts to a `ProviderResult` of any value type, so
  // one helper serves every operation.
  static std::unexpected<models::MarblewickError> refusal(Kind kind, std::string message) {
    return std::unexpected(models::MarblewickError{kind, std::move(message)});
  }
  static std::unexpected<models::MarblewickError> not_logged_in() {
    return refusal(Kind::authentication, "Not logged in");
  }
  // The text repeats the id as the caller spelled it, not its canonical form.
  static std::unexpected<models::MarblewickError> team_missing(const std::string& id) {
    return refusal(Kind::notFound, "Team with ID '" + id + "' not found");
  }
  static std::unexpected<models::MarblewickError> member_missing() {
    return refusal(Kind::notFound, "Team member not found or you don't have permission");
  }
  static std::unexpected<models::MarblewickError> answered_elsewhere() {
    return refusal(Kind::notFound, "Pending invitation not found or already handled");
  }

  // The trimmed name, under the team service's rule.
  static state::ProviderResult<std::string> team_name(std::string_view name) {
    const std::string_view trimmed = security::trim_white_space(name);
    if (trimmed.empty()) return refusal(Kind::validation, "Team name cannot be empty");
    // Counts what a reader sees as characters, after trimming. A hundred letters "e", each
    // followed by a combining accent, take 300 bytes in UTF-8 and still pass.
    if (security::count_grapheme_clusters(trimmed) > 100) {
      return refusal(Kind::validation, "Team name must be 100 characters or less");
    }
    return std::string(trimmed);
  }

  // Two spellings of one UUID match. If either side is not a UUID the text must match exactly, so
  // simple test ids such as "alice" work but are case-sensitive.
  static bool same_id(std::string_view a, std::string_view b) {
    auto left = state::canonical_uuid(a);
    auto right = state::canonical_uuid(b);
    if (left && right) return *left == *right;
    return a == b;
  }
  // An id as the backend writes it.
  static std::string written_id(const std::string& id) { return state::canonical_uuid(id).value_or(id); }

  // Stamps are cut to whole microseconds, as is the expiry in `add_invitation`, so the two compare
  // at the same precision: 1.2345678 s becomes 1.234567 s.
  [[nodiscard]] models::Date now() const { return std::chrono::floor<std::chrono::microseconds>(clock_.wall_now()); }

  models::Team* find_team(std::string_view id) {
    auto found = std::ranges::find_if(teams_, [&](const models::Team& team) { return same_id(team.id, id); });
    return found == teams_.end() ? nullptr : &*found;
  }
  const models::Team* find_team(std::string_view id) const {
    auto found = std::ranges::find_if(teams_, [&](const models::Team& team) { return same_id(team.id, id); });
    return found == teams_.end() ? nullptr : &*found;
  }
  StoredMember* membership(std::string_view team_id, std::string_view user_id) {
    auto found = std::ranges::find_if(members_, [&](const StoredMember& stored) {
      return same_id(stored.member.team_id, team_id) && same_id(stored.member.user_id, user_id);
    });
    return found == members_.end() ? nullptr : &*found;
  }
  StoredInvitation* find_invitation(std::string_view id) {
    auto found = std::ranges::find_if(
        invitations_, [&](const StoredInvitation& stored) { return same_id(stored.invitation.id, id); });
    return found == invitations_.end() ? nullptr : &*found;
  }

  // The signed-in user's role in the team: the membership's, else owner for
  // the team's owner.
  [[nodiscard]] std::optional<models::TeamRole> role_of_user(const models::Team& team) {
    if (!user_) return std::nullopt;
    // The row's role wins over ownership, and the fallback below matters only for an owner without
    // a row.
    if (const auto* member = membership(team.id, user_->id)) return member->member.role;
    if (same_id(team.owner_id, user_->id)) return models::TeamRole::owner;
    return std::nullopt;
  }
  [[nodiscard]] bool manages(const models::Team& team) {
    const auto role = role_of_user(team);
    // An empty role equals neither value, so a stranger or a signed-out session does not manage
    // the team.
    return role == models::TeamRole::owner || role == models::TeamRole::admin;
  }
  [[nodiscard]] bool manages_team_of(const models::TeamInvitation& invitation) {
    const models::Team* team = find_team(invitation.team_id);
    return team != nullptr && manages(*team);
  }
  [[nodiscard]] bool addressed_to_user(const models::TeamInvitation& invitation) const {
    // Both sides are normalized, so the case used at `sign_in` does not matter. The test for an
    // empty email keeps a session without an address from matching an invitation stored with an
    // empty one.
    return user_ && !user_->email.empty() &&
           services::teams::normalized_email(invitation.email) == services::teams::normalized_email(user_->email);
  }
  // Its team's members read an invitation, and so does its addressee.
  [[nodiscard]] bool can_read(const models::TeamInvitation& invitation) {
    const models::Team* team = find_team(invitation.team_id);
    return (team != nullptr && role_of_user(*team).has_value()) || addressed_to_user(invitation);
  }
  // Members see their team, and so do those a pending invitation is
  // addressed to.
  const models::Team* visible_team(std::string_view id) {
    const models::Team* team = find_team(id);
    if (team == nullptr) return nullptr;
    if (role_of_user(*team)) return team;
    // Only the pending status counts, not the expiry, so an expired invitation still shows the
    // team until it is accepted, declined or cancelled.
    const bool invited = std::ranges::any_of(invitations_, [&](const StoredInvitation& stored) {
      return same_id(stored.invitation.team_id, team->id) &&
             stored.invitation.status == models::InvitationStatus::pending && addressed_to_user(stored.invitation);
    });
    return invited ? team : nullptr;
  }
  std::vector<models::TeamMember> visible_members(const models::Team& team) {
    if (!role_of_user(team)) return {};
    return members_of(team.id);
  }
  [[nodiscard]] std::vector<models::TeamMember> members_of(std::string_view team_id) const {
    std::vector<const StoredMember*> found;
    for (const auto& stored : members_) {
      if (same_id(stored.member.team_id, team_id)) found.push_back(&stored);
    }
    // The sort is not stable, so equal stamps are settled by `order`: two members who joined at
    // the same instant with orders 3 and 5 come out as 3, then 5.
    std::ranges::sort(found, [](const StoredMember* a, const StoredMember* b) {
      if (a->member.joined_at != b->member.joined_at) return a->member.joined_at < b->member.joined_at;
      return a->order < b->order;
    });
    std::vector<models::TeamMember> members;
    for (const auto* stored : found) members.push_back(stored->member);
    return members;
  }
  [[nodiscard]] std::vector<models::TeamInvitation> newest_first(
      const std::function<bool(const models::TeamInvitation&)>& wanted) const {
    std::vector<const StoredInvitation*> found;
    for (const auto& stored : invitations_) {
      if (wanted(stored.invitation)) found.push_back(&stored);
    }
    // The mirror image of the member order: the latest `created_at` comes first, and on equal
    // stamps the higher `order`, so 5 comes before 3.
    std::ranges::sort(found, [](const StoredInvitation* a, const StoredInvitation* b) {
      if (a->invitation.created_at != b->invitation.created_at) {
        return a->invitation.created_at > b->invitation.created_at;
      }
      return a->order > b->order;
    });
    std::vector<models::TeamInvitation> invitations;
    for (const auto* stored : found) invitations.push_back(stored->invitation);
    return invitations;
  }

  // The membership gone, unless it is the owner's: a manager may remove
  // anyone, a member only themselves.
  state::ProviderResult<void> removed(const std::string& team_id, const std::string& user_id) {
    // The caller must already have checked that someone is signed in, because `user_` is read
    // below without a test.
    const models::Team* team = visible_team(team_id);
    if (team == nullptr) return team_missing(team_id);
    if (same_id(user_id, team->owner_id)) return refusal(Kind::validation, "Team owner cannot be removed");
    StoredMember* member = membership(team->id, user_id);
    if (member == nullptr || !(manages(*team) || same_id(user_id, user_->id))) return member_missing();
    // The number is copied first because erasing shifts later rows into the place `member` points
    // to; being unique, it removes exactly one row.
    const std::uint64_t order = member->order;
    std::erase_if(members_, [&](const StoredMember& stored) { return stored.order == order; });
    return {};
  }

  const platform::Clock& clock_;
  std::optional<User> user_;
  std::vector<models::Team> teams_;
  std::vector<StoredMember> members_;
  std::vector<StoredInvitation> invitations_;
  // Shared by memberships and invitations and only ever counted up, so a number is not reused
  // after its row is erased. Gaps within either list are normal.
  std::uint64_t next_order_ = 0;
};

}  // namespace mw::test
