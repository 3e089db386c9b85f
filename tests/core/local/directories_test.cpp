// Reading and removing directories of the local store, on real databases.

#include "core/local/store/directories.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/local_backend.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/note_links.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

// One-column row for queries that select only an id. The MW_RECORD line describes its field, which
// lets sql::rows_of decode it in sorted_ids.
struct IdRow {
  std::string id;
};
MW_RECORD(IdRow, MW_FIELD(id));

// Same idea for the what column of the Deleted table that record_deletions creates; deletions
// reads it back.
struct WhatRow {
  std::string what;
};
MW_RECORD(WhatRow, MW_FIELD(what));

// Executes a built statement and fails the test on error. A fatal ASSERT leaves only the function
// it stands in, so a failing insert is reported here while the calling test runs on. ASSERT also
// needs a void function, which is why the helpers that return values use EXPECT.
void run(Db& db, const sql::Statement& statement) {
  auto done = db.storage().execute(statement);
  ASSERT_TRUE(done) << done.error();
}

void run_sql(Db& db, std::string_view text) {
  auto done = db.storage().execute_sql(text);
  ASSERT_TRUE(done) << done.error();
}

// Writes the row straight into the table, so the name and parent rules of add_directory do not
// apply and tests can build states that call would refuse. No parent is stored as SQL NULL, and
// the time columns are left to the table. The new id is returned even when the insert failed, with
// the failure recorded by run.
std::string insert_directory_row(Db& db, std::optional<std::string> parent, const std::string& name,
                          std::int64_t sort_order = 0) {
  std::string id = security::generate_uuid_v4();
  // Both branches are wrapped in sql::Assigned because the conditional operator needs one common
  // type for a string and a null.
  sql::Assigned parent_value = parent ? sql::Assigned(*parent) : sql::Assigned(nullptr);
  run(db, sql::insert_into("Directory")
              .columns({"id", "parent_id", "name", "sort_order"})
              .values({id, parent_value, name, sort_order})
              .build());
  return id;
}

// The directory id is stored as given and need not name an existing directory. Tests rely on this
// to file notes under an unknown id or under a text that is no UUID.
std::string add_note(Db& db, const std::string& directory_id, const std::string& name) {
  std::string id = security::generate_uuid_v4();
  run(db, sql::insert_into("Note").columns({"id", "name", "directory_id"}).values({id, name, directory_id}).build());
  return id;
}

