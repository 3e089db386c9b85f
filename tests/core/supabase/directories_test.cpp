// The hosted client's directory tree on the emulator: reads, changes, and
// both deletions of a subtree, with the requests read back from the journal.

#include <gtest/gtest.h>

#include "core/security/uuid.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;
using testing::upper_case;

// Runs a signed-in client against an emulated backend and compares what each call returns, the
// requests it sent and the rows it left. The tests build their directories through the client
// itself, mostly as the chain from three_levels(), which empties the journal so that the next
// sent() shows the tested call alone. Reading sent() also starts the record afresh, so each read
// covers the requests since the one before. Faults from answer_next() and cut_every() stand in for
// server answers and are set up after the tree is built, or the building would meet them.
class CloudDirectories : public SignedInCloud {
 protected:
  Directory add(const std::string& parent, std::string name) {
    auto directory = client->add_directory({.parent_id = parent, .name = std::move(name)});
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed add is
    // recorded here and an empty Directory goes back. The test then runs on with an empty id.
    EXPECT_TRUE(directory) << directory.error().display();
    return directory.value_or(Directory{});
  }
  Note note_in(const Directory& directory, std::string name) {
    auto note = client->add_note({.directory_id = directory.id, .name = std::move(name)});
    EXPECT_TRUE(note) << note.error().display();
    return note.value_or(Note{});
  }
  // root / a / b / c, one note in each of a, b and c.
  struct Tree {
    Directory a, b, c;
    Note in_a, in_b, in_c;
  };
  Tree three_levels() {
    Tree tree;
    // Parents come first, since each add needs the id that the one before returned.
    tree.a = add(root(), "a");
    tree.b = add(tree.a.id, "b");
    tree.c = add(tree.b.id, "c");
    tree.in_a = note_in(tree.a, "in a");
    tree.in_b = note_in(tree.b, "in b");
    tree.in_c = note_in(tree.c, "in c");
    emulator.journal().clear();
    return tree;
  }
  // Counts a tombstoned row as present, so it tells a real deletion from a soft one.
  bool has_row(std::string_view table, std::string_view id) { return row_of(table, id).has_value(); }
  bool tombstoned(std::string_view table, std::string_view id) {
    // False for a live row and for a missing one alike; has_row() is what tells these two apart.
    auto row = row_of(table, id);
    return row && !(*row)["deleted_at"].is_null();
  }
};

