// The hosted client's notes on the emulator: what each operation sends,
// read back from the journal, and what the backend makes of it. Scripted
// answers stand in where a reply must break a rule the backend keeps.

#include <gtest/gtest.h>

#include <tuple>

#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;
using testing::upper_case;

// The columns asked for when whole notes are read. The text must match what the client sends
// character for character, since whole queries are compared. The note's content is not among them:
// it has a request of its own, with select=content.
constexpr std::string_view select_list =
    "id,directory_id,name,created_at,updated_at,version_number,last_device_id,is_encrypted,encryption_version,alias,"
    "origin,is_pinned,sort_order,content_hash,sync";

// Adds no separators: the text before must end in "&" and the text after must begin with one. Thus
// "directory_id=eq.D&" and "&deleted_at=is.null" give the query of a directory listing.
std::string with_select(std::string_view before, std::string_view after = "") {
  return std::string(before) + "select=" + std::string(select_list) + std::string(after);
}

// Most tests start from one stored note and then look at the requests that follow, so the fixture
// supplies the note with its own traffic already forgotten.
class CloudNotes : public SignedInCloud {
 protected:
  // Clears the journal after the insert, so that sent() and requests_to() start with the operation
  // under test. Anything a test wants to see from earlier must be read before calling this. A
  // failure is only recorded, as gtest's ASSERT macros cannot be used in a function that returns a
  // value; the caller then gets an empty Note.
  Note add(std::string name) {
    auto note = client->add_note({.directory_id = root(), .name = std::move(name)});
    EXPECT_TRUE(note) << note.error().display();
    emulator.journal().clear();
    return note.value_or(Note{});
  }
};

TEST_F(CloudNotes, ANewNoteIsStoredEmptyAndListedWhileLive) {
  auto note = client->add_note({.directory_id = root(), .name = "plan"});
  ASSERT_TRUE(note) << note.error().display();
  // Compared as parsed JSON, so key order does not matter here. The id in the request is the one
  // in the answer: the client makes it up and the caller gets it back.
  EXPECT_EQ(last_body(), nlohmann::json::parse(R"({"id":")" + note->id + R"(","directory_id":")" + root() +
                                               R"(","name":"plan","content":"","origin":"created","sort_order":0,)"
                                               R"("user_id":")" +
                                               user_id() + R"("})"));
  EXPECT_EQ(testing::lower_case(note->id), note->id);
  EXPECT_TRUE(security::validate_uuid(note->id));
  EXPECT_EQ(note->origin, NoteOrigin::Created);
  EXPECT_EQ(note->version_number, 1);
  EXPECT_TRUE(note->sync);
  // sent() hands out the requests made since it was last called, which is why the longer list
  // below starts with the listing and not with this POST.
  EXPECT_EQ(sent(), std::vector<std::string>{"POST notes"});

  // The upper-case id must still find the directory; the request expected below carries it in
  // root()'s own spelling.
  auto listed = client->fetch_notes({.directory_id = upper_case(root())});
  ASSERT_TRUE(listed) << listed.error().display();
  EXPECT_EQ(*listed, std::vector<Note>{*note});
  EXPECT_EQ(client->fetch_note_content({.note_id = note->id}).value(), "");
  // Removal keeps the row and marks it, so the listing turns empty while the tombstone check
  // answers true.
  ASSERT_TRUE(client->remove_note({.note_id = note->id}));
  EXPECT_TRUE(client->fetch_notes({.directory_id = root()}).value().empty());
  EXPECT_TRUE(client->is_note_tombstoned(note->id).value());

  const std::string dir = "directory_id=eq." + root() + "&";
  const std::string id = note->id;
  // The order matters: links and dependent rows go first, and the PATCH that writes the tombstone
  // comes last. The tombstone check at the end uses the opposite filter, not.is.null, so it
  // matches the very row the listing before it leaves out.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET notes?" + with_select(dir, "&deleted_at=is.null"),
                        "GET notes?id=eq." + id + "&select=content&deleted_at=is.null",
                        "DELETE note_tags?note_id=eq." + id,
                        "DELETE note_workspaces?note_id=eq." + id,
                        // No device of its own: no path is removed.
                        "DELETE conflicts?note_id=eq." + id,
                        "DELETE note_versions?note_id=eq." + id,
                        "DELETE shared_workspace_notes?note_id=eq." + id,
                        "PATCH notes?id=eq." + id,
                        "GET notes?" + with_select(dir, "&deleted_at=is.null"),
                        "GET notes?select=id&id=eq." + id + "&deleted_at=not.is.null",
                    }));
}