// Returns the ids in sorted order, since a SELECT without ORDER BY promises no order. Expected
// lists are passed through sorted to match. On a failed query the failure is recorded and the list
// is empty.
std::vector<std::string> sorted_ids(Db& db, std::string_view table) {
  auto result = db.storage().execute(sql::select({"id"}).from(table).build());
  EXPECT_TRUE(result) << result.error();
  std::vector<std::string> ids;
  if (!result) return ids;
  auto rows = sql::rows_of<IdRow>(*result);
  EXPECT_TRUE(rows) << rows.error();
  if (rows) {
    for (auto& row : *rows) ids.push_back(row.id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> sorted(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Reads the single cell of the count query. A failed query gives -1, which no real count can
// equal, so the caller's comparison fails as well.
std::int64_t count(Db& db, std::string_view table) {
  auto result = db.storage().execute_sql("SELECT count(*) FROM \"" + std::string(table) + "\"");
  EXPECT_TRUE(result) << result.error();
  return result ? result->rows()->rows.at(0).at(0).integer : -1;
}

// Keeps the order of the listing. Callers add sorted when the order is not what they test.
std::vector<std::string> ids_of(const std::vector<Directory>& directories) {
  std::vector<std::string> ids;
  for (const auto& d : directories) ids.push_back(d.id);
  return ids;
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char may hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Records every deleted Note and Directory row, in deletion order.
void record_deletions(Db& db) {
  // The growing seq key is what turns the table into a log: reading by seq gives the order in
  // which rows were deleted.
  run_sql(db, "CREATE TABLE Deleted (seq INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT NOT NULL)");
  // SQLite runs a trigger once for each affected row, so one DELETE that takes several notes logs
  // one line per note. A note named nD is logged as "note nD", a directory D as "dir D".
  run_sql(db,
          "CREATE TRIGGER note_deleted AFTER DELETE ON Note BEGIN "
          "INSERT INTO Deleted (what) VALUES ('note ' || OLD.name); END");
  run_sql(db,
          "CREATE TRIGGER directory_deleted AFTER DELETE ON Directory BEGIN "
          "INSERT INTO Deleted (what) VALUES ('dir ' || OLD.name); END");
}

// Returns the log in deletion order. record_deletions must have run first, or the table does not
// exist and the query fails.
std::vector<std::string> deletions(Db& db) {
  auto result = db.storage().execute_sql("SELECT what FROM Deleted ORDER BY seq");
  EXPECT_TRUE(result) << result.error();
  std::vector<std::string> out;
  if (!result) return out;
  auto rows = sql::rows_of<WhatRow>(*result);
  if (rows) {
    for (auto& row : *rows) out.push_back(row.what);
  }
  return out;
}

// Gives each test its own new in-memory database, so rows left by one test cannot reach another.
// Besides the root directory it starts without content, which is why counts in the tests include
// one directory more than they insert.
class LocalDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::memory();
    // A fatal failure in SetUp makes the framework skip the test body, so db() and root() are not
    // reached while db_ is still empty.
    ASSERT_TRUE(opened) << opened.error();
    db_.emplace(std::move(*opened));
  }
  Db& db() { return *db_; }
  const std::string& root() { return db_->root_id(); }

  // Optional because opening can fail and therefore happens in SetUp, after the fixture has been
  // constructed.
  std::optional<Db> db_;
};

TEST_F(LocalDirectories, FetchReportsTheRootAsItsOwnParent) {
  auto fetched = fetch_directory(db(), {.directory_id = root()});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->id, root());
  EXPECT_EQ(fetched->parent_id, root());
  EXPECT_EQ(fetched->name, "Notes");
  EXPECT_EQ(fetched->sort_order, 0);
  // The shortest accepted form is like 2024-05-06T07:08:09Z, which has 20 characters with the T at
  // index 10. A fraction of a second may make it longer.
  ASSERT_GE(fetched->created_at.size(), 20u);
  EXPECT_EQ(fetched->created_at[10], 'T');
  EXPECT_EQ(fetched->created_at.back(), 'Z');
}

TEST_F(LocalDirectories, FetchGivesEveryFieldOfAChildAndAcceptsAnySpellingOfItsId) {
  const std::string id = insert_directory_row(db(), root(), "Projects", 7);
  // With no WHERE clause this sets the root's row too, which does no harm as only the child is
  // fetched. The two values differ in their fractions: nine zeros vanish on reading, giving 09Z,
  // while .123456000 comes back as .123456.
  run_sql(db(),
          "UPDATE Directory SET created_at = '2024-05-06T07:08:09.000000000Z', "
          "updated_at = '2024-05-06T07:08:09.123456000Z'");

  // Lower case, upper case and braces must find the same row, and the id in the result is the
  // stored form, not the spelling asked for.
  for (const std::string& spelling : {id, upper(id), "{" + id + "}"}) {
    SCOPED_TRACE(spelling);
    auto fetched = fetch_directory(db(), {.directory_id = spelling});
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, (Directory{id, root(), "Projects", "2024-05-06T07:08:09Z", "2024-05-06T07:08:09.123456Z", 7}));
  }
}

// A well-formed id without a row is an error for a single fetch. Listing the children of an
// unknown id is not: that gives an empty list.
TEST_F(LocalDirectories, FetchOfAnUnknownIdIsARowConversionError) {
  auto fetched = fetch_directory(db(), {.directory_id = security::generate_uuid_v4()});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind(), ErrorKind::RowConversion);
  EXPECT_EQ(fetched.error().display(), "row conversion: not found");
}

