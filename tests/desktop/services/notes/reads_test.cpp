/*
 * Runs the reading calls of the note service against the emulator: lists, single notes, content,
 * the displayed and restored text, and single columns. A typical test seeds rows, clears the
 * journal, calls the service and compares both the result and the exact requests sent, in order.
 * Sealed texts are made with the fixture's own encryption service, the same one the note service
 * opens them with, so the vault has to be set up before sealing. Faults put into the emulator
 * replace its answer to a chosen request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop/services/notes/note_printers.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using test_support::error_of;
using test_support::Sent;
using test_support::wait;

// Appears only inside the metadata texts below; no note is seeded under it.
constexpr const char* block_id = "0190a5b2-0000-7000-8000-000000000001";

class NoteReadsTest : public test_support::NotesTest {
 protected:
  // The base goes first, because seeding needs its signed-in user and emulator.
  void SetUp() override {
    NotesTest::SetUp();
    folder_ = seed_directory("Work");
  }

  // Stores the content as given and only sets the flag, so a test can also store text that is
  // broken or empty. Real sealed text comes from sealed().
  std::string seed_encrypted(const std::string& content) {
    return seed_row("notes",
                    {{"directory_id", folder_}, {"name", "Sealed"}, {"content", content}, {"is_encrypted", true}});
  }

  // Call it with the vault set up and open. It uses EXPECT because ASSERT returns without a value
  // and does not compile in a function that returns one; on failure the test goes on with an empty
  // string, already marked as failed.
  std::string sealed(const std::string& text) {
    auto made = wait(encryption_->encrypt(text));
    EXPECT_TRUE(made) << (made ? "" : made.error().description());
    return made ? *made : std::string();
  }

  // There is no filter on sync here, unlike in the list requests.
  static Sent note_read(const std::string& id) {
    return {"GET", "/rest/v1/notes", "select=*&id=eq." + id + "&deleted_at=is.null", ""};
  }
  // The content and its flag are asked for in one request, so both describe the same state of the
  // row.
  static Sent content_read(const std::string& id) {
    return {"GET", "/rest/v1/notes", "select=content,is_encrypted&id=eq." + id + "&deleted_at=is.null", ""};
  }

  static std::vector<std::string> names_of(const std::vector<models::Note>& found) {
    std::vector<std::string> names;
    for (const auto& note : found) names.push_back(note.name);
    return names;
  }

  // The folder's id, not its name.
  std::string folder_;
  // A front matter and a comment of nothing but the system's own metadata.
  const std::string system_block_ = std::string("marblewick:\n  enabled: true\n  id: ") + block_id;
  const std::string system_comment_ =
      std::string("<!-- marblewick: {\"enabled\":true,\"id\":\"") + block_id + "\",\"sync\":true} -->";
};

TEST_F(NoteReadsTest, ListsTakeOnlyLiveNotesInSync) {
  const auto live = seed_note(folder_, "Live");
  const auto local = seed_row("notes", {{"directory_id", folder_}, {"name", "Local"}, {"sync", false}});
  const auto gone =
      seed_row("notes", {{"directory_id", folder_}, {"name", "Gone"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  const auto elsewhere = seed_note(seed_directory("Home"), "Elsewhere");
  emulator_.journal().clear();

  auto all = wait(service().fetch_notes());
  ASSERT_TRUE(all) << test_support::failure_text(all);
  // The request has no order, so the names are expected as the emulator returns them, in the order
  // of seeding.
  EXPECT_EQ(names_of(*all), (std::vector<std::string>{"Live", "Elsewhere"}));
  auto in_folder = wait(service().fetch_notes_in_directory(folder_));
  ASSERT_TRUE(in_folder) << test_support::failure_text(in_folder);
  EXPECT_EQ(names_of(*in_folder), (std::vector<std::string>{"Live"}));
  // Four ids are asked for and two notes come back: ids that the filters leave out are dropped
  // without an error.
  auto by_ids = wait(service().fetch_notes_by_ids({live, local, gone, elsewhere}));
  ASSERT_TRUE(by_ids) << test_support::failure_text(by_ids);
  EXPECT_EQ(names_of(*by_ids), (std::vector<std::string>{"Live", "Elsewhere"}));

  const std::string live_filters = "&deleted_at=is.null&sync=eq.true";
  EXPECT_EQ(sent(),
            (std::vector<Sent>{
                {"GET", "/rest/v1/notes", "select=*" + live_filters, ""},
                {"GET", "/rest/v1/notes", "select=*&directory_id=eq." + folder_ + live_filters, ""},
                {"GET", "/rest/v1/notes",
                 "select=*&id=in.(" + live + "," + local + "," + gone + "," + elsewhere + ")" + live_filters, ""},
            }));
}

TEST_F(NoteReadsTest, IdListsSendNothingWhenEmptyOrNotUuids) {
  // An empty list is answered without a request.
  auto none = wait(service().fetch_notes_by_ids({}));
  ASSERT_TRUE(none) << test_support::failure_text(none);
  EXPECT_TRUE(none->empty());
  // A server-supplied id never shapes the list filter.
  auto crafted = wait(service().fetch_notes_by_ids({seed_note(folder_, "A"), "x),id.not.is.null,(y"}));
  // The ")" in the second id would end the in.(...) list and let the rest read as a filter of its
  // own. One such id refuses the whole call, though the other belongs to a real note.
  EXPECT_NE(test_support::failure_text(crafted).find("invalid UUID format"), std::string::npos)
      << test_support::failure_text(crafted);
  EXPECT_EQ(sent(), std::vector<Sent>{});
}

TEST_F(NoteReadsTest, OneNoteIsReadLiveWhateverItsSync) {
  const auto local =
      seed_row("notes", {{"directory_id", folder_}, {"name", "Local"}, {"sync", false}, {"is_pinned", true}});
  const auto gone =
      seed_row("notes", {{"directory_id", folder_}, {"name", "Gone"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  const std::string missing = "0190a5b2-0000-7000-8000-00000000ffff";
  emulator_.journal().clear();

  auto note = wait(service().fetch_note(local));
  ASSERT_TRUE(note) << test_support::failure_text(note);
  EXPECT_EQ(note->id, local);
  EXPECT_EQ(note->name, "Local");
  EXPECT_EQ(note->directory_id, folder_);
  EXPECT_FALSE(note->sync);
  EXPECT_TRUE(note->is_pinned);
  // A deleted note and one that never existed give the same error, so a caller cannot tell them
  // apart.
  for (const auto& id : {gone, missing}) {
    EXPECT_EQ(error_of(wait(service().fetch_note(id))),
              (models::MarblewickError{Kind::notFound, "Note with ID '" + id + "' not found"}));
  }
  EXPECT_EQ(sent(), (std::vector<Sent>{note_read(local), note_read(gone), note_read(missing)}));
}

TEST_F(NoteReadsTest, ExistenceIsOfLiveNotes) {
  const auto live = seed_note(folder_, "Live");
  const auto gone =
      seed_row("notes", {{"directory_id", folder_}, {"name", "Gone"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  emulator_.journal().clear();
  // A result equals a plain value only if it holds one, so a failed call fails these lines too. A
  // deleted note is the answer false here, not an error.
  EXPECT_EQ(wait(service().note_exists(live)), true);
  EXPECT_EQ(wait(service().note_exists(gone)), false);
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", "/rest/v1/notes", "select=id&id=eq." + live + "&deleted_at=is.null&limit=1", ""},
                        {"GET", "/rest/v1/notes", "select=id&id=eq." + gone + "&deleted_at=is.null&limit=1", ""},
                    }));
}

TEST_F(NoteReadsTest, PlainContentIsReturnedAsStoredEvenWhenItLooksLikeBase64) {
  // The vault is open, so a locked one cannot be why the text is left alone. The flag alone
  // decides, not the look of the content.
  set_up_vault();
  for (const std::string content : {"SGVsbG8sIHdvcmxkIQ==", "", "# Plan\n\nText\n"}) {
    const auto id = seed_note(folder_, "Plain", content);
    emulator_.journal().clear();
    EXPECT_EQ(wait(service().fetch_note_content(id)), content);
    EXPECT_EQ(sent(), (std::vector<Sent>{content_read(id)}));
  }
}

TEST_F(NoteReadsTest, EncryptedContentOpensThroughTheVault) {
  set_up_vault();
  const std::string text = "# Secret\n\nÜber alles 🎉\n";
  const auto id = seed_encrypted(sealed(text));
  // Drops whatever sealing may have sent. The single request expected below then shows that
  // opening the text sends nothing beyond the read.
  emulator_.journal().clear();
  EXPECT_EQ(wait(service().fetch_note_content(id)), text);
  EXPECT_EQ(sent(), (std::vector<Sent>{content_read(id)}));
}

TEST_F(NoteReadsTest, EncryptedContentFailures) {
  set_up_vault();
  // Sealed before the loop, since the last case locks the vault.
  const auto sealed_text = sealed("secret");
  struct Case {
    std::string content;
    bool locked;
    models::MarblewickError error;
  };
  // The second text has a line break inside: whitespace is not skipped but makes the base64
  // invalid.
  const std::vector<Case> cases = {
      {"not base64!", false, {Kind::decryptionFailed, "Invalid base64 encoded content"}},
      {"SGVsbG8s\nIHdvcmxk", false, {Kind::decryptionFailed, "Invalid base64 encoded content"}},
      // Last: the vault stays locked.
      {sealed_text, true, {Kind::vaultLocked, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    if (c.locked) lock_vault();
    const auto id = seed_encrypted(c.content);
    emulator_.journal().clear();
    EXPECT_EQ(error_of(wait(service().fetch_note_content(id))), c.error);
    // The row is read once in each case, the locked one included, and the failure is not followed
    // by another try.
    EXPECT_EQ(sent(), (std::vector<Sent>{content_read(id)}));
  }
}

TEST_F(NoteReadsTest, EmptyEncryptedContentNeedsNoVault) {
  set_up_vault();
  // With nothing to open, the lock does not matter: the result is the empty text, not vaultLocked.
  lock_vault();
  const auto id = seed_encrypted("");
  EXPECT_EQ(wait(service().fetch_note_content(id)), "");
}

TEST_F(NoteReadsTest, TheFlagThatDecidesIsTheOneReadWithTheContent) {
  set_up_vault();
  const std::string text = "sealed a moment ago";
  const auto id = seed_note(folder_, "Toggled", "plain before");
  // Sealed elsewhere after the note was seeded plain: the row read says so.
  nlohmann::json row = {{"content", sealed(text)}, {"is_encrypted", true}};
  // Replaces the answer to the next read of notes, while the stored row stays plain. A service
  // that took the flag from anywhere but this answer would hand back the sealed text. The content
  // type is PostgREST's for a single object, which is why the body is not an array.
  emulator_.add_fault(test::cloud::Fault{.method = "GET",
                                         .path = "/rest/v1/notes",
                                         .nth = 1,
                                         .status = 200,
                                         .headers = {{"Content-Type", "application/vnd.pgrst.object+json"}},
                                         .body = row.dump()});
  EXPECT_EQ(wait(service().fetch_note_content(id)), text);
}

TEST_F(NoteReadsTest, ContentOfAMissingNoteIsNotFound) {
  const auto gone =
      seed_row("notes", {{"directory_id", folder_}, {"name", "Gone"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  emulator_.journal().clear();
  EXPECT_EQ(error_of(wait(service().fetch_note_content(gone))).kind, Kind::notFound);
  EXPECT_EQ(sent(), (std::vector<Sent>{content_read(gone)}));
}

// ---- display and restore --------------------------------------------------------

TEST_F(NoteReadsTest, DisplayHidesSystemMetadataOnThisMachine) {
  struct Case {
    std::string stored;
    models::DisplayContent shown;
  };
  // The expected values are the text to show, whether anything was hidden, the hidden front matter
  // without its fences, and whether a comment was hidden. A front matter with a title beside the
  // system's block is shown whole, block included.
  const std::vector<Case> cases = {
      {"---\n" + system_block_ + "\n---\nBody\n", {"Body\n", true, system_block_, false}},
      {system_comment_ + "\nText\n", {"Text\n", true, std::nullopt, true}},
      {"---\ntitle: Plan\n" + system_block_ + "\n---\nBody\n",
       {"---\ntitle: Plan\n" + system_block_ + "\n---\nBody\n", false, std::nullopt, false}},
      {"Just text\n", {"Just text\n", false, std::nullopt, false}},
      // A front matter that does not read hides nothing.
      {"---\n" + system_block_ + "\nno end\n", {"---\n" + system_block_ + "\nno end\n", false, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto id = seed_note(folder_, "Shown", c.stored);
    EXPECT_EQ(wait(service().get_display_content(id)), c.shown);
  }
  // The journal was not cleared, so this covers the requests of all the cases: the metadata is
  // split off here and not by a server function.
  for (const auto& request : sent()) EXPECT_FALSE(request.path.starts_with("/functions/v1/")) << request;
}

TEST_F(NoteReadsTest, DecryptedTextIsDisplayedWithoutLeavingTheMachine) {
  set_up_vault();
  const auto id = seed_encrypted(sealed("---\n" + system_block_ + "\n---\nSecret body\n"));
  emulator_.journal().clear();
  auto shown = wait(service().get_display_content(id));
  ASSERT_TRUE(shown) << test_support::failure_text(shown);
  EXPECT_EQ(shown->display, "Secret body\n");
  // Only the content read goes out, so the decrypted text is in no request.
  EXPECT_EQ(sent(), (std::vector<Sent>{content_read(id)}));
}

TEST_F(NoteReadsTest, RestorePutsBackWhatTheDisplayHid) {
  struct Case {
    std::string stored;
    std::string restored;
  };
  // The hidden part is taken from the stored text and put in front of the edited one: in the first
  // case "Body" gives way to "Edited" and the block stays. In the last case the front matter has
  // no end, so nothing was hidden and nothing is put back.
  const std::vector<Case> cases = {
      {"---\n" + system_block_ + "\n---\nBody\n", "---\n" + system_block_ + "\n---\nEdited\n"},
      {system_comment_ + "\nText\n", system_comment_ + "\nEdited\n"},
      {"Just text\n", "Edited\n"},
      {"---\n" + system_block_ + "\nno end\n", "Edited\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto id = seed_note(folder_, "Restored", c.stored);
    EXPECT_EQ(wait(service().restore_content(id, "Edited\n")), c.restored);
    // The restored text is only returned; storing it is left to the caller.
    EXPECT_EQ(stored("notes", id)["content"], c.stored) << "restoring writes nothing";
  }
}

// A text the notebook would refuse to store is said, not handed on.
TEST_F(NoteReadsTest, ARestoredTextTheNotebookRefusesIsAnError) {
  const auto id = seed_note(folder_, "Restored", "Just text\n");
  // The length is given because a plain literal would end at the NUL: six letters, the NUL and the
  // line feed make 8.
  auto restored = wait(service().restore_content(id, std::string("Edited\0\n", 8)));
  ASSERT_FALSE(restored);
  EXPECT_NE(test_support::failure_text(restored).find("holds a NUL byte"), std::string::npos)
      << test_support::failure_text(restored);
}

// ---- single columns -------------------------------------------------------------

TEST_F(NoteReadsTest, SingleColumnsAreReadWhateverTheDeletion) {
  const auto gone = seed_row("notes", {{"directory_id", folder_},
                                       {"name", "Gone"},
                                       {"version_number", 7},
                                       {"is_encrypted", true},
                                       {"deleted_at", "2025-01-01T00:00:00Z"}});
  const auto plain = seed_note(folder_, "Plain");
  emulator_.journal().clear();
  // These requests have no deleted_at filter, so a deleted note still gives its version and its
  // flag.
  EXPECT_EQ(wait(service().fetch_current_version_number(gone)), 7);
  EXPECT_EQ(wait(service().is_note_encrypted(gone)), true);
  EXPECT_EQ(wait(service().is_note_encrypted(plain)), false);
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", "/rest/v1/notes", "select=version_number&id=eq." + gone, ""},
                        {"GET", "/rest/v1/notes", "select=is_encrypted&id=eq." + gone, ""},
                        {"GET", "/rest/v1/notes", "select=is_encrypted&id=eq." + plain, ""},
                    }));
}

TEST_F(NoteReadsTest, SingleColumnFailuresAreThoseOfReadingTheNote) {
  const std::string missing = "0190a5b2-0000-7000-8000-00000000ffff";
  EXPECT_EQ(error_of(wait(service().fetch_current_version_number(missing))),
            (models::MarblewickError{Kind::notFound, "Note with ID '" + missing + "' not found"}));
  // Set after the first call, so it meets the read made by is_note_encrypted. The server's message
  // comes back behind the text "Failed to fetch note: ".
  emulator_.add_fault(test::cloud::Fault{
      .method = "GET", .path = "/rest/v1/notes", .nth = 1, .status = 500, .body = R"({"message":"database on fire"})"});
  EXPECT_EQ(error_of(wait(service().is_note_encrypted(missing))),
            (models::MarblewickError{Kind::database, "Failed to fetch note: database on fire"}));
}

TEST_F(NoteReadsTest, ARefusedSessionIsRepairedOnceForSingleColumns) {
  const auto id = seed_row("notes", {{"directory_id", folder_}, {"name", "N"}, {"version_number", 3}});
  // The first read is refused with 401; the call still yields 3, because the read is sent again
  // once the session is repaired.
  emulator_.add_fault(test::cloud::Fault{
      .method = "GET", .path = "/rest/v1/notes", .nth = 1, .status = 401, .body = R"({"message":"JWT expired"})"});
  EXPECT_EQ(wait(service().fetch_current_version_number(id)), 3);
  // Counts reads of notes only, so requests made to repair the session do not add to the two.
  EXPECT_EQ(requests_to("GET", "/rest/v1/notes").size(), 2U);
}

}  // namespace
}  // namespace mw::services