TEST_F(CloudDirectories, ATreeIsBuiltReadAndChanged) {
  const Directory a = add(root(), "a");
  // Both sides are parsed JSON, so the order of the keys does not matter. The caller gave only a
  // parent and a name: the id, a sort_order of 0 and the user id were filled in by the client.
  EXPECT_EQ(last_body(), nlohmann::json::parse(R"({"id":")" + a.id + R"(","parent_id":")" + root() +
                                               R"(","name":"a","sort_order":0,"user_id":")" + user_id() + R"("})"));
  const Directory b = add(root(), "b");
  EXPECT_EQ(a.parent_id, root());
  // Both lookups pass ids in upper case and still find the rows, whose ids are in lower case. The
  // vector comparison also fixes the order, a before b, though both have sort_order 0.
  EXPECT_EQ(client->fetch_directories({.parent_id = upper_case(root())}).value(), (std::vector<Directory>{a, b}));
  EXPECT_EQ(client->fetch_directory({.directory_id = upper_case(a.id)}).value(), a);
  (void)sent();

  const std::string id = a.id;
  // Pairs each change with the exact bytes of its body, which holds the one changed column and
  // nothing else. The accented letter must go out as itself and not as a JSON escape. Its row uses
  // an ordinary string literal because a raw one would keep the backslash sequence as typed.
  const struct {
    std::function<Result<void>()> change;
    std::string body;
  } changes[] = {
      {[&] { return client->move_directory({.directory_id = upper_case(id), .parent_id = b.id}); },
       R"({"parent_id":")" + b.id + R"("})"},
      {[&] { return client->rename_directory({.directory_id = id, .name = "a\u00e9"}); }, "{\"name\":\"a\u00e9\"}"},
      {[&] { return client->reorder_directory({.directory_id = id, .sort_order = -3}); }, R"({"sort_order":-3})"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(c.change());
    EXPECT_EQ(last_raw_body(), c.body);
    // One PATCH per change, filtered by the lower-case id even where the call was given upper
    // case. No GET comes first to see whether the row exists.
    EXPECT_EQ(sent(), std::vector<std::string>{"PATCH directories?id=eq." + id});
  }
  const Directory changed = client->fetch_directory({.directory_id = id}).value();
  // Comparing the whole record shows that the three changes add up and that created_at stayed as
  // it was. The updated_at value is copied from the record under test, so it is not checked.
  EXPECT_EQ(changed, (Directory{.id = id,
                                .parent_id = b.id,
                                .name = "a\u00e9",
                                .created_at = a.created_at,
                                .updated_at = changed.updated_at,  // the backend's
                                .sort_order = -3}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET directories?id=eq." + id + "&deleted_at=is.null"}));
  EXPECT_EQ(client->fetch_directories({.parent_id = b.id}).value().size(), 1u);
  EXPECT_EQ(sent(), (std::vector<std::string>{"GET directories?parent_id=eq." + b.id + "&deleted_at=is.null"}));
  // Changes of an id that names no row succeed.
  ASSERT_TRUE(client->rename_directory({.directory_id = security::generate_uuid_v7(), .name = "x"}));
}

TEST_F(CloudDirectories, MissingAndRefusedDirectoriesSayWhichOneAsTheCallerWroteIt) {
  const Directory gone = add(root(), "gone");
  ASSERT_TRUE(client->soft_delete_directory_cascade(gone.id));
  // A tombstoned directory and an id that never had a row give the same answer. Upper case shows
  // that the message quotes the caller's argument and not the lower-case form used in the filter.
  for (const std::string& id : {upper_case(gone.id), upper_case(security::generate_uuid_v7())}) {
    EXPECT_EQ(client->fetch_directory({.directory_id = id}).error().display(), "not found: directory " + id);
  }
  // Listing below a tombstoned directory gives an empty list, not an error; only fetching the
  // directory itself reports it as missing.
  EXPECT_TRUE(client->fetch_directories({.parent_id = gone.id}).value().empty());
  EXPECT_TRUE(client->fetch_directories({.parent_id = root()}).value().empty());

  test::LogCapture log;
  const std::string upper = upper_case(root());
  answer_next("GET", "directories", 500);
  EXPECT_EQ(client->fetch_directory({.directory_id = upper}).error().display(), "supabase: Failed to fetch directory");
  answer_next("PATCH", "directories", 403);
  // The parent id "p" is no UUID, yet the call gets as far as the queued 403: its form is not
  // checked before sending.
  EXPECT_EQ(client->move_directory({.directory_id = upper, .parent_id = "p"}).error().display(),
            "supabase: Failed to move directory");
  // A success status alone is not enough for an add: the client needs the new row back, so an
  // empty list becomes an error.
  answer_next("POST", "directories", 201, "[]");
  EXPECT_EQ(client->add_directory({.parent_id = upper, .name = "x"}).error().display(),
            "supabase: no directory returned");
  // Three calls failed but two lines are expected, because the empty answer to the POST is
  // reported without being logged. The status code appears in the log and not in the caller's
  // message.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "error Failed to fetch directory error_type=fetch_directory_failed status_code=500 "
                             "Internal Server Error directory_id=" +
                                 upper,
                             "error Failed to move directory error_type=move_directory_failed status_code=403 "
                             "Forbidden directory_id=" +
                                 upper}));
  // Both deletions check the form of the id they are given, just like the single-directory calls.
  // The kind is compared, which leaves the wording free.
  for (const auto& error :
       {client->fetch_directory({.directory_id = "x"}).error(), client->remove_directory({.directory_id = "x"}).error(),
        client->delete_directory_for_good("x").error(),
        client->soft_delete_directory_cascade("x").error()}) {
    EXPECT_EQ(error.kind(), ErrorKind::Validation);
  }
}

TEST_F(CloudDirectories, ADirectoryAddedUnderItsOwnIdIsAddedOnce) {
  const std::string id = security::generate_uuid_v7();
  auto added = client->add_directory_with_id({.directory_id = id, .parent_id = root(), .name = "a", .sort_order = 4});
  ASSERT_TRUE(added) << added.error().display();
  EXPECT_EQ(added->id, id);
  EXPECT_EQ(last_body(), nlohmann::json::parse(R"({"id":")" + id + R"(","parent_id":")" + root() +
                                               R"(","name":"a","sort_order":4,"user_id":")" + user_id() + R"("})"));
  test::LogCapture log;
  // The same id under another name shows that this is a plain insert and not an upsert: the server
  // answers 409, and the last fetch must still find the name "a".
  auto again = client->add_directory_with_id({.directory_id = id, .parent_id = root(), .name = "b"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "supabase: Failed to add directory with ID: HTTP 409");
  EXPECT_EQ(log.lines_starting("error Failed to add directory with ID error_type=add_directory_with_id_failed").size(),
            1u);
  EXPECT_EQ(client->fetch_directory({.directory_id = id}).value().name, "a");
}

