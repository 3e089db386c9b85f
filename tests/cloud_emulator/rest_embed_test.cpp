/*
 * Checks how one read or write can return rows of a related table nested inside its own rows. The
 * first fixture links notes to tags, where each link has at most one tag, so the nested value is
 * an object or null. The second goes the other way, from teams to the members that refer to them,
 * so the nested value is an array. Bodies are mostly compared as text, which makes the order of
 * rows and keys part of the checks; the rows come in the order in which SetUp seeds them.
 */
#include "tests/cloud_emulator/fixture.hpp"

namespace mw::test::cloud {
namespace {

constexpr const char* work_tag = "a0000000-0000-4000-8000-000000000001";
constexpr const char* home_tag = "a0000000-0000-4000-8000-000000000002";
constexpr const char* strangers_tag = "a0000000-0000-4000-8000-000000000003";
// No tag is seeded under this id, so a link to it refers to a row that does not exist.
constexpr const char* missing_tag = "a0000000-0000-4000-8000-000000000009";
// These serve only as values in the links; no rows of notes are seeded for them here.
constexpr const char* first_note = "b0000000-0000-4000-8000-000000000001";
constexpr const char* second_note = "b0000000-0000-4000-8000-000000000002";

// Tags of two users and one user's links to them, in the order
// work, missing, home, the stranger's.
class RestEmbedTest : public EmulatorTest {
 protected:
  void SetUp() override {
    owner = user("a@example.com");
    stranger = user("b@example.com");
    // The home tag is given no color, which is why the expected body below shows null for it.
    emulator.seed("tags", nlohmann::json::array({
                              {{"id", work_tag}, {"user_id", owner.user_id}, {"name", "work"}, {"color", "#ff0000"}},
                              {{"id", home_tag}, {"user_id", owner.user_id}, {"name", "home"}},
                              {{"id", strangers_tag}, {"user_id", stranger.user_id}, {"name", "secret"}},
                          }));
    // The owner holds all four links, including the one to the stranger's tag. The owner can thus
    // read each link, and only the tag behind it may be out of reach.
    const auto link = [this](const char* note, const char* tag) {
      return nlohmann::json{{"note_id", note}, {"tag_id", tag}, {"user_id", owner.user_id}};
    };
    emulator.seed("note_tags", nlohmann::json::array({link(first_note, work_tag), link(second_note, missing_tag),
                                                      link(first_note, home_tag), link(second_note, strangers_tag)}));
  }

  Tokens owner;
  Tokens stranger;
};

TEST_F(RestEmbedTest, AReferencedRowIsEmbeddedThroughItsOwnSelectList) {
  struct EmbedCase {
    const char* select;
    const char* body;
  };
  // The second and fourth links both give null: one tag does not exist, the other belongs to the
  // stranger, and the caller cannot tell which is which. Keys follow the select list, name before
  // color, not the alphabet. The ids are spelled out because adjacent literals cannot be joined
  // with the constants above.
  const std::vector<EmbedCase> cases{
      {"note_id,tags(name,color)",
       R"([{"note_id":")" "b0000000-0000-4000-8000-000000000001" R"(","tags":{"name":"work","color":"#ff0000"}},)"
       R"({"note_id":")" "b0000000-0000-4000-8000-000000000002" R"(","tags":null},)"
       R"({"note_id":")" "b0000000-0000-4000-8000-000000000001" R"(","tags":{"name":"home","color":null}},)"
       R"({"note_id":")" "b0000000-0000-4000-8000-000000000002" R"(","tags":null}])"},
      // an alias names the embedded row
      {"label:tags(name)", R"([{"label":{"name":"work"}},{"label":null},{"label":{"name":"home"}},{"label":null}])"},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", std::string("/rest/v1/note_tags?select=") + encoded(c.select), owner.access_token);
    EXPECT_EQ(reply.status, 200) << c.select << ": " << reply.body;
    EXPECT_EQ(reply.body, c.body) << c.select;
  }

  // "*" inside takes every column of the embedded row.
  const auto every = call("GET", "/rest/v1/note_tags?select=" + encoded("tags(*)") + "&limit=1", owner.access_token);
  // The limit leaves only the first seeded link, the one to the work tag.
  ASSERT_EQ(every.status, 200) << every.body;
  const auto embedded = every.json().at(0).at("tags");
  EXPECT_EQ(embedded.at("id"), work_tag);
  EXPECT_EQ(embedded.at("user_id"), owner.user_id);
  // No description was seeded, yet the column is there, so "*" also covers columns that were left
  // unset.
  EXPECT_TRUE(embedded.contains("description"));
}

TEST_F(RestEmbedTest, AWriteReturnsItsRowsWithTheirEmbeddedRows) {
  // The select list shapes the rows a write returns just as it shapes a read. The new link points
  // to the home tag, so the nested row is looked up for a row that this same request created.
  const auto reply = post("/rest/v1/note_tags?select=" + encoded("note_id,tags(name)"), owner.access_token,
                          {{"note_id", second_note}, {"tag_id", home_tag}}, {{"Prefer", "return=representation"}});
  EXPECT_EQ(reply.status, 201) << reply.body;
  EXPECT_EQ(reply.body, R"([{"note_id":")" + std::string(second_note) + R"(","tags":{"name":"home"}}])");
}

TEST_F(RestEmbedTest, AnEmbeddingWithoutAReferenceOrWithUnknownColumnsIsRefused) {
  struct RefusedEmbed {
    const char* select;
    int status;
    const char* code;
  };
  // The first two name tables that note_tags has no reference to, itself included. The third finds
  // the tags but not the column, so it gets the database's code for an unknown column. The fourth
  // lacks its closing parenthesis and fails while being parsed.
  const std::vector<RefusedEmbed> cases{
      {"note_id,workspaces(name)", 400, "PGRST200"},
      {"note_id,note_tags(note_id)", 400, "PGRST200"},
      {"tags(nope)", 400, "42703"},
      {"tags(name", 400, "PGRST100"},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", std::string("/rest/v1/note_tags?select=") + encoded(c.select), owner.access_token);
    EXPECT_EQ(reply.status, c.status) << c.select << ": " << reply.body;
    // The code is read only when the status is the expected one. A successful read would answer
    // with an array, and value() throws on anything but an object.
    EXPECT_EQ(reply.status == c.status ? reply.json().value("code", "") : "", c.code) << c.select;
  }
}

// Two teams of the owner's, the stranger a member of the second only.
class RestManyEmbedTest : public EmulatorTest {
 protected:
  static constexpr const char* first_team = "c0000000-0000-4000-8000-000000000001";
  static constexpr const char* second_team = "c0000000-0000-4000-8000-000000000002";

