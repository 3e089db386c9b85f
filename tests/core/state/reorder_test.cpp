// Reorder mode: the sort-order computation as a table, and moves on a
// memory notebook with the calls they make.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/state/notebook/consume/reorder_mode.hpp"
#include "tests/core/state/state_support.hpp"

namespace mw::store {
namespace {

using reorder_mode::calculate_new_sort_order;
using reorder_mode::Direction;
using reorder_mode::SortOrderPair;
using Calls = std::vector<std::string_view>;

// The two ends of the sort-order range, used below for sums that leave it and for results held at
// its edge.
constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();

// Gives each value its position in the list as its identifier, so in the table a row's index and
// the identifier at that index are the same number.
std::vector<SortOrderPair> pairs(std::vector<std::int64_t> sort_orders) {
  std::vector<SortOrderPair> out;
  for (std::size_t i = 0; i < sort_orders.size(); ++i) out.push_back({i, sort_orders[i]});
  return out;
}

TEST(StateReorderTest, NewSortOrders) {
  struct Row {
    const char* name;
    std::vector<std::int64_t> sort_orders;
    // Position of the moved entry in the list; it may lie past the end, as in the last row, and
    // then no move is expected.
    std::size_t index;
    Direction direction;
    // No value means the move can't be made: no neighbour on that side, an index outside the list,
    // or two neighbours whose sum leaves the 64-bit range.
    std::optional<std::int64_t> expected;
  };
  // Down takes the midpoint of the next two values, (10 + 20) / 2 = 15, or the last value plus
  // 1000 when one entry follows, 20 + 1000 = 1020. Up mirrors this with the two values before, but
  // ahead of the first it takes half of that value less 1000: 4000 / 2 - 1000 = 1000. For a first
  // of -2000 that would give -2000 again, so 1000 comes off the value itself, giving -3000.
  // Midpoints use integer division: 11 / 2 is 5 and -3 / 2 is -1. Adding 1000 to max - 10 stops at
  // max.
  const std::vector<Row> rows = {
      {"down between the next two", {0, 10, 20}, 0, Direction::Down, 15},
      {"down past the last", {0, 10, 20}, 1, Direction::Down, 1020},
      {"up between the two before", {0, 10, 20}, 2, Direction::Up, 5},
      {"up before the first", {0, 10, 20}, 1, Direction::Up, -1000},
      {"up before a large first", {4000, 5000}, 1, Direction::Up, 1000},
      {"up before a first at -1999", {-1999, 0}, 1, Direction::Up, -1999 / 2 - 1000},
      {"up before a first at -2000", {-2000, 0}, 1, Direction::Up, -3000},
      {"up before a first at -3000", {-3000, 0}, 1, Direction::Up, -4000},
      {"up before the smallest first", {min, 0}, 1, Direction::Up, min},
      {"midpoint rounds down", {0, 5, 6}, 0, Direction::Down, 5},
      {"midpoint truncates toward zero", {-3, 0, 0}, 2, Direction::Up, -1},
      {"midpoint out of range", {0, max, max}, 0, Direction::Down, std::nullopt},
      {"negative midpoint out of range", {min, min, 0}, 2, Direction::Up, std::nullopt},
      {"past the last saturates", {0, max - 10}, 0, Direction::Down, max},
      {"the first up", {0, 10}, 0, Direction::Up, std::nullopt},
      {"the last down", {0, 10}, 1, Direction::Down, std::nullopt},
      {"an empty list", {}, 0, Direction::Down, std::nullopt},
      {"up beyond the list", {0}, 2, Direction::Up, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto list = pairs(row.sort_orders);
    EXPECT_EQ(calculate_new_sort_order(list, row.index, row.direction), row.expected);
  }
}

// The root holds the notes "First", "Second" and "Third", stored with sort
// orders 0, 10 and 20 unless a test gives them one value.
class StateReorderTreeTest : public ::testing::Test {
 protected:
  // Needs at least three values, as the loop reads one per name. The lambda runs inside the
  // MemoryStore constructor, while the captured parameter is still alive; an ASSERT failing in it
  // leaves the lambda alone, and the store is still built.
  test::MemoryStore seeded(std::vector<std::int64_t> sort_orders) {
    return test::MemoryStore([&](test::Recording& backend) {
      const char* names[] = {"First", "Second", "Third"};
      for (std::size_t i = 0; i < 3; ++i) {
        auto note = backend.add_note({.directory_id = backend.root_id(), .name = names[i]});
        ASSERT_TRUE(note) << note.error();
        ASSERT_TRUE(backend.reorder_note({.note_id = note->id, .sort_order = sort_orders[i]}));
      }
    });
  }
  // The name must be among the notes loaded under the root, since the search result is
  // dereferenced unchecked. The reference points into the store's own tree, so read it again after
  // a dispatch instead of keeping it.
  static const Note& note_named(const test::MemoryStore& notebook, std::string_view name) {
    const auto& notes = notebook.state().root.children->notes;
    return *std::ranges::find(notes, name, &Note::name);
  }
  static NotebookTransition reorder(test::MemoryStore& notebook, std::string_view name, Key key) {
    // A copy, because the dispatches that follow may change the tree the reference points into.
    const Note note = note_named(notebook, name);
    notebook.press({NotebookEvent::SelectNote{note}, Key::R});
    // Drops what selecting the note and entering the mode recorded, so the calls left afterwards
    // belong to the move alone.
    notebook.backend->calls.clear();
    return test::notebook_answer(notebook.dispatch(key));
  }
};

TEST_F(StateReorderTreeTest, AMoveStoresTheNewSortOrderInTheBackEndTheTreeAndTheSelection) {
  test::MemoryStore notebook = seeded({0, 10, 20});
  EXPECT_EQ(reorder(notebook, "First", Key::CapJ),
            NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::MovedDown}));
  // The whole list is compared, so an extra fetch to refresh the tree would fail here too.
  EXPECT_EQ(notebook.backend->calls, (Calls{"reorder_note"}));
  EXPECT_EQ(note_named(notebook, "First").sort_order, 15);
  // The selection holds its own copy of the note, which has to follow the tree's.
  EXPECT_EQ(notebook.state().selected.note()->sort_order, 15);
  // With 15 the note now sorts after Second's 10, yet it keeps its place at the front. The next
  // move up still succeeds, so neighbours are found by sort order and not by place in this list.
  EXPECT_EQ(notebook.state().root.children->notes.front().name, "First") << "the list order stays";
  // Fetched after the calls were compared, as the recording back end may note this read as well.
  auto stored = notebook.backend->fetch_notes({.directory_id = notebook.backend->root_id()});
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::ranges::find(*stored, "First", &Note::name)->sort_order, 15);

