// Teams, their members and the ownership transfer on the emulated hosted
// backend, with two or three users, and faults where the server must
// refuse one step.

#include <gtest/gtest.h>

#include "tests/core/supabase/team_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using test_support::TeamCloud;
using testing::upper_case;

// Runs the client's team calls against the emulated backend and compares three things: the
// returned value or error, the requests that went out, and the rows left in the tables. A typical
// check calls forget_requests(), makes one client call, then reads steps() for the order of
// requests and sent() for their queries and bodies. Faults have to be set before the call they
// should hit, and the loops over cases restore rows and clear faults first, as cases share one
// emulator. The first fixture starts with two users and no team, the second with one team and six
// memberships.
class Teams : public TeamCloud {
 protected:
  // Members are initialised in the order they are declared, so the account exists before the
  // client below signs in with it.
  std::string a_id = add_user("a@example.com");
  std::string b_id = add_user("b@example.com");
  std::unique_ptr<SupabaseClient> a = signed_in("a@example.com");

  TeamData team_of_a(std::string name = "Core") {
    auto team = a->create_team({.name = std::move(name), .description = std::nullopt});
    // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. After a
    // failure an empty TeamData goes back and the test runs on.
    EXPECT_TRUE(team) << team.error().display();
    return team ? *team : TeamData{};
  }
};

TEST_F(Teams, ATeamIsMadeWithItsOwnersMembership) {
  forget_requests();
  auto team = a->create_team({.name = "Core", .description = std::nullopt});
  ASSERT_TRUE(team) << team.error().display();
  EXPECT_EQ(team->name, "Core");
  EXPECT_EQ(team->owner_id, a_id);
  EXPECT_EQ(team->description, std::nullopt);
  const auto seen = sent();
  // The membership can only come second: its body needs the team id, which the server makes and
  // sends back in the reply to the first insert.
  ASSERT_EQ(steps(), (std::vector<std::string>{"POST teams", "POST team_members"}));
  EXPECT_EQ(seen[0].body, R"({"name":"Core","owner_id":")" + a_id + R"("})");
  EXPECT_EQ(seen[0].prefer, "return=representation");
  EXPECT_EQ(seen[1].body, R"({"team_id":")" + team->id + R"(","user_id":")" + a_id + R"(","role":"owner"})");

  forget_requests();
  // An empty description is a given value and goes into the body, while the unset one above left
  // the key out altogether.
  auto described = a->create_team({.name = "Docs", .description = ""});
  ASSERT_TRUE(described);
  EXPECT_EQ(described->description, "");
  EXPECT_EQ(sent()[0].body, R"({"name":"Docs","description":"","owner_id":")" + a_id + R"("})");

  auto both = a->fetch_team_with_members({.team_id = team->id});
  ASSERT_TRUE(both) << both.error().display();
  EXPECT_EQ(both->team, *team);
  ASSERT_EQ(both->members.size(), 1u);
  EXPECT_EQ(both->members[0].user_id, a_id);
  EXPECT_EQ(both->members[0].role, TeamRole::Owner);

  auto nobody = signed_out();
  forget_requests();
  // Without a session both calls fail on the client, which the empty request list below confirms.
  EXPECT_EQ(nobody->create_team({.name = "X"}).error().kind(), ErrorKind::NotAuthenticated);
  EXPECT_EQ(nobody->fetch_user_teams({}).error().kind(), ErrorKind::NotAuthenticated);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Teams, AFailedCreationLeavesNoTeamWithoutOwnerUnlessNothingAnswered) {
  // One failing creation: the fault to set, the start of the expected error, the requests in order
  // (not compared when the list is empty), and how many teams remain.
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string error;
    std::vector<std::string> steps;
    std::size_t teams_left;
    std::string log;
  };
  // What happens to the team depends on whether the membership insert was answered. A 403 is a
  // definite no, so the new team is deleted again; a cut connection leaves the outcome open, so
  // the team stays and teams_left is 1. When the team insert itself fails or returns no row, there
  // is no id to add a member to and nothing to delete.
  const std::vector<Case> cases{
      {"membership refused",
       [this] { answer_once("POST", "team_members", 403, R"({"message":"no"})"); },
       "supabase: add team owner failed: 403 Forbidden",
       {"POST teams", "POST team_members", "DELETE teams"},
       0,
       "Failed to add owner as team member, rolling back team creation team_id="},
      {"empty insert reply",
       [this] { answer_once("POST", "teams", 201, "[]"); },
       "supabase: no team returned",
       {"POST teams"},
       0,
       ""},
      {"team refused",
       [this] { answer_once("POST", "teams", 409); },
       "supabase: create team failed: 409 Conflict",
       {"POST teams"},
       0,
       ""},
      // A membership that never got an answer may be there: nothing is undone.
      {"membership never answered", [this] { cut_every("POST", "team_members"); }, "http: ", {}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unanswered case leaves a team behind, so both tables are emptied before each case.
    // Taking the first row again and again means no iterator is used after its row was erased.
    emulator.with_db([](test::cloud::Database& db) {
      for (const char* table : {"teams", "team_members"}) {
        auto& data = db.data(*test::cloud::find_table(table));
        while (!data.rows().empty()) data.erase(data.rows().begin()->first);
      }
    });
    // A fault that cuts every matching request would otherwise stay active, so the old ones go
    // before the new one is set.
    emulator.journal().clear_faults();
    forget_requests();
    c.fault();
    test::LogCapture log;
    auto team = a->create_team({.name = "Core"});
    ASSERT_FALSE(team);
    // Only the start is compared, because the transport's own words follow "http: ".
    EXPECT_TRUE(team.error().display().starts_with(c.error)) << team.error().display();
    if (!c.steps.empty()) {
      EXPECT_EQ(steps(), c.steps);
    }
    const auto all = steps();
    // Exactly one rollback is expected for the refused membership, the one case with three steps
    // and no team left. One-step cases give 0, and so does the unanswered one, where teams_left is
    // 1; there this count is what shows that no delete was sent.
    EXPECT_EQ(std::count(all.begin(), all.end(), "DELETE teams"), c.teams_left == 0 && c.steps.size() == 3 ? 1 : 0);
    EXPECT_EQ(rows("teams").size(), c.teams_left);
    EXPECT_TRUE(rows("team_members").empty());
    EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
  }
}

