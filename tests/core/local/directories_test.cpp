// Reading and removing directories of the local store, on real databases.

#include "core/local/directories.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/local/sql/row_decoder.hpp"
#include "core/local/sql/statement.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

struct IdRow {
  std::string id;
};
MW_RECORD(IdRow, MW_FIELD(id));

struct WhatRow {
  std::string what;
};
MW_RECORD(WhatRow, MW_FIELD(what));

void run(Db& db, const sql::Statement& statement) {
  auto done = db.storage().execute(statement);
  ASSERT_TRUE(done) << done.error();
}

void run_sql(Db& db, std::string_view text) {
  auto done = db.storage().execute_sql(text);
  ASSERT_TRUE(done) << done.error();
}

std::string add_directory(Db& db, std::optional<std::string> parent, const std::string& name,
                          std::int64_t sort_order = 0) {
  std::string id = security::generate_uuid_v4();
  sql::Assigned parent_value = parent ? sql::Assigned(*parent) : sql::Assigned(nullptr);
  run(db, sql::insert_into("Directory")
              .columns({"id", "parent_id", "name", "sort_order"})
              .values({id, parent_value, name, sort_order})
              .build());
  return id;
}

std::string add_note(Db& db, const std::string& directory_id, const std::string& name) {
  std::string id = security::generate_uuid_v4();
  run(db, sql::insert_into("Note").columns({"id", "name", "directory_id"}).values({id, name, directory_id}).build());
  return id;
}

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

std::int64_t count(Db& db, std::string_view table) {
  auto result = db.storage().execute_sql("SELECT count(*) FROM \"" + std::string(table) + "\"");
  EXPECT_TRUE(result) << result.error();
  return result ? result->rows()->rows.at(0).at(0).integer : -1;
}

std::vector<std::string> ids_of(const std::vector<Directory>& directories) {
  std::vector<std::string> ids;
  for (const auto& d : directories) ids.push_back(d.id);
  return ids;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Records every deleted Note and Directory row, in deletion order.
void record_deletions(Db& db) {
  run_sql(db, "CREATE TABLE Deleted (seq INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT NOT NULL)");
  run_sql(db,
          "CREATE TRIGGER note_deleted AFTER DELETE ON Note BEGIN "
          "INSERT INTO Deleted (what) VALUES ('note ' || OLD.name); END");
  run_sql(db,
          "CREATE TRIGGER directory_deleted AFTER DELETE ON Directory BEGIN "
          "INSERT INTO Deleted (what) VALUES ('dir ' || OLD.name); END");
}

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

class LocalDirectories : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::memory();
    ASSERT_TRUE(opened) << opened.error();
    db_.emplace(std::move(*opened));
  }
  Db& db() { return *db_; }
  const std::string& root() { return db_->root_id(); }

  std::optional<Db> db_;
};

TEST_F(LocalDirectories, FetchReportsTheRootAsItsOwnParent) {
  auto fetched = fetch_directory(db(), root());
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->id, root());
  EXPECT_EQ(fetched->parent_id, root());
  EXPECT_EQ(fetched->name, "Notes");
  EXPECT_EQ(fetched->sort_order, 0);
  ASSERT_GE(fetched->created_at.size(), 20u);
  EXPECT_EQ(fetched->created_at[10], 'T');
  EXPECT_EQ(fetched->created_at.back(), 'Z');
}

TEST_F(LocalDirectories, FetchGivesEveryFieldOfAChildAndAcceptsAnySpellingOfItsId) {
  const std::string id = add_directory(db(), root(), "Projects", 7);
  run_sql(db(),
          "UPDATE Directory SET created_at = '2024-05-06T07:08:09.000000000Z', "
          "updated_at = '2024-05-06T07:08:09.123456000Z'");

  for (const std::string& spelling : {id, upper(id), "{" + id + "}"}) {
    SCOPED_TRACE(spelling);
    auto fetched = fetch_directory(db(), spelling);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, (Directory{id, root(), "Projects", "2024-05-06T07:08:09Z", "2024-05-06T07:08:09.123456Z", 7}));
  }
}

TEST_F(LocalDirectories, FetchOfAnUnknownIdIsARowConversionError) {
  auto fetched = fetch_directory(db(), security::generate_uuid_v4());
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind(), ErrorKind::RowConversion);
  EXPECT_EQ(fetched.error().display(), "row conversion: not found");
}

TEST_F(LocalDirectories, AnUndecodableRowFailsBothReads) {
  const std::string id = add_directory(db(), root(), "Broken");
  add_directory(db(), root(), "Fine");
  run(db(), sql::update("Directory").set("sort_order", "not a number").where(sql::eq("id", id)).build());

  auto one = fetch_directory(db(), id);
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().kind(), ErrorKind::RowConversion);
  EXPECT_EQ(one.error().display(), "row conversion: type mismatch: expected i64, got text");

  auto list = fetch_directories(db(), root());
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind(), ErrorKind::RowConversion);
}

