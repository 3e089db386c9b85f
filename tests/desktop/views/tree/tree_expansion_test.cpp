// Opening folders in the sidebar tree and the changes it shows in place:
// children from the cached items without asking the notebook, or fetched
// with a loading row; a failed fetch that says so and is asked again; late
// answers that no longer count; pins corrected or undone; renames that
// keep to their kind; moves in the cache that answer where the item was.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/tree/model/tree_edits.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "desktop/views/tree/tree_row_model.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::tree_expansion_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::TreeItem;
using views::tree::NoteTreeController;
using views::tree::NoteTreeProviders;
using views::tree::TreeNode;
using views::tree::TreeOwnerCallbacks;
using views::tree::TreeRow;
using views::tree::TreeRowModel;
using Lines = std::vector<std::string>;

// Drives a NoteTreeController against one fake that holds back provider answers until a test
// releases them, and compares the flattened rows with a plain text outline. A test starts either
// from load_all(), which fills the item cache, or from show_uncached_tree(), which shows the top
// level with nothing cached, and that choice decides whether opening a folder has to ask. Requests
// are then answered by name or by handle, so a test can set the order in which answers arrive. The
// table tests load again for each case, because the cases share one fixture and the fake's items
// still hold the original notebook.
TreeItem folder(const std::string& id, const std::string& name, const std::string& parent = "root") {
  return folder_item(id, name, parent);
}

// The sort position decides between siblings before the name does: "a" at 0 comes ahead of "b" at
// 1, and a note left at 0 shares the first place with "a" and is then placed by name.
TreeItem note(const std::string& id, const std::string& folder_id = "root", std::int64_t sort_order = 0) {
  models::Note made = note_named(id, folder_id);
  made.sort_order = sort_order;
  return TreeItem::note(made);
}

// Builds the same error at each call, so a test can fail a request with it and later compare the
// controller's text with the message for an equal error.
MarblewickError failure() { return {MarblewickErrorKind::database, "it broke"}; }