// The read takes two requests: the user's memberships first, then the teams for the ids found in
// them, in a single `in` filter.
TEST_F(Teams, UserTeamsAreReadWithOneListOfIds) {
  forget_requests();
  auto none = a->fetch_user_teams({});
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_TRUE(none->empty());
  // Without memberships there are no ids to ask for, so the second request is left out.
  ASSERT_EQ(steps(), std::vector<std::string>{"GET team_members"});
  EXPECT_EQ(sent()[0].query, "user_id=eq." + a_id);

  const TeamData first = team_of_a("First");
  const TeamData second = team_of_a("Second");
  forget_requests();
  auto both = a->fetch_user_teams({});
  ASSERT_TRUE(both) << both.error().display();
  EXPECT_EQ(*both, (std::vector<TeamData>{first, second}));
  EXPECT_EQ(sent()[1].query, "id=in.(" + first.id + "," + second.id + ")");

  // A team named by two memberships goes into the list twice.
  const std::string doubled =
      R"({"team_id":")" + upper_case(first.id) + R"(","user_id":"u","role":"owner","joined_at":"t"})";
  answer_once("GET", "team_members", 200, "[" + doubled + "," + doubled + "]");
  forget_requests();
  auto twice = a->fetch_user_teams({});
  ASSERT_TRUE(twice) << twice.error().display();
  // The ids were sent in upper case and appear in the filter in canonical lower case, with the
  // duplicate kept. The filter still matches the row once, so one team comes back.
  EXPECT_EQ(sent()[1].query, "id=in.(" + first.id + "," + first.id + ")");
  EXPECT_EQ(twice->size(), 1u);

  answer_once("GET", "team_members", 200, R"([{"team_id":"nope","user_id":"u","role":"owner","joined_at":"t"}])");
  forget_requests();
  // An id that cannot be parsed fails the whole read before the teams are requested.
  EXPECT_EQ(a->fetch_user_teams({}).error().kind(), ErrorKind::Validation);
  EXPECT_EQ(steps(), std::vector<std::string>{"GET team_members"});
}