TEST_F(LocalDirectories, AnUndecodableRowFailsBothReads) {
  const std::string id = insert_directory_row(db(), root(), "Broken");
  insert_directory_row(db(), root(), "Fine");
  // SQLite keeps a text that does not look like a number as text even in an integer column, so the
  // update succeeds and the fault appears only when the row is decoded.
  run(db(), sql::update("Directory").set("sort_order", "not a number").where(sql::eq("id", id)).build());

  auto one = fetch_directory(db(), {.directory_id = std::string(id)});
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().kind(), ErrorKind::RowConversion);
  EXPECT_EQ(one.error().display(), "row conversion: type mismatch: expected i64, got text");

  // One bad row fails the whole listing although its sibling Fine can be decoded; no partial list
  // is returned.
  auto list = fetch_directories(db(), {.parent_id = root()});
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind(), ErrorKind::RowConversion);
}

TEST_F(LocalDirectories, ATextThatIsNoUuidIsRefusedBeforeAnyStatement) {
  const std::string child = insert_directory_row(db(), root(), "Child");
  add_note(db(), child, "kept");
  // A note filed under the bad text itself shows that no delete ran.
  add_note(db(), "not-a-uuid", "also kept");

  // The operations return different value types. Dropping the value and keeping the error gives
  // them one type, so they fit the same std::function in the table of cases.
  auto error_of = [](auto outcome) -> Result<void> {
    if (outcome) return {};
    return std::unexpected(std::move(outcome.error()));
  };
  struct Case {
    const char* operation;
    std::function<Result<void>(std::string_view)> call;
  };
  const Case cases[] = {
      {"fetch_directory",
       [&](std::string_view id) { return error_of(fetch_directory(db(), {.directory_id = std::string(id)})); }},
      {"fetch_directories",
       [&](std::string_view id) { return error_of(fetch_directories(db(), {.parent_id = std::string(id)})); }},
      {"remove_directory",
       [&](std::string_view id) { return error_of(remove_directory(db(), {.directory_id = std::string(id)})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Result<void> outcome = c.call("not-a-uuid");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), ErrorKind::Validation);
    EXPECT_NE(outcome.error().display().find("got 'not-a-uuid'"), std::string::npos) << outcome.error();
  }
  // Two notes, kept and also kept, and two directories, the root and Child.
  EXPECT_EQ(count(db(), "Note"), 2);
  EXPECT_EQ(count(db(), "Directory"), 2);
}

TEST_F(LocalDirectories, ListingGivesTheDirectChildrenOnly) {
  const std::string a = insert_directory_row(db(), root(), "A");
  const std::string b = insert_directory_row(db(), root(), "B");
  const std::string grandchild = insert_directory_row(db(), a, "A1");

  // The root is reported as its own parent when fetched, yet it must not appear among its own
  // children.
  auto children = fetch_directories(db(), {.parent_id = root()});
  ASSERT_TRUE(children) << children.error();
  EXPECT_EQ(sorted(ids_of(*children)), sorted({a, b}));
  for (const Directory& child : *children) EXPECT_EQ(child.parent_id, root());

  // The stored id is in lower case, so this finds the children only if the parent id is normalised
  // before the query.
  auto by_upper_case = fetch_directories(db(), {.parent_id = upper(root())});
  ASSERT_TRUE(by_upper_case) << by_upper_case.error();
  EXPECT_EQ(sorted(ids_of(*by_upper_case)), sorted({a, b}));

  // A directory without children and an id that names no directory both give an empty list, not an
  // error.
  for (const std::string& empty_parent : {grandchild, b, security::generate_uuid_v4()}) {
    SCOPED_TRACE(empty_parent);
    auto none = fetch_directories(db(), {.parent_id = empty_parent});
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
  }
}

// A removed note takes its links, versions, conflicts and path rows with it,
// as removing it alone does; the notes elsewhere keep theirs.
TEST_F(LocalDirectories, RemovingALeafDeletesItsNotesWithWhatRefersToThem) {
  const std::string leaf = insert_directory_row(db(), root(), "Leaf");
  const std::string below = insert_directory_row(db(), leaf, "Below");
  const std::string other = insert_directory_row(db(), root(), "Other");
  const std::string first = add_note(db(), leaf, "one");
  add_note(db(), leaf, "two");
  const std::string deep = add_note(db(), below, "deep");
  const std::string elsewhere = add_note(db(), other, "elsewhere");
  const std::string tag = security::generate_uuid_v4();
  const std::string device = security::generate_uuid_v4();
  // One note directly in the leaf, one a level deeper and one outside it get a row in both link
  // tables. Each table thus goes from three rows to one, the row of the note outside.
  for (const std::string& note : {first, deep, elsewhere}) {
    run(db(), sql::insert_into("NoteTag").columns({"note_id", "tag_id"}).values({note, tag}).build());
    run(db(), sql::insert_into("DeviceNoteMapping")
                  .columns({"device_id", "note_id", "local_path"})
                  .values({device, note, "/notes/" + note + ".md"})
                  .build());
  }

  // The upper-case id must also match the notes, whose directory_id was written in lower case.
  ASSERT_TRUE(remove_directory(db(), {.directory_id = upper(leaf)}));

  EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), other}));
  EXPECT_EQ(sorted_ids(db(), "Note"), (std::vector<std::string>{elsewhere}));
  EXPECT_EQ(count(db(), "NoteTag"), 1);
  EXPECT_EQ(count(db(), "DeviceNoteMapping"), 1);
}