TEST_F(CloudNotes, IdsGoOutLowerCaseAndComeBackAsTheCallerWroteThem) {
  // No such note exists, so the backend answers with no rows. The request has the lower-case id,
  // while the error quotes the caller's spelling.
  const std::string unknown = upper_case(security::generate_uuid_v7());
  auto content = client->fetch_note_content({.note_id = unknown});
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().display(), "not found: note " + unknown);
  EXPECT_EQ(sent(), std::vector<std::string>{"GET notes?id=eq." + testing::lower_case(unknown) +
                                             "&select=content&deleted_at=is.null"});

  test::LogCapture log;
  // Scripts the reply to the next matching request, so the failure does not depend on what the
  // emulator stores. The log line, like the error above, keeps the id in upper case.
  answer_next("GET", "notes", 500);
  auto listed = client->fetch_notes({.directory_id = unknown});
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().display(), "supabase: Failed to fetch notes");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error Failed to fetch notes error_type=fetch_notes_failed "
                                                  "status_code=500 Internal Server Error directory_id=" +
                                                  unknown});

  // Not a UUID: refused before anything is sent.
  for (const auto& error :
       {client->fetch_notes({.directory_id = "x"}).error(), client->fetch_note_content({.note_id = "x"}).error(),
        client->remove_note({.note_id = "x"}).error()}) {
    EXPECT_EQ(error.kind(), ErrorKind::Validation);
  }
  // The three refused calls add nothing to the count, which shows that the id check comes before
  // any request.
  EXPECT_TRUE(sent().size() == 1);  // the scripted listing only
}

