// Hosted versioned writes and the conflicts they record, on the emulator.

#include <gtest/gtest.h>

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

// Fixture for versioned writes. The helpers act on whichever note `note` names, and seed_note
// points it at a new row, so seed_snapshot, update and stored_note must follow the seed_note they
// belong to. A test that needs an earlier note again has to copy its id first.
class CloudConflicts : public SignedInCloud {
 public:
  std::string note = security::generate_uuid_v7();

  // Puts the row straight into the emulator's table, so a test can start from a state no client
  // write led to: the highest version, a hash that does not fit the text, or a tombstone. No
  // snapshot is made for the seeded text.
  void seed_note(std::int64_t version, nlohmann::json content, nlohmann::json hash = nullptr, bool encrypted = false,
                 nlohmann::json deleted_at = nullptr) {
    // A new id for each seeding keeps the rows, snapshots and conflicts of earlier cases in a loop
    // from matching the next case.
    note = security::generate_uuid_v7();
    emulator.seed("notes", nlohmann::json::array({{{"id", note},
                                                   {"user_id", user_id()},
                                                   {"directory_id", client->root_id()},
                                                   {"name", "n"},
                                                   {"content", content},
                                                   {"content_hash", hash},
                                                   {"is_encrypted", encrypted},
                                                   {"version_number", version},
                                                   {"deleted_at", deleted_at}}}));
  }
  // `number` is the snapshot's own place in the note's list, `held` the note version whose text it
  // keeps. The two can differ, as in seed_snapshot(7, "three", 3); a null `held` means that the
  // version was not recorded.
  void seed_snapshot(std::int64_t number, const std::string& content, nlohmann::json held = nullptr) {
    emulator.seed("note_versions", nlohmann::json::array({{{"note_id", note},
                                                           {"user_id", user_id()},
                                                           {"version_number", number},
                                                           {"note_version", held},
                                                           {"content", content}}}));
  }
  // `on` picks the writing client and so the device; `expected` is the version that client
  // believes the cloud still has.
  Result<UpdateResult> update(SupabaseClient& on, std::string content, std::int64_t expected,
                              std::optional<std::string> hash = std::nullopt) {
    return on.update_note_content_versioned(
        {.note_id = note, .content = std::move(content), .expected_version = expected, .content_hash = std::move(hash)});
  }
  nlohmann::json stored_note() {
    for (const auto& row : emulator.rows("notes")) {
      if (row["id"] == note) return row;
    }
    // Becomes a JSON null. Subscripting that temporary gives null again, so a comparison on an
    // absent note fails instead of throwing.
    return nullptr;
  }
};

// Empty for a conflict, so comparing it with a number fails the expectation rather than throwing
// as std::get would.
std::optional<std::int64_t> success_version(const UpdateResult& result) {
  if (const auto* success = std::get_if<UpdateResult::Success>(&result.outcome)) return success->new_version;
  return std::nullopt;
}

// The pointer leads into `result`, so the result must stay alive while it is used; null means
// another outcome.
const ConflictInfo* conflict_in(const UpdateResult& result) {
  const auto* conflict = std::get_if<UpdateResult::Conflict>(&result.outcome);
  return conflict != nullptr ? &conflict->conflict : nullptr;
}

