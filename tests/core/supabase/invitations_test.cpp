// Invitations to a team on the emulated hosted backend: a owns the team, b
// is invited, c stands outside. The server's own rules let b join only by
// an accepted invitation to b's address.

#include <gtest/gtest.h>

#include "core/data/timestamp.hpp"
#include "tests/core/supabase/team_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using test_support::CoreTeam;
using testing::upper_case;

// Takes invitations through several clients of one emulated backend and checks results, request
// order and stored rows. The token from a's invitation is handed to b, whose acceptance reads the
// invitation, checks membership, marks the invitation accepted, adds the member and fetches the
// team. The clients share one clock and one journal, and reading sent() or steps() does not empty
// it, so forget_requests() comes before a call whose requests are compared. Faults are shared too:
// one that was not used up can hit a later call until clear_faults().
class Invitations : public CoreTeam {
 protected:

  TeamInvitation invite_b() {
    auto invitation = a->invite_to_team({.team_id = team_id, .email = "b@example.com"});
    // Not fatal, since the function returns a value: on failure the test goes on with an empty
    // invitation, for which token_of() gives "".
    EXPECT_TRUE(invitation) << invitation.error().display();
    return invitation ? std::move(*invitation) : TeamInvitation{};
  }
  static std::string token_of(const TeamInvitation& invitation) {
    return invitation.token ? std::string(invitation.token->expose()) : "";
  }
  test::cloud::Row invitation_row(const std::string& id) {
    for (const auto& row : rows("team_invitations")) {
      if (row["id"] == id) return row;
    }
    // An unknown id gives an empty Row, which matches none of the expected statuses.
    return {};
  }
  // Can be read after the call it is compared with, because the clock stands still until a test
  // advances it.
  std::string now_text() { return format_timestamp_offset(clock.wall_now()); }
};

TEST_F(Invitations, AnInvitedUserAcceptsAndJoins) {
  forget_requests();
  // The blanks, tab and capitals must be gone in the record, in the look-up and in the inserted
  // row, or the same address could be invited twice.
  auto invitation = a->invite_to_team({.team_id = team_id, .email = "  B@Example.COM\t", .send_email = true});
  ASSERT_TRUE(invitation) << invitation.error().display();
  const std::string token = token_of(*invitation);
  ASSERT_EQ(token.size(), 36u);
  // In the text form of a UUID the version digit stands at index 14, after 8 digits, a hyphen, 4
  // digits and a hyphen. Here it must be 7.
  EXPECT_EQ(token[14], '7');
  EXPECT_EQ(invitation->email, "b@example.com");
  EXPECT_EQ(invitation->status, InvitationStatus::Pending);
  EXPECT_EQ(invitation->invited_by, a_id);
  const auto seen = sent();
  ASSERT_EQ(steps(), (std::vector<std::string>{"GET team_invitations", "POST team_invitations"}));
  // The look-up before the insert asks only whether a pending invitation to this address exists in
  // this team, so one row is enough.
  EXPECT_EQ(seen[0].query, "team_id=eq." + team_id + "&email=eq.b@example.com&status=eq.pending&limit=1");
  // The expiry is seven days after the clock's start on 2026-01-01. The token in the body is the
  // one the returned record holds.
  EXPECT_EQ(seen[1].body, R"({"team_id":")" + team_id + R"(","email":"b@example.com","token":")" + token +
                              R"(","invited_by":")" + a_id +
                              R"(","role":"member","expires_at":"2026-01-08T00:00:00+00:00"})");
  // The record's JSON form and debug text leave the token out.
  EXPECT_EQ(json::to_string(*invitation).find(token), std::string::npos);
  EXPECT_EQ(json::debug_string(*invitation).find(token), std::string::npos);

  forget_requests();
  auto waiting = b->fetch_user_invitations({});
  ASSERT_TRUE(waiting) << waiting.error().display();
  ASSERT_EQ(waiting->size(), 1u);
  EXPECT_EQ((*waiting)[0].id, invitation->id);
  // The invitee's list goes by address across teams, and the query itself leaves out expired
  // invitations.
  EXPECT_EQ(sent()[0].query, "email=eq.b@example.com&status=eq.pending&expires_at=gte." + now_text());

  forget_requests();
  auto joined = b->accept_invitation({.token = token});
  ASSERT_TRUE(joined) << joined.error().display();
  EXPECT_EQ(joined->team.id, team_id);
  EXPECT_EQ(joined->membership,
            (TeamMember{.team_id = team_id, .user_id = b_id, .role = TeamRole::Member, .joined_at = now_text()}));
  ASSERT_EQ(steps(), (std::vector<std::string>{"GET team_invitations", "GET team_members", "PATCH team_invitations",
                                               "POST team_members", "GET teams"}));
  // The condition on the status lets the server decide between two answers to one invitation: once
  // a first has changed the row, a second matches nothing.
  EXPECT_EQ(sent()[2].query, "id=eq." + invitation->id + "&status=eq.pending");
  EXPECT_EQ(sent()[2].body, R"({"status":"accepted","responded_at":")" + now_text() + R"("})");
  // With ignore-duplicates a membership row that already exists does not turn the insert into an
  // error.
  EXPECT_EQ(sent()[3].prefer, "return=representation,resolution=ignore-duplicates");
  EXPECT_EQ(sent()[3].body, R"({"team_id":")" + team_id + R"(","user_id":")" + b_id + R"(","role":"member"})");
  EXPECT_EQ(invitation_row(invitation->id)["status"], "accepted");

  auto members = b->fetch_team_members({.team_id = team_id});
  ASSERT_TRUE(members);
  EXPECT_EQ(members->size(), 2u);
  // Answered once; the second answer finds no pending invitation.
  EXPECT_EQ(b->accept_invitation({.token = token}).error().kind(), ErrorKind::InvitationExpired);
  EXPECT_TRUE(b->fetch_user_invitations({})->empty());
  EXPECT_TRUE(a->fetch_team_invitations({.team_id = team_id})->empty());
}

