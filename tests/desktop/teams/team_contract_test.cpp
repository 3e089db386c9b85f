// What the team views may count on from their provider, the same for the
// views' test fake and for the application state over the cloud (the
// hosted backend's emulator, the real team service, two users: Ada owns the
// teams, Bob is invited): names trimmed and at most a hundred characters,
// invitations answered once, a membership kept when a second invitation is
// accepted, each team listed once, addresses trimmed and lower-cased, an
// owner who stays, and the signed-in user's id comparable with the cloud's.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/security/uuid.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/teams/team_cloud_fixture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace team_contract {

using models::MarblewickError;
using Kind = models::MarblewickErrorKind;
using Role = models::TeamRole;

using team_cloud::emails;
using team_cloud::index_of;
using team_cloud::upper;
using team_cloud::Who;

// ---- the fake ---------------------------------------------------------------

// Signed in with the ids in upper case, as a session may print them: the
// fake's checks must compare them with the lower-case ids it writes.
class FakeBackend : public ::testing::Test {
 protected:
  state::TeamDataProvider& provider() { return fake_; }
  void sign_in(Who who) { fake_.sign_in(upper(ids_.at(index_of(who))), emails.at(index_of(who))); }
  void sign_out() { fake_.sign_out(); }
  // The user's id as the cloud writes it.
  [[nodiscard]] std::string id_of(Who who) const { return ids_.at(index_of(who)); }
  // What current_user_id answers for the user: the fake answers as signed in.
  [[nodiscard]] std::string session_id_of(Who who) const { return upper(id_of(who)); }

 private:
  ManualClock clock_;
  FakeTeamDataProvider fake_{clock_};
  std::array<std::string, 2> ids_ = {security::generate_uuid_v4(), security::generate_uuid_v4()};
};

// ---- the application state over the emulator ------------------------------

// Signing in connects the state's core with the user's session, the id in
// upper case as the core prints it, and attaches that user's team service,
// as the application does.
class AppStateBackend : public team_cloud::TeamCloudHome {
 protected:
  void SetUp() override {
    state_ = std::make_unique<state::AppState>(test_options());
    ASSERT_NO_FATAL_FAILURE(open_accounts(*state_));
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
  }
  void TearDown() override {
    if (state_) disconnect(*state_);
    state_.reset();
    close_accounts();
  }

  state::TeamDataProvider& provider() { return state_->teams(); }
  void sign_in(Who who) { connect(*state_, who); }
  void sign_out() { disconnect(*state_); }
  [[nodiscard]] std::string id_of(Who who) const { return cloud_id_of(who); }
  // The state answers the canonical form, whatever the core prints.
  [[nodiscard]] std::string session_id_of(Who who) const { return id_of(who); }

 private:
  std::unique_ptr<state::AppState> state_;
};

// ---- the contract -----------------------------------------------------------

template <class Backend>
class TeamContract : public Backend {
 protected:
  state::TeamDataProvider& teams() { return this->provider(); }

  template <class T>
  T answered(state::ProviderTask<T>&& task) {
    return team_cloud::answered(std::move(task));
  }
  template <class T>
  MarblewickError refused(state::ProviderTask<T>&& task) {
    return team_cloud::refused(std::move(task));
  }

  // A team of the owner's, signed in; making it made the owner a member.
  models::Team new_team(std::string name) { return answered(teams().create_team(std::move(name), std::nullopt)); }
  models::TeamInvitation invite(const models::Team& team, std::string email, Role role) {
    return answered(teams().invite_member(team.id, std::move(email), role));
  }
  // Bob invited by Ada and joined; Ada signed in again.
  models::InvitationAcceptResult bob_joins(const models::Team& team, Role role) {
    const auto invitation = invite(team, " BOB@Example.com ", role);
    this->sign_in(Who::invitee);
    auto joined = answered(teams().accept_invitation(invitation.id));
    this->sign_in(Who::owner);
    return joined;
  }
  std::vector<std::string> team_ids() {
    std::vector<std::string> ids;
    for (const auto& team : answered(teams().fetch_teams())) ids.push_back(team.id);
    std::ranges::sort(ids);
    return ids;
  }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeBackend> ? "Fake" : "AppState";
  }
};