  void SetUp() override {
    owner = user("a@example.com");
    stranger = user("b@example.com");
    const auto team = [this](const char* id, const char* name) {
      return nlohmann::json{{"id", id}, {"name", name}, {"owner_id", owner.user_id}};
    };
    emulator.seed("teams", nlohmann::json::array({team(first_team, "first"), team(second_team, "second")}));
    const auto member = [](const char* team_id, const std::string& user_id, const char* role) {
      return nlohmann::json{{"team_id", team_id}, {"user_id", user_id}, {"role", role}};
    };
    // Three memberships: the owner in both teams, the stranger in the second. The owner comes
    // before the stranger there, an order the last full body below depends on.
    emulator.seed("team_members", nlohmann::json::array({member(first_team, owner.user_id, "owner"),
                                                         member(second_team, owner.user_id, "owner"),
                                                         member(second_team, stranger.user_id, "member")}));
  }

  // The prefix team_members. sends the filter to the nested rows, not to the teams. "!inner" then
  // drops a team whose list of matching members is empty. The raw text is returned so that callers
  // can compare the whole answer.
  std::string teams_of(const Tokens& caller, const std::string& user_id) {
    const auto reply = call(
        "GET",
        "/rest/v1/teams?select=" + encoded("name,team_members!inner(user_id)") + "&team_members.user_id=eq." + user_id,
        caller.access_token);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.body;
  }

  Tokens owner;
  Tokens stranger;
};

TEST_F(RestManyEmbedTest, AnInnerEmbeddingOfTheRowsThatReferToARowKeepsOnlyRowsWithAMatch) {
  // The second team has two members, but only the owner is listed, as the filter also thins out
  // the nested rows of the teams that stay.
  EXPECT_EQ(teams_of(owner, owner.user_id), R"([{"name":"first","team_members":[{"user_id":")" + owner.user_id +
                                                R"("}]},)"
                                                R"({"name":"second","team_members":[{"user_id":")" +
                                                owner.user_id + R"("}]}])");
  // The first team has no row for the stranger, so it is missing from the answer instead of
  // appearing with an empty list.
  EXPECT_EQ(teams_of(stranger, stranger.user_id),
            R"([{"name":"second","team_members":[{"user_id":")" + stranger.user_id + R"("}]}])");
  // Without "!inner" every readable row stays, with all its members.
  const auto all = call("GET", "/rest/v1/teams?select=" + encoded("name,team_members(role)"), owner.access_token);
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(all.body, R"([{"name":"first","team_members":[{"role":"owner"}]},)"
                      R"({"name":"second","team_members":[{"role":"owner"},{"role":"member"}]}])");
  // A filter on an embedding that is not there is refused.
  EXPECT_EQ(
      call("GET", "/rest/v1/teams?select=name&team_members.user_id=eq." + owner.user_id, owner.access_token).status,
      400);
}

}  // namespace
}  // namespace mw::test::cloud
