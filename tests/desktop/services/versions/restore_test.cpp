/*
 * Restores old note versions against the fixture's cloud emulator and checks both what is stored
 * afterwards and which requests were sent. A test seeds a note and its version rows, clears the
 * journal so that only the restore's own traffic counts, runs the restore, then compares. The
 * expected order is three reads (the version, the note's encryption flag, the live version
 * number), the insert of a new version row, an update of the note that applies only at the number
 * just read, and a final read. When the update does not take hold, the inserted row has to go
 * again, and several tests pin down that cleanup.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/encryption/account_key.hpp"
#include "core/encryption/key_file.hpp"
#include "core/security/base64.hpp"
#include "core/security/integrity.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/services/date_formatting.hpp"
#include "tests/desktop/services/notes/note_printers.hpp"
#include "tests/desktop/services/versions/versions_fixture.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using test::cloud::Fault;
using test_support::error_of;
using test_support::Sent;
using test_support::wait;
using namespace std::chrono_literals;

constexpr const char* this_device = "0190a5b2-0000-7000-8000-0000000000d2";
const std::string restore_race = "Note was modified by another device during version restore";

// Adds the expected write requests to the expected reads that VersionsTest already builds. Bodies
// are compared as text, so these builders must produce the same keys in the same order as the
// service.
class VersionRestoreTest : public test_support::VersionsTest {
 protected:
  // Read after the restore has run, yet compared with the time the restore wrote, so the
  // expectation holds only while the clock stands still in between.
  std::string now() const { return date_formatting::now_string(clock_); }

  static Sent version_insert(const std::string& note_id, std::int64_t number, const std::string& content,
                             const std::optional<std::string>& device) {
    // An ordered_json keeps keys in insertion order, which the text comparison depends on. A plain
    // json object would sort them and put content first.
    nlohmann::ordered_json body = {{"note_id", note_id}, {"version_number", number}, {"content", content}};
    if (device) body["device_id"] = *device;
    return {"POST", "/rest/v1/note_versions", "", body.dump()};
  }
  // `read` is the version number the restore saw. The body carries the number after it and the
  // query filters on the number itself: with read = 3 the note moves to 4 only where
  // version_number is still 3. If another device has already moved it, the filter matches no row.
  Sent note_update(const std::string& note_id, std::int64_t read, const std::string& content,
                   const std::optional<std::string>& device) const {
    nlohmann::ordered_json body = {{"content", content}, {"version_number", read + 1}, {"updated_at", now()}};
    if (device) body["last_device_id"] = *device;
    // Set after the optional device id because the key's place in the body is part of the
    // comparison.
    body["content_hash"] = security::compute_content_hash(content);
    return {"PATCH", "/rest/v1/notes",
            "select=id&id=eq." + note_id + "&version_number=eq." + std::to_string(read) + "&deleted_at=is.null",
            body.dump()};
  }
  // Names the row by note and number, not by its id. The removal after a lost insert adds a device
  // filter and is therefore spelled out in its own test.
  static Sent row_removal(const std::string& note_id, std::int64_t number) {
    return {"DELETE", "/rest/v1/note_versions",
            "note_id=eq." + note_id + "&version_number=eq." + std::to_string(number), ""};
  }
  // The note's row and versions are as seeded: nothing was written.
  void expect_untouched(const std::string& note_id, const std::string& content, std::int64_t version,
                        std::size_t rows) {
    EXPECT_EQ(stored("notes", note_id)["content"], content);
    EXPECT_EQ(stored("notes", note_id)["version_number"], version);
    EXPECT_EQ(version_rows(note_id).size(), rows);
    // Catches a write that was refused or undone later, which the stored rows alone would not
    // show. A test that writes through a service during its setup has to clear the journal first.
    for (const auto& request : sent()) EXPECT_EQ(request.method, "GET") << request;
  }
};

// The restored text moves forward as a new version and the history stays whole: with versions 1 to
// 3 stored, restoring 1 gives version 4 with the text of 1. The version row is inserted before the
// note is updated, so the note never points at a number without a row.
TEST_F(VersionRestoreTest, AnOldVersionBecomesTheNotesNextVersion) {
  for (const bool registered : {true, false}) {
    SCOPED_TRACE(registered);
    // Set after SetUp has built the service, so the expected bodies match only if the restore
    // looks at the device when it runs. Each round seeds its own note, which keeps the first
    // round's rows out of the second's counts.
    device_.id = registered ? std::optional<std::string>(this_device) : std::nullopt;
    const auto note = seed_versioned_note(3, "three");
    const auto first = seed_version(note, 1, "one");
    seed_version(note, 2, "two");
    seed_version(note, 3, "three");
    emulator_.journal().clear();

    auto restored = wait(versions().restore_version(first));
    ASSERT_TRUE(restored) << test_support::failure_text(restored);
    EXPECT_EQ(restored->id, note);
    EXPECT_EQ(restored->version_number, 4);
    EXPECT_EQ(stored("notes", note)["content"], "one");
    EXPECT_EQ(stored("notes", note)["content_hash"], security::compute_content_hash("one"))
        << "the hash follows the text";
    const auto rows = version_rows(note);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows.back()["version_number"], 4);
    EXPECT_EQ(rows.back()["content"], "one");
    // No device known: neither body names one.
    EXPECT_EQ(sent(),
              (std::vector<Sent>{version_read(first),
                                 flag_read(note),
                                 live_version_read(note),
                                 version_insert(note, 4, "one", device_.id),
                                 note_update(note, 3, "one", device_.id),
                                 {"GET", "/rest/v1/notes", "select=*&id=eq." + note + "&deleted_at=is.null", ""}}));
  }
}

// The update's answer is a success with an empty list, meaning that the filter on the version
// number matched no row. The restore has to read that as a conflict, not as done.
TEST_F(VersionRestoreTest, ARestoreRacingAConcurrentWriteCleansUpItsRow) {
  device_.id = this_device;
  const auto note = seed_versioned_note(2, "two");
  const auto first = seed_version(note, 1, "one");
  seed_version(note, 2, "two");
  emulator_.journal().clear();
  // Another device took version 3 between the read and the update.
  emulator_.add_fault(Fault{.method = "PATCH",
                            .path = "/rest/v1/notes",
                            .nth = 1,
                            .status = 200,
                            .headers = {{"Content-Type", "application/json"}},
                            .body = "[]"});

  EXPECT_EQ(error_of(wait(versions().restore_version(first))), (models::MarblewickError{Kind::conflict, restore_race}));
  EXPECT_EQ(stored("notes", note)["content"], "two");
  EXPECT_EQ(version_rows(note).size(), 2U) << "the restore's version 3 taken away";
  // The row inserted was 2 + 1 = 3, so that is the number taken away, and the removal is the last
  // request: the restore does not start over with a newer number.
  EXPECT_EQ(sent(), (std::vector<Sent>{version_read(first), flag_read(note), live_version_read(note),
                                       version_insert(note, 3, "one", device_.id),
                                       note_update(note, 2, "one", device_.id), row_removal(note, 3)}));
}

TEST_F(VersionRestoreTest, ARefusedUpdateIsReportedAfterTwoCleanupTries) {
  const auto note = seed_versioned_note(1, "one");
  const auto first = seed_version(note, 1, "one");
  emulator_.journal().clear();
  emulator_.add_fault(Fault{
      .method = "PATCH", .path = "/rest/v1/notes", .nth = 1, .status = 400, .body = R"({"message":"update refused"})"});
  emulator_.add_fault(Fault{.method = "DELETE",
                            .path = "/rest/v1/note_versions",
                            .nth = 0,
                            .status = 400,
                            .body = R"({"message":"delete refused"})"});
  // Counted beforehand so that only the waits added by the restore are judged.
  const auto waits_before = sleeper_.waits().size();

  auto restored = wait(versions().restore_version(first));
  // The cleanup fails later than the update, but its error must not replace the one that explains
  // why the restore failed.
  EXPECT_NE(error_of(restored).payload.find("update refused"), std::string::npos)
      << test_support::failure_text(restored);
  const auto waits = sleeper_.waits();
  // One wait lies between the two removals. There is none after the second, and none for the
  // refused update, which is sent once.
  ASSERT_EQ(waits.size(), waits_before + 1);
  EXPECT_EQ(waits.back(), std::chrono::nanoseconds(500ms));
  const auto requests = sent();
  // Three reads, the insert, the update and two removals make seven, so the removals sit at
  // indices 5 and 6.
  ASSERT_EQ(requests.size(), 7U);
  EXPECT_EQ(requests[5], row_removal(note, 2));
  EXPECT_EQ(requests[6], row_removal(note, 2));
  EXPECT_EQ(stored("notes", note)["version_number"], 1);
}

// The update is applied and only its answer is lost, so the failure seen by the restore does not
// mean that the note is unchanged. Removing the new row here would leave the note at version 2
// with no row for it.
TEST_F(VersionRestoreTest, AnUpdateWhoseAnswerWasLostIsNotUndone) {
  const auto note = seed_versioned_note(1, "one");
  // The text differs from the note's own, so the content check below can tell a landed update from
  // one that never happened.
  const auto first = seed_version(note, 1, "first text");
  emulator_.journal().clear();
  emulator_.add_fault(
      Fault{.method = "PATCH", .path = "/rest/v1/notes", .nth = 0, .kind = Fault::Kind::cut_after_commit});

  auto restored = wait(versions().restore_version(first));
  ASSERT_TRUE(restored) << test_support::failure_text(restored);
  EXPECT_EQ(restored->version_number, 2);
  EXPECT_EQ(stored("notes", note)["content"], "first text");
  EXPECT_EQ(version_rows(note).size(), 2U) << "the note's version 2 keeps its row";
}

// The insert reached the table although it looked like a failure, so the row must be removed and
// the note must not be touched.
TEST_F(VersionRestoreTest, AnInsertWhoseAnswerWasLostLeavesNoRowBehind) {
  device_.id = this_device;
  const auto note = seed_versioned_note(1, "one");
  const auto first = seed_version(note, 1, "first text");
  emulator_.journal().clear();
  emulator_.add_fault(
      Fault{.method = "POST", .path = "/rest/v1/note_versions", .nth = 0, .kind = Fault::Kind::cut_after_commit});

  EXPECT_EQ(error_of(wait(versions().restore_version(first))).kind, Kind::network);
  EXPECT_EQ(version_rows(note).size(), 1U);
  EXPECT_EQ(stored("notes", note)["version_number"], 1);
  // After a lost answer the restore cannot know whether row 2 is its own. The device filter limits
  // the removal to this device's row and spares one that another device wrote under the same
  // number.
  EXPECT_EQ(sent().back(), (Sent{"DELETE", "/rest/v1/note_versions",
                                 "note_id=eq." + note + "&version_number=eq.2&device_id=eq." + this_device, ""}));
  for (const auto& request : sent()) EXPECT_NE(request.method, "PATCH") << "the note is left alone";
}

// ---- encrypted notes ----------------------------------------------------------------

TEST_F(VersionRestoreTest, AnEncryptedVersionIsRestoredOpenedAndSealedAfresh) {
  set_up_vault();
  const auto current = seal("current");
  const auto note = seed_versioned_note(2, current, true);
  const auto old = seal("old text\n");
  const auto first = seed_version(note, 1, old);
  seed_version(note, 2, current);
  emulator_.journal().clear();

  auto restored = wait(versions().restore_version(first));
  ASSERT_TRUE(restored) << test_support::failure_text(restored);
  const std::string written = stored("notes", note)["content"].get<std::string>();
  // Copying the old sealed text would still open correctly below, so only this comparison shows
  // that it was sealed again.
  EXPECT_NE(written, old) << "sealed with a fresh nonce";
  EXPECT_EQ(written.find("old text"), std::string::npos);
  EXPECT_EQ(wait(service().fetch_note_content(note)), "old text\n");
  // The text is sealed once and used for both writes. Sealing separately for each would give two
  // different texts.
  EXPECT_EQ(version_rows(note).back()["content"], written);
  EXPECT_EQ(stored("notes", note)["is_encrypted"], true);
  // The key's hash of the restored text, as a push of the note sends it.
  auto key =
      encryption::KeyFileManager::unlock(*encryption_->key_file_path(), SecretString(test_support::vault_password));
  ASSERT_TRUE(key) << key.error().display();
  // The hash covers the opened text, not the sealed one, which changes with each nonce.
  EXPECT_EQ(stored("notes", note)["content_hash"], encryption::keyed_content_hash(*key, "old text\n"));
}

TEST_F(VersionRestoreTest, AnEncryptedRestoreWithoutAKeySendsNoWrite) {
  set_up_vault();
  const auto sealed = seal("old");
  const auto note = seed_versioned_note(2, sealed, true);
  const auto first = seed_version(note, 1, sealed);
  // The note's flag decides, not the look of the snapshot: writing this text as it is would put
  // plain text into an encrypted note, so it needs the key too.
  const auto plain_snapshot = seed_version(note, 2, "a plain snapshot");
  // Locked only after seeding, since seal needs the open vault.
  lock_vault();
  emulator_.journal().clear();

  for (const auto& version : {first, plain_snapshot}) {
    EXPECT_EQ(error_of(wait(versions().restore_version(version))).kind, Kind::vaultLocked);
  }
  expect_untouched(note, sealed, 2, 2);
}

TEST_F(VersionRestoreTest, AVersionThatDoesNotOpenIsRefused) {
  set_up_vault();
  const auto sealed = seal("now");
  const auto note = seed_versioned_note(1, sealed, true);
  // The 33 bytes count down from 200 to 168, so they are fixed between runs and were not produced
  // by this vault's key.
  std::vector<std::uint8_t> box(12 + 5 + 16);
  for (std::size_t i = 0; i < box.size(); ++i) box[i] = static_cast<std::uint8_t>(200 - i);
  // Sealed under another key, and plain text in a sealed note.
  const auto foreign = seed_version(note, 1, security::base64_encode(box));
  const auto plain = seed_version(note, 2, "plain words");
  emulator_.journal().clear();

  for (const auto& version : {foreign, plain}) {
    // The vault is open here, so the refusal is about the content and must differ from
    // vaultLocked. The plain text is not let through as if it were already opened.
    EXPECT_EQ(error_of(wait(versions().restore_version(version))).kind, Kind::decryptionFailed);
  }
  expect_untouched(note, sealed, 1, 2);
}

// ---- failures before any write ------------------------------------------------------

TEST_F(VersionRestoreTest, AnUnknownEncryptionStatusStopsTheRestore) {
  const auto note = seed_versioned_note(1, "one");
  const auto first = seed_version(note, 1, "one");
  emulator_.journal().clear();
  // The version is read from another path, so the first GET on notes is the read of the encryption
  // flag.
  emulator_.add_fault(Fault{.method = "GET", .path = "/rest/v1/notes", .nth = 1, .status = 500, .body = "{}"});

  EXPECT_EQ(error_of(wait(versions().restore_version(first))),
            (models::MarblewickError{Kind::internal, "Cannot restore version: unable to verify encryption status"}));
  expect_untouched(note, "one", 1, 1);
  // The version read and the failed flag read: the restore neither tries again nor assumes that
  // the note is plain.
  EXPECT_EQ(sent().size(), 2U);
}

TEST_F(VersionRestoreTest, AMissingVersionOrNoteIsNotFound) {
  const std::string missing = "0190a5b2-0000-7000-8000-00000000dddd";
  EXPECT_EQ(error_of(wait(versions().restore_version(missing))),
            (models::MarblewickError{Kind::notFound, "Version with ID '" + missing + "' not found"}));
  const auto note = seed_versioned_note(1, "one");
  const auto first = seed_version(note, 1, "one");
  // The deletion keeps the note's row and its versions. The version and flag reads therefore still
  // find something, and it is the read filtered on deleted_at that reports the note as missing.
  auto deleted = wait(service().delete_note(note));
  ASSERT_TRUE(deleted) << test_support::failure_text(deleted);
  emulator_.journal().clear();
  EXPECT_EQ(error_of(wait(versions().restore_version(first))),
            (models::MarblewickError{Kind::notFound, "Note with ID '" + note + "' not found"}));
  expect_untouched(note, "one", 1, 1);
}

}  // namespace
}  // namespace mw::services