TEST_F(LocalDirectories, ATextThatIsNoUuidIsRefusedBeforeAnyStatement) {
  const std::string child = add_directory(db(), root(), "Child");
  add_note(db(), child, "kept");
  // A note filed under the bad text itself shows that no delete ran.
  add_note(db(), "not-a-uuid", "also kept");

  auto error_of = [](auto outcome) -> Result<void> {
    if (outcome) return {};
    return std::unexpected(std::move(outcome.error()));
  };
  struct Case {
    const char* operation;
    std::function<Result<void>(std::string_view)> call;
  };
  const Case cases[] = {
      {"fetch_directory", [&](std::string_view id) { return error_of(fetch_directory(db(), id)); }},
      {"fetch_directories", [&](std::string_view id) { return error_of(fetch_directories(db(), id)); }},
      {"remove_directory", [&](std::string_view id) { return error_of(remove_directory(db(), id)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Result<void> outcome = c.call("not-a-uuid");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), ErrorKind::Validation);
    EXPECT_NE(outcome.error().display().find("got 'not-a-uuid'"), std::string::npos) << outcome.error();
  }
  EXPECT_EQ(count(db(), "Note"), 2);
  EXPECT_EQ(count(db(), "Directory"), 2);
}

TEST_F(LocalDirectories, ListingGivesTheDirectChildrenOnly) {
  const std::string a = add_directory(db(), root(), "A");
  const std::string b = add_directory(db(), root(), "B");
  const std::string grandchild = add_directory(db(), a, "A1");

  auto children = fetch_directories(db(), root());
  ASSERT_TRUE(children) << children.error();
  EXPECT_EQ(sorted(ids_of(*children)), sorted({a, b}));
  for (const Directory& child : *children) EXPECT_EQ(child.parent_id, root());

  auto by_upper_case = fetch_directories(db(), upper(root()));
  ASSERT_TRUE(by_upper_case) << by_upper_case.error();
  EXPECT_EQ(sorted(ids_of(*by_upper_case)), sorted({a, b}));

  for (const std::string& empty_parent : {grandchild, b, security::generate_uuid_v4()}) {
    SCOPED_TRACE(empty_parent);
    auto none = fetch_directories(db(), empty_parent);
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
  }
}

TEST_F(LocalDirectories, RemovingALeafDeletesItsNotesAndRowButNotTheirLinks) {
  const std::string leaf = add_directory(db(), root(), "Leaf");
  const std::string other = add_directory(db(), root(), "Other");
  const std::string first = add_note(db(), leaf, "one");
  add_note(db(), leaf, "two");
  const std::string elsewhere = add_note(db(), other, "elsewhere");
  const std::string tag = security::generate_uuid_v4();
  run(db(), sql::insert_into("NoteTag").columns({"note_id", "tag_id"}).values({first, tag}).build());
  run(db(), sql::insert_into("DeviceNoteMapping")
                .columns({"device_id", "note_id", "local_path"})
                .values({security::generate_uuid_v4(), first, "/notes/one.md"})
                .build());

  ASSERT_TRUE(remove_directory(db(), upper(leaf)));

  EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), other}));
  EXPECT_EQ(sorted_ids(db(), "Note"), (std::vector<std::string>{elsewhere}));
  EXPECT_EQ(count(db(), "NoteTag"), 1);
  EXPECT_EQ(count(db(), "DeviceNoteMapping"), 1);
}

TEST_F(LocalDirectories, RemovalDeletesNotesTopDownAndRowsBottomUpDepthFirst) {
  const std::string d = add_directory(db(), root(), "D");
  const std::string c1 = add_directory(db(), d, "C1");
  const std::string c2 = add_directory(db(), d, "C2");
  add_directory(db(), c1, "G1");
  add_note(db(), d, "nD");
  add_note(db(), c1, "nC1");
  add_note(db(), c2, "nC2");
  const std::string kept = add_note(db(), root(), "nRoot");
  record_deletions(db());

  auto children = fetch_directories(db(), d);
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

  ASSERT_TRUE(remove_directory(db(), d));
  EXPECT_EQ(deletions(db()), expected);
  EXPECT_EQ(sorted_ids(db(), "Directory"), (std::vector<std::string>{root()}));
  EXPECT_EQ(sorted_ids(db(), "Note"), (std::vector<std::string>{kept}));
}

TEST_F(LocalDirectories, RemovingAnUnknownIdDeletesOnlyNotesFiledUnderIt) {
  const std::string child = add_directory(db(), root(), "Child");
  add_note(db(), child, "kept");
  const std::string unknown = security::generate_uuid_v4();
  add_note(db(), unknown, "orphan");

  ASSERT_TRUE(remove_directory(db(), unknown));
  EXPECT_EQ(count(db(), "Note"), 1);
  EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), child}));
}