TEST_F(LocalDirectories, RemovalDeletesNotesTopDownAndRowsBottomUpDepthFirst) {
  const std::string d = insert_directory_row(db(), root(), "D");
  const std::string c1 = insert_directory_row(db(), d, "C1");
  const std::string c2 = insert_directory_row(db(), d, "C2");
  insert_directory_row(db(), c1, "G1");
  add_note(db(), d, "nD");
  add_note(db(), c1, "nC1");
  add_note(db(), c2, "nC2");
  const std::string kept = add_note(db(), root(), "nRoot");
  // Started after the setup and before the removal, so the log holds exactly what remove_directory
  // deletes.
  record_deletions(db());

  // C1 and C2 share sort order 0, so the test does not assume which comes first and builds the
  // expected log from the listing. With C1 first it is: note nD, note nC1, dir G1, dir C1, note
  // nC2, dir C2, dir D.
  auto children = fetch_directories(db(), {.parent_id = d});
  ASSERT_TRUE(children);
  ASSERT_EQ(children->size(), 2u);
  // Children are visited in the order the listing gives them.
  std::vector<std::string> expected = {"note nD"};
  for (const Directory& child : *children) {
    if (child.id == c1) {
      expected.insert(expected.end(), {"note nC1", "dir G1", "dir C1"});
    } else {
      expected.insert(expected.end(), {"note nC2", "dir C2"});
    }
  }
  expected.push_back("dir D");

  ASSERT_TRUE(remove_directory(db(), {.directory_id = d}));
  EXPECT_EQ(deletions(db()), expected);
  EXPECT_EQ(sorted_ids(db(), "Directory"), (std::vector<std::string>{root()}));
  EXPECT_EQ(sorted_ids(db(), "Note"), (std::vector<std::string>{kept}));
}

TEST_F(LocalDirectories, RemovingAnUnknownIdDeletesOnlyNotesFiledUnderIt) {
  const std::string child = insert_directory_row(db(), root(), "Child");
  add_note(db(), child, "kept");
  const std::string unknown = security::generate_uuid_v4();
  add_note(db(), unknown, "orphan");

  // Removing an id without a directory succeeds and still deletes the notes filed under it, so the
  // count falls from two to one.
  ASSERT_TRUE(remove_directory(db(), {.directory_id = unknown}));
  EXPECT_EQ(count(db(), "Note"), 1);
  EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), child}));
}