// Both clients are the same user and both expect version 1. A's write moves the note to 2, so B's
// version filter no longer matches, and the texts then decide between success and conflict.
TEST_F(CloudConflicts, OfTwoWritersFromOneVersionExactlyOneMatches) {
  const std::string device_a = security::generate_uuid_v7();
  const std::string device_b = security::generate_uuid_v7();
  auto other = connect_again();
  // The ids are set before the first write because the note row and the conflict record which
  // device wrote.
  client->set_current_device_id(device_a);
  other->set_current_device_id(device_b);

  struct Case {
    std::string label;
    std::string second_text;
    bool conflict;
  };
  for (const Case& c : {Case{"different texts", "B's text\n", true}, Case{"the same text", "A's text\n", false}}) {
    SCOPED_TRACE(c.label);
    seed_note(1, "base\n");
    // Moves the note from 1 to 2 and saves "base" as a snapshot. B's write saves none, which is
    // why two cases leave two snapshots.
    auto first = update(*client, "A's text\n", 1);
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_EQ(success_version(*first), 2);
    EXPECT_EQ(stored_note()["content"], "A's text\n");
    EXPECT_EQ(stored_note()["last_device_id"], device_a);

    auto second = update(*other, c.second_text, 1);
    ASSERT_TRUE(second) << second.error().display();
    // Holds in both cases: a write that misses its version leaves the stored text alone.
    EXPECT_EQ(stored_note()["content"], "A's text\n");
    if (!c.conflict) {
      // With equal texts B is given the version already stored, 2, and no conflict.
      EXPECT_EQ(success_version(*second), 2);
      continue;
    }
    const ConflictInfo* conflict = conflict_in(*second);
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->note_id, note);
    EXPECT_EQ(conflict->local_version, 1);
    EXPECT_EQ(conflict->remote_version, 2);
    // The text both writers started from, saved when A moved the note on.
    EXPECT_EQ(conflict->base_version, 1);
    EXPECT_EQ(conflict->base_content, "base\n");
    EXPECT_EQ(conflict->local_content, "B's text\n");
    EXPECT_EQ(conflict->remote_content, "A's text\n");
    EXPECT_EQ(conflict->local_device_id, device_b);
    EXPECT_EQ(conflict->remote_device_id, device_a);
    EXPECT_FALSE(conflict->resolved);
    EXPECT_EQ(conflict->source, ConflictSource::Supabase);
    // Reads the row back through the API and compares it whole, so the conflict returned by the
    // write must equal the stored one.
    EXPECT_EQ(other->fetch_conflict({.conflict_id = conflict->id}).value(), *conflict);
  }
  // The replaced texts became snapshots, numbered per note.
  EXPECT_EQ(emulator.rows("note_versions").size(), 2u);
}

// The first PATCH commits 3 to 4 but its answer is lost. The resent one still filters on version 3
// and matches nothing, so the client must recognise its own text in the row instead of reporting a
// conflict with itself.
TEST_F(CloudConflicts, APatchResentAfterItsCommitEndsAsSuccess) {
  // With a hash the two hashes can settle the comparison; without one the texts have to.
  for (const bool with_hash : {true, false}) {
    SCOPED_TRACE(with_hash);
    seed_note(3, "old");
    emulator.add_fault({.method = "PATCH",
                        .path = "/rest/v1/notes",
                        .nth = 1,
                        .kind = test::cloud::Fault::Kind::cut_after_commit});
    auto result = update(*client, "new", 3, with_hash ? std::optional(security::compute_content_hash("new")) : std::nullopt);
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(success_version(*result), 4);
    // 4 and not 5: the resend did not count the version up a second time.
    EXPECT_EQ(stored_note()["version_number"], 4);
  }
  EXPECT_TRUE(emulator.rows("conflicts").empty());
}

