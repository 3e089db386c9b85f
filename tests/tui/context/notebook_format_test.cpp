// The insert mode's markdown commands, the text-area steps beneath them
// and the yank buffer's way to the clipboard.

#include "tests/tui/context/notebook_fixture.hpp"
#include "tui/context/editor_caches.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace mw::tui::testing {
namespace {

// The system clipboard's stand-in: what it was given, or the failure set.
struct Clipboard {
  // Holds the accepted texts in call order; a test proves that nothing reached the clipboard by
  // finding this empty.
  std::vector<std::string> copied;
  // While this is set, a copy fails with an I/O error carrying the message, and `copied` stays as
  // it was.
  std::optional<std::string> failure;

  // The returned callable keeps a pointer to this object, so the Clipboard has to stay in place
  // for as long as the notebook may call it. The tests declare it before the `Editing`, which is
  // therefore destroyed first.
  auto copier() {
    return [this](std::string_view text) -> Result<void> {
      if (failure) return std::unexpected(Error::io(*failure));
      copied.emplace_back(text);
      return {};
    };
  }
};

// A notebook with one focused editor over `text`, in insert mode.
struct Editing {
  NotebookContext nb;

  // The order matters: `focus_tab` takes the note by value, so `is_encrypted` has to be set before
  // the call or the tab's copy would miss it. The tab and `open_note` use the same id, "n", which
  // ties the text to the focused tab.
  explicit Editing(std::string_view text, bool encrypted = false) {
    auto n = note("n", "root", "n.md");
    n.is_encrypted = encrypted;
    focus_tab(nb, n);
    nb.open_note("n", text);
    nb.mode = NotebookModeKind::EditorInsert;
    // Any cache at all: the commands must drop it.
    editor().highlights = std::make_shared<HighlightCache>();
  }

