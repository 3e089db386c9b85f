/*
 * Covers the folder operations of the note service: finding or creating the root folder, reading,
 * renaming and moving, and the answer given when no client is configured. The base fixture empties
 * the directories table and the request journal, so row counts and request lists can be exact. A
 * second fixture builds a small tree on top of it for the moves, where the service loads the live
 * folders once and follows parent links before it sends an update. Checks look at the returned
 * value, the stored rows and the requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/services/date_formatting.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"
#include "tests/support/cloud/schema.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using Kind = models::MarblewickErrorKind;
using test_support::error_of;
using test_support::failure_text;
using test_support::Sent;
using test_support::wait;

// Sorting by created_at with limit=1 leaves the choice of the oldest live top-level folder to the
// server. With nullslast, a folder that has no creation time loses to any that has one. Top level
// means that parent_id holds the text "root".
const std::string root_query = "select=*&parent_id=eq.root&deleted_at=is.null&order=created_at.asc.nullslast&limit=1";
// The query for all live folders. Moves use it as well, as the single load behind the descendant
// check.
const std::string all_query = "select=*&deleted_at=is.null&order=name.asc.nullslast";

class FoldersTest : public test_support::NotesTest {
 protected:
  // The core made a top-level "Root" when it connected; these tests start
  // from no folder at all.
  void SetUp() override {
    NotesTest::SetUp();
    emulator_.with_db([](test::cloud::Database& db) {
      auto& folders = db.data(*test::cloud::find_table("directories"));
      // The keys are collected first and erased in a second loop, since erasing rows while walking
      // over them could upset the iteration.
      std::vector<test::cloud::TableData::Seq> all;
      for (const auto& [seq, row] : folders.rows()) all.push_back(seq);
      for (const auto seq : all) folders.erase(seq);
    });
    emulator_.journal().clear();
  }

  // Sets created_at by hand, because that is the field which decides between several roots.
  std::string seed_folder_at(std::string name, std::string parent_id, std::string created_at) {
    return seed_row("directories",
                    {{"name", std::move(name)}, {"parent_id", std::move(parent_id)}, {"created_at", created_at}});
  }

  // Keeps the order of the folders, so comparing the names checks the sorting too.
  std::vector<std::string> names_of(const std::vector<models::Directory>& folders) {
    std::vector<std::string> names;
    for (const auto& folder : folders) names.push_back(folder.name);
    return names;
  }

  // Taken before a call, this gives the updated_at of the first attempt; taken after it, that of a
  // retried one.
  std::string now() { return date_formatting::now_string(clock_); }
};

// ---- the root folder ----------------------------------------------------------

TEST_F(FoldersTest, TheFirstRootCallCreatesMyNotesAndTheNextFindsIt) {
  const auto made = wait(service().fetch_root_directory());
  ASSERT_TRUE(made) << failure_text(made);
  EXPECT_EQ(made->name, "My Notes");
  EXPECT_EQ(made->parent_id, "root");
  EXPECT_TRUE(made->is_root());

  const auto found = wait(service().fetch_root_directory());
  ASSERT_TRUE(found) << failure_text(found);
  // Compares the whole record, so the row read back must equal the one that the insert answered.
  EXPECT_EQ(*found, *made);
  EXPECT_EQ(emulator_.rows("directories").size(), 1U);
  // Look, create, look again. The POST returns the new row itself through select=*, so no read
  // follows it, and the second call asks the server again instead of remembering the root.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", "/rest/v1/directories", root_query, ""},
                        {"POST", "/rest/v1/directories", "select=*", R"({"parent_id":"root","name":"My Notes"})"},
                        {"GET", "/rest/v1/directories", root_query, ""},
                    }));
}

// Of the four folders, the one from 2023 is deleted and the one from 2020 lies below another,
// which leaves February and March 2025. The newer of these is seeded first, so picking by
// insertion order would give the wrong answer.
TEST_F(FoldersTest, OfTwoRootsTheOlderWinsAndADeletedOneIsNone) {
  seed_row("directories", {{"name", "Gone"},
                           {"parent_id", "root"},
                           {"created_at", "2023-01-01T00:00:00.000Z"},
                           {"deleted_at", "2024-01-01T00:00:00.000Z"}});
  seed_folder_at("Newer", "root", "2025-03-01T00:00:00.000Z");
  const std::string older = seed_folder_at("Older", "root", "2025-02-01T00:00:00.000Z");
  seed_folder_at("Oldest but below", older, "2020-01-01T00:00:00.000Z");

  const auto root = wait(service().fetch_root_directory());
  ASSERT_TRUE(root) << failure_text(root);
  EXPECT_EQ(root->id, older);
  EXPECT_EQ(root->name, "Older");
  EXPECT_TRUE(requests_to("POST", "/rest/v1/directories").empty());
}

TEST_F(FoldersTest, TwoConcurrentFirstCallsMakeOneRoot) {
  // Both calls are started before either is waited for, so that the second can join the lookup of
  // the first instead of creating a root of its own.
  auto first = service().fetch_root_directory();
  auto second = service().fetch_root_directory();
  // A QCoro task cannot be copied, so each one is moved into wait().
  const auto a = wait(std::move(first));
  const auto b = wait(std::move(second));
  ASSERT_TRUE(a) << failure_text(a);
  ASSERT_TRUE(b) << failure_text(b);
  EXPECT_EQ(a->id, b->id);
  EXPECT_EQ(emulator_.rows("directories").size(), 1U);
  EXPECT_EQ(requests_to("POST", "/rest/v1/directories").size(), 1U);

  // The shared lookup is over: a later call looks again. (The second call
  // above may have looked once itself, when the first had already ended
  // before it began: a worker quick enough answers inside the call.)
  const auto reads_before = requests_to("GET", "/rest/v1/directories").size();
  const auto later = wait(service().fetch_root_directory());
  ASSERT_TRUE(later) << failure_text(later);
  EXPECT_EQ(later->id, a->id);
  EXPECT_EQ(requests_to("GET", "/rest/v1/directories").size(), reads_before + 1);
}

TEST_F(FoldersTest, AFailedRootInsertIsWordedForTheRootDirectory) {
  // A duplicate and a refusal each get a fixed wording that hides the server's text. The third
  // case has no such wording, so its message, "disk full", is put behind a general prefix.
  const struct {
    int status;
    std::string body;
    models::MarblewickError error;
  } cases[] = {
      {409,
       R"({"code":"23505","message":"duplicate key value violates unique constraint \"directories_pkey\""})",
       {Kind::database, "Cannot create root directory: duplicate entry"}},
      {403,
       R"({"code":"42501","message":"permission denied for table directories"})",
       {Kind::permissionDenied, "Cannot create root directory: access denied"}},
      {400,
       R"({"code":"XX000","message":"disk full"})",
       {Kind::database, "Failed to create root directory: disk full"}},
  };
  for (const auto& c : cases) {
    // A fault with nth = 0 stays in force, so the one from the case before has to go first. The
    // table is still empty in each round, because no insert ever succeeded, and so each call
    // reaches the POST again.
    emulator_.journal().clear_faults();
    emulator_.add_fault(
        {.method = "POST", .path = "/rest/v1/directories", .nth = 0, .status = c.status, .body = c.body});
    const auto root = wait(service().fetch_root_directory());
    EXPECT_EQ(error_of(root), c.error) << c.body;
  }
  // Only the faults were cleared between the cases, not the requests, so three cases with one
  // attempt each make three.
  EXPECT_EQ(requests_to("POST", "/rest/v1/directories").size(), 3U) << "no retry";
}

// ---- without a client ----------------------------------------------------------

TEST_F(FoldersTest, WithoutAClientEveryOperationIsNotInitializedAndSendsNothing) {
  // Declared before the manager that uses its path, so that the directory is destroyed after it.
  test::TempDir elsewhere;
  // A separate manager that is never given a configuration. It shares the fixture's clock, sleeper
  // and worker, so a retry would show up in the recorded waits.
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, elsewhere.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  NoteService bare(unconfigured, *encryption_, device_);
  // A well-formed id, used with a valid folder name below, so that no argument check can be the
  // cause of the errors.
  const std::string id = "0b7e4f3c-9d2a-4c1e-8f6b-3a5d7e9c1b2f";
  // All the calls run while this list is built; the loop below only compares, with the label
  // naming the operation that went wrong.
  const std::vector<std::pair<std::string, models::MarblewickError>> errors = {
      {"root", error_of(wait(bare.fetch_root_directory()))},
      {"fetch", error_of(wait(bare.fetch_directory(id)))},
      {"exists", error_of(wait(bare.directory_exists(id)))},
      {"children", error_of(wait(bare.fetch_child_directories(id)))},
      {"all", error_of(wait(bare.fetch_all_directories(std::nullopt)))},
      {"rename", error_of(wait(bare.rename_directory(id, "Work")))},
      {"move below", error_of(wait(bare.move_directory(id, "8e2f4a6c-1b3d-4f5e-a7c9-0d2e4f6a8b1c")))},
      {"move up", error_of(wait(bare.move_directory(id, std::nullopt)))},
      {"search", error_of(wait(bare.search_notes("plan")))},
      {"recent", error_of(wait(bare.fetch_recent_notes(5)))},
      {"delete note", error_of(wait(bare.delete_note(id)))},
      {"restore note", error_of(wait(bare.restore_note(id)))},
      {"delete folder", error_of(wait(bare.delete_directory(id)))},
      {"restore folder", error_of(wait(bare.restore_directory(id)))},
      {"remove folder", error_of(wait(bare.permanently_delete_directory(id)))},
  };
  for (const auto& [operation, error] : errors) {
    EXPECT_EQ(error, (models::MarblewickError{Kind::notInitialized, ""})) << operation;
  }
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(sleeper_.waits().empty());
}

// ---- reads --------------------------------------------------------------------

TEST_F(FoldersTest, AFolderIsReadWhileItLives) {
  const std::string live = seed_directory("Work");
  const std::string gone =
      seed_row("directories", {{"name", "Gone"}, {"parent_id", "root"}, {"deleted_at", "2025-01-01T00:00:00.000Z"}});
  const std::string missing = "0b7e4f3c-9d2a-4c1e-8f6b-3a5d7e9c1b2f";
  emulator_.journal().clear();

  const auto read = wait(service().fetch_directory(live));
  ASSERT_TRUE(read) << failure_text(read);
  EXPECT_EQ(read->name, "Work");
  EXPECT_EQ(read->parent_id, "root");
  // A deleted folder and one that never existed give the same error, so a caller cannot tell them
  // apart.
  for (const auto& id : {gone, missing}) {
    EXPECT_EQ(error_of(wait(service().fetch_directory(id))),
              (models::MarblewickError{Kind::notFound, "Directory with ID '" + id + "' not found"}));
  }

  // Where fetch_directory fails with notFound, directory_exists succeeds with the value false. An
  // error from it therefore means that the question was not answered.
  for (const auto& [id, exists] : {std::pair{live, true}, std::pair{gone, false}, std::pair{missing, false}}) {
    const auto answer = wait(service().directory_exists(id));
    ASSERT_TRUE(answer) << failure_text(answer);
    EXPECT_EQ(*answer, exists) << id;
  }

  const auto requests = sent();
  // Three reads and then three existence checks, so entries 0 and 3 are the two requests for the
  // live folder. The existence check asks for no more than one id.
  ASSERT_EQ(requests.size(), 6U);
  EXPECT_EQ(requests[0], (Sent{"GET", "/rest/v1/directories", "select=*&id=eq." + live + "&deleted_at=is.null", ""}));
  EXPECT_EQ(requests[3],
            (Sent{"GET", "/rest/v1/directories", "select=id&id=eq." + live + "&deleted_at=is.null&limit=1", ""}));
}

TEST_F(FoldersTest, ChildrenAreTheLiveFoldersRightBelow) {
  const std::string parent = seed_directory("Work");
  seed_directory("Plans", parent);
  const std::string drafts = seed_directory("Drafts", parent);
  seed_directory("Below drafts", drafts);
  seed_row("directories", {{"name", "Gone"}, {"parent_id", parent}, {"deleted_at", "2025-01-01T00:00:00.000Z"}});
  seed_directory("Elsewhere");
  emulator_.journal().clear();

  const auto children = wait(service().fetch_child_directories(parent));
  ASSERT_TRUE(children) << failure_text(children);
  // The deleted folder, the grandchild and the folder elsewhere are left out. The query names no
  // order, so Plans before Drafts is just the order in which the emulator holds the rows.
  EXPECT_EQ(names_of(*children), (std::vector<std::string>{"Plans", "Drafts"}));
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", "/rest/v1/directories",
                                        "select=*&parent_id=eq." + parent + "&deleted_at=is.null", ""}}));
}

TEST_F(FoldersTest, AllFoldersComeByNameAndTheExcludedOneLeavesItsChildren) {
  const std::string work = seed_directory("Work");
  seed_directory("Archive");
  seed_directory("Plans", work);
  seed_row("directories", {{"name", "Gone"}, {"parent_id", "root"}, {"deleted_at", "2025-01-01T00:00:00.000Z"}});
  emulator_.journal().clear();

  const auto all = wait(service().fetch_all_directories(std::nullopt));
  ASSERT_TRUE(all) << failure_text(all);
  EXPECT_EQ(names_of(*all), (std::vector<std::string>{"Archive", "Plans", "Work"}));
  // The excluded folder is dropped after loading, as the two equal queries below show. Only that
  // one folder goes: Plans stays in the list although its parent, Work, is missing from it.
  const auto without_work = wait(service().fetch_all_directories(work));
  ASSERT_TRUE(without_work) << failure_text(without_work);
  EXPECT_EQ(names_of(*without_work), (std::vector<std::string>{"Archive", "Plans"}));
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", "/rest/v1/directories", all_query, ""},
                                       {"GET", "/rest/v1/directories", all_query, ""}}));
}

// ---- rename -------------------------------------------------------------------

TEST_F(FoldersTest, ARenameSendsTheNameAsGivenAndAnswersTheRow) {
  const std::string work = seed_directory("Work");
  emulator_.journal().clear();
  // Taken before the call, since the service writes updated_at into the body from the same clock.
  const std::string time = now();

  const auto renamed = wait(service().rename_directory(work, "  Projects  "));
  ASSERT_TRUE(renamed) << failure_text(renamed);
  EXPECT_EQ(renamed->id, work);
  EXPECT_EQ(renamed->name, "  Projects  ");
  EXPECT_EQ(stored("directories", work)["name"], "  Projects  ");
  // The outer spaces are kept in the request, the row and the answer. The filter limits the change
  // to a live folder.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"PATCH", "/rest/v1/directories", "id=eq." + work + "&deleted_at=is.null",
                                        R"({"name":"  Projects  ","updated_at":")" + time + R"("})"}}));
}

TEST_F(FoldersTest, ARefusedNameIsNeverSent) {
  const std::string work = seed_directory("Work");
  emulator_.journal().clear();
  EXPECT_EQ(error_of(wait(service().rename_directory(work, "a/b"))),
            (models::MarblewickError{Kind::validation, "Name cannot contain directory separators"}));
  // A name made only of spaces counts as empty, even though spaces around other text are accepted
  // and kept.
  EXPECT_EQ(error_of(wait(service().rename_directory(work, "   "))),
            (models::MarblewickError{Kind::validation, "Name cannot be empty"}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(FoldersTest, RenamingAFolderThatIsGoneIsNotFound) {
  const std::string gone =
      seed_row("directories", {{"name", "Gone"}, {"parent_id", "root"}, {"deleted_at", "2025-01-01T00:00:00.000Z"}});
  // For a rename, a PATCH that matches no row is an error, unlike a move or a deletion, because
  // there is no row to hand back. No wait is recorded, so it is not tried again.
  for (const auto& id : {gone, std::string("0b7e4f3c-9d2a-4c1e-8f6b-3a5d7e9c1b2f")}) {
    EXPECT_EQ(error_of(wait(service().rename_directory(id, "Back"))),
              (models::MarblewickError{Kind::notFound, "Cannot rename directory: item not found or already deleted"}));
  }
  EXPECT_EQ(stored("directories", gone)["name"], "Gone");
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(FoldersTest, ARenameIsRetriedAfterANetworkFailureWithAFreshTime) {
  const std::string work = seed_directory("Work");
  emulator_.journal().clear();
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/directories", .nth = 1, .status = 503});
  const std::string first_time = now();
  const auto renamed = wait(service().rename_directory(work, "Projects"));
  ASSERT_TRUE(renamed) << failure_text(renamed);
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::nanoseconds>{1s}));
  const std::string filter = "id=eq." + work + "&deleted_at=is.null";
  // Both attempts carry the same filter and name, but updated_at is read from the clock again for
  // the second, so the row does not end up with the time of a failed attempt.
  EXPECT_EQ(
      sent(),
      (std::vector<Sent>{
          {"PATCH", "/rest/v1/directories", filter, R"({"name":"Projects","updated_at":")" + first_time + R"("})"},
          {"PATCH", "/rest/v1/directories", filter, R"({"name":"Projects","updated_at":")" + now() + R"("})"},
      }));
}

// ---- move ---------------------------------------------------------------------

class FolderMoveTest : public FoldersTest {
 protected:
  // Builds Top > Child > Grandchild, with Other beside Top at the top level. The journal is
  // emptied afterwards, so the tests see only the requests of their moves.
  void SetUp() override {
    FoldersTest::SetUp();
    top_ = seed_directory("Top");
    child_ = seed_directory("Child", top_);
    grandchild_ = seed_directory("Grandchild", child_);
    other_ = seed_directory("Other");
    emulator_.journal().clear();
  }

  // Reads the stored row, as a move returns no folder. A null parent_id would make
  // get<std::string>() throw, so the top level has to be stored as the text "root".
  std::string parent_of(const std::string& id) { return stored("directories", id)["parent_id"].get<std::string>(); }

  // Stamps the expected body with the clock as it stands now, so it fits only a request sent since
  // the clock last moved.
  Sent move_patch(const std::string& id, const std::string& parent) {
    return {"PATCH", "/rest/v1/directories", "id=eq." + id + "&deleted_at=is.null",
            R"({"parent_id":")" + parent + R"(","updated_at":")" + now() + R"("})"};
  }

  std::string top_;
  std::string child_;
  std::string grandchild_;
  std::string other_;
};

TEST_F(FolderMoveTest, AFolderNeverGoesIntoItselfOrBelowItsDescendants) {
  // Moving a folder into itself can be told from the two ids alone, so it is refused before
  // anything is loaded.
  EXPECT_EQ(error_of(wait(service().move_directory(top_, top_))),
            (models::MarblewickError{Kind::validation, "Cannot move directory into itself"}));
  EXPECT_TRUE(sent().empty()) << "no check and no update";

  // Child is one link below Top and Grandchild two. Both are refused in the same words, and the
  // depth costs no further requests.
  for (const auto& below : {child_, grandchild_}) {
    const auto moved = wait(service().move_directory(top_, below));
    EXPECT_EQ(error_of(moved),
              (models::MarblewickError{Kind::validation, "Cannot move directory into its own descendant"}));
    EXPECT_EQ(error_of(moved).description(), "Validation error: Cannot move directory into its own descendant");
  }
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", "/rest/v1/directories", all_query, ""},
                                       {"GET", "/rest/v1/directories", all_query, ""}}))
      << "one load per check, and no update";
  EXPECT_EQ(parent_of(top_), "root");
}

TEST_F(FolderMoveTest, AFolderMovesBelowAnotherBranch) {
  ASSERT_TRUE(wait(service().move_directory(child_, other_)));
  EXPECT_EQ(parent_of(child_), other_);
  // Only the row of the moved folder changes. Grandchild still names Child as its parent and so
  // comes along without a write of its own.
  EXPECT_EQ(parent_of(grandchild_), child_);
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", "/rest/v1/directories", all_query, ""}, move_patch(child_, other_)}));
}

TEST_F(FolderMoveTest, MovingToTheTopLevelStoresRootWithoutACheck) {
  ASSERT_TRUE(wait(service().move_directory(grandchild_, std::nullopt)));
  EXPECT_EQ(parent_of(grandchild_), "root");
  // An empty target is stored as "root". Nothing at the top level can lie below the moved folder,
  // so the load for the descendant check is left out.
  EXPECT_EQ(sent(), (std::vector<Sent>{move_patch(grandchild_, "root")}));
}

TEST_F(FolderMoveTest, AChainEndingAtADeletedFolderIsNoDescendant) {
  const std::string gone =
      seed_row("directories", {{"name", "Gone"}, {"parent_id", top_}, {"deleted_at", "2025-01-01T00:00:00.000Z"}});
  const std::string orphan = seed_directory("Orphan", gone);
  // By the stored links Orphan lies below Gone, and Gone below Top. The check sees live folders
  // only, so the walk up from Orphan stops at Gone, never meets Top, and the move is allowed.
  ASSERT_TRUE(wait(service().move_directory(top_, orphan)));
  EXPECT_EQ(parent_of(top_), orphan);
}

TEST_F(FolderMoveTest, MovingAFolderThatIsGoneChangesNothing) {
  const std::string gone =
      seed_row("directories", {{"name", "Gone"}, {"parent_id", "root"}, {"deleted_at", "2025-01-01T00:00:00.000Z"}});
  const auto before = stored("directories", gone);
  const auto moved = wait(service().move_directory(gone, other_));
  // The update matches only live folders, so nothing is written, yet the move reports success. A
  // caller that must know whether the folder moved cannot learn it from this result.
  EXPECT_TRUE(moved) << failure_text(moved);
  EXPECT_EQ(stored("directories", gone), before);
}

TEST_F(FolderMoveTest, AChainOf150FoldersIsWalkedToItsTop) {
  std::vector<std::string> chain{other_};
  // The chain begins with Other and gains 149 folders, for i from 1 to 149, which makes 150. Each
  // new folder goes below the last one.
  for (int i = 1; i < 150; ++i) chain.push_back(seed_directory("Level " + std::to_string(i), chain.back()));
  emulator_.journal().clear();

  // Below the deepest folder of a long chain that does not hold the moved one.
  ASSERT_TRUE(wait(service().move_directory(top_, chain.back())));
  EXPECT_EQ(parent_of(top_), chain.back());
  // The top of the chain below its own deepest folder, 149 links down.
  EXPECT_EQ(error_of(wait(service().move_directory(other_, chain.back()))),
            (models::MarblewickError{Kind::validation, "Cannot move directory into its own descendant"}));
  // The whole chain moves below a folder beside it.
  const std::string beside = seed_directory("Beside");
  ASSERT_TRUE(wait(service().move_directory(other_, beside)));
  EXPECT_EQ(parent_of(other_), beside);
  // Three moves with a target, three loads: the links are followed in memory, so even a walk over
  // 150 folders takes one read.
  EXPECT_EQ(requests_to("GET", "/rest/v1/directories").size(), 3U);
}

TEST_F(FolderMoveTest, ACycleOnTheWayRefusesTheMove) {
  // Two folders that name each other as parent, as a broken table may hold.
  const std::string a = "5b1d7c0e-2f4a-4e8b-9c3d-6a7f8e9d0c1b";
  const std::string b = "8e2f4a6c-1b3d-4f5e-a7c9-0d2e4f6a8b1c";
  // The ids are fixed beforehand, because the first row has to name the second as its parent
  // before that one exists.
  seed_row("directories", {{"id", a}, {"name", "A"}, {"parent_id", b}});
  seed_row("directories", {{"id", b}, {"name", "B"}, {"parent_id", a}});
  emulator_.journal().clear();

  // From A the walk goes to B and back to A, meeting neither Top nor the top level. It has to
  // notice the repeat, or it would never end, and it then refuses the move in the same words as
  // for a real descendant.
  EXPECT_EQ(error_of(wait(service().move_directory(top_, a))),
            (models::MarblewickError{Kind::validation, "Cannot move directory into its own descendant"}));
  EXPECT_EQ(parent_of(top_), "root");
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", "/rest/v1/directories", all_query, ""}}));
}

TEST_F(FolderMoveTest, AFolderThatIsItsOwnParentIsAtTheTop) {
  const std::string self = "3c5e7a9b-0d2f-4a6c-8e1b-5d7f9a0c2e4b";
  // A folder that names itself as parent ends the walk as a top-level folder does, in contrast to
  // the cycle of two, so the move below it goes through.
  seed_row("directories", {{"id", self}, {"name", "Self"}, {"parent_id", self}});
  ASSERT_TRUE(wait(service().move_directory(top_, self)));
  EXPECT_EQ(parent_of(top_), self);
}

TEST_F(FolderMoveTest, AMoveIsRetriedAfterANetworkFailure) {
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/directories", .nth = 1, .status = 503});
  // Moving to the top level needs no load, so the PATCH is the only kind of request here. The
  // first is answered with 503, the second succeeds after one second.
  ASSERT_TRUE(wait(service().move_directory(child_, std::nullopt)));
  EXPECT_EQ(parent_of(child_), "root");
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::nanoseconds>{1s}));
  EXPECT_EQ(requests_to("PATCH", "/rest/v1/directories").size(), 2U);
}

}  // namespace
}  // namespace mw::services