// What a person sees: each row's display name indented two spaces a level,
// folders ending in "/", pinned notes marked, placeholders by what they say.
Lines outline_of(const std::vector<TreeRow>& rows) {
  Lines lines;
  for (const auto& row : rows) {
    // Parentheses pick the constructor that repeats a character: a row at depth 2 starts with four
    // spaces, one at depth 0 with none.
    std::string line(static_cast<std::size_t>(row.depth()) * 2, ' ');
    if (const auto* node = row.as_node()) {
      line += node->item.display_name();
      if (node->item.is_directory()) line += "/";
      // A folder gives no note here, so the flag is read only after the check that there is one.
      if (const auto shown = node->item.as_note(); shown && shown->is_pinned) line += " [pinned]";
    } else if (row.is_loading_placeholder()) {
      line += "Loading...";
    } else if (row.is_failed_placeholder()) {
      line += "Couldn't load";
    } else {
      // What is left after nodes, loading rows and failed rows counts as the placeholder of an
      // empty folder.
      line += "Empty";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The fixture owns the fake, the clock and the controller that uses them. Selections reach it
// through the owner callback, which captures this and appends the chosen id to selected_notes_.
class TreeExpansionTest : public ::testing::Test {
 protected:
  // The one fake fills all three provider places, so fake_.calls() covers the requests of a whole
  // load as well as the fetch of a single folder.
  TreeExpansionTest()
      : controller_(
            NoteTreeProviders{fake_, fake_, fake_}, [](const std::string&) { return false; },
            TreeOwnerCallbacks{
                .on_select_note = [this](const models::Note& chosen) { selected_notes_.push_back(chosen.id); }}) {
    // With a clock moved by hand, the time stamped on a rename can be compared exactly.
    controller_.set_clock(clock_);
    fake_.root.id = "root";
    fake_.root.name = "Notes";
    // Projects/Archive/Deep/, Projects/Archive/old, Projects/plan, and two
    // notes at the top.
    fake_.items = {note("a"),
                   note("b", "root", 1),
                   folder("f1", "Projects"),
                   note("plan", "f1"),
                   folder("f2", "Archive", "f1"),
                   note("old", "f2"),
                   folder("deep", "Deep", "f2")};
  }
  // Some tests end with a fetch still waiting. A destructor's body runs before the members are
  // destroyed, so those answers arrive while the controller and the fake both exist.
  ~TreeExpansionTest() override { fake_.answer_all(); }
  TreeExpansionTest(const TreeExpansionTest&) = delete;
  TreeExpansionTest& operator=(const TreeExpansionTest&) = delete;

  // Afterwards the cache holds the whole notebook and nothing waits. Calling it again brings back
  // the original names, places and pins, since changes made through the controller do not alter
  // fake_.items.
  void load_all() {
    controller_.reload();
    fake_.answer_all();
  }
  // The top level shown before any full load: nothing cached.
  void show_uncached_tree() { controller_.show_initial_tree(fake_.root, fake_.items); }

  [[nodiscard]] Lines outline() const { return outline_of(controller_.flattened_rows()); }
  [[nodiscard]] const TreeRowModel& rows() const { return controller_.model(); }
  // Asks the model by role, the way a view does, rather than reading the TreeRow, so the role's
  // text is tested too.
  [[nodiscard]] QString kind_at(int row) const {
    return rows().data(rows().index(row), TreeRowModel::kind_role).toString();
  }

  // Members are destroyed in reverse order, so the controller, declared last, goes before the
  // fake, the clock and the list that its callback writes to.
  FakeTreeProviders fake_;
  ManualClock clock_;
  std::vector<std::string> selected_notes_;
  NoteTreeController controller_;
};

TEST_F(TreeExpansionTest, ChildrenFromTheCacheComeAtOnceWithoutAProviderCall) {
  load_all();
  // Counted after the load, so that a single further request while the folders open would show as
  // a difference.
  const std::size_t calls_before = fake_.calls().size();
  // Every row the list is ever handed.
  Lines rows_inserted;
  QObject::connect(&controller_.model(), &TreeRowModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
    // The signal gives an inclusive range and comes once the rows are in the model, so their ids
    // can be read here.
    for (int row = first; row <= last; ++row) {
      rows_inserted.push_back(rows().data(rows().index(row), TreeRowModel::row_id_role).toString().toStdString());
    }
  });

  controller_.toggle_expansion("f1");

  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));
  EXPECT_EQ(fake_.calls().size(), calls_before);
  // Only the two children are inserted. Had the model been reset the list would be empty, and had
  // the top level been inserted again "a" and "b" would be in it.
  EXPECT_EQ(rows_inserted, (Lines{"f2", "plan"}));
  EXPECT_TRUE(controller_.loading_directories().empty());

  // A level below opens the same way.
  controller_.toggle_expansion("f2");
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "    Deep/", "    old.md", "  plan.md", "a.md", "b.md"}));
  EXPECT_EQ(fake_.calls().size(), calls_before);
}

// Closing f1 does not close f2: f2 stays among the open folders while it is out of sight, so one
// more toggle of f1 brings back both levels.
TEST_F(TreeExpansionTest, ClosingKeepsTheChildrenAndAnOpenSubfolderShowsItsOwnAgain) {
  load_all();
  controller_.toggle_expansion("f1");
  controller_.toggle_expansion("f2");

  controller_.toggle_expansion("f1");
  EXPECT_EQ(outline(), (Lines{"Projects/", "a.md", "b.md"}));
  controller_.toggle_expansion("f1");

  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "    Deep/", "    old.md", "  plan.md", "a.md", "b.md"}));
}

TEST_F(TreeExpansionTest, WithNothingCachedTheFolderShowsLoadingUntilItsDirectChildrenCome) {
  show_uncached_tree();
  // All seven items were handed over, but only the three directly under the root are shown. The
  // nested ones are not kept as a cache, which is why opening f1 has to ask.
  ASSERT_EQ(outline(), (Lines{"Projects/", "a.md", "b.md"}));

  controller_.toggle_expansion("f1");

  EXPECT_EQ(outline(), (Lines{"Projects/", "  Loading...", "a.md", "b.md"}));
  // Row 0 is the folder, so its placeholder is row 1.
  EXPECT_EQ(kind_at(1), QStringLiteral("loading"));
  EXPECT_EQ(fake_.waiting_texts(), (Lines{"tree(f1)"}));

  // answer_oldest tells whether a request of that name was waiting, so the assertion also proves
  // that one was made.
  ASSERT_TRUE(fake_.answer_oldest("tree"));

  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));
  EXPECT_TRUE(controller_.loading_directories().empty());
  // The children went into the node alone. One folder's answer does not count as the full item
  // cache.
  EXPECT_TRUE(controller_.all_cached_tree_items().empty());
}