TEST_F(Invitations, AnInvitationIsRefusedOrSentAsTheChecksSay) {
  forget_requests();
  // Even "no-team" gets the message about inviting yourself, so the address is compared, trimmed
  // and in lower case, before the team id is looked at and before anything is sent.
  for (const std::string& team : {team_id, std::string("no-team")}) {
    EXPECT_EQ(a->invite_to_team({.team_id = team, .email = " A@EXAMPLE.com "}).error().display(),
              "validation error: You cannot invite yourself to a team");
  }
  EXPECT_TRUE(sent().empty());

  const TeamInvitation first = invite_b();
  forget_requests();
  EXPECT_EQ(a->invite_to_team({.team_id = team_id, .email = "B@example.com"}).error().display(),
            "validation error: An invitation has already been sent to this email");
  // Stops after the look-up: no second row is inserted.
  EXPECT_EQ(steps(), std::vector<std::string>{"GET team_invitations"});

  // A refused look-up does not stop it; the team id stays as given in the row.
  const std::string upper_team = upper_case(team_id);
  answer_once("GET", "team_invitations", 403);
  forget_requests();
  auto again = a->invite_to_team({.team_id = upper_team, .email = "b@example.com"});
  ASSERT_TRUE(again) << again.error().display();
  // The length 12 is the 11 characters of "team_id=eq." plus the "&". The filter has the
  // lower-case id although the call was given upper case.
  EXPECT_EQ(sent()[0].query.substr(0, 12 + team_id.size()), "team_id=eq." + team_id + "&");
  EXPECT_TRUE(sent()[1].body.starts_with(R"({"team_id":")" + upper_team)) << sent()[1].body;
  // The first invitation is still pending, so the refused look-up really let a second one through,
  // with a token of its own.
  EXPECT_NE(token_of(*again), token_of(first));

  // The queued answers take the place of the insert, so no row for x is stored. The same address
  // can therefore be used again below without meeting the duplicate check.
  answer_once("POST", "team_invitations", 201, "[]");
  EXPECT_EQ(a->invite_to_team({.team_id = team_id, .email = "x@example.com"}).error().display(),
            "supabase: no invitation returned");
  answer_once("POST", "team_invitations", 409);
  EXPECT_EQ(a->invite_to_team({.team_id = team_id, .email = "x@example.com"}).error().display(),
            "supabase: invite to team failed: 409 Conflict");

  // Signed out: nobody invites, and the server refuses an anonymous insert.
  forget_requests();
  EXPECT_FALSE(signed_out()->invite_to_team({.team_id = team_id, .email = "x@example.com"}));
  ASSERT_EQ(steps().back(), "POST team_invitations");
  // The client sends the insert even without a user, with a null inviter, and leaves the refusal
  // to the server.
  EXPECT_NE(sent().back().body.find(R"("invited_by":null)"), std::string::npos) << sent().back().body;
  // An outsider may not invite either: only the server says so.
  auto c = signed_in("c@example.com");
  EXPECT_EQ(c->invite_to_team({.team_id = team_id, .email = "y@example.com"}).error().display(),
            "supabase: invite to team failed: 403 Forbidden");
}

TEST_F(Invitations, AnAcceptanceStopsAtTheFirstCheckThatFails) {
  const TeamInvitation invitation = invite_b();
  const std::string token = token_of(invitation);
  // Builds a look-up answer with a chosen status and expiry. The ids are the real ones, so a case
  // that goes on past the look-up changes the stored row.
  const auto row_with = [&](std::string_view status, std::string_view expires) {
    return R"([{"id":")" + invitation.id + R"(","team_id":")" + team_id +
           R"(","email":"b@example.com","role":"member",)" + R"("status":")" + std::string(status) +
           R"(","expires_at":")" + std::string(expires) + R"(","created_at":"c"}])";
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;  // empty: accepted
    std::vector<std::string> steps;
  };
  // The order matters: the first four cases leave the stored invitation pending, and the last one
  // accepts it for good. "Pending" with a capital does not count as pending, and the made-up empty
  // PATCH answer leaves the row untouched.
  const std::vector<Case> cases{
      {"a status in other letters",
       [&] { answer_once("GET", "team_invitations", 200, row_with("Pending", "x")); },
       "invitation expired",
       {"GET team_invitations"}},
      {"the conditional update finds it answered",
       [&] { answer_once("PATCH", "team_invitations", 200, "[]"); },
       "invitation expired",
       {"GET team_invitations", "GET team_members", "PATCH team_invitations"}},
      {"an unknown token",
       [&] { answer_once("GET", "team_invitations", 200, "[]"); },
       "invitation not found: " + token,
       {"GET team_invitations"}},
      {"a refused look-up",
       [&] { answer_once("GET", "team_invitations", 500); },
       "supabase: fetch invitation failed: 500 Internal Server Error",
       {"GET team_invitations"}},
      // An expiry that is no time, and a refused membership check, go on.
      {"an unreadable expiry and a refused check",
       [&] {
         answer_once("GET", "team_invitations", 200, row_with("pending", "next week"));
         answer_once("GET", "team_members", 500);
       },
       "",
       {"GET team_invitations", "GET team_members", "PATCH team_invitations", "POST team_members", "GET teams"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops a fault the case before did not reach, which would otherwise hit this one.
    emulator.journal().clear_faults();
    c.arrange();
    forget_requests();
    auto joined = b->accept_invitation({.token = token});
    if (c.error.empty()) {
      EXPECT_TRUE(joined) << joined.error().display();
    } else {
      ASSERT_FALSE(joined);
      EXPECT_EQ(joined.error().display(), c.error);
    }
    // Compared for failures as well, because the list of requests shows at which check the
    // acceptance stopped.
    EXPECT_EQ(steps(), c.steps);
  }
  EXPECT_EQ(b->accept_invitation({.token = "not-a-token"}).error().kind(), ErrorKind::Validation);
  // The invitation is already accepted by now, so this kind of error shows that the missing
  // sign-in is noticed before the status.
  EXPECT_EQ(signed_out()->accept_invitation({.token = token}).error().kind(), ErrorKind::NotAuthenticated);

  // A member already: refused before anything is written.
  const TeamInvitation second = a->invite_to_team({.team_id = team_id, .email = "b@example.com"}).value();
  // The second invitation could be made because the first is no longer pending and inviting does
  // not check for membership. That check comes on acceptance.
  forget_requests();
  EXPECT_EQ(b->accept_invitation({.token = token_of(second)}).error().kind(), ErrorKind::AlreadyTeamMember);
  EXPECT_EQ(steps(), (std::vector<std::string>{"GET team_invitations", "GET team_members"}));
}

TEST_F(Invitations, AnExpiredInvitationCanBeDeclinedButNotAccepted) {
  const TeamInvitation invitation = invite_b();
  // One second past the seven days an invitation is valid.
  clock.advance(std::chrono::days(7) + std::chrono::seconds(1));
  EXPECT_EQ(b->accept_invitation({.token = token_of(invitation)}).error().kind(), ErrorKind::InvitationExpired);
  // Still listed for the team, no longer for the invitee.
  EXPECT_EQ(a->fetch_team_invitations({.team_id = team_id})->size(), 1u);
  EXPECT_TRUE(b->fetch_user_invitations({})->empty());

  // Declining does not look at the expiry, only at whether the invitation is still pending.
  ASSERT_TRUE(b->decline_invitation({.token = token_of(invitation)}));
  EXPECT_EQ(invitation_row(invitation.id)["status"], "declined");
  EXPECT_EQ(b->decline_invitation({.token = token_of(invitation)}).error().kind(), ErrorKind::InvitationExpired);
  const std::string upper_id = upper_case(invitation.id);
  // By id, an invitation already answered counts as not found, whereas by token it is reported as
  // expired. The message keeps the caller's upper case.
  EXPECT_EQ(a->decline_invitation_by_id({.invitation_id = upper_id}).error().display(),
            "invitation not found: " + upper_id);

  const TeamInvitation other = a->invite_to_team({.team_id = team_id, .email = "z@example.com"}).value();
  ASSERT_TRUE(a->decline_invitation_by_id({.invitation_id = other.id}));
  EXPECT_EQ(invitation_row(other.id)["status"], "declined");
  EXPECT_EQ(signed_out()->fetch_user_invitations({}).error().kind(), ErrorKind::NotAuthenticated);
}

TEST_F(Invitations, ARefusedMembershipPutsTheInvitationBackToPending) {
  const TeamInvitation invitation = invite_b();
  answer_once("POST", "team_members", 409, R"({"code":"23505"})");
  forget_requests();
  test::LogCapture log;
  auto joined = b->accept_invitation({.token = token_of(invitation)});
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().display(), "supabase: add team member failed: 409 Conflict");
  const auto seen = sent();
  ASSERT_EQ(steps().back(), "PATCH team_invitations");
  // The restore matches on the time this acceptance wrote as well as on the status, so it does not
  // undo an answer given at another time.
  EXPECT_EQ(seen.back().query, "id=eq." + invitation.id + "&status=eq.accepted&responded_at=eq." + now_text());
  EXPECT_EQ(seen.back().body, R"({"status":"pending","responded_at":null})");
  EXPECT_EQ(seen.back().status, 204);
  const auto row = invitation_row(invitation.id);
  // Both columns must go back, since the acceptance had set both.
  EXPECT_EQ(row["status"], "pending");
  EXPECT_TRUE(row["responded_at"].is_null());
  EXPECT_NE(log.text().find("Failed to add team member, rolling back invitation status invitation_id=" + invitation.id),
            std::string::npos);
  // Pending again, so it can be accepted.
  ASSERT_TRUE(b->accept_invitation({.token = token_of(invitation)}));

  // A restore that is refused changes nothing of what is reported.
  const TeamInvitation second = a->invite_to_team({.team_id = team_id, .email = "c@example.com"}).value();
  auto c = signed_in("c@example.com");
  answer_once("POST", "team_members", 409);
  // The first PATCH marks the invitation accepted and must get through; the second is the restore,
  // and that one is refused. The caller still gets the error of the membership insert, as the
  // cause.
  emulator.add_fault({.method = "PATCH", .path = "/rest/v1/team_invitations", .nth = 2, .status = 500});
  EXPECT_EQ(c->accept_invitation({.token = token_of(second)}).error().display(),
            "supabase: add team member failed: 409 Conflict");
  EXPECT_EQ(invitation_row(second.id)["status"], "accepted");

  // A membership insert that gets no judgeable answer is not undone.
  emulator.journal().clear_faults();
  const TeamInvitation third = a->invite_to_team({.team_id = team_id, .email = "d@example.com"}).value();
  (void)add_user("d@example.com");
  // The user d had to be added first, unlike c, who can sign in without that step.
  auto d = signed_in("d@example.com");
  // A 409 says that the member was not added, so the acceptance is taken back. After a 401 no
  // restore is made and the row stays accepted.
  answer_once("POST", "team_members", 401);
  EXPECT_EQ(d->accept_invitation({.token = token_of(third)}).error().display(), "supabase: authentication rejected");
  EXPECT_EQ(invitation_row(third.id)["status"], "accepted");
}