TEST_F(Teams, ReadsFilterOnTheCanonicalIdAndNameItAsGiven) {
  const TeamData team = team_of_a();
  forget_requests();
  // The caller's upper-case id is turned to canonical form for the filter, but the error further
  // down repeats the caller's own spelling, which is why `unknown` contains capitals.
  EXPECT_EQ(a->fetch_team({.team_id = upper_case(team.id)}).value(), team);
  EXPECT_EQ(sent()[0].query, "id=eq." + team.id);

  const std::string unknown = "0AAAAAAA-0000-7000-8000-000000000000";
  EXPECT_EQ(a->fetch_team({.team_id = unknown}).error().display(), "team not found: " + unknown);
  forget_requests();
  // The team is read before its members, so an unknown team ends the call after one request.
  EXPECT_EQ(a->fetch_team_with_members({.team_id = unknown}).error().kind(), ErrorKind::TeamNotFound);
  EXPECT_EQ(steps(), std::vector<std::string>{"GET teams"});
  forget_requests();
  // A malformed id is caught on the client and nothing is sent.
  EXPECT_EQ(a->fetch_team_members({.team_id = "not-a-team"}).error().kind(), ErrorKind::Validation);
  EXPECT_TRUE(sent().empty());

  // Roles other than the three texts, in their exact case, read as Member.
  emulator.seed("team_members", nlohmann::json::array({{{"team_id", team.id}, {"user_id", b_id}, {"role", "Admin"}},
                                                       {{"team_id", team.id}, {"user_id", unknown}, {"role", "x"}}}));
  auto members = a->fetch_team_members({.team_id = team.id});
  ASSERT_TRUE(members) << members.error().display();
  // Three rows: the owner's membership made with the team, then the two seeded above at indexes 1
  // and 2.
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[1].role, TeamRole::Member);
  EXPECT_EQ((*members)[2].role, TeamRole::Member);
}

TEST_F(Teams, AnUpdateSendsOnlyTheGivenValues) {
  const TeamData team = team_of_a();
  forget_requests();
  // An unset description is left out of the body, so the stored one is not overwritten by a
  // rename.
  auto renamed = a->update_team({.team_id = team.id, .name = "Renamed", .description = std::nullopt});
  ASSERT_TRUE(renamed) << renamed.error().display();
  EXPECT_EQ(renamed->name, "Renamed");
  EXPECT_EQ(sent()[0].body, R"({"name":"Renamed"})");
  EXPECT_EQ(sent()[0].prefer, "return=representation");

  // Nothing to change matches no row.
  forget_requests();
  // The request is still sent, with an empty object as its body. No row comes back, and that is
  // reported as a team not found, with the id as the caller wrote it.
  auto nothing = a->update_team({.team_id = upper_case(team.id)});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().display(), "team not found: " + upper_case(team.id));
  EXPECT_EQ(sent()[0].body, "{}");
}

TEST_F(Teams, TheServerAloneKeepsOutsidersFromATeam) {
  const TeamData team = team_of_a();
  auto b = signed_in("b@example.com");
  // The access rules hide the row instead of refusing the request, so for an outsider a hidden
  // team looks the same as one that does not exist.
  EXPECT_EQ(b->fetch_team({.team_id = team.id}).error().kind(), ErrorKind::TeamNotFound);
  EXPECT_EQ(b->update_team({.team_id = team.id, .name = "Mine"}).error().kind(), ErrorKind::TeamNotFound);
  // A delete that matches nothing the user may delete still succeeds.
  ASSERT_TRUE(b->delete_team({.team_id = team.id}));
  // The success above says nothing about a row being deleted; only this count shows that the team
  // is still there.
  EXPECT_EQ(rows("teams").size(), 1u);
  ASSERT_TRUE(a->delete_team({.team_id = team.id}));
  EXPECT_TRUE(rows("teams").empty());
  EXPECT_EQ(a->delete_team({.team_id = "x"}).error().kind(), ErrorKind::Validation);
}

