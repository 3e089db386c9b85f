/*
 * Runs Ada's and Bob's team services against one emulated backend, so that what one user does can
 * be read back as the other. A test checks the value or typed error a call returns, then often the
 * requests the emulator recorded, which shows whether a refusal came before or after anything was
 * sent. Those requests add up over a test, so counts and the use of front() or back() depend on
 * the order of the calls. Faults replace single replies to reach states that ordinary calls would
 * not produce.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/services/teams/team_service.hpp"
#include "tests/desktop/services/teams/teams_fixture.hpp"

namespace mw::services {
namespace {

using models::MarblewickError;
using Kind = models::MarblewickErrorKind;
using Role = models::TeamRole;
using test::cloud::Fault;
using test_support::bob_email;
using test_support::team_error_of;
using test_support::TeamServiceTest;
using test_support::upper;

TEST_F(TeamServiceTest, WithoutAClientEveryCheckWaitsForNotInitialized) {
  // configure is not called on this manager, so the service over it has no client to work with.
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  CloudTeamService service(unconfigured, *ada_notes_);
  // The arguments are bad on purpose: an empty name here, then a malformed address with the owner
  // role. Getting notInitialized rather than validation shows that the client is looked for before
  // any argument is judged.
  EXPECT_EQ(team_error_of(QCoro::waitFor(service.create_team("", std::nullopt))).kind, Kind::notInitialized);
  EXPECT_EQ(team_error_of(QCoro::waitFor(service.invite_member("t", "x", Role::owner))).kind, Kind::notInitialized);
}

TEST_F(TeamServiceTest, NamesAreTrimmedAndAHundredCharactersAtMost) {
  const std::string hundred(100, 'n');
  // The raw name has 104 characters, 100 plus four of white space, and is accepted, so the limit
  // is measured after trimming. The description keeps its spaces.
  auto created = QCoro::waitFor(ada_->create_team(" \n" + hundred + "\t ", std::string("  as typed ")));
  ASSERT_TRUE(created) << created.error().full_description;
  EXPECT_EQ(created->name, hundred);
  EXPECT_EQ(created->description, "  as typed ");
  // The whole body is compared, so an extra field, such as an owner id sent by the client, would
  // fail here.
  EXPECT_EQ(bodies_of("POST", "/rest/v1/teams").back(),
            nlohmann::json({{"name", hundred}, {"description", "  as typed "}}));

  // One character over the limit gives 101, and a name of white space only becomes empty once
  // trimmed. Creating and updating must refuse both with the same words.
  const std::vector<std::pair<std::string, std::string>> refused{
      {hundred + "n", "Team name must be 100 characters or less"}, {" \n\t", "Team name cannot be empty"}};
  for (const auto& [name, message] : refused) {
    EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->create_team(name, std::nullopt))),
              (MarblewickError{Kind::validation, message}));
    EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->update_team(created->id, name, std::nullopt))),
              (MarblewickError{Kind::validation, message}));
  }
  // The single POST is the accepted creation above. The four refused calls sent nothing.
  EXPECT_EQ(requests_to("POST", "/rest/v1/teams").size(), 1U);
  EXPECT_TRUE(requests_to("PATCH", "/rest/v1/teams").empty());
}

TEST_F(TeamServiceTest, ACreatedTeamIsItsOwnersAndATeamTheOwnerCouldNotJoinIsTakenBack) {
  const auto team = ada_team("Crew");
  auto listed = QCoro::waitFor(ada_->fetch_teams());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1U) << "listed at the next load";
  auto members = QCoro::waitFor(ada_->fetch_members(team.id));
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 1U);
  EXPECT_EQ(members->front().role, Role::owner);

  // The team row is written first and the owner's membership second. Failing the second insert
  // leaves a team without a member, which the service has to delete again.
  emulator_.add_fault(Fault{.method = "POST", .path = "/rest/v1/team_members", .nth = 0, .status = 500});
  auto refused = QCoro::waitFor(ada_->create_team("Night shift", std::nullopt));
  ASSERT_FALSE(refused);
  listed = QCoro::waitFor(ada_->fetch_teams());
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1U);
  // The stored rows are read directly because fetch_teams lists only teams the user is a member
  // of, and would hide a leftover team that has no members.
  EXPECT_EQ(emulator_.rows("teams").size(), 1U) << "no team without its owner is left behind";
}

TEST_F(TeamServiceTest, AnUpdateWithNoValuesSendsOnlyTheTimeAndAsksForTheIdBack) {
  const auto team = ada_team();
  ASSERT_TRUE(QCoro::waitFor(ada_->update_team(team.id, std::nullopt, std::nullopt)));
  const auto sent = requests_to("PATCH", "/rest/v1/teams");
  ASSERT_EQ(sent.size(), 1U);
  const auto body = nlohmann::json::parse(sent.front().body);
  // Values that were not given must be absent from the body. Sent as null, they would ask the
  // backend to clear the name or the description.
  EXPECT_EQ(body.size(), 1U);
  EXPECT_TRUE(body.contains("updated_at"));
  // The returned ids show whether a row was changed. A PATCH that matches no row is still a
  // success by its status, so without them a refused update would look like a done one.
  EXPECT_NE(sent.front().raw_query.find("select=id"), std::string::npos);
}

TEST_F(TeamServiceTest, ChangesRefusedByTheRowRulesAreNotFound) {
  const auto team = ada_team();
  // Bob has no rights on Ada's team. The row rules hide the row from his change instead of raising
  // an error, so the service sees no changed row and reports notFound.
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->update_team(team.id, std::string("Mine"), std::nullopt))),
            (MarblewickError{Kind::notFound, "Team not found or you don't have permission"}));
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->delete_team(team.id))),
            (MarblewickError{Kind::notFound, "Team not found, already deleted, or you don't have permission"}));
  ASSERT_TRUE(QCoro::waitFor(ada_->delete_team(team.id)));
  // A second delete gives the same error as Bob's attempt, since in both cases no row comes back
  // and the causes cannot be told apart.
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->delete_team(team.id))),
            (MarblewickError{Kind::notFound, "Team not found, already deleted, or you don't have permission"}));
  const MarblewickError gone = team_error_of(QCoro::waitFor(ada_->fetch_team(team.id)));
  EXPECT_EQ(gone.kind, Kind::notFound);
  // Compared with the whole error of fetch_team, so both reads must report a missing team in the
  // same way.
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->fetch_team_with_members(team.id))), gone);
}

TEST_F(TeamServiceTest, TheOwnerCanNeitherLeaveNorBeRemovedHoweverTheIdIsWritten) {
  const auto team = ada_team();
  // Ids are compared in upper case because the same id may be written in either letter case.
  ASSERT_EQ(upper(team.owner_id), upper(user_id_));
  EXPECT_EQ(
      team_error_of(QCoro::waitFor(ada_->leave_team(team.id))),
      (MarblewickError{Kind::validation, "Team owner cannot leave the team. Transfer ownership or delete the team."}));
  // The id is passed in upper case to this call and the next. A plain string comparison with an
  // owner id stored in lower case would miss the match and let the request go out.
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->remove_member(team.id, upper(team.owner_id)))),
            (MarblewickError{Kind::validation, "Team owner cannot be removed"}));
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->update_member_role(team.id, upper(team.owner_id), Role::admin))),
            (MarblewickError{Kind::validation, "Team owner role cannot be changed"}));
  // Bob is not a member here, yet the answer is about the role, so the owner role is refused
  // before the member is looked for. The same call with admin gets as far as notFound.
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->update_member_role(team.id, bob_id_, Role::owner))),
            (MarblewickError{Kind::validation, "Owner role cannot be assigned directly"}));
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->update_member_role(team.id, bob_id_, Role::admin))),
            (MarblewickError{Kind::notFound, "Team member not found or you don't have permission"}));
  // Leaving and removing were both refused before a DELETE was sent, so it was not the backend
  // that protected the owner.
  EXPECT_TRUE(requests_to("DELETE", "/rest/v1/team_members").empty());
  auto members = QCoro::waitFor(ada_->fetch_members(team.id));
  ASSERT_TRUE(members);
  EXPECT_EQ(members->size(), 1U);
}

TEST_F(TeamServiceTest, FetchTeamsListsEachTeamOnceInTheReplysOrder) {
  const auto first = ada_team("First");
  const auto second = ada_team("Second");
  // A canned reply for the next GET of teams: Second, First, Second again. Three rows must become
  // two entries, each at the place where it first appears, so the list is neither sorted nor
  // doubled.
  emulator_.add_fault(Fault{
      .method = "GET",
      .path = "/rest/v1/teams",
      .nth = 1,
      .status = 200,
      .headers = {{"Content-Type", "application/json"}},
      .body =
          nlohmann::json::array(
              {{{"id", second.id},
                {"name", "Second"},
                {"owner_id", user_id_},
                {"created_at", "x"},
                {"updated_at", "x"}},
               {{"id", first.id}, {"name", "First"}, {"owner_id", user_id_}, {"created_at", "x"}, {"updated_at", "x"}},
               {{"id", second.id},
                {"name", "Second"},
                {"owner_id", user_id_},
                {"created_at", "x"},
                {"updated_at", "x"}}})
              .dump()});
  auto listed = QCoro::waitFor(ada_->fetch_teams());
  ASSERT_TRUE(listed) << listed.error().full_description;
  ASSERT_EQ(listed->size(), 2U);
  EXPECT_EQ((*listed)[0].id, second.id);
  EXPECT_EQ((*listed)[1].id, first.id);

  // The backend's own answer: only the teams with the user's membership.
  auto ada_teams = QCoro::waitFor(ada_->fetch_teams());
  ASSERT_TRUE(ada_teams) << ada_teams.error().full_description;
  EXPECT_EQ(ada_teams->size(), 2U);
  // Bob belongs to no team, so an empty list is a success here and not an error.
  auto bob_teams = QCoro::waitFor(bob_->fetch_teams());
  ASSERT_TRUE(bob_teams) << bob_teams.error().full_description;
  EXPECT_TRUE(bob_teams->empty());
}

TEST_F(TeamServiceTest, TheInviteeListsTheTeamWithTheInvitedRoleAndEveryAcceptanceClaimsFirst) {
  const auto team = ada_team();
  const auto invitation = invite_bob(team, Role::admin);
  // invite_bob passes the address with outer spaces and capitals. It is stored and sent trimmed
  // and in lower case, which the claim's email filter further down relies on.
  EXPECT_EQ(invitation.email, "bob@example.com");
  EXPECT_EQ(invitation.role, Role::admin);
  EXPECT_EQ(bodies_of("POST", "/rest/v1/team_invitations").back(),
            nlohmann::json({{"team_id", team.id}, {"email", "bob@example.com"}, {"role", "admin"}}));

  auto mine = QCoro::waitFor(bob_->fetch_my_invitations());
  ASSERT_TRUE(mine) << mine.error().full_description;
  ASSERT_EQ(mine->size(), 1U);
  // Before joining, the invitee reads the team's name, not its members.
  auto invited_to = QCoro::waitFor(bob_->fetch_team_with_members(team.id));
  ASSERT_TRUE(invited_to) << invited_to.error().full_description;
  EXPECT_EQ(invited_to->team.name, team.name);
  EXPECT_TRUE(invited_to->members.empty());
  auto accepted = QCoro::waitFor(bob_->accept_invitation(invitation.id));
  ASSERT_TRUE(accepted) << accepted.error().full_description;
  EXPECT_EQ(accepted->team.id, team.id);
  EXPECT_EQ(accepted->membership.role, Role::admin);
  // The second try is refused on the status it reads. It sends no claim of its own, as the single
  // "claim" in the order below confirms.
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->accept_invitation(invitation.id))),
            (MarblewickError{Kind::validation, "This invitation is no longer pending"}));

  auto bob_teams = QCoro::waitFor(bob_->fetch_teams());
  ASSERT_TRUE(bob_teams) << bob_teams.error().full_description;
  ASSERT_EQ(bob_teams->size(), 1U);
  EXPECT_EQ(bob_teams->front().id, team.id);
  auto members = QCoro::waitFor(bob_->fetch_team_with_members(team.id));
  ASSERT_TRUE(members) << members.error().full_description;
  EXPECT_EQ(members->members.size(), 2U);
  EXPECT_EQ(members->members.back().role, Role::admin);
  // description() puts the kind's text before the message, while comparing errors, as elsewhere in
  // these tests, uses the bare message.
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->leave_team(team.id))).description(),
            "Validation error: Team owner cannot leave the team. Transfer ownership or delete the team.");

  // Claim, then insert: the one membership after the one claim.
  std::vector<std::string> order;
  for (const auto& request : emulator_.journal().requests()) {
    if (request.method == "PATCH" && request.path == "/rest/v1/team_invitations") order.push_back("claim");
    // Ada's own owner membership is a POST to the same path, so only a body that holds Bob's id
    // counts as the insert.
    if (request.method == "POST" && request.path == "/rest/v1/team_members" &&
        request.body.find(bob_id_) != std::string::npos) {
      order.push_back("insert");
    }
  }
  // Claiming first means that an acceptance which lost the invitation stops before any membership
  // exists.
  EXPECT_EQ(order, (std::vector<std::string>{"claim", "insert"}));
  const auto claim = requests_to("PATCH", "/rest/v1/team_invitations").front();
  // The filters make the claim conditional: the row changes only if it is still pending and
  // addressed to Bob at that moment, whatever the earlier read said. The @ of the address appears
  // as %40 in the query.
  EXPECT_NE(claim.raw_query.find("status=eq.pending"), std::string::npos);
  EXPECT_NE(claim.raw_query.find("email=eq.bob%40example.com"), std::string::npos) << claim.raw_query;

  // A member leaves through two team reads and one delete.
  ASSERT_TRUE(QCoro::waitFor(bob_->leave_team(team.id)));
}

TEST_F(TeamServiceTest, OpenInvitationsBlockAnotherButExpiredOnesDoNot) {
  const auto team = ada_team();
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->invite_member(team.id, "bob@example.com", Role::owner))),
            (MarblewickError{Kind::validation, "Cannot invite a user as owner"}));
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->invite_member(team.id, "bob@x@example.com", Role::member))),
            (MarblewickError{Kind::validation, "Invalid email address"}));
  // The address is trimmed and its case ignored before it is compared with the user's own.
  // Otherwise the leading space and the capitals would hide that Ada is inviting herself.
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->invite_member(team.id, " ADA@example.com", Role::member))),
            (MarblewickError{Kind::validation, "You cannot invite yourself to a team"}));
  const auto first = invite_bob(team, Role::member);
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->invite_member(team.id, "bob@example.com", Role::member))),
            (MarblewickError{Kind::validation, "An invitation has already been sent to this email"}));

  // Moves the expiry into the past directly in the stored row, since the service offers no call
  // for it in these tests. The status is left alone, which is why the refusal below speaks of
  // expiry and not of "no longer pending".
  send_as_second_device("PATCH", "/rest/v1/team_invitations?id=eq." + first.id,
                        {{"expires_at", "2000-01-01T00:00:00.000Z"}});
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->accept_invitation(first.id))),
            (MarblewickError{Kind::validation, "This invitation has expired"}));
  auto mine = QCoro::waitFor(bob_->fetch_my_invitations());
  ASSERT_TRUE(mine);
  // An expired invitation is left out of the invitee's list, while the team's own list further
  // down still holds it.
  EXPECT_TRUE(mine->empty());
  // Sets the two invitations apart in time, for the newest-first order checked below.
  advance(std::chrono::seconds(1));
  const auto second = invite_bob(team, Role::admin);
  auto listed = QCoro::waitFor(ada_->fetch_invitations(team.id));
  ASSERT_TRUE(listed);
  // Both are listed, the expired one and its replacement. The expired one did not block the second
  // invitation to the same address.
  ASSERT_EQ(listed->size(), 2U);
  EXPECT_EQ(listed->front().id, second.id);
}

TEST_F(TeamServiceTest, DeclinedAndCancelledInvitationsAreHandledOnce) {
  const auto team = ada_team();
  const auto declined = invite_bob(team, Role::member);
  ASSERT_TRUE(QCoro::waitFor(bob_->decline_invitation(declined.id)));
  // Declining and cancelling share this error, because each changes only a pending row and finds
  // none the second time.
  const MarblewickError handled{Kind::notFound, "Pending invitation not found or already handled"};
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->decline_invitation(declined.id))), handled);
  // Accepting reads the invitation first, so it can name the reason as a validation error instead
  // of notFound.
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->accept_invitation(declined.id))),
            (MarblewickError{Kind::validation, "This invitation is no longer pending"}));
  // The first PATCH of the test is the decline that succeeded. It records the time of the answer
  // along with the status.
  const auto body = bodies_of("PATCH", "/rest/v1/team_invitations").front();
  EXPECT_EQ(body["status"], "declined");
  EXPECT_TRUE(body["responded_at"].is_string());

  // A declined invitation is no longer open, so the same address can be invited again.
  const auto cancelled = invite_bob(team, Role::member);
  ASSERT_TRUE(QCoro::waitFor(ada_->cancel_invitation(cancelled.id)));
  EXPECT_EQ(team_error_of(QCoro::waitFor(ada_->cancel_invitation(cancelled.id))), handled);
}

TEST_F(TeamServiceTest, ACancelThatWinsTheRaceLeavesNoMembership) {
  const auto team = ada_team();
  const auto invitation = invite_bob(team, Role::admin);
  // The claim finds no pending row, as when the owner's cancel landed
  // between the acceptance's read and its claim.
  emulator_.add_fault(Fault{.method = "PATCH",
                            .path = "/rest/v1/team_invitations",
                            .nth = 1,
                            .status = 200,
                            .headers = {{"Content-Type", "application/json"}},
                            .body = "[]"});
  // An empty array with status 200 is a success as far as HTTP goes. The service has to notice
  // that no row came back, and stop before inserting the membership.
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->accept_invitation(invitation.id))),
            (MarblewickError{Kind::notFound, "Invitation no longer exists"}));
  EXPECT_EQ(requests_to("POST", "/rest/v1/team_members").size(), 1U);  // Ada's own only
  // The canned reply never touched the stored row, so it is still pending and the cancel succeeds.
  ASSERT_TRUE(QCoro::waitFor(ada_->cancel_invitation(invitation.id)));
  auto members = QCoro::waitFor(ada_->fetch_members(team.id));
  ASSERT_TRUE(members);
  EXPECT_EQ(members->size(), 1U);
}

TEST_F(TeamServiceTest, ARefusedMembershipPutsTheClaimBack) {
  const auto team = ada_team();
  const auto invitation = invite_bob(team, Role::admin);
  // Counting starts when the fault is added: Ada's owner membership was inserted earlier, so
  // number 1 is Bob's insert. The claim has already gone through by then.
  emulator_.add_fault(Fault{.method = "POST",
                            .path = "/rest/v1/team_members",
                            .nth = 1,
                            .status = 403,
                            .headers = {{"Content-Type", "application/json"}},
                            .body = R"({"code":"42501","message":"permission denied for table team_members"})"});
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->accept_invitation(invitation.id))).kind, Kind::permissionDenied);
  auto mine = QCoro::waitFor(bob_->fetch_my_invitations());
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->size(), 1U);
  // The claim was undone after the failed insert. Without that, the invitation would be used up
  // with no membership to show for it, and Bob could not try again.
  EXPECT_EQ(mine->front().status, models::InvitationStatus::pending);
}

TEST_F(TeamServiceTest, AnInvitationToAnotherAddressCannotBeAccepted) {
  const auto team = ada_team();
  // Joining the team is what lets Bob read its other invitations, so the refusal below is about
  // the address and not about a row he cannot see.
  ASSERT_TRUE(QCoro::waitFor(bob_->accept_invitation(invite_bob(team, Role::member).id)));
  auto carols = QCoro::waitFor(ada_->invite_member(team.id, "carol@example.com", Role::admin));
  ASSERT_TRUE(carols);
  // Bob, now a member, sees Carol's invitation but cannot take it.
  EXPECT_EQ(team_error_of(QCoro::waitFor(bob_->accept_invitation(carols->id))),
            (MarblewickError{Kind::authentication, "This invitation was sent to a different email address"}));
  // The one PATCH is Bob's claim of his own invitation. Carol's was refused before any claim was
  // sent.
  EXPECT_EQ(requests_to("PATCH", "/rest/v1/team_invitations").size(), 1U);
  auto pending = QCoro::waitFor(ada_->fetch_invitations(team.id));
  ASSERT_TRUE(pending);
  // Bob's accepted invitation is no longer in the list, and Carol's is still open for her.
  ASSERT_EQ(pending->size(), 1U);
  EXPECT_EQ(pending->front().email, "carol@example.com");
}

}  // namespace
}  // namespace mw::services
