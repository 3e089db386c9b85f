// Tags and workspaces on a real in-memory database: every case that the two
// share runs against both tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/tags.hpp"
#include "core/local/store/workspaces.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::local {
namespace {

// Runs the label functions against a fresh in-memory database for each test and checks what they
// return, what they log and which rows remain. A traits struct names the data type and the
// LabelKind, which carries the table, the link table and the link column; the typed fixture hands
// that kind both to the functions and to its own SQL. The fixture's helpers write rows by plain
// SQL, so a test can store states such as a link to a deleted label. The untyped suites at the end
// cover the link count of tags and the functions named for one kind.
struct TagTraits {
  using Data = TagData;
  static constexpr const LabelKind<TagData>& kind = tag_kind;
};
// Has the same two members as TagTraits, which is all the fixture asks of a traits type; a further
// kind would need such a struct and an entry in Kinds.
struct WorkspaceTraits {
  using Data = WorkspaceData;
  static constexpr const LabelKind<WorkspaceData>& kind = workspace_kind;
};

// The fixture is a template, so each TYPED_TEST on it is compiled once per entry of Kinds. Its
// members depend on the type parameter, and test bodies must therefore reach them through this->,
// while unqualified calls such as fetch_label go to the functions of mw::local.
template <class Traits>
class LocalLabels : public ::testing::Test {
 protected:
  using Data = typename Traits::Data;
  const LabelKind<Data>& kind = Traits::kind;

  void SetUp() override {
    // GoogleTest builds a new fixture object for each test, so no rows carry over from one test to
    // the next. If the opening fails, the fatal assertion ends SetUp and the test body is not run
    // on an empty `db`.
    auto opened = Db::memory();
    ASSERT_TRUE(opened) << opened.error();
    db.emplace(std::move(*opened));
  }

  // Inserts the row by SQL instead of calling local::add_label, so the library's field checks play
  // no part in the setup. created_at is not among the columns, so the timestamp a test reads back
  // does not come from here.
  std::string add_label(const std::string& name, std::optional<std::string> description = std::nullopt,
                        std::optional<std::string> color = std::nullopt, std::optional<std::string> icon = std::nullopt) {
    const std::string id = security::generate_uuid_v7();
    // Turns an absent value into SQL NULL, not into an empty string; the tests for absent fields
    // rely on the difference.
    auto opt = [](const std::optional<std::string>& v) -> sql::Assigned {
      if (v) return sql::Assigned(*v);
      return sql::Assigned(nullptr);
    };
    auto done = db->storage().execute(sql::insert_into(kind.table)
                                          .columns({"id", "name", "description", "color", "icon"})
                                          .values({id, name, opt(description), opt(color), opt(icon)})
                                          .build());
    // Has to be EXPECT, since the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(done) << done.error();
    return id;
  }

  // Takes both ids as they are and checks neither. Tests use this to link notes that have no row
  // of their own, and to link a label id that is not even a UUID.
  void link(const std::string& note_id, const std::string& label_id) {
    auto done = db->storage().execute(sql::insert_into(kind.link_table)
                                          .columns({"note_id", std::string(kind.link_column)})
                                          .values({note_id, label_id})
                                          .build());
    EXPECT_TRUE(done) << done.error();
  }

  std::int64_t count(std::string_view table) {
    // A table name cannot be bound as a parameter, so it goes into the text as a quoted
    // identifier. Without GROUP BY, count(*) yields exactly one row even for an empty table, where
    // it holds 0.
    auto result = db->storage().execute_sql("SELECT count(*) FROM " + sql::quote_identifier(table));
    return result->rows()->rows.at(0).at(0).integer;
  }

  // The notes linked to `label_id`, sorted, whether or not the label exists.
  std::vector<std::string> linked_notes(const std::string& label_id) {
    auto result = db->storage().execute(
        sql::select({"note_id"}).from(kind.link_table).where(sql::eq(kind.link_column, label_id)).build());
    EXPECT_TRUE(result) << result.error();
    std::vector<std::string> notes;
    // The failure is already recorded above; returning here keeps the loop from reading rows out
    // of an error.
    if (!result) return notes;
    for (const auto& row : result->rows()->rows) notes.push_back(row.at(0).text);
    std::sort(notes.begin(), notes.end());
    return notes;
  }