TEST_F(LocalDirectories, TheRootIsRefusedAndNothingIsRemoved) {
  const std::string child = insert_directory_row(db(), root(), "Child");
  add_note(db(), root(), "top");
  add_note(db(), child, "inner");

  // The upper-case spelling shows that the id is normalised before it is compared with the root's.
  for (const std::string& spelling : {root(), upper(root())}) {
    SCOPED_TRACE(spelling);
    auto removed = remove_directory(db(), {.directory_id = spelling});
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind(), ErrorKind::Validation);
    EXPECT_EQ(removed.error().display(), "validation error: the root directory cannot be removed");
  }
  EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), child}));
  // The note filed directly in the root is still there, so the refusal comes before any note is
  // deleted.
  EXPECT_EQ(count(db(), "Note"), 2);
}

TEST_F(LocalDirectories, APlantedParentCycleIsWalkedOnce) {
  struct Case {
    const char* name;
    int size;  // directories in the cycle
  };
  for (const Case& c : {Case{"self-parent", 1}, Case{"two directories", 2}, Case{"three directories", 3}}) {
    SCOPED_TRACE(c.name);
    const std::string outside = insert_directory_row(db(), root(), "Outside");
    std::vector<std::string> cycle;
    // Builds a chain below Outside: Cycle0 under it, Cycle1 under Cycle0, and so on. With size 3,
    // closing the loop makes Cycle2 the parent of Cycle0. With size 1, Cycle0 becomes its own
    // parent. Either way Outside no longer has a child.
    for (int i = 0; i < c.size; ++i) {
      cycle.push_back(insert_directory_row(db(), i == 0 ? outside : cycle.back(), "Cycle" + std::to_string(i)));
      add_note(db(), cycle.back(), "note" + std::to_string(i));
    }
    // Close the loop: the first directory's parent becomes the last one.
    run(db(), sql::update("Directory").set("parent_id", cycle.back()).where(sql::eq("id", cycle.front())).build());

    // That the call returns is part of the test: a walk that did not remember the directories it
    // had visited would go round without end.
    ASSERT_TRUE(remove_directory(db(), {.directory_id = cycle.front()}));
    EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), outside}));
    EXPECT_EQ(count(db(), "Note"), 0);
    // Clears Outside so that the next case starts from the root alone and its expected ids hold.
    ASSERT_TRUE(remove_directory(db(), {.directory_id = outside}));
  }
}

TEST_F(LocalDirectories, AFailureMidwayDeletesNothing) {
  const std::string d = insert_directory_row(db(), root(), "D");
  for (const char* name : {"first", "second", "third"}) {
    const std::string child = insert_directory_row(db(), d, name);
    insert_directory_row(db(), child, std::string(name) + "-inner");
    add_note(db(), child, std::string("note-") + name);
  }
  add_note(db(), d, "note-D");
  // RAISE(ABORT) undoes only the statement that hit it. Deletes made by earlier statements come
  // back only if the whole removal is one transaction, which the checks below depend on.
  run_sql(db(),
          "CREATE TRIGGER block_second BEFORE DELETE ON Directory WHEN OLD.name = 'second' "
          "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
  const auto before = sorted_ids(db(), "Directory");

  auto removed = remove_directory(db(), {.directory_id = d});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::Database);
  EXPECT_NE(removed.error().display().find("blocked"), std::string::npos) << removed.error();
  // Not half a subtree: every row is still there.
  EXPECT_EQ(sorted_ids(db(), "Directory"), before);
  // One note in each of the three children and one in D itself.
  EXPECT_EQ(count(db(), "Note"), 4);

  // With the trigger gone the same call succeeds, so the failed attempt did not leave the database
  // stuck.
  run_sql(db(), "DROP TRIGGER block_second");
  ASSERT_TRUE(remove_directory(db(), {.directory_id = d}));
  EXPECT_EQ(sorted_ids(db(), "Directory"), (std::vector<std::string>{root()}));
  EXPECT_EQ(count(db(), "Note"), 0);
}