TEST_F(TreeExpansionTest, AFailedFetchSaysSoAndTheNextOpeningAsksAgain) {
  show_uncached_tree();
  controller_.toggle_expansion("f1");

  ASSERT_TRUE(fake_.answer_oldest("tree", failure()));

  EXPECT_EQ(outline(), (Lines{"Projects/", "  Couldn't load", "a.md", "b.md"}));
  EXPECT_EQ(kind_at(1), QStringLiteral("failed"));
  // The placeholder's id is built from its folder's id, which keeps it apart from the row of f1
  // itself.
  EXPECT_EQ(rows().data(rows().index(1), TreeRowModel::row_id_role).toString(), QStringLiteral("failed-f1"));
  EXPECT_EQ(rows().data(rows().index(1), TreeRowModel::fields_role).toMap().value(QStringLiteral("parentId")),
            QStringLiteral("f1"));
  // The failure belongs to the folder's row; the error of the tree as a whole stays unset.
  EXPECT_FALSE(controller_.has_error());

  // This toggle closes the folder, so the count of requests stays at 1. Only the opening after it
  // asks again.
  controller_.toggle_expansion("f1");
  EXPECT_EQ(outline(), (Lines{"Projects/", "a.md", "b.md"}));
  EXPECT_EQ(fake_.count("tree"), 1U);

  controller_.toggle_expansion("f1");
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Loading...", "a.md", "b.md"}));
  EXPECT_EQ(fake_.count("tree"), 2U);
  ASSERT_TRUE(fake_.answer_oldest("tree"));
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));

  // A failure with children shown keeps them.
  controller_.toggle_expansion("f1");
  // Opening again sends a third request although the children of the last answer are still held,
  // because there is no cache to build from. The failure then finds rows to keep and puts no
  // placeholder in their place.
  controller_.toggle_expansion("f1");
  ASSERT_TRUE(fake_.answer_oldest("tree", failure()));
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));
}

// The second toggle closes the folder while its fetch is waiting. The answer is still delivered,
// but it must not fill the closed node, so the next opening starts again from the loading row.
TEST_F(TreeExpansionTest, AnAnswerForAFolderClosedMeanwhileIsDropped) {
  show_uncached_tree();
  controller_.toggle_expansion("f1");
  controller_.toggle_expansion("f1");
  EXPECT_EQ(outline(), (Lines{"Projects/", "a.md", "b.md"}));

  ASSERT_TRUE(fake_.answer_oldest("tree"));

  // The outline of a closed folder would look the same with or without children, so the node
  // itself is checked.
  EXPECT_TRUE(controller_.tree_nodes().front().children.empty());
  controller_.toggle_expansion("f1");
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Loading...", "a.md", "b.md"}));
}

TEST_F(TreeExpansionTest, AnAnswerAfterAFullLoadIsDropped) {
  show_uncached_tree();
  controller_.toggle_expansion("f1");
  controller_.reload();
  // Answers the calls of the full load by name and leaves the folder's own "tree" request waiting.
  // fake_.answer_all() would have answered that one too.
  for (const char* call :
       {"fetch_root_directory", "load_full_tree", "all_note_tags", "fetch_all_tags", "fetch_all_workspaces"}) {
    ASSERT_TRUE(fake_.answer_oldest(call)) << call;
  }
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));
  // The load has settled the folder, so it no longer counts as loading even though its request is
  // unanswered.
  EXPECT_TRUE(controller_.loading_directories().empty());

  // Makes the late answer differ from what is shown: if it were applied, "stale.md" would appear
  // under Projects.
  fake_.items.push_back(note("stale", "f1"));
  ASSERT_TRUE(fake_.answer_oldest("tree"));

  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));
}