TEST_F(CloudDirectories, RemovalDeletesNotesOnTheWayDownAndDirectoriesDeepestFirst) {
  const Tree tree = three_levels();
  ASSERT_TRUE(client->delete_directory_for_good(upper_case(tree.a.id)));
  const std::string& a = tree.a.id;
  const std::string& b = tree.b.id;
  const std::string& c = tree.c.id;
  // At each directory the notes are deleted, the live children are listed and the walk goes down;
  // the directory's own row is deleted on the way back. For a, b, c this gives three pairs going
  // down, then c, b, a. The notes filter has no deleted_at condition, so tombstoned notes go too.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "DELETE notes?directory_id=eq." + a,
                        "GET directories?parent_id=eq." + a + "&deleted_at=is.null",
                        "DELETE notes?directory_id=eq." + b,
                        "GET directories?parent_id=eq." + b + "&deleted_at=is.null",
                        "DELETE notes?directory_id=eq." + c,
                        "GET directories?parent_id=eq." + c + "&deleted_at=is.null",
                        "DELETE directories?id=eq." + c,
                        "DELETE directories?id=eq." + b,
                        "DELETE directories?id=eq." + a,
                    }));
  EXPECT_TRUE(emulator.rows("notes").empty());
  EXPECT_EQ(emulator.rows("directories").size(), 1u);  // the root
}

TEST_F(CloudDirectories, ARefusalDeepDownKeepsTheDirectoriesAboveIt) {
  const Tree tree = three_levels();
  test::LogCapture log;
  answer_next("DELETE", "directories", 500);  // the first one: the grandchild's
  auto removed = client->delete_directory_for_good(tree.a.id);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().display(), "supabase: Failed to remove directory");
  // The log names the directory whose delete was refused, c, and not a, which the caller asked to
  // remove.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error Failed to remove directory error_type=remove_directory_failed "
                                                  "status_code=500 Internal Server Error directory_id=" +
                                                  tree.c.id});
  // The row of c stays because its delete was refused, and b and a stay because the failure
  // returns before their deletes are sent. No directory ends up without its parent.
  for (const auto* directory : {&tree.a, &tree.b, &tree.c}) EXPECT_TRUE(has_row("directories", directory->id));
  EXPECT_TRUE(emulator.rows("notes").empty());  // deleted on the way down, and gone
}

TEST_F(CloudDirectories, RemovalGoesOnWhenTheNotesCannotBeDeleted) {
  const Tree tree = three_levels();
  cut_every("DELETE", "notes");
  test::LogCapture log;
  ASSERT_TRUE(client->delete_directory_for_good(tree.c.id));
  // A failure to delete notes is only a warning, so the directory still goes while its note row
  // remains.
  EXPECT_FALSE(has_row("directories", tree.c.id));
  EXPECT_TRUE(has_row("notes", tree.in_c.id));
  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    if (line.starts_with("warning Failed to delete notes")) warnings.push_back(line);
  }
  // Must be fatal, since warnings[0] is read next.
  ASSERT_EQ(warnings.size(), 1u);
  // Only the text up to "error=" is compared; what follows comes from the failed request and is
  // left open.
  EXPECT_TRUE(
      warnings[0].starts_with("warning Failed to delete notes during directory removal "
                              "error_type=remove_directory_notes_cleanup_failed directory_id=" +
                              tree.c.id + " error="))
      << warnings[0];
}

