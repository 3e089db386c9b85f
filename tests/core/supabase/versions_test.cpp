// Hosted version snapshots: numbering, collisions, retention, history and
// diffs, on the emulator.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;
using testing::upper_case;

// Members are public, and `answer_next` is re-exported, because the case tables hold lambdas that
// reach the fixture through a `CloudVersions&`, where protected members would not be accessible.
// The seeding helpers write straight into the emulator and so bypass the client's numbering and
// retention.
class CloudVersions : public SignedInCloud {
 public:
  using SignedInCloud::answer_next;
  std::string note = security::generate_uuid_v7();

  // Stores snapshots `first` to `last`, both included, with the texts "v1", "v2" and so on.
  // `first` must not exceed `last`, since the loop ends only on meeting `last` exactly.
  void seed_snapshots(std::int64_t first, std::int64_t last) {
    auto rows = nlohmann::json::array();
    for (std::int64_t n = first;; ++n) {
      rows.push_back({{"note_id", note}, {"user_id", user_id()}, {"version_number", n}, {"content", "v" + std::to_string(n)}});
      if (n == last) break;  // also at the largest number
    }
    emulator.seed("note_versions", rows);
  }
  // Retention is tested on the version numbers and the resolved flag alone, so the three texts
  // stay empty.
  void seed_open_conflict(std::int64_t base, std::int64_t local, std::int64_t remote, bool resolved = false) {
    emulator.seed("conflicts", nlohmann::json::array({{{"note_id", note},
                                                       {"user_id", user_id()},
                                                       {"base_version", base},
                                                       {"local_version", local},
                                                       {"remote_version", remote},
                                                       {"base_content", ""},
                                                       {"local_content", ""},
                                                       {"remote_content", ""},
                                                       {"resolved", resolved}}}));
  }
  // Reads the emulator's table directly, so the result does not depend on the client's own
  // listing. Rows of other notes are skipped because cases in one test share the table.
  std::vector<std::int64_t> stored_numbers() {
    std::vector<std::int64_t> numbers;
    for (const auto& row : emulator.rows("note_versions")) {
      if (row["note_id"] == note) numbers.push_back(row["version_number"]);
    }
    std::ranges::sort(numbers);
    return numbers;
  }
  // A failure is reported here and answered as -1, so the caller's comparison fails as well
  // instead of the test throwing.
  std::int64_t snapshot(std::string_view content) {
    auto number = client->create_note_version_snapshot(note, content);
    EXPECT_TRUE(number) << number.error().display();
    return number.value_or(-1);
  }
};