TEST_F(TreeExpansionTest, AnOlderFetchOfTheSameFolderAnsweredLastIsDropped) {
  show_uncached_tree();
  controller_.toggle_expansion("f1");
  // The folder asked for again while it stays open.
  controller_.load_children(controller_.tree_nodes().front());
  const auto older = fake_.oldest_waiting("tree");
  const auto newer = fake_.newest_waiting("tree");
  // Two different requests must be waiting. Had the second call been merged with the first, oldest
  // and newest would be the same and the rest would prove nothing.
  ASSERT_TRUE(older && newer && *older != *newer);

  // The older one first: still loading, for the newer one.
  fake_.items.push_back(note("stale", "f1"));
  ASSERT_TRUE(fake_.answer(*older));
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Loading...", "a.md", "b.md"}));

  // Taken out again so that the newer answer carries the real children; a "stale.md" in the last
  // outline could then only come from the older one.
  fake_.items.pop_back();
  ASSERT_TRUE(fake_.answer(*newer));
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));
}

// The row changes before the answer in all three cases; the answer then confirms it or puts it
// back. Pinning lifts "b" above "a" although its sort position is 1 against 0, and undoing the pin
// must restore that order as well as the mark.
TEST_F(TreeExpansionTest, APinFromTheMenuShowsAtOnceAndKeepsWhatTheNotebookAnswers) {
  const struct {
    const char* what;
    std::optional<bool> answer;  // none: the call fails
    Lines outline;
    bool error;
  } cases[] = {
      {"pinned as asked", true, {"Projects/", "b.md [pinned]", "a.md"}, false},
      {"the notebook says not pinned", false, {"Projects/", "a.md", "b.md"}, false},
      {"the call fails", std::nullopt, {"Projects/", "a.md", "b.md"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load_all();
    // Drops the answer prepared for the previous case, so the failing case has none left over.
    fake_.pinned_answers.clear();
    if (c.answer) fake_.pinned_answers["b"] = *c.answer;

    ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("b"), QStringLiteral("togglePin"), false));
    EXPECT_EQ(outline(), (Lines{"Projects/", "b.md [pinned]", "a.md"}));

    if (c.answer) {
      ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin"));
    } else {
      ASSERT_TRUE(fake_.answer_oldest("toggle_note_pin", failure()));
    }
    EXPECT_EQ(outline(), c.outline);
    EXPECT_EQ(controller_.has_error(), c.error);
    if (c.error) {
      // The text for the person comes from the error that the provider gave, not from a fixed
      // sentence.
      EXPECT_EQ(controller_.error().toStdString(), std::string(kit::UserFriendlyError::message(failure())));
    }
  }
}

