/*
 * Runs the note service against an emulated cloud and checks what it reads: one folder level, the
 * whole tree in pages of a thousand, and the changes since a cursor. A test seeds rows, may plant
 * a fault for a chosen request, calls the service, then compares both the returned ids and the
 * requests found in the emulator's journal. The expected ids are worked out from the emulator's
 * own rows, so filter and order are checked apart from the service. Faults have to be planted
 * before the call they are meant for, and the journal is cleared after seeding wherever the exact
 * requests matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/daemon/daemon_token_storage.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"
#include "tests/support/cloud/database.hpp"
#include "tests/support/cloud/schema.hpp"

namespace mw::services::test_support {
namespace {

// Notes need a folder id, not the folder itself.
constexpr const char* folder_id = "0b7a3f52-6a43-4c4c-9a8e-3f1f4f0d2c11";

// The id makes the order total. With equal names and no second key, rows could change places
// between two page requests, and a row might then be read twice or not at all.
constexpr const char* tree_order = "order=name.asc.nullslast,id.asc.nullslast";

// The query is the same for a first page and a later one, because the position travels in the
// Range header. Comparing `Sent` values therefore shows how many pages were asked for; `ranges`
// shows which ones.
Sent directory_page() {
  return {"GET", "/rest/v1/directories", std::string("select=*&deleted_at=is.null&") + tree_order, ""};
}
Sent note_page() {
  return {"GET", "/rest/v1/notes", std::string("select=*&deleted_at=is.null&sync=eq.true&") + tree_order, ""};
}
// Carries the same filters as the page request, so that the total speaks of the same rows the
// pages deliver. A count has no use for an order, so none is sent.
Sent directory_count() { return {"HEAD", "/rest/v1/directories", "select=*&deleted_at=is.null", ""}; }
Sent note_count() { return {"HEAD", "/rest/v1/notes", "select=*&deleted_at=is.null&sync=eq.true", ""}; }

// These overloads keep the order of their input, so comparing two id lists checks the order as
// well as the members, and a repeated row shows up as a repeated id.
std::vector<std::string> ids_of(const std::vector<models::TreeItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

std::vector<std::string> ids_of(const std::vector<models::Note>& notes) {
  std::vector<std::string> ids;
  for (const auto& note : notes) ids.push_back(note.id);
  return ids;
}

std::vector<std::string> ids_of(const std::vector<models::Directory>& directories) {
  std::vector<std::string> ids;
  for (const auto& directory : directories) ids.push_back(directory.id);
  return ids;
}

std::vector<std::string> ids_of(const std::vector<test::cloud::Row>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row["id"].get<std::string>());
  return ids;
}

// `rows` in the tree's order: by name, then by id.
std::vector<test::cloud::Row> in_tree_order(std::vector<test::cloud::Row> rows) {
  // Names compare as text, byte by byte: "Folder 10" comes before "Folder 2". Tests that need the
  // order to follow a number pad it with zeros.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::pair(a["name"].template get<std::string>(), a["id"].template get<std::string>()) <
           std::pair(b["name"].template get<std::string>(), b["id"].template get<std::string>());
  });
  return rows;
}

// Adds bulk seeding, planted answers and request checks to the notes fixture. The tests can count
// rows exactly because setup leaves the directories table empty.
class TreeTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    // The core made its root folder when it connected; these tests start
    // from an empty cloud.
    emulator_.with_db([](test::cloud::Database& db) {
      auto& folders = db.data(*test::cloud::find_table("directories"));
      // The keys are gathered before anything is erased, so the loop over the rows never walks a
      // container that is being changed under it.
      std::vector<test::cloud::TableData::Seq> all;
      for (const auto& [seq, row] : folders.rows()) all.push_back(seq);
      for (const auto seq : all) folders.erase(seq);
    });
  }

  // `count` folders, or notes, of the user in one insert; `more` over
  // each row's columns.
  void seed_many(std::string_view table, std::size_t count, const std::function<nlohmann::json(std::size_t)>& more) {
    // The user id is written after `more` has run and so replaces one given there. The folder id
    // of a note is a mere default: a row that brings its own directory_id keeps it.
    auto rows = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i) {
      nlohmann::json row = more(i);
      row["user_id"] = user_id_;
      if (table == "notes" && !row.contains("directory_id")) row["directory_id"] = folder_id;
      rows.push_back(std::move(row));
    }
    emulator_.seed(table, rows);
  }
  // The numbers are not padded, so for more than ten folders the tree's order differs from the
  // order of insertion. A service that returned rows as inserted would fail the comparisons.
  void seed_folders(std::size_t count) {
    seed_many("directories", count, [](std::size_t i) {
      return nlohmann::json{{"name", "Folder " + std::to_string(i)}, {"parent_id", "root"}};
    });
  }

  // Every live folder in the tree's order, then every live note in sync.
  std::vector<std::string> expected_tree() {
    std::vector<std::string> ids;
    for (const auto table : {"directories", "notes"}) {
      for (const auto& row : in_tree_order(emulator_.rows(table))) {
        // A row without a sync key passes as in sync, which lets one condition serve both tables.
        if (row["deleted_at"].is_null() && row.value("sync", true)) ids.push_back(row["id"].get<std::string>());
      }
    }
    return ids;
  }

  // The whole tree reads its folders and its notes side by side: each
  // kind's requests keep their order, the two kinds' only between them.
  std::vector<Sent> sent_to_table(std::string_view table) {
    std::vector<Sent> found;
    for (auto& request : sent()) {
      if (request.path == "/rest/v1/" + std::string(table)) found.push_back(std::move(request));
    }
    return found;
  }
  // Exactly these requests, in this order for each kind.
  void expect_sent(const std::vector<Sent>& directories, const std::vector<Sent>& notes) {
    // The size check at the end catches a request to a third path, which the two comparisons per
    // table would not see.
    EXPECT_EQ(sent_to_table("directories"), directories);
    EXPECT_EQ(sent_to_table("notes"), notes);
    EXPECT_EQ(sent().size(), directories.size() + notes.size()) << "nothing else was sent";
  }
  // The Range header of every request to `table`, in order ("" for none).
  std::vector<std::string> ranges(std::string_view table) { return header_of_requests("Range", table); }
  // As with `ranges`, a request without the header gives "", so a page and a count can be told
  // apart by position.
  std::vector<std::string> preferences(std::string_view table) { return header_of_requests("Prefer", table); }

  // A failed fetch is recorded as a test failure and then answered with an empty list, so the
  // caller's later checks still run. A test that expects an empty tree cannot pass by way of an
  // error.
  std::vector<models::TreeItem> full_tree() {
    auto tree = wait(service().fetch_full_tree());
    EXPECT_TRUE(tree) << failure_text(tree);
    return tree ? *tree : std::vector<models::TreeItem>{};
  }

  // The answer the emulator gives in place of one request.
  void answer_instead(std::string method, std::string path, std::size_t nth, std::vector<test::cloud::Header> headers,
                      std::string body) {
    // The fault is picked by method and path together: for `nth` 2 with GET, a HEAD to the same
    // path in between does not count. The status stays 200, so the service takes the body for a
    // genuine answer.
    headers.push_back({"Content-Type", "application/json"});
    emulator_.add_fault(test::cloud::Fault{.method = std::move(method),
                                           .path = std::move(path),
                                           .nth = nth,
                                           .kind = test::cloud::Fault::Kind::status,
                                           .status = 200,
                                           .headers = std::move(headers),
                                           .body = std::move(body)});
  }
  // An `nth` of 0 refuses every matching request, 1 just the first. The message in the body is
  // what a test can look for in the error's payload.
  void refuse(std::string method, std::string path, std::size_t nth, int status) {
    emulator_.add_fault(test::cloud::Fault{.method = std::move(method),
                                           .path = std::move(path),
                                           .nth = nth,
                                           .kind = test::cloud::Fault::Kind::status,
                                           .status = status,
                                           .body = R"({"message":"refused on purpose"})"});
  }

 private:
  std::vector<std::string> header_of_requests(std::string_view name, std::string_view table) {
    std::vector<std::string> values;
    for (const auto& request : emulator_.journal().requests()) {
      if (request.path != "/rest/v1/" + std::string(table)) continue;
      std::string value;
      for (const auto& header : request.headers) {
        // The sizes are compared first because this form of std::equal reads as many characters
        // from the header's name as `name` has. Names are matched without regard to case, as HTTP
        // demands, and the characters are taken as unsigned because std::tolower is undefined for
        // negative values.
        if (header.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), header.name.begin(),
                       [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })) {
          value = header.value;
        }
      }
      // Pushed even when the header was missing, so that the nth value belongs to the nth request
      // to the table.
      values.push_back(value);
    }
    return values;
  }
};

// ---- one level --------------------------------------------------------------

TEST_F(TreeTest, OneLevelListsTheChildFoldersByNameThenTheNotesByName) {
  const auto parent = seed_directory("Parent");
  // Zeta is seeded before Alpha, so the expected list, Alpha first, cannot come from insertion
  // order. The deleted folder, the folder elsewhere, the private note and the trashed note each
  // test a different filter.
  const auto zeta = seed_directory("Zeta", parent);
  const auto alpha = seed_directory("Alpha", parent);
  seed_row("directories", {{"name", "Gone"}, {"parent_id", parent}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  seed_directory("Elsewhere");
  const auto note = seed_note(parent, "Plan");
  seed_row("notes", {{"directory_id", parent}, {"name", "Private"}, {"sync", false}});
  seed_row("notes", {{"directory_id", parent}, {"name", "Trashed"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  emulator_.journal().clear();

  auto items = wait(service().fetch_tree_items(parent));
  ASSERT_TRUE(items) << failure_text(items);
  EXPECT_EQ(ids_of(*items), (std::vector<std::string>{alpha, zeta, note}));
  EXPECT_TRUE((*items)[0].is_directory());
  EXPECT_TRUE((*items)[2].is_note());
  // A single level is ordered by name alone, without the id that the paged tree needs, and the
  // folders are asked for before the notes.
  EXPECT_EQ(
      sent(),
      (std::vector<Sent>{
          {"GET", "/rest/v1/directories",
           "select=*&deleted_at=is.null&parent_id=eq." + parent + "&order=name.asc.nullslast", ""},
          {"GET", "/rest/v1/notes",
           "select=*&deleted_at=is.null&sync=eq.true&directory_id=eq." + parent + "&order=name.asc.nullslast", ""},
      }));
}

TEST_F(TreeTest, OneLevelOfAnEmptyFolderIsEmpty) {
  const auto parent = seed_directory("Parent");
  auto items = wait(service().fetch_tree_items(parent));
  ASSERT_TRUE(items) << failure_text(items);
  EXPECT_TRUE(items->empty());
}

TEST_F(TreeTest, OneLevelEndsAtTheFirstFailure) {
  const auto parent = seed_directory("Parent");
  emulator_.journal().clear();
  // The folder listing goes first, so refusing it must leave the notes unasked: one request in
  // all, which also shows that the 500 is not tried again. The status reaches the caller as a
  // network error.
  refuse("GET", "/rest/v1/directories", 0, 500);
  auto items = wait(service().fetch_tree_items(parent));
  EXPECT_EQ(error_of(items).kind, models::MarblewickErrorKind::network) << failure_text(items);
  EXPECT_EQ(sent().size(), 1U);
}

// ---- the whole tree -----------------------------------------------------------

TEST_F(TreeTest, AnEmptyCloudIsAnEmptyTreeAfterTwoRequests) {
  // An empty page is short of a thousand, which already proves there is no more. Hence one page
  // request for each kind and no count.
  EXPECT_TRUE(full_tree().empty());
  expect_sent({directory_page()}, {note_page()});
  EXPECT_EQ(ranges("directories"), (std::vector<std::string>{"0-999"}));
  EXPECT_EQ(ranges("notes"), (std::vector<std::string>{"0-999"}));
}

TEST_F(TreeTest, FirstPagesShortOfAThousandAreTheWholeTreeFoldersFirst) {
  // With 999 folders the page is one row short of full, the largest size that ends the listing
  // without a count. The folders fill positions 0 to 998, so the first note stands at 999.
  seed_folders(999);
  seed_many("notes", 10, [](std::size_t i) { return nlohmann::json{{"name", "Note " + std::to_string(i)}}; });
  const auto items = full_tree();
  EXPECT_EQ(ids_of(items), expected_tree());
  ASSERT_EQ(items.size(), 1009U);
  EXPECT_TRUE(items[998].is_directory());
  EXPECT_TRUE(items[999].is_note());
  expect_sent({directory_page()}, {note_page()});
}

TEST_F(TreeTest, AFullFirstPageIsCountedAndACountOfAThousandReadsNoMore) {
  // A page of exactly 1000 rows cannot tell whether more follow, so the service asks for a count.
  // The answer is 1000, all of them already read, and no second page is requested.
  seed_folders(1000);
  EXPECT_EQ(ids_of(full_tree()), ids_of(in_tree_order(emulator_.rows("directories"))));
  expect_sent({directory_page(), directory_count()}, {note_page()});
  // The page carries no Prefer header; the HEAD request asks for an exact count.
  EXPECT_EQ(preferences("directories"), (std::vector<std::string>{"", "count=exact"}));
  EXPECT_EQ(preferences("notes"), (std::vector<std::string>{""}));
}

TEST_F(TreeTest, TwoThousandFiveHundredNotesOfRepeatedNamesAreListedOnceEachInNameAndIdOrder) {
  // Fifty notes share each name: only the id tells them apart across pages.
  seed_many("notes", 2500, [](std::size_t i) { return nlohmann::json{{"name", "Note " + std::to_string(i % 50)}}; });
  const auto items = full_tree();
  EXPECT_EQ(items.size(), 2500U);
  EXPECT_EQ(ids_of(items), ids_of(in_tree_order(emulator_.rows("notes"))));
  EXPECT_TRUE(std::all_of(items.begin(), items.end(), [](const auto& item) { return item.is_note(); }));
  expect_sent({directory_page()}, {note_page(), note_count(), note_page(), note_page()});
  EXPECT_EQ(ranges("directories"), (std::vector<std::string>{"0-999"}));
  // The empty entry is the count, which names no range. A total of 2500 leaves two pages after the
  // first, starting at 1000 and 2000, and the last asks for its full range although 500 rows
  // remain.
  EXPECT_EQ(ranges("notes"), (std::vector<std::string>{"0-999", "", "1000-1999", "2000-2999"}));
}

// Here 1500 folders need two pages and 2001 notes need three, the third holding a single row. A
// page count rounded down would lose that last note.
TEST_F(TreeTest, BothKindsCountTogetherAndAllTheirPagesFollow) {
  seed_folders(1500);
  seed_many("notes", 2001, [](std::size_t i) { return nlohmann::json{{"name", "Note " + std::to_string(i)}}; });
  EXPECT_EQ(ids_of(full_tree()), expected_tree());
  expect_sent({directory_page(), directory_count(), directory_page()},
              {note_page(), note_count(), note_page(), note_page()});
  EXPECT_EQ(ranges("directories"), (std::vector<std::string>{"0-999", "", "1000-1999"}));
  EXPECT_EQ(ranges("notes"), (std::vector<std::string>{"0-999", "", "1000-1999", "2000-2999"}));
}

TEST_F(TreeTest, NotesOutOfSyncAndDeletedRowsAreNoTreeItems) {
  const auto folder = seed_directory("Kept");
  seed_row("directories", {{"name", "Gone"}, {"parent_id", "root"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  const auto note = seed_note(folder, "Shared");
  seed_row("notes", {{"directory_id", folder}, {"name", "Private"}, {"sync", false}});
  seed_row("notes", {{"directory_id", folder}, {"name", "Trashed"}, {"deleted_at", "2025-01-01T00:00:00Z"}});
  // The folder comes first and then the note inside it: the result is a flat list of folders
  // followed by notes, and the other three rows appear nowhere in it.
  EXPECT_EQ(ids_of(full_tree()), (std::vector<std::string>{folder, note}));
}

TEST_F(TreeTest, ACountBelowTheFirstPageReadsThatPageAgainSoNoRowIsLostOrKeptAfterItWent) {
  // The first page is answered as it stood before the first 510 folders
  // went; the count then finds 990, and the rows past the first thousand
  // have moved into the first page's range.
  seed_many("directories", 1500, [](std::size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "Folder %04zu", i);
    nlohmann::json row{{"name", name}, {"parent_id", "root"}};
    if (i < 510) row["deleted_at"] = "2026-01-01T00:00:00Z";
    return row;
  });
  auto stale = nlohmann::ordered_json::array();
  // Builds the outdated page: folders 0000 to 0999, all shown as live. The loop works on copies,
  // so clearing deleted_at here leaves the emulator's rows deleted.
  for (auto row : in_tree_order(emulator_.rows("directories"))) {
    if (stale.size() == 1000) break;
    row["deleted_at"] = nullptr;
    stale.push_back(std::move(row));
  }
  // Replaces the first GET alone; the count and the second GET are answered from the tables. The
  // range ends in "*", so this answer gives no total.
  answer_instead("GET", "/rest/v1/directories", 1, {{"Content-Range", "0-999/*"}}, stale.dump());

  // The outdated page holds 510 folders that are gone and misses 1000 to 1499, which now stand at
  // positions 490 to 989. Keeping it would be wrong both ways, so the expected tree is 0510 to
  // 1499 and the first range is read twice.
  const auto live = expected_tree();
  EXPECT_EQ(live.size(), 990U);
  EXPECT_EQ(ids_of(full_tree()), live);
  expect_sent({directory_page(), directory_count(), directory_page()}, {note_page()});
}

TEST_F(TreeTest, ARowPushedIntoTheNextPageMeanwhileIsListedOnce) {
  seed_many("notes", 1001, [](std::size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "Note %04zu", i);
    return nlohmann::json{{"name", name}};
  });
  // There are 1001 notes, so the count calls for a second page of one row. The planted page
  // returns two instead: the note at index 999, already listed, and the one at index 1000. The
  // 1002 rows read must come out as 1001 ids, with the repeated one dropped.
  const auto ordered = in_tree_order(emulator_.rows("notes"));
  // A note made before the second page was read moved the thousandth
  // note into it.
  answer_instead("GET", "/rest/v1/notes", 2, {{"Content-Range", "1000-1001/*"}},
                 nlohmann::ordered_json::array({ordered[999], ordered[1000]}).dump());
  EXPECT_EQ(ids_of(full_tree()), ids_of(ordered));
}

TEST_F(TreeTest, ACountWithoutANumberCountsAsTheFirstPage) {
  seed_folders(1500);
  // The total is "*" instead of a number. The listing then ends with the 1000 rows in hand,
  // although 1500 are stored, and no error is raised.
  answer_instead("HEAD", "/rest/v1/directories", 1, {{"Content-Range", "0-999/*"}}, "");
  EXPECT_EQ(full_tree().size(), 1000U);
  expect_sent({directory_page(), directory_count()}, {note_page()});
}

TEST_F(TreeTest, AFailedPageIsTheTreesFailureAndStopsThePagesNotYetSent) {
  // Two thousand folders would call for a count and a second page, so there is work left to stop
  // when the first notes page fails. Whether the count went out depends on timing, and the test
  // does not look at it.
  seed_folders(2000);
  refuse("GET", "/rest/v1/notes", 1, 500);
  auto tree = wait(service().fetch_full_tree());
  const auto error = error_of(tree);
  EXPECT_EQ(error.kind, models::MarblewickErrorKind::network) << failure_text(tree);
  // The server's own message has to survive into the payload, not just the kind of error.
  EXPECT_NE(error.payload.find("refused on purpose"), std::string::npos) << error.payload;
  // The folders' second page comes after the failure was seen: never sent.
  const auto requests = sent();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), directory_page()), 1);
}

TEST_F(TreeTest, AFailedCountIsTheTreesFailure) {
  seed_folders(1000);
  // A count that fails is treated differently from one that answers without a number: the full
  // page already read is not returned as a tree.
  refuse("HEAD", "/rest/v1/directories", 1, 500);
  auto tree = wait(service().fetch_full_tree());
  EXPECT_EQ(error_of(tree).kind, models::MarblewickErrorKind::network) << failure_text(tree);
}

// ---- change sets --------------------------------------------------------------

class ChangesTest : public TreeTest {
 protected:
  static constexpr const char* cursor_text = "2026-01-01T10:00:00.000Z";
  // The optional is dereferenced unchecked, so the cursor text must remain one that `read_date`
  // accepts.
  models::Date cursor() const { return *models::read_date(cursor_text); }

  // The three columns set here replace any of the same name in `more`, which is meant for extra
  // ones such as sync or deleted_at.
  std::string note_at(std::string name, std::string updated_at, nlohmann::json more = nlohmann::json::object()) {
    more["directory_id"] = folder_id;
    more["name"] = std::move(name);
    more["updated_at"] = std::move(updated_at);
    return seed_row("notes", std::move(more));
  }
  std::string folder_at(std::string name, std::string updated_at, nlohmann::json more = nlohmann::json::object()) {
    more["parent_id"] = "root";
    more["name"] = std::move(name);
    more["updated_at"] = std::move(updated_at);
    return seed_row("directories", std::move(more));
  }
};

TEST_F(ChangesTest, AChangeExactlyAtTheCursorIsListedOnceAndEarlierOnesNot) {
  note_at("Before", "2026-01-01T09:59:59.999Z");
  const auto at = note_at("At", cursor_text);
  const auto after = note_at("After", "2026-01-01T10:00:00.500Z");
  // Changed after the cursor, so nothing but the sync filter keeps it out of the list.
  note_at("Out of sync", "2026-01-01T10:00:01Z", {{"sync", false}});
  note_at("Deleted before", "2026-01-01T09:00:00Z", {{"deleted_at", "2026-01-01T09:59:59.999Z"}});
  // Its last update lies an hour before the cursor, so deleted_at alone can bring it into the
  // answer, and only among the deleted ids.
  const auto deleted_at = note_at("Deleted at", "2026-01-01T09:00:00Z", {{"deleted_at", cursor_text}});
  // Out of sync, it was never a tree item; its deletion is still news.
  const auto private_deleted =
      note_at("Private", "2026-01-01T09:00:00Z", {{"sync", false}, {"deleted_at", "2026-01-01T10:00:02Z"}});
  folder_at("Old", "2026-01-01T09:59:59.999Z");
  const auto folder = folder_at("New", cursor_text);
  const auto gone = folder_at("Gone", "2026-01-01T09:00:00Z", {{"deleted_at", cursor_text}});
  emulator_.journal().clear();

  auto changes = wait(service().fetch_changes(cursor()));
  ASSERT_TRUE(changes) << failure_text(changes);
  EXPECT_EQ(ids_of(changes->notes), (std::vector<std::string>{at, after}));
  EXPECT_EQ(ids_of(changes->directories), (std::vector<std::string>{folder}));
  EXPECT_EQ(changes->deleted_note_ids, (std::vector<std::string>{deleted_at, private_deleted}));
  EXPECT_EQ(changes->deleted_directory_ids, (std::vector<std::string>{gone}));
  // The service must write the cursor back in this very form, with three digits of milliseconds,
  // and compare with "gte". With "gt", a change stamped exactly at the cursor would never be
  // reported.
  const std::string since = std::string("gte.") + cursor_text;
  // The deletion listings ask for the id column alone and do not filter on sync, which is why the
  // private note's deletion is found.
  EXPECT_EQ(
      sent(),
      (std::vector<Sent>{
          {"GET", "/rest/v1/notes",
           "select=*&deleted_at=is.null&sync=eq.true&updated_at=" + since + "&order=updated_at.asc.nullslast", ""},
          {"GET", "/rest/v1/directories",
           "select=*&deleted_at=is.null&updated_at=" + since + "&order=updated_at.asc.nullslast", ""},
          {"GET", "/rest/v1/notes", "select=id&deleted_at=" + since, ""},
          {"GET", "/rest/v1/directories", "select=id&deleted_at=" + since, ""},
      }));
}

TEST_F(ChangesTest, TheListingsAloneAnswerAsTheChangeSetDoes) {
  const auto at = note_at("At", cursor_text);
  const auto folder = folder_at("New", cursor_text);
  const auto deleted = note_at("Deleted", "2026-01-01T09:00:00Z", {{"deleted_at", cursor_text}});
  const auto gone = folder_at("Gone", "2026-01-01T09:00:00Z", {{"deleted_at", cursor_text}});

  auto notes = wait(service().fetch_notes_updated(cursor()));
  auto directories = wait(service().fetch_directories_updated(cursor()));
  auto deleted_notes = wait(service().fetch_deleted_note_ids(cursor()));
  auto deleted_directories = wait(service().fetch_deleted_directory_ids(cursor()));
  // All four are checked before any is dereferenced below.
  ASSERT_TRUE(notes && directories && deleted_notes && deleted_directories);
  EXPECT_EQ(ids_of(*notes), (std::vector<std::string>{at}));
  EXPECT_EQ(ids_of(*directories), (std::vector<std::string>{folder}));
  EXPECT_EQ(*deleted_notes, (std::vector<std::string>{deleted}));
  EXPECT_EQ(*deleted_directories, (std::vector<std::string>{gone}));
}

TEST_F(ChangesTest, ACursorAfterEveryChangeGivesFourEmptyLists) {
  // Updated at 09:00 and deleted at 09:30, both before the cursor at 10:00, so neither notes
  // listing may return it. Comparing with a default ChangeSet checks the four lists at once.
  note_at("Note", "2026-01-01T09:00:00Z", {{"deleted_at", "2026-01-01T09:30:00Z"}});
  folder_at("Folder", "2026-01-01T09:00:00Z");
  auto changes = wait(service().fetch_changes(cursor()));
  ASSERT_TRUE(changes) << failure_text(changes);
  EXPECT_EQ(*changes, NoteService::ChangeSet{});
}

TEST_F(ChangesTest, TheFirstFailureInListingOrderIsTheChangeSetsFailure) {
  // The listings run notes, folders, deleted notes, deleted folders. These faults hit the second
  // and the third, and the network error shows that the 500 of the second is reported rather than
  // the 403 of the third.
  refuse("GET", "/rest/v1/directories", 1, 500);
  refuse("GET", "/rest/v1/notes", 2, 403);
  auto changes = wait(service().fetch_changes(cursor()));
  const auto error = error_of(changes);
  EXPECT_EQ(error.kind, models::MarblewickErrorKind::network) << failure_text(changes);
  // The listings after the failed one are refused, not sent, once it is
  // seen; the ones before it were answered.
  const auto requests = sent();
  // A lower bound, because a later listing may already be on its way when the failure is seen. The
  // assertion also guards the two indexed reads below.
  ASSERT_GE(requests.size(), 2U);
  EXPECT_EQ(requests[0].path, "/rest/v1/notes");
  EXPECT_EQ(requests[1].path, "/rest/v1/directories");
}

TEST_F(ChangesTest, AFailureOfTheLastListingFailsTheWholeSet) {
  // The second GET to directories is the fourth listing. Three good answers do not make a partial
  // change set: the whole call fails.
  refuse("GET", "/rest/v1/directories", 2, 500);
  auto changes = wait(service().fetch_changes(cursor()));
  EXPECT_EQ(error_of(changes).kind, models::MarblewickErrorKind::network) << failure_text(changes);
  EXPECT_EQ(sent().size(), 4U);
}

// ---- without a client -----------------------------------------------------------

TEST_F(TreeTest, WithoutAClientNothingIsSent) {
  // A manager of its own, built without a connected client, beside the one the fixture uses. It is
  // declared before `idle` and so is destroyed after it. The three calls must report
  // notInitialized without reaching the emulator.
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  NoteService idle(unconfigured, *encryption_, device_);
  auto tree = wait(idle.fetch_full_tree());
  auto level = wait(idle.fetch_tree_items(folder_id));
  auto changes = wait(idle.fetch_changes(models::distant_past()));
  EXPECT_EQ(error_of(tree).kind, models::MarblewickErrorKind::notInitialized);
  EXPECT_EQ(error_of(level).kind, models::MarblewickErrorKind::notInitialized);
  EXPECT_EQ(error_of(changes).kind, models::MarblewickErrorKind::notInitialized);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace mw::services::test_support
