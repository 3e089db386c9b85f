// The delta since a time, against rows seeded with their times; the
// emulator's clock stands still before all of them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/security/uuid.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"

namespace mw::supabase {
namespace {

using testing::expect_error;

// Seeds rows on both sides of one cut-off time and checks how sync_since sorts them into changed
// records and deleted ids. The fixture sets the emulator's clock and runs the base set-up; the
// tests then sync through the client and read its requests back. A full sync is ten GETs in a
// fixed order: four for changed rows, four for deleted ids, two for link rows. The failure test
// leans on that order, because the number of requests sent tells where a sync stopped.
constexpr const char* since = "2026-01-01T12:00:00+00:00";
// An hour either side of the cut-off, so no seeded row sits exactly on it; the filter is a strict
// "gt.", which would leave such a row out.
constexpr const char* before = "2026-01-01T11:00:00+00:00";
constexpr const char* after = "2026-01-01T13:00:00+00:00";

// Keeps the order of the records, so comparing the result with a vector checks order as well as
// membership.
std::vector<std::string> ids_of(const auto& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.id);
  return ids;
}

class CloudDelta : public testing::SignedInCloud {
 protected:
  void SetUp() override {
    // Set ahead of the base set-up, so that what the set-up does with the emulator already runs at
    // this time. Midnight is twelve hours before the cut-off.
    emulator.clock().set(test::cloud::parse_timestamp("2026-01-01T00:00:00+00:00").value());
    SignedInCloud::SetUp();
  }

  // A row of a soft-deleting table with its two times; answers its id.
  std::string seed(std::string table, const std::string& updated_at, nlohmann::json deleted_at = nullptr) {
    const std::string id = security::generate_uuid_v7();
    // The name carries table and time, to tell rows apart in a failure message. A null deleted_at,
    // the default, marks a live row; created_at stays the same throughout, as the sync does not
    // filter on it.
    nlohmann::json row{{"id", id},           {"user_id", user_id()},   {"name", table + " " + updated_at},
                       {"created_at", before}, {"updated_at", updated_at}, {"deleted_at", std::move(deleted_at)}};
    // Notes and directories hang under the root directory; tags and workspaces have no parent
    // column to fill.
    if (table == "notes") row["directory_id"] = root();
    if (table == "directories") row["parent_id"] = root();
    emulator.seed(table, nlohmann::json::array({row}));
    return id;
  }
};

TEST_F(CloudDelta, ChangedAndDeletedRowsAreToldApart) {
  // The five notes cover the combinations. Updated after and live counts as changed; deleted after
  // the cut-off counts as deleted, whatever updated_at says; updated before and live, or deleted
  // before, shows up nowhere.
  const std::string live = seed("notes", after);
  seed("notes", before);
  const std::string updated_and_deleted = seed("notes", after, "2026-01-01T13:30:00+00:00");
  seed("notes", before, before);
  const std::string deleted_only = seed("notes", before, after);
  const std::string directory = seed("directories", after);
  const std::string gone_directory = seed("directories", before, after);
  const std::string tag = seed("tags", after);
  const std::string gone_tag = seed("tags", before, after);
  const std::string workspace = seed("workspaces", after);
  const std::string gone_workspace = seed("workspaces", before, after);
  // Link rows carry no deleted_at, so updated_at alone decides. The second link stays out because
  // it was updated before the cut-off, even though its note appears among the deleted ids.
  emulator.seed("note_tags", nlohmann::json::array({{{"note_id", live}, {"tag_id", tag}, {"user_id", user_id()},
                                                     {"assigned_at", before}, {"updated_at", after}},
                                                    {{"note_id", deleted_only}, {"tag_id", tag},
                                                     {"user_id", user_id()}, {"assigned_at", before},
                                                     {"updated_at", before}}}));
  emulator.seed("note_workspaces",
                nlohmann::json::array({{{"note_id", live}, {"workspace_id", workspace}, {"user_id", user_id()},
                                        {"assigned_at", before}, {"updated_at", after}}}));
  // Another user's rows stay out.
  auto other = sign_in("b@example.com");
  ASSERT_TRUE(other);
  // Drops the requests made by signing in, so that the list compared at the end holds the sync's
  // own and nothing else.
  emulator.journal().clear();

  // Moves the clock off the full second: midnight plus 1500 ms must come back as 00:00:01.500,
  // which shows that the timestamp is taken from the clock and not from since or a row.
  clock.advance(std::chrono::milliseconds(1500));
  auto delta = client->sync_since({.since = since});
  ASSERT_TRUE(delta) << delta.error().display();
  EXPECT_EQ(ids_of(delta->changed_notes), std::vector<std::string>{live});
  // The note updated at 13:00 and deleted at 13:30 is listed here and not among the changed ones,
  // because the changed query also asks for deleted_at=is.null.
  EXPECT_EQ(delta->deleted_note_ids, (std::vector<std::string>{updated_and_deleted, deleted_only}));
  EXPECT_EQ(ids_of(delta->changed_directories), std::vector<std::string>{directory});
  EXPECT_EQ(delta->deleted_directory_ids, std::vector<std::string>{gone_directory});
  EXPECT_EQ(ids_of(delta->changed_tags), std::vector<std::string>{tag});
  EXPECT_EQ(delta->deleted_tag_ids, std::vector<std::string>{gone_tag});
  EXPECT_EQ(ids_of(delta->changed_workspaces), std::vector<std::string>{workspace});
  EXPECT_EQ(delta->deleted_workspace_ids, std::vector<std::string>{gone_workspace});
  ASSERT_EQ(delta->changed_note_tags.size(), 1u);
  EXPECT_EQ(delta->changed_note_tags[0],
            (NoteTagAssignment{.note_id = live, .tag_id = tag, .assigned_at = before, .updated_at = after}));
  ASSERT_EQ(delta->changed_note_workspaces.size(), 1u);
  EXPECT_EQ(delta->changed_note_workspaces[0].workspace_id, workspace);
  EXPECT_EQ(delta->sync_timestamp, "2026-01-01T00:00:01.500+00:00");
  // Fetching a delta does not record a sync: the last sync time is still unset after a successful
  // call.
  EXPECT_EQ(client->last_sync_at({}).value(), std::nullopt);

  // sent() gives the queries decoded, hence the plain colons and plus sign; the encoded form is
  // checked in the next test.
  const std::string t = "gt." + std::string(since);
  // Changed rows are fetched whole, deleted ones by id alone. The order is part of the
  // expectation, as the comparison is between vectors.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET notes?select=*&updated_at=" + t + "&deleted_at=is.null",
                        "GET directories?select=*&updated_at=" + t + "&deleted_at=is.null",
                        "GET tags?select=*&updated_at=" + t + "&deleted_at=is.null",
                        "GET workspaces?select=*&updated_at=" + t + "&deleted_at=is.null",
                        "GET notes?select=id&deleted_at=" + t,
                        "GET directories?select=id&deleted_at=" + t,
                        "GET tags?select=id&deleted_at=" + t,
                        "GET workspaces?select=id&deleted_at=" + t,
                        "GET note_tags?select=*&updated_at=" + t,
                        "GET note_workspaces?select=*&updated_at=" + t,
                    }));
}