// A team of a (owner), b and e (admins), c and g (members), f holding a
// second "owner" row; d is outside it.
class Membership : public TeamCloud {
 protected:
  // The order of these members matters: accounts first, then the sign-in of a, then the team,
  // which is created through that client.
  std::string a_id = add_user("a@example.com");
  std::string b_id = add_user("b@example.com");
  std::string c_id = add_user("c@example.com");
  std::string d_id = add_user("d@example.com");
  // The last three are bare ids without an account. They only appear in membership rows and never
  // sign in.
  const std::string e_id = "0197e000-0000-7000-8000-00000000000e";
  const std::string f_id = "0197e000-0000-7000-8000-00000000000f";
  const std::string g_id = "0197e000-0000-7000-8000-000000000001";
  std::unique_ptr<SupabaseClient> a = signed_in("a@example.com");
  std::string team_id = created_team(*a, "Core");

  Membership() {
    // Creating the team adds just its owner's membership; this replaces it with the full set of
    // six.
    reseat();
  }
  // The members as at the start, whatever a case changed.
  void reseat() {
    // Only memberships are cleared. The row in `teams` keeps its owner_id, so a test that moves
    // ownership more than once has to put that back itself.
    emulator.with_db([](test::cloud::Database& db) {
      auto& data = db.data(*test::cloud::find_table("team_members"));
      while (!data.rows().empty()) data.erase(data.rows().begin()->first);
    });
    // Each member gets the same joined_at, so a test may read it from whichever row is handy.
    auto member = [&](const std::string& user, const char* role) {
      return nlohmann::json{
          {"team_id", team_id}, {"user_id", user}, {"role", role}, {"joined_at", "2026-02-01T10:00:00Z"}};
    };
    emulator.seed("team_members",
                  nlohmann::json::array({member(a_id, "owner"), member(b_id, "admin"), member(e_id, "admin"),
                                         member(c_id, "member"), member(g_id, "member"), member(f_id, "owner")}));
  }
  // Gives the stored text and not the enum, or an empty text when the user has no row, which tests
  // use to see that a member is gone.
  std::string role_of(const std::string& user) {
    for (const auto& row : rows("team_members")) {
      if (row["user_id"] == user) return row["role"].get<std::string>();
    }
    return "";
  }
  std::string owner_of_team() { return rows("teams").at(0)["owner_id"].get<std::string>(); }
};

TEST_F(Membership, TheOwnerStaysAndOthersGo) {
  forget_requests();
  // The owner is recognised even when the id is in upper case, because removal compares canonical
  // ids. The team is read to learn its owner, and no delete follows.
  EXPECT_EQ(a->remove_team_member({.team_id = team_id, .user_id = upper_case(a_id)}).error().kind(),
            ErrorKind::CannotRemoveOwner);
  EXPECT_EQ(steps(), std::vector<std::string>{"GET teams"});
  forget_requests();
  // The user id is parsed only after the team was read, so this validation error costs one
  // request, unlike a malformed team id in the reads tested earlier.
  EXPECT_EQ(a->remove_team_member({.team_id = team_id, .user_id = "nobody"}).error().kind(), ErrorKind::Validation);
  EXPECT_EQ(steps(), std::vector<std::string>{"GET teams"});

  forget_requests();
  ASSERT_TRUE(a->remove_team_member({.team_id = team_id, .user_id = upper_case(c_id)}));
  // The team is read first, so the delete is the last request; its filter has the canonical form
  // of the upper-case id.
  EXPECT_EQ(sent().back().method + " " + sent().back().query, "DELETE team_id=eq." + team_id + "&user_id=eq." + c_id);
  EXPECT_EQ(role_of(c_id), "");
  // Nobody of that id: still a success.
  ASSERT_TRUE(a->remove_team_member({.team_id = team_id, .user_id = d_id}));

  forget_requests();
  // Leaving is bound by the same owner rule as removal and also reads the team before deciding.
  EXPECT_EQ(a->leave_team({.team_id = team_id}).error().kind(), ErrorKind::CannotRemoveOwner);
  EXPECT_EQ(steps(), std::vector<std::string>{"GET teams"});
  auto b = signed_in("b@example.com");
  ASSERT_TRUE(b->leave_team({.team_id = team_id}));
  EXPECT_EQ(role_of(b_id), "");
  EXPECT_EQ(signed_out()->leave_team({.team_id = team_id}).error().kind(), ErrorKind::NotAuthenticated);
}