// The folder and the note share the id "same", so the id alone cannot say which to rename; the
// transform decides. The other node must keep both its name and its time.
TEST_F(TreeExpansionTest, RenamesKeepToTheirKindEvenWithEqualIds) {
  fake_.items = {folder("same", "Shared"), note("same"), note("other")};
  // Stamps are kept in whole microseconds, so the clock's time is cut down the same way. The clock
  // does not move in this test, so one value serves both cases.
  const auto expected_stamp = std::chrono::floor<std::chrono::microseconds>(clock_.wall_now());
  const struct {
    const char* what;
    views::tree::RenameTransform transform;
    Lines outline;
    // The renamed node's kind.
    bool folder_renamed;
  } cases[] = {
      {"a note rename", &views::tree::rename_note_node, {"Shared/", "Alpha", "other.md"}, false},
      {"a folder rename", &views::tree::rename_folder_node, {"Alpha/", "other.md", "same.md"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load_all();
    ASSERT_EQ(outline(), (Lines{"Shared/", "other.md", "same.md"}));

    // At the top level the rows are sorted again at once: as "Alpha" the note moves from below
    // "other.md" to above it.
    controller_.rename_in_tree("same", "Alpha", c.transform);

    EXPECT_EQ(outline(), c.outline);
    // Both nodes called "same" are visited. In the note case the folder's time must differ from
    // the stamp and the note's must equal it; in the folder case it is the other way round.
    for (const auto& node : controller_.tree_nodes()) {
      if (node.id != "same") continue;
      if (const auto renamed_folder = node.item.as_directory()) {
        EXPECT_EQ(renamed_folder->updated_at == expected_stamp, c.folder_renamed);
      } else {
        EXPECT_EQ(node.item.as_note()->updated_at == expected_stamp, !c.folder_renamed);
      }
    }
    // Folders stay ahead of notes, so even a note named "Alpha" does not pass "Shared/".
    EXPECT_EQ(kind_at(0), QStringLiteral("directory"));
  }
}

TEST_F(TreeExpansionTest, ARenameInsideAFolderKeepsItsPlaceUntilTheFolderIsBuiltAgain) {
  fake_.items = {folder("f1", "Projects"), note("x", "f1"), note("y", "f1")};
  load_all();
  controller_.toggle_expansion("f1");
  // Moves the clock well past the load, so the stamp has to come from the moment of the rename.
  clock_.advance(std::chrono::hours(5));

  controller_.rename_in_tree("y", "0 first.md", &views::tree::rename_note_node);

  EXPECT_EQ(outline(), (Lines{"Projects/", "  x.md", "  0 first.md"}));
  // "0 first.md" would sort ahead of "x.md", so finding it last shows that the node was changed
  // where it stood.
  const TreeNode& renamed = controller_.tree_nodes().front().children.back();
  EXPECT_EQ(renamed.id, "y");
  EXPECT_EQ(renamed.depth, 1);
  EXPECT_EQ(renamed.item.as_note()->updated_at, std::chrono::floor<std::chrono::microseconds>(clock_.wall_now()));

  // Opened again, the folder is built from the cache, which has the rename.
  controller_.toggle_expansion("f1");
  controller_.toggle_expansion("f1");
  EXPECT_EQ(outline(), (Lines{"Projects/", "  0 first.md", "  x.md"}));
}

// The answer is the parent the item had before, or nothing when no item of that kind has the id.
// Moved to the top, "plan" shares sort position 0 with "a" and follows it by name, while "b" at 1
// comes after both.
TEST_F(TreeExpansionTest, CacheMovesAnswerThePreviousParent) {
  const Lines unchanged = {"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"};
  const struct {
    const char* what;
    bool is_folder;
    std::string id;
    std::string to;
    std::optional<std::string> answer;
    Lines outline;
  } cases[] = {
      {"a note to the top", false, "plan", "root", "f1", {"Projects/", "  Archive/", "a.md", "plan.md", "b.md"}},
      {"a folder to the top", true, "f2", "root", "f1", {"Archive/", "Projects/", "  plan.md", "a.md", "b.md"}},
      {"a note into a closed folder", false, "a", "f2", "root", {"Projects/", "  Archive/", "  plan.md", "b.md"}},
      {"an id no note has", false, "nobody", "f1", std::nullopt, unchanged},
      {"a folder's id as a note", false, "f2", "root", std::nullopt, unchanged},
      {"a note's id as a folder", true, "plan", "root", std::nullopt, unchanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load_all();
    // Opened in each case so that a move out of f1 can be seen. The closed f2 shows the opposite:
    // a note moved into it leaves the outline.
    controller_.set_expanded_directories({"f1"});

    const auto answer =
        c.is_folder ? controller_.move_directory_in_cache(c.id, c.to) : controller_.move_note_in_cache(c.id, c.to);

    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(outline(), c.outline);
    EXPECT_EQ(controller_.expanded_directories(), views::tree::IdSet{"f1"});
  }
}

// Moves work on the cached items. "a" is on screen here, but with nothing cached there is no
// previous parent to answer.
TEST_F(TreeExpansionTest, NothingMovesBeforeTheFirstLoad) {
  show_uncached_tree();
  EXPECT_EQ(controller_.move_note_in_cache("a", "f1"), std::nullopt);
  EXPECT_EQ(controller_.move_directory_in_cache("f2", "root"), std::nullopt);
  EXPECT_EQ(outline(), (Lines{"Projects/", "a.md", "b.md"}));
}

TEST_F(TreeExpansionTest, ATapSelectsANoteForTheOwnerAndOpensOrClosesAFolder) {
  load_all();
  // Selecting the note must raise this signal exactly once.
  QSignalSpy revisions(&controller_, &NoteTreeController::cachesRevisionChanged);

  controller_.selectNode(QStringLiteral("a"));

  EXPECT_EQ(controller_.property("selectedItemId").toString(), QStringLiteral("a"));
  EXPECT_EQ(selected_notes_, (Lines{"a"}));
  EXPECT_TRUE(controller_.expanded_directories().empty());
  EXPECT_EQ(revisions.count(), 1);

  // A folder becomes the selected item like a note, but the owner hears only of notes:
  // selected_notes_ still holds just "a" at the end.
  controller_.selectNode(QStringLiteral("f1"));
  EXPECT_EQ(controller_.property("selectedItemId").toString(), QStringLiteral("f1"));
  EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "  plan.md", "a.md", "b.md"}));
  EXPECT_TRUE(controller_.isExpanded(QStringLiteral("f1")));
  controller_.selectNode(QStringLiteral("f1"));
  EXPECT_EQ(outline(), (Lines{"Projects/", "a.md", "b.md"}));
  EXPECT_FALSE(controller_.isExpanded(QStringLiteral("f1")));
  EXPECT_EQ(selected_notes_, (Lines{"a"}));

  // A note's id is no folder to open.
  controller_.toggleExpansion(QStringLiteral("a"));
  EXPECT_TRUE(controller_.expanded_directories().empty());
}


