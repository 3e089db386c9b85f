/*
 * Turns the state of an open notebook into rows of key help, grouped under titles. The inner_state
 * entry point finds out which state is active and hands the note tree to note_tree_groups, normal
 * mode to normal_mode::keymap, and answers itself for what is left. Below that, a switch on the
 * mode picks the rows; helpers append the runs of rows that two modes share, and counts become
 * decimal text on the way. Nothing here changes the state or handles a key, so a key's row and its
 * handling have to be kept in step by hand.
 */
#include "core/state/notebook/inner_state/keymap.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace mw::store {

namespace {

using Items = std::vector<KeymapItem>;

// Wraps the rows in a single group titled "General", for the modes that need no split. The rows
// are taken by value, so a caller can pass a brace list or move in a vector it has built up.
std::vector<KeymapGroup> general(Items items) { return {{.title = "General", .items = std::move(items)}}; }

// The rows after "m" in both selection modes; "Tab" only with a tab open.
void append_tail(Items& items, bool has_tabs) {
  // Rows keep the order in which they are added, so callers put their own rows in first and this
  // run ends the list.
  items.emplace_back("m", "Show more actions");
  if (has_tabs) items.emplace_back("Tab", "Focus editor");
  items.emplace_back("`", "Toggle terminal");
  items.emplace_back("+/-", "Resize terminal");
  items.emplace_back("C-t", "Focus terminal");
  items.emplace_back("C-Esc", "Unfocus terminal");
  items.emplace_back("Esc", "Quit");
}

std::vector<KeymapGroup> note_selected(bool has_tabs) {
  Items actions = {
      {"l", "Open note"}, {"h", "Close parent directory"}, {"g", "Enter gateway mode"}, {"/", "Find files"},
      {"C-f", "Search notes"}, {"Space", "Move note"}, {"r", "Reorder note"},
  };
  // The tail has to go in before actions is moved into the second group below.
  append_tail(actions, has_tabs);
  return {
      {.title = "Navigation",
       .items = {{"j", "Select next"},
                 {"k", "Select previous"},
                 {"J", "Select next directory"},
                 {"K", "Select parent directory"},
                 {"G", "Select last"},
                 {"1-9", "Repeat count"},
                 {">", "Expand width"},
                 {"<", "Shrink width"}}},
      {.title = "Actions", .items = std::move(actions)},
  };
}

// Unlike the note's help, movement and actions share one group here, and "l" toggles where a
// note's "l" opens.
std::vector<KeymapGroup> directory_selected(bool has_tabs) {
  Items items = {
      {"l", "Toggle directory"},
      {"h", "Close parent directory"},
      {"j", "Select next"},
      {"k", "Select previous"},
      {"J", "Select next directory"},
      {"K", "Select previous directory"},
      {"G", "Select last"},
      {"1-9", "Repeat count"},
      {">", "Expand width"},
      {"<", "Shrink width"},
      {"/", "Find files"},
      {"C-f", "Search notes"},
      {"Space", "Move directory"},
      {"r", "Reorder directory"},
  };
  append_tail(items, has_tabs);
  return general(std::move(items));
}

std::vector<KeymapGroup> note_tree_groups(const NoteTreeState& tree, bool has_tabs) {
  // Only the Numbering rows use this text: with a count of 12 they read "Select 12 next" and
  // "Expand width by 12".
  const std::string n = std::to_string(tree.count);
  switch (tree.mode) {
    case NoteTreeState::NoteSelected:
      return note_selected(has_tabs);
    case NoteTreeState::DirectorySelected:
      return directory_selected(has_tabs);
    case NoteTreeState::NoteMoreActions:
    case NoteTreeState::DirectoryMoreActions:
      return general({{"j", "Select next"}, {"k", "Select Previous"}, {"Enter", "Run selected item"}, {"Esc", "Close"}});
    case NoteTreeState::Numbering:
      return general({{"j", "Select " + n + " next"},
                      {"k", "Select " + n + " previous"},
                      {"G", "Select last"},
                      {"0-9", "Append steps"},
                      {">", "Expand width by " + n},
                      {"<", "Shrink width by " + n},
                      {"Esc", "Cancel"}});
    case NoteTreeState::GatewayMode:
      return general({{"g", "Select first"}, {"Esc", "Cancel"}});
    case NoteTreeState::MoveMode:
      return general({{"j", "Select next"},
                      {"k", "Select previous"},
                      {"G", "Select last"},
                      {"Enter", "Move to selected directory"},
                      {"Esc", "Cancel"}});
    case NoteTreeState::ReorderMode:
      return {{.title = "Reorder Mode", .items = {{"J", "Move down"}, {"K", "Move up"}, {"Esc", "Exit reorder mode"}}}};
  }
  // Reached only by a mode value that no case names, which then gets an empty list. The switch has
  // no default, so compilers that warn about unnamed enumerators can point out a mode added
  // without rows.
  return {};
}

// "{m}" when the first count is 1, else "{n}*{m}".
std::string lines_of(const NormalModeState& state) {
  const std::string m = std::to_string(state.second_count);
  // The product is left unmultiplied: count 2 and second_count 3 give "2*3", while count 1 and
  // second_count 3 give "3". Nothing is computed, so large counts cannot overflow here.
  return state.count == 1 ? m : std::to_string(state.count) + "*" + m;
}

// Rows that recur across the normal-mode lists, copied into the lists that name them.
const KeymapItem vim_keymap{"Ctrl+h", "Show Vim keymap"};
const KeymapItem cancel{"Esc", "Cancel"};

// The word-wise delete rows that Delete and Delete2 share.
void append_deletes(Items& items) {
  // Added at the end, so the rows a caller placed first, such as "d" and "i", stay on top.
  items.insert(items.end(), {{"b", "Delete previous word"},
                             {"e", "Delete to word end"},
                             {"w", "Delete word forward"},
                             {"h", "Delete previous character"},
                             {"l", "Delete next character"},
                             {"$", "Delete to line end"},
                             {"G", "Delete to the last line"},
                             {"gg", "Delete to the first line"}});
}

}  // namespace