TEST_F(Membership, OnlyTheServerStopsAMemberRemovingAnother) {
  // The client checks no role before a removal; the access rules keep g.
  auto c = signed_in("c@example.com");
  // c is a plain member, yet the call reports success: the delete is sent and matches no row that
  // c may remove. The unchanged role on the next line is the real check.
  ASSERT_TRUE(c->remove_team_member({.team_id = team_id, .user_id = g_id}));
  EXPECT_EQ(role_of(g_id), "member");
  // An outsider does not even see the team.
  auto d = signed_in("d@example.com");
  // The read of the team comes back empty for d, so the call ends before a delete.
  EXPECT_EQ(d->remove_team_member({.team_id = team_id, .user_id = g_id}).error().kind(), ErrorKind::TeamNotFound);
}

TEST_F(Membership, WhoMayChangeWhom) {
  auto b = signed_in("b@example.com");
  auto c = signed_in("c@example.com");
  auto d = signed_in("d@example.com");
  // The actors are plain pointers into clients owned by the test, which outlive the loop.
  struct Case {
    SupabaseClient* actor;
    std::string target;
    TeamRole role;
    std::string outcome;  // "changed", or the error
  };
  // The rules on show: owners and admins may change members, an admin may not change another
  // admin, and a target with an owner row is refused. That last rule goes by the membership's
  // role: f is refused although the team's owner_id is a. Moving c to Member changes nothing in
  // the row and still counts as changed.
  const std::vector<Case> cases{
      {a.get(), c_id, TeamRole::Admin, "changed"},
      {a.get(), b_id, TeamRole::Member, "changed"},
      {a.get(), f_id, TeamRole::Admin, "cannot remove team owner"},
      {b.get(), c_id, TeamRole::Admin, "changed"},
      {b.get(), c_id, TeamRole::Member, "changed"},
      {b.get(), e_id, TeamRole::Member, "permission denied: Admins cannot change other admins' roles"},
      {b.get(), a_id, TeamRole::Member, "cannot remove team owner"},
      {c.get(), g_id, TeamRole::Admin, "permission denied: Only owners and admins can change roles"},
      {d.get(), c_id, TeamRole::Admin, "permission denied: Not a team member"},
      {a.get(), d_id, TeamRole::Admin, "not found: Team member " + d_id},
      // The own id in another case is no longer the own id, and names nobody.
      {a.get(), upper_case(a_id), TeamRole::Admin, "not found: Team member " + upper_case(a_id)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " to " + std::string(to_text(c.role)) + ": " + c.outcome);
    // Each case starts from the same roles; without this, c would already be an admin when b's
    // turn comes and b would be refused.
    reseat();
    // Empty for a target without a row, so the comparison after a refusal also shows that no
    // membership was created.
    const std::string before = role_of(c.target);
    auto changed = c.actor->update_member_role({.team_id = team_id, .user_id = c.target, .role = c.role});
    if (c.outcome == "changed") {
      ASSERT_TRUE(changed) << changed.error().display();
      // The returned member must keep the joined_at it had. Reading it from the first row works
      // because the seeded rows share one value.
      EXPECT_EQ(*changed, (TeamMember{.team_id = team_id,
                                      .user_id = c.target,
                                      .role = c.role,
                                      .joined_at = rows("team_members").at(0)["joined_at"].get<std::string>()}));
      EXPECT_EQ(role_of(c.target), to_text(c.role));
    } else {
      ASSERT_FALSE(changed);
      EXPECT_EQ(changed.error().display(), c.outcome);
      EXPECT_EQ(role_of(c.target), before);
    }
  }

  // Refused before any request: the owner role, and one's own.
  forget_requests();
  // The team id is malformed as well, but the refusal of the owner role comes first, so it is the
  // error seen.
  EXPECT_EQ(a->update_member_role({.team_id = "no-team", .user_id = c_id, .role = TeamRole::Owner}).error().display(),
            "invalid state: Cannot assign owner role; transfer ownership instead");
  // Even the owner cannot step down this way; only the ownership transfer changes the owner's own
  // role.
  EXPECT_EQ(a->update_member_role({.team_id = team_id, .user_id = a_id, .role = TeamRole::Member}).error().display(),
            "invalid state: Cannot change your own role");
  EXPECT_EQ(signed_out()->update_member_role({.team_id = team_id, .user_id = c_id}).error().kind(),
            ErrorKind::NotAuthenticated);
  EXPECT_TRUE(sent().empty());
}

