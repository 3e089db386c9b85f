/*
 * Checks how notes are deleted and restored through filtered PATCH requests, and folders through
 * remote procedures, along with the retries after network failures. Each test begins with one live
 * note in one folder and an empty request journal. Timestamps come from the fixture's clock, so
 * the body of each request can be worked out exactly, and the sleeper records the waits between
 * attempts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/services/date_formatting.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using Kind = models::MarblewickErrorKind;
using test_support::error_of;
using test_support::failure_text;
using test_support::Sent;
using test_support::wait;

class NoteDeletionTest : public test_support::NotesTest {
 protected:
  // The journal is emptied last, so that seeding leaves no trace in it. Tests that seed further
  // rows and compare requests clear it again themselves.
  void SetUp() override {
    NotesTest::SetUp();
    folder_ = seed_directory("Work");
    note_ = seed_note(folder_, "Plan");
    emulator_.journal().clear();
  }

  // Reads the fixture's clock at the moment of the call. A test that needs the time of an earlier
  // request must keep the string before the clock moves.
  std::string now() { return date_formatting::now_string(clock_); }

  std::string folder_;
  std::string note_;
};

TEST_F(NoteDeletionTest, DeletingTwiceKeepsTheFirstDeletionTime) {
  const std::string first_time = now();
  ASSERT_TRUE(wait(service().delete_note(note_)));
  const auto deleted = stored("notes", note_);
  ASSERT_FALSE(deleted["deleted_at"].is_null());

  // Five seconds apart the two stamps differ, so a second deletion that overwrote the first would
  // show in the stored row.
  advance(5s);
  const std::string second_time = now();
  const auto again = wait(service().delete_note(note_));
  EXPECT_TRUE(again) << failure_text(again);
  EXPECT_EQ(stored("notes", note_), deleted) << "the second deletion matched no row";

  const std::string filter = "id=eq." + note_ + "&deleted_at=is.null";
  // Both requests go out, as the service does not look at the note first. The deleted_at=is.null
  // filter alone protects the first deletion time: the second PATCH finds no live row, and that
  // still counts as success.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"PATCH", "/rest/v1/notes", filter, R"({"deleted_at":")" + first_time + R"("})"},
                        {"PATCH", "/rest/v1/notes", filter, R"({"deleted_at":")" + second_time + R"("})"},
                    }));
}

TEST_F(NoteDeletionTest, DeletingANoteThatDoesNotExistSucceeds) {
  const std::string missing = "0b7e4f3c-9d2a-4c1e-8f6b-3a5d7e9c1b2f";
  // A PATCH that matches no row is a success here, so the result does not tell a caller whether
  // the note existed.
  const auto deleted = wait(service().delete_note(missing));
  EXPECT_TRUE(deleted) << failure_text(deleted);
  EXPECT_TRUE(stored("notes", note_)["deleted_at"].is_null());
}

TEST_F(NoteDeletionTest, RestoringClearsTheDeletionAndLeavesALiveNoteAsItWas) {
  const std::string deleted_note =
      seed_row("notes", {{"directory_id", folder_}, {"name", "Old"}, {"deleted_at", "2025-01-02T03:04:05.000Z"}});
  emulator_.journal().clear();
  // Moves the clock a minute past the seeding, so that a write to the live note would carry a
  // visibly different time.
  advance(60s);

  const auto restored = wait(service().restore_note(deleted_note));
  EXPECT_TRUE(restored) << failure_text(restored);
  EXPECT_TRUE(stored("notes", deleted_note)["deleted_at"].is_null());

  const auto live = stored("notes", note_);
  const auto untouched = wait(service().restore_note(note_));
  EXPECT_TRUE(untouched) << failure_text(untouched);
  EXPECT_EQ(stored("notes", note_), live) << "a live note keeps its update time";

  // The filter is the reverse of the one for deletion: not.is.null matches only deleted notes,
  // which is why restoring a live one changes nothing although the request is sent.
  EXPECT_EQ(
      sent(),
      (std::vector<Sent>{
          {"PATCH", "/rest/v1/notes", "id=eq." + deleted_note + "&deleted_at=not.is.null", R"({"deleted_at":null})"},
          {"PATCH", "/rest/v1/notes", "id=eq." + note_ + "&deleted_at=not.is.null", R"({"deleted_at":null})"},
      }));
}

TEST_F(NoteDeletionTest, ADeletionIsTriedFourTimesOverSevenSecondsWhileTheNetworkIsDown) {
  // With nth = 0 every attempt fails, and the connection is cut before the write is stored, so the
  // note must still be live at the end.
  emulator_.add_fault(
      {.method = "PATCH", .path = "/rest/v1/notes", .nth = 0, .kind = test::cloud::Fault::Kind::cut_before_commit});
  const auto deleted = wait(service().delete_note(note_));
  EXPECT_EQ(error_of(deleted).kind, Kind::network) << failure_text(deleted);
  EXPECT_EQ(sent().size(), 4U);
  // Four attempts leave three gaps, which double each time: 1 + 2 + 4 = 7 seconds. No wait follows
  // the last attempt; its error is returned.
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s}));
  EXPECT_TRUE(stored("notes", note_)["deleted_at"].is_null());
}

TEST_F(NoteDeletionTest, ARetriedDeletionIsStampedWithTheTimeOfItsOwnAttempt) {
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/notes", .nth = 1, .status = 503});
  const std::string first_time = now();
  const auto deleted = wait(service().delete_note(note_));
  EXPECT_TRUE(deleted) << failure_text(deleted);
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::nanoseconds>{1s}));
  const std::string filter = "id=eq." + note_ + "&deleted_at=is.null";
  // The first expected body holds the time read before the call, the second the clock's reading
  // after it. The body is thus built anew for each attempt and not repeated from the first.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"PATCH", "/rest/v1/notes", filter, R"({"deleted_at":")" + first_time + R"("})"},
                        {"PATCH", "/rest/v1/notes", filter, R"({"deleted_at":")" + now() + R"("})"},
                    }));
  EXPECT_FALSE(stored("notes", note_)["deleted_at"].is_null());
}

TEST_F(NoteDeletionTest, ARefusalOtherThanTheNetworksIsNotRetried) {
  // The fault would hit later attempts too, so one request and no waits show that a refused
  // permission ends the call at once. The message in the answer's body becomes the message of the
  // error.
  emulator_.add_fault({.method = "PATCH",
                       .path = "/rest/v1/notes",
                       .nth = 0,
                       .status = 403,
                       .body = R"({"code":"42501","message":"permission denied for table notes"})"});
  const auto deleted = wait(service().delete_note(note_));
  EXPECT_EQ(error_of(deleted), (models::MarblewickError{Kind::permissionDenied, "permission denied for table notes"}));
  EXPECT_EQ(sent().size(), 1U);
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(NoteDeletionTest, AnIdThatIsNoUuidIsRefusedBeforeSending) {
  // Ids become part of the id=eq. filter text, so anything that is not a UUID has to be stopped
  // before a request is built. Both calls fail with an empty journal.
  const auto deleted = wait(service().delete_note("1 or 1=1"));
  EXPECT_FALSE(deleted);
  const auto restored = wait(service().restore_note("id,deleted_at"));
  EXPECT_FALSE(restored);
  EXPECT_TRUE(sent().empty());
}

TEST_F(NoteDeletionTest, TheFolderProceduresTakeTheFolderId) {
  const std::string child = seed_directory("Drafts", folder_);
  emulator_.journal().clear();

  ASSERT_TRUE(wait(service().delete_directory(folder_)));
  EXPECT_FALSE(stored("directories", folder_)["deleted_at"].is_null());
  ASSERT_TRUE(wait(service().restore_directory(folder_)));
  EXPECT_TRUE(stored("directories", folder_)["deleted_at"].is_null());
  ASSERT_TRUE(wait(service().permanently_delete_directory(child)));
  // Permanent deletion has to remove the row itself, not just stamp deleted_at, so the whole table
  // is searched for the id.
  for (const auto& row : emulator_.rows("directories")) EXPECT_NE(row["id"], child);

  const std::string folder_body = R"({"dir_id":")" + folder_ + R"("})";
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"POST", "/rest/v1/rpc/soft_delete_directory", "", folder_body},
                        {"POST", "/rest/v1/rpc/restore_directory", "", folder_body},
                        {"POST", "/rest/v1/rpc/permanent_delete_directory", "", R"({"dir_id":")" + child + R"("})"},
                    }));
}

TEST_F(NoteDeletionTest, TheFolderProceduresAreRetriedAfterANetworkFailure) {
  using Operation = QCoro::Task<CloudResult<void>> (NoteService::*)(std::string);
  // The three operations share one signature, so pointers to members let one loop run them all.
  // They work on the same folder, and the permanent deletion comes last so that the other two
  // still find it.
  const struct {
    std::string procedure;
    Operation operation;
  } cases[] = {
      {"soft_delete_directory", &NoteService::delete_directory},
      {"restore_directory", &NoteService::restore_directory},
      {"permanent_delete_directory", &NoteService::permanently_delete_directory},
  };
  for (const auto& c : cases) {
    const std::string path = "/rest/v1/rpc/" + c.procedure;
    emulator_.journal().clear();
    // Each case has a path of its own, so this fault fails the first call of that procedure and
    // lets the second through.
    emulator_.add_fault({.method = "POST", .path = path, .nth = 1, .status = 503});
    const auto done = wait((service().*c.operation)(folder_));
    EXPECT_TRUE(done) << c.procedure << ": " << failure_text(done);
    EXPECT_EQ(requests_to("POST", path).size(), 2U) << c.procedure;
  }
  // The journal is emptied for each case but the sleeper is not, so the waits add up. Three times
  // one second, and not 1, 2 and 4, shows that the back-off starts afresh with each call.
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::nanoseconds>{1s, 1s, 1s}));
}

}  // namespace
}  // namespace mw::services