  // Sorts the ids so that comparisons do not depend on the order of the rows. Duplicates stay in,
  // so a label returned twice still fails a comparison with a list that has it once.
  static std::vector<std::string> ids_of(const std::vector<Data>& labels) {
    std::vector<std::string> ids;
    for (const auto& label : labels) ids.push_back(label.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Takes its argument by value, so the caller's list keeps its order. Generated ids have to pass
  // through here before they are compared with ids_of or linked_notes, which are both sorted.
  static std::vector<std::string> sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Optional because opening can fail, and so happens in SetUp and not in a constructor.
  std::optional<Db> db;
};

using Kinds = ::testing::Types<TagTraits, WorkspaceTraits>;
TYPED_TEST_SUITE(LocalLabels, Kinds);

TYPED_TEST(LocalLabels, ReadsWholeRowsWithAbsentOptionalFields) {
  auto& db = *this->db;
  // An empty table is a success with no labels, not an error.
  auto empty = fetch_labels(db, this->kind);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());

  const std::string bare = this->add_label("bare");
  const std::string full = this->add_label("full", "about", "#ff0000", "star");

  auto all = fetch_labels(db, this->kind);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(this->ids_of(*all), this->sorted({bare, full}));

  auto one = fetch_label(db, this->kind, bare);
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->name, "bare");
  // The NULL columns must come back as absent values; an empty string in any of the three would
  // count as present and fail here.
  EXPECT_FALSE(one->description || one->color || one->icon);
  EXPECT_EQ(one->created_at.back(), 'Z');
  // A date written yyyy-mm-dd takes 4+1+2+1+2 = 10 characters, so the T that starts the time sits
  // at index 10.
  EXPECT_EQ(one->created_at.find('T'), 10u);

  // Any spelling of the id finds the row; the answer holds the stored form.
  std::string upper = full;
  // The lambda takes unsigned char because std::toupper is undefined for negative values other
  // than EOF, which a plain char can hold. Only the hex letters of the id change.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  auto other = fetch_label(db, this->kind, upper);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->id, full);
  EXPECT_EQ(other->description, "about");
  EXPECT_EQ(other->color, "#ff0000");
  EXPECT_EQ(other->icon, "star");
}

TYPED_TEST(LocalLabels, FetchOneFailuresAreRowConversionOrValidation) {
  auto missing = fetch_label(*this->db, this->kind, security::generate_uuid_v7());
  ASSERT_FALSE(missing);
  // A well-formed id without a row gives the error kind RowConversion, and callers can tell it
  // from a malformed id by that kind alone.
  EXPECT_EQ(missing.error().kind(), ErrorKind::RowConversion);
  EXPECT_EQ(missing.error().display(), "row conversion: not found");

  // Validation here, and not RowConversion, shows that the text was refused for its form and was
  // not merely looked up in vain.
  auto malformed = fetch_label(*this->db, this->kind, "x' OR '1'='1");
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().kind(), ErrorKind::Validation);
}

TYPED_TEST(LocalLabels, ByIdsKeepsOnlyExistingRowsOnce) {
  auto& db = *this->db;
  const std::string a = this->add_label("alpha");
  const std::string b = this->add_label("beta");
  // No case asks for this label, so a lookup that ignored its id list would return it and fail
  // each comparison.
  this->add_label("gamma");

  struct Case {
    const char* what;
    std::vector<std::string> ids;
    std::vector<std::string> expected;
  };
  // The result behaves as a set: asking for {b, b} gives one row, and a missing id is left out
  // without an error. Expected lists with more than one id must be sorted, because ids_of sorts
  // the other side.
  const std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"one present, one missing", {a, security::generate_uuid_v7()}, {a}},
      {"same id twice", {b, b}, {b}},
      {"two present", {b, a}, this->sorted({a, b})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto found = fetch_labels_by_ids(db, this->kind, c.ids);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(this->ids_of(*found), c.expected);
  }

  // A text that is no UUID names no label: dropped with a warning, never
  // failing the lookup of the others.
  test::LogCapture log;
  // One usable id stands beside the unusable one, so the check covers both halves of the rule: `a`
  // is still found, and comparing all lines shows that exactly one warning was written.
  auto bad = fetch_labels_by_ids(db, this->kind, {a, "it's"});
  ASSERT_TRUE(bad) << bad.error();
  EXPECT_EQ(this->ids_of(*bad), std::vector<std::string>{a});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning Skipping an id that is no UUID in a lookup table=" +
                                                  std::string(this->kind.table) + " id=it's"});
}

