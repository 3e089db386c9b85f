/*
 * Runs the note operations of the local back end through the CoreBackend interface, on the
 * in-memory and the single-file storage. A test acts through backend() and then looks behind it,
 * with SQL counts, the store's own functions or the files on disk, so a wrong row cannot hide
 * behind a matching wrong answer. The fixtures build on one another: the base opens the database,
 * one child fills the linked tables for removal, another ages and rereads rows to show what a
 * change touched. The sync flag tests are split by storage, because the flag is kept in the note's
 * file and the in-memory storage has none.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/versions.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::read_file;

// Both ids are well formed, so a call given one passes the UUID check and gets as far as the rows.
// No test creates a directory with this id.
constexpr const char* kUnknownDirectory = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
// Written in lower case, the form in which ids are stored, so a returned id can be compared with
// it directly.
constexpr const char* kFreeId = "0190a1b2-c3d4-7e5f-8a9b-00000000abcd";

// Counts pieces, not bytes: a three-byte character repeated 256 times gives 768 bytes but 256
// characters.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One back end per test, on the storage the parameter names.
class LocalBackendNotes : public ::testing::TestWithParam<Storage::Kind> {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may dereference local_
  // without checking it.
  void SetUp() override {
    auto db = GetParam() == Storage::Kind::Memory ? Db::memory() : Db::single_file((dir_ / "data.redb").string());
    ASSERT_TRUE(db) << db.error();
    local_ = std::make_unique<LocalBackend>(std::move(*db));
  }

  CoreBackend& backend() { return *local_; }
  // The way behind the interface, for preparing rows and checking them without the operation under
  // test.
  Db& db() { return local_->db(); }
  bool in_memory() const { return GetParam() == Storage::Kind::Memory; }

  // Expects a query whose first cell is an integer. A failed query yields -1, which no real count
  // can equal, so the caller's comparison fails as well. EXPECT is used because ASSERT cannot
  // return from a function that has a value to return.
  std::int64_t count(const std::string& sql) {
    auto result = db().storage().execute_sql(sql);
    EXPECT_TRUE(result) << result.error();
    return result ? result->rows()->rows.at(0).at(0).integer : -1;
  }
  std::int64_t note_rows() { return count("SELECT count(*) FROM Note"); }

  // An empty directory stands for the root. On failure the test is marked as failed but goes on
  // with a blank Note, so later checks may fail too.
  Note add(const std::string& name, const std::string& directory = "") {
    auto note = backend().add_note({.directory_id = directory.empty() ? backend().root_id() : directory, .name = name});
    EXPECT_TRUE(note) << note.error();
    return note ? *note : Note{};
  }

  // Declared before local_ so that it is destroyed after it: the database file is closed before
  // its folder goes.
  test::TempDir dir_;
  std::unique_ptr<LocalBackend> local_;
};

// The lambda turns the parameter into the last part of the test name, so a failure shows which
// storage it happened on.
INSTANTIATE_TEST_SUITE_P(LocalBackendNotesOn, LocalBackendNotes,
                         ::testing::Values(Storage::Kind::Memory, Storage::Kind::SingleFile), [](const auto& info) {
                           return info.param == Storage::Kind::Memory ? "Memory" : "SingleFile";
                         });

// ---- creation and listing ----------------------------------------------------

TEST_P(LocalBackendNotes, AddNoteStartsWithTheDefaults) {
  const Note note = add("a");
  EXPECT_EQ(note.id.size(), 36u);
  // Index 14 is the first digit of the third group (8 digits, a hyphen, 4 digits, a hyphen), where
  // a UUID carries its version.
  EXPECT_EQ(note.id[14], '7');  // time-ordered
  // Parsing the id and printing it again must give the same text, which shows that new ids are
  // already in canonical form.
  EXPECT_EQ(note.id, security::validate_uuid(note.id).value_or(Uuid{}).text());
  EXPECT_EQ(note.directory_id, backend().root_id());
  EXPECT_EQ(note.name, "a");
  EXPECT_EQ(note.version_number, 1);
  EXPECT_EQ(note.origin, NoteOrigin::Created);
  EXPECT_EQ(note.sort_order, 0);
  EXPECT_FALSE(note.is_pinned);
  EXPECT_FALSE(note.is_encrypted);
  EXPECT_FALSE(note.alias);
  EXPECT_FALSE(note.last_device_id);
  EXPECT_FALSE(note.created_at.empty());
  // Reads the column itself: the enum is stored as this text, and existing rows depend on the
  // spelling.
  EXPECT_EQ(count("SELECT count(*) FROM Note WHERE origin = 'created'"), 1);
}

// The limit is 255 characters, not bytes, so 255 three-byte characters pass and 256 fail. Tab and
// newline are let through while other control characters are refused. A name of blanks counts as
// empty, yet blanks around a real name are kept.
TEST_P(LocalBackendNotes, NameLimitsCountCharacters) {
  struct Case {
    std::string name;
    std::string refusal;  // empty: accepted
  };
  const std::string too_long = "note name exceeds maximum length of 255 characters (got ";
  // The name with the null byte needs its explicit length, because a string built from the bare
  // literal would end at the null and arrive as "a". The last case breaks two rules at once and so
  // fixes which of them is reported.
  const std::vector<Case> cases = {
      {repeat("x", 255), ""},
      {repeat("\xE2\x82\xAC", 255), ""},  // 765 bytes
      {repeat("\xE2\x82\xAC", 100), ""},  // 300 bytes
      {" padded ", ""},
      {"tab\tand\nline", ""},
      {repeat("x", 256), too_long + "256)"},
      {repeat("x", 300), too_long + "300)"},
      {repeat("\xE2\x82\xAC", 256), too_long + "256)"},
      {"   ", "note name cannot be empty"},
      {"", "note name cannot be empty"},
      {"a\x01z", "note name contains invalid control characters"},
      {"a\x7Fz", "note name contains invalid control characters"},
      {std::string("a\0z", 3), "note name contains null byte"},
      {repeat("x", 256) + "\x01", too_long + "257)"},  // length before control characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, since the accepted names before it have added rows.
    const std::int64_t before = note_rows();
    auto note = backend().add_note({.directory_id = backend().root_id(), .name = c.name});
    if (c.refusal.empty()) {
      ASSERT_TRUE(note) << note.error();
      EXPECT_EQ(note->name, c.name);  // stored untrimmed
      continue;
    }
    ASSERT_FALSE(note);
    EXPECT_EQ(note.error().display(), "validation error: " + c.refusal);
    EXPECT_EQ(note_rows(), before);
  }
}

// Each call has one malformed id, and the message quotes that id. The row count at the end shows
// that none of the refused additions was stored.
TEST_P(LocalBackendNotes, MalformedIdsAreRefusedBeforeAnyStatement) {
  const std::string message =
      "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', got 'nope'";
  auto added = backend().add_note({.directory_id = "nope", .name = "n"});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().display(), message);
  auto with_id = backend().add_note_with_id({.note_id = "nope", .directory_id = backend().root_id(), .name = "n"});
  ASSERT_FALSE(with_id);
  EXPECT_EQ(with_id.error().display(), message);
  // The note id is valid this time, so the refusal can come only from the directory id.
  auto in_directory = backend().add_note_with_id({.note_id = kFreeId, .directory_id = "nope", .name = "n"});
  ASSERT_FALSE(in_directory);
  EXPECT_EQ(in_directory.error().display(), message);
  auto listed = backend().fetch_notes({.directory_id = "nope"});
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().display(), message);
  EXPECT_EQ(note_rows(), 0);
}

// A note may name a directory that has no row. Adding and listing treat the id as a plain value,
// so a caller that needs the directory to exist has to check that itself.
TEST_P(LocalBackendNotes, DirectoryIsNotLookedUp) {
  const Note note = add("orphan", kUnknownDirectory);
  EXPECT_EQ(note.directory_id, kUnknownDirectory);
  auto listed = backend().fetch_notes({.directory_id = kUnknownDirectory});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front(), note);
}

TEST_P(LocalBackendNotes, FetchNotesListsOnlyDirectChildren) {
  auto sub = backend().add_directory({.parent_id = backend().root_id(), .name = "sub"});
  ASSERT_TRUE(sub) << sub.error();
  const Note first = add("one");
  const Note second = add("two");
  add("deeper", sub->id);

  auto listed = backend().fetch_notes({.directory_id = backend().root_id()});
  ASSERT_TRUE(listed) << listed.error();
  // Collected into a set because the order of the list is not part of what is checked here.
  std::set<std::string> ids;
  for (const Note& note : *listed) ids.insert(note.id);
  EXPECT_EQ(ids, (std::set<std::string>{first.id, second.id}));

  // An unknown directory gives an empty list, not an error, just like a directory without notes.
  auto empty = backend().fetch_notes({.directory_id = kUnknownDirectory});
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

// Adding a note makes a row and no file. In memory its content then reads as an empty string; on
// the single-file storage there is no file to read, so the same call fails with NotFound.
TEST_P(LocalBackendNotes, NewNotesHaveNoFile) {
  const fs::path before = dir_.path();
  std::set<fs::path> files_before;
  for (const auto& entry : fs::recursive_directory_iterator(before)) files_before.insert(entry.path());

  const Note made = add("fresh");
  auto given = backend().add_note_with_id({.note_id = kFreeId, .directory_id = backend().root_id(), .name = "given"});
  ASSERT_TRUE(given) << given.error();

  auto made_text = backend().fetch_note_content({.note_id = made.id});
  auto given_text = backend().fetch_note_content({.note_id = given->id});
  if (in_memory()) {
    ASSERT_TRUE(made_text) << made_text.error();
    EXPECT_EQ(*made_text, "");
    ASSERT_TRUE(given_text) << given_text.error();
    EXPECT_EQ(*given_text, "");
    return;
  }
  ASSERT_FALSE(made_text);
  EXPECT_EQ(made_text.error().kind(), ErrorKind::NotFound);
  ASSERT_FALSE(given_text);
  std::set<fs::path> files_after;
  for (const auto& entry : fs::recursive_directory_iterator(before)) {
    // Skips names that begin with data.redb, since the database may add or drop files of its own
    // beside the main one. rfind with position 0 tests for a prefix.
    if (entry.path().filename().string().rfind("data.redb", 0) != 0) files_after.insert(entry.path());
  }
  // Asks for no new paths rather than for equal sets: files_before holds the database file, which
  // files_after leaves out.
  for (const fs::path& path : files_after) EXPECT_TRUE(files_before.count(path)) << path;
}

// Origin and sort order are stored as given, down to a negative order and up to the largest 64-bit
// value.
TEST_P(LocalBackendNotes, AddNoteWithIdKeepsOriginAndSortOrder) {
  auto note = backend().add_note_with_id({.note_id = kFreeId,
                                          .directory_id = backend().root_id(),
                                          .name = "config",
                                          .origin = NoteOrigin::TomlConfig,
                                          .sort_order = -5});
  ASSERT_TRUE(note) << note.error();
  EXPECT_EQ(note->id, kFreeId);
  EXPECT_EQ(note->origin, NoteOrigin::TomlConfig);
  EXPECT_EQ(note->sort_order, -5);
  EXPECT_EQ(count("SELECT count(*) FROM Note WHERE origin = 'toml_config' AND sort_order = -5"), 1);

  // The id is given in upper case and must come back in lower case, or a later lookup by the
  // stored form would miss the note.
  auto discovered = backend().add_note_with_id({.note_id = "0190A1B2-C3D4-7E5F-8A9B-0000000000FF",
                                                .directory_id = backend().root_id(),
                                                .name = "found",
                                                .origin = NoteOrigin::Discovered,
                                                .sort_order = INT64_MAX});
  ASSERT_TRUE(discovered) << discovered.error();
  EXPECT_EQ(discovered->id, "0190a1b2-c3d4-7e5f-8a9b-0000000000ff");  // stored canonical
  EXPECT_EQ(discovered->origin, NoteOrigin::Discovered);
  EXPECT_EQ(discovered->sort_order, INT64_MAX);
}

TEST_P(LocalBackendNotes, AddNoteWithIdRefusesATakenId) {
  const Note existing = add("first");
  // toupper is defined only for values of unsigned char and EOF, hence the cast before the call.
  const std::string upper = [&] {
    std::string text = existing.id;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  // The second pass spells the taken id in upper case, so the id must be normalised before the
  // check for duplicates. The message still quotes the id as the caller wrote it.
  for (const std::string& id : {existing.id, upper}) {
    auto again = backend().add_note_with_id(
        {.note_id = id, .directory_id = kUnknownDirectory, .name = "second", .sort_order = 3});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(again.error().display(), "file already exists: note with id " + id + " already exists");
  }
  // The refused calls carried another directory, name and sort order, so an overwrite would show
  // as a difference from the first note.
  auto listed = backend().fetch_notes({.directory_id = backend().root_id()});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front(), existing);
}

// ---- removal -------------------------------------------------------------------

constexpr std::array<const char*, 5> kLinkedTables = {"NoteVersion", "NoteTag", "NoteWorkspace", "Conflict",
                                                      "DeviceNoteMapping"};

// Fills and counts the tables that refer to a note. link_everything has to put at least one row in
// each of kLinkedTables: the tests read zero rows after a removal as proof, and a table left empty
// from the start would prove nothing. A table added to the list needs its insert here too.
class LocalBackendNotesRemoval : public LocalBackendNotes {
 protected:
  // Rows for `note` in every linked table: snapshots (with files on the
  // single-file storage), two tags, a workspace, a conflict and a path.
  void link_everything(const Note& note, const fs::path& file) {
    // The id is pasted into the statements as a quoted literal, which works because UUID text
    // contains no quote. An ASSERT that fails in this helper ends the helper but not the test that
    // called it.
    const std::string id = "'" + note.id + "'";
    // The rows are inserted by hand here: the version rows get no content and the path row names a
    // made-up device and file. The note's text is an entry in a map keyed by the note id.
    if (in_memory()) {
      ASSERT_TRUE(db().storage().execute_sql("INSERT INTO NoteVersion (note_id, version_number) VALUES (" + id +
                                             ", 1), (" + id + ", 2), (" + id + ", 3)"));
      ASSERT_TRUE(
          db().storage().execute_sql("INSERT INTO DeviceNoteMapping (device_id, note_id, local_path) VALUES "
                                     "('0190a1b2-c3d4-7e5f-8a9b-0000000000d1', " +
                                     id + ", '/nowhere.md')"));
      db().memory_contents()[note.id] = "memory text";
    } else {
      // Goes through the store so that real snapshot files are written as well. They hold "text 1"
      // to "text 3", and AFailedDeleteRemovesNothing reads the third one back.
      for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(create_note_version(db(), {.note_id = note.id, .content = "text " + std::to_string(n)}));
      test::write_file(file, "the note's own text");
      ASSERT_TRUE(set_note_path(
          db(), {.device_id = *db().current_device_id(), .note_id = note.id, .local_path = file.string()}));
    }
    ASSERT_TRUE(db().storage().execute_sql("INSERT INTO NoteTag (note_id, tag_id) VALUES (" + id +
                                           ", '0190a1b2-c3d4-7e5f-8a9b-0000000000a1'), (" + id +
                                           ", '0190a1b2-c3d4-7e5f-8a9b-0000000000a2')"));
    ASSERT_TRUE(db().storage().execute_sql("INSERT INTO NoteWorkspace (note_id, workspace_id) VALUES (" + id +
                                           ", '0190a1b2-c3d4-7e5f-8a9b-0000000000b1')"));
    ASSERT_TRUE(db().storage().execute_sql(
        "INSERT INTO Conflict (note_id, base_version, local_version, remote_version) VALUES (" + id + ", 1, 2, 3)"));
  }

  // The Note table holds the id in its own column id; the linked tables refer to it as note_id.
  std::int64_t rows_of(const char* table, const std::string& note_id) {
    const std::string column = std::string(table) == "Note" ? "id" : "note_id";
    return count("SELECT count(*) FROM " + std::string(table) + " WHERE " + column + " = '" + note_id + "'");
  }

  // May come back empty, so the tests dereference it only after ruling out the in-memory storage.
  std::optional<fs::path> versions_dir(const std::string& note_id) { return db().versions_dir(note_id); }
};

// Parameters are not inherited with the fixture: a derived suite needs its own instantiation, or
// its tests would not run.
INSTANTIATE_TEST_SUITE_P(LocalBackendNotesOn, LocalBackendNotesRemoval,
                         ::testing::Values(Storage::Kind::Memory, Storage::Kind::SingleFile), [](const auto& info) {
                           return info.param == Storage::Kind::Memory ? "Memory" : "SingleFile";
                         });

TEST_P(LocalBackendNotesRemoval, RemovesEveryRowAndTheHistoryButNotTheFile) {
  // Whatever brought the note in, its markdown file is the user's and stays.
  const std::vector<NoteOrigin> origins = {NoteOrigin::Created, NoteOrigin::Discovered, NoteOrigin::TomlConfig};
  // Has rows in the same tables throughout, so a delete with too wide a condition would be caught
  // at the end.
  const Note bystander = add("bystander");
  link_everything(bystander, dir_ / "bystander.md");
  for (std::size_t i = 0; i < origins.size(); ++i) {
    SCOPED_TRACE(std::string(to_text(origins[i])));
    // The literal ends in eleven digits and the index adds the twelfth, giving ids that end in
    // 100, 101 and 102. This holds for one-digit indexes only; a longer one would make the id
    // malformed.
    const std::string id = "0190a1b2-c3d4-7e5f-8a9b-00000000010" + std::to_string(i);
    auto note = backend().add_note_with_id(
        {.note_id = id, .directory_id = backend().root_id(), .name = "n", .origin = origins[i]});
    ASSERT_TRUE(note) << note.error();
    const fs::path file = dir_ / ("note" + std::to_string(i) + ".md");
    link_everything(*note, file);
    if (!in_memory()) {
      // The folder must exist now, or its absence after the removal would say nothing.
      ASSERT_TRUE(fs::is_directory(*versions_dir(id)));
    }

    // Capture starts after the setup, so the text holds what is logged from the removal on.
    LogCapture log;
    ASSERT_TRUE(backend().remove_note({.note_id = id}));
    for (const char* table : kLinkedTables) EXPECT_EQ(rows_of(table, id), 0) << table;
    EXPECT_EQ(rows_of("Note", id), 0);
    EXPECT_FALSE(db().memory_contents().count(id));
    EXPECT_EQ(log.text().find("Failed to remove version history directory"), std::string::npos) << log.text();
    if (!in_memory()) {
      // The history folder belongs to the note and goes with it, whereas the mapped markdown file
      // must keep its exact text.
      EXPECT_FALSE(fs::exists(*versions_dir(id)));
      EXPECT_EQ(read_file(file), "the note's own text");
    }
  }
  // Nothing of another note is touched.
  for (const char* table : kLinkedTables) EXPECT_GT(rows_of(table, bystander.id), 0) << table;
  EXPECT_EQ(rows_of("Note", bystander.id), 1);
  if (!in_memory()) {
    EXPECT_TRUE(fs::is_directory(*versions_dir(bystander.id)));
  }
}

// A note that never had a snapshot has no history folder: its removal has
// nothing to take there and says nothing of it.
TEST_P(LocalBackendNotesRemoval, AMissingHistoryFolderIsNothingToRemove) {
  const Note note = add("plain");
  LogCapture log;
  ASSERT_TRUE(backend().remove_note({.note_id = note.id}));
  EXPECT_EQ(rows_of("Note", note.id), 0);
  EXPECT_EQ(log.text().find("Failed to remove version history directory"), std::string::npos) << log.text();
  if (in_memory()) {
    EXPECT_FALSE(db().memory_contents().count(note.id));
  }
}

// Removing an id that has no note succeeds and deletes nothing. A malformed id is an error, and
// one that looks like a path gets the same answer as plain nonsense or an empty string.
TEST_P(LocalBackendNotesRemoval, UnknownAndMalformedIds) {
  const Note note = add("kept");
  ASSERT_TRUE(backend().remove_note({.note_id = kFreeId}));
  EXPECT_EQ(rows_of("Note", note.id), 1);

  for (const std::string bad : {"nope", "../../etc", ""}) {
    auto removed = backend().remove_note({.note_id = bad});
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().display(),
              "validation error: invalid UUID format: expected format like "
              "'550e8400-e29b-41d4-a716-446655440000', got '" +
                  bad + "'");
  }
  EXPECT_EQ(note_rows(), 1);
}

TEST_P(LocalBackendNotesRemoval, OtherSpellingOfTheIdRemovesTheSameNote) {
  const Note note = add("upper");
  link_everything(note, dir_ / "upper.md");
  std::string upper = note.id;
  // The rows and the history folder go by the lower-case id, so the removal must normalise its
  // argument first. Otherwise it would match nothing and still report success, as it does for an
  // unknown id.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(backend().remove_note({.note_id = upper}));
  for (const char* table : kLinkedTables) EXPECT_EQ(rows_of(table, note.id), 0) << table;
  EXPECT_EQ(rows_of("Note", note.id), 0);
  if (!in_memory()) {
    EXPECT_FALSE(fs::exists(*versions_dir(note.id)));
  }
}

// Makes the delete fail at a different table in each round. Whatever order the deletes run in,
// those done before the failure must be undone with it, so a removal is all or nothing.
TEST_P(LocalBackendNotesRemoval, AFailedDeleteRemovesNothing) {
  std::vector<const char*> tables(kLinkedTables.begin(), kLinkedTables.end());
  // The note's own row is blocked in the last round, when the linked rows may already have been
  // deleted.
  tables.push_back("Note");
  for (const char* table : tables) {
    SCOPED_TRACE(table);
    const Note note = add("blocked");
    link_everything(note, dir_ / "blocked.md");
    // The trigger aborts the first delete on that table. Its name is the same in each round, so it
    // has to be dropped before the next round can create it.
    ASSERT_TRUE(db().storage().execute_sql(std::string("CREATE TRIGGER block BEFORE DELETE ON ") + table +
                                           " BEGIN SELECT RAISE(ABORT, 'blocked by test'); END"));

    auto removed = backend().remove_note({.note_id = note.id});
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().display().find("blocked by test"), std::string::npos) << removed.error().display();
    for (const char* linked : kLinkedTables) EXPECT_GT(rows_of(linked, note.id), 0) << linked;
    EXPECT_EQ(rows_of("Note", note.id), 1);
    if (in_memory()) {
      EXPECT_EQ(db().memory_contents().at(note.id), "memory text");
    } else {
      // Reading a snapshot back shows that the history is intact too: its files may be taken only
      // once the rows are certain to go.
      auto snapshot = fetch_note_version(db(), {.note_id = note.id, .version_number = 3});
      ASSERT_TRUE(snapshot) << snapshot.error();
      EXPECT_EQ(snapshot->content, "text 3");
    }

    // Once the obstacle is gone the same call goes through.
    ASSERT_TRUE(db().storage().execute_sql("DROP TRIGGER block"));
    // The retry also clears the note away before the next round adds another of the same name.
    ASSERT_TRUE(backend().remove_note({.note_id = note.id}));
    EXPECT_EQ(rows_of("Note", note.id), 0);
  }
}

// ---- changes -----------------------------------------------------------------

class LocalBackendNotesChanges : public LocalBackendNotes {
 protected:
  // Puts updated_at far back, so that a change that sets it shows.
  void age(const Note& note) {
    // Written with SQL so that no operation stamps the row again. The nine zero decimals are
    // dropped on reading, which is why the tests compare with 2001-01-01T00:00:00Z.
    ASSERT_TRUE(db().storage().execute_sql(
        "UPDATE Note SET updated_at = '2001-01-01T00:00:00.000000000Z' WHERE id = '" + note.id + "'"));
  }
  // Reads the row through the store and not through the back end. A failed read marks the test as
  // failed and returns a blank Note.
  Note reread(const Note& note) {
    auto fresh = fetch_note(db(), test::uuid_of(note.id));
    EXPECT_TRUE(fresh) << fresh.error();
    return fresh ? *fresh : Note{};
  }
  // A file for `note` on this device (single-file storage only).
  fs::path give_file(const Note& note, std::string_view text) {
    // Named after the note id, so several notes in one test do not share a file.
    const fs::path file = dir_ / (note.id + ".md");
    test::write_file(file, text);
    // Without this mapping the note has no file as far as the store knows, and reading its content
    // fails with NotFound. The path is recorded for the current device.
    EXPECT_TRUE(
        set_note_path(db(), {.device_id = *db().current_device_id(), .note_id = note.id, .local_path = file.string()}));
    return file;
  }
};

INSTANTIATE_TEST_SUITE_P(LocalBackendNotesOn, LocalBackendNotesChanges,
                         ::testing::Values(Storage::Kind::Memory, Storage::Kind::SingleFile), [](const auto& info) {
                           return info.param == Storage::Kind::Memory ? "Memory" : "SingleFile";
                         });

// Runs the changes one after another on the same note, so a case starts from what the previous one
// left: clearing the alias proves something only because the case before it set one. Names need
// not be unique, and a move accepts a directory that does not exist.
TEST_P(LocalBackendNotesChanges, RowChangesSetTheirColumnAndTheTime) {
  auto sub = backend().add_directory({.parent_id = backend().root_id(), .name = "sub"});
  ASSERT_TRUE(sub) << sub.error();
  const Note note = add("before");
  const Note other = add("other");

  struct Case {
    std::string label;
    std::function<Result<void>()> change;
    std::function<void(const Note&)> check;
  };
  const std::vector<Case> cases = {
      {"rename keeps blanks", [&] { return backend().rename_note({.note_id = note.id, .name = "  after  "}); },
       [](const Note& n) { EXPECT_EQ(n.name, "  after  "); }},
      {"rename to a taken name", [&] { return backend().rename_note({.note_id = note.id, .name = "other"}); },
       [](const Note& n) { EXPECT_EQ(n.name, "other"); }},
      {"move", [&] { return backend().move_note({.note_id = note.id, .directory_id = sub->id}); },
       [&](const Note& n) { EXPECT_EQ(n.directory_id, sub->id); }},
      {"move nowhere", [&] { return backend().move_note({.note_id = note.id, .directory_id = kUnknownDirectory}); },
       [](const Note& n) { EXPECT_EQ(n.directory_id, kUnknownDirectory); }},
      {"reorder", [&] { return backend().reorder_note({.note_id = note.id, .sort_order = -1}); },
       [](const Note& n) { EXPECT_EQ(n.sort_order, -1); }},
      {"alias", [&] { return backend().update_note_alias({.note_id = note.id, .alias = "nick"}); },
       [](const Note& n) { EXPECT_EQ(n.alias, "nick"); }},
      {"alias cleared", [&] { return backend().update_note_alias({.note_id = note.id, .alias = std::nullopt}); },
       [](const Note& n) { EXPECT_FALSE(n.alias); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both notes are aged before each change. The changed note must then carry a new time, and the
    // other must keep the old one, which shows that the update was limited to one row.
    age(note);
    age(other);
    ASSERT_TRUE(c.change());
    const Note changed = reread(note);
    c.check(changed);
    EXPECT_NE(changed.updated_at, "2001-01-01T00:00:00Z");
    EXPECT_EQ(reread(other).updated_at, "2001-01-01T00:00:00Z");
  }
  ASSERT_TRUE(backend().reorder_note({.note_id = other.id, .sort_order = -1}));
  EXPECT_EQ(reread(other).sort_order, -1);  // duplicates are the reader's business
  EXPECT_EQ(reread(note).sort_order, -1);
}

// Each case breaks one rule, and the whole row is compared afterwards. An alias is held to the
// rules for names, and its refusals even say "note name".
TEST_P(LocalBackendNotesChanges, RefusalsChangeNothing) {
  const Note note = add("kept");
  const std::string uuid_message =
      "validation error: invalid UUID format: expected format like "
      "'550e8400-e29b-41d4-a716-446655440000', got 'bad'";
  struct Case {
    std::string label;
    std::function<Result<void>()> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"rename id", [&] { return backend().rename_note({.note_id = "bad", .name = "x"}); }, uuid_message},
      {"rename blank", [&] { return backend().rename_note({.note_id = note.id, .name = " \t "}); },
       "validation error: note name cannot be empty"},
      {"rename long", [&] { return backend().rename_note({.note_id = note.id, .name = repeat("y", 256)}); },
       "validation error: note name exceeds maximum length of 255 characters (got 256)"},
      {"move id", [&] { return backend().move_note({.note_id = "bad", .directory_id = backend().root_id()}); },
       uuid_message},
      {"move directory", [&] { return backend().move_note({.note_id = note.id, .directory_id = "bad"}); },
       uuid_message},
      {"reorder id", [&] { return backend().reorder_note({.note_id = "bad", .sort_order = 4}); }, uuid_message},
      {"alias id", [&] { return backend().update_note_alias({.note_id = "bad", .alias = "a"}); }, uuid_message},
      {"alias blank", [&] { return backend().update_note_alias({.note_id = note.id, .alias = "   "}); },
       "validation error: note name cannot be empty"},
      {"alias control", [&] { return backend().update_note_alias({.note_id = note.id, .alias = "a\x1b"}); },
       "validation error: note name contains invalid control characters"},
      {"pin id",
       [&]() -> Result<void> {
         // Toggling returns the new pin state, so its result is turned into one without a value to
         // fit the table.
         auto pinned = backend().toggle_note_pin({.note_id = "bad"});
         if (!pinned) return std::unexpected(std::move(pinned.error()));
         return {};
       },
       uuid_message},
      {"sync id", [&] { return backend().set_note_sync({.note_id = "bad", .sync = false}); }, uuid_message},
      {"content id", [&] { return backend().update_note_content({.note_id = "bad", .content = "x"}); }, uuid_message},
  };
  // Ageing once is enough: a refused call must not stamp the row, so the old time has to last
  // through all the cases.
  age(note);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = c.change();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), c.message);
    // The expected value is the note as it was added with only the aged time put in, so a change
    // to any compared field is caught.
    EXPECT_EQ(reread(note), [&] {
      Note unchanged = note;
      unchanged.updated_at = "2001-01-01T00:00:00Z";
      return unchanged;
    }());
  }
  auto sync = backend().get_note_sync({.note_id = "bad"});
  ASSERT_FALSE(sync);
  EXPECT_EQ(sync.error().display(), uuid_message);
}

// An update that matches no row counts as success, so a caller cannot learn from these four calls
// whether the note exists.
TEST_P(LocalBackendNotesChanges, UnknownNotesChangeNothingAndSucceed) {
  const Note note = add("kept");
  EXPECT_TRUE(backend().rename_note({.note_id = kFreeId, .name = "x"}));
  EXPECT_TRUE(backend().move_note({.note_id = kFreeId, .directory_id = kUnknownDirectory}));
  EXPECT_TRUE(backend().reorder_note({.note_id = kFreeId, .sort_order = 9}));
  EXPECT_TRUE(backend().update_note_alias({.note_id = kFreeId, .alias = "a"}));
  EXPECT_EQ(note_rows(), 1);
  // The comparison includes updated_at, so not even the time of the existing note may have moved.
  EXPECT_EQ(reread(note), note);

  // Toggling differs because it must report the new state: with no row there is no value to
  // convert, and the call fails.
  auto pinned = backend().toggle_note_pin({.note_id = kFreeId});
  ASSERT_FALSE(pinned);
  EXPECT_EQ(pinned.error().kind(), ErrorKind::RowConversion);
}

TEST_P(LocalBackendNotesChanges, TogglePinFlipsAndStamps) {
  const Note note = add("pin me");
  age(note);
  auto first = backend().toggle_note_pin({.note_id = note.id});
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(*first);
  EXPECT_TRUE(reread(note).is_pinned);
  EXPECT_NE(reread(note).updated_at, "2001-01-01T00:00:00Z");
  // Aged again because the first toggle has just set the time; without this the last check would
  // pass on that earlier stamp.
  age(note);
  auto second = backend().toggle_note_pin({.note_id = note.id});
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(*second);
  EXPECT_FALSE(reread(note).is_pinned);
  EXPECT_NE(reread(note).updated_at, "2001-01-01T00:00:00Z");
}

// The same call reaches the text on either storage, and it leaves the row's time alone. A null
// byte in the content is refused as a validation error.
TEST_P(LocalBackendNotesChanges, ContentWriteReachesTheNoteText) {
  const Note note = add("text");
  age(note);
  std::optional<fs::path> file;
  // On the single-file storage a new note has no file yet, so one is mapped before the write.
  if (!in_memory()) file = give_file(note, "old");
  ASSERT_TRUE(backend().update_note_content({.note_id = note.id, .content = "new text"}));
  auto text = backend().fetch_note_content({.note_id = note.id});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "new text");
  if (file) {
    EXPECT_EQ(read_file(*file), "new text");
  }
  EXPECT_EQ(reread(note).updated_at, "2001-01-01T00:00:00Z");  // the row is not the content

  auto refused = backend().update_note_content({.note_id = note.id, .content = std::string("a\0b", 3)});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
}

// Setting the status records a flag and a version in the row and stamps its time. It does not
// encrypt anything: the text in the file must stay as it was.
TEST_P(LocalBackendNotesChanges, EncryptionStatusIsKeptInTheRowOnly) {
  const Note note = add("sealed");
  age(note);
  std::optional<fs::path> file;
  if (!in_memory()) file = give_file(note, "sealed text");
  ASSERT_TRUE(
      backend().set_note_encryption_status({.note_id = note.id, .is_encrypted = true, .encryption_version = 1}));
  EXPECT_TRUE(reread(note).is_encrypted);
  EXPECT_EQ(reread(note).encryption_version, 1);
  EXPECT_NE(reread(note).updated_at, "2001-01-01T00:00:00Z");
  if (file) {
    EXPECT_EQ(read_file(*file), "sealed text");
  }

  // No version is given this time, and the stored one must be cleared rather than left at 1.
  ASSERT_TRUE(backend().set_note_encryption_status({.note_id = note.id, .is_encrypted = false}));
  EXPECT_FALSE(reread(note).is_encrypted);
  EXPECT_EQ(reread(note).encryption_version, std::nullopt);

  // The id is checked here as in the other changes, before a missing row could pass for success.
  auto refused = backend().set_note_encryption_status({.note_id = "bad", .is_encrypted = true});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
}

// The sync flag lives in note files, which only the file-backed storages have.
class LocalBackendNotesSync : public LocalBackendNotesChanges {};

// One storage only, so the name function can ignore its argument.
INSTANTIATE_TEST_SUITE_P(LocalBackendNotesOn, LocalBackendNotesSync, ::testing::Values(Storage::Kind::SingleFile),
                         [](const auto&) { return "SingleFile"; });

// A separate suite, because the same calls have a different outcome here: switching sync off is
// accepted but has no effect.
class LocalBackendNotesSyncInMemory : public LocalBackendNotesChanges {};

INSTANTIATE_TEST_SUITE_P(LocalBackendNotesOn, LocalBackendNotesSyncInMemory, ::testing::Values(Storage::Kind::Memory),
                         [](const auto&) { return "Memory"; });

TEST_P(LocalBackendNotesSyncInMemory, FlagIsAlwaysOn) {
  // One id has no note and the other does; neither makes a difference to the answer.
  for (const std::string& id : {std::string(kFreeId), add("n").id}) {
    ASSERT_TRUE(backend().set_note_sync({.note_id = id, .sync = false}));
    auto sync = backend().get_note_sync({.note_id = id});
    ASSERT_TRUE(sync) << sync.error();
    EXPECT_TRUE(*sync);
  }
}

// Writing content through the back end also brings the mirrors of that file up to date, without a
// sync call. The target does not exist beforehand, so reading it shows that the write produced the
// copy.
TEST_P(LocalBackendNotesSync, ContentWriteRefreshesTheFilesMirrors) {
  const Note note = add("mirrored");
  const fs::path file = give_file(note, "old");
  // Outside the data directory, which is dir_ itself here.
  const test::TempDir elsewhere;
  const fs::path target = elsewhere / "copy.md";
  // The row is inserted directly, without create_mirror, so the path has to be made canonical
  // here. If the temporary folder were reached through a link, the plain path might not match the
  // source.
  auto source = fs::canonical(file).string();
  ASSERT_TRUE(db().storage().execute(sql::insert_into("FileMirror")
                                         .columns({"id", "user_id", "source_path", "target_path"})
                                         .values({security::generate_uuid_v7(), "local", source, target.string()})
                                         .build()));
  ASSERT_TRUE(backend().update_note_content({.note_id = note.id, .content = "mirrored text"}));
  EXPECT_EQ(read_file(target), "mirrored text");
}

// The flag is read from the note's metadata, and sync counts as on when the metadata, the block or
// the key is missing. It can sit in front matter or in a comment at the top, and both forms are
// read and changed.
TEST_P(LocalBackendNotesSync, FlagLivesInTheFile) {
  struct Case {
    std::string label;
    std::string text;
    bool sync;
  };
  const std::vector<Case> cases = {
      {"no metadata", "# Title\n\nbody\n", true},
      {"front matter without the block", "---\ntitle: T\n---\nbody\n", true},
      {"block without sync", "---\nmarblewick:\n  enabled: true\n---\nbody\n", true},
      {"block with sync off", "---\ntitle: T\nmarblewick:\n  enabled: true\n  sync: false\n---\nbody\n", false},
      {"comment with sync off", "<!-- marblewick: {\"enabled\":true,\"sync\":false} -->\nbody\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Note note = add(c.label);
    const fs::path file = give_file(note, c.text);
    auto sync = backend().get_note_sync({.note_id = note.id});
    ASSERT_TRUE(sync) << sync.error();
    EXPECT_EQ(*sync, c.sync);

    age(note);
    // Sets the opposite of what was read, so files that had no flag must gain one. The body has to
    // survive the rewrite, and the row keeps its old time because only the file changed.
    ASSERT_TRUE(backend().set_note_sync({.note_id = note.id, .sync = !c.sync}));
    auto flipped = backend().get_note_sync({.note_id = note.id});
    ASSERT_TRUE(flipped) << flipped.error();
    EXPECT_EQ(*flipped, !c.sync);
    EXPECT_NE(read_file(file).find("body"), std::string::npos) << read_file(file);
    EXPECT_EQ(reread(note).updated_at, "2001-01-01T00:00:00Z");
  }
}

TEST_P(LocalBackendNotesSync, ARebuiltBlockThatWouldNotReadBackLeavesTheFile) {
  // The cyclic value has no written form: a rewrite would lose the key.
  const Note note = add("cyclic");
  // The list contains itself through its own anchor. It parses, but it cannot be written out again
  // in full.
  const std::string text = "---\nloop: &a [*a]\nmarblewick:\n  id: \"" + note.id + "\"\n---\nbody\n";
  const fs::path file = give_file(note, text);
  auto set = backend().set_note_sync({.note_id = note.id, .sync = false});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().kind(), ErrorKind::Frontmatter);
  EXPECT_NE(set.error().display().find("would not read back"), std::string::npos) << set.error().display();
  // The refusal must come before the file is touched, so its text stays the same to the last byte.
  EXPECT_EQ(read_file(file), text);
}

TEST_P(LocalBackendNotesSync, UnreadableOrMissingFile) {
  const Note note = add("broken");
  // The front matter is valid and already holds the flag, but the body is not UTF-8. The lines
  // before it take 4 + 12 + 13 + 4 = 33 bytes, so the first bad byte is at offset 33, counted from
  // zero, which is the number in the message.
  const std::string bytes = "---\nmarblewick:\n  sync: true\n---\n\xff\xfe not text";
  const fs::path file = give_file(note, bytes);
  auto set = backend().set_note_sync({.note_id = note.id, .sync = false});
  ASSERT_FALSE(set);
  // The file is there: it is refused for what it holds, not as missing.
  EXPECT_EQ(set.error().kind(), ErrorKind::FileRead);
  EXPECT_EQ(set.error().display(),
            "file read failed: the note's file is not text: it is not valid UTF-8 at byte 33: " + file.string());
  // A file that cannot be read as text is not rewritten either, so its bytes are all still there.
  EXPECT_EQ(read_file(file), bytes);

  // This note was never given a file, so there is nowhere to read the flag from or write it to.
  // Setting it to true fails as well, although true is what a missing flag means in a file that
  // exists.
  const Note unmapped = add("no file");
  auto got = backend().get_note_sync({.note_id = unmapped.id});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), ErrorKind::NotFound);
  EXPECT_FALSE(backend().set_note_sync({.note_id = unmapped.id, .sync = true}));
}

}  // namespace
}  // namespace mw::local
