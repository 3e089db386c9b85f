/*
 * Feeds key inputs to a text area and checks what each does to text, cursor, selection and yank.
 * The first test is a table: each row builds a new area, places the cursor, sends its keys in
 * order and compares the state at the end. The second checks the step before that, in which a
 * terminal key event becomes the text area's own input type. Together they cover the way from a
 * decoded key to an edit.
 */
#include "tui/toolkit/text_area.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::tui {
namespace {

// These helpers keep the table short; fields they do not name keep their defaults, so the
// modifiers are off unless the helper sets them. `ctrl` and `alt` are overloaded to take either a
// character or a named key.
TextAreaInput chr(char32_t c) { return {.key = TextAreaKey::Char, .character = c}; }
TextAreaInput ctrl(char32_t c) { return {.key = TextAreaKey::Char, .character = c, .ctrl = true}; }
TextAreaInput alt(char32_t c) { return {.key = TextAreaKey::Char, .character = c, .alt = true}; }
TextAreaInput key(TextAreaKey k) { return {.key = k}; }
TextAreaInput shift(TextAreaKey k) { return {.key = k, .shift = true}; }
TextAreaInput ctrl(TextAreaKey k) { return {.key = k, .ctrl = true}; }
TextAreaInput alt(TextAreaKey k) { return {.key = k, .alt = true}; }

// One row of the table: the text and cursor to start from, the keys to send, and the state
// expected after the last of them.
struct KeyCase {
  std::string name;
  std::string text;
  TextPosition cursor;
  std::vector<TextAreaInput> keys;
  std::string after;
  TextPosition cursor_after;
  // A row that leaves this out still checks it: the yank must then be empty.
  std::string yank = "";
  // What input() answers for the last key only; the answers to earlier keys are not checked. Left
  // out, it demands that the last key changed nothing.
  bool last_changed = false;
};

TEST(TextAreaKeys, TheDefaultTable) {
  // Some rows show a state only indirectly. Where a selection should have ended, ctrl+x follows
  // and must leave text and yank untouched. In "shift+up selects across lines" the cursor goes
  // from 1:1 to 0:1, so the cut takes "b\nc" and joins "a" and "d". In the ctrl+u row one undo
  // removes both typed characters, so a run of typing is one step. Deleting single characters
  // leaves the yank empty, while deleting by word or to the edge of the line fills it.
  const std::vector<KeyCase> cases = {
      {"characters insert", "", {0, 0}, {chr(U'h'), chr(U'I'), chr(U'é')}, "hIé", {0, 3}, "", true},
      {"enter breaks the line", "ab", {0, 1}, {key(TextAreaKey::Enter)}, "a\nb", {1, 0}, "", true},
      {"ctrl+m breaks the line too", "ab", {0, 1}, {ctrl(U'm')}, "a\nb", {1, 0}, "", true},
      {"tab is four spaces", "ab", {0, 1}, {key(TextAreaKey::Tab)}, "a    b", {0, 5}, "", true},
      {"backspace", "ab", {0, 1}, {key(TextAreaKey::Backspace)}, "b", {0, 0}, "", true},
      {"ctrl+h", "ab", {0, 2}, {ctrl(U'h')}, "a", {0, 1}, "", true},
      {"delete", "ab", {0, 0}, {key(TextAreaKey::Delete)}, "b", {0, 0}, "", true},
      {"ctrl+d", "ab", {0, 1}, {ctrl(U'd')}, "a", {0, 1}, "", true},
      {"arrows",
       "ab\ncd",
       {0, 0},
       {key(TextAreaKey::Right), key(TextAreaKey::Down), key(TextAreaKey::Left), key(TextAreaKey::Up)},
       "ab\ncd",
       {0, 0}},
      {"emacs moves", "ab\ncd", {0, 0}, {ctrl(U'f'), ctrl(U'n'), ctrl(U'b'), ctrl(U'p'), ctrl(U'f')}, "ab\ncd", {0, 1}},
      {"home and end", "abc", {0, 1}, {key(TextAreaKey::End)}, "abc", {0, 3}},
      {"ctrl+a and ctrl+e", "abc", {0, 1}, {ctrl(U'e'), ctrl(U'a')}, "abc", {0, 0}},
      {"home", "abc", {0, 2}, {key(TextAreaKey::Home)}, "abc", {0, 0}},
      {"words by ctrl+arrows", "one two", {0, 0}, {ctrl(TextAreaKey::Right)}, "one two", {0, 4}},
      {"words by alt+f and alt+b", "one two three", {0, 0}, {alt(U'f'), alt(U'f'), alt(U'b')}, "one two three", {0, 4}},
      {"ctrl+left", "one two", {0, 7}, {ctrl(TextAreaKey::Left)}, "one two", {0, 4}},
      {"top and bottom", "ab\ncd\nef", {1, 1}, {ctrl(TextAreaKey::End)}, "ab\ncd\nef", {2, 1}},
      {"ctrl+home", "ab\ncd\nef", {1, 1}, {ctrl(TextAreaKey::Home)}, "ab\ncd\nef", {0, 1}},
      {"alt+< and alt+>", "ab\ncd\nef", {1, 1}, {alt(U'>'), alt(U'<')}, "ab\ncd\nef", {0, 1}},
      {"page down before any drawing is a line", "a\nb\nc", {0, 0}, {key(TextAreaKey::PageDown)}, "a\nb\nc", {1, 0}},
      {"page up", "a\nb\nc", {2, 0}, {key(TextAreaKey::PageUp)}, "a\nb\nc", {1, 0}},
      {"shift+move selects, ctrl+x cuts",
       "hello",
       {0, 5},
       {shift(TextAreaKey::Left), shift(TextAreaKey::Left), ctrl(U'x')},
       "hel",
       {0, 3},
       "lo",
       true},
      {"shift+up selects across lines",
       "ab\ncd",
       {1, 1},
       {shift(TextAreaKey::Up), ctrl(U'x')},
       "ad",
       {0, 1},
       "b\nc",
       true},
      {"ctrl+c copies, ctrl+y pastes",
       "ab",
       {0, 0},
       {shift(TextAreaKey::End), ctrl(U'c'), key(TextAreaKey::End), ctrl(U'y')},
       "abab",
       {0, 4},
       "ab",
       true},
      {"a move without shift ends the selection",
       "abc",
       {0, 0},
       {shift(TextAreaKey::Right), key(TextAreaKey::Right), ctrl(U'x')},
       "abc",
       {0, 2}},
      {"esc cancels the selection",
       "abc",
       {0, 0},
       {shift(TextAreaKey::Right), key(TextAreaKey::Esc), ctrl(U'x')},
       "abc",
       {0, 1}},
      {"ctrl+k", "hello world", {0, 5}, {ctrl(U'k')}, "hello", {0, 5}, " world", true},
      {"ctrl+j", "hello world", {0, 6}, {ctrl(U'j')}, "world", {0, 0}, "hello ", true},
      {"ctrl+w", "foo bar", {0, 7}, {ctrl(U'w')}, "foo ", {0, 4}, "bar", true},
      {"alt+backspace", "foo bar", {0, 7}, {alt(TextAreaKey::Backspace)}, "foo ", {0, 4}, "bar", true},
      {"alt+d", "foo bar", {0, 0}, {alt(U'd')}, " bar", {0, 0}, "foo", true},
      {"ctrl+w then ctrl+y puts it back", "foo bar", {0, 7}, {ctrl(U'w'), ctrl(U'y')}, "foo bar", {0, 7}, "bar", true},
      {"ctrl+u undoes, ctrl+r redoes", "", {0, 0}, {chr(U'a'), chr(U'b'), ctrl(U'u')}, "", {0, 0}, "", true},
      {"ctrl+r", "", {0, 0}, {chr(U'a'), ctrl(U'u'), ctrl(U'r')}, "a", {0, 1}, "", true},
      {"function keys are ignored", "a", {0, 1}, {{.key = TextAreaKey::F, .function = 5}}, "a", {0, 1}},
      {"null is ignored", "a", {0, 1}, {key(TextAreaKey::Null)}, "a", {0, 1}},
      {"other ctrl keys are ignored", "a", {0, 1}, {ctrl(U'q'), ctrl(U'i'), ctrl(U'z')}, "a", {0, 1}},
      {"other alt keys are ignored", "a", {0, 1}, {alt(U'x'), alt(U'1')}, "a", {0, 1}},
      {"ctrl+alt keys are ignored",
       "a",
       {0, 1},
       {{.key = TextAreaKey::Char, .character = U'w', .ctrl = true, .alt = true}},
       "a",
       {0, 1}},
      {"ctrl+tab is ignored", "a", {0, 1}, {ctrl(TextAreaKey::Tab)}, "a", {0, 1}},
  };
  for (const auto& c : cases) {
    // A new area for each row, so undo history, yank and selection cannot leak from one case into
    // the next.
    TextArea area = TextArea::from_text(c.text);
    area.jump_to(c.cursor.row, c.cursor.column);
    bool changed = false;
    // Overwritten by each key, so only the last answer remains.
    for (const auto& k : c.keys) changed = area.input(k);
    EXPECT_EQ(area.text(), c.after) << c.name;
    EXPECT_EQ(area.cursor().row, c.cursor_after.row) << c.name;
    // Columns count characters, not bytes: "hIé" ends at column 3 although é takes two bytes in
    // UTF-8.
    EXPECT_EQ(area.cursor().column, c.cursor_after.column) << c.name;
    EXPECT_EQ(area.yank_text(), c.yank) << c.name;
    EXPECT_EQ(changed, c.last_changed) << c.name;
  }
}

// Kinds the text area has no use for, such as BackTab and Insert, become Null, which the table
// above shows to be ignored. Modifiers are carried over even then: BackTab keeps its shift.
TEST(TextAreaKeys, KeyEventsConvertKindForKind) {
  const struct {
    KeyEvent event;
    TextAreaInput input;
  } cases[] = {
      {KeyEvent::ch(U'x', {.ctrl = true}), {.key = TextAreaKey::Char, .character = U'x', .ctrl = true}},
      {KeyEvent::ch(U'X', {.shift = true}), {.key = TextAreaKey::Char, .character = U'X', .shift = true}},
      {KeyEvent::f(5, {.alt = true}), {.key = TextAreaKey::F, .function = 5, .alt = true}},
      {KeyEvent::key(KeyCode::Backspace), {.key = TextAreaKey::Backspace}},
      {KeyEvent::key(KeyCode::Enter, {.ctrl = true}), {.key = TextAreaKey::Enter, .ctrl = true}},
      {KeyEvent::key(KeyCode::Left), {.key = TextAreaKey::Left}},
      {KeyEvent::key(KeyCode::Right), {.key = TextAreaKey::Right}},
      {KeyEvent::key(KeyCode::Up, {.shift = true}), {.key = TextAreaKey::Up, .shift = true}},
      {KeyEvent::key(KeyCode::Down), {.key = TextAreaKey::Down}},
      {KeyEvent::key(KeyCode::Tab), {.key = TextAreaKey::Tab}},
      {KeyEvent::key(KeyCode::Delete), {.key = TextAreaKey::Delete}},
      {KeyEvent::key(KeyCode::Home), {.key = TextAreaKey::Home}},
      {KeyEvent::key(KeyCode::End), {.key = TextAreaKey::End}},
      {KeyEvent::key(KeyCode::PageUp), {.key = TextAreaKey::PageUp}},
      {KeyEvent::key(KeyCode::PageDown), {.key = TextAreaKey::PageDown}},
      {KeyEvent::key(KeyCode::Esc), {.key = TextAreaKey::Esc}},
      {KeyEvent::key(KeyCode::BackTab, {.shift = true}), {.key = TextAreaKey::Null, .shift = true}},
      {KeyEvent::key(KeyCode::Insert), {.key = TextAreaKey::Null}},
      {KeyEvent::key(KeyCode::Null), {.key = TextAreaKey::Null}},
      {KeyEvent::key(KeyCode::Other), {.key = TextAreaKey::Null}},
  };
  // The whole struct is compared, so a stray modifier, character or function number fails as well
  // as a wrong key; key_name tells which event it was.
  for (const auto& c : cases) EXPECT_EQ(to_text_area_input(c.event), c.input) << key_name(c.event);
}

}  // namespace
}  // namespace mw::tui