TEST_F(LocalDirectories, CreateMoveRenameReorder) {
  auto made = add_directory(db(), {.parent_id = root(), .name = "Projects"});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->parent_id, root());
  EXPECT_EQ(made->name, "Projects");
  EXPECT_EQ(made->sort_order, 0);
  // A UUID text has 32 hex digits and 4 hyphens. Index 14 is the first digit of the third group (8
  // + 1 + 4 + 1 characters come before it) and holds the version.
  EXPECT_EQ(made->id.size(), 36u);
  EXPECT_EQ(made->id[14], '7');  // time-ordered
  auto listed = fetch_directories(db(), {.parent_id = root()});
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{made->id}));

  // 255 is the longest accepted length; the first bad name below is one longer.
  EXPECT_TRUE(add_directory(db(), {.parent_id = root(), .name = std::string(255, 'n')}));
  // The literal is split before the b because a hex escape takes every hex digit that follows:
  // "\x01b" would be the single character 0x1B.
  for (const std::string& bad : {std::string(256, 'n'), std::string(), std::string("   "), std::string("a\x01") + "b"}) {
    auto refused = add_directory(db(), {.parent_id = root(), .name = bad});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
    EXPECT_NE(refused.error().display().find("directory name"), std::string::npos) << refused.error();
  }
  // The root, Projects and the directory with the 255-character name; the refused names added
  // nothing.
  EXPECT_EQ(count(db(), "Directory"), 3);

  // Outer spaces are kept, although a name made only of spaces is refused.
  ASSERT_TRUE(rename_directory(db(), {.directory_id = made->id, .name = " Work "}));
  EXPECT_EQ(fetch_directory(db(), {.directory_id = made->id})->name, " Work ") << "stored untrimmed";
  // A rename that matches no row is a success, and the form of the id is not checked, unlike in
  // fetch and remove.
  EXPECT_TRUE(rename_directory(db(), {.directory_id = "not-a-uuid", .name = "x"}));
  // A rename meets the rule a new directory's name meets, with its texts.
  for (const std::string& bad : {std::string(), std::string("   "), std::string(256, 'n'),
                                 std::string("a\x01") + "b", std::string("a\xED\xB0\x80")}) {
    SCOPED_TRACE(bad);
    auto created = add_directory(db(), {.parent_id = root(), .name = bad});
    ASSERT_FALSE(created);
    auto renamed = rename_directory(db(), {.directory_id = made->id, .name = bad});
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().kind(), ErrorKind::Validation);
    EXPECT_EQ(renamed.error().display(), created.error().display());
  }
  EXPECT_EQ(fetch_directory(db(), {.directory_id = made->id})->name, " Work ");
  EXPECT_EQ(count(db(), "Directory"), 3);

  const std::string a = insert_directory_row(db(), made->id, "A");
  const std::string b = insert_directory_row(db(), made->id, "B");
  ASSERT_TRUE(reorder_directory(db(), {.directory_id = a, .sort_order = 7}));
  EXPECT_EQ(fetch_directory(db(), {.directory_id = a})->sort_order, 7);
  // The sibling keeps its 0: reordering writes one row and does not renumber the others.
  EXPECT_EQ(fetch_directory(db(), {.directory_id = b})->sort_order, 0);

  ASSERT_TRUE(move_directory(db(), {.directory_id = b, .parent_id = a}));
  EXPECT_EQ(fetch_directory(db(), {.directory_id = b})->parent_id, a);
  // A well-formed id that no row has. Moving or reordering it succeeds without effect, as a rename
  // does.
  const std::string missing = "0190a5b2-0000-7000-8000-000000000abc";
  EXPECT_TRUE(move_directory(db(), {.directory_id = missing, .parent_id = root()}));
  EXPECT_TRUE(reorder_directory(db(), {.directory_id = missing, .sort_order = 3}));
}