using Backends = ::testing::Types<FakeBackend, AppStateBackend>;
TYPED_TEST_SUITE(TeamContract, Backends, BackendNames);

TYPED_TEST(TeamContract, TheSignedInUsersIdIsTheCloudsIdAndNoneWhenSignedOut) {
  this->sign_out();
  EXPECT_EQ(this->answered(this->teams().current_user_id()), std::nullopt);

  this->sign_in(Who::owner);
  const auto signed_in = this->answered(this->teams().current_user_id());
  ASSERT_TRUE(signed_in);
  EXPECT_EQ(*signed_in, this->session_id_of(Who::owner));
  EXPECT_EQ(state::canonical_uuid(*signed_in), this->id_of(Who::owner))
      << "the views compare it with the owner and member ids the cloud writes";
  const auto team = this->new_team("Crew");
  EXPECT_EQ(state::canonical_uuid(*signed_in), state::canonical_uuid(team.owner_id));

  this->sign_out();
  EXPECT_EQ(this->answered(this->teams().current_user_id()), std::nullopt);
}

TYPED_TEST(TeamContract, ANameOfWhiteSpaceAloneIsRefusedOnCreateAndOnUpdate) {
  this->sign_in(Who::owner);
  const auto team = this->new_team("Crew");
  for (const std::string name : {"   ", " \n\t\r\n ", "\n", "\u00A0\u2003\n"}) {
    SCOPED_TRACE(name);
    const auto created = this->refused(this->teams().create_team(name, std::nullopt));
    EXPECT_EQ(created, (MarblewickError{Kind::validation, "Team name cannot be empty"}));
    EXPECT_EQ(created.description(), "Validation error: Team name cannot be empty");
    EXPECT_EQ(this->refused(this->teams().update_team(team.id, name, std::nullopt)), created);
  }
  EXPECT_EQ(this->answered(this->teams().fetch_team_with_members(team.id)).team.name, "Crew");
  EXPECT_EQ(this->team_ids(), std::vector<std::string>{team.id}) << "nothing was made";
}