// One damaged link row (a table file edited by hand, say) must not take the
// note's, or every note's, labels down with it.
TYPED_TEST(LocalLabels, ALinkToAnIdThatIsNoUuidIsSkippedInEveryListing) {
  auto& db = *this->db;
  const std::string live = this->add_label("live");
  const std::string note = security::generate_uuid_v7();
  this->link(note, live);
  this->link(note, "not-a-uuid");

  test::LogCapture log;
  auto labels = fetch_note_labels(db, this->kind, note);
  ASSERT_TRUE(labels) << labels.error();
  EXPECT_EQ(this->ids_of(*labels), std::vector<std::string>{live});

  auto all = fetch_all_note_labels(db, this->kind);
  ASSERT_TRUE(all) << all.error();
  // One entry for one note: the damaged link neither adds an entry nor removes the note's own. The
  // size is asserted first, as at() throws when the key is missing.
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(this->ids_of(all->at(note)), std::vector<std::string>{live});
  EXPECT_NE(log.text().find("warning Skipping an id that is no UUID in a lookup"), std::string::npos) << log.text();
}

// SQLite's built-in lower() folds ASCII letters only, so the German and Greek cases hold only if
// the stored name and the one asked for both go through a wider folding. Folding is all that
// happens: "arger" does not match "Ärger", and "Projects " with its trailing space does not match
// "Projects".
TYPED_TEST(LocalLabels, NameCheckFoldsCaseOnBothSides) {
  auto& db = *this->db;
  this->add_label("Projects");
  this->add_label("Ärger");
  this->add_label("ΣΟΦΙΑ");

  struct Case {
    const char* name;
    std::optional<bool> expected;  // nothing: refused by the name rule
  };
  const std::vector<Case> cases = {
      {"Projects", true},
      {"projects", true},
      {"PROJECTS", true},
      {"pRoJeCtS", true},
      {"Project", false},
      {"Projectsx", false},
      {"ärger", true},
      {"ÄRGER", true},
      {"arger", false},
      {"σοφια", true},
      {"Projects ", false},
      {"O'Brien", false},
      {"x' OR '1'='1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto exists = label_name_exists(db, this->kind, c.name);
    if (!c.expected) {
      ASSERT_FALSE(exists);
      EXPECT_EQ(exists.error().kind(), ErrorKind::Validation);
      continue;
    }
    ASSERT_TRUE(exists) << exists.error();
    EXPECT_EQ(*exists, *c.expected);
  }
}

TYPED_TEST(LocalLabels, StoredNameWithApostropheIsReadBackIntact) {
  const std::string id = this->add_label("it's");
  // Compares the whole result with true, so an error fails the check just as false would. The
  // apostrophe has to survive the trip through the query as part of the name.
  EXPECT_EQ(label_name_exists(*this->db, this->kind, "IT'S"), true);
  auto label = fetch_label(*this->db, this->kind, id);
  ASSERT_TRUE(label) << label.error();
  EXPECT_EQ(label->name, "it's");
  auto all = fetch_labels(*this->db, this->kind);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->size(), 1u);
}