TEST_F(CloudNotes, RowsConvertWithTheirDefaultsAndTheStoredOriginTexts) {
  // These five columns are enough for a row to convert. The ids are not UUIDs, so the test also
  // shows that ids in a reply are taken as they come, unlike those a caller passes to a listing.
  constexpr std::string_view required =
      R"("id":"n-1","directory_id":"d-1","name":"x","created_at":"2025-01-01T00:00:00+00:00","updated_at":"u")";
  // A missing origin and an unrecognised one differ: absence reads as Discovered, while a text
  // without an exact match reads as Created. Hence "tomlconfig", lacking its underscore, and
  // "Discovered", with its capital, both end up as Created.
  const struct {
    std::string_view more;
    NoteOrigin origin;
  } origins[] = {
      {"", NoteOrigin::Discovered},
      {R"(,"origin":"toml_config")", NoteOrigin::TomlConfig},
      {R"(,"origin":"tomlconfig")", NoteOrigin::Created},
      {R"(,"origin":"Discovered")", NoteOrigin::Created},
  };
  for (const auto& c : origins) {
    SCOPED_TRACE(c.more);
    answer_next("GET", "notes", 200, "[{" + std::string(required) + std::string(c.more) + "}]");
    auto notes = client->fetch_notes({.directory_id = root()});
    ASSERT_TRUE(notes) << notes.error().display();
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ(notes->front().origin, c.origin);
  }
  answer_next("GET", "notes", 200, "[{" + std::string(required) + "}]");
  // The same bare row compared whole, so the defaults of the other fields are pinned as well:
  // version 1 and sync on, not the zero and false of an empty value.
  const Note bare = client->fetch_notes({.directory_id = root()}).value().at(0);
  EXPECT_EQ(bare, (Note{.id = "n-1",
                        .directory_id = "d-1",
                        .name = "x",
                        .created_at = "2025-01-01T00:00:00+00:00",
                        .updated_at = "u",
                        .version_number = 1,
                        .origin = NoteOrigin::Discovered,
                        .sync = true}));

  // One bad row fails the whole reply, with no log line.
  test::LogCapture log;
  // An explicit null is not the same as a missing key: the default fills in only for absence, and
  // null for either field is a decoding error. The good row comes first in the reply, to show that
  // it is not returned on its own.
  for (const std::string_view bad : {R"(,"sync":null)", R"(,"origin":null)"}) {
    SCOPED_TRACE(bad);
    answer_next("GET", "notes", 200,
                "[{" + std::string(required) + "},{" + std::string(required) + std::string(bad) + "}]");
    auto notes = client->fetch_notes({.directory_id = root()});
    ASSERT_FALSE(notes);
    EXPECT_EQ(notes.error().display(), "http: error decoding response body");
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(CloudNotes, AddingUnderAGivenIdTwiceAnswersTheStoredNote) {
  const std::string id = security::generate_uuid_v7();
  // The id is given in upper case to separate what is sent from what is stored: the body carries
  // it unchanged, and the answer has it in lower case.
  const ops::AddNoteWithId request{.note_id = upper_case(id),
                                   .directory_id = root(),
                                   .name = "found",
                                   .origin = NoteOrigin::TomlConfig,
                                   .sort_order = -4};
  auto first = client->add_note_with_id(request);
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(last_body()["origin"], "toml_config");
  EXPECT_EQ(last_body()["id"], upper_case(id));  // as given
  EXPECT_EQ(first->id, id);                      // as the backend stored it
  EXPECT_EQ(first->origin, NoteOrigin::TomlConfig);
  EXPECT_EQ(first->sort_order, -4);
  // A fresh insert needs no second request: the note returned is built from the reply to the POST.
  EXPECT_EQ(sent(), std::vector<std::string>{"POST notes"});

  // Same id, different name. The insert is ignored, a look-up by id follows, and the stored note
  // comes back, so the name stays "found" and the origin and sort order of the first call survive.
  // A caller must not take success here to mean that its own values were stored.
  auto again = client->add_note_with_id({.note_id = id, .directory_id = root(), .name = "other"});
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(sent(), (std::vector<std::string>{"POST notes",
                                              "GET notes?" + with_select("id=eq." + id + "&deleted_at=is.null&")}));
  EXPECT_EQ(emulator.rows("notes").size(), 1u);

  // A tombstone holds the id: the insert is ignored and the look-up finds nothing live.
  ASSERT_TRUE(client->remove_note({.note_id = id}));
  // This message differs from the one for a look-up that is itself refused, "Note not found after
  // idempotent insert", so the two cases can be told apart.
  auto tombstoned = client->add_note_with_id(request);
  ASSERT_FALSE(tombstoned);
  EXPECT_EQ(tombstoned.error().display(), "supabase: Note not found after insert");
}

TEST_F(CloudNotes, ARefusedInsertUnderAGivenIdSaysItsStatus) {
  test::LogCapture log;
  // The scripted 409 answers before any stored data counts, so "N-1" can serve as a readable id in
  // the log line.
  answer_next("POST", "notes", 409);
  auto refused = client->add_note_with_id({.note_id = "N-1", .directory_id = root(), .name = "x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "supabase: Failed to add note with ID: HTTP 409");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error Failed to add note with ID error_type=add_note_with_id_failed "
                                                  "status_code=409 Conflict note_id=N-1"});
  // An id that is no UUID goes out all the same; the backend refuses it.
  auto invalid = client->add_note_with_id({.note_id = "not-an-id", .directory_id = root(), .name = "x"});
  ASSERT_FALSE(invalid);
  // Only the first digit of the status is fixed: it must be a client error, but which one is left
  // to the backend.
  EXPECT_TRUE(invalid.error().display().starts_with("supabase: Failed to add note with ID: HTTP 4"))
      << invalid.error().display();

  // A look-up refused after an ignored insert is reported without a log line.
  const Note stored = add("kept");
  // Only the GET is scripted. The POST reaches the emulator, which ignores it because the id is
  // taken, and that sends the client on to the look-up that fails.
  answer_next("GET", "notes", 503);
  auto lost = client->add_note_with_id({.note_id = stored.id, .directory_id = root(), .name = "x"});
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().display(), "supabase: Note not found after idempotent insert");
  // One line from the 409 and one from the invalid id; the refused look-up added none.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(CloudNotes, RemovalOutlivesEveryFailedCleanUpAndStillLeavesATombstone) {
  // Without a device id the path clean-up is skipped and its warning would be missing from the
  // list below.
  client->set_current_device_id(security::generate_uuid_v7());
  const Note note = add("doomed");
  for (const char* table : {"note_tags", "note_workspaces", "device_note_mappings", "conflicts", "note_versions",
                            "shared_workspace_notes"}) {
    // Makes each clean-up request fail, so that removal has to get past six failures in a row
    // before it reaches the tombstone.
    cut_every("DELETE", table);
  }
  test::LogCapture log;
  ASSERT_TRUE(client->remove_note({.note_id = upper_case(note.id)}));
  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    // Cuts the line before the note id, so only the fixed wording is compared. The warnings must
    // come in the order in which the tables are cleaned; other log lines are passed over.
    if (line.starts_with("warning Failed to clean up")) warnings.push_back(line.substr(0, line.find(" note_id=")));
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "warning Failed to clean up note_tags during note removal",
                          "warning Failed to clean up note_workspaces during note removal",
                          "warning Failed to clean up device_note_mappings during note removal",
                          "warning Failed to clean up conflicts during note removal",
                          "warning Failed to clean up note_versions during note removal",
                          "warning Failed to clean up shared_workspace_notes during note removal",
                      }));
  // The warnings name the note as the caller wrote it, although its id goes out in lower case.
  EXPECT_NE(log.text().find("note_id=" + upper_case(note.id) + " error="), std::string::npos);
  EXPECT_TRUE(client->is_note_tombstoned(note.id).value());
}

