/*
 * Follows a note file on its way to the cloud: its id is registered as a row, a device mapping is
 * written, then text and labels go up. The tests seed an emulated cloud, clear its request
 * journal, run a step and compare rows, requests, log and the file on disk. The recorded base, a
 * cloud version with a body hash, decides many outcomes: a file that still matches it counts as
 * unchanged here. Registration drives the first step alone, Upload hands over a parsed file, and
 * EncryptedAccount starts the whole pass from a path.
 */
#include "core/sync/upload.hpp"

#include <gtest/gtest.h>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/sync/key_waits.hpp"
#include "core/sync/syncing_notes.hpp"
#include "tests/core/sync/upload_fixture.hpp"

namespace mw::sync {
namespace {

using testing::read_file;
using testing::UploadTest;

// The name is the path's stem, so "report.final.md" loses just ".md". A leading dot starts no
// extension, which is why ".md" and ".journal" stay whole. "Untitled" stands in where no usable
// name is left: bytes that are not valid UTF-8, or the root path, which has no file name.
TEST(NoteNames, AreTheFileNameWithoutItsLastExtension) {
  struct Case {
    std::filesystem::path path;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"/n/report.final.md", "report.final"}, {"/n/a.b.md", "a.b"},   {"/n/.md", ".md"},
      {"/n/.journal", ".journal"},             {"/n/plain", "plain"}, {"/n/x.", "x"},
      {"/n/\xff\xfe.md", "Untitled"},          {"/", "Untitled"},
  };
  for (const auto& c : cases) EXPECT_EQ(note_name_from_path(c.path), c.name) << c.path;
}

// Calls ensure_note_registered without the upload pass around it, so the requests in the journal
// are those of registration itself.
class Registration : public UploadTest {
 protected:
  // The result has two layers: an error means registration failed, while an empty optional means
  // the file carries no id. A parse error is reported here and also returned, so the caller's
  // ASSERT stops the test.
  Result<std::optional<std::string>> register_file(const std::filesystem::path& path) {
    auto document = read_and_parse_file(path);
    EXPECT_TRUE(document) << document.error().display();
    if (!document) return std::unexpected(std::move(document.error()));
    return ensure_note_registered(context(), path, *document);
  }
};

TEST_F(Registration, AFileWithoutAnIdIsLeftAloneUnasked) {
  auto id = register_file(write_file("plain.md", "# Just text\n"));
  ASSERT_TRUE(id) << id.error().display();
  // Success with an empty optional: a file without an id is no error, and none is made up for it.
  EXPECT_FALSE(*id);
  EXPECT_TRUE(lines().empty());
}

TEST_F(Registration, ALocalOnlyNoteIsNotAsked) {
  const std::string id = new_id();
  auto got = register_file(write_file("local.md", note_text(id, "body\n", "  sync: false\n")));
  ASSERT_TRUE(got) << got.error().display();
  // The id comes back although nothing was sent, so a returned id does not prove that the cloud
  // has a row.
  EXPECT_EQ(*got, id);
  EXPECT_TRUE(lines().empty());
}

TEST_F(Registration, ATombstonedNoteGetsNoRowAndNoMapping) {
  const std::string id = new_id();
  seed_note(id, "gone", {{"deleted_at", "2026-01-01T00:00:00+00:00"}});
  // The journal is cleared after seeding, so that writes() below shows what registration did and
  // not the set-up.
  emulator.journal().clear();
  auto got = register_file(write_file("gone.md", note_text(id, "body\n")));
  ASSERT_TRUE(got) << got.error().display();
  // A tombstone is no error to the caller: the id is returned as for a live note, and just the
  // writes are left out.
  EXPECT_EQ(*got, id);
  EXPECT_TRUE(writes().empty()) << ::testing::PrintToString(writes());
  EXPECT_TRUE(rows_where("device_note_mappings", "note_id", id).empty());
}

TEST_F(Registration, ANoteTheCloudLacksIsRegisteredUnderTheFilesId) {
  const std::string id = new_id();
  const auto path = write_file("dir/My plan.v2.md", note_text(id, "the body\n", "  tags: [t]\n  alias: p\n"));
  auto got = register_file(path);
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(*got, id);

  auto row = row_of("notes", id);
  ASSERT_TRUE(row);
  // "My plan.v2.md" gives "My plan.v2", as the inner dot belongs to the name.
  EXPECT_EQ((*row)["name"], "My plan.v2");
  EXPECT_EQ((*row)["origin"], "discovered");
  // The file lies in "dir/", yet the row hangs under the root: registration does not mirror the
  // folder on disk.
  EXPECT_EQ((*row)["directory_id"], root());
  EXPECT_EQ((*row)["content"], "the body\n");
  // A fresh note ends at version 2, and the base checked below records the same number. The two
  // must agree, or the next edit made here would expect a version the cloud no longer has.
  EXPECT_EQ((*row)["version_number"], 2);
  EXPECT_EQ((*row)["alias"], "p");
  EXPECT_EQ(rows_where("note_tags", "note_id", id).size(), 1u);
  const auto mappings = rows_where("device_note_mappings", "note_id", id);
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_EQ(mappings[0]["local_path"], path.string());
  // The mark outlasts a registration that succeeded; a refused insert clears it.
  EXPECT_TRUE(is_note_syncing(id));
  // The accepted first upload is the note's base.
  EXPECT_EQ(bases->base_of(id).value(), (SyncBase{.cloud_version = 2, .body_hash = security::compute_content_hash(
                                                                            "the body\n")}));
}

TEST_F(Registration, AKnownNoteOnlyGetsItsMappingWritten) {
  const std::string id = new_id();
  seed_note(id, "body\n");
  emulator.journal().clear();
  const auto path = write_file("known.md", note_text(id, "body\n"));
  ASSERT_TRUE(register_file(path));
  // The whole list is compared, order included. The delete filters on device and note alone, so
  // after the insert it would take the new mapping with it.
  EXPECT_EQ(writes(), (std::vector<std::string>{"DELETE device_note_mappings?device_id=eq." + device_id +
                                                    "&note_id=eq." + id,
                                                "POST device_note_mappings"}));
}

TEST_F(Registration, AnInsertThatLosesARaceEndsAsIfItHadWon) {
  const std::string id = new_id();
  seed_note(id, "theirs\n");
  emulator.journal().clear();
  // The row appears between the lookup (after the tombstone check, it sees
  // no row) and the insert, which is refused; the second lookup finds it.
  emulator.add_fault({.method = "GET",
                      .path = "/rest/v1/notes",
                      .nth = 2,
                      .kind = test::cloud::Fault::Kind::status,
                      .status = 200,
                      .headers = {{"Content-Type", "application/json"}},
                      .body = "[]"});
  // The conflict status is what makes this a lost race: the note is looked up again and
  // registration goes on. The 403 in the next test ends in an error instead.
  answer_next("POST", "notes", 409, R"({"message":"duplicate key"})");
  test::LogCapture log;
  auto got = register_file(write_file("race.md", note_text(id, "ours\n")));
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(*got, id);
  EXPECT_NE(log.text().find("debug Note already exists after registration race note_id=" + id), std::string::npos)
      << log.text();
  // The row was seeded with "theirs\n" and ends with this file's text, so after the lost insert
  // the upload still runs against the row that won.
  EXPECT_EQ(row_of("notes", id).value()["content"], "ours\n");
  EXPECT_EQ(rows_where("device_note_mappings", "note_id", id).size(), 1u);
}

TEST_F(Registration, AnInsertRefusedForGoodFailsAndClearsTheMark) {
  const std::string id = new_id();
  answer_next("POST", "notes", 403, R"({"message":"denied"})");
  auto got = register_file(write_file("denied.md", note_text(id, "ours\n")));
  ASSERT_FALSE(got);
  // Just the prefix is compared, since the rest of the message comes from the failed request.
  EXPECT_TRUE(got.error().display().starts_with("daemon error: failed to register note " + id + ": "))
      << got.error().display();
  // A mark left behind would make the note look as if it were syncing though the cloud has no row
  // for it.
  EXPECT_FALSE(is_note_syncing(id));
  EXPECT_TRUE(rows_where("device_note_mappings", "note_id", id).empty());
}

TEST_F(Registration, WithoutADeviceTheNoteIsRegisteredUnmapped) {
  test::LogCapture log;
  // A mapping ties a note to a device, so without a device id there is nothing to write it under.
  // The row itself does not depend on it and is still made.
  client->set_current_device_id(std::nullopt);
  const std::string id = new_id();
  ASSERT_TRUE(register_file(write_file("nodevice.md", note_text(id, "b\n"))));
  EXPECT_TRUE(row_of("notes", id));
  EXPECT_TRUE(rows_where("device_note_mappings", "note_id", id).empty());
  EXPECT_NE(log.text().find("debug No device ID available, skipping device_note_mapping update note_id=" + id),
            std::string::npos);
}

// googletest builds a new fixture for each test, so id is fresh every time. The path stays empty
// until sync() has written the file, so a test reads it after that call.
class Upload : public UploadTest {
 protected:
  std::string id = new_id();
  std::filesystem::path path;