TYPED_TEST(LocalLabels, RemoveDeletesLinksAndRowOnly) {
  auto& db = *this->db;
  const std::string doomed = this->add_label("doomed");
  const std::string kept = this->add_label("kept");
  const std::string note_a = security::generate_uuid_v7();
  const std::string note_b = security::generate_uuid_v7();
  const std::string note_c = security::generate_uuid_v7();
  // Three links to `doomed` and one to `kept` make four. After the removal one label and one link
  // must remain, and as note_a is linked to both labels, deleting by note instead of by label
  // would show.
  for (const auto& note : {note_a, note_b, note_c}) this->link(note, doomed);
  this->link(note_a, kept);

  ASSERT_TRUE(remove_label(db, this->kind, doomed));
  EXPECT_EQ(this->count(this->kind.table), 1);
  EXPECT_EQ(this->count(this->kind.link_table), 1);
  auto left = fetch_note_labels(db, this->kind, note_a);
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(this->ids_of(*left), std::vector<std::string>{kept});

  // Removing an id that no row has succeeds and changes nothing, so a repeated removal does no
  // harm; only an id of the wrong form is an error.
  ASSERT_TRUE(remove_label(db, this->kind, security::generate_uuid_v7()));
  EXPECT_EQ(this->count(this->kind.table), 1);
  EXPECT_EQ(this->count(this->kind.link_table), 1);

  auto bad = remove_label(db, this->kind, "not-an-id");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Validation);
  EXPECT_EQ(this->count(this->kind.link_table), 1);
}

TYPED_TEST(LocalLabels, RekeyMovesTheLabelWithItsLinksAndKeepsItsFields) {
  auto& db = *this->db;
  const std::string old_id = this->add_label("work", "about", "#00ff00", "star");
  const std::string other = this->add_label("other");
  const std::string note_a = security::generate_uuid_v7();
  const std::string note_b = security::generate_uuid_v7();
  this->link(note_a, old_id);
  this->link(note_b, old_id);
  this->link(note_a, other);
  // Read before the rekey, because afterwards the old id no longer finds a row. It supplies the
  // creation time, which the helper does not return.
  const auto before = fetch_label(db, this->kind, old_id).value();

  const std::string new_id = security::generate_uuid_v7();
  auto rekeyed = rekey_label(db, this->kind, old_id, new_id);
  ASSERT_TRUE(rekeyed) << rekeyed.error();
  EXPECT_EQ(rekeyed->id, new_id);
  EXPECT_EQ(rekeyed->name, "work");
  EXPECT_EQ(rekeyed->description, "about");
  EXPECT_EQ(rekeyed->color, "#00ff00");
  EXPECT_EQ(rekeyed->icon, "star");
  EXPECT_EQ(rekeyed->created_at, before.created_at);
  // The label has moved and was not copied: its old id must be gone, and the links checked next
  // must all stand under the new one.
  EXPECT_TRUE(sql::is_missing_row(fetch_label(db, this->kind, old_id).error()));
  EXPECT_EQ(this->linked_notes(new_id), this->sorted({note_a, note_b}));
  EXPECT_TRUE(this->linked_notes(old_id).empty());
  EXPECT_EQ(this->linked_notes(other), std::vector<std::string>{note_a});

  // The same id again changes nothing.
  auto same = rekey_label(db, this->kind, new_id, new_id);
  ASSERT_TRUE(same) << same.error();
  // The two are the rekeyed label and `other`; neither call may add or drop a row.
  EXPECT_EQ(this->count(this->kind.table), 2);
}

TYPED_TEST(LocalLabels, RekeyOntoAStoredLabelMergesIntoIt) {
  auto& db = *this->db;
  // The two names differ in letter case alone, and the fields are chosen to show who wins: a value
  // the old label has replaces the stored one (color, icon), and one it lacks leaves the stored
  // one in place (description).
  const std::string stored = this->add_label("Work", "old text", "#111111");
  const std::string old_id = this->add_label("work", std::nullopt, "#222222", "pin");
  const std::string note_a = security::generate_uuid_v7();
  const std::string note_b = security::generate_uuid_v7();
  this->link(note_a, stored);
  this->link(note_b, old_id);

  auto merged = rekey_label(db, this->kind, old_id, stored);
  ASSERT_TRUE(merged) << merged.error();
  // A change of letter case alone follows the kind's rename rule.
  EXPECT_EQ(merged->name, this->kind.writes_case_only_rename ? "work" : "Work");
  EXPECT_EQ(merged->description, "old text");  // the old label had none to give
  EXPECT_EQ(merged->color, "#222222");
  EXPECT_EQ(merged->icon, "pin");
  EXPECT_EQ(this->count(this->kind.table), 1);
  // Each label brought one note, and the surviving label must hold both.
  EXPECT_EQ(this->linked_notes(stored), this->sorted({note_a, note_b}));
}