// When both sides have a hash, the hashes alone decide, even against the bodies. An encrypted note
// lacking either hash is a conflict. Otherwise the texts are compared whole, front matter and
// metadata comment included, ignoring just a byte-order mark, CR LF against LF, and line breaks at
// the end.
TEST_F(CloudConflicts, AMismatchIsSuccessOnlyWhenTheWholeTextsAreEquivalent) {
  const std::string hash = security::compute_content_hash("same");
  struct Case {
    std::string label;
    nlohmann::json cloud_content;
    nlohmann::json cloud_hash;
    bool encrypted;
    std::string content;
    std::optional<std::string> hash;
    bool equivalent;
  };
  // Null cloud content counts as empty text: "\r\n\n" is reduced to nothing and matches it, while
  // " \n\t" keeps its blanks and does not.
  const std::vector<Case> cases{
      {"both hashes equal, encrypted, bodies differ", "cipher-a", hash, true, "cipher-b", hash, true},
      {"hashes differ, bodies equal", "same", hash, false, "same", "0000", false},
      {"encrypted without the caller's hash", "same", hash, true, "same", std::nullopt, false},
      {"encrypted without the cloud's hash", "same", nullptr, true, "same", hash, false},
      {"line breaks at the end of the body", "body", nullptr, false, "body\n\n", std::nullopt, true},
      {"four leading spaces make a code block", "body\n", nullptr, false, "    body\n", std::nullopt, false},
      {"a leading line break", "body\n", nullptr, false, "\nbody\n", std::nullopt, false},
      {"spaces at the end of the body", "body", nullptr, false, "body  ", std::nullopt, false},
      {"white space inside the body", "a body", nullptr, false, "a  body", std::nullopt, false},
      {"front matter only", "---\ntitle: one\n---\nbody\n", nullptr, false, "---\ntitle: two\n---\nbody\n",
       std::nullopt, false},
      {"the same front matter and body", "---\ntitle: one\n---\nbody\n", nullptr, false,
       "---\ntitle: one\n---\nbody\n\n", std::nullopt, true},
      {"a metadata comment only", "<!-- marblewick: {\"id\":\"a\"} -->\nbody", nullptr, false, "body", std::nullopt,
       false},
      {"CR LF against LF", "a\nb\n", nullptr, false, "a\r\nb\r\n", std::nullopt, true},
      {"a byte-order mark", "text", nullptr, false, "\xEF\xBB\xBFtext", std::nullopt, true},
      {"null cloud content and line breaks only", nullptr, nullptr, false, "\r\n\n", std::nullopt, true},
      {"null cloud content and a blank body", nullptr, nullptr, false, " \n\t", std::nullopt, false},
      {"null cloud content and a text", nullptr, nullptr, false, "x", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The row is at 5 and the caller expects 4, so each case reaches the comparison.
    seed_note(5, c.cloud_content, c.cloud_hash, c.encrypted);
    // One capture per case, so the message searched for below cannot come from an earlier case.
    test::LogCapture log;
    auto result = update(*client, c.content, 4, c.hash);
    ASSERT_TRUE(result) << result.error().display();
    if (c.equivalent) {
      EXPECT_EQ(success_version(*result), 5);
      EXPECT_NE(log.text().find("Content equivalent despite version mismatch"), std::string::npos);
    } else {
      ASSERT_NE(conflict_in(*result), nullptr);
      EXPECT_EQ(conflict_in(*result)->remote_content, c.cloud_content.is_null() ? "" : c.cloud_content);
    }
    // Neither outcome writes the note; both leave its version at 5.
    EXPECT_EQ(stored_note()["version_number"], 5);
  }
}

// One more than the highest 64-bit value would overflow, so the new version stays at the top and
// the write still succeeds.
TEST_F(CloudConflicts, AMatchSendsOnlyWhatItHasAndSaturatesTheVersion) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  seed_note(top, "same");
  auto result = update(*client, "same", top);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(success_version(*result), top);
  const auto patch = requests_to("PATCH", "notes").back();
  // The caller gave no hash and the client has no device id, so neither key is in the body.
  EXPECT_EQ(nlohmann::json::parse(patch.body), nlohmann::json({{"content", "same"}, {"version_number", top}}));
  // The version check is part of the PATCH's own filter, so no other write can come between check
  // and update. The deleted_at condition keeps a tombstone from matching.
  EXPECT_EQ(patch.raw_query, "id=eq." + note + "&version_number=eq." + std::to_string(top) +
                                 "&deleted_at=is.null&select=id");
  EXPECT_TRUE(emulator.rows("note_versions").empty());  // the text did not change
}

// The snapshot follows the committed update, so its failure cannot take the update back and is
// reported as a warning.
TEST_F(CloudConflicts, AFailingSnapshotStillSucceedsWithOneWarning) {
  seed_note(1, "before");
  answer_next("POST", "note_versions", 500);
  test::LogCapture log;
  auto result = update(*client, "after", 1);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(success_version(*result), 2);
  // Compares the whole list, so a second captured line would fail the test too.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning Version snapshot failed — continuing with successful "
                                                  "update note_id=" +
                                                  note +
                                                  " error=supabase: create version snapshot failed: 500 Internal "
                                                  "Server Error"});
}

// A tombstone and an id with no row give the same error, for the write as for the version lookup.
TEST_F(CloudConflicts, AMissingOrTombstonedNoteIsNotFound) {
  for (const bool tombstoned : {true, false}) {
    SCOPED_TRACE(tombstoned);
    if (tombstoned) {
      seed_note(1, "x", nullptr, false, "2025-01-01T00:00:00Z");
    } else {
      note = security::generate_uuid_v7();
    }
    EXPECT_EQ(update(*client, "y", 1).error().display(), "not found: note " + note);
    EXPECT_EQ(client->fetch_note_version_number({.note_id = note}).error().display(), "not found: note " + note);
  }
  EXPECT_EQ(update(*client, "y", 1).error().kind(), ErrorKind::NotFound);
  // Not a UUID, so it is refused as invalid input rather than looked for and not found.
  note = "nope";
  EXPECT_EQ(update(*client, "y", 1).error().kind(), ErrorKind::Validation);
}

