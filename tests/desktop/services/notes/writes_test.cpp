/*
 * Runs the note service's writes against an emulated cloud: creating notes and folders, saving
 * content, changing single fields and flipping flags. A test seeds rows, sets the device id and
 * the vault as needed, calls the service, then checks the result, the stored rows and the exact
 * requests. Content saves take one of two paths, an atomic procedure on the server or a guarded
 * sequence that writes a version row and then updates the note under a version check. Much of the
 * code breaks that sequence at a chosen step and checks that no stray version row stays behind to
 * block the next save. Vault, device id and faults must be set before the call they are to affect.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/security/base64.hpp"
#include "desktop/services/date_formatting.hpp"
#include "tests/desktop/services/notes/note_printers.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using test::cloud::Fault;
using test_support::error_of;
using test_support::Sent;
using test_support::wait;
using namespace std::chrono_literals;

// A plain hyphenated UUID, the form of device id with which `save_note_content` takes the atomic
// procedure.
constexpr const char* writer_device = "0190a5b2-0000-7000-8000-0000000000d1";

// Starts each test with one folder and a cleared journal. No device id is set here, so a test that
// needs one assigns it before calling the service.
class NoteWritesTest : public test_support::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    folder_ = seed_directory("Work");
    emulator_.journal().clear();
  }

  // Reads the same clock as the service. A stamp taken in a test equals the one in a request as
  // long as no retry has slept in between, since the sleeper moves this clock.
  std::string now() const { return date_formatting::now_string(clock_); }

  // The note_versions rows of a note, as stored.
  std::vector<test::cloud::Row> versions_of(const std::string& note_id) {
    // Rows come in the order the emulator lists them. The tests read index 1 as the version added
    // after the seeded one.
    std::vector<test::cloud::Row> found;
    for (const auto& row : emulator_.rows("note_versions")) {
      if (row["note_id"] == note_id) found.push_back(row);
    }
    return found;
  }

  // Seeds a note together with the version row that belongs to it, because a save adds the next
  // number and would otherwise start from a history that does not match. The number comes from
  // `more`, or is 1. The folder, name and content given here win over those in `more`.
  std::string seed_versioned(const std::string& content, nlohmann::json more = nlohmann::json::object()) {
    more["directory_id"] = folder_;
    more["name"] = "Versioned";
    more["content"] = content;
    const auto id = seed_row("notes", more);
    seed_row("note_versions",
             {{"note_id", id}, {"version_number", more.value("version_number", 1)}, {"content", content}});
    emulator_.journal().clear();
    return id;
  }

  // Comes first in a guarded update: whether the note is encrypted decides if the new content has
  // to be sealed, and a locked vault can then stop the save early.
  static Sent flag_read(const std::string& id) {
    return {"GET", "/rest/v1/notes", "select=is_encrypted&id=eq." + id, ""};
  }
  // Leaves deleted notes out, so one of them yields no version number and the update ends before
  // it writes.
  static Sent guarded_version_read(const std::string& id) {
    return {"GET", "/rest/v1/notes", "select=version_number&id=eq." + id + "&deleted_at=is.null", ""};
  }

  std::string folder_;
};

// ---- creation ---------------------------------------------------------------------

TEST_F(NoteWritesTest, ANoteMadeWithTheVaultUnlockedIsStoredSealedAndReadsBack) {
  set_up_vault();
  device_.id = writer_device;
  // The check mark takes three bytes in UTF-8, so a length counted in characters would not pass
  // the size check below.
  const std::string text = "# Plan\n\nnothing in the clear ✓\n";
  auto created = wait(service().create_note(folder_, "Plan", text));
  ASSERT_TRUE(created) << test_support::failure_text(created);
  EXPECT_TRUE(created->is_encrypted);
  EXPECT_EQ(created->encryption_version, 1);
  EXPECT_EQ(created->version_number, 1);

  const auto row = stored("notes", created->id);
  EXPECT_EQ(row["is_encrypted"], true);
  EXPECT_EQ(row["encryption_version"], 1);
  EXPECT_EQ(row["last_device_id"], writer_device);
  const std::string content = row["content"].get<std::string>();
  // Standard Base64 of nonce, ciphertext and tag.
  auto box = security::base64_decode(content);
  ASSERT_TRUE(box) << content;
  // The text is 33 bytes long, so the decoded box must have 33 + 12 + 16 = 61 bytes: nonce and tag
  // on top of a ciphertext as long as the text.
  EXPECT_EQ(box->size(), text.size() + 12 + 16);
  EXPECT_EQ(content.find(text), std::string::npos);
  const auto versions = versions_of(created->id);
  ASSERT_EQ(versions.size(), 1U);
  EXPECT_EQ(versions[0]["version_number"], 1);
  // Equal strings mean the content was sealed once and stored in both places. Sealing again under
  // a fresh nonce would give a different string.
  EXPECT_EQ(versions[0]["content"], content);

  // An ordered_json keeps its keys as inserted, and `Sent` compares the body as text, so this test
  // also fixes the order of the keys.
  nlohmann::ordered_json body = {{"directory_id", folder_},
                                 {"name", "Plan"},
                                 {"content", content},
                                 {"origin", "created"},
                                 {"is_encrypted", true},
                                 {"encryption_version", 1},
                                 {"last_device_id", writer_device}};
  nlohmann::ordered_json version = {{"note_id", created->id}, {"version_number", 1}, {"content", content}};
  // The note has to go first because the version row needs the id the server gives it. The two
  // inserts are separate requests, so the second can fail after the first has been stored.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"POST", "/rest/v1/notes", "select=*", body.dump()},
                                       {"POST", "/rest/v1/note_versions", "", version.dump()}}));

  EXPECT_EQ(wait(service().fetch_note_content(created->id)), text);
}

TEST_F(NoteWritesTest, WithoutAVaultANoteIsStoredPlain) {
  auto created = wait(service().create_note(folder_, "  Plain  ", "text"));
  ASSERT_TRUE(created) << test_support::failure_text(created);
  EXPECT_FALSE(created->is_encrypted);
  EXPECT_EQ(created->encryption_version, std::nullopt);
  EXPECT_EQ(created->name, "  Plain  ") << "checked trimmed, stored as given";
  EXPECT_EQ(stored("notes", created->id)["content"], "text");
  // Without a vault or a device id, the keys encryption_version and last_device_id are left out
  // altogether, not sent as null.
  nlohmann::ordered_json body = {{"directory_id", folder_},
                                 {"name", "  Plain  "},
                                 {"content", "text"},
                                 {"origin", "created"},
                                 {"is_encrypted", false}};
  EXPECT_EQ(sent().front(), (Sent{"POST", "/rest/v1/notes", "select=*", body.dump()}));
}

TEST_F(NoteWritesTest, CreationRefusedBeforeSending) {
  set_up_vault();
  EXPECT_EQ(error_of(wait(service().create_note(folder_, "a/b", "text"))),
            (models::MarblewickError{Kind::validation, "Name cannot contain directory separators"}));
  // One byte over the limit, the smallest content that must be refused.
  EXPECT_EQ(error_of(wait(service().create_note(folder_, "Big", std::string(max_sealed_content + 1, 'x')))),
            (models::MarblewickError{Kind::encryptionFailed, "Content too large (max 10 MiB)"}));
  lock_vault();
  // Storing it plain would put in the clear what the user keeps sealed.
  EXPECT_EQ(error_of(wait(service().create_note(folder_, "Locked", "text"))).kind, Kind::vaultLocked);
  // The bad name, the oversized content and the locked vault must all be found out before the
  // first request, so there is nothing to take back.
  EXPECT_EQ(sent(), std::vector<Sent>{});
  EXPECT_TRUE(emulator_.rows("notes").empty());
}

TEST_F(NoteWritesTest, AFailedFirstVersionTakesTheNoteAwayAgain) {
  // The first round leaves no note behind, so the single row expected in the second round is the
  // one whose removal was refused.
  for (const bool cleanup_fails : {false, true}) {
    SCOPED_TRACE(cleanup_fails);
    emulator_.journal().clear();
    emulator_.add_fault(Fault{.method = "POST",
                              .path = "/rest/v1/note_versions",
                              .nth = 1,
                              .status = 400,
                              .body = R"({"code":"23514","message":"version rejected"})"});
    if (cleanup_fails) {
      emulator_.add_fault(Fault{.method = "DELETE",
                                .path = "/rest/v1/notes",
                                .nth = 1,
                                .status = 400,
                                .body = R"({"message":"delete rejected"})"});
    }
    auto created = wait(service().create_note(folder_, "Orphan", "text"));
    // The caller is told why the version row was rejected, even when the cleanup fails as well.
    // The second error must not hide the first.
    EXPECT_EQ(error_of(created), (models::MarblewickError{Kind::validation, "version rejected"}));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[1].path, "/rest/v1/note_versions");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].path, "/rest/v1/notes");
    EXPECT_TRUE(requests[2].query.starts_with("id=eq."));
    EXPECT_EQ(emulator_.rows("notes").size(), cleanup_fails ? 1U : 0U);
  }
}

TEST_F(NoteWritesTest, AFailedNoteInsertIsAFailedCreation) {
  emulator_.add_fault(Fault{.method = "POST",
                            .path = "/rest/v1/notes",
                            .nth = 1,
                            .status = 409,
                            .body = R"({"code":"23505","message":"duplicate key value violates unique constraint"})"});
  EXPECT_EQ(error_of(wait(service().create_note(folder_, "Twice", "text"))),
            (models::MarblewickError{Kind::database, "Cannot create note: duplicate entry"}));
  // With no note stored, neither a version row nor a cleanup request may follow. The server's
  // wording is replaced by one that names the operation.
  EXPECT_EQ(sent().size(), 1U);
}

TEST_F(NoteWritesTest, AFolderWithoutParentIsMadeAtTheTop) {
  auto top = wait(service().create_directory(std::nullopt, "Inbox"));
  ASSERT_TRUE(top) << test_support::failure_text(top);
  EXPECT_TRUE(top->is_root());
  auto child = wait(service().create_directory(top->id, "Sub"));
  ASSERT_TRUE(child) << test_support::failure_text(child);
  EXPECT_EQ(child->parent_id, top->id);
  EXPECT_EQ(error_of(wait(service().create_directory(top->id, ".."))).kind, Kind::validation);
  // A missing parent is sent as the text "root", not as null. The name ".." was refused locally,
  // so two requests remain for three calls.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"POST", "/rest/v1/directories", "select=*", R"({"parent_id":"root","name":"Inbox"})"},
                        {"POST", "/rest/v1/directories", "select=*",
                         nlohmann::ordered_json{{"parent_id", top->id}, {"name", "Sub"}}.dump()},
                    }));
}

// ---- content updates ----------------------------------------------------------------

TEST_F(NoteWritesTest, AnUnregisteredMachineSavesThroughTheGuardedUpdate) {
  const auto id = seed_versioned("old");
  ASSERT_TRUE(wait(service().save_note_content(id, "new")));
  EXPECT_EQ(stored("notes", id)["content"], "new");
  EXPECT_EQ(stored("notes", id)["version_number"], 2);
  const auto versions = versions_of(id);
  ASSERT_EQ(versions.size(), 2U);
  EXPECT_EQ(versions[1]["version_number"], 2);
  EXPECT_EQ(versions[1]["content"], "new");
  // The version row is written before the note, which claims number 2. The PATCH then applies only
  // while the note still stands at version 1 and is not deleted, so a save by another device in
  // between makes it match no row.
  EXPECT_EQ(sent(),
            (std::vector<Sent>{
                flag_read(id),
                guarded_version_read(id),
                {"POST", "/rest/v1/note_versions", "",
                 nlohmann::ordered_json{{"note_id", id}, {"version_number", 2}, {"content", "new"}}.dump()},
                {"PATCH", "/rest/v1/notes", "select=id&id=eq." + id + "&version_number=eq.1&deleted_at=is.null",
                 nlohmann::ordered_json{{"content", "new"}, {"version_number", 2}, {"updated_at", now()}}.dump()},
            }));
}

TEST_F(NoteWritesTest, OnlyAUuidDeviceIdTakesTheAtomicProcedure) {
  // The second id is a UUID in braces, which also counts as no match: the id must have the plain
  // form. The result of the save is ignored, as only the path taken matters here.
  for (const std::string device : {"laptop", "{0190a5b2-0000-7000-8000-0000000000d1}"}) {
    SCOPED_TRACE(device);
    device_.id = device;
    const auto id = seed_versioned("old");
    (void)wait(service().save_note_content(id, "new"));
    for (const auto& request : sent()) EXPECT_FALSE(request.path.starts_with("/rest/v1/rpc/")) << request;
  }
}

TEST_F(NoteWritesTest, ARefusedAtomicUpdateIsAConflictNamingItsRecord) {
  device_.id = writer_device;
  struct Case {
    std::string answer;
    std::string message;
  };
  // The procedure can refuse with status 200, so success has to be read from the body. A null
  // conflict_id becomes "unknown" in the message, and new_version does not appear in it.
  const std::vector<Case> cases = {
      {R"({"success":false,"new_version":null,"conflict_id":null})",
       "Note was modified by another device (conflict ID: unknown)"},
      {R"({"success":false,"new_version":4,"conflict_id":"c-17"})",
       "Note was modified by another device (conflict ID: c-17)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Starting at version 3 shows that p_expected_version carries the number read from the note,
    // not a fixed 1.
    const auto id = seed_versioned("old", {{"version_number", 3}});
    emulator_.add_fault(Fault{.method = "POST",
                              .path = "/rest/v1/rpc/update_note_content_atomic",
                              .nth = 1,
                              .status = 200,
                              .headers = {{"Content-Type", "application/json"}},
                              .body = c.answer});
    EXPECT_EQ(error_of(wait(service().save_note_content(id, "new"))),
              (models::MarblewickError{Kind::conflict, c.message}));
    // On this path the version is read before the flag and without the filter on deleted notes. No
    // version row is sent separately, since a single call stands for the whole save.
    EXPECT_EQ(
        sent(),
        (std::vector<Sent>{
            {"GET", "/rest/v1/notes", "select=version_number&id=eq." + id, ""},
            flag_read(id),
            {"POST", "/rest/v1/rpc/update_note_content_atomic", "",
             nlohmann::ordered_json{
                 {"p_note_id", id}, {"p_content", "new"}, {"p_expected_version", 3}, {"p_device_id", writer_device}}
                 .dump()},
        }));
    EXPECT_EQ(stored("notes", id)["content"], "old");
  }
}

TEST_F(NoteWritesTest, ALostRaceLeavesNoVersionRowBehind) {
  // This id is a UUID too, but `update_note_content` takes the guarded sequence regardless. Only
  // `save_note_content` chooses between the two paths.
  device_.id = "0190a5b2-0000-7000-8000-0000000000d2";
  const auto id = seed_versioned("old");
  // Another device took the version between the read and the update.
  emulator_.add_fault(Fault{.method = "PATCH",
                            .path = "/rest/v1/notes",
                            .nth = 1,
                            .status = 200,
                            .headers = {{"Content-Type", "application/json"}},
                            .body = "[]"});
  EXPECT_EQ(
      error_of(wait(service().update_note_content(id, "mine"))),
      (models::MarblewickError{Kind::conflict, "Note was modified by another device during conflict resolution"}));
  EXPECT_EQ(versions_of(id).size(), 1U);
  const auto requests = sent();
  // In order: flag read, version read, version insert, PATCH, a look at what the note now holds,
  // and the delete. The look must come before the delete, because the PATCH may have landed
  // although its answer did not say so.
  ASSERT_EQ(requests.size(), 6U);
  EXPECT_EQ(requests[4], (Sent{"GET", "/rest/v1/notes", "select=version_number,content&id=eq." + id + "&limit=1", ""}));
  EXPECT_EQ(requests[5], (Sent{"DELETE", "/rest/v1/note_versions", "note_id=eq." + id + "&version_number=eq.2", ""}));
}

TEST_F(NoteWritesTest, ACutUpdateLeavesNoVersionRowToBlockTheNextOne) {
  const auto id = seed_versioned("old");
  // Every PATCH cut: the HTTP client sends one again on a fresh connection.
  emulator_.add_fault(
      Fault{.method = "PATCH", .path = "/rest/v1/notes", .nth = 0, .kind = Fault::Kind::cut_before_commit});
  // Nothing was committed, so the note is still at version 1. The row for version 2 has to go, or
  // the next save would claim the same number and be refused.
  EXPECT_EQ(error_of(wait(service().update_note_content(id, "first try"))).kind, Kind::network);
  EXPECT_EQ(versions_of(id).size(), 1U);
  EXPECT_EQ(stored("notes", id)["content"], "old");
  EXPECT_EQ(sent().back(), (Sent{"DELETE", "/rest/v1/note_versions", "note_id=eq." + id + "&version_number=eq.2", ""}));
  // The fault applies to every PATCH, so it must be lifted before the second try. That try reaches
  // version 2 again, which works because the number was freed.
  emulator_.journal().clear_faults();

  ASSERT_TRUE(wait(service().update_note_content(id, "second try")));
  EXPECT_EQ(stored("notes", id)["content"], "second try");
  EXPECT_EQ(stored("notes", id)["version_number"], 2);
  EXPECT_EQ(versions_of(id).size(), 2U);
}

TEST_F(NoteWritesTest, AnUpdateThatLandedWithoutAnAnswerIsKept) {
  const auto id = seed_versioned("old");
  // The client's resend then finds the version moved on and changes nothing.
  emulator_.add_fault(
      Fault{.method = "PATCH", .path = "/rest/v1/notes", .nth = 1, .kind = Fault::Kind::cut_after_commit});
  // To the client the resend looks like a lost race: its filter asks for version 1 while the note
  // is at 2. The stored version and content show that the update was its own, so the call succeeds
  // and the version row stays.
  ASSERT_TRUE(wait(service().update_note_content(id, "landed")));
  EXPECT_EQ(stored("notes", id)["content"], "landed");
  EXPECT_EQ(stored("notes", id)["version_number"], 2);
  const auto versions = versions_of(id);
  ASSERT_EQ(versions.size(), 2U);
  EXPECT_EQ(versions[1]["content"], "landed");
}

TEST_F(NoteWritesTest, AVersionInsertWhoseAnswerWasLostIsTakenBackToo) {
  device_.id = "0190a5b2-0000-7000-8000-0000000000d2";
  const auto id = seed_versioned("old");
  // Every answer lost: the HTTP client sends once more on a fresh connection.
  emulator_.add_fault(
      Fault{.method = "POST", .path = "/rest/v1/note_versions", .nth = 0, .kind = Fault::Kind::cut_after_commit});
  // The first insert was stored, so sending it again runs into the client's own row. The caller
  // hears of a conflict, and the row must still be removed.
  EXPECT_EQ(error_of(wait(service().update_note_content(id, "first try"))).kind, Kind::conflict);
  EXPECT_EQ(versions_of(id).size(), 1U);
  // Here the delete is narrowed by device id, unlike after an insert that was clearly answered.
  // The row with number 2 might belong to another device, and without this filter its version
  // would be erased.
  EXPECT_EQ(sent().back(), (Sent{"DELETE", "/rest/v1/note_versions",
                                 "note_id=eq." + id + "&version_number=eq.2&device_id=eq." + *device_.id, ""}));
  emulator_.journal().clear_faults();
  ASSERT_TRUE(wait(service().update_note_content(id, "second try")));
  EXPECT_EQ(stored("notes", id)["version_number"], 2);
}

TEST_F(NoteWritesTest, ARefusedVersionRowIsAConflictAndTakesNothing) {
  const auto id = seed_versioned("old");
  // Another device's row of the next version is already there.
  seed_row("note_versions", {{"note_id", id}, {"version_number", 2}, {"content", "theirs"}});
  emulator_.journal().clear();
  EXPECT_EQ(
      error_of(wait(service().update_note_content(id, "mine"))),
      (models::MarblewickError{Kind::conflict, "Note was modified by another device during conflict resolution"}));
  ASSERT_EQ(versions_of(id).size(), 2U);
  EXPECT_EQ(versions_of(id)[1]["content"], "theirs");
  // Flag read, version read, refused insert. No device id is set, so nothing could prove that the
  // row is this machine's own, and it is left alone.
  EXPECT_EQ(sent().size(), 3U) << "no delete of their row";
}

TEST_F(NoteWritesTest, ADeletedNoteIsNeverWritten) {
  const auto id = seed_versioned("old", {{"deleted_at", "2025-01-01T00:00:00Z"}});
  EXPECT_EQ(error_of(wait(service().update_note_content(id, "new"))),
            (models::MarblewickError{Kind::notFound, "Note with ID '" + id + "' not found"}));
  // The flag read has no filter on deletion and is answered as usual. The version read after it
  // finds no live note, and the save ends there with notFound.
  EXPECT_EQ(sent(), (std::vector<Sent>{flag_read(id), guarded_version_read(id)}));
  EXPECT_EQ(stored("notes", id)["content"], "old");
}

TEST_F(NoteWritesTest, EncryptedContentIsSealedForTheGuardedUpdate) {
  set_up_vault();
  auto sealed_old = wait(encryption_->encrypt("old"));
  ASSERT_TRUE(sealed_old);
  // The content is sealed beforehand and the flag set to match, so the note is one the service
  // treats as encrypted.
  const auto id = seed_versioned(*sealed_old, {{"is_encrypted", true}});
  ASSERT_TRUE(wait(service().update_note_content(id, "new secret")));
  const std::string content = stored("notes", id)["content"].get<std::string>();
  EXPECT_NE(content, "new secret");
  // The version row holds the same sealed text as the note, so the history does not give away the
  // content either.
  EXPECT_EQ(versions_of(id)[1]["content"], content);
  EXPECT_EQ(wait(service().fetch_note_content(id)), "new secret");

  lock_vault();
  emulator_.journal().clear();
  EXPECT_EQ(error_of(wait(service().update_note_content(id, "newer"))).kind, Kind::vaultLocked);
  // The flag read is still needed, since a plain note could be saved with the vault locked.
  // Nothing is sent after it, so no version row has to be taken back.
  EXPECT_EQ(sent(), (std::vector<Sent>{flag_read(id)}));
}

// ---- field updates ----------------------------------------------------------------

TEST_F(NoteWritesTest, FieldUpdatesSendExactlyTheirKeys) {
  device_.id = writer_device;
  const auto id = seed_row("notes", {{"directory_id", folder_}, {"name", "N"}, {"alias", "old alias"}});
  const auto other = seed_directory("Other");
  emulator_.journal().clear();
  // Taken once for all the cases, which works because none of these calls is retried and so the
  // clock stands still.
  const std::string stamp = now();
  struct Case {
    std::string what;
    std::function<CloudResult<void>()> run;
    std::string body;
    std::string column;
    nlohmann::json kept;
  };
  NoteService& notes = service();
  // The cases run one after another on the same note, so "alias cleared" removes the alias set
  // just before it and "unpin" undoes "pin". The expected bodies are spelled out as text to fix
  // the key order. A new sort order is the one case that does not record the device.
  const std::vector<Case> cases = {
      {"rename", [&] { return wait(notes.rename_note(id, " Renamed ")); },
       R"({"name":" Renamed ","updated_at":")" + stamp + R"(","last_device_id":")" + writer_device + R"("})", "name",
       " Renamed "},
      {"alias", [&] { return wait(notes.set_note_alias(id, "shop")); },
       R"({"alias":"shop","updated_at":")" + stamp + R"(","last_device_id":")" + writer_device + R"("})", "alias",
       "shop"},
      {"alias cleared", [&] { return wait(notes.set_note_alias(id, std::nullopt)); },
       R"({"alias":null,"updated_at":")" + stamp + R"(","last_device_id":")" + writer_device + R"("})", "alias",
       nullptr},
      {"pin", [&] { return wait(notes.pin_note(id)); },
       R"({"is_pinned":true,"updated_at":")" + stamp + R"(","last_device_id":")" + writer_device + R"("})", "is_pinned",
       true},
      {"unpin", [&] { return wait(notes.unpin_note(id)); },
       R"({"is_pinned":false,"updated_at":")" + stamp + R"(","last_device_id":")" + writer_device + R"("})",
       "is_pinned", false},
      {"sync", [&] { return wait(notes.set_note_sync(id, false)); },
       R"({"sync":false,"updated_at":")" + stamp + R"(","last_device_id":")" + writer_device + R"("})", "sync", false},
      {"move", [&] { return wait(notes.move_note(id, other)); },
       R"({"directory_id":")" + other + R"(","updated_at":")" + stamp + R"(","last_device_id":")" + writer_device +
           R"("})",
       "directory_id", other},
      {"sort order", [&] { return wait(notes.set_note_sort_order(id, 5)); },
       R"({"sort_order":5,"updated_at":")" + stamp + R"("})", "sort_order", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emulator_.journal().clear();
    const auto done = c.run();
    ASSERT_TRUE(done) << test_support::failure_text(done);
    EXPECT_EQ(sent(), (std::vector<Sent>{{"PATCH", "/rest/v1/notes", "id=eq." + id, c.body}}));
    // `kept` is JSON, so a cleared alias is compared with null and a flag with a real boolean, not
    // with their text.
    EXPECT_EQ(stored("notes", id)[c.column], c.kept);
  }

  emulator_.journal().clear();
  ASSERT_TRUE(wait(service().set_directory_sort_order(other, 9)));
  EXPECT_EQ(sent(), (std::vector<Sent>{{"PATCH", "/rest/v1/directories", "id=eq." + other,
                                        R"({"sort_order":9,"updated_at":")" + stamp + R"("})"}}));
  EXPECT_EQ(stored("directories", other)["sort_order"], 9);
}

TEST_F(NoteWritesTest, WithoutADeviceIdNoneIsWritten) {
  const auto id = seed_note(folder_, "N");
  emulator_.journal().clear();
  ASSERT_TRUE(wait(service().pin_note(id)));
  // The key is left out rather than sent as null, so the row's last_device_id is not overwritten
  // by this update.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"PATCH", "/rest/v1/notes", "id=eq." + id,
                                        R"({"is_pinned":true,"updated_at":")" + now() + R"("})"}}));
}

TEST_F(NoteWritesTest, AFieldUpdateIsTriedFourTimesOverSevenSecondsWhileTheNetworkFails) {
  const auto id = seed_note(folder_, "N");
  emulator_.journal().clear();
  emulator_.add_fault(Fault{.method = "PATCH",
                            .path = "/rest/v1/notes",
                            .nth = 0,
                            .status = 503,
                            .body = R"({"message":"upstream unavailable"})"});
  const auto start = clock_.wall_now();
  EXPECT_EQ(error_of(wait(service().rename_note(id, "Later"))).kind, Kind::network);
  // Four attempts with waits of 1, 2 and 4 seconds between them, 7 seconds together and none after
  // the last. The sleeper records the waits and moves the test clock, so the elapsed time can be
  // compared exactly.
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s}));
  EXPECT_EQ(clock_.wall_now() - start, 7s);
  // Every run stamps its own time.
  std::vector<std::string> stamps;
  // The body is built anew for each attempt. Had it been built once, the first and the last stamp
  // would be equal although seven seconds lie between them.
  for (const auto& request : sent()) stamps.push_back(nlohmann::json::parse(request.body)["updated_at"]);
  ASSERT_EQ(stamps.size(), 4U);
  EXPECT_NE(stamps[0], stamps[3]);
  EXPECT_EQ(stored("notes", id)["name"], "N");
}

TEST_F(NoteWritesTest, ABadNameIsRefusedBeforeRenaming) {
  const auto id = seed_note(folder_, "N");
  emulator_.journal().clear();
  // Three spaces are empty once trimmed, and the check looks at the trimmed name. A name with
  // spaces around real text passes and keeps them.
  EXPECT_EQ(error_of(wait(service().rename_note(id, "   "))),
            (models::MarblewickError{Kind::validation, "Name cannot be empty"}));
  EXPECT_EQ(sent(), std::vector<Sent>{});
}

// ---- composed -----------------------------------------------------------------------

TEST_F(NoteWritesTest, TogglesFlipWhatWasRead) {
  const auto id = seed_row("notes", {{"directory_id", folder_}, {"name", "N"}, {"is_pinned", true}});
  // A toggle returns the new state, not the old one. The note starts out pinned, so the first call
  // gives false and the second true, and the stored row is checked after each.
  EXPECT_EQ(wait(service().toggle_note_pin(id)), false);
  EXPECT_EQ(stored("notes", id)["is_pinned"], false);
  EXPECT_EQ(wait(service().toggle_note_pin(id)), true);
  EXPECT_EQ(stored("notes", id)["is_pinned"], true);
  EXPECT_EQ(wait(service().is_note_sync_enabled(id)), true);
  EXPECT_EQ(wait(service().toggle_note_sync(id)), false);
  EXPECT_EQ(stored("notes", id)["sync"], false);
  EXPECT_EQ(wait(service().is_note_sync_enabled(id)), false);
}

TEST_F(NoteWritesTest, ToggleOfADeletedNoteWritesNothing) {
  const auto id = seed_row("notes", {{"directory_id", folder_}, {"name", "N"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  emulator_.journal().clear();
  EXPECT_EQ(error_of(wait(service().toggle_note_pin(id))).kind, Kind::notFound);
  EXPECT_EQ(error_of(wait(service().toggle_note_sync(id))).kind, Kind::notFound);
  // The toggle has to read before it can write. The deleted note ends it at the read, so any
  // request that is not a GET would be a write that should not happen.
  for (const auto& request : sent()) EXPECT_EQ(request.method, "GET") << request;
}

}  // namespace
}  // namespace mw::services
