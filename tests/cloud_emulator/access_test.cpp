/*
 * Checks who may see and change rows of the emulated cloud service, using HTTP requests made by
 * different sessions. Before each test a and b are signed in and a stores one note, so b and the
 * anonymous caller have a foreign row to try. Requests go through the inherited helpers, except
 * where the credentials themselves are under test, and results are read from the answer or
 * straight from the emulator's tables. The teams test runs as one sequence in which later steps
 * rely on the rows left by earlier ones.
 */
#include "tests/cloud_emulator/fixture.hpp"

namespace mw::test::cloud {
namespace {

class AccessTest : public EmulatorTest {
 protected:
  void SetUp() override {
    a = user("a@example.com");
    b = user("b@example.com");
    // No user_id is sent, so the row's owner has to come from the session of a. The Prefer header
    // makes the answer carry the stored row, which is where note_id is read from.
    const auto reply = post("/rest/v1/notes", a.access_token, {{"directory_id", folder}, {"name", "mine"}},
                            {{"Prefer", "return=representation"}});
    ASSERT_EQ(reply.status, 201) << reply.body;
    note_id = reply.json()[0]["id"];
  }

  Tokens a;
  Tokens b;
  std::string note_id;
};

TEST_F(AccessTest, ASessionSeesOnlyItsOwnRows) {
  EXPECT_EQ(emulator.rows("notes").at(0)["user_id"], a.user_id);
  EXPECT_EQ(column(call("GET", "/rest/v1/notes", a.access_token), "name"), std::vector<std::string>{"mine"});
  EXPECT_EQ(call("GET", "/rest/v1/notes", b.access_token).body, "[]");
  EXPECT_EQ(call("GET", "/rest/v1/notes").body, "[]");  // anon
}

TEST_F(AccessTest, WritesOutsideTheSessionAreRefusedOrReachNothing) {
  const auto anon = post("/rest/v1/notes", "", {{"directory_id", folder}, {"name", "anon"}});
  EXPECT_EQ(anon.status, 401) << anon.body;
  EXPECT_EQ(anon.json()["code"], "42501");

  const auto foreign =
      post("/rest/v1/notes", b.access_token, {{"directory_id", folder}, {"name", "x"}, {"user_id", a.user_id}});
  EXPECT_EQ(foreign.status, 403) << foreign.body;
  EXPECT_EQ(foreign.json()["code"], "42501");

  // The filter names an existing note that b cannot see, so the update matches no row: status 200
  // with an empty array, not an error.
  const auto patch = call("PATCH", "/rest/v1/notes?id=eq." + note_id, b.access_token, R"({"name":"taken"})",
                          {{"Prefer", "return=representation"}});
  EXPECT_EQ(patch.status, 200);
  EXPECT_EQ(patch.body, "[]");
  EXPECT_EQ(call("DELETE", "/rest/v1/notes?id=eq." + note_id, b.access_token).status, 204);
  // A 204 does not tell whether a row was deleted, so the table itself is read. The size is
  // asserted first because the next line indexes row 0.
  ASSERT_EQ(emulator.rows("notes").size(), 1u);
  EXPECT_EQ(emulator.rows("notes")[0]["name"], "mine");

  // A session cannot move its row to another user either.
  const auto moved = call("PATCH", "/rest/v1/notes?id=eq." + note_id, a.access_token,
                          nlohmann::json{{"user_id", b.user_id}}.dump());
  EXPECT_EQ(moved.status, 403) << moved.body;
}

struct CredentialCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> headers;
  int status;
  // Null marks the case whose key travels in the query: it selects the target with ?apikey= and
  // skips the message check.
  const char* message;
};

TEST_F(AccessTest, TheKeyIsRequiredAndTokensMustBeGenuine) {
  const std::vector<CredentialCase> cases{
      {"no key", {}, 401, "No API key found in request"},
      {"wrong key", {{"apikey", "nope"}}, 401, "Invalid API key"},
      {"forged token", {{"apikey", emulator.anon_key()}, {"Authorization", "Bearer a.b.c"}}, 401,
       "JWSError JWSInvalidSignature"},
      {"key as a query parameter", {}, 200, nullptr},
  };
  for (const auto& c : cases) {
    const std::string target =
        c.message == nullptr ? "/rest/v1/notes?apikey=" + emulator.anon_key() : std::string("/rest/v1/notes");
    // call() would add a valid key and bearer token, so the request is built from the case's
    // headers alone.
    const auto reply = raw_request(emulator.port(), "GET", target, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.label << ": " << reply.body;
    if (c.message != nullptr) {
      EXPECT_EQ(reply.json()["message"], c.message) << c.label;
    }
  }
}

TEST_F(AccessTest, TeamsAreJoinedAsTheCreatorOrByAnAcceptedInvitation) {
  const Tokens c = user("c@example.com");
  const auto team = post("/rest/v1/teams", a.access_token, {{"name", "crew"}}, {{"Prefer", "return=representation"}});
  ASSERT_EQ(team.status, 201) << team.body;
  const std::string team_id = team.json()[0]["id"];
  EXPECT_EQ(post("/rest/v1/team_members", a.access_token, {{"team_id", team_id}, {"role", "owner"}}).status, 201);

  // Without an invitation b cannot join, nor make itself owner.
  EXPECT_EQ(post("/rest/v1/team_members", b.access_token, {{"team_id", team_id}}).status, 403);
  EXPECT_EQ(post("/rest/v1/team_members", b.access_token, {{"team_id", team_id}, {"role", "owner"}}).status, 403);

  // The invitation spells the address with a capital B while the account has a small one; b
  // finding it below shows that case is ignored.
  const auto invitation = post("/rest/v1/team_invitations", a.access_token,
                               {{"team_id", team_id}, {"email", "B@example.com"}, {"invited_by", a.user_id}},
                               {{"Prefer", "return=representation"}});
  ASSERT_EQ(invitation.status, 201) << invitation.body;
  const std::string invitation_id = invitation.json()[0]["id"];
  EXPECT_EQ(column(call("GET", "/rest/v1/team_invitations", b.access_token), "id"),
            std::vector<std::string>{invitation_id});
  EXPECT_EQ(call("GET", "/rest/v1/team_invitations", c.access_token).body, "[]");
  // The invitee sees the team its pending invitation names; others do not.
  EXPECT_EQ(column(call("GET", "/rest/v1/teams", b.access_token), "id"), std::vector<std::string>{team_id});
  EXPECT_EQ(call("GET", "/rest/v1/teams", c.access_token).body, "[]");

  // c cannot accept b's invitation; b can.
  EXPECT_EQ(call("PATCH", "/rest/v1/team_invitations?id=eq." + invitation_id, c.access_token,
                 R"({"status":"accepted"})", {{"Prefer", "return=representation"}})
                .body,
            "[]");
  EXPECT_EQ(call("PATCH", "/rest/v1/team_invitations?id=eq." + invitation_id, b.access_token,
                 R"({"status":"accepted"})")
                .status,
            204);
  // The PATCH by c matched no row, so c is still refused, while the accepted invitation lets b in.
  EXPECT_EQ(post("/rest/v1/team_members", c.access_token, {{"team_id", team_id}}).status, 403);
  EXPECT_EQ(post("/rest/v1/team_members", b.access_token, {{"team_id", team_id}}).status, 201);
  EXPECT_EQ(column(call("GET", "/rest/v1/teams", b.access_token), "name"), std::vector<std::string>{"crew"});
}

}  // namespace
}  // namespace mw::test::cloud