// A search finds notes in folders never opened; such a match opens as any
// row does, by a tap or by the keys, and the folders that lead to it open
// in the tree, so that it stays in view once the search is cleared.
TEST_F(TreeExpansionTest, ASearchMatchInAFolderNeverOpenedOpensAndItsFoldersOpen) {
  struct Case {
    const char* name;
    bool by_keys;
  } const cases[] = {{"a tap on the row", false}, {"End and Return", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Selections and open folders outlast a case. Left as they were, the second case would start
    // with f1 and f2 already open and prove nothing.
    selected_notes_.clear();
    controller_.set_expanded_directories({});
    load_all();
    controller_.set_search_text(QStringLiteral("old"));
    ASSERT_EQ(outline(), (Lines{"Projects/", "  Archive/", "    old.md"}));
    // The search shows the way to its match without adding to the folders the person opened; only
    // opening the match does that.
    ASSERT_TRUE(controller_.expanded_directories().empty());

    if (c.by_keys) {
      // "old.md" is the last of the three rows, so going to the end selects the match itself.
      controller_.selectLastRow();
      controller_.openSelected();
    } else {
      controller_.selectNode(QStringLiteral("old"));
    }

    EXPECT_EQ(selected_notes_, (Lines{"old"}));
    EXPECT_EQ(controller_.property("selectedItemId").toString(), QStringLiteral("old"));
    EXPECT_TRUE(controller_.isExpanded(QStringLiteral("f1")));
    EXPECT_TRUE(controller_.isExpanded(QStringLiteral("f2")));
    controller_.set_search_text(QString());
    EXPECT_EQ(outline(), (Lines{"Projects/", "  Archive/", "    Deep/", "    old.md", "  plan.md", "a.md", "b.md"}));
    // The selection follows the note to its new row: Projects is 0, Archive 1, Deep 2 and "old.md"
    // 3.
    EXPECT_EQ(controller_.selectedRowIndex(), 3);
  }
}

// A search's folders are drawn open, as they show the matches inside; a
// search that finds nothing says so rather than showing an empty list.
TEST_F(TreeExpansionTest, ASearchDrawsItsFoldersOpenAndSaysWhenNothingMatches) {
  load_all();
  controller_.set_search_text(QStringLiteral("old"));
  // Shown open is wider than expanded: no folder was opened here, yet both count as open while the
  // search lasts.
  EXPECT_TRUE(controller_.isShownOpen(QStringLiteral("f1")));
  EXPECT_TRUE(controller_.isShownOpen(QStringLiteral("f2")));
  EXPECT_EQ(controller_.content(), QStringLiteral("list"));

  controller_.set_search_text(QStringLiteral("nothing is called this"));
  EXPECT_TRUE(outline().empty());
  EXPECT_EQ(controller_.content(), QStringLiteral("noMatches"));

  controller_.set_search_text(QString());
  // Once the search is cleared only the person's own choice counts, and f1 was never opened.
  EXPECT_FALSE(controller_.isShownOpen(QStringLiteral("f1")));
  EXPECT_EQ(controller_.content(), QStringLiteral("list"));
}

}  // namespace mw::test::tree_expansion_tests
