/*
 * Sends writes to the emulator's REST endpoint and checks both the answer and what the tables hold
 * afterwards. Tests send HTTP requests through the fixture's helpers, compare status, error code
 * and body, and where stored state matters read the rows straight from the emulator, so a correct
 * reply cannot hide a wrong table. Table-driven tests loop over case structs, and clear and seed
 * the table first where leftovers would change the outcome. The last test calls the REST handler
 * directly, because the list of changes it inspects is part of the handler's result. A clock set
 * before each test lets timestamps be compared as exact strings.
 */
#include "tests/cloud_emulator/fixture.hpp"

namespace mw::test::cloud {
namespace {

// The id that note() puts in each body. Two notes built by note() therefore collide on the key
// unless with() overrides the id, which the upsert test relies on and the twin tests must avoid.
constexpr const char* note_id = "5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d";

class RestWriteTest : public EmulatorTest {
 protected:
  void SetUp() override {
    owner = user("a@example.com");
    // The emulator's time is set here and moved by advance(), so expected times are exact. The six
    // fraction digits also check that microseconds survive into the reply.
    emulator.clock().set(*parse_timestamp("2025-03-01T12:00:00.123456Z"));
  }

  // Leaves out user_id. A POST takes it from the caller, as AnInsertFillsTheDefaults checks, while
  // the tests that seed rows add it themselves.
  nlohmann::json note(const std::string& name) {
    return {{"id", note_id}, {"directory_id", folder}, {"name", name}};
  }

  // Reads the stored rows without a REST request, so the check does not depend on the GET handling
  // or on the reply under test.
  std::vector<Row> notes() { return emulator.rows("notes"); }