TEST_F(CloudDelta, TheTimeGoesOutVerbatimAndFormEncoded) {
  ASSERT_TRUE(client->sync_since({.since = since}));
  // The plus sign of the offset has to go out as %2B, since a bare plus in a form-encoded query
  // reads as a space.
  EXPECT_EQ(testing::queries(emulator, "GET", "/rest/v1/note_tags").back(),
            "select=*&updated_at=gt.2026-01-01T12%3A00%3A00%2B00%3A00");
  // Not parsed: an empty time is "gt." alone, and the server judges it.
  auto empty = client->sync_since({.since = ""});
  ASSERT_FALSE(empty);
  // The last GET on notes is still the one for changed rows. Had the sync gone on after the
  // refusal, the query for deleted ids would stand here instead.
  EXPECT_EQ(testing::queries(emulator, "GET", "/rest/v1/notes").back(),
            "select=*&updated_at=gt.&deleted_at=is.null");

  // Nothing changed: every list empty, a timestamp all the same.
  auto nothing = client->sync_since({.since = after});
  ASSERT_TRUE(nothing) << nothing.error().display();
  // Compared as a whole, so a stray entry in any list fails the test. The clock was not advanced,
  // and a time on the full second is written without a fraction.
  EXPECT_EQ(*nothing, (SyncDelta{.sync_timestamp = "2026-01-01T00:00:00+00:00"}));
}

TEST_F(CloudDelta, TheFirstFailureDiscardsEverything) {
  // The request count follows from the fixed order. The second GET on tags, for example, is the
  // query for deleted tags: four changed queries, then notes, directories and tags make 7. Replies
  // with status 200 fail while being read, over a numeric id, a missing assigned_at or an empty
  // object, and are reported as network errors. A 401 has its own message, which does not name the
  // table.
  const struct {
    std::string table;
    int nth;  // of the GETs on that table
    int status;
    std::string body;
    std::string error;
    std::size_t requests;  // sent in all
  } cases[] = {
      {"workspaces", 1, 404, "", "supabase: fetch workspaces failed: 404 Not Found", 4},
      {"notes", 1, 503, "", "supabase: fetch notes failed: 503 Service Unavailable", 1},
      {"tags", 2, 500, "", "supabase: fetch deleted tags failed: 500 Internal Server Error", 7},
      {"notes", 2, 200, R"([{"id":1}])", "network", 5},
      {"note_tags", 1, 200, R"([{"note_id":"n","tag_id":"t","updated_at":"u"}])", "network", 9},
      {"note_workspaces", 1, 401, "", "supabase: authentication rejected", 10},
      {"directories", 1, 200, "[{}]", "network", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table + " " + std::to_string(c.nth));
    emulator.add_fault({.method = "GET",
                        .path = "/rest/v1/" + c.table,
                        .nth = static_cast<std::size_t>(c.nth),
                        .kind = test::cloud::Fault::Kind::status,
                        .status = c.status,
                        .headers = {{"Content-Type", "application/json"}},
                        .body = c.body});
    auto delta = client->sync_since({.since = since});
    ASSERT_FALSE(delta);
    expect_error(delta.error(), c.error);
    EXPECT_EQ(sent().size(), c.requests);
    // A fault left in place could hit a request of a later round and spoil its count.
    emulator.journal().clear_faults();
  }
  // A link row in array form is read too.
  answer_next("GET", "note_tags", 200, R"([["n","t","a","u"]])");
  auto arrays = client->sync_since({.since = since});
  ASSERT_TRUE(arrays) << arrays.error().display();
  EXPECT_EQ(arrays->changed_note_tags,
            (std::vector<NoteTagAssignment>{{.note_id = "n", .tag_id = "t", .assigned_at = "a", .updated_at = "u"}}));
}

}  // namespace
}  // namespace mw::supabase