  // Dereferenced without a check, so a note must be open in the focused tab. The editor is looked
  // up on each call, so after a test switches tabs this and `area()` follow the notebook rather
  // than the first note.
  EditorItem& editor() { return *nb.try_get_editor_mut(); }
  TextArea& area() { return editor().textarea; }
  // The anchor is wherever the cursor stands when `start_selection` runs, so the first jump has to
  // come before it. The end may lie before the start, which gives a backwards selection.
  void select(std::size_t from_row, std::size_t from_col, std::size_t to_row, std::size_t to_col) {
    area().jump_to(from_row, from_col);
    area().start_selection();
    area().jump_to(to_row, to_col);
  }
  // The returned action is dropped because these tests judge a command by the text and cursor it
  // leaves.
  void key(char32_t c) { (void)nb.consume(KeyInput::ctrl(c)); }
  // Fits only after a command that changed the text: besides text and cursor it demands the dirty
  // flag and a dropped highlight cache. The constructor planted that cache, so a null pointer here
  // shows that the command cleared it.
  void expect(std::string_view text, TextPosition cursor) {
    EXPECT_EQ(area().text(), text);
    EXPECT_EQ(area().cursor().row, cursor.row) << area().text();
    EXPECT_EQ(area().cursor().column, cursor.column) << area().text();
    EXPECT_TRUE(editor().dirty);
    EXPECT_EQ(editor().highlights, nullptr);
  }
};

TEST(NotebookFormat, MarkersWithoutASelectionGoAroundTheCursor) {
  // The column is where typing should continue: halfway through the paired markers, so 2 of the 4
  // characters for bold, or between the brackets for a link, at column 1.
  const struct {
    char32_t key;
    std::string text;
    std::size_t column;
  } cases[] = {{U'b', "****", 2}, {U'i', "**", 1}, {U's', "~~~~", 2}, {U'k', "[](url)", 1}};
  for (const auto& c : cases) {
    Editing e("");
    e.key(c.key);
    e.expect(c.text, {0, c.column});
  }
  Editing e("ab");
  e.area().jump_to(0, 1);
  e.key(U'b');
  // The cursor was at column 1 and passes only the opening marker: 1 + 2 = 3.
  e.expect("a****b", {0, 3});
}

// Past row or column 65,535 the markers go in at the cursor and the cursor
// stays between them, on its own row.
TEST(NotebookFormat, MarkersFarDownALongNoteAndFarAlongALongLine) {
  // Each of the 70,001 lines ends in a newline, so "last" sits on row 70,001 counting from 0. A
  // row cut to 16 bits would come out as 70,001 - 65,536 = 4,465 and put the markers on the wrong
  // line.
  std::string long_note;
  for (int i = 0; i < 70'001; ++i) long_note += "line\n";
  Editing down(long_note + "last");
  down.area().jump_to(70'001, 4);
  down.key(U'b');
  down.expect(long_note + "last****", {70'001, 6});

  const std::string long_line(80'000, 'x');
  Editing along(long_line);
  along.area().jump_to(0, 80'000);
  along.key(U'b');
  along.expect(long_line + "****", {0, 80'002});
}

TEST(NotebookFormat, BoldWrapsASelectionAcrossLines) {
  Editing e("ab\ncd");
  e.select(1, 1, 0, 1);  // backwards: the ends are ordered first
  e.key(U'b');
  // The ordered ends are (0,1) and (1,1). The opening marker goes in on row 0 and doesn't shift
  // row 1, so the cursor behind the closing one is at 1 + 2 = 3.
  e.expect("a**b\nc**d", {1, 3});
  // The buffer gets the selected text without its markers.
  EXPECT_EQ(e.area().yank_text(), "b\nc");
  EXPECT_FALSE(e.area().is_selecting());

  Editing word("say hello");
  word.select(0, 4, 0, 9);
  word.key(U'i');
  // On a single line both markers shift the end: 9 + 1 + 1 = 11.
  word.expect("say *hello*", {0, 11});
}

TEST(NotebookFormat, LinkAroundASelectedWord) {
  Editing e("see docs now");
  e.select(0, 4, 0, 8);
  e.key(U'k');
  // The cursor stops just before the closing parenthesis, at the end of `url`: the bracket opens
  // at column 4, `url` fills columns 11 to 13, and 14 is the parenthesis.
  e.expect("see [docs](url) now", {0, 14});
}

TEST(NotebookFormat, CheckboxToggles) {
  // Flipping an existing box keeps the column. A new box moves the cursor by what was inserted, 4
  // for "[ ] " after a list dash and 6 for "- [ ] " on other lines, even from column 0. A capital
  // X, or a bracket with no space after it, doesn't count as a box, so such lines get a new one.
  // Tabs and the no-break space count as indentation, and columns count characters, not bytes.
  const struct {
    std::string line;
    std::size_t column;
    std::string after;
    std::size_t after_column;
  } cases[] = {
      {"  - [ ] task", 9, "  - [x] task", 9},
      {"  - [x] task", 9, "  - [ ] task", 9},
      {"  - item", 5, "  - [ ] item", 9},
      {"plain", 2, "- [ ] plain", 8},
      {"", 0, "- [ ] ", 6},
      {"- [X] done", 0, "- [ ] [X] done", 4},
      {"- [ ]open", 0, "- [ ] [ ]open", 4},
      {"\t- [ ] tab", 1, "\t- [x] tab", 1},
      {"\u00a0text", 1, "\u00a0- [ ] text", 7},
      {"--", 2, "- [ ] --", 8},
      {"ab", 2, "- [ ] ab", 8},
  };
  for (const auto& c : cases) {
    // The lines above and below show that the command rewrites the cursor's row alone.
    Editing e("before\n" + c.line + "\nafter");
    e.area().jump_to(1, c.column);
    e.key(U'l');
    e.expect("before\n" + c.after + "\nafter", {1, c.after_column});
    EXPECT_EQ(e.area().yank_text(), c.line) << "the old line is in the yank buffer";
  }
}

TEST(NotebookFormat, ASecondToggleTurnsTheBoxBackAndThePasteInsertsTheOldLine) {
  Editing e("    - [ ] x");
  e.area().jump_to(0, 11);
  e.key(U'l');
  e.key(U'l');
  // The second toggle yanks the line as it stood just before it, so the buffer now holds the
  // ticked version.
  e.expect("    - [ ] x", {0, 11});
  e.area().move_cursor(CursorMove::End);
  e.area().paste();
  // The yanked line goes in at the cursor as plain characters, with no line break added.
  EXPECT_EQ(e.area().text(), "    - [ ] x    - [x] x");
}

// With no tab and no open note, the commands and both yank steps must cope with a missing editor
// and leave the register unset.
TEST(NotebookFormat, WithoutAnEditorNothingHappens) {
  NotebookContext nb;
  nb.mode = NotebookModeKind::EditorInsert;
  for (const char32_t c : {U'b', U'i', U's', U'k', U'l'}) EXPECT_TRUE(nb.consume(KeyInput::ctrl(c)).is_none());
  nb.update_yank();
  nb.apply_yank();
  EXPECT_EQ(nb.yank_register, std::nullopt);
}

TEST(NotebookFormat, SelectedTextOfRowsAndColumns) {
  const TextArea area(std::vector<std::string>{"héllo", "wörld", "end"});
  // Columns count characters, so 1 to 4 of "héllo" is "éll". A reversed range on one row yields
  // nothing rather than being swapped. In both ranges that run past the last row, the absent rows
  // together add one newline, not one each.
  const struct {
    TextPosition start, end;
    std::string text;
  } cases[] = {
      {{0, 1}, {0, 4}, "éll"},
      {{0, 4}, {0, 4}, ""},
      {{0, 4}, {0, 2}, ""},
      {{5, 0}, {5, 3}, ""},
      {{0, 3}, {2, 2}, "lo\nwörld\nen"},
      {{0, 5}, {1, 0}, "\n"},
      {{1, 2}, {4, 1}, "rld\nend\n"},
      {{3, 0}, {5, 2}, "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textarea::get_selected_text(area, c.start, c.end), c.text)
        << c.start.row << ":" << c.start.column << "-" << c.end.row << ":" << c.end.column;
  }
}

TEST(NotebookFormat, FirstNonBlankOfTheLine) {
  // A line of blanks alone has no target, so the cursor goes on to the start of the next line. An
  // empty line leaves it where it is.
  const struct {
    std::string text;
    std::size_t row, column;
    TextPosition expected;
  } cases[] = {
      {"   abc", 0, 5, {0, 3}},
      {"abc", 0, 2, {0, 0}},
      {"", 0, 0, {0, 0}},
      {"\t\u00a0x", 0, 3, {0, 2}},
      {"   \nnext", 0, 2, {1, 0}},
  };
  for (const auto& c : cases) {
    Editing e(c.text);
    e.area().jump_to(c.row, c.column);
    textarea::move_cursor_to_line_non_empty_start(e.editor());
    EXPECT_EQ(e.area().cursor(), c.expected) << c.text;
    EXPECT_FALSE(e.area().is_selecting());
  }
  Editing e("x\n  word");
  e.area().jump_to(1, 0);
  e.area().start_selection();
  e.area().jump_to(1, 1);
  textarea::move_cursor_to_line_non_empty_start(e.editor());
  EXPECT_EQ(e.area().cursor(), (TextPosition{1, 2}));
  EXPECT_TRUE(e.area().is_selecting()) << "an active selection stays anchored";
}

TEST(NotebookYank, APlainNotesYankReachesTheClipboardAndTheNextEditor) {
  Clipboard clipboard;
  Editing e("first line");
  e.nb.copy_to_clipboard = clipboard.copier();
  e.select(0, 0, 0, 5);
  e.area().copy();
  // `copy` fills the editor's own buffer; `update_yank` then carries it to the register and the
  // clipboard.
  e.nb.update_yank();
  EXPECT_EQ(clipboard.copied, (std::vector<std::string>{"first"}));
  EXPECT_EQ(e.nb.yank_register, "first");

  e.nb.tabs.push_back(store::Tab{.note = note("m", "root", "m.md")});
  e.nb.active_tab = 1;
  e.nb.open_note("m", "other");
  // The second note has its own editor and buffer, which receives "first" from the register here.
  e.nb.apply_yank();
  EXPECT_EQ(e.nb.try_get_editor()->textarea.yank_text(), "first");

  clipboard.failure = "no clipboard";
  e.area().copy();  // nothing selected: the buffer stays "first"
  e.nb.update_yank();
  EXPECT_EQ(e.nb.yank_register, "first") << "a failed copy still fills the register";
}

TEST(NotebookYank, AnEncryptedNotesYankStaysOffTheClipboard) {
  Clipboard clipboard;
  Editing e("secret words", true);
  e.nb.copy_to_clipboard = clipboard.copier();
  e.select(0, 0, 0, 6);
  e.area().copy();
  // The encryption flag on the focused tab's note holds back the clipboard copy alone; the
  // register is still filled.
  e.nb.update_yank();
  EXPECT_TRUE(clipboard.copied.empty());
  EXPECT_EQ(e.nb.yank_register, "secret") << "pasting into another note still works";
}

TEST(NotebookYank, TabInNormalModeCarriesTheYank) {
  Clipboard clipboard;
  Editing e("abc");
  e.nb.copy_to_clipboard = clipboard.copier();
  e.nb.mode = NotebookMode::editor_normal(true);
  e.area().set_yank_text("abc");
  // The key itself must trigger the yank update, since the test never calls `update_yank`.
  EXPECT_EQ(describe(e.nb.consume(KeyInput::key(KeyKind::Tab))), "Tui(SaveAndPassThrough)");
  EXPECT_EQ(clipboard.copied, (std::vector<std::string>{"abc"}));
}

}  // namespace
}  // namespace mw::tui::testing