// Each device keeps its path to the note until the removal reaches it: the
// other device's file is found through that path and removed there.
TEST_F(CloudNotes, RemovalTakesOnlyThisDevicesPathToTheNote) {
  // A second client on the same emulator, so that two devices can be told apart by the ids set on
  // them. The first is given in upper case and is expected in lower case in the DELETE below.
  auto other = connect_again();
  ASSERT_TRUE(other);
  const std::string here = security::generate_uuid_v7();
  const std::string there = security::generate_uuid_v7();
  client->set_current_device_id(upper_case(here));
  other->set_current_device_id(there);
  const Note note = add("shared");
  const Note kept = add("kept");
  // Each path beyond the first guards one half of the filter: without device_id the other device's
  // path would go too, and without note_id this device's path to the kept note would.
  for (const auto& [device, target, path] : {std::tuple{here, note.id, "/here/shared.md"},
                                             std::tuple{there, note.id, "/there/shared.md"},
                                             std::tuple{here, kept.id, "/here/kept.md"}}) {
    ASSERT_TRUE(client->set_note_path({.device_id = device, .note_id = target, .local_path = path}));
  }
  emulator.journal().clear();

  ASSERT_TRUE(client->remove_note({.note_id = note.id}));
  EXPECT_EQ(requests_to("DELETE", "device_note_mappings").size(), 1u);
  // Third in line: the clean-ups of note_tags and note_workspaces come before it.
  EXPECT_EQ(sent()[2], "DELETE device_note_mappings?device_id=eq." + here + "&note_id=eq." + note.id);
  EXPECT_EQ(client->fetch_note_path({.device_id = here, .note_id = note.id}).value(), std::nullopt);
  EXPECT_EQ(other->fetch_note_path({.device_id = there, .note_id = note.id}).value(), "/there/shared.md");
  EXPECT_EQ(client->fetch_note_path({.device_id = here, .note_id = kept.id}).value(), "/here/kept.md");

  // A device id that is no id: the path clean-up fails alone, with its warning.
  const Note odd = add("odd");
  client->set_current_device_id("device-a");
  test::LogCapture log;
  ASSERT_TRUE(client->remove_note({.note_id = odd.id}));
  // The malformed id is caught before a request is made, and the removal treats that like any
  // other failed clean-up: it warns and goes on to the tombstone.
  EXPECT_TRUE(requests_to("DELETE", "device_note_mappings").empty());
  EXPECT_NE(log.text().find("warning Failed to clean up device_note_mappings during note removal"), std::string::npos)
      << log.text();
  EXPECT_TRUE(client->is_note_tombstoned(odd.id).value());
}

TEST_F(CloudNotes, ATombstoneIsStampedAgainAtEveryRemoval) {
  const Note note = add("twice");
  // The clock starts at 2026-01-01T00:00:00Z.
  clock.advance(std::chrono::milliseconds(250));
  ASSERT_TRUE(client->soft_delete_note(note.id));
  EXPECT_EQ(last_raw_body(), R"({"deleted_at":"2026-01-01T00:00:00.250+00:00"})");
  clock.advance(std::chrono::hours(24) - std::chrono::milliseconds(250));
  // The note is already a tombstone. As the PATCH selects by id alone it matches the row again and
  // moves the stamp forward; with a live-only filter the first stamp would stay.
  ASSERT_TRUE(client->remove_note({.note_id = note.id}));
  EXPECT_EQ(last_raw_body(), R"({"deleted_at":"2026-01-02T00:00:00+00:00"})");
  EXPECT_EQ(sent().back(), "PATCH notes?id=eq." + note.id);  // no deleted_at filter

  // An unknown note and a live one both answer false, so false does not prove that the note
  // exists.
  EXPECT_FALSE(client->is_note_tombstoned(security::generate_uuid_v7()).value());
  EXPECT_FALSE(client->is_note_tombstoned(add("live").id).value());
  answer_next("GET", "notes", 404);
  EXPECT_EQ(client->is_note_tombstoned(note.id).error().display(),
            "supabase: check note tombstone failed: 404 Not Found");
}