  Tokens owner;
};

// One request and its expected answer. rows_back tells whether the reply carries the written or
// deleted row as a JSON array; if false, the body must be completely empty.
struct PreferCase {
  const char* method;
  const char* target;
  const char* prefer;  // nullptr: no Prefer header
  int status;
  bool rows_back;
};

TEST_F(RestWriteTest, EachPreferFormAnswersAsPostgrestDoes) {
  const std::vector<PreferCase> cases{
      {"POST", "/rest/v1/notes", nullptr, 201, false},
      {"POST", "/rest/v1/notes", "return=minimal", 201, false},
      {"POST", "/rest/v1/notes", "return=representation", 201, true},
      {"PATCH", "/rest/v1/notes?id=eq.5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d", nullptr, 204, false},
      {"PATCH", "/rest/v1/notes?id=eq.5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d", "return=minimal", 204, false},
      {"PATCH", "/rest/v1/notes?id=eq.5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d", "return=representation", 200, true},
      {"DELETE", "/rest/v1/notes?id=eq.5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d", nullptr, 204, false},
      {"DELETE", "/rest/v1/notes?id=eq.5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d", "return=representation", 200, true},
  };
  for (const auto& c : cases) {
    const std::string method = c.method;
    // Each case starts from an empty table. The POST cases all send the same id, so a row left by
    // the one before would turn the expected 201 into a 409.
    clear_table("notes");
    // PATCH and DELETE need a row that their id filter matches; POST needs that id to be free.
    if (method != "POST") {
      emulator.seed("notes", with(note("seeded"), {{"user_id", owner.user_id}}));
    }
    Headers prefer;
    if (c.prefer != nullptr) prefer.emplace_back("Prefer", c.prefer);
    // PATCH sends the whole note, id included, so it sets the key to the value it already has.
    // That must not count as a duplicate. DELETE sends no body.
    const auto body = method == "DELETE" ? std::nullopt : std::optional(note("written").dump());
    const auto reply = call(method, c.target, owner.access_token, body, prefer);
    const std::string label = method + " " + (c.prefer ? c.prefer : "(none)");
    EXPECT_EQ(reply.status, c.status) << label << ": " << reply.body;
    if (c.rows_back) {
      // An ASSERT, so that the test stops before indexing into a reply with some other number of
      // rows.
      ASSERT_EQ(reply.json().size(), 1u) << label;
      EXPECT_EQ(reply.json()[0]["id"], note_id) << label;
    } else {
      EXPECT_EQ(reply.body, "") << label;
    }
  }
}

TEST_F(RestWriteTest, AnInsertFillsTheDefaults) {
  // Sends just two columns; the values checked below for the others must come from the emulator.
  const auto reply = post("/rest/v1/notes", owner.access_token, {{"directory_id", folder}, {"name", "n"}},
                          {{"Prefer", "return=representation"}});
  ASSERT_EQ(reply.status, 201) << reply.body;
  const auto row = reply.json()[0];
  EXPECT_TRUE(canonical_uuid(row["id"].get<std::string>()).has_value());
  EXPECT_EQ(row["user_id"], owner.user_id);
  EXPECT_EQ(row["version_number"], 1);
  EXPECT_EQ(row["sync"], true);
  EXPECT_EQ(row["created_at"], "2025-03-01T12:00:00.123456+00:00");
  EXPECT_EQ(row["updated_at"], "2025-03-01T12:00:00.123456+00:00");
  EXPECT_TRUE(row["deleted_at"].is_null());

  // note_id names no note inserted here, as the one above was given an id of its own. The conflict
  // row must be accepted all the same, with an empty base_content taken as a value and resolved
  // filled in as false.
  const auto conflict = post("/rest/v1/conflicts", owner.access_token,
                             {{"note_id", note_id}, {"base_version", 1}, {"local_version", 2}, {"remote_version", 2},
                              {"base_content", ""}, {"local_content", "l"}, {"remote_content", "r"}},
                             {{"Prefer", "return=representation"}});
  ASSERT_EQ(conflict.status, 201) << conflict.body;
  EXPECT_EQ(conflict.json()[0]["resolved"], false);
}

TEST_F(RestWriteTest, AnUpdateStampsUpdatedAtAndKeepsTheRest) {
  ASSERT_EQ(post("/rest/v1/notes", owner.access_token, note("old")).status, 201);
  // Moves the time between insert and update so the two stamps differ: 12:00:00 plus 90 seconds
  // gives 12:01:30, while created_at must stay at the insert time.
  emulator.clock().advance(std::chrono::seconds(90));
  const auto reply = call("PATCH", std::string("/rest/v1/notes?id=eq.") + note_id, owner.access_token,
                          nlohmann::json{{"name", "new"}}.dump(), {{"Prefer", "return=representation"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const auto row = reply.json()[0];
  EXPECT_EQ(row["name"], "new");
  EXPECT_EQ(row["created_at"], "2025-03-01T12:00:00.123456+00:00");
  EXPECT_EQ(row["updated_at"], "2025-03-01T12:01:30.123456+00:00");
}

TEST_F(RestWriteTest, UpsertsIgnoreOrMergeTheSentColumnsOnly) {
  // Stores a content that no later body sends, so the merge below can show that a column left out
  // keeps its value.
  ASSERT_EQ(post("/rest/v1/notes", owner.access_token, with(note("old"), {{"content", "keep"}}),
                 {}).status,
            201);
  const auto ignored = post("/rest/v1/notes", owner.access_token, note("ignored"),
                            {{"Prefer", "resolution=ignore-duplicates,return=representation"}});
  EXPECT_EQ(ignored.status, 201) << ignored.body;
  // A skipped duplicate still answers 201, but the representation lists no row for it, hence an
  // empty array and not the existing note.
  EXPECT_EQ(ignored.body, "[]");
  EXPECT_EQ(notes().at(0)["name"], "old");

  // One second on, so the merge's updated_at of 12:00:01 can be told from the insert's 12:00:00.
  emulator.clock().advance(std::chrono::seconds(1));
  const auto merged = post("/rest/v1/notes", owner.access_token, note("merged"),
                           {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  EXPECT_EQ(merged.status, 201) << merged.body;
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0]["name"], "merged");
  EXPECT_EQ(notes()[0]["content"], "keep");
  EXPECT_EQ(notes()[0]["updated_at"], "2025-03-01T12:00:01.123456+00:00");

  // The same id with no resolution preference is an error, and the details name the key column and
  // its value.
  const auto duplicate = post("/rest/v1/notes", owner.access_token, note("again"));
  EXPECT_EQ(duplicate.status, 409);
  EXPECT_EQ(duplicate.json()["code"], "23505");
  EXPECT_EQ(duplicate.json()["details"], std::string("Key (id)=(") + note_id + ") already exists.");
}

// A body to refuse, with the status and error code expected for it. Codes that begin with PGRST
// are PostgREST's own; the others are PostgreSQL SQLSTATE values.
struct BadBodyCase {
  const char* label;
  std::string body;
  int status;
  const char* code;
};

TEST_F(RestWriteTest, RefusedBodiesChangeNothing) {
  const std::vector<BadBodyCase> cases{
      {"missing NOT NULL column", R"({"directory_id":"11111111-2222-4333-8444-555555555555"})", 400, "23502"},
      {"empty text into a time",
       R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"n","deleted_at":""})", 400, "22007"},
      {"text into a uuid", R"({"directory_id":"root","name":"n"})", 400, "22P02"},
      {"text into int8", R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"n","sort_order":"x"})",
       400, "22P02"},
      {"unknown column", R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"n","colour":"red"})",
       400, "PGRST204"},
      {"not JSON", "{", 400, "PGRST102"},
      {"second row of a batch fails",
       R"([{"directory_id":"11111111-2222-4333-8444-555555555555","name":"ok"},{"directory_id":"11111111-2222-4333-8444-555555555555"}])",
       400, "23502"},
  };
  for (const auto& c : cases) {
    const auto reply = call("POST", "/rest/v1/notes", owner.access_token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.label << ": " << reply.body;
    // A reply object without a code gives an empty string here, which fails the comparison under
    // the case's label instead of throwing.
    EXPECT_EQ(reply.json().value("code", ""), c.code) << c.label << ": " << reply.body;
  }
  // One check after the loop covers all cases, since nothing clears the table between them. In the
  // batch case the valid first row, "ok", must vanish along with the refused second one.
  EXPECT_TRUE(notes().empty());
}

// A statement over several rows that is refused at a later row puts the
// earlier ones back.
TEST_F(RestWriteTest, AnUpdateRefusedAtItsSecondRowLeavesTheFirstAsItWas) {
  const std::string first = "11111111-2222-4333-8444-000000000001";
  const std::string second = "11111111-2222-4333-8444-000000000002";
  for (const auto& id : {first, second}) {
    emulator.seed("notes", with(note("twin"), {{"id", id}, {"user_id", owner.user_id}}));
  }
  const std::string taken = "11111111-2222-4333-8444-000000000009";
  // Gives both twins the same new id. The first row can take it, and the second then collides with
  // the first, so the 409 arises after one row has already been changed.
  const auto reply = call("PATCH", "/rest/v1/notes?name=eq.twin", owner.access_token, R"({"id":")" + taken + R"("})");
  EXPECT_EQ(reply.status, 409) << reply.body;
  const auto rows = notes();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], first);
  EXPECT_EQ(rows[1]["id"], second);
  // The key index was put back too: both old ids are found, the new one is not.
  const auto found = call("GET", "/rest/v1/notes?id=eq." + first + "&select=id", owner.access_token);
  EXPECT_EQ(found.json().size(), 1u) << found.body;
  const auto gone = call("GET", "/rest/v1/notes?id=eq." + taken + "&select=id", owner.access_token);
  EXPECT_TRUE(gone.json().empty()) << gone.body;
}

