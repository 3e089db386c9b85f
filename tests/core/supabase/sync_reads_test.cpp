// What the daemon's uploads read of the notes table: one note's hash, its
// version with its encryption flag, and the paged listings of a full scan.

#include <gtest/gtest.h>

#include "core/supabase/client.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;

// Checks what is read from the notes table before an upload and during a full scan: a note's hash,
// its version with its encryption flag, and page by page listings. The tests put rows straight
// into the emulator through add(), call the client and compare the results, in places also the
// exact requests. Clearing the journal after the setup keeps the setup's own requests out of those
// comparisons. A few replies are replaced with answer_next to show malformed or shortened answers.
class SyncReads : public SignedInCloud {
 protected:
  // `extra` is merged last, so it can add columns or replace the defaults.
  std::string add(const std::string& id, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json row = {{"id", id}, {"directory_id", root()}, {"user_id", user_id()}, {"name", "n"}};
    row.update(extra);
    emulator.seed("notes", nlohmann::json::array({row}));
    return id;
  }
};

// The two ids differ in the last digit only, which makes first_id sort before second_id. Their hex
// letters give upper_case something to change.
constexpr const char* first_id = "0190f3c1-0000-7000-8000-00000000000a";
constexpr const char* second_id = "0190f3c1-0000-7000-8000-00000000000b";

TEST_F(SyncReads, TheHashOfALiveNoteAloneIsAskedFor) {
  add(first_id, {{"content_hash", "abc"}});
  add(second_id, {{"content_hash", "def"}, {"deleted_at", "2026-01-01T00:00:00+00:00"}});
  emulator.journal().clear();

  auto hash = client->fetch_note_content_hash(testing::upper_case(first_id));
  ASSERT_TRUE(hash) << hash.error().display();
  EXPECT_EQ(*hash, "abc");
  EXPECT_EQ(sent(), std::vector<std::string>{"GET notes?id=eq." + std::string(first_id) +
                                             "&select=content_hash&deleted_at=is.null"});
  // A tombstoned note is filtered out by the query, so the lookup succeeds with no hash although
  // the row has one.
  auto tombstoned = client->fetch_note_content_hash(second_id);
  ASSERT_TRUE(tombstoned);
  EXPECT_FALSE(*tombstoned);
}

TEST_F(SyncReads, AHashLookupFailsAsTheReplySays) {
  auto invalid = client->fetch_note_content_hash("x");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind(), ErrorKind::Validation);
  EXPECT_TRUE(sent().empty());

  answer_next("GET", "notes", 500);
  auto refused = client->fetch_note_content_hash(first_id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "supabase: fetch note content hash failed: 500 Internal Server Error");

  // With the key given twice there is no telling which hash is right, so the row is rejected and
  // neither value is picked.
  answer_next("GET", "notes", 200, R"([{"content_hash":"a","content_hash":"b"}])");
  auto repeated = client->fetch_note_content_hash(first_id);
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().kind(), ErrorKind::Network);

  // Only the first row counts: it lacks the hash, and the "b" of the second row must not be used
  // in its place.
  answer_next("GET", "notes", 200, R"([{"other":1},{"content_hash":"b"}])");
  auto missing = client->fetch_note_content_hash(first_id);
  ASSERT_TRUE(missing) << missing.error().display();
  EXPECT_FALSE(*missing);
}

TEST_F(SyncReads, TheUploadStateCarriesVersionAndEncryption) {
  add(first_id, {{"version_number", 7}, {"is_encrypted", true}});
  auto state = client->fetch_note_upload_state(first_id);
  ASSERT_TRUE(state) << state.error().display();
  EXPECT_EQ(*state, (NoteUploadState{.version_number = 7, .is_encrypted = true}));
  // Unlike the hash lookup, which reports a missing row as an empty value, this call makes it a
  // NotFound error.
  auto unknown = client->fetch_note_upload_state(second_id);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), ErrorKind::NotFound);
}

TEST_F(SyncReads, ListingsReadEveryPage) {
  for (int i = 0; i < 5; ++i) {
    char id[40];
    // Zero padding to 12 digits makes the ids sort in the order of i. Each is 36 characters, which
    // fits the buffer along with the terminator.
    std::snprintf(id, sizeof id, "0190f3c1-0000-7000-8000-%012d", i);
    add(id, {{"version_number", i + 1}, {"deleted_at", i == 2 ? nlohmann::json("2026-01-01T00:00:00+00:00")
                                                              : nlohmann::json(nullptr)}});
  }
  emulator.journal().clear();
  auto notes = client->list_note_sync_states(2);
  ASSERT_TRUE(notes) << notes.error().display();
  ASSERT_EQ(notes->size(), 5u);
  EXPECT_EQ(notes->at(4).version_number, 5);
  EXPECT_TRUE(notes->at(2).deleted_at);
  // Pages of two give 2, 2 and 1 rows, and a fourth, empty page ends the reading. The tombstoned
  // note is listed along with the rest.
  EXPECT_EQ(sent().size(), 4u);

  auto tag = client->add_tag({.name = "t"});
  ASSERT_TRUE(tag);
  ASSERT_TRUE(client->add_note_tag({.note_id = notes->at(0).id, .tag_id = tag->id}));
  emulator.journal().clear();
  // The template argument chooses the link table and its column, here note_tags and tag_id; the
  // result holds it under the common name label_id.
  auto links = client->list_note_label_links<TagData>(2);
  ASSERT_TRUE(links) << links.error().display();
  ASSERT_EQ(links->size(), 1u);
  EXPECT_EQ(links->at(0).label_id, tag->id);
  // The second offset is 1, the number of rows received, not the page size of 2. Sorting by both
  // columns keeps the order fixed between requests, so no link is skipped or read twice.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET note_tags?select=note_id,tag_id&order=note_id.asc,tag_id.asc&limit=2&offset=0",
                        "GET note_tags?select=note_id,tag_id&order=note_id.asc,tag_id.asc&limit=2&offset=1"}));
}

TEST_F(SyncReads, AServerThatCapsItsRepliesStillGivesEveryRow) {
  add(first_id);
  add(second_id);
  // The first page comes back with one row where three were asked for.
  answer_next("GET", "notes", 200, std::string(R"([{"id":")") + first_id + R"("}])");
  // One row for a page of three must not be taken for the end, and the next offset has to be 1.
  // Stopping there, or moving on by three, would lose second_id.
  auto notes = client->list_note_sync_states(3);
  ASSERT_TRUE(notes) << notes.error().display();
  ASSERT_EQ(notes->size(), 2u);
  EXPECT_EQ(notes->at(1).id, second_id);
}

}  // namespace
}  // namespace mw::supabase