TEST_F(LocalDirectories, MoveIntoItsOwnSubtreeIsRefused) {
  const std::string top = insert_directory_row(db(), root(), "top");
  const std::string mid = insert_directory_row(db(), top, "mid");
  const std::string low = insert_directory_row(db(), mid, "low");
  // Covers the directory itself, its child and its grandchild. For low the parent chain is low,
  // mid, top, so looking only at the target's direct parent would miss it.
  for (const std::string& target : {top, mid, low}) {
    SCOPED_TRACE(target);
    auto refused = move_directory(db(), {.directory_id = top, .parent_id = target});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "validation error: cannot move a directory into itself or one of its subdirectories");
  }
  EXPECT_EQ(fetch_directory(db(), {.directory_id = top})->parent_id, root());
  // Moving down a branch that is not its own is fine, and so is moving up.
  const std::string other = insert_directory_row(db(), root(), "other");
  EXPECT_TRUE(move_directory(db(), {.directory_id = top, .parent_id = other}));
  // These moves build on one another. Once low sits under the root it is no longer below top, and
  // putting it back under top is allowed because top's chain, other and then the root, does not
  // contain low.
  EXPECT_TRUE(move_directory(db(), {.directory_id = low, .parent_id = root()}));
  EXPECT_TRUE(move_directory(db(), {.directory_id = low, .parent_id = top}));
}

TEST_F(LocalDirectories, AddWithIdKeepsTheGivenIdAndChecksAsAddDoes) {
  const std::string id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6a7b";
  auto made = add_directory_with_id(db(), "0190A0B0-C0D0-7E0F-8A1B-2C3D4E5F6A7B", root(), "Cloud folder");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->id, id) << "stored in canonical form";
  EXPECT_EQ(made->parent_id, root());
  EXPECT_EQ(made->name, "Cloud folder");

  // A second directory under a taken id is refused, the first unchanged.
  EXPECT_FALSE(add_directory_with_id(db(), id, root(), "Other"));
  // The name is unchanged, so a taken id is neither overwritten nor merged.
  EXPECT_EQ(fetch_directory(db(), {.directory_id = id})->name, "Cloud folder");

  auto bad_id = add_directory_with_id(db(), "not-a-uuid", root(), "x");
  ASSERT_FALSE(bad_id);
  EXPECT_EQ(bad_id.error().kind(), ErrorKind::Validation);
  const std::string other = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6a7c";
  auto bad_name = add_directory_with_id(db(), other, root(), "   ");
  ASSERT_FALSE(bad_name);
  // The right-hand call is refused as well, so it adds no row to the count below.
  EXPECT_EQ(bad_name.error().display(), add_directory(db(), {.parent_id = root(), .name = "   "}).error().display());
  EXPECT_FALSE(add_directory_with_id(db(), other, "not-a-uuid", "x"));
  // Only the root and Cloud folder: a taken id, a bad id, a bad name and a bad parent each left
  // the table as it was.
  EXPECT_EQ(count(db(), "Directory"), 2);
}