  // Returns void because ASSERT_TRUE needs that. A failed ASSERT leaves just this helper and not
  // the test that called it, so the checks after the call still run.
  void sync(std::string_view text) {
    path = write_file("note.md", text);
    auto document = read_and_parse_file(path);
    ASSERT_TRUE(document) << document.error().display();
    sync_parsed_file_to_cloud(context(), path, *document);
  }
  // Collects the bodies of note updates that carry text. The closing quote in the search matters:
  // a body with "content_hash" but no "content" does not match, so updates of other fields are not
  // counted.
  std::vector<std::string> content_writes() {
    std::vector<std::string> out;
    for (const auto& entry : emulator.journal().requests()) {
      if (entry.method == "PATCH" && entry.path == "/rest/v1/notes" && entry.body.find("\"content\"") != std::string::npos) {
        out.push_back(entry.body);
      }
    }
    return out;
  }
  // The row must exist, as value() throws on an empty optional and so fails the test.
  std::string cloud_content() { return row_of("notes", id).value()["content"]; }
};

// Labels are not part of the body hash. A changed tag with an unchanged body must therefore be
// pushed apart from the content, or it would never reach the cloud.
TEST_F(Upload, AnEqualHashSendsNoContentButThePushesTheLabels) {
  seed_note(id, "same\n");
  emulator.journal().clear();
  sync(note_text(id, "same\n", "  tags: [t]\n"));
  EXPECT_TRUE(content_writes().empty());
  EXPECT_EQ(rows_where("note_tags", "note_id", id).size(), 1u);
  EXPECT_TRUE(is_note_syncing(id));
}

TEST_F(Upload, ARowWithoutAHashIsSentTheContent) {
  // With no hash in the row nothing can be found equal, so the text is sent. Version 3 becomes 4,
  // and the base follows to 4.
  seed_note(id, "old\n", {{"content_hash", nullptr}, {"version_number", 3}});
  emulator.journal().clear();
  sync(note_text(id, "new\n"));
  EXPECT_EQ(cloud_content(), "new\n");
  EXPECT_EQ(row_of("notes", id).value()["version_number"], 4);
  EXPECT_EQ(bases->base_of(id).value()->cloud_version, 4);
}

TEST_F(Upload, AFailedVersionLookupSendsNothing) {
  test::LogCapture log;
  seed_note(id, "old\n");
  emulator.journal().clear();
  // The tombstone check and the hash lookup pass; the version lookup fails.
  emulator.add_fault({.method = "GET",
                      .path = "/rest/v1/notes",
                      .nth = 3,
                      .kind = test::cloud::Fault::Kind::status,
                      .status = 500});
  sync(note_text(id, "new\n"));
  // An update names the version it expects to replace. With that version unknown the text is held
  // back rather than written over whatever the cloud has.
  EXPECT_EQ(cloud_content(), "old\n");
  EXPECT_TRUE(content_writes().empty());
  EXPECT_NE(log.text().find("warning Failed to fetch cloud version, skipping content upload note_id=" + id),
            std::string::npos)
      << log.text();
}

TEST_F(Upload, AStaleUnchangedFileTakesTheNewerCloudTextAndIsNeverUploaded) {
  seed_note(id, "v1 text\n");
  sync(note_text(id, "v1 text\n"));
  // Sets the base to version 1 with the hash of the file's own text. That equality is what later
  // tells a stale file from an edited one.
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("v1 text\n")}));
  // Another device edits while this one is off.
  ASSERT_TRUE(other_device->update_note_content_versioned({.note_id = id,
                                                           .content = "v2 from elsewhere\n",
                                                           .expected_version = 1,
                                                           .content_hash = security::compute_content_hash(
                                                               "v2 from elsewhere\n")}));
  emulator.journal().clear();

  // The file is parsed again as it lies on disk. The helper sync() would write it anew first and
  // so hide whether the old file was the one replaced.
  auto document = read_and_parse_file(path);
  ASSERT_TRUE(document);
  sync_parsed_file_to_cloud(context(), path, *document);
  EXPECT_EQ(cloud_content(), "v2 from elsewhere\n");
  EXPECT_TRUE(content_writes().empty());
  // The body is replaced while the id around it stays, so the file is still the same note.
  EXPECT_EQ(read_file(path), note_text(id, "v2 from elsewhere\n"));
  EXPECT_EQ(bases->base_of(id).value()->cloud_version, 2);
}