TEST_F(Invitations, CancellingDeletesWhateverTheServerLetsGo) {
  const TeamInvitation invitation = invite_b();
  // Accepting first shows that cancelling is not limited to pending invitations.
  ASSERT_TRUE(b->accept_invitation({.token = token_of(invitation)}));
  auto c = signed_in("c@example.com");
  // The client checks no role; the server keeps the row from c.
  ASSERT_TRUE(c->cancel_invitation({.invitation_id = invitation.id}));
  // A delete that matches no row is still a success for the client, so c and a get the same result
  // and only the rows tell them apart.
  EXPECT_EQ(rows("team_invitations").size(), 1u);
  ASSERT_TRUE(a->cancel_invitation({.invitation_id = invitation.id}));
  EXPECT_TRUE(rows("team_invitations").empty());
  EXPECT_EQ(a->cancel_invitation({.invitation_id = "x"}).error().kind(), ErrorKind::Validation);
}

TEST_F(Invitations, TheTokenReachesNoLogLineOrErrorText) {
  // Created before the invitation is made, so the capture covers the token's whole life.
  test::LogCapture log;
  std::string errors;
  const TeamInvitation invitation = invite_b();
  const std::string token = token_of(invitation);
  // Searching for an empty string finds it at position 0, so without a token the checks below
  // would fail for a misleading reason.
  ASSERT_FALSE(token.empty());
  // A changed row the client cannot read, with the token in it.
  answer_once("PATCH", "team_invitations", 200,
              R"([{"id":")" + invitation.id + R"(","token":")" + token + R"(","status":7}])");
  // The made-up answer has a number where the status text belongs. The stored row was not changed
  // by it, so the same token can go through the next steps.
  errors += b->accept_invitation({.token = token}).error().debug();
  answer_once("GET", "team_invitations", 200, R"([{"token":")" + token + R"(","id":5}])");
  errors += b->decline_invitation({.token = token}).error().debug();
  answer_once("POST", "team_members", 409);
  // The 409 sends the acceptance through its restore, so the logging on that path is searched for
  // the token too.
  errors += b->accept_invitation({.token = token}).error().debug();
  ASSERT_TRUE(b->accept_invitation({.token = token}));
  errors += json::debug_string(a->fetch_team_invitations({.team_id = team_id}).value());
  // Guards the next check, which an empty text would pass without proving anything.
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(errors.find(token), std::string::npos) << errors;
  EXPECT_EQ(log.text().find(token), std::string::npos) << log.text();
  // Shows that the unreadable answer was in fact logged, so the missing token is not just due to
  // an empty log.
  EXPECT_NE(log.text().find("PATCH response deserialization failed"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace mw::supabase