TEST_F(CloudNotes, ARemovedNoteSaysWhenAndComesBackLiveWhenRevived) {
  const Note note = add("back");
  // No value means no tombstone, whether the note is live or unknown, so the two cannot be told
  // apart by this call. A failed request is an error, not an empty answer.
  EXPECT_EQ(client->fetch_note_deleted_at(note.id).value(), std::nullopt) << "a live note has no tombstone";
  EXPECT_EQ(client->fetch_note_deleted_at(security::generate_uuid_v7()).value(), std::nullopt);
  clock.advance(std::chrono::milliseconds(250));
  ASSERT_TRUE(client->remove_note({.note_id = note.id}));
  const auto stamped = client->fetch_note_deleted_at(upper_case(note.id));
  ASSERT_TRUE(stamped) << stamped.error().display();
  // Two layers are checked in turn: the result says that the request worked, the optional inside
  // it that there is a stamp.
  ASSERT_TRUE(*stamped);
  EXPECT_EQ(*stamped, emulator.rows("notes").at(0)["deleted_at"].get<std::string>());

  emulator.journal().clear();
  ASSERT_TRUE(client->revive_note(upper_case(note.id)));
  EXPECT_EQ(last_raw_body(), R"({"deleted_at":null})");
  // The filter lets the PATCH touch only a tombstone. Reviving a live note therefore matches no
  // row, and that counts as success, unlike the edits, which report not found when they change
  // nothing.
  EXPECT_EQ(sent(), (std::vector<std::string>{"PATCH notes?id=eq." + note.id + "&deleted_at=not.is.null"}));
  EXPECT_FALSE(client->is_note_tombstoned(note.id).value());
  EXPECT_EQ(client->fetch_note_content({.note_id = note.id}).value(), "");
  ASSERT_TRUE(client->revive_note(note.id)) << "a live note stays as it is";

  answer_next("GET", "notes", 404);
  EXPECT_EQ(client->fetch_note_deleted_at(note.id).error().display(),
            "supabase: fetch note tombstone failed: 404 Not Found");
  answer_next("PATCH", "notes", 403);
  EXPECT_FALSE(client->revive_note(note.id));
  // An id that is no UUID is an error too, and does not pass for a note with nothing to revive.
  EXPECT_FALSE(client->revive_note("not-an-id"));
}