// The cloud keeps the conflict for the desktop; the daemon, which has no
// one to show it to, keeps this device's text beside the note as a
// conflict copy and takes the cloud's, so that the note is one again.
TEST_F(Upload, BothSidesChangedGiveAConflictWithBothTextsAndKeepThisDevicesTextAsAConflictCopy) {
  // Three texts are in play: "base\n" at version 1 in the base, "theirs\n" at version 2 in the
  // cloud and "mine\n" in the file. Neither side matches the base hash, so neither may simply
  // replace the other.
  seed_note(id, "base\n");
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("base\n")}));
  ASSERT_TRUE(other_device->update_note_content_versioned(
      {.note_id = id, .content = "theirs\n", .expected_version = 1, .content_hash = security::compute_content_hash("theirs\n")}));
  emulator.journal().clear();

  sync(note_text(id, "mine\n"));
  EXPECT_EQ(cloud_content(), "theirs\n");
  EXPECT_EQ(read_file(path), note_text(id, "theirs\n"));
  // The copy holds the bare body without the note's id. With the id in it, two files would claim
  // to be one note.
  EXPECT_EQ(read_file(path.parent_path() / "note.conflict.md"), "mine\n");
  const auto base = bases->base_of(id);
  ASSERT_TRUE(base && *base);
  EXPECT_EQ((*base)->cloud_version, 2) << "in step with the cloud again";
  const auto conflicts = rows_where("conflicts", "note_id", id);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0]["local_content"], "mine\n");
  EXPECT_EQ(conflicts[0]["remote_content"], "theirs\n");
  // The conflict names version 1, the one this device's edit grew from, and not the cloud's 2.
  EXPECT_EQ(conflicts[0]["local_version"], 1);
}