  // Now between Second (10) and Third (20): up goes before Second, at
  // half of its value less 1000.
  EXPECT_EQ(test::notebook_answer(notebook.dispatch(Key::CapK)),
            NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::MovedUp}));
  EXPECT_EQ(note_named(notebook, "First").sort_order, -995);
  // A move doesn't end the mode, so further moves need no new R.
  EXPECT_EQ(notebook.state().inner, InnerState::note_tree(NoteTreeState::ReorderMode));
}

TEST_F(StateReorderTreeTest, MovesThatCannotBeMadeCallNothing) {
  struct Row {
    const char* name;
    std::vector<std::int64_t> sort_orders;
    const char* note;
    Key key;
  };
  // The values are distinct, so the refusal comes from the missing neighbour and not from siblings
  // sharing a value.
  const std::vector<Row> rows = {
      {"the first up", {0, 10, 20}, "First", Key::CapK},
      {"the last down", {0, 10, 20}, "Third", Key::CapJ},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::MemoryStore notebook = seeded(row.sort_orders);
    EXPECT_EQ(reorder(notebook, row.note, row.key), NotebookTransition(NotebookTransition::Nothing{}));
    EXPECT_TRUE(notebook.backend->calls.empty());
    // A refused move leaves the mode on, just as a successful one does.
    EXPECT_EQ(notebook.state().inner, InnerState::note_tree(NoteTreeState::ReorderMode));
  }
}

