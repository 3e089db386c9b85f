// Note rows and their lookups: the conversion into the shared record, the
// lookup by id and the lookup of many ids.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/statement.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

// kNoteA sorts before kNoteB as text; the expected lists compared with ids_of() are written in
// that order.
constexpr const char* kNoteA = "11111111-1111-4111-8111-111111111111";
constexpr const char* kNoteB = "22222222-2222-4222-8222-222222222222";
// No test inserts a note with this id. It serves as the id without a row, and once as the id of a
// directory outside the root.
constexpr const char* kMissing = "99999999-9999-4999-8999-999999999999";

using test::LogCapture;

// Each test starts on a fresh in-memory database. insert_note() makes plain rows through the
// statement builder, while run() takes raw SQL for states that need exact stored values, such as
// text in a number column.
class LocalNotes : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use db_ without
  // checking it for null.
  void SetUp() override {
    auto opened = Db::memory();
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
  }

  // Names four columns only, so the rest take what the schema gives them; the test of defaults
  // depends on this. A failed ASSERT leaves just this helper, and the calling test goes on.
  void insert_note(const std::string& id, const std::string& name, const std::string& origin = "created") {
    auto inserted = db_->storage().execute(sql::insert_into("Note")
                                               .columns({"id", "name", "directory_id", "origin"})
                                               .values({id, name, db_->root_id(), origin})
                                               .build());
    ASSERT_TRUE(inserted) << inserted.error();
  }

  void run(const std::string& text) {
    auto done = db_->storage().execute_sql(text);
    ASSERT_TRUE(done) << done.error();
  }

  std::unique_ptr<Db> db_;
};