TEST_F(Upload, WithoutABaseTheCloudVersionReadJustBeforeIsExpected) {
  // No base is recorded, so the expected version is the 5 just read. The update is accepted as 6
  // and no conflict comes up, although the two texts differ.
  seed_note(id, "old\n", {{"version_number", 5}});
  emulator.journal().clear();
  sync(note_text(id, "new\n"));
  EXPECT_EQ(cloud_content(), "new\n");
  EXPECT_EQ(row_of("notes", id).value()["version_number"], 6);
}

TEST_F(Upload, AnEncryptedCloudNoteIsNeverOverwrittenWithPlainText) {
  test::LogCapture log;
  // The flag on the row stops the upload, before any comparison of versions could let plain text
  // replace the sealed one.
  seed_note(id, "ciphertext", {{"is_encrypted", true}});
  emulator.journal().clear();
  sync(note_text(id, "plain\n"));
  EXPECT_EQ(cloud_content(), "ciphertext");
  EXPECT_TRUE(content_writes().empty());
  EXPECT_NE(log.text().find("warning Skipping content upload of encrypted note " + id +
                            ": the daemon cannot encrypt"),
            std::string::npos)
      << log.text();
}

TEST_F(Upload, ALocalOnlyNoteRemovesItsCloudCopyAndKeepsItsFile) {
  seed_note(id, "was synced\n");
  emulator.journal().clear();
  sync(note_text(id, "local\n", "  sync: false\n"));
  // The row is marked as deleted and not dropped, so other devices can still learn of the removal.
  EXPECT_FALSE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_TRUE(std::filesystem::exists(path));

  test::LogCapture log;
  const std::string never = id;
  // The second half takes an id the cloud has never had. One lookup finds that out, and no write
  // may follow it.
  id = new_id();
  emulator.journal().clear();
  sync(note_text(id, "local\n", "  sync: false\n"));
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_NE(log.text().find("debug Note " + id + " not found in cloud, no cleanup needed"), std::string::npos);
}

TEST_F(Upload, ATombstonedNotesFileGoesAndAnEditMadeHereIsKeptFirst) {
  seed_note(id, "base\n", {{"deleted_at", "2026-01-01T00:00:00+00:00"}});
  // The base holds the hash of "base\n" and the file says "edited here\n", so the file has text
  // found nowhere else. It must be copied before the file is removed.
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("base\n")}));
  emulator.journal().clear();
  sync(note_text(id, "edited here\n"));
  EXPECT_FALSE(std::filesystem::exists(path));
  const auto copy = projects / "note.conflict.md";
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(read_file(copy), "edited here\n");
  // Keeping the edit is a matter of this disk alone: the tombstone in the cloud is not lifted.
  EXPECT_TRUE(writes().empty());
}