// A step that fails after the links have moved takes the links back with
// it: the old label keeps its notes.
TYPED_TEST(LocalLabels, RekeyThatFailsPartWayLeavesEverythingAsItWas) {
  auto& db = *this->db;
  const std::string table = sql::quote_identifier(this->kind.table);
  struct Case {
    const char* name;
    bool onto_stored;
    std::string trigger;
  };
  // Each trigger blocks a statement that its path needs: in place the id column is updated, while
  // onto a stored label the old row is deleted. RAISE(ABORT) undoes only the statement that fired
  // it and leaves the transaction open, so links moved by earlier statements return only if
  // rekey_label rolls the whole transaction back.
  const Case cases[] = {
      {"in place", false,
       "CREATE TRIGGER refuse_rekey BEFORE UPDATE OF id ON " + table + " BEGIN SELECT RAISE(ABORT, 'refused'); END"},
      {"onto a stored label", true,
       "CREATE TRIGGER refuse_rekey BEFORE DELETE ON " + table + " BEGIN SELECT RAISE(ABORT, 'refused'); END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the rows of the case before have to go, or the row count at
    // the end would include them.
    ASSERT_TRUE(db.storage().execute_sql("DELETE FROM " + sql::quote_identifier(this->kind.link_table)));
    ASSERT_TRUE(db.storage().execute_sql("DELETE FROM " + table));
    const std::string old_id = this->add_label("work", "about");
    const std::string new_id = c.onto_stored ? this->add_label("Work") : security::generate_uuid_v7();
    const std::string note = security::generate_uuid_v7();
    this->link(note, old_id);
    // Created after the clean-up and the setup, so that it meets nothing but the rekey; the delete
    // trigger would also refuse the clean-up above.
    ASSERT_TRUE(db.storage().execute_sql(c.trigger));

    auto failed = rekey_label(db, this->kind, old_id, new_id);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().display().find("refused"), std::string::npos) << failed.error().display();
    auto old_label = fetch_label(db, this->kind, old_id);
    ASSERT_TRUE(old_label) << old_label.error();
    EXPECT_EQ(old_label->description, "about");
    EXPECT_EQ(this->linked_notes(old_id), std::vector<std::string>{note});
    EXPECT_TRUE(this->linked_notes(new_id).empty());
    EXPECT_EQ(this->count(this->kind.table), c.onto_stored ? 2 : 1);
    // Both cases use the same trigger name, so the second CREATE would fail if this one were still
    // there.
    ASSERT_TRUE(db.storage().execute_sql("DROP TRIGGER refuse_rekey"));
  }
}

TYPED_TEST(LocalLabels, RekeyRefusesIdsThatAreNoUuidsAndUnknownLabels) {
  auto& db = *this->db;
  const std::string old_id = this->add_label("work");
  auto bad_new = rekey_label(db, this->kind, old_id, "not-an-id");
  ASSERT_FALSE(bad_new);
  EXPECT_EQ(bad_new.error().kind(), ErrorKind::Validation);
  auto bad_old = rekey_label(db, this->kind, "not-an-id", security::generate_uuid_v7());
  ASSERT_FALSE(bad_old);
  EXPECT_EQ(bad_old.error().kind(), ErrorKind::Validation);
  auto unknown = rekey_label(db, this->kind, security::generate_uuid_v7(), security::generate_uuid_v7());
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(sql::is_missing_row(unknown.error()));
  // None of the three refusals may have touched the label that exists, including the one that
  // named it as the old id.
  EXPECT_EQ(fetch_label(db, this->kind, old_id).value().name, "work");
}