TEST_F(LocalDirectories, TheRootIsRefusedAndNothingIsRemoved) {
  const std::string child = add_directory(db(), root(), "Child");
  add_note(db(), root(), "top");
  add_note(db(), child, "inner");

  for (const std::string& spelling : {root(), upper(root())}) {
    SCOPED_TRACE(spelling);
    auto removed = remove_directory(db(), spelling);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind(), ErrorKind::Validation);
    EXPECT_EQ(removed.error().display(), "validation error: the root directory cannot be removed");
  }
  EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), child}));
  EXPECT_EQ(count(db(), "Note"), 2);
}

TEST_F(LocalDirectories, APlantedParentCycleIsWalkedOnce) {
  struct Case {
    const char* name;
    int size;  // directories in the cycle
  };
  for (const Case& c : {Case{"self-parent", 1}, Case{"two directories", 2}, Case{"three directories", 3}}) {
    SCOPED_TRACE(c.name);
    const std::string outside = add_directory(db(), root(), "Outside");
    std::vector<std::string> cycle;
    for (int i = 0; i < c.size; ++i) {
      cycle.push_back(add_directory(db(), i == 0 ? outside : cycle.back(), "Cycle" + std::to_string(i)));
      add_note(db(), cycle.back(), "note" + std::to_string(i));
    }
    // Close the loop: the first directory's parent becomes the last one.
    run(db(), sql::update("Directory").set("parent_id", cycle.back()).where(sql::eq("id", cycle.front())).build());

    ASSERT_TRUE(remove_directory(db(), cycle.front()));
    EXPECT_EQ(sorted_ids(db(), "Directory"), sorted({root(), outside}));
    EXPECT_EQ(count(db(), "Note"), 0);
    ASSERT_TRUE(remove_directory(db(), outside));
  }
}

TEST_F(LocalDirectories, AFailureMidwayKeepsWhatWasDeletedAndASecondCallFinishes) {
  const std::string d = add_directory(db(), root(), "D");
  for (const char* name : {"first", "second", "third"}) {
    const std::string child = add_directory(db(), d, name);
    add_directory(db(), child, std::string(name) + "-inner");
    add_note(db(), child, std::string("note-") + name);
  }
  add_note(db(), d, "note-D");
  run_sql(db(),
          "CREATE TRIGGER block_second BEFORE DELETE ON Directory WHEN OLD.name = 'second' "
          "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
  // The listing decides which child is walked second; block that one.
  auto children = fetch_directories(db(), d);
  ASSERT_TRUE(children);
  ASSERT_EQ(children->size(), 3u);
  run(db(), sql::update("Directory").set("name", "renamed").where(sql::eq("name", "second")).build());
  run(db(), sql::update("Directory").set("name", "second").where(sql::eq("id", (*children)[1].id)).build());
  const std::string blocked = (*children)[1].id;

  auto removed = remove_directory(db(), d);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::Database);
  EXPECT_NE(removed.error().display().find("blocked"), std::string::npos) << removed.error();

  auto left = fetch_directories(db(), d);
  ASSERT_TRUE(left);
  EXPECT_EQ(sorted(ids_of(*left)), sorted({blocked, (*children)[2].id}));
  EXPECT_TRUE(fetch_directory(db(), d));
  auto third_inner = fetch_directories(db(), (*children)[2].id);
  ASSERT_TRUE(third_inner);
  EXPECT_EQ(third_inner->size(), 1u);
  // The blocked child's own inner directory was already removed, as were
  // the notes of D, of the first subtree and of the blocked child.
  auto blocked_inner = fetch_directories(db(), blocked);
  ASSERT_TRUE(blocked_inner);
  EXPECT_TRUE(blocked_inner->empty());
  EXPECT_EQ(count(db(), "Note"), 1);

  run_sql(db(), "DROP TRIGGER block_second");
  ASSERT_TRUE(remove_directory(db(), d));
  EXPECT_EQ(sorted_ids(db(), "Directory"), (std::vector<std::string>{root()}));
  EXPECT_EQ(count(db(), "Note"), 0);
}

TEST(LocalDirectoriesSingleFile, RemovalPersistsAndTheRootStays) {
  test::TempDir dir;
  const std::string path = (dir / "notes.redb").string();
  std::string root;
  std::string kept;
  {
    auto db = Db::single_file(path);
    ASSERT_TRUE(db) << db.error();
    root = db->root_id();
    kept = add_directory(*db, root, "Kept");
    const std::string gone = add_directory(*db, root, "Gone");
    add_directory(*db, gone, "Gone inner");
    add_note(*db, gone, "gone note");
    ASSERT_TRUE(remove_directory(*db, gone));
    EXPECT_FALSE(remove_directory(*db, root));
  }
  auto db = Db::single_file(path);
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(db->root_id(), root);
  auto children = fetch_directories(*db, root);
  ASSERT_TRUE(children) << children.error();
  EXPECT_EQ(ids_of(*children), (std::vector<std::string>{kept}));
  EXPECT_EQ(count(*db, "Note"), 0);
  auto fetched = fetch_directory(*db, kept);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->name, "Kept");
  EXPECT_EQ(fetched->parent_id, root);
}

}  // namespace
}  // namespace mw::local