TEST_F(Upload, ATombstonedNotesUneditedFileSimplyGoes) {
  test::LogCapture log;
  seed_note(id, "base\n", {{"deleted_at", "2026-01-01T00:00:00+00:00"}});
  // Here the base hash equals the file's, so removal loses nothing. No copy is made, the folder
  // ends empty and no warning is logged.
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("base\n")}));
  sync(note_text(id, "base\n"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(test::entry_names(projects).empty());
  EXPECT_EQ(log.text().find("warning"), std::string::npos) << log.text();
}

// An account whose notes are encrypted, told by a key file in this home or
// by a sealed note of the user's in the cloud: the daemon, which cannot
// seal, sends no text of a note at all, and the file keeps it.
// How the daemon learns that the account has a key: a key file in this
// home, a note of the account sealed in the cloud, or the key the account
// recorded at its set-up (with no note sealed yet).
enum class KeySource { key_file_here, sealed_note_in_cloud, key_recorded_in_cloud };

// Each TEST_P below runs once for each KeySource, so what it expects has to hold however the key
// became known.
class EncryptedAccount : public UploadTest, public ::testing::WithParamInterface<KeySource> {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since the seeding below uses what it prepares.
    UploadTest::SetUp();
    if (GetParam() == KeySource::key_file_here) {
      // An empty object is enough here: these tests need the file to be there, not a key that can
      // be used.
      test::write_file(config_dir / "keys.enc", "{}");
    } else if (GetParam() == KeySource::sealed_note_in_cloud) {
      // The sealed note has an id of its own. It tells about the account and is not the note under
      // test.
      seed_note(new_id(), "c2VhbGVk", {{"is_encrypted", true}, {"encryption_version", 1}});
    } else {
      emulator.seed("account_keys",
                    nlohmann::json::array({nlohmann::json{{"user_id", user_id()}, {"key_check", "c2VhbGVkIGNoZWNr"}}}));
    }
    // Drops what the set-up may have left, so that expect_never_sent looks at the test's own
    // requests.
    emulator.journal().clear();
  }

  Result<void> sync(const std::filesystem::path& file) { return sync_file_to_cloud(context(), file); }

  // No request carried `text`, whole or in part of a body.
  void expect_never_sent(std::string_view text) {
    // Pass the text without its line feed. JSON writes a line feed as an escape, so a search that
    // included one would find nothing even if the text had been sent.
    for (const auto& entry : emulator.journal().requests()) {
      EXPECT_EQ(entry.body.find(text), std::string::npos) << supabase::testing::request_line(entry);
      EXPECT_EQ(entry.path.find(text), std::string::npos) << supabase::testing::request_line(entry);
    }
  }
  void expect_waits(test::LogCapture& log, const std::string& note_id) {
    EXPECT_NE(log.text().find("info Note " + note_id + " waits in its file: the account's notes are encrypted"),
              std::string::npos)
        << log.text();
  }

  std::string id = new_id();
};

TEST_P(EncryptedAccount, ANewNoteGetsNoRowAndWaitsInItsFile) {
  test::LogCapture log;
  const auto path = write_file("new.md", note_text(id, "a secret plan\n", "  tags: [private]\n"));
  auto synced = sync(path);
  ASSERT_TRUE(synced) << synced.error().display();
  EXPECT_FALSE(row_of("notes", id));
  // Tags wait along with the text, since a row in note_tags would point to a note the cloud does
  // not have.
  EXPECT_TRUE(rows_where("note_tags", "note_id", id).empty());
  expect_never_sent("a secret plan");
  expect_waits(log, id);
  // Told once by the pass, not once more by each of its steps.
  const std::string told = "Note " + id + " waits in its file";
  // The inner search finds the first message and the outer one starts a character later, so npos
  // means there is no second. That there is a first was checked by expect_waits.
  EXPECT_EQ(log.text().find(told, log.text().find(told) + 1), std::string::npos) << log.text();
  EXPECT_EQ(read_file(path), note_text(id, "a secret plan\n", "  tags: [private]\n"));
  EXPECT_EQ(log.text().find("warning"), std::string::npos) << log.text();
}

TEST_P(EncryptedAccount, AnEditOfANoteTheCloudHoldsPlainWaits) {
  seed_note(id, "old\n");
  emulator.journal().clear();
  test::LogCapture log;
  const auto path = write_file("kept.md", note_text(id, "an edit made in the terminal\n"));
  auto synced = sync(path);
  ASSERT_TRUE(synced) << synced.error().display();
  const auto row = row_of("notes", id).value();
  EXPECT_EQ(row["content"], "old\n");
  // Version 1 and no entry in note_versions show that no update was tried, not just that the text
  // stayed the same.
  EXPECT_EQ(row["version_number"], 1);
  EXPECT_TRUE(rows_where("note_versions", "note_id", id).empty());
  expect_never_sent("an edit made in the terminal");
  expect_waits(log, id);
  EXPECT_EQ(read_file(path), note_text(id, "an edit made in the terminal\n"));
}