TEST_F(CloudNotes, EachEditSendsItsOwnColumnsToTheLiveRow) {
  const Note note = add("draft");
  const std::string moved_to = security::generate_uuid_v7();
  // The bodies are compared as raw text, so key order and escaping are fixed too. Each edit names
  // only its own columns, which keeps it from overwriting the others. Content goes out with a hash
  // of the same text. An empty alias is sent as "" and an absent one as null, and leaving out the
  // encryption fields resets both columns.
  const struct {
    std::string_view name;
    std::function<Result<void>()> edit;
    std::string body;
  } cases[] = {
      {"rename", [&] { return client->rename_note({.note_id = note.id, .name = "final \"v2\""}); },
       R"({"name":"final \"v2\""})"},
      {"content", [&] { return client->update_note_content({.note_id = note.id, .content = "# Hi\n"}); },
       R"({"content":"# Hi\n","content_hash":")" + security::compute_content_hash("# Hi\n") + R"("})"},
      {"empty content", [&] { return client->update_note_content({.note_id = note.id, .content = ""}); },
       R"({"content":"","content_hash":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})"},
      {"move", [&] { return client->move_note({.note_id = note.id, .directory_id = moved_to}); },
       R"({"directory_id":")" + moved_to + R"("})"},
      {"reorder", [&] { return client->reorder_note({.note_id = note.id, .sort_order = -7}); }, R"({"sort_order":-7})"},
      {"alias", [&] { return client->update_note_alias({.note_id = note.id, .alias = "pl"}); }, R"({"alias":"pl"})"},
      {"empty alias", [&] { return client->update_note_alias({.note_id = note.id, .alias = ""}); }, R"({"alias":""})"},
      {"no alias", [&] { return client->update_note_alias({.note_id = note.id}); }, R"({"alias":null})"},
      {"encrypted",
       [&] {
         return client->set_note_encryption_status(
             {.note_id = note.id, .is_encrypted = true, .encryption_version = -2});
       },
       R"({"is_encrypted":true,"encryption_version":-2})"},
      {"plain", [&] { return client->set_note_encryption_status({.note_id = note.id}); },
       R"({"is_encrypted":false,"encryption_version":null})"},
      {"sync off", [&] { return client->set_note_sync({.note_id = note.id, .sync = false}); }, R"({"sync":false})"},
      {"pinned", [&] { return client->set_note_pin(note.id, true); }, R"({"is_pinned":true})"},
  };
  // The cases run in order on one note, so the checks after the loop see the last write to each
  // column: the empty content, the null alias and the plain encryption state, not the earlier
  // ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.edit());
    EXPECT_EQ(last_raw_body(), c.body);
    // Each edit asks for the rows it changed, to know it found the live row.
    EXPECT_EQ(sent(), std::vector<std::string>{"PATCH notes?id=eq." + note.id + "&deleted_at=is.null&select=id"});
  }
  // No directory with this id was ever added; the note is found under it because the move stored
  // the id it was given.
  const Note stored = client->fetch_notes({.directory_id = moved_to}).value().at(0);
  EXPECT_EQ(stored.name, "final \"v2\"");
  EXPECT_EQ(stored.sort_order, -7);
  EXPECT_EQ(stored.content_hash, security::compute_content_hash(""));
  EXPECT_EQ(stored.alias, std::nullopt);
  EXPECT_FALSE(stored.is_encrypted);
  EXPECT_FALSE(stored.sync);
  EXPECT_TRUE(stored.is_pinned);

  // A removed or unknown note: nothing is stored, and the edit says so.
  ASSERT_TRUE(client->remove_note({.note_id = note.id}));
  const std::string unknown = security::generate_uuid_v7();
  // Each pair holds the id that the error must name and the edit to try, on a removed note or on
  // one that never existed. The new values differ from the stored ones, sort order 3 against -7
  // for example, so a write that got through would show in the rows read below.
  for (const auto& [id, edit] : std::initializer_list<std::pair<std::string, std::function<Result<void>()>>>{
           {note.id, [&] { return client->rename_note({.note_id = note.id, .name = "ghost"}); }},
           {unknown, [&] { return client->rename_note({.note_id = unknown, .name = "ghost"}); }},
           {note.id, [&] { return client->update_note_content({.note_id = note.id, .content = "lost\n"}); }},
           {note.id, [&] { return client->move_note({.note_id = note.id, .directory_id = moved_to}); }},
           {note.id, [&] { return client->reorder_note({.note_id = note.id, .sort_order = 3}); }},
           {note.id, [&] { return client->update_note_alias({.note_id = note.id, .alias = "gone"}); }},
           {unknown, [&] { return client->update_note_alias({.note_id = unknown}); }},
           {note.id, [&] { return client->set_note_pin(note.id, false); }},
           {note.id, [&] { return client->set_note_sync({.note_id = note.id, .sync = true}); }},
           {note.id,
            [&] {
              return client->set_note_encryption_status(
                  {.note_id = note.id, .is_encrypted = true, .encryption_version = 1});
            }},
       }) {
    auto edited = edit();
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(edited.error().display(), Error::not_found("note " + id).display());
  }
  // row_of() reads the table itself, since the client no longer shows a removed note. The values
  // must be those left by the loop of successful edits.
  EXPECT_EQ(row_of("notes", note.id).value()["name"], "final \"v2\"");
  EXPECT_EQ(row_of("notes", note.id).value()["content"], "");
  EXPECT_EQ(row_of("notes", note.id).value()["sort_order"], -7);
  EXPECT_EQ(row_of("notes", note.id).value()["alias"], nullptr);
  EXPECT_EQ(row_of("notes", note.id).value()["is_pinned"], true);
  EXPECT_EQ(row_of("notes", note.id).value()["sync"], false);
  EXPECT_EQ(row_of("notes", note.id).value()["is_encrypted"], false);
}

