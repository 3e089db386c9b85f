#include "tests/cloud_emulator/fixture.hpp"

namespace mw::test::cloud {
namespace {

constexpr const char* alpha_id = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";

// Three notes of one user, inserted in an order that is not the byte order
// of their names: alpha, Beta, "gamma,delta".
class RestReadTest : public EmulatorTest {
 protected:
  void SetUp() override {
    owner = user("a@example.com");
    emulator.seed("notes", nlohmann::json::array({
                               {{"id", alpha_id},
                                {"directory_id", folder},
                                {"user_id", owner.user_id},
                                {"name", "alpha"},
                                {"version_number", 2},
                                {"updated_at", "2025-03-01T12:00:00Z"}},
                               {{"directory_id", folder},
                                {"user_id", owner.user_id},
                                {"name", "Beta"},
                                {"version_number", 10},
                                {"sync", false},
                                {"updated_at", "2025-03-01T12:00:00.5Z"},
                                {"deleted_at", "2025-03-02T00:00:00Z"}},
                               {{"directory_id", folder},
                                {"user_id", owner.user_id},
                                {"name", "gamma,delta"},
                                {"version_number", 1},
                                {"is_pinned", true},
                                {"updated_at", "2025-02-28T23:59:59.999999Z"}},
                           }));
  }

  std::vector<std::string> names(const std::string& query) {
    const auto reply = call("GET", "/rest/v1/notes?select=name&" + query, owner.access_token);
    EXPECT_EQ(reply.status, 200) << query << ": " << reply.body;
    return reply.status == 200 ? column(reply, "name") : std::vector<std::string>{};
  }

  Tokens owner;
};

struct FilterCase {
  const char* query;
  std::vector<std::string> names;
};

const std::vector<std::string> all_three{"alpha", "Beta", "gamma,delta"};

TEST_F(RestReadTest, FiltersCompareByTheColumnsType) {
  const std::vector<FilterCase> cases{
      // int8: numbers, not digit strings ("10" sorts before "2" as text)
      {"version_number=eq.2", {"alpha"}},
      {"version_number=eq.02", {"alpha"}},
      {"version_number=gt.2", {"Beta"}},
      {"version_number=gte.2", {"alpha", "Beta"}},
      {"version_number=lt.10", {"alpha", "gamma,delta"}},
      {"version_number=lte.1", {"gamma,delta"}},
      {"version_number=neq.2", {"Beta", "gamma,delta"}},
      {"version_number=in.(1,10)", {"Beta", "gamma,delta"}},
      // text: bytes, case-sensitive; quoted in-list items keep their commas
      {"name=eq.beta", {}},
      {"name=eq.Beta", {"Beta"}},
      {"name=lt.alpha", {"Beta"}},
      {"name=in.(\"gamma,delta\",alpha)", {"alpha", "gamma,delta"}},
      {"name=not.eq.alpha", {"Beta", "gamma,delta"}},
      // timestamptz: instants, whatever the offset or precision
      {"updated_at=eq.2025-03-01T13:00:00%2B01:00", {"alpha"}},
      {"updated_at=gt.2025-03-01T12:00:00Z", {"Beta"}},
      {"updated_at=lt.2025-03-01T00:00:00Z", {"gamma,delta"}},
      {"updated_at=gte.2025-02-28T23:59:59.999999Z", all_three},
      // uuid: canonical, so upper case matches
      {"id=eq.0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", {"alpha"}},
      // bool and NULL
      {"sync=eq.false", {"Beta"}},
      {"is_pinned=is.true", {"gamma,delta"}},
      {"deleted_at=is.null", {"alpha", "gamma,delta"}},
      {"deleted_at=not.is.null", {"Beta"}},
      // every filter must hold
      {"sync=eq.true&version_number=gt.1", {"alpha"}},
      {"sync=eq.true&version_number=gt.2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.query), c.names) << c.query;
}

struct RefusalCase {
  const char* query;
  int status;
  const char* code;
};

TEST_F(RestReadTest, RefusesWhatATypedDatabaseRefuses) {
  const std::vector<RefusalCase> cases{
      {"nope=eq.1", 400, "42703"},
      {"id=eq.not-a-uuid", 400, "22P02"},
      {"updated_at=gt.yesterday", 400, "22007"},
      {"deleted_at=eq.", 400, "22007"},
      {"version_number=eq.1.5", 400, "22P02"},
      {"version_number=eq.9223372036854775808", 400, "22003"},
      {"sync=eq.maybe", 400, "22P02"},
      {"order=nope.asc", 400, "42703"},
      {"version_number=between.1", 400, "PGRST100"},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", std::string("/rest/v1/notes?") + c.query, owner.access_token);
    EXPECT_EQ(reply.status, c.status) << c.query;
    ASSERT_NO_THROW((void)reply.json()) << c.query << ": " << reply.body;
    const auto body = reply.json();
    EXPECT_EQ(body.value("code", ""), c.code) << c.query << ": " << reply.body;
    EXPECT_TRUE(body.contains("message") && body.contains("details") && body.contains("hint")) << reply.body;
  }
}

TEST_F(RestReadTest, UnorderedReadsComeInInsertionOrder) {
  EXPECT_EQ(names(""), all_three);
  EXPECT_EQ(names("order=name.asc"), (std::vector<std::string>{"Beta", "alpha", "gamma,delta"}));
}

TEST_F(RestReadTest, SelectOrderAndLimitShapeTheAnswer) {
  const auto reply =
      call("GET", "/rest/v1/notes?select=name,version_number&order=version_number.desc&limit=2", owner.access_token);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"([{"name":"Beta","version_number":10},{"name":"alpha","version_number":2}])");
  EXPECT_EQ(names("order=deleted_at.desc,name.asc"), (std::vector<std::string>{"alpha", "gamma,delta", "Beta"}));
}

TEST_F(RestReadTest, UnknownTableIsNotFound) {
  const auto reply = call("GET", "/rest/v1/nope", owner.access_token);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.json()["code"], "PGRST205");
}

TEST_F(RestReadTest, TimesAreWrittenWithMicrosecondsAndTheUtcOffset) {
  const auto reply = call("GET", std::string("/rest/v1/notes?select=updated_at&name=in.(Beta,\"gamma,delta\")"),
                          owner.access_token);
  EXPECT_EQ(column(reply, "updated_at"),
            (std::vector<std::string>{"2025-03-01T12:00:00.5+00:00", "2025-02-28T23:59:59.999999+00:00"}));
}

}  // namespace
}  // namespace mw::test::cloud
