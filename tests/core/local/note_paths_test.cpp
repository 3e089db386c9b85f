// Each device's path of each note: storing, replacing with restore on
// failure, listing, removal and the name lookup.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/sql/statement.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Ids in lower case, the form in which rows hold them. Tests hand in upper-case spellings and
// expect these back.
constexpr const char* kDevice = "0190a000-0000-7000-8000-00000000000d";
constexpr const char* kOtherDevice = "0190a000-0000-7000-8000-0000000000ee";
constexpr const char* kMappedNote = "0190a000-0000-7000-8000-000000000001";
constexpr const char* kOtherNote = "0190a000-0000-7000-8000-000000000002";

// Runs each test on a fresh in-memory database. The functions under test are called on db(), while
// the helpers read and write the DeviceNoteMapping table directly, so rows can be set up and
// checked without relying on those functions.
class NotePaths : public ::testing::Test {
 protected:
  // Opened here and not in a constructor because ASSERT can stop the test: GoogleTest skips the
  // body after a fatal failure in SetUp, so db() is never used without a database.
  void SetUp() override {
    auto opened = Db::memory();
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
  }

  Db& db() { return *db_; }

  void sql(const std::string& text) {
    auto done = db().storage().execute_sql(text);
    ASSERT_TRUE(done) << done.error();
  }

  // Goes past set_note_path, so one device and note can get several rows; the table accepts that,
  // and the replace and remove tests need it. Ids are stored just as given, so pass them in lower
  // case.
  void insert_row(const std::string& device, const std::string& note, const std::string& path) {
    auto done = db().storage().execute(sql::insert_into("DeviceNoteMapping")
                                           .columns({"device_id", "note_id", "local_path"})
                                           .values({device, note, path})
                                           .build());
    ASSERT_TRUE(done) << done.error();
  }

  // (device, note, path) of every row, in storage order.
  std::vector<std::string> rows() {
    // There is no ORDER BY: the expected lists count on rows coming back in the order they were
    // inserted, so a path stored anew stands last.
    auto result = db().storage().execute_sql("SELECT device_id, note_id, local_path FROM DeviceNoteMapping");
    EXPECT_TRUE(result) << result.error();
    std::vector<std::string> out;
    for (const auto& row : result->rows()->rows) out.push_back(row[0].text + " " + row[1].text + " " + row[2].text);
    return out;
  }

  // Must build the same text as rows(), since the two are compared as strings.
  std::string row(const std::string& device, const std::string& note, const std::string& path) {
    return device + " " + note + " " + path;
  }

  // Refuses every insert of `path` (every insert when empty).
  void refuse_inserts(const std::string& path = "") {
    // The path is pasted into the SQL between single quotes, so it must not contain one itself.
    const std::string when = path.empty() ? "" : " WHEN NEW.local_path = '" + path + "'";
    // ABORT undoes only the refused insert and leaves the effect of earlier statements. A row
    // deleted before the insert therefore stays gone unless it is put back, which is what the
    // failure tests look at.
    sql("CREATE TRIGGER refuse BEFORE INSERT ON DeviceNoteMapping" + when +
        " BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
  }

  std::unique_ptr<Db> db_;
};

TEST_F(NotePaths, StoredPathIsFetchedAndListedWithCanonicalIdsAndTime) {
  // Stored under an upper-case device id and fetched below with an upper-case note id: both calls
  // have to bring ids to one form, or the row would not be found.
  ASSERT_TRUE(set_note_path(
      db(),
      {.device_id = "0190A000-0000-7000-8000-00000000000D", .note_id = kMappedNote, .local_path = "/notes/a.md"}));

  auto path = fetch_note_path(db(), {.device_id = kDevice, .note_id = "0190A000-0000-7000-8000-000000000001"});
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, "/notes/a.md");

  auto mappings = fetch_device_mappings(db(), {.device_id = kDevice});
  ASSERT_TRUE(mappings) << mappings.error();
  ASSERT_EQ(mappings->size(), 1u);
  EXPECT_EQ(mappings->front().device_id, kDevice);
  EXPECT_EQ(mappings->front().note_id, kMappedNote);
  EXPECT_EQ(mappings->front().local_path, "/notes/a.md");
  // The fraction is optional and comes in groups of three digits, up to nine: "05Z" and "05.123Z"
  // pass, "05.1Z" does not.
  EXPECT_THAT(mappings->front().last_synced,
              MatchesRegex(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.([0-9]{3}){1,3})?Z$)"));
}

