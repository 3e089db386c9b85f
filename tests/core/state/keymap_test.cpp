// The key-help lists by state and count.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/state/marblewick.hpp"

namespace mw::store {
namespace {

using Groups = std::vector<KeymapGroup>;
using Items = std::vector<KeymapItem>;

// Builds the smallest state a tree row needs. The tab is default-made because the expected lists
// differ by whether a tab is there, not by what it holds. The count shows in the text only for the
// numbering rows, so the others leave it at 0.
NotebookState tree_state(NoteTreeState::Mode mode, std::uint64_t count = 0, bool tab = false) {
  NotebookState state;
  state.inner = InnerState::NoteTree{{.mode = mode, .count = count}};
  if (tab) state.tabs.push_back({});
  return state;
}

// The first count is typed before the operator and the second after it, so only the modes ending
// in 2 are given an m; the other rows leave it at 0.
NotebookState normal_state(NormalModeState::Mode mode, std::uint64_t n, std::uint64_t m = 0) {
  NotebookState state;
  state.inner = InnerState::EditingNormalMode{{.mode = mode, .count = n, .second_count = m}};
  return state;
}

// The selection modes' rows after "m": the same in both, "Tab" with a tab.
Items tail(bool tab) {
  // Groups are compared item by item, so order counts here: "Tab" has to come right after "m" and
  // before the terminal keys, not at the end.
  Items items = {{"m", "Show more actions"}};
  if (tab) items.emplace_back("Tab", "Focus editor");
  items.insert(items.end(), {{"`", "Toggle terminal"},
                             {"+/-", "Resize terminal"},
                             {"C-t", "Focus terminal"},
                             {"C-Esc", "Unfocus terminal"},
                             {"Esc", "Quit"}});
  return items;
}

// A selected note gives two groups, and the shared tail joins the second. "K" goes to the parent
// directory here, while for a selected directory it goes to the previous one.
Groups note_selected(bool tab) {
  Items actions = {{"l", "Open note"},     {"h", "Close parent directory"}, {"g", "Enter gateway mode"},
                   {"/", "Find files"},    {"C-f", "Search notes"},         {"Space", "Move note"},
                   {"r", "Reorder note"}};
  for (KeymapItem& item : tail(tab)) actions.push_back(item);
  return {{"Navigation",
           {{"j", "Select next"},
            {"k", "Select previous"},
            {"J", "Select next directory"},
            {"K", "Select parent directory"},
            {"G", "Select last"},
            {"1-9", "Repeat count"},
            {">", "Expand width"},
            {"<", "Shrink width"}}},
          {"Actions", actions}};
}

// Unlike the list for a note, this is a single "General" group, so movement, width and actions
// follow each other in one sequence and the shared tail closes it.
Groups directory_selected(bool tab) {
  Items items = {{"l", "Toggle directory"},     {"h", "Close parent directory"},
                 {"j", "Select next"},          {"k", "Select previous"},
                 {"J", "Select next directory"}, {"K", "Select previous directory"},
                 {"G", "Select last"},          {"1-9", "Repeat count"},
                 {">", "Expand width"},         {"<", "Shrink width"},
                 {"/", "Find files"},           {"C-f", "Search notes"},
                 {"Space", "Move directory"},   {"r", "Reorder directory"}};
  for (KeymapItem& item : tail(tab)) items.push_back(item);
  return {{"General", items}};
}

// Shared by the note menu and the directory menu. The capital in "Select Previous" is part of the
// expected text: the comparison is exact, and the other lists spell it "Select previous".
const Groups menu = {
    {"General", {{"j", "Select next"}, {"k", "Select Previous"}, {"Enter", "Run selected item"}, {"Esc", "Close"}}}};

// The groups are the whole expected answer, titles and order included, so a key added to a state's
// list fails its row until the row is changed too.
struct KeymapRow {
  const char* name;
  NotebookState state;
  Groups groups;
};

TEST(StateKeymap, EachStateAndCountGivesItsGroups) {
  using T = NoteTreeState;
  using N = NormalModeState;
  // The largest count the field can hold, written out from the type's own limit. The row that uses
  // it checks that such a count is printed in full, neither wrapped nor shortened.
  const std::string max = std::to_string(std::numeric_limits<std::uint64_t>::max());
  const std::vector<KeymapRow> rows = {
      {"note selected", tree_state(T::NoteSelected), note_selected(false)},
      {"note selected, a tab", tree_state(T::NoteSelected, 0, true), note_selected(true)},
      {"directory selected", tree_state(T::DirectorySelected), directory_selected(false)},
      {"directory selected, a tab", tree_state(T::DirectorySelected, 0, true), directory_selected(true)},
      {"note menu", tree_state(T::NoteMoreActions), menu},
      {"directory menu", tree_state(T::DirectoryMoreActions), menu},
      {"numbering 12", tree_state(T::Numbering, 12),
       {{"General",
         {{"j", "Select 12 next"},
          {"k", "Select 12 previous"},
          {"G", "Select last"},
          {"0-9", "Append steps"},
          {">", "Expand width by 12"},
          {"<", "Shrink width by 12"},
          {"Esc", "Cancel"}}}}},
      {"reorder", tree_state(T::ReorderMode),
       {{"Reorder Mode", {{"J", "Move down"}, {"K", "Move up"}, {"Esc", "Exit reorder mode"}}}}},
      {"insert", [] {
         NotebookState state;
         state.inner = InnerState::EditingInsertMode{};
         return state;
       }(),
       {{"General", {{"Esc", "Save note and enter normal mode"}, {"Ctrl+h", "Show editor keymap"}}}}},
      {"idle", normal_state(N::Idle, 0),
       {{"Edit Mode",
         {{"Tab", "Browse notes"},
          {"i", "Start editing"},
          {"Ctrl+p", "Toggle View/Edit"},
          {"u", "Undo"},
          {"Ctrl+r", "Redo"},
          {"?", "Show all shortcuts"},
          {"Esc", "Exit"}}}}},
      {"yank 1", normal_state(N::Yank, 1),
       {{"General", {{"y", "Yank 1 lines"}, {"1-9", "Append steps"}, {"Esc", "Cancel"}}}}},
      {"yank2 1 6", normal_state(N::Yank2, 1, 6),
       {{"General", {{"y", "Yank 6 lines"}, {"0-9", "Append steps"}, {"Esc", "Cancel"}}}}},
      {"yank2 3 6", normal_state(N::Yank2, 3, 6),
       {{"General", {{"y", "Yank 3*6 lines"}, {"0-9", "Append steps"}, {"Esc", "Cancel"}}}}},
      {"yank saturated", normal_state(N::Yank, std::numeric_limits<std::uint64_t>::max()),
       {{"General", {{"y", "Yank " + max + " lines"}, {"1-9", "Append steps"}, {"Esc", "Cancel"}}}}},
      {"delete inside 1", normal_state(N::DeleteInside, 1),
       {{"General",
         {{"w", "Delete the current word"},
          {"\"", "Delete inside double quotes"},
          {"'", "Delete inside single quotes"},
          {"( or )", "Delete inside parentheses"},
          {"[ or ]", "Delete inside brackets"},
          {"{ or }", "Delete inside braces"},
          {"Ctrl+h", "Show Vim keymap"},
          {"Esc", "Cancel"}}}}},
  };
  // Each row gets a State of its own built from the row's state, so no row depends on the one
  // before it.
  for (const KeymapRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(State(row.state).keymap(), row.groups);
  }
}

// The first row's text, by state.
TEST(StateKeymap, CountsAreWrittenIntoTheFirstRow) {
  using T = NoteTreeState;
  using N = NormalModeState;
  // A first count of 1 is left out of the product: 2 and 7 give "2*7 lines", 1 and 7 give "7
  // lines". Inside a word the count changes the wording instead, from "the current word" at 1 to
  // "5 words from cursor" at 5.
  const std::vector<std::pair<NotebookState, KeymapItem>> rows = {
      {tree_state(T::Numbering, 1), {"j", "Select 1 next"}},
      {normal_state(N::Delete2, 2, 7), {"d", "Delete 2*7 lines"}},
      {normal_state(N::Delete2, 1, 7), {"d", "Delete 7 lines"}},
      {normal_state(N::Delete, 4), {"i", "Enter delete inside mode"}},
      {normal_state(N::DeleteInside, 5), {"w", "Delete 5 words from cursor"}},
      {normal_state(N::Change2, 2, 3), {"c", "Delete 2*3 lines and enter insert mode"}},
      {normal_state(N::ChangeInside, 1), {"w", "Delete the current word and enter insert mode"}},
      {normal_state(N::Numbering, 8), {"j", "Move cursor 8 steps down"}},
  };
  // Only the first item is compared, but the group count is asserted first, because indexing into
  // an empty answer would be undefined.
  for (const auto& [state, first] : rows) {
    const Groups groups = State(state).keymap();
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(groups[0].items.front(), first);
  }
  // The two delete modes list the same pair in opposite order: after one "d" the inside mode comes
  // first and the line delete second, while once a second count is typed the line delete leads.
  const Groups delete2 = State(normal_state(N::Delete2, 2, 7)).keymap();
  EXPECT_EQ(delete2[0].items[1], KeymapItem("i", "Enter delete inside mode"));
  EXPECT_EQ(State(normal_state(N::Delete, 4)).keymap()[0].items[1], KeymapItem("d", "Delete 4 lines"));
}

// A default-made State has had no notebook state put into it, so this list depends on no mode,
// count or tab.
TEST(StateKeymap, TheEntryStateHasItsFixedList) {
  EXPECT_EQ(State().keymap(), (Groups{{"Navigation", {{"j", "Select next"}, {"k", "Select previous"}}},
                                      {"Actions", {{"Enter", "Run selected item"}, {"q", "Quit"}}}}));
}

}  // namespace
}  // namespace mw::store