TEST_P(EncryptedAccount, ANoteBroughtBackHereComesBackWithoutItsText) {
  seed_note(id, "old\n", {{"deleted_at", "2026-01-01T00:00:00+00:00"}});
  // The removal is recorded as this device's own. A file with that id is then a note brought back,
  // where the tombstone tests above, which record no such removal, see their file deleted.
  ASSERT_TRUE(bases->record_own_removal(id, {.deleted_at = ""}));
  emulator.journal().clear();
  test::LogCapture log;
  const auto path = write_file("back.md", note_text(id, "recovered words\n"));
  auto synced = sync(path);
  ASSERT_TRUE(synced) << synced.error().display();
  const auto row = row_of("notes", id).value();
  EXPECT_TRUE(row["deleted_at"].is_null()) << log.text();
  // The tombstone is lifted, but the text is the one the cloud had before; the recovered words
  // stay in the file.
  EXPECT_EQ(row["content"], "old\n");
  expect_never_sent("recovered words");
  expect_waits(log, id);
  EXPECT_EQ(read_file(path), note_text(id, "recovered words\n"));
}

// Each wait is told once for each text that waits, and counted until the
// text is in the cloud (the desktop sent it sealed, with its hash).
TEST_P(EncryptedAccount, AWaitIsToldOnceForEachTextAndCountedUntilTheTextIsInTheCloud) {
  std::vector<std::size_t> counts;
  // The callback collects the counts as they are reported, which lets the test check when a change
  // is told and not just the final number.
  KeyWaits waits([&](std::size_t count) { counts.push_back(count); });
  SyncContext waiting = context();
  waiting.key_waits = &waits;
  const std::string told = "info Note " + id + " waits in its file";
  const auto told_times = [&](test::LogCapture& log) {
    const std::string text = log.text();
    std::size_t times = 0;
    for (auto at = text.find(told); at != std::string::npos; at = text.find(told, at + 1)) ++times;
    return times;
  };

  test::LogCapture log;
  const auto path = write_file("new.md", note_text(id, "first words\n"));
  // The second pass meets the same text again and must add neither a message nor a count.
  for (int pass = 0; pass < 2; ++pass) {
    auto synced = sync_file_to_cloud(waiting, path);
    ASSERT_TRUE(synced) << synced.error().display();
  }
  EXPECT_EQ(told_times(log), 1u) << log.text();
  EXPECT_EQ(waits.count(), 1u);

  write_file("new.md", note_text(id, "second words\n"));
  ASSERT_TRUE(sync_file_to_cloud(waiting, path));
  EXPECT_EQ(told_times(log), 2u) << log.text();
  // New words bring a new message, but it is still one note that waits, so the count stays at 1.
  EXPECT_EQ(waits.count(), 1u);

  // The row's hash is that of the plain words, although its content is sealed. This lets the
  // daemon see that the file's text has arrived without opening the cloud's.
  seed_note(id, "c2VhbGVk",
            {{"is_encrypted", true},
             {"encryption_version", 1},
             {"content_hash", security::compute_content_hash("second words\n")}});
  ASSERT_TRUE(sync_file_to_cloud(waiting, path));
  EXPECT_EQ(waits.count(), 0u);
  // Four passes give two reports: 1 when the wait began and 0 when it ended. Passes that leave the
  // count alone report nothing.
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(told_times(log), 2u) << log.text();
}

// The desktop seals and sends the notes of the local notebook: a note file
// it does not know (saved by another editor) is recorded there, at its path;
// a note it knows is left as it is.
TEST_P(EncryptedAccount, ANoteFileTheNotebookDoesNotKnowIsRecordedThereForTheDesktop) {
  std::filesystem::create_directories(config_dir);
  auto opened = local::Db::single_file((config_dir / local::default_database_file).string(), {.paths = paths});
  ASSERT_TRUE(opened) << opened.error().display();
  local::LocalBackend notebook(std::move(*opened));
  // The notebook has a device id of its own, and the path recorded for the note is looked up under
  // it.
  const auto device = notebook.db().current_device_id();
  ASSERT_TRUE(device);
  SyncContext held = context();
  held.notebook = &notebook;

  const auto path = write_file("dir/Saved elsewhere.md", note_text(id, "from another editor\n"));
  ASSERT_TRUE(sync_file_to_cloud(held, path));
  auto note = local::fetch_note(notebook, id);
  ASSERT_TRUE(note) << note.error().display();
  EXPECT_EQ(note->name, "Saved elsewhere");
  // As in the cloud, the folder "dir/" is not mirrored: the note is placed under the notebook's
  // root.
  EXPECT_EQ(note->directory_id, notebook.root_id());
  EXPECT_EQ(note->origin, NoteOrigin::Discovered);
  auto mapped = notebook.fetch_note_path({.device_id = *device, .note_id = id});
  ASSERT_TRUE(mapped) << mapped.error().display();
  EXPECT_EQ(*mapped, path.string());
  EXPECT_FALSE(row_of("notes", id));

  // The file keeps its old name on disk. If the second pass recorded the note again, it would put
  // the file's name back over the new one.
  ASSERT_TRUE(notebook.rename_note({.note_id = id, .name = "Renamed here"}));
  ASSERT_TRUE(sync_file_to_cloud(held, path));
  EXPECT_EQ(local::fetch_note(notebook, id).value().name, "Renamed here");
  expect_never_sent("from another editor");
}