TEST_F(CloudNotes, ARefusedEditSaysWhatFailedAndSomeSayTheCode) {
  const std::string id = upper_case(security::generate_uuid_v7());
  // Content, move and reorder put the HTTP code into the error; the other five give only the
  // sentence. The log line has the status in each case, so that is where to find the reason for a
  // refused rename.
  const struct {
    std::function<Result<void>()> edit;
    std::string error;
    std::string log;
    std::string more;  // the fields a flag adds after the note's
  } cases[] = {
      {[&] { return client->rename_note({.note_id = id, .name = "n"}); }, "Failed to rename note",
       "Failed to rename note error_type=rename_note_failed"},
      {[&] { return client->update_note_content({.note_id = id, .content = "c"}); },
       "Failed to update note content: HTTP 409",
       "Failed to update note content error_type=update_note_content_failed"},
      {[&] { return client->move_note({.note_id = id, .directory_id = "d"}); }, "Failed to move note: HTTP 409",
       "Failed to move note error_type=move_note_failed"},
      {[&] { return client->reorder_note({.note_id = id, .sort_order = 1}); }, "Failed to reorder note: HTTP 409",
       "Failed to reorder note error_type=reorder_note_failed"},
      {[&] { return client->update_note_alias({.note_id = id}); }, "Failed to update note alias",
       "Failed to update note alias error_type=update_note_alias_failed"},
      {[&] { return client->set_note_encryption_status({.note_id = id}); }, "Failed to set note encryption status",
       "Failed to set note encryption status error_type=set_note_encryption_status_failed"},
      {[&] { return client->set_note_sync({.note_id = id, .sync = false}); }, "Failed to set note sync flag",
       "Failed to set note sync flag error_type=set_note_sync_failed", " sync=false"},
      {[&] { return client->set_note_pin(id, true); }, "Failed to set note pin state",
       "Failed to set note pin state error_type=set_note_pin_failed", " is_pinned=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A new capture for each case, so that exactly one line is expected. It is put together from
    // the parts, for example "error Failed to set note sync flag error_type=set_note_sync_failed
    // status_code=409 Conflict note_id=", then the id and " sync=false". Cases without the last
    // field leave it empty.
    test::LogCapture log;
    answer_next("PATCH", "notes", 409);
    auto edited = c.edit();
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error().display(), "supabase: " + c.error);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error " + c.log + " status_code=409 Conflict note_id=" + id + c.more});
  }
  // A move sends whatever directory it is given; the backend decides.
  EXPECT_EQ(client->move_note({.note_id = id, .directory_id = "elsewhere"}).error().display().substr(0, 37),
            "supabase: Failed to move note: HTTP 4");
}

TEST_F(CloudNotes, APinIsReadLiveThenWrittenByIdAlone) {
  const Note note = add("pinned");
  // A new note is unpinned, so the first toggle answers true and the second false: the return
  // value is the state just written, not the one read.
  EXPECT_TRUE(client->toggle_note_pin({.note_id = upper_case(note.id)}).value());
  EXPECT_EQ(last_raw_body(), R"({"is_pinned":true})");
  EXPECT_FALSE(client->toggle_note_pin({.note_id = note.id}).value());
  EXPECT_EQ(last_raw_body(), R"({"is_pinned":false})");
  // The read carries the live filter and the write does not, so the read alone keeps a toggle off
  // a removed note. Nor does the write ask for the changed rows, as other edits do.
  const std::string read = "GET notes?select=is_pinned&id=eq." + note.id + "&deleted_at=is.null";
  const std::string write = "PATCH notes?id=eq." + note.id;
  EXPECT_EQ(sent(), (std::vector<std::string>{read, write, read, write}));

  // Two rows: the first decides. None: not found, and nothing written.
  answer_next("GET", "notes", 200, R"([{"is_pinned":true},{"is_pinned":false}])");
  // The stored row is unpinned at this point, yet the answer is false: the new state comes from
  // negating the first row of the reply, which says true.
  EXPECT_FALSE(client->toggle_note_pin({.note_id = note.id}).value());
  ASSERT_TRUE(client->remove_note({.note_id = note.id}));
  (void)sent();
  const std::string upper = upper_case(note.id);
  EXPECT_EQ(client->toggle_note_pin({.note_id = upper}).error().display(), "not found: Note not found: " + upper);
  // One request only: without a live row there is no state to flip, so the PATCH is not sent.
  EXPECT_EQ(sent(), std::vector<std::string>{read});

  test::LogCapture log;
  answer_next("GET", "notes", 500);
  EXPECT_EQ(client->toggle_note_pin({.note_id = note.id}).error().display(),
            "supabase: Failed to fetch note pin state");
  // The note is a tombstone by now, so a real read would find nothing and end as not found. The
  // scripted row is what carries the call on to the write that is to fail.
  answer_next("GET", "notes", 200, R"([{"is_pinned":false}])");
  answer_next("PATCH", "notes", 500);
  EXPECT_EQ(client->toggle_note_pin({.note_id = note.id}).error().display(),
            "supabase: Failed to update note pin state");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"error Failed to fetch note pin state error_type=toggle_note_pin_fetch_failed "
                                      "status_code=500 Internal Server Error note_id=" +
                                          note.id,
                                      "error Failed to update note pin state error_type=toggle_note_pin_update_failed "
                                      "status_code=500 Internal Server Error note_id=" +
                                          note.id}));
  // A null pin is not read as unpinned. It is a decoding failure, and that belongs to the network
  // kind of error.
  answer_next("GET", "notes", 200, R"([{"is_pinned":null}])");
  EXPECT_EQ(client->toggle_note_pin({.note_id = note.id}).error().kind(), ErrorKind::Network);
}