// Ids for two rows that share a name, so name=eq.twin matches both and an id filter matches one.
constexpr const char* first_twin = "11111111-2222-4333-8444-000000000001";
constexpr const char* second_twin = "11111111-2222-4333-8444-000000000002";

// One write sent with the single-object Accept header. When the expected status is 406,
// rows_written goes into the error details, so 2 gives "The result contains 2 rows".
struct ObjectWriteCase {
  const char* label;
  const char* method;
  const char* target;
  const char* body;  // nullptr: none
  const char* prefer;
  int status;
  int rows_written;       // the rows the statement touched; unless 1 it is undone
  const char* name_back;  // the object's "name"; nullptr: no body
};

// Two notes named "twin"; a single-object write must touch exactly one row,
// or it is refused and leaves the table as it was.
TEST_F(RestWriteTest, ASingleObjectWriteTouchesOneRowOrNone) {
  // This string and two_new must outlive cases, which keeps only the pointers from c_str().
  const std::string twin_one = std::string("/rest/v1/notes?id=eq.") + first_twin;
  const std::string two_new =
      R"([{"directory_id":"11111111-2222-4333-8444-555555555555","name":"x"},{"directory_id":"11111111-2222-4333-8444-555555555555","name":"y"}])";
  const std::vector<ObjectWriteCase> cases{
      {"insert of one", "POST", "/rest/v1/notes",
       R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"new"})", "return=representation", 201, 1,
       "new"},
      {"insert of one, minimal", "POST", "/rest/v1/notes",
       R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"new"})", "return=minimal", 201, 1, nullptr},
      {"insert of two", "POST", "/rest/v1/notes", two_new.c_str(), "return=representation", 406, 2, nullptr},
      {"update of one", "PATCH", twin_one.c_str(), R"({"name":"renamed"})", "return=representation", 200, 1, "renamed"},
      {"update of two", "PATCH", "/rest/v1/notes?name=eq.twin", R"({"name":"renamed"})", "return=representation", 406,
       2, nullptr},
      {"update of none", "PATCH", "/rest/v1/notes?name=eq.nope", R"({"name":"renamed"})", "return=representation", 406,
       0, nullptr},
      {"update of two, minimal", "PATCH", "/rest/v1/notes?name=eq.twin", R"({"name":"renamed"})", "return=minimal", 406,
       2, nullptr},
      {"delete of one", "DELETE", twin_one.c_str(), nullptr, "return=representation", 200, 1, "twin"},
      {"delete of two", "DELETE", "/rest/v1/notes?name=eq.twin", nullptr, "return=representation", 406, 2, nullptr},
  };
  for (const auto& c : cases) {
    clear_table("notes");
    for (const char* id : {first_twin, second_twin}) {
      emulator.seed("notes", with(note("twin"), {{"id", id}, {"user_id", owner.user_id}}));
    }
    // A snapshot of whole rows, so the comparison after a refusal also catches a changed
    // updated_at, not just a changed name or a missing row.
    const auto before = notes();
    const auto body = c.body ? std::optional<std::string>(c.body) : std::nullopt;
    const auto reply = call(c.method, c.target, owner.access_token, body,
                            {{"Prefer", c.prefer}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(reply.status, c.status) << c.label << ": " << reply.body;
    // The refusal has a body even under return=minimal, and matching no rows is refused just like
    // matching two.
    if (c.status == 406) {
      EXPECT_EQ(reply.json(),
                nlohmann::json({{"code", "PGRST116"},
                                {"details", "The result contains " + std::to_string(c.rows_written) + " rows"},
                                {"hint", nullptr},
                                {"message", "JSON object requested, multiple (or no) rows returned"}}))
          << c.label;
      EXPECT_EQ(notes(), before) << c.label << ": undone";
    } else if (c.name_back != nullptr) {
      ASSERT_TRUE(reply.json().is_object()) << c.label << ": " << reply.body;
      EXPECT_EQ(reply.json()["name"], c.name_back) << c.label;
      EXPECT_EQ(reply.header("Content-Type"), "application/vnd.pgrst.object+json; charset=utf-8") << c.label;
    } else {
      EXPECT_EQ(reply.body, "") << c.label;
    }
  }
}

// An undone statement commits nothing, so there is no change to announce.
TEST_F(RestWriteTest, AnUndoneSingleObjectWriteLeavesNoChange) {
  for (const char* id : {first_twin, second_twin}) {
    emulator.seed("notes", with(note("twin"), {{"id", id}, {"user_id", owner.user_id}}));
  }
  const Caller caller{.role = Caller::Role::user, .user_id = owner.user_id};
  // Runs the same PATCH with a chosen Accept header, so the two calls below differ in nothing
  // else. The result is filled inside the with_db callback and returned once that is over.
  const auto statement = [&](const char* accept) {
    Request request{.method = "PATCH",
                    .path = "/rest/v1/notes",
                    .raw_query = "name=eq.twin",
                    .headers = {{"Prefer", "return=representation"}, {"Content-Type", "application/json"}},
                    .body = R"({"name":"renamed"})"};
    request.headers.push_back({"Accept", accept});
    Statement result;
    emulator.with_db([&](Database& db) { result = run_rest(db, *find_table("notes"), request, caller); });
    return result;
  };
  // The refused call has to come first. The accepted one renames both twins, after which
  // name=eq.twin would match nothing; its two changes also show that the refused call left both
  // names in place.
  const auto undone = statement("application/vnd.pgrst.object+json");
  EXPECT_EQ(undone.reply.status, 406);
  EXPECT_TRUE(undone.changes.empty());
  const auto done = statement("application/json");
  EXPECT_EQ(done.reply.status, 200);
  EXPECT_EQ(done.changes.size(), 2u);
}

}  // namespace
}  // namespace mw::test::cloud