TEST_F(Membership, ARefusedRoleChangeQuotesTheServersBody) {
  answer_once("PATCH", "team_members", 403, "row-level security says no");
  EXPECT_EQ(a->update_member_role({.team_id = team_id, .user_id = c_id, .role = TeamRole::Admin}).error().display(),
            "supabase: update member role failed: 403 Forbidden - row-level security says no");
  // Without a body to quote, the text still ends in the separator after the status.
  answer_once("PATCH", "team_members", 500);
  EXPECT_EQ(a->update_member_role({.team_id = team_id, .user_id = c_id, .role = TeamRole::Admin}).error().display(),
            "supabase: update member role failed: 500 Internal Server Error - ");
  // Neither refused write may have touched the stored role.
  EXPECT_EQ(role_of(c_id), "member");
}

TEST_F(Membership, OwnershipMovesInThreeWrites) {
  forget_requests();
  ASSERT_TRUE(a->transfer_team_ownership({.team_id = upper_case(team_id), .new_owner_id = b_id}));
  const auto seen = sent();
  // The read supplies the memberships for the checks, then owner_id moves, then the new owner is
  // promoted, then the old one is demoted. Promoting before demoting means that stopping between
  // the two leaves an extra owner row and never a team without one.
  ASSERT_EQ(steps(),
            (std::vector<std::string>{"GET team_members", "PATCH teams", "PATCH team_members", "PATCH team_members"}));
  EXPECT_EQ(seen[1].query, "id=eq." + team_id);
  EXPECT_EQ(seen[1].body, R"({"owner_id":")" + b_id + R"("})");
  EXPECT_EQ(seen[2].query, "team_id=eq." + team_id + "&user_id=eq." + b_id);
  EXPECT_EQ(seen[2].body, R"({"role":"owner"})");
  EXPECT_EQ(seen[3].query, "team_id=eq." + team_id + "&user_id=eq." + a_id);
  EXPECT_EQ(seen[3].body, R"({"role":"admin"})");
  // The write to `teams` asks for no rows back, unlike creating or renaming a team.
  EXPECT_EQ(seen[1].prefer, std::nullopt);
  EXPECT_EQ(owner_of_team(), b_id);
  EXPECT_EQ(role_of(b_id), "owner");
  EXPECT_EQ(role_of(a_id), "admin");
}