TYPED_TEST(TeamContract, NamesAreTrimmedAndAHundredCharactersAtMost) {
  auto times = [](std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  struct NameCase {
    std::string label;
    std::string typed;
    std::optional<std::string> kept;  // none: refused as too long
  };
  const std::vector<NameCase> cases = {
      {"a hundred letters", times("n", 100), times("n", 100)},
      {"a hundred letters between white space", " \n" + times("n", 100) + "\t ", times("n", 100)},
      {"a hundred letters of two bytes each", times("\u00E9", 100), times("\u00E9", 100)},
      {"a hundred letters with combining accents", times("e\u0301", 100), times("e\u0301", 100)},
      {"a hundred and one letters", times("n", 101), std::nullopt},
      {"a hundred and one letters of two bytes each", times("\u00E9", 101), std::nullopt},
  };
  this->sign_in(Who::owner);
  const auto team = this->new_team("Crew");
  for (const auto& name : cases) {
    SCOPED_TRACE(name.label);
    if (name.kept) {
      EXPECT_EQ(this->answered(this->teams().create_team(name.typed, std::nullopt)).name, *name.kept);
      this->answered(this->teams().update_team(team.id, name.typed, std::nullopt));
      EXPECT_EQ(this->answered(this->teams().fetch_team_with_members(team.id)).team.name, *name.kept);
    } else {
      const MarblewickError too_long{Kind::validation, "Team name must be 100 characters or less"};
      EXPECT_EQ(this->refused(this->teams().create_team(name.typed, std::nullopt)), too_long);
      EXPECT_EQ(this->refused(this->teams().update_team(team.id, name.typed, std::nullopt)), too_long);
    }
  }
}

TYPED_TEST(TeamContract, AnInvitationDeclinedOrCancelledCannotBeAnsweredAgain) {
  const MarblewickError handled{Kind::notFound, "Pending invitation not found or already handled"};
  this->sign_in(Who::owner);
  const auto team = this->new_team("Crew");
  const auto declined = this->invite(team, "bob@example.com", Role::member);
  this->sign_in(Who::invitee);
  this->answered(this->teams().decline_invitation(declined.id));
  EXPECT_EQ(this->refused(this->teams().decline_invitation(declined.id)), handled);
  EXPECT_TRUE(this->answered(this->teams().fetch_pending_invitations()).empty());

  this->sign_in(Who::owner);
  const auto cancelled = this->invite(team, "bob@example.com", Role::member);
  this->answered(this->teams().cancel_invitation(cancelled.id));
  EXPECT_EQ(this->refused(this->teams().cancel_invitation(cancelled.id)), handled);
  EXPECT_TRUE(this->answered(this->teams().fetch_team_invitations(team.id)).empty());
  this->sign_in(Who::invitee);
  EXPECT_EQ(this->refused(this->teams().decline_invitation(cancelled.id)), handled);
  EXPECT_EQ(this->refused(this->teams().accept_invitation(declined.id)),
            (MarblewickError{Kind::validation, "This invitation is no longer pending"}));
}

TYPED_TEST(TeamContract, AcceptingIntoATeamAlreadyJoinedKeepsTheMembership) {
  this->sign_in(Who::owner);
  const auto team = this->new_team("Crew");
  const auto first = this->bob_joins(team, Role::member);
  EXPECT_EQ(first.team.id, team.id);
  EXPECT_EQ(state::canonical_uuid(first.membership.user_id), this->id_of(Who::invitee));
  EXPECT_EQ(first.membership.role, Role::member);

  const auto again = this->bob_joins(team, Role::admin);
  EXPECT_EQ(again.team.id, team.id);
  EXPECT_EQ(again.membership, first.membership) << "the membership there was, its role and its date";
  const auto members = this->answered(this->teams().fetch_members(team.id));
  EXPECT_EQ(std::ranges::count(members, first.membership.user_id, &models::TeamMember::user_id), 1);
}

TYPED_TEST(TeamContract, EachTeamIsListedOnce) {
  this->sign_in(Who::owner);
  const auto crew = this->new_team("Crew");
  const auto band = this->new_team("Band");
  this->bob_joins(crew, Role::member);
  this->bob_joins(crew, Role::admin);
  this->bob_joins(band, Role::member);

  auto both = std::vector<std::string>{crew.id, band.id};
  std::ranges::sort(both);
  EXPECT_EQ(this->team_ids(), both);
  this->sign_in(Who::invitee);
  EXPECT_EQ(this->team_ids(), both);
  this->answered(this->teams().leave_team(band.id));
  EXPECT_EQ(this->team_ids(), std::vector<std::string>{crew.id});
}

TYPED_TEST(TeamContract, InvitationsGoToTheTrimmedLowerCaseAddress) {
  const MarblewickError invalid{Kind::validation, "Invalid email address"};
  struct AddressCase {
    std::string typed;
    std::optional<std::string> stored;  // none: refused as invalid
  };
  // A name and a domain with a dot between "@" signs (two adjacent count as
  // one), no white space inside.
  const std::vector<AddressCase> cases = {
      {" A@B.co ", "a@b.co"},     {"\tC.D@Mail.Example.ORG\n", "c.d@mail.example.org"},
      {"a@b", std::nullopt},      {"a@x@b.co", std::nullopt},
      {"a@@b.co", "a@@b.co"},     {"@b.co", std::nullopt},
      {"a b@c.co", std::nullopt}, {"   ", std::nullopt},
  };
  this->sign_in(Who::owner);
  const auto team = this->new_team("Crew");
  std::vector<std::string> listed;
  for (const auto& address : cases) {
    SCOPED_TRACE(address.typed);
    if (address.stored) {
      const auto invitation = this->invite(team, address.typed, Role::admin);
      EXPECT_EQ(invitation.email, *address.stored);
      EXPECT_EQ(invitation.role, Role::admin);
      EXPECT_EQ(invitation.status, models::InvitationStatus::pending);
      listed.push_back(*address.stored);
    } else {
      EXPECT_EQ(this->refused(this->teams().invite_member(team.id, address.typed, Role::member)), invalid);
    }
  }
  std::vector<std::string> emails_listed;
  for (const auto& invitation : this->answered(this->teams().fetch_team_invitations(team.id))) {
    emails_listed.push_back(invitation.email);
  }
  std::ranges::sort(listed);
  std::ranges::sort(emails_listed);
  EXPECT_EQ(emails_listed, listed);

  EXPECT_EQ(this->refused(this->teams().invite_member(team.id, "a@B.CO", Role::member)),
            (MarblewickError{Kind::validation, "An invitation has already been sent to this email"}));
  EXPECT_EQ(this->refused(this->teams().invite_member(team.id, " ADA@example.com", Role::member)),
            (MarblewickError{Kind::validation, "You cannot invite yourself to a team"}));
  EXPECT_EQ(this->refused(this->teams().invite_member(team.id, "bob@example.com", Role::owner)),
            (MarblewickError{Kind::validation, "Cannot invite a user as owner"}));
}

TYPED_TEST(TeamContract, TheOwnerCannotLeaveBeRemovedOrChangeRoleButAMemberMayLeave) {
  this->sign_in(Who::owner);
  const auto team = this->new_team("Crew");
  this->bob_joins(team, Role::member);
  // The id as a session may print it names the owner all the same.
  const std::string owner = upper(this->id_of(Who::owner));
  EXPECT_EQ(
      this->refused(this->teams().leave_team(team.id)),
      (MarblewickError{Kind::validation, "Team owner cannot leave the team. Transfer ownership or delete the team."}));
  EXPECT_EQ(this->refused(this->teams().remove_member(team.id, owner)),
            (MarblewickError{Kind::validation, "Team owner cannot be removed"}));
  EXPECT_EQ(this->refused(this->teams().update_member_role(team.id, owner, Role::admin)),
            (MarblewickError{Kind::validation, "Team owner role cannot be changed"}));
  EXPECT_EQ(this->refused(this->teams().update_member_role(team.id, this->id_of(Who::invitee), Role::owner)),
            (MarblewickError{Kind::validation, "Owner role cannot be assigned directly"}));
  EXPECT_EQ(this->team_ids(), std::vector<std::string>{team.id});

  this->sign_in(Who::invitee);
  this->answered(this->teams().leave_team(team.id));
  EXPECT_TRUE(this->team_ids().empty());
  this->sign_in(Who::owner);
  const auto members = this->answered(this->teams().fetch_members(team.id));
  ASSERT_EQ(members.size(), 1U);
  EXPECT_EQ(state::canonical_uuid(members.front().user_id), this->id_of(Who::owner));
  EXPECT_EQ(members.front().role, Role::owner);
}

// The fake's own controls, which view tests lean on: calls recorded in
// order, a failure for the next call only, and held calls that answer,
// oldest first, inside `release`, from what the fake holds by then.
TEST(FakeTeamProvider, RecordsFailsOnceAndHoldsCallsUntilReleased) {
  ManualClock clock;
  FakeTeamDataProvider fake(clock);
  const std::string me = security::generate_uuid_v4();
  fake.sign_in(me, "ada@example.com");
  fake.fail_next("fetch_teams", MarblewickError{Kind::network, "offline"});
  EXPECT_EQ(wait(fake.fetch_teams()).error(), (MarblewickError{Kind::network, "offline"}));
  EXPECT_TRUE(wait(fake.fetch_teams())) << "only the next call fails";

  fake.hold("fetch_teams");
  std::vector<std::size_t> answered;
  auto ask = [&](std::size_t which) -> QCoro::Task<void> {
    auto teams = co_await fake.fetch_teams();
    answered.push_back(teams ? teams->size() * 10 + which : 0);
  };
  auto first = ask(1);
  auto second = ask(2);
  EXPECT_EQ(fake.waiting("fetch_teams"), 2U);
  (void)fake.current_user_id();
  fake.add_team("Crew", me);
  EXPECT_TRUE(answered.empty()) << "held calls wait";
  fake.release("fetch_teams");
  EXPECT_EQ(answered, (std::vector<std::size_t>{11, 12})) << "oldest first, with the team made meanwhile";
  EXPECT_EQ(fake.waiting("fetch_teams"), 0U);
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"fetch_teams", "fetch_teams", "fetch_teams", "fetch_teams", "current_user_id"}));
}

}  // namespace team_contract
}  // namespace mw::test