TEST_F(NotePaths, StoringReplacesEveryRowOfThePairOnly) {
  insert_row(kDevice, kMappedNote, "/old/1.md");
  insert_row(kDevice, kMappedNote, "/old/2.md");
  insert_row(kDevice, kOtherNote, "/other-note.md");
  insert_row(kOtherDevice, kMappedNote, "/other-device.md");

  ASSERT_TRUE(set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/new.md"}));

  // Both old rows of the pair are gone and one new row takes their place at the end; the rows that
  // share only the device or only the note are untouched.
  EXPECT_THAT(rows(),
              ElementsAre(row(kDevice, kOtherNote, "/other-note.md"),
                          row(kOtherDevice, kMappedNote, "/other-device.md"), row(kDevice, kMappedNote, "/new.md")));
}

TEST_F(NotePaths, StoringTheSamePathAgainRewritesTheRow) {
  ASSERT_TRUE(set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/same.md"}));
  // Sets the time far back, so that the second store's time differs even if both stores fall in
  // the same clock tick.
  sql("UPDATE DeviceNoteMapping SET last_synced = '2001-02-03T04:05:06.000000000Z'");

  ASSERT_TRUE(set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/same.md"}));

  auto mappings = fetch_device_mappings(db(), {.device_id = kDevice});
  ASSERT_TRUE(mappings) << mappings.error();
  ASSERT_EQ(mappings->size(), 1u);
  EXPECT_EQ(mappings->front().local_path, "/same.md");
  EXPECT_NE(mappings->front().last_synced, "2001-02-03T04:05:06Z");
}

TEST_F(NotePaths, PathsAreStoredVerbatim) {
  for (const std::string path : {"", "relative/ü.md", "/with 'quote' and ; -- marks.md"}) {
    ASSERT_TRUE(set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = path}));
    auto fetched = fetch_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote});
    ASSERT_TRUE(fetched) << fetched.error();
    // The fetched value is an optional, and an empty optional equals no string. For the path ""
    // this shows that an empty path is stored and found, not taken as absent.
    EXPECT_EQ(*fetched, path);
  }
}

TEST_F(NotePaths, InvalidIdsFailBeforeAnyStatement) {
  insert_row(kDevice, kMappedNote, "/kept.md");
  const auto before = rows();

  struct Case {
    const char* name;
    // One signature for all three calls, so that each runs through the same checks; the fetch
    // wrapper drops the path it reads and passes on only the error.
    std::function<Result<void>(Db&, const char*, const char*)> call;
  };
  const std::vector<Case> cases = {
      {"set", [](Db& db, const char* d,
                 const char* n) { return set_note_path(db, {.device_id = d, .note_id = n, .local_path = "/x.md"}); }},
      {"fetch",
       [](Db& db, const char* d, const char* n) -> Result<void> {
         auto r = fetch_note_path(db, {.device_id = d, .note_id = n});
         if (!r) return std::unexpected(std::move(r.error()));
         return {};
       }},
      {"remove",
       [](Db& db, const char* d, const char* n) { return remove_note_path(db, {.device_id = d, .note_id = n}); }},
  };
  const std::string message = "validation error: invalid UUID format: expected format like "
                              "'550e8400-e29b-41d4-a716-446655440000', got '";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both ids are bad here and the message names the device, so the device id is checked first.
    // The next call has a good device id and so reaches the note's check.
    auto bad_device = c.call(db(), "device", "note");
    ASSERT_FALSE(bad_device);
    EXPECT_EQ(bad_device.error().kind(), ErrorKind::Validation);
    EXPECT_EQ(bad_device.error().display(), message + "device'");

    auto bad_note = c.call(db(), kDevice, "not-a-note");
    ASSERT_FALSE(bad_note);
    EXPECT_EQ(bad_note.error().display(), message + "not-a-note'");
  }
  // An empty id is refused like any other malformed one and does not mean every device; the
  // message then ends in two quotes with nothing between them.
  auto listed = fetch_device_mappings(db(), {.device_id = ""});
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().display(), message + "'");
  // The name lookup takes a checked id; the text is refused by the check.
  auto name = security::validate_uuid("1' OR '1'='1");
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error().kind(), ErrorKind::Validation);

  // No call touched the stored row, though set and remove were both given a valid device id that
  // has one.
  EXPECT_EQ(rows(), before);
}

TEST_F(NotePaths, FailedInsertPutsThePreviousPathBack) {
  ASSERT_TRUE(set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/previous.md"}));
  // Refuses this one path only, so the new insert fails while putting "/previous.md" back goes
  // through.
  refuse_inserts("/refused.md");
  test::LogCapture log;

  auto stored = set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/refused.md"});

  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind(), ErrorKind::Database);
  // The caller gets the insert's error even though the old path was restored: a successful restore
  // is still a failed store, and only the log tells of it.
  EXPECT_THAT(stored.error().display(), HasSubstr("insert refused"));
  EXPECT_THAT(rows(), ElementsAre(row(kDevice, kMappedNote, "/previous.md")));
  EXPECT_THAT(log.lines(),
              ElementsAre("warning set_note_path: insert failed, successfully rolled back to previous mapping"));
}