TEST_F(CloudDirectories, TheCascadeStampsEachLevelAfterCleaningTheLinksOfItsLiveNotes) {
  const Tree tree = three_levels();
  // Gives b a note that is already tombstoned, to show that the cascade leaves its links alone but
  // still stamps it again.
  ASSERT_TRUE(client->remove_note({.note_id = tree.in_b.id}));  // a tombstone already
  emulator.seed("note_tags",
                nlohmann::json::array(
                    {{{"note_id", tree.in_a.id}, {"tag_id", security::generate_uuid_v7()}, {"user_id", user_id()}}}));
  emulator.journal().clear();
  // Moves the clock off the time of the setup. Without this the new stamp on the note in b would
  // equal the one from remove_note() and prove nothing.
  clock.advance(std::chrono::milliseconds(5));
  ASSERT_TRUE(client->soft_delete_directory_cascade(upper_case(tree.a.id)));

  const std::string& a = tree.a.id;
  const std::string& b = tree.b.id;
  const std::string& c = tree.c.id;
  // The four link deletes expected for each live note, in the order they are sent.
  auto links_of = [](const std::string& note) {
    return std::vector<std::string>{"DELETE note_tags?note_id=eq." + note, "DELETE note_workspaces?note_id=eq." + note,
                                    "DELETE device_note_mappings?note_id=eq." + note,
                                    "DELETE shared_workspace_notes?note_id=eq." + note};
  };
  // Twenty requests in all: seven each for a and c (one id list, four link deletes, one stamp of
  // the notes, one child listing), three for b, whose id list is empty, and three stamps of the
  // directories.
  std::vector<std::string> expected{"GET notes?directory_id=eq." + a + "&deleted_at=is.null&select=id"};
  for (auto& line : links_of(tree.in_a.id)) expected.push_back(line);
  expected.push_back("PATCH notes?directory_id=eq." + a);
  expected.push_back("GET directories?parent_id=eq." + a + "&deleted_at=is.null");
  expected.push_back("GET notes?directory_id=eq." + b + "&deleted_at=is.null&select=id");
  expected.push_back("PATCH notes?directory_id=eq." + b);  // its one note was removed before
  expected.push_back("GET directories?parent_id=eq." + b + "&deleted_at=is.null");
  expected.push_back("GET notes?directory_id=eq." + c + "&deleted_at=is.null&select=id");
  for (auto& line : links_of(tree.in_c.id)) expected.push_back(line);
  expected.push_back("PATCH notes?directory_id=eq." + c);
  expected.push_back("GET directories?parent_id=eq." + c + "&deleted_at=is.null");
  // Directories are stamped on the way back up, deepest first, so a parent is still live until all
  // below it has been dealt with.
  expected.push_back("PATCH directories?id=eq." + c);
  expected.push_back("PATCH directories?id=eq." + b);
  expected.push_back("PATCH directories?id=eq." + a);
  EXPECT_EQ(sent(), expected);

  // Every row stays, stamped with one time; the note removed before gets it too.
  EXPECT_TRUE(emulator.rows("note_tags").empty());
  // The clock started at midnight and was advanced by 5 ms, hence .005. The note in b carried .000
  // until the cascade stamped it again.
  const std::string time = "2026-01-01T00:00:00.005+00:00";
  for (const auto& [table, id] : std::vector<std::pair<std::string, std::string>>{{"directories", a},
                                                                                  {"directories", b},
                                                                                  {"directories", c},
                                                                                  {"notes", tree.in_a.id},
                                                                                  {"notes", tree.in_b.id},
                                                                                  {"notes", tree.in_c.id}}) {
    SCOPED_TRACE(id);
    // Fatal, so that value() on the next line is not reached for a row that is missing.
    ASSERT_TRUE(tombstoned(table, id));
    EXPECT_EQ(row_of(table, id).value()["deleted_at"], time);
  }
  EXPECT_TRUE(client->fetch_directories({.parent_id = root()}).value().empty());
}

TEST_F(CloudDirectories, TheCascadeCleansWhatItCanRead) {
  const Tree tree = three_levels();
  test::LogCapture log;
  // A refused id list skips the links, silently.
  answer_next("GET", "notes", 403);
  ASSERT_TRUE(client->soft_delete_directory_cascade(tree.c.id));
  // The stamping PATCH follows the refused GET directly, with none of the four link deletes
  // between them.
  EXPECT_EQ(sent(),
            (std::vector<std::string>{"GET notes?directory_id=eq." + tree.c.id + "&deleted_at=is.null&select=id",
                                      "PATCH notes?directory_id=eq." + tree.c.id,
                                      "GET directories?parent_id=eq." + tree.c.id + "&deleted_at=is.null",
                                      "PATCH directories?id=eq." + tree.c.id}));
  EXPECT_TRUE(tombstoned("notes", tree.in_c.id));
  EXPECT_TRUE(log.lines().empty());

  // An id that is no UUID: one warning, and the other notes are cleaned.
  answer_next("GET", "notes", 200, R"([{"id":"bad-id"},{"id":")" + tree.in_b.id + R"("}])");
  // The directory c was tombstoned just before, so b has no live child and the walk stays on this
  // one level.
  ASSERT_TRUE(client->soft_delete_directory_cascade(tree.b.id));
  // Kept in a variable because reading it starts the record afresh, and begin and end must belong
  // to one vector. Four deletes means one readable id times four link tables; "bad-id" adds none.
  const auto lines = sent();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("DELETE "); }), 4);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(
      "warning Failed to encode note ID for junction cleanup note_id=bad-id error=validation error: "))
      << log.lines()[0];
}