TEST(LocalDirectoriesSingleFile, RemovalPersistsAndTheRootStays) {
  // Declared before the databases so that it is destroyed after them, when the file is no longer
  // open.
  test::TempDir dir;
  const std::string path = (dir / "notes.redb").string();
  // Both ids outlive the inner block, whose end closes the first database before the file is
  // opened again.
  std::string root;
  std::string kept;
  {
    auto db = Db::single_file(path);
    ASSERT_TRUE(db) << db.error();
    root = db->root_id();
    kept = insert_directory_row(*db, root, "Kept");
    const std::string gone = insert_directory_row(*db, root, "Gone");
    insert_directory_row(*db, gone, "Gone inner");
    add_note(*db, gone, "gone note");
    ASSERT_TRUE(remove_directory(*db, {.directory_id = gone}));
    EXPECT_FALSE(remove_directory(*db, {.directory_id = root}));
  }
  auto db = Db::single_file(path);
  ASSERT_TRUE(db) << db.error();
  // The root's id is read back from the file; a new one on each opening would cut off every
  // directory stored under the old root.
  EXPECT_EQ(db->root_id(), root);
  auto children = fetch_directories(*db, {.parent_id = root});
  ASSERT_TRUE(children) << children.error();
  EXPECT_EQ(ids_of(*children), (std::vector<std::string>{kept}));
  EXPECT_EQ(count(*db, "Note"), 0);
  auto fetched = fetch_directory(*db, {.directory_id = kept});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->name, "Kept");
  EXPECT_EQ(fetched->parent_id, root);
}

// What a memory notebook cannot show: the snapshot folders of the removed
// notes go after the commit, with every row that names them, at any depth;
// a note elsewhere keeps its folder and rows.
TEST(LocalDirectoriesSingleFile, RemovalTakesEveryRowAndSnapshotFolderOfItsNotes) {
  test::TempDir dir;
  auto db = Db::single_file((dir / "notes.redb").string());
  ASSERT_TRUE(db) << db.error();
  // The backend takes over the database by move, so from here on rows are reached through
  // notebook.db() and not through db.
  LocalBackend notebook(std::move(*db));
  const std::string root = notebook.root_id();
  const std::string gone = insert_directory_row(notebook.db(), root, "Gone");
  const std::string inner = insert_directory_row(notebook.db(), gone, "Inner");
  const std::vector<std::string> leaving = {add_note(notebook.db(), gone, "outer"),
                                            add_note(notebook.db(), inner, "deep")};
  const std::string staying = add_note(notebook.db(), root, "staying");
  auto tag = notebook.add_tag({.name = "urgent"});
  ASSERT_TRUE(tag) << tag.error();
  auto workspace = notebook.add_workspace({.name = "Work"});
  ASSERT_TRUE(workspace) << workspace.error();
  const test::NoteLinks links{.tag_id = tag->id,
                              .workspace_id = workspace->id,
                              .device_id = notebook.current_device_id().value_or(""),
                              .folder = dir / "files"};
  for (const std::string& note : leaving) test::link_note_everywhere(notebook, note, links);
  test::link_note_everywhere(notebook, staying, links);
  const std::int64_t staying_rows = test::rows_naming_note(notebook.db(), staying);
  // One row in Note itself and one in each link table. This confirms that the setup reached every
  // table, without which the zero counts after the removal would prove little.
  EXPECT_EQ(staying_rows, 1 + static_cast<std::int64_t>(test::note_link_tables.size()));
  // The folders must exist beforehand, or their absence afterwards would show nothing.
  for (const std::string& note : leaving) ASSERT_TRUE(std::filesystem::is_directory(dir / "versions" / note));

  // Goes through LocalBackend, where the tests above call the free function on a Db.
  ASSERT_TRUE(notebook.remove_directory({.directory_id = gone}));

  EXPECT_EQ(sorted_ids(notebook.db(), "Directory"), (std::vector<std::string>{root}));
  for (const std::string& note : leaving) {
    EXPECT_EQ(test::rows_naming_note(notebook.db(), note), 0) << note;
    EXPECT_FALSE(std::filesystem::exists(dir / "versions" / note)) << note;
  }
  // Compared with the count taken before the removal, so a single lost link row of the remaining
  // note would show.
  EXPECT_EQ(test::rows_naming_note(notebook.db(), staying), staying_rows);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "versions" / staying));
}

}  // namespace
}  // namespace mw::local