// Sorted, so the tests do not depend on the order in which the lookup answers. Duplicates are
// kept: a note answered three times would give three ids and fail the comparison.
std::vector<std::string> ids_of(const std::vector<Note>& notes) {
  std::vector<std::string> ids;
  for (const Note& note : notes) ids.push_back(note.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST_F(LocalNotes, FetchNoteConvertsEveryColumn) {
  // Raw SQL fixes the stored forms exactly: nine-digit fractions, 1 for true and a negative sort
  // order, each of which the conversion has to turn into the record's own form.
  run(std::string("INSERT INTO Note (id, name, directory_id, created_at, updated_at, version_number, "
                  "last_device_id, is_encrypted, encryption_version, alias, origin, is_pinned, sort_order) VALUES ('") +
      kNoteA + "', 'Plans', '" + db_->root_id() +
      "', '2024-05-06T07:08:09.000000000Z', '2024-05-06T07:08:09.070000000Z', 7, 'dev-1', 1, 2, 'plans', "
      "'discovered', 1, -3)");

  auto note = fetch_note(*db_, test::uuid_of(kNoteA));
  ASSERT_TRUE(note) << note.error();
  Note expected;
  expected.id = kNoteA;
  expected.directory_id = db_->root_id();
  expected.name = "Plans";
  // Fractions shrink in groups of three digits: .000000000 goes altogether, while .070000000
  // becomes .070 and keeps the last zero of its group.
  expected.created_at = "2024-05-06T07:08:09Z";
  expected.updated_at = "2024-05-06T07:08:09.070Z";
  expected.version_number = 7;
  expected.last_device_id = "dev-1";
  expected.is_encrypted = true;
  expected.encryption_version = 2;
  expected.alias = "plans";
  expected.origin = NoteOrigin::Discovered;
  // The INSERT sets neither content_hash nor sync, yet the converted record must have both in a
  // definite state: absent and true.
  expected.content_hash = std::nullopt;
  expected.is_pinned = true;
  expected.sort_order = -3;
  expected.sync = true;
  EXPECT_EQ(*note, expected);
}

TEST_F(LocalNotes, FetchNoteDefaultsAndNullsBecomeAbsent) {
  insert_note(kNoteA, "Bare");
  auto note = fetch_note(*db_, test::uuid_of(kNoteA));
  ASSERT_TRUE(note) << note.error();
  EXPECT_EQ(note->last_device_id, std::nullopt);
  EXPECT_EQ(note->encryption_version, std::nullopt);
  EXPECT_EQ(note->alias, std::nullopt);
  // insert_note() passes no version number, so a bare row has to start at 1, not 0 or absent.
  EXPECT_EQ(note->version_number, 1);
  EXPECT_FALSE(note->is_pinned);
  EXPECT_TRUE(note->sync);
  EXPECT_EQ(note->content_hash, std::nullopt);
  // A stored time ends in Z, with no fraction or with 3, 6 or 9 digits.
  EXPECT_EQ(note->created_at.back(), 'Z');
}

TEST_F(LocalNotes, FetchNoteAcceptsAnySpellingOfTheId) {
  insert_note(kNoteA, "Upper");
  // The row is stored with hyphens and no braces. A braced spelling and, below, one without
  // hyphens must both find it, and the answer carries the stored spelling, not the one asked for.
  auto note = fetch_note(*db_, test::uuid_of("{11111111-1111-4111-8111-111111111111}"));
  ASSERT_TRUE(note) << note.error();
  EXPECT_EQ(note->id, kNoteA);
  auto upper = fetch_note(*db_, test::uuid_of("11111111111141118111111111111111"));
  ASSERT_TRUE(upper) << upper.error();
  EXPECT_EQ(upper->name, "Upper");
}

TEST_F(LocalNotes, FetchNoteErrors) {
  insert_note(kNoteA, "Fine");
  // SQLite keeps a text that does not look like a number in an INTEGER column.
  insert_note(kNoteB, "Broken");
  run(std::string("UPDATE Note SET version_number = 'seven' WHERE id = '") + kNoteB + "'");

  struct Case {
    const char* label;
    std::string id;
    ErrorKind kind;
    std::string display;
  };
  // Three separate ways to fail: text refused before the lookup, a valid id without a row, and a
  // row with a column that cannot be read. The last two share the kind RowConversion, so only the
  // display text tells them apart.
  const Case cases[] = {
      {"not a uuid", "abc'; DROP TABLE Note; --", ErrorKind::Validation,
       "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', got "
       "'abc'; DROP TABLE Note; --'"},
      {"no row", kMissing, ErrorKind::RowConversion, "row conversion: not found"},
      {"undecodable row", kNoteB, ErrorKind::RowConversion, "row conversion: type mismatch: expected i64, got text"},
  };
  // The id goes through the check every caller of the lookup makes first.
  auto fetch = [&](std::string_view text) -> Result<Note> {
    auto id = security::validate_uuid(text);
    if (!id) return std::unexpected(std::move(id.error()));
    return fetch_note(*db_, *id);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto note = fetch(c.id);
    ASSERT_FALSE(note);
    EXPECT_EQ(note.error().kind(), c.kind);
    EXPECT_EQ(note.error().display(), c.display);
  }
  // The refused text reached no statement: the table is still there.
  EXPECT_TRUE(fetch_note(*db_, test::uuid_of(kNoteA)));
}

// Calls to_note() on a row built in memory. Origin texts match exactly: "Discovered" with a
// capital and "tomlconfig" without the underscore both become Created with a warning, so a bad
// value never costs the caller the note.
TEST_F(LocalNotes, StoredOriginTextsAndTheirFallback) {
  struct Case {
    const char* stored;
    NoteOrigin origin;
    bool warned;
  };
  const Case cases[] = {
      {"created", NoteOrigin::Created, false},
      {"discovered", NoteOrigin::Discovered, false},
      {"toml_config", NoteOrigin::TomlConfig, false},
      {"tomlconfig", NoteOrigin::Created, true},
      {"Discovered", NoteOrigin::Created, true},
      {"", NoteOrigin::Created, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Made anew in each round and before to_note() runs, so it holds the output of that one
    // conversion.
    LogCapture log;
    NoteRow row;
    row.id = kNoteA;
    row.origin = c.stored;
    const Note note = to_note(std::move(row));
    EXPECT_EQ(note.origin, c.origin);
    const std::string warning = std::string("warning unknown note origin value, defaulting to Created origin=") +
                                c.stored + "\n";
    // Whole text is compared, so a second line would fail as well. For the empty origin the
    // expected line simply ends after "origin=".
    if (c.warned) {
      EXPECT_EQ(log.text(), warning);
    } else {
      EXPECT_EQ(log.text(), "");
    }
  }
}

TEST_F(LocalNotes, FetchNotesByIdsAnswersTheNotesThatExist) {
  insert_note(kNoteA, "A");
  insert_note(kNoteB, "B", "toml_config");

  struct Case {
    const char* label;
    std::vector<std::string> ids;
    std::vector<std::string> found;
  };
  // Ids that are no UUID are passed over here, where the single lookup refuses them. {"' OR 1=1
  // --", kNoteB} must answer kNoteB alone; if the quote were read as SQL, kNoteA would come too.
  // An id listed three times still gives one note.
  const Case cases[] = {
      {"empty list", {}, {}},
      {"both", {kNoteB, kNoteA}, {kNoteA, kNoteB}},
      {"some missing", {kNoteA, kMissing}, {kNoteA}},
      {"listed twice", {kNoteA, kNoteA, kNoteA}, {kNoteA}},
      {"other spelling", {"22222222222242228222222222222222"}, {kNoteB}},
      {"quote in an id", {std::string(kNoteA) + "'", "x') OR ('1'='1"}, {}},
      {"quote beside a real id", {"' OR 1=1 --", kNoteB}, {kNoteB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto notes = fetch_notes_by_ids(*db_, c.ids);
    ASSERT_TRUE(notes) << notes.error();
    EXPECT_EQ(ids_of(*notes), c.found);
  }
  // The table above compares ids only, so one note is read in full to show that this lookup
  // converts the other columns too.
  auto notes = fetch_notes_by_ids(*db_, {kNoteB});
  ASSERT_TRUE(notes) << notes.error();
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ(notes->front().origin, NoteOrigin::TomlConfig);
  EXPECT_EQ(notes->front().name, "B");
}

TEST_F(LocalNotes, CountNotesCountsEveryRowWhereverItsDirectory) {
  EXPECT_EQ(count_notes(*db_).value(), 0u);
  insert_note(kNoteA, "A");
  insert_note(kNoteB, "B");
  // A directory the root does not reach still holds counted notes.
  run(std::string("UPDATE Note SET directory_id = '") + kMissing + "' WHERE id = '" + kNoteB + "'");
  // A count that walked down from the root would find only A and give 1.
  EXPECT_EQ(count_notes(*db_).value(), 2u);
}

TEST_F(LocalNotes, FetchNotesByIdsFailsWholeOnOneUndecodableRow) {
  insert_note(kNoteA, "A");
  insert_note(kNoteB, "B");
  // 'first' cannot become a number, so SQLite stores it as text; the row still matches its id but
  // cannot be decoded.
  run(std::string("UPDATE Note SET sort_order = 'first' WHERE id = '") + kNoteB + "'");
  auto notes = fetch_notes_by_ids(*db_, {kNoteA, kNoteB});
  // The readable note is lost along with the broken one. A short list would look the same as an id
  // without a row, which this lookup leaves out silently.
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error().kind(), ErrorKind::RowConversion);
  // Without the broken row the lookup works.
  EXPECT_TRUE(fetch_notes_by_ids(*db_, {kNoteA}));
}

}  // namespace
}  // namespace mw::local