TYPED_TEST(LocalLabels, NoteLabelsSkipLinksToVanishedRows) {
  auto& db = *this->db;
  const std::string live = this->add_label("live");
  const std::string gone = this->add_label("gone");
  const std::string note = security::generate_uuid_v7();
  this->link(note, live);
  this->link(note, gone);
  // Deletes the label row by plain SQL, which leaves its link behind; remove_label would have
  // taken the link away as well.
  ASSERT_TRUE(db.storage().execute(sql::delete_from(this->kind.table).where(sql::eq("id", gone)).build()));

  auto labels = fetch_note_labels(db, this->kind, note);
  ASSERT_TRUE(labels) << labels.error();
  EXPECT_EQ(this->ids_of(*labels), std::vector<std::string>{live});

  auto none = fetch_note_labels(db, this->kind, security::generate_uuid_v7());
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
}

TYPED_TEST(LocalLabels, NotesOfALabelGoThroughTheNoteLookup) {
  auto& db = *this->db;
  const std::string label = this->add_label("linked");
  const std::string first = security::generate_uuid_v7();
  const std::string second = security::generate_uuid_v7();
  this->link(first, label);
  this->link(second, label);

  // Records the id list of each call, so the test can tell one call with two ids from two calls
  // with one id each.
  std::vector<std::vector<std::string>> calls;
  NotesByIds lookup = [&](Db&, const std::vector<std::string>& ids) -> Result<std::vector<Note>> {
    calls.push_back(ids);
    std::vector<Note> notes;
    for (const auto& id : ids) notes.push_back(Note{.id = id});
    return notes;
  };

  auto notes = fetch_notes_by_label(db, this->kind, label, lookup);
  ASSERT_TRUE(notes) << notes.error();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(this->sorted(calls[0]), this->sorted({first, second}));
  EXPECT_EQ(notes->size(), 2u);

  // Without links the lookup is never asked.
  calls.clear();
  // A label without links and an id that no label has are treated alike: both give an empty list,
  // and neither is an error.
  auto none = fetch_notes_by_label(db, this->kind, this->add_label("lonely"), lookup);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  auto unknown = fetch_notes_by_label(db, this->kind, security::generate_uuid_v7(), lookup);
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_TRUE(calls.empty());

  // The lookup's failure comes back unchanged.
  NotesByIds failing = [](Db&, const std::vector<std::string>&) -> Result<std::vector<Note>> {
    return std::unexpected(Error::validation("lookup refused"));
  };
  auto failed = fetch_notes_by_label(db, this->kind, label, failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "validation error: lookup refused");
}

// Every stored text must read back as text: bytes that are no UTF-8 would
// make every later listing fail to encode. Each field is checked on add
// and on update, and a refusal writes nothing.
TYPED_TEST(LocalLabels, FieldsThatAreNoUtf8AreRefusedAndNothingIsWritten) {
  auto& db = *this->db;
  // The error text names the kind by its table in lower case: a table called Tag gives "validation
  // error: tag color is not valid UTF-8".
  const std::string noun = security::ascii_lower(this->kind.table);
  const std::string bad = "a\xED\xB0\x80";  // an encoded lone trailing surrogate
  struct Case {
    std::string field;
    // Absent means that the update leaves the name alone. Adding a label needs a name, so the loop
    // then passes "fresh", and only the field under test is bad.
    std::optional<std::string> name;
    LabelFields fields;
  };
  const Case cases[] = {
      {"name", bad, {}},
      {"description", std::nullopt, {.description = bad}},
      {"color", std::nullopt, {.color = bad}},
      {"icon", std::nullopt, {.icon = bad}},
  };
  // This is the library's own add_label, which checks its input, not the fixture's helper. All its
  // fields are filled, so the comparison at the end would reveal any one of them being
  // overwritten.
  auto kept = local::add_label(db, this->kind, "kept", {.description = "d", .color = "c", .icon = "i"});
  ASSERT_TRUE(kept) << kept.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string expected = "validation error: " + noun + " " + c.field + " is not valid UTF-8";
    auto added = local::add_label(db, this->kind, c.name.value_or("fresh"), c.fields);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().display(), expected);
    auto updated = update_label(db, this->kind, kept->id, c.name, c.fields);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().display(), expected);
  }
  EXPECT_EQ(this->count(this->kind.table), 1);
  EXPECT_EQ(fetch_label(db, this->kind, kept->id).value(), *kept);
}