// Every new note has 0: siblings sharing a value are numbered apart in the
// order shown (by name among equals), then the move is made, in the tree
// and in the back end.
TEST_F(StateReorderTreeTest, SiblingsSharingAValueAreNumberedApartAndTheMoveIsMade) {
  struct Row {
    const char* note;
    Key key;
    std::vector<std::string> order;
  };
  // By name the start is First, Second, Third. First down lands between the other two, Third up
  // lands between First and Second, and Second down goes past Third.
  const std::vector<Row> rows = {
      {"First", Key::CapJ, {"Second", "First", "Third"}},
      {"Third", Key::CapK, {"First", "Third", "Second"}},
      {"Second", Key::CapJ, {"First", "Third", "Second"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.note) + (row.key == Key::CapJ ? " down" : " up"));
    test::MemoryStore notebook = seeded({0, 0, 0});
    EXPECT_EQ(reorder(notebook, row.note, row.key),
              NotebookTransition(NoteTreeTransition::ReorderMode{row.key == Key::CapJ ? ReorderCode::MovedDown
                                                                                      : ReorderCode::MovedUp}));
    auto stored = notebook.backend->fetch_notes({.directory_id = notebook.backend->root_id()});
    ASSERT_TRUE(stored);
    // Renumbering can touch siblings as well as the moved note, so the tree is compared with the
    // back end for all of them.
    for (const Note& note : *stored) EXPECT_EQ(note_named(notebook, note.name).sort_order, note.sort_order);
    // The resulting order is checked, not the numbers, so the spacing the renumbering picks may
    // change without breaking this test.
    std::ranges::stable_sort(*stored, {}, &Note::sort_order);
    std::vector<std::string> order;
    for (const Note& note : *stored) order.push_back(note.name);
    EXPECT_EQ(order, row.order);
    EXPECT_EQ(notebook.state().selected.note()->sort_order, note_named(notebook, row.note).sort_order);
  }
}

TEST_F(StateReorderTreeTest, ARootDirectoryAndADirectoryInAClosedParentDoNotMove) {
  for (bool select_root : {true, false}) {
    SCOPED_TRACE(select_root ? "the root" : "a directory in a closed parent");
    // Filled by the seeding lambda and read by the adjusting one; this works because MemoryStore
    // seeds before it adjusts.
    Directory one;
    test::MemoryStore notebook(
        [&](test::Recording& backend) {
          auto outer = backend.add_directory({.parent_id = backend.root_id(), .name = "Outer"});
          ASSERT_TRUE(outer);
          one = *backend.add_directory({.parent_id = outer->id, .name = "One"});
          // A sibling for One, so that having nothing to move past can't be what stops both keys.
          ASSERT_TRUE(backend.add_directory({.parent_id = outer->id, .name = "Two"}));
        },
        [&](NotebookState& state) {
          // For the root pass the selection stays as NotebookState::create left it.
          if (!select_root) state.selected = one;
          // Sets the mode directly, with no key press; Outer is never opened, so its children stay
          // out of the loaded tree.
          state.inner = InnerState::note_tree(NoteTreeState::ReorderMode);
        });
    EXPECT_EQ(test::notebook_answer(notebook.dispatch(Key::CapJ)), NotebookTransition(NotebookTransition::Nothing{}));
    EXPECT_EQ(test::notebook_answer(notebook.dispatch(Key::CapK)), NotebookTransition(NotebookTransition::Nothing{}));
    // MemoryStore empties the record after seeding, so this covers both key presses: the closed
    // parent isn't fetched to look for siblings either.
    EXPECT_TRUE(notebook.backend->calls.empty());
    EXPECT_EQ(test::notebook_answer(notebook.dispatch(Key::Esc)),
              NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::Left}));
    // With a directory selected, leaving returns to the directory mode, which also shows that the
    // refused moves had kept reorder mode on.
    EXPECT_EQ(notebook.state().inner, InnerState::note_tree(NoteTreeState::DirectorySelected));
  }
}

}  // namespace
}  // namespace mw::store