TEST_F(CloudDirectories, TheCascadeStopsWhereTheNotesCannotBeStamped) {
  const Tree tree = three_levels();
  const std::string upper = upper_case(tree.a.id);
  test::LogCapture log;
  // Unlike a failed link cleanup, a refused stamp of the notes ends the cascade, and the error
  // carries the id as the caller wrote it.
  answer_next("PATCH", "notes", 409);
  EXPECT_EQ(client->soft_delete_directory_cascade(upper).error().display(),
            "supabase: Failed to soft-delete child notes in directory " + upper + ": 409 Conflict");
  EXPECT_EQ(log.lines().back(),
            "error Failed to soft-delete child notes error_type=soft_delete_child_notes_failed "
            "status_code=409 Conflict directory_id=" +
                upper);
  // Here the id list gets no answer at all, and that stops the cascade. A list refused with a
  // status, such as 403, only makes it skip the links.
  cut_every("GET", "notes");
  auto unread = client->soft_delete_directory_cascade(upper);
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().display().starts_with("supabase: Failed to fetch child note IDs in directory " + upper +
                                                   ": http: "))
      << unread.error().display();
  // Both attempts stopped at the first directory before any stamp was stored, so the directory and
  // its note are still live.
  EXPECT_FALSE(tombstoned("directories", tree.a.id));
  EXPECT_FALSE(tombstoned("notes", tree.in_a.id));
}

TEST_F(CloudDirectories, TheSubtreeListsEachDirectoryBeforeThoseBelowItAndOnlyLiveOnes) {
  const Tree tree = three_levels();
  const Directory d = add(tree.a.id, "d");
  const Directory gone = add(root(), "gone");
  ASSERT_TRUE(client->soft_delete_directory_cascade(gone.id));
  // The adds and the cascade on "gone" sent listings of their own, which would spoil the count
  // below.
  emulator.journal().clear();

  // The walk is depth first: c, two levels below a, comes before d, which is a direct child of a.
  // Level by level would give a, b, d, c. The starting directory is not in its own list.
  EXPECT_EQ(client->fetch_directory_subtree(root()).value(), (std::vector<Directory>{tree.a, tree.b, tree.c, d}));
  // One listing per directory entered, the tombstoned one not among them.
  EXPECT_EQ(requests_to("GET", "directories").size(), 5u);
  EXPECT_EQ(client->fetch_directory_subtree(tree.c.id).value(), std::vector<Directory>{});

  ASSERT_TRUE(client->move_directory({.directory_id = tree.a.id, .parent_id = tree.c.id}));
  // From b the walk goes to c, then a, and then meets b again, so b is the id in the error.
  EXPECT_EQ(client->fetch_directory_subtree(tree.b.id).error().display(),
            "supabase: directory cycle detected at " + tree.b.id);
  EXPECT_EQ(client->fetch_directory_subtree("not-an-id").error().kind(), ErrorKind::Validation);
}

TEST_F(CloudDirectories, ACycleEndsBothDeletionsInsteadOfRunningOn) {
  const Tree tree = three_levels();
  // a under its own grandchild: a, b and c now only reach each other.
  ASSERT_TRUE(client->move_directory({.directory_id = tree.a.id, .parent_id = tree.c.id}));
  const std::string cycle = "supabase: directory cycle detected at " + tree.a.id;
  // The walk goes a, b, c and back to a. Directory rows are deleted only on the way back up, which
  // is never reached, so all three must remain.
  EXPECT_EQ(client->delete_directory_for_good(tree.a.id).error().display(), cycle);
  for (const auto* directory : {&tree.a, &tree.b, &tree.c}) EXPECT_TRUE(has_row("directories", directory->id));

  // The same ring entered at b names b. The stamps on directories also wait for the way back, so
  // none has been set.
  EXPECT_EQ(client->soft_delete_directory_cascade(tree.b.id).error().display(),
            "supabase: directory cycle detected at " + tree.b.id);
  for (const auto* directory : {&tree.a, &tree.b, &tree.c}) EXPECT_FALSE(tombstoned("directories", directory->id));
}

}  // namespace
}  // namespace mw::supabase