TEST(LocalLabelsTags, CountsEveryLinkOfTheNote) {
  auto db = Db::memory();
  ASSERT_TRUE(db) << db.error();
  const std::string note = security::generate_uuid_v7();
  // A note without links counts as 0 and is not an error.
  auto zero = count_note_tags(*db, note);
  ASSERT_TRUE(zero) << zero.error();
  EXPECT_EQ(*zero, 0u);

  // The tag ids are random and have no Tag row, so the count must come from the links alone. The
  // ASSERT inside leaves only the lambda, not the test.
  auto add_link = [&](const std::string& note_id) {
    auto linked = db->storage().execute(sql::insert_into("NoteTag")
                                            .columns({"note_id", "tag_id"})
                                            .values({note_id, security::generate_uuid_v7()})
                                            .build());
    ASSERT_TRUE(linked) << linked.error();
  };
  for (int i = 0; i < 50; ++i) add_link(note);
  // One link of another note: a count that ignored the note would give 51.
  add_link(security::generate_uuid_v7());
  auto fifty = count_note_tags(*db, note);
  ASSERT_TRUE(fifty) << fifty.error();
  EXPECT_EQ(*fifty, 50u);
}

TEST(LocalLabelsNamed, EachNameReachesItsOwnTables) {
  auto db = Db::memory();
  ASSERT_TRUE(db) << db.error();
  // The one id is passed to the tag functions as a tag and to the workspace functions as a
  // workspace, so a function that reached the other kind's tables would find something where
  // nothing is expected.
  const std::string tag = security::generate_uuid_v7();
  const std::string note = security::generate_uuid_v7();
  ASSERT_TRUE(db->storage().execute(
      sql::insert_into("Tag").columns({"id", "name"}).values({tag, std::string("shared")}).build()));
  ASSERT_TRUE(
      db->storage().execute(sql::insert_into("NoteTag").columns({"note_id", "tag_id"}).values({note, tag}).build()));

  // Each fallback is the opposite of the expected answer, so an error fails the check instead of
  // passing for it.
  EXPECT_EQ(tag_name_exists(*db, "SHARED").value_or(false), true);
  EXPECT_EQ(workspace_name_exists(*db, "SHARED").value_or(true), false);
  EXPECT_TRUE(fetch_tag(*db, {.tag_id = tag}));
  auto not_workspace = fetch_workspace(*db, {.workspace_id = tag});
  ASSERT_FALSE(not_workspace);
  EXPECT_EQ(not_workspace.error().kind(), ErrorKind::RowConversion);
  EXPECT_EQ(fetch_note_tags(*db, {.note_id = note}).value().size(), 1u);
  EXPECT_TRUE(fetch_note_workspaces(*db, {.note_id = note}).value().empty());
  EXPECT_EQ(fetch_tags(*db, {}).value().size(), 1u);
  EXPECT_TRUE(fetch_workspaces(*db, {}).value().empty());

  // Succeeds as the removal of an unknown workspace; the tag with the same id must still be there
  // afterwards.
  ASSERT_TRUE(remove_workspace(*db, {.workspace_id = tag}));
  EXPECT_EQ(fetch_tags_by_ids(*db, {tag}).value().size(), 1u);
  ASSERT_TRUE(remove_tag(*db, {.tag_id = tag}));
  EXPECT_TRUE(fetch_tags(*db, {}).value().empty());
  EXPECT_TRUE(fetch_note_tags(*db, {.note_id = note}).value().empty());

  // The texts differ from field to field, and the absent ones stand at different places in the two
  // rows, so a conversion that swapped two fields would not compare equal.
  TagRow row{"i", "n", "d", std::nullopt, "c", "t1", "t2"};
  EXPECT_EQ(to_tag_data(row), (TagData{"i", "n", "d", std::nullopt, "c", "t1", "t2"}));
  WorkspaceRow wrow{"i", "n", std::nullopt, "k", std::nullopt, "t1", "t2"};
  EXPECT_EQ(to_workspace_data(wrow), (WorkspaceData{"i", "n", std::nullopt, "k", std::nullopt, "t1", "t2"}));
}

}  // namespace
}  // namespace mw::local