TEST_F(CloudNotes, SyncIsReadAsTrueWithoutALiveRow) {
  const Note note = add("synced");
  ASSERT_TRUE(client->set_note_sync({.note_id = note.id, .sync = false}));
  (void)sent();
  // Sync was switched off first because true is also the answer when no row is found; only false
  // proves that the stored value was read.
  EXPECT_FALSE(client->get_note_sync({.note_id = upper_case(note.id)}).value());
  EXPECT_EQ(sent(), std::vector<std::string>{"GET notes?id=eq." + note.id + "&select=sync&deleted_at=is.null"});
  // An unknown note gives true and no error, so a caller cannot use this to find out whether a
  // note exists.
  EXPECT_TRUE(client->get_note_sync({.note_id = security::generate_uuid_v7()}).value());

  test::LogCapture log;
  // The fallback to true covers a missing row only. A row whose sync is null fails, and so does a
  // refused request: neither is taken for "on".
  answer_next("GET", "notes", 200, R"([{"sync":null}])");
  EXPECT_EQ(client->get_note_sync({.note_id = note.id}).error().display(), "http: error decoding response body");
  answer_next("GET", "notes", 500);
  EXPECT_EQ(client->get_note_sync({.note_id = note.id}).error().display(),
            "supabase: get note sync failed: 500 Internal Server Error");
  // 599 has no standard reason phrase, so this pins the text that stands in for one.
  answer_next("GET", "notes", 599);
  EXPECT_EQ(client->get_note_sync({.note_id = note.id}).error().display(),
            "supabase: get note sync failed: 599 <unknown status code>");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(CloudNotes, ALogEntryCarriesTheUserWhenThereIsOne) {
  // An empty message is sent as it is, not dropped from the body. The user id is added by the
  // client; the caller passes only the two texts.
  ASSERT_TRUE(client->log({.category = "directory::rename", .message = ""}));
  EXPECT_EQ(last_raw_body(), R"({"category":"directory::rename","message":"","user_id":")" + user_id() + R"("})");
  EXPECT_EQ(emulator.rows("logs").size(), 1u);
  EXPECT_EQ(sent(), std::vector<std::string>{"POST logs"});

  // Signed out: two keys, and the access rules refuse the row.
  test::LogCapture log;
  auto anonymous = signed_out()->log({.category = "c", .message = "m"});
  // The user_id key is left out altogether, not sent as null.
  EXPECT_EQ(last_raw_body(), R"({"category":"c","message":"m"})");
  ASSERT_FALSE(anonymous);
  answer_next("POST", "logs", 500);
  EXPECT_EQ(client->log({.category = "c", .message = "m"}).error().display(), "supabase: Failed to write log entry");
  // Only the last line is compared, since the capture was already open during the signed-out
  // attempt.
  EXPECT_EQ(log.lines().back(),
            "error Failed to write log entry error_type=log_failed status_code=500 Internal Server Error");
}

}  // namespace
}  // namespace mw::supabase