TEST_F(Membership, OnlyTheOwnerHandsATeamToAnotherMember) {
  auto b = signed_in("b@example.com");
  auto c = signed_in("c@example.com");
  auto nobody = signed_out();
  struct Case {
    SupabaseClient* actor;
    std::string new_owner;
    std::string error;
    std::vector<std::string> steps;
  };
  // Each refusal for a signed-in user is decided from the one read of memberships, so no write may
  // follow it. The new owner's id is compared exactly as given: b's id in upper case finds no
  // member, although the team id may be in upper case.
  const std::vector<Case> cases{
      {a.get(), a_id, "invalid state: Cannot transfer ownership to yourself", {"GET team_members"}},
      {a.get(), upper_case(b_id), "not found: Team member " + upper_case(b_id), {"GET team_members"}},
      {b.get(), c_id, "permission denied: Only the team owner can transfer ownership", {"GET team_members"}},
      {c.get(), b_id, "permission denied: Only the team owner can transfer ownership", {"GET team_members"}},
      {nobody.get(), b_id, "not authenticated", {}},
  };
  // c's row says "Owner" with a capital: that reads as Member.
  emulator.with_db([&](test::cloud::Database& db) {
    auto& data = db.data(*test::cloud::find_table("team_members"));
    for (const auto& [seq, row] : data.rows()) {
      if (row["user_id"] != c_id) continue;
      // The stored row is const here, so a copy is changed and put back under the same sequence
      // number.
      auto changed = row;
      changed["role"] = "Owner";
      // A failing ASSERT inside this lambda leaves only the lambda, and the test would go on.
      ASSERT_TRUE(data.replace(seq, changed));
      // Stops at once, so the loop does not continue over a table it has just modified.
      break;
    }
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    forget_requests();
    auto moved = c.actor->transfer_team_ownership({.team_id = team_id, .new_owner_id = c.new_owner});
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().display(), c.error);
    EXPECT_EQ(steps(), c.steps);
  }
  // One check after the loop is enough, since a transfer let through by mistake would have moved
  // owner_id for good.
  EXPECT_EQ(owner_of_team(), a_id);
}