// A device keeps one open conflict per note. A second mismatch overwrites versions, texts and
// remote device in the same row, while the id and creation time stay.
TEST_F(CloudConflicts, ThisDevicesOpenConflictIsRefreshedInPlace) {
  const std::string device = security::generate_uuid_v7();
  client->set_current_device_id(device);
  seed_note(3, "cloud");
  auto first = client->create_conflict(note, 2, 3, "mine", "cloud", security::generate_uuid_v7());
  ASSERT_TRUE(first) << first.error().display();
  // Both the client's clock and the emulator's move, so a created_at renewed by either side would
  // differ from the first.
  clock.advance(std::chrono::hours(1));
  emulator.clock().advance(std::chrono::hours(1));
  auto again = client->create_conflict(note, 3, 4, "mine again", "cloud again", std::nullopt);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->id, first->id);
  EXPECT_EQ(again->created_at, first->created_at);
  EXPECT_EQ(again->local_version, 3);
  EXPECT_EQ(again->remote_version, 4);
  // The base is worked out anew: the refreshed local version 3 is below the remote 4, so it
  // replaces the earlier 2.
  EXPECT_EQ(again->base_version, 3);
  EXPECT_EQ(again->local_content, "mine again");
  EXPECT_EQ(again->remote_device_id, std::nullopt);
  EXPECT_EQ(emulator.rows("conflicts").size(), 1u);
  const auto refresh = nlohmann::json::parse(requests_to("PATCH", "conflicts").back().body);
  // The null must be sent explicitly. A PATCH leaves absent columns as they are, so omitting the
  // key would keep the first call's remote device.
  EXPECT_TRUE(refresh.contains("remote_device_id") && refresh["remote_device_id"].is_null()) << refresh;
  EXPECT_EQ(refresh["local_device_id"], device);
  // The lookup before the first insert. Its three conditions are what keep resolved conflicts and
  // those of other devices from being reused.
  EXPECT_EQ(requests_to("GET", "conflicts").front().raw_query,
            "note_id=eq." + note + "&resolved=eq.false&local_device_id=eq." + device + "&limit=1");

  // Another device's open conflict, and a resolved one, are not reused.
  auto other = connect_again();
  other->set_current_device_id(security::generate_uuid_v7());
  EXPECT_NE(other->create_conflict(note, 2, 3, "theirs", "cloud", std::nullopt)->id, first->id);
  emulator.with_db([&](test::cloud::Database& db) {
    auto& data = db.data(*test::cloud::find_table("conflicts"));
    for (const auto& [seq, row] : data.rows()) {
      // Only the first conflict is marked resolved, directly in the table; the other device's
      // stays open.
      if (row["id"] != first->id) continue;
      auto resolved = row;
      resolved["resolved"] = true;
      ASSERT_TRUE(data.replace(seq, resolved));
      break;
    }
  });
  EXPECT_NE(client->create_conflict(note, 2, 3, "mine", "cloud", std::nullopt)->id, first->id);
  // The resolved one, the other device's, and the new one just inserted.
  EXPECT_EQ(emulator.rows("conflicts").size(), 3u);
}

// With no device id there is nothing to tell this device's conflict by, so no lookup is sent and
// each call inserts.
TEST_F(CloudConflicts, WithoutADeviceEveryMismatchAddsARow) {
  seed_note(2, "cloud");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(client->create_conflict(note, 1, 2, "mine", "cloud", std::nullopt));
  EXPECT_EQ(emulator.rows("conflicts").size(), 2u);
  EXPECT_TRUE(requests_to("GET", "conflicts").empty());
  const auto insert = nlohmann::json::parse(requests_to("POST", "conflicts").back().body);
  // An insert leaves unknown devices out, unlike the refresh of an existing row, which sends null.
  EXPECT_FALSE(insert.contains("local_device_id")) << insert;
  EXPECT_FALSE(insert.contains("remote_device_id")) << insert;
  EXPECT_EQ(insert["user_id"], user_id());
}

// The local version is the base when it is positive and below the remote one; otherwise the base
// is 0 with no text. For 3 against 6 the text comes from the snapshot numbered 7, which holds
// version 3.
TEST_F(CloudConflicts, TheBaseIsTheSnapshotHoldingTheExpectedVersion) {
  struct Case {
    std::int64_t local;
    std::int64_t remote;
    std::int64_t base;
    std::string base_text;
  };
  // Snapshot numbers are not note versions: only what a snapshot records
  // as the version it holds names the base.
  for (const Case& c : {Case{4, 6, 4, "four"}, Case{3, 6, 3, "three"}, Case{6, 8, 6, ""}, Case{1, 3, 1, ""},
                        Case{7, 5, 0, ""}, Case{5, 5, 0, ""}, Case{0, 0, 0, ""},
                        Case{std::numeric_limits<std::int64_t>::min(), 3, 0, ""}}) {
    SCOPED_TRACE(c.local);
    seed_note(c.remote, "cloud");
    seed_snapshot(4, "four", 4);
    // No case expects this text. For 6 against 8 it would be the nearest older version, yet the
    // base text stays empty because the match must be exact; for 5 against 5 the local version is
    // not below the remote.
    seed_snapshot(5, "five", 5);
    seed_snapshot(6, "of no known version");
    seed_snapshot(7, "three", 3);
    auto conflict = client->create_conflict(note, c.local, c.remote, "mine", "cloud", std::nullopt);
    ASSERT_TRUE(conflict) << conflict.error().display();
    EXPECT_EQ(conflict->base_version, c.base);
    EXPECT_EQ(conflict->base_content, c.base_text);
  }
}