// Both ends are included: `range(10, 60)` holds 51 numbers. It is empty when `first` is above
// `last`.
std::vector<std::int64_t> range(std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> out;
  for (std::int64_t n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// The insert carries the id in the spelling the caller gave, while the query for the highest
// number uses the lower-case form. The second snapshot, taken under the lower-case id, gets number
// 2, so both spellings count as one note.
TEST_F(CloudVersions, SnapshotsAreNumberedFromOneAndStampedWithTheClientsIds) {
  EXPECT_EQ(client->create_note_version_snapshot(upper_case(note), "first").value(), 1);
  auto body = nlohmann::json::parse(requests_to("POST", "note_versions").back().body);
  // The whole body is compared, so a `device_id` key sent before any device is set would fail the
  // test.
  EXPECT_EQ(body, nlohmann::json({{"note_id", upper_case(note)}, {"version_number", 1}, {"content", "first"}, {"user_id", user_id()}}));
  EXPECT_EQ(requests_to("GET", "note_versions").front().raw_query,
            "note_id=eq." + note + "&select=version_number&order=version_number.desc&limit=1");

  const std::string device = security::generate_uuid_v7();
  client->set_current_device_id(device);
  EXPECT_EQ(snapshot("second"), 2);
  body = nlohmann::json::parse(requests_to("POST", "note_versions").back().body);
  EXPECT_EQ(body["device_id"], device);

  EXPECT_EQ(client->create_note_version_snapshot("nope", "x").error().kind(), ErrorKind::Validation);
}

// One call makes up to four inserts: the first and three retries. With refusals 409, 400 and 409,
// numbers 1, 2 and 3 are refused in turn and the fourth insert stores 4.
TEST_F(CloudVersions, ACollidingInsertChoosesItsNumberAgainAtMostThreeTimes) {
  struct Case {
    std::string label;
    std::vector<int> refusals;  // statuses of the first inserts
    std::string outcome;        // a number, or the error
    int warnings;
  };
  // A 400 is retried just like a 409. A 500 on the first insert ends the call and reports its
  // status, but on the fourth attempt it gives the same exhausted-retries message as a fourth
  // collision.
  const std::vector<Case> cases{
      {"three collisions, then stored", {409, 400, 409}, "4", 3},
      {"four collisions", {409, 409, 409, 409}, "supabase: create version snapshot failed after 3 retries", 3},
      {"a 500 at once", {500}, "supabase: create version snapshot failed: 500 Internal Server Error", 0},
      {"a 500 on the fourth attempt", {409, 409, 409, 500}, "supabase: create version snapshot failed after 3 retries", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh id for each case makes numbering start from 1 again, which the logged version
    // numbers rely on.
    const std::string other = security::generate_uuid_v7();
    // Each fault hits the first request that the ones before it let through.
    for (const int status : c.refusals) answer_next("POST", "note_versions", status);
    test::LogCapture log;
    auto number = client->create_note_version_snapshot(other, "text");
    // Faults that were not used up must not reach the next case's inserts.
    emulator.journal().clear_faults();
    EXPECT_EQ(number ? std::to_string(*number) : number.error().display(), c.outcome);
    std::vector<std::string> expected;
    // A number that collided is taken: the next attempt tries the one after.
    for (int attempt = 1; attempt <= c.warnings; ++attempt) {
      // Attempt and version are equal because the note has no snapshots: attempt 1 sends number 1,
      // and each retry sends the next one.
      expected.push_back("warning Version insert conflict, retrying note_id=" + other +
                         " attempt=" + std::to_string(attempt) + " version=" + std::to_string(attempt));
    }
    EXPECT_EQ(log.lines(), expected);
  }
}

// The failed read does not fail the call. Number 1 is tried, collides with the seeded one, and the
// retry reads the table again, finds 7 and sends 8. Going up one at a time from 1 would run out of
// attempts before reaching 8.
TEST_F(CloudVersions, AnUnreadableHighestVersionStartsAtOneAndTheCollisionFindsTheNext) {
  seed_snapshots(1, 7);
  answer_next("GET", "note_versions", 500);
  test::LogCapture log;
  EXPECT_EQ(snapshot("eighth"), 8);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"warning Version insert conflict, retrying note_id=" + note + " attempt=1 version=1"});
}

// With three reads failing, each retry has only the refused number to go by and must move past it.
// Numbers 1 and 2 collide with the seeded rows and 3 is stored; starting again at 1 each time
// would never get there.
TEST_F(CloudVersions, WhileTheHighestVersionCannotBeReadNoNumberIsSentTwice) {
  seed_snapshots(1, 2);
  for (int i = 0; i < 3; ++i) answer_next("GET", "note_versions", 500);
  EXPECT_EQ(snapshot("third"), 3);
  std::vector<std::int64_t> sent;
  for (const auto& post : requests_to("POST", "note_versions")) {
    sent.push_back(nlohmann::json::parse(post.body)["version_number"]);
  }
  EXPECT_EQ(sent, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(stored_numbers(), range(1, 3));
}

// Adding one to the largest 64-bit number would overflow, so the number stays at the top. Each
// insert then collides with the seeded row until the retries are used up, and the call ends in an
// error rather than a negative version.
TEST_F(CloudVersions, TheHighestNumberSaturates) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  seed_snapshots(top, top);
  EXPECT_EQ(client->create_note_version_snapshot(note, "x").error().display(),
            "supabase: create version snapshot failed after 3 retries");
  for (const auto& post : requests_to("POST", "note_versions")) {
    EXPECT_EQ(nlohmann::json::parse(post.body)["version_number"], top);
  }
}

// The cutoff is the new number less 50, and the cutoff itself is kept: after snapshot 60, numbers
// 10 to 60 remain, 51 in all. An open conflict lowers the cutoff to its lowest version, so 5 keeps
// everything from 5 up, not just the versions it names. When the open conflicts cannot be read,
// nothing is deleted.
TEST_F(CloudVersions, RetentionKeepsTheNewestAndWhatOpenConflictsNeed) {
  struct Case {
    std::string label;
    std::int64_t seeded;  // snapshots 1..seeded, then one more is taken
    // Runs after seeding and before the snapshot that triggers the pruning, so a conflict or fault
    // set here is in place when retention looks.
    std::function<void(CloudVersions&)> arrange;
    std::vector<std::int64_t> kept;
  };
  const std::vector<Case> cases{
      {"51 snapshots", 50, [](CloudVersions&) {}, range(1, 51)},
      {"60 snapshots", 59, [](CloudVersions&) {}, range(10, 60)},
      {"an open conflict on 5, 58 and 59", 59, [](CloudVersions& t) { t.seed_open_conflict(5, 58, 59); },
       range(5, 60)},
      {"a resolved conflict protects nothing", 59, [](CloudVersions& t) { t.seed_open_conflict(5, 58, 59, true); },
       range(10, 60)},
      {"an open conflict whose lowest version is 0", 59, [](CloudVersions& t) { t.seed_open_conflict(0, 1, 2); },
       range(10, 60)},
      {"unreadable open conflicts", 59, [](CloudVersions& t) { t.answer_next("GET", "conflicts", 500); },
       range(1, 60)},
      {"a failing delete", 59, [](CloudVersions& t) { t.answer_next("DELETE", "note_versions", 500); }, range(1, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Rows and conflicts of earlier cases stay in the emulator; a new id keeps them out of this
    // case's numbering and protection.
    note = security::generate_uuid_v7();
    seed_snapshots(1, c.seeded);
    c.arrange(*this);
    // Expected even when the conflict read or the delete fails: trouble while pruning must not
    // turn a stored snapshot into an error.
    EXPECT_EQ(snapshot("newest"), c.seeded + 1);
    emulator.journal().clear_faults();
    EXPECT_EQ(stored_numbers(), c.kept);
  }
}

TEST_F(CloudVersions, HistoryListsNewestFirstWithSizesInBytes) {
  // A note without snapshots answers an empty list, not an error.
  EXPECT_TRUE(client->fetch_note_versions({.note_id = note})->empty());
  snapshot("plain");
  const std::string device = security::generate_uuid_v7();
  // Set between the two snapshots, so the first has no device and the second has this one. Both
  // forms are checked in the listing below.
  client->set_current_device_id(device);
  snapshot("h\xc3\xa9llo");
  auto listed = client->fetch_note_versions({.note_id = upper_case(note)});
  ASSERT_TRUE(listed) << listed.error().display();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].version_number, 2);
  // The accented letter takes two bytes in UTF-8, so five characters count as 6.
  EXPECT_EQ((*listed)[0].content_size, 6u);
  EXPECT_EQ((*listed)[0].device_id, device);
  EXPECT_EQ((*listed)[1].version_number, 1);
  EXPECT_EQ((*listed)[1].device_id, std::nullopt);
  // The list was asked for with the upper-case id, yet the records carry the stored lower-case
  // one. The error for a missing version further down repeats the caller's spelling instead.
  EXPECT_EQ((*listed)[1].note_id, note);

  auto one = client->fetch_note_version({.note_id = note, .version_number = 2});
  ASSERT_TRUE(one) << one.error().display();
  EXPECT_EQ(one->content, "h\xc3\xa9llo");
  EXPECT_EQ(one->id, (*listed)[0].id);
  EXPECT_EQ(one->content_hash, std::nullopt);
  EXPECT_EQ(client->fetch_note_version({.note_id = upper_case(note), .version_number = 5}).error().display(),
            "version not found: version 5 not found for note " + upper_case(note));
  answer_next("GET", "note_versions", 503);
  EXPECT_EQ(client->fetch_note_versions({.note_id = note}).error().display(),
            "supabase: fetch note versions failed: 503 Service Unavailable");
}

// The diff holds unchanged lines too, each after a space, rather than hunks around the changes. A
// last line without an ending gets a newline in the output, and a CR before the newline stays part
// of its line.
TEST_F(CloudVersions, DiffsShowBothTextsWholeLineByLine) {
  struct Case {
    std::string label;
    std::string from;
    std::string to;
    std::string diff;
    std::uint64_t additions;
    std::uint64_t deletions;
  };
  const std::vector<Case> cases{
      {"a replaced line", "a\nb\n", "a\nc\n", " a\n-b\n+c\n", 1, 1},
      {"lines without endings", "x", "y", "-x\n+y\n", 1, 1},
      {"the same text", "a\nb\n", "a\nb\n", " a\n b\n", 0, 0},
      {"CR LF kept", "a\r\nb\r\n", "a\r\nc\r\n", " a\r\n-b\r\n+c\r\n", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases add to the same note, so the pairs are 1 and 2, 3 and 4, and so on. Equal texts
    // still get two separate snapshots, which the case of the same text needs.
    const std::int64_t from = snapshot(c.from);
    const std::int64_t to = snapshot(c.to);
    auto diff = client->diff_note_versions({.note_id = note, .from_version = from, .to_version = to});
    ASSERT_TRUE(diff) << diff.error().display();
    EXPECT_EQ(*diff, (VersionDiff{.from_version = from, .to_version = to, .diff = c.diff, .additions = c.additions,
                                  .deletions = c.deletions}));
  }
  // Version 1 exists from the first case, so it is the missing 99 that causes the error.
  EXPECT_EQ(client->diff_note_versions({.note_id = note, .from_version = 1, .to_version = 99}).error().kind(),
            ErrorKind::VersionNotFound);
}

// The note's own version, 12 here, is separate from the snapshot numbers, which end at 9.
// Restoring version 3 over "now" first saves "now" as snapshot 10 and answers that. When the
// current text is already "v3" no snapshot is added, and the newest one, 9, is answered.
TEST_F(CloudVersions, ARestoreWritesTheOldTextAndAnswersTheSnapshotOfTheReplacedOne) {
  struct Case {
    std::string label;
    std::string current;
    std::int64_t answered;
  };
  for (const Case& c : {Case{"a different current text", "now", 10}, Case{"the same text", "v3", 9}}) {
    SCOPED_TRACE(c.label);
    note = security::generate_uuid_v7();
    emulator.seed("notes", nlohmann::json::array({{{"id", note},
                                                   {"user_id", user_id()},
                                                   {"directory_id", root()},
                                                   {"name", "n"},
                                                   {"content", c.current},
                                                   {"version_number", 12}}}));
    seed_snapshots(1, 9);
    auto restored = client->restore_note_version({.note_id = note, .version_number = 3});
    ASSERT_TRUE(restored) << restored.error().display();
    EXPECT_EQ(restored->version_number, c.answered);
    EXPECT_EQ(restored->content, c.answered == 10 ? c.current : "v9");
    const auto row = row_of("notes", note);
    EXPECT_EQ((*row)["content"], "v3");
    // The seeded row has no hash, so this checks that the restored text ends up with a matching
    // one in both cases.
    EXPECT_EQ((*row)["content_hash"], security::compute_content_hash("v3"));
  }
  EXPECT_EQ(client->restore_note_version({.note_id = note, .version_number = 42}).error().kind(),
            ErrorKind::VersionNotFound);
}

// The device named in the request is not used: the snapshot is recorded under the client's current
// device, and the answer shows what was recorded.
TEST_F(CloudVersions, ASnapshotOnRequestRecordsTheCurrentDeviceAndReadsItBack) {
  const std::string current = security::generate_uuid_v7();
  client->set_current_device_id(current);
  auto made = client->create_note_version({.note_id = note, .content = "asked", .device_id = "someone-else"});
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(made->version_number, 1);
  EXPECT_EQ(made->content, "asked");
  EXPECT_EQ(made->device_id, current);
}

// A row with `deleted_at` set is left out of the listing.
TEST_F(CloudVersions, EveryLiveNoteIsListedWithItsVersion) {
  const std::string live = security::generate_uuid_v7();
  const std::string gone = security::generate_uuid_v7();
  emulator.seed("notes", nlohmann::json::array({{{"id", live},
                                                 {"user_id", user_id()},
                                                 {"directory_id", client->root_id()},
                                                 {"name", "live"},
                                                 {"version_number", 4}},
                                                {{"id", gone},
                                                 {"user_id", user_id()},
                                                 {"directory_id", client->root_id()},
                                                 {"name", "gone"},
                                                 {"deleted_at", "2025-01-01T00:00:00Z"}}}));
  EXPECT_EQ(client->fetch_all_note_id_versions({}).value(), (std::vector<NoteIdVersion>{{live, 4}}));
  // A failed read must come back as an error, not as an empty list, which would look like a user
  // without notes. The error text is fixed; the status appears only in the log line.
  answer_next("GET", "notes", 500);
  test::LogCapture log;
  EXPECT_EQ(client->fetch_all_note_id_versions({}).error().display(), "supabase: Failed to fetch all note ID versions");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error Failed to fetch all note ID versions "
                                                  "error_type=fetch_all_note_id_versions_failed status_code=500 "
                                                  "Internal Server Error"});
}

}  // namespace
}  // namespace mw::supabase