TEST_F(Membership, ARefusedStepOfATransferIsUndoneOrLogged) {
  // owner_after is the team's owner_id once the call is over, which may be the new owner even when
  // the call returned an error.
  struct Case {
    const char* name;
    std::function<void()> faults;
    std::string error;  // empty: the transfer succeeds
    std::string owner_after;
    std::vector<std::string> steps;  // empty: not compared (retries)
    std::string log;
  };
  // The cases follow the order of the writes. A refused owner_id change ends the transfer. A
  // refused promotion is undone by writing owner_id back, and the caller gets the promotion's
  // error whether or not the undo works. An unanswered promotion is not undone, since it may have
  // taken effect. A refused demotion is only logged and the transfer succeeds, whereas an
  // unanswered one returns an error with b already the owner.
  const std::vector<Case> cases{
      {"team change refused",
       [this] { answer_once("PATCH", "teams", 403, "not yours"); },
       "supabase: transfer ownership (update team) failed: 403 Forbidden - not yours",
       a_id,
       {"GET team_members", "PATCH teams"},
       ""},
      {"promotion refused, undone",
       [this] { answer_once("PATCH", "team_members", 409, "clash"); },
       "supabase: transfer ownership (set new owner role) failed: 409 Conflict - clash",
       a_id,
       {"GET team_members", "PATCH teams", "PATCH team_members", "PATCH teams"},
       ""},
      {"promotion refused, undo refused",
       [this] {
         answer_once("PATCH", "team_members", 409, "clash");
         // The first PATCH of `teams` hands the team to b and must pass; the second is the undo.
         // With that refused, owner_id stays at b.
         emulator.add_fault({.method = "PATCH", .path = "/rest/v1/teams", .nth = 2, .status = 500});
       },
       "supabase: transfer ownership (set new owner role) failed: 409 Conflict - clash",
       b_id,
       {"GET team_members", "PATCH teams", "PATCH team_members", "PATCH teams"},
       ""},
      {"promotion refused, undo never answered",
       [this] {
         answer_once("PATCH", "team_members", 409, "clash");
         // Cuts the second PATCH and those after it, so repeated attempts at the undo fail too;
         // their number is not fixed, hence no steps to compare.
         cut_from("PATCH", "teams", 2);
       },
       "supabase: transfer ownership (set new owner role) failed: 409 Conflict - clash",
       b_id,
       {},
       "Failed to rollback team owner_id during ownership transfer team_id="},
      {"promotion never answered", [this] { cut_from("PATCH", "team_members", 1); }, "http: ", b_id, {}, ""},
      {"demotion refused",
       [this] { emulator.add_fault({.method = "PATCH", .path = "/rest/v1/team_members", .nth = 2, .body = "later"}); },
       "",
       b_id,
       {"GET team_members", "PATCH teams", "PATCH team_members", "PATCH team_members"},
       "new owner has been set but old owner retains owner role in team_members team_id="},
      {"demotion never answered", [this] { cut_from("PATCH", "team_members", 2); }, "http: ", b_id, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reseat();
    // reseat() leaves `teams` alone, so the owner_id moved by an earlier case is set back to a by
    // hand; otherwise the next case would start with b as owner.
    emulator.with_db([&](test::cloud::Database& db) {
      auto& teams = db.data(*test::cloud::find_table("teams"));
      auto row = teams.rows().begin()->second;
      row["owner_id"] = a_id;
      ASSERT_TRUE(teams.replace(teams.rows().begin()->first, row));
    });
    // Faults that cut requests from some point on would spill into the next case.
    emulator.journal().clear_faults();
    c.faults();
    forget_requests();
    // Started just before the call, so the text searched below comes from this transfer alone.
    test::LogCapture log;
    auto moved = a->transfer_team_ownership({.team_id = team_id, .new_owner_id = b_id});
    if (c.error.empty()) {
      EXPECT_TRUE(moved) << moved.error().display();
    } else {
      ASSERT_FALSE(moved);
      EXPECT_TRUE(moved.error().display().starts_with(c.error)) << moved.error().display();
    }
    EXPECT_EQ(owner_of_team(), c.owner_after);
    if (!c.steps.empty()) {
      EXPECT_EQ(steps(), c.steps);
    }
    const auto all = steps();
    // The steps are not compared in this case, so the count stands in for them: the single PATCH
    // is the change of owner, and a second would be an undo.
    if (std::string(c.name) == "promotion never answered") {
      EXPECT_EQ(std::count(all.begin(), all.end(), "PATCH teams"), 1);
    }
    if (std::string(c.name) == "promotion refused, undone" ||
        std::string(c.name) == "promotion refused, undo refused") {
      // The fourth request is the undo and must carry the old owner's id, also when the server
      // then refuses it.
      EXPECT_EQ(sent()[3].body, R"({"owner_id":")" + a_id + R"("})");
    }
    EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    // An undo the server answers with a 500 also belongs here: the rollback message is expected
    // only when the undo got no answer.
    if (c.log.empty()) {
      EXPECT_EQ(log.text().find("Failed to rollback"), std::string::npos) << log.text();
    }
  }
}

TEST_F(Membership, ARefusedDemotionIsLoggedWithItsStatusAndBody) {
  // The second PATCH of team_members is the demotion. No status is given for the fault, and the
  // log line below shows it as a 500.
  emulator.add_fault({.method = "PATCH", .path = "/rest/v1/team_members", .nth = 2, .body = "try later"});
  test::LogCapture log;
  ASSERT_TRUE(a->transfer_team_ownership({.team_id = team_id, .new_owner_id = b_id}));
  // Matched as one piece, so the level, the wording, the order of the fields and the quoted body
  // are all fixed by this test.
  EXPECT_NE(log.text().find("error Failed to demote old owner to admin during ownership transfer - new owner has been "
                            "set but old owner retains owner role in team_members team_id=" +
                            team_id + " old_owner=" + a_id + " new_owner=" + b_id +
                            " status=500 Internal Server Error body=try later"),
            std::string::npos)
      << log.text();
  // Both rows say owner afterwards: the promotion stands, the old role is not taken away, and the
  // log line is the only sign of it, as the call itself succeeded.
  EXPECT_EQ(role_of(b_id), "owner");
  EXPECT_EQ(role_of(a_id), "owner");
}

}  // namespace
}  // namespace mw::supabase