TEST_F(CloudConflicts, AnInsertAnsweredWithoutRowsOrWithNoJsonFails) {
  seed_note(2, "cloud");
  // The status reports success, but with no row there is no conflict to return, so the call fails.
  emulator.add_fault({.method = "POST", .path = "/rest/v1/conflicts", .nth = 1, .status = 201, .body = "[]"});
  EXPECT_EQ(client->create_conflict(note, 1, 2, "mine", "cloud", std::nullopt).error().display(),
            "supabase: no conflict returned");
  // Longer than both previews, so the cuts show: 200 characters in the error and 500 in the log
  // line.
  const std::string garbage(600, 'g');
  emulator.add_fault({.method = "POST", .path = "/rest/v1/conflicts", .nth = 1, .status = 201, .body = garbage});
  // Starts after the first failure, so the single line expected below belongs to the decode error.
  test::LogCapture log;
  auto failed = client->create_conflict(note, 1, 2, "mine", "cloud", std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with("supabase: create conflict decode error: ")) << failed.error().display();
  EXPECT_TRUE(failed.error().display().ends_with(" (body: " + garbage.substr(0, 200) + ")"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].ends_with("error_type=create_conflict_decode_failed body_preview=" + garbage.substr(0, 500)));
  answer_next("POST", "conflicts", 409);
  EXPECT_EQ(client->create_conflict(note, 1, 2, "mine", "cloud", std::nullopt).error().display(),
            "supabase: create conflict failed: 409 Conflict");
}

// Conflicts a and b are on the first note and c on the second; b is resolved. Open ones are then a
// and c, while the first note's list is a and b, since it includes resolved conflicts.
TEST_F(CloudConflicts, QueriesListOpenAndPerNoteConflicts) {
  seed_note(2, "cloud");
  const std::string first_note = note;
  auto open = client->create_conflict(note, 1, 2, "a", "cloud", std::nullopt);
  // Adds a second row rather than refreshing the first because this client has no device id.
  auto closed = client->create_conflict(note, 1, 2, "b", "cloud", std::nullopt);
  ASSERT_TRUE(open && closed);
  ASSERT_TRUE(client->patch("conflicts", {{"id", "eq." + closed->id}}, R"({"resolved":true})"));
  seed_note(2, "cloud");
  ASSERT_TRUE(client->create_conflict(note, 1, 2, "c", "cloud", std::nullopt));

  EXPECT_EQ(client->fetch_unresolved_conflicts({})->size(), 2u);
  auto of_note = client->fetch_note_conflicts({.note_id = first_note});
  ASSERT_TRUE(of_note) << of_note.error().display();
  EXPECT_EQ(of_note->size(), 2u);
  EXPECT_TRUE(client->has_unresolved_conflicts({.note_id = first_note}).value());
  // Resolves a, the first note's last open conflict. c is still open, so the check must look at
  // one note only.
  ASSERT_TRUE(client->patch("conflicts", {{"id", "eq." + open->id}}, R"({"resolved":true})"));
  EXPECT_FALSE(client->has_unresolved_conflicts({.note_id = first_note}).value());

  std::string missing = security::generate_uuid_v7();
  // Upper case shows that the error repeats the id as the caller wrote it.
  missing = upper_case(missing);
  EXPECT_EQ(client->fetch_conflict({.conflict_id = missing}).error().display(), "conflict not found: " + missing);
  // Malformed ids must fail before anything is sent, so the request count may not change.
  const auto before = emulator.journal().requests().size();
  EXPECT_EQ(client->fetch_conflict({.conflict_id = "nope"}).error().kind(), ErrorKind::Validation);
  EXPECT_EQ(client->fetch_note_conflicts({.note_id = "nope"}).error().kind(), ErrorKind::Validation);
  EXPECT_EQ(emulator.journal().requests().size(), before);
  answer_next("GET", "conflicts", 500);
  EXPECT_EQ(client->fetch_unresolved_conflicts({}).error().display(),
            "supabase: fetch unresolved conflicts failed: 500 Internal Server Error");
}

}  // namespace
}  // namespace mw::supabase