TEST_F(NotePaths, FailedInsertWithoutPreviousPathLeavesNoRowAndNoLog) {
  // With no earlier row there is nothing to put back, so the failed insert neither restores nor
  // logs anything.
  refuse_inserts();
  test::LogCapture log;

  auto stored = set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/refused.md"});

  ASSERT_FALSE(stored);
  EXPECT_THAT(stored.error().display(), HasSubstr("insert refused"));
  EXPECT_THAT(rows(), IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(NotePaths, FailedRestoreIsLoggedAndTheInsertErrorAnswered) {
  ASSERT_TRUE(set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/previous.md"}));
  // Set up only after the first path is stored, as it refuses every insert, that one included. Now
  // both the new path and the restore of the old one fail.
  refuse_inserts();
  test::LogCapture log;

  auto stored = set_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote, .local_path = "/refused.md"});

  ASSERT_FALSE(stored);
  EXPECT_THAT(stored.error().display(), HasSubstr("insert refused"));
  // The old row was deleted before the insert and could not come back, so the pair ends without a
  // path. This loss is why the log line is an error here, and a warning when the restore works.
  EXPECT_THAT(rows(), IsEmpty());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Only the start is compared, because the database's own error text follows it.
  EXPECT_THAT(lines[0], ::testing::StartsWith("error set_note_path: insert failed and rollback also failed: "));
}

TEST_F(NotePaths, AbsentMappingsAreNotErrors) {
  auto path = fetch_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote});
  ASSERT_TRUE(path) << path.error();
  // Two levels: the call succeeds, and the optional inside it is empty.
  EXPECT_FALSE(*path);

  auto mappings = fetch_device_mappings(db(), {.device_id = kDevice});
  ASSERT_TRUE(mappings) << mappings.error();
  EXPECT_THAT(*mappings, IsEmpty());

  // Removing what is not there succeeds, so a caller need not look first.
  EXPECT_TRUE(remove_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote}));
}

TEST_F(NotePaths, RemovalDeletesEveryRowOfThePairOnly) {
  insert_row(kDevice, kMappedNote, "/a.md");
  insert_row(kDevice, kMappedNote, "/b.md");
  insert_row(kDevice, kOtherNote, "/other-note.md");
  insert_row(kOtherDevice, kMappedNote, "/other-device.md");

  ASSERT_TRUE(remove_note_path(db(), {.device_id = kDevice, .note_id = kMappedNote}));

  EXPECT_THAT(rows(), ElementsAre(row(kDevice, kOtherNote, "/other-note.md"),
                                  row(kOtherDevice, kMappedNote, "/other-device.md")));
}

TEST_F(NotePaths, ListingHoldsOnlyTheDevicesMappings) {
  insert_row(kDevice, kMappedNote, "/a.md");
  // The other device's row lies between the two wanted ones, so the listing has to pick by device
  // and still keep the order of the rest.
  insert_row(kOtherDevice, kOtherNote, "/elsewhere.md");
  insert_row(kDevice, kOtherNote, "/b.md");

  auto mappings = fetch_device_mappings(db(), {.device_id = kDevice});
  ASSERT_TRUE(mappings) << mappings.error();
  std::vector<std::string> listed;
  for (const auto& m : *mappings) listed.push_back(m.note_id + " " + m.local_path);
  // The explicit std::string is needed because two C strings cannot be joined with +.
  EXPECT_THAT(listed, ElementsAre(std::string(kMappedNote) + " /a.md", std::string(kOtherNote) + " /b.md"));
}

TEST_F(NotePaths, NoteNameIsReadOrNotFound) {
  // Written straight to the table so that the note has a known id, which the lookup below can ask
  // for.
  ASSERT_TRUE(db().storage().execute(sql::insert_into("Note")
                                         .columns({"id", "name", "directory_id"})
                                         .values({std::string(kMappedNote), std::string("Groceries"), db().root_id()})
                                         .build()));

  auto name = fetch_note_name(db(), test::uuid_of(kMappedNote));
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "Groceries");

  // A missing note is an error, unlike a missing path, and its message carries the id that was
  // asked for.
  auto missing = fetch_note_name(db(), test::uuid_of(kOtherNote));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(missing.error().display(), std::string("not found: note not found: ") + kOtherNote);
}

}  // namespace
}  // namespace mw::local