// A note made in this machine's notebook (the terminal UI, MCP) reaches the
// cloud under its own name, whatever its file is called; one the notebook
// does not know under its file's.
TEST_F(Registration, ANoteOfThisMachinesNotebookIsRegisteredUnderItsOwnName) {
  std::filesystem::create_directories(config_dir);
  auto opened = local::Db::single_file((config_dir / local::default_database_file).string(), {.paths = paths});
  ASSERT_TRUE(opened) << opened.error().display();
  local::LocalBackend notebook(std::move(*opened));
  auto made = local::create_note_with_file(notebook, notebook.root_id(), "Plan: Q3 & more", "# Plan\n");
  ASSERT_TRUE(made) << made.error().display();
  ASSERT_TRUE(made->path);
  // The file is renamed so that its stem, "plan", differs from the note's name. The notebook is
  // then told the new path, so its record and the disk agree again.
  const auto file = made->path->parent_path() / "plan.md";
  std::filesystem::rename(*made->path, file);
  ASSERT_TRUE(notebook.set_note_path(
      {.device_id = *notebook.db().current_device_id(), .note_id = made->note.id, .local_path = file.string()}));
  SyncContext held = context();
  held.notebook = &notebook;
  auto document = read_and_parse_file(file);
  ASSERT_TRUE(document) << document.error().display();
  ASSERT_TRUE(ensure_note_registered(held, file, *document));
  auto row = row_of("notes", made->note.id);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["name"], "Plan: Q3 & more");

  const std::string other = new_id();
  const auto path = write_file("saved elsewhere.md", note_text(other, "body\n"));
  auto elsewhere = read_and_parse_file(path);
  ASSERT_TRUE(elsewhere);
  ASSERT_TRUE(ensure_note_registered(held, path, *elsewhere));
  // The same context with an id the notebook does not know falls back to the file name.
  EXPECT_EQ((*row_of("notes", other))["name"], "saved elsewhere");
}

// A stale copy, unchanged here since it was last in step, holds no text of
// this device's: however far the sealed cloud moved on, it does not wait,
// and is not counted. Once edited here it waits.
TEST_P(EncryptedAccount, AFileUnchangedSinceItsLastSyncWaitsForNothing) {
  KeyWaits waits;
  SyncContext waiting = context();
  waiting.key_waits = &waits;
  seed_note(id, "c2VhbGVkIGxhdGVy",
            {{"is_encrypted", true},
             {"encryption_version", 1},
             {"version_number", 4},
             {"content_hash", "4b6579656420627920616e6f746865722064657669636520746f6f"}});
  // The base is at version 2 and the cloud at 4, but the file's hash equals the base's. Being
  // behind is not the same as holding unsent text.
  ASSERT_TRUE(bases->record(id, {.cloud_version = 2, .body_hash = security::compute_content_hash("synced words\n")}));
  test::LogCapture log;
  const auto path = write_file("stale.md", note_text(id, "synced words\n"));
  ASSERT_TRUE(sync_file_to_cloud(waiting, path));
  EXPECT_EQ(waits.count(), 0u);
  EXPECT_EQ(log.text().find("Note " + id + " waits in its file"), std::string::npos) << log.text();
  EXPECT_EQ(read_file(path), note_text(id, "synced words\n")) << "the daemon cannot open the cloud's text";

  // Now the hash differs from the base, and the same file starts to wait.
  write_file("stale.md", note_text(id, "an edit made here\n"));
  ASSERT_TRUE(sync_file_to_cloud(waiting, path));
  EXPECT_EQ(waits.count(), 1u);
  expect_waits(log, id);
  expect_never_sent("an edit made here");
}

