/*
 * Checks what the emulator records about requests and how it can be made to fail on purpose.
 * Requests go through the real HTTP path, and the journal is then compared with what was sent and
 * what was answered. Sign-in happens in SetUp and leaves no journal entry, so tests can count
 * entries from zero. Faults are set before the request they should hit, and status 0 from the
 * client stands for no answer at all.
 */
#include "tests/cloud_emulator/fixture.hpp"

namespace mw::test::cloud {
namespace {

class JournalTest : public EmulatorTest {
 protected:
  void SetUp() override { owner = user("a@example.com"); }
  RawReply insert(const std::string& name) {
    return post("/rest/v1/notes", owner.access_token, {{"directory_id", folder}, {"name", name}});
  }
  Tokens owner;
};

TEST_F(JournalTest, KeepsEachRequestExactlyAsSent) {
  // The escapes must survive in the journal: decoded, %2C would become a comma that looks like
  // another list item, and %2B a plus sign that query parsing may read as a space.
  const std::string query = "select=id,name&name=in.(%22a%2Cb%22,c)&order=name.asc&updated_at=gt.2025-03-01T12:00:00%2B01:00";
  ASSERT_EQ(call("GET", "/rest/v1/notes?" + query, owner.access_token).status, 200);
  ASSERT_EQ(insert("n").status, 201);

  const auto entries = emulator.journal().requests();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].method, "GET");
  EXPECT_EQ(entries[0].path, "/rest/v1/notes");
  EXPECT_EQ(entries[0].raw_query, query);
  EXPECT_EQ(entries[0].status, 200);
  EXPECT_EQ(entries[1].method, "POST");
  EXPECT_EQ(entries[1].body, nlohmann::json({{"directory_id", folder}, {"name", "n"}}).dump());
  EXPECT_EQ(entries[1].status, 201);
  // Wrapped in a Request only to use its header() lookup on the recorded list.
  const Request as_request{.headers = entries[1].headers};
  EXPECT_EQ(as_request.header("apikey"), emulator.anon_key());
  EXPECT_EQ(as_request.header("authorization"), "Bearer " + owner.access_token);
}

TEST_F(JournalTest, AStatusFaultHitsOnlyTheNthMatch) {
  // Only requests that match method and path are counted. "one" is the first match, "two" the
  // second and gets the 503, and "three" passes, so the fault fires once.
  emulator.add_fault({.method = "POST",
                      .path = "/rest/v1/notes",
                      .nth = 2,
                      .kind = Fault::Kind::status,
                      .status = 503,
                      .headers = {{"Retry-After", "7"}},
                      .body = R"({"message":"busy"})"});
  EXPECT_EQ(call("GET", "/rest/v1/notes", owner.access_token).status, 200);  // another method: not counted
  EXPECT_EQ(insert("one").status, 201);
  const auto hit = insert("two");
  EXPECT_EQ(hit.status, 503);
  EXPECT_EQ(hit.header("Retry-After"), "7");
  EXPECT_EQ(hit.body, R"({"message":"busy"})");
  EXPECT_EQ(insert("three").status, 201);

  std::vector<std::string> names;
  for (const auto& row : emulator.rows("notes")) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "three"}));
  // Index 2 is "two", after the GET and "one"; the journal keeps the status the fault produced.
  EXPECT_EQ(emulator.journal().requests()[2].status, 503);
}

struct CutCase {
  // The fault to set, with the rows that must be in the table after one insert under it.
  Fault::Kind kind;
  std::size_t rows_left;
};

TEST_F(JournalTest, ACutConnectionGetsNoAnswerAndKeepsWhatWasCommitted) {
  // Cut before the commit, nothing is stored; cut after it, the row exists although the client
  // never heard so. The delay answers as usual and serves as the contrast.
  for (const auto& c : {CutCase{Fault::Kind::cut_before_commit, 0}, CutCase{Fault::Kind::cut_after_commit, 1},
                        CutCase{Fault::Kind::delay, 1}}) {
    // Rows and faults are cleared for each case, but the journal is not, which is why its last
    // entry is the one examined.
    clear_table("notes");
    emulator.journal().clear_faults();
    emulator.add_fault({.method = "POST", .kind = c.kind, .delay = std::chrono::milliseconds(20)});
    const auto reply = insert("n");
    const bool answered = c.kind == Fault::Kind::delay;
    EXPECT_EQ(reply.status, answered ? 201 : 0) << static_cast<int>(c.kind);
    EXPECT_EQ(emulator.rows("notes").size(), c.rows_left) << static_cast<int>(c.kind);
    const auto requests = emulator.journal().requests();
    ASSERT_FALSE(requests.empty()) << static_cast<int>(c.kind);
    EXPECT_EQ(requests.back().status, answered ? 201 : 0);
  }
}

TEST_F(JournalTest, AClosedListenerRefusesConnectionsUntilOpened) {
  emulator.close_listener();
  EXPECT_EQ(call("GET", "/rest/v1/notes", owner.access_token).status, 0);
  emulator.open_listener();
  // The token from before the closing still works, so closing the listener doesn't drop the
  // sessions.
  EXPECT_EQ(call("GET", "/rest/v1/notes", owner.access_token).status, 200);
}

TEST_F(JournalTest, TheRequestListIsServedOverHttp) {
  ASSERT_EQ(insert("n").status, 201);
  const auto listing = raw_request(emulator.port(), "GET", "/__emulator/requests");
  ASSERT_EQ(listing.status, 200);
  const auto entries = listing.json();
  ASSERT_EQ(entries.size(), 1u);  // the listing itself is not recorded
  EXPECT_EQ(entries[0]["method"], "POST");
  EXPECT_EQ(entries[0]["path"], "/rest/v1/notes");
  EXPECT_EQ(entries[0]["status"], 201);
}

}  // namespace
}  // namespace mw::test::cloud