namespace normal_mode {

std::vector<KeymapGroup> keymap(const NormalModeState& state) {
  // The first count only; the modes that also show a second one go through lines_of instead.
  const std::string n = std::to_string(state.count);
  switch (state.mode) {
    case NormalModeState::Idle:
      return {{.title = "Edit Mode",
               .items = {{"Tab", "Browse notes"},
                         {"i", "Start editing"},
                         {"Ctrl+p", "Toggle View/Edit"},
                         {"u", "Undo"},
                         {"Ctrl+r", "Redo"},
                         {"?", "Show all shortcuts"},
                         {"Esc", "Exit"}}}};
    case NormalModeState::Numbering:
      return general({{"j", "Move cursor " + n + " steps down"},
                      {"k", "Move cursor " + n + " steps up"},
                      {"h", "Move cursor " + n + " steps left"},
                      {"l", "Move cursor " + n + " steps right"},
                      {"0-9", "Append steps"},
                      vim_keymap,
                      cancel});
    case NormalModeState::Gateway:
      return general({{"g", "Move cursor to top"}, cancel});
    case NormalModeState::DeleteGateway:
      return general({{"g", "Delete to the first line"}, cancel});
    case NormalModeState::Yank:
      return general({{"y", "Yank " + n + " lines"}, {"1-9", "Append steps"}, cancel});
    case NormalModeState::Yank2:
      return general({{"y", "Yank " + lines_of(state) + " lines"}, {"0-9", "Append steps"}, cancel});
    // "0" has its own meaning here, deleting from the start of the line, so the digit row begins
    // at 1. In Delete2 the 0 is one more digit of the count, hence "0-9" there.
    case NormalModeState::Delete: {
      Items items = {{"i", "Enter delete inside mode"}, {"d", "Delete " + n + " lines"},
                     {"0", "Delete from start of line"}};
      append_deletes(items);
      items.insert(items.end(), {{"1-9", "Append steps"}, vim_keymap, cancel});
      return general(std::move(items));
    }
    case NormalModeState::Delete2: {
      Items items = {{"d", "Delete " + lines_of(state) + " lines"}, {"i", "Enter delete inside mode"}};
      append_deletes(items);
      items.insert(items.end(), {{"0-9", "Append steps"}, vim_keymap, cancel});
      return general(std::move(items));
    }
    case NormalModeState::DeleteInside:
      // A count of 1 names the current word; a count of 3 reads "Delete 3 words from cursor".
      return general({{"w", state.count == 1 ? "Delete the current word" : "Delete " + n + " words from cursor"},
                      {"\"", "Delete inside double quotes"},
                      {"'", "Delete inside single quotes"},
                      {"( or )", "Delete inside parentheses"},
                      {"[ or ]", "Delete inside brackets"},
                      {"{ or }", "Delete inside braces"},
                      vim_keymap,
                      cancel});
    case NormalModeState::Change:
      return general({{"i", "Enter change inside mode"},
                      {"c", "Delete " + n + " lines and enter insert mode"},
                      vim_keymap,
                      cancel});
    case NormalModeState::Change2:
      // Two counts can apply here, so 2 and 3 show as "Delete 2*3 lines and enter insert mode".
      return general({{"c", "Delete " + lines_of(state) + " lines and enter insert mode"},
                      {"i", "Enter change inside mode"},
                      {"0-9", "Append steps"},
                      vim_keymap,
                      cancel});
    case NormalModeState::ChangeInside:
      return general({{"w", state.count == 1 ? "Delete the current word and enter insert mode"
                                             : "Delete " + n + " words from cursor and enter insert mode"},
                      {"\"", "Change inside double quotes"},
                      {"'", "Change inside single quotes"},
                      {"( or )", "Change inside parentheses"},
                      {"[ or ]", "Change inside brackets"},
                      {"{ or }", "Change inside braces"},
                      cancel});
  }
  return {};
}

}  // namespace normal_mode

namespace inner_state {

// The two accessors are tested for null in turn, and the final return serves as the insert-mode
// case. The tabs are reduced to a flag because the tree's rows depend on them only for "Tab".
std::vector<KeymapGroup> keymap(const NotebookState& state) {
  if (const NoteTreeState* tree = state.inner.note_tree()) return note_tree_groups(*tree, !state.tabs.empty());
  if (const NormalModeState* normal = state.inner.normal_mode()) return normal_mode::keymap(*normal);
  return general({{"Esc", "Save note and enter normal mode"}, {"Ctrl+h", "Show editor keymap"}});
}

}  // namespace inner_state

}  // namespace mw::store