// A note a team's shared workspace holds plain stays readable to the team
// on an account with a key: its edit goes up plain, as the desktop sends
// it. A note sealed in the cloud or in this device's notebook never goes up
// plain, shared or not; one no team holds waits for the key.
TEST_P(EncryptedAccount, AnEditGoesUpPlainOnlyForANoteATeamReadsPlain) {
  struct Case {
    const char* name;
    bool shared;
    bool sealed_in_cloud;
    bool sealed_here;
    bool goes_up;
  };
  // The first row is the one that goes up. Each later row changes one thing about it: not shared,
  // sealed in the cloud, or sealed in the notebook alone. Either seal outweighs the sharing.
  const Case cases[] = {
      {"a team reads it plain", true, false, false, true},
      {"no team holds it", false, false, false, false},
      {"sealed in the cloud, shared", true, true, false, false},
      {"sealed here, shared plain", true, false, true, false},
  };
  std::filesystem::create_directories(config_dir);
  auto opened = local::Db::single_file((config_dir / local::default_database_file).string(), {.paths = paths});
  ASSERT_TRUE(opened) << opened.error().display();
  local::LocalBackend notebook(std::move(*opened));
  SyncContext held = context();
  held.notebook = &notebook;

  // The ids are read back from the emulator after seeding, so the order is fixed: the team, then
  // its member and workspace, which name the team, and later the shared notes, which name the
  // workspace.
  emulator.seed("teams", nlohmann::json::array({{{"name", "crew"}, {"owner_id", user_id()}}}));
  const std::string team = emulator.rows("teams").back()["id"].get<std::string>();
  emulator.seed("team_members", nlohmann::json::array({{{"team_id", team}, {"user_id", user_id()}, {"role", "owner"}}}));
  emulator.seed("shared_workspaces", nlohmann::json::array({{{"team_id", team}, {"name", "crew notes"}}}));
  const std::string workspace = emulator.rows("shared_workspaces").back()["id"].get<std::string>();

  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running number keeps notes and files apart between cases, which share one notebook and
    // one cloud.
    auto note = local::create_note_with_file(notebook, notebook.root_id(), "shared " + std::to_string(++made),
                                             "old\n");
    ASSERT_TRUE(note) << note.error().display();
    const std::string note_id = note->note.id;
    if (c.sealed_here) {
      ASSERT_TRUE(notebook.set_note_encryption_status(
          {.note_id = note_id, .is_encrypted = true, .encryption_version = 1}));
    }
    seed_note(note_id, c.sealed_in_cloud ? "c2VhbGVkIG9sZA==" : "old\n",
              c.sealed_in_cloud ? nlohmann::json{{"is_encrypted", true}, {"encryption_version", 1}}
                                : nlohmann::json::object());
    // The base matches "old\n" at version 1, so the words written below count as an edit made here
    // in each case.
    ASSERT_TRUE(bases->record(note_id, {.cloud_version = 1, .body_hash = security::compute_content_hash("old\n")}));
    if (c.shared) {
      emulator.seed("shared_workspace_notes",
                    nlohmann::json::array({{{"workspace_id", workspace}, {"note_id", note_id}, {"added_by", user_id()}}}));
    }
    // Needed in each round: the first case does send "words for the crew", and its request would
    // fail the check of the later ones.
    emulator.journal().clear();
    test::LogCapture log;
    const std::string words = std::string("words for the crew, ") + c.name + "\n";
    const auto path = write_file("shared " + std::to_string(made) + ".md", note_text(note_id, words));
    auto synced = sync_file_to_cloud(held, path);
    ASSERT_TRUE(synced) << synced.error().display();

    const auto row = row_of("notes", note_id).value();
    if (c.goes_up) {
      EXPECT_EQ(row["content"], words);
      EXPECT_EQ(row["is_encrypted"], false);
      EXPECT_EQ(row["version_number"], 2);
      EXPECT_EQ(log.text().find("waits in its file"), std::string::npos) << log.text();
    } else {
      EXPECT_EQ(row["version_number"], 1);
      // A held edit must leave the seal as it was, whether set or not.
      EXPECT_EQ(row["is_encrypted"], c.sealed_in_cloud);
      expect_never_sent("words for the crew");
    }
    // Sent or held, the file keeps the words.
    EXPECT_EQ(read_file(path), note_text(note_id, words));
  }
}

INSTANTIATE_TEST_SUITE_P(KeySources, EncryptedAccount,
                         ::testing::Values(KeySource::key_file_here, KeySource::sealed_note_in_cloud,
                                           KeySource::key_recorded_in_cloud),
                         [](const ::testing::TestParamInfo<KeySource>& info) {
                           switch (info.param) {
                             case KeySource::key_file_here:
                               return "KeyFileHere";
                             case KeySource::sealed_note_in_cloud:
                               return "SealedNoteInCloud";
                             case KeySource::key_recorded_in_cloud:
                               return "KeyRecordedInCloud";
                           }
                           // Reached by no named KeySource, but a function that returns a value
                           // needs a return after the switch.
                           return "";
                         });

}  // namespace
}  // namespace mw::sync
