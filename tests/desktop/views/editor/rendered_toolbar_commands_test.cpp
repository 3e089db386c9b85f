/*
 * Runs toolbar commands on a note's text and compares the whole note that comes back, or the
 * absence of a change. Each ToolbarCase describes a row as the editor knows it: its line, its
 * content split from its prefix, and a selection counted in displayed characters. toolbar_check()
 * passes these to apply_rendered_toolbar_action() and also requires that neither focus nor caret
 * is touched. The last tests cover finding a command by name, telling inline commands from the
 * others, and splitting a line that has no row.
 */
#include "desktop/views/editor/rendered/rendered_toolbar_commands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/text/utf16.hpp"

namespace mw::test::rendered_toolbar_commands_tests {
namespace {

using markdown::EditorToolbarAction;
using views::editor::rendered::apply_rendered_toolbar_action;
using views::editor::rendered::BlockEditResult;
using views::editor::rendered::classified_line_parts;
using views::editor::rendered::is_inline_toolbar_action;
using views::editor::rendered::LineBlockParts;
using views::editor::rendered::toolbar_action_named;
using Kind = EditorToolbarAction::Kind;

// Text is put in quotes while a missing result is the bare word none, so a note reading "none"
// cannot pass for no change. Line breaks and carriage returns are spelled out, which keeps a lost
// CR visible in a failure message.
std::string toolbar_shown(const std::optional<std::u16string>& text) {
  if (!text) return "none";
  std::string out = "\"";
  for (const char ch : utf16::to_utf8(*text)) {
    out += ch == '\n' ? std::string("\\n") : ch == '\r' ? std::string("\\r") : std::string(1, ch);
  }
  return out + "\"";
}

// One command on one row. `line` counts from 0 in `content`, and block_prefix followed by
// block_content is that line without its line ending.
struct ToolbarCase {
  const char* what;
  std::u16string content;
  std::int64_t line;
  EditorToolbarAction action;
  // The row's block content and prefix, and its displayed selection.
  std::u16string block_content;
  std::u16string block_prefix;
  // Counted without the markers: in "**a** b", shown as "a b", a start of 2 means the b, which is
  // at 6 in the source. A length of 0 is a bare caret.
  std::int64_t start;
  std::int64_t length;
  std::optional<std::u16string> expected;  // none: the note stays
};

// Uses EXPECT throughout, so one failing case does not keep the rest of its table from running;
// the trace names the case.
void toolbar_check(const ToolbarCase& c) {
  SCOPED_TRACE(c.what);
  const BlockEditResult result =
      apply_rendered_toolbar_action(c.content, c.line, c.action, c.block_content, c.block_prefix, c.start, c.length);
  EXPECT_EQ(toolbar_shown(result.content), toolbar_shown(c.expected));
  // The focus and the caret are never the toolbar's to move.
  EXPECT_EQ(result.focus, BlockEditResult::Focus::None);
  EXPECT_FALSE(result.caret.has_value());
  EXPECT_FALSE(result.sets_caret_only);
}

// For the commands that take no level; headings are built with EditorToolbarAction::heading()
// instead.
EditorToolbarAction toolbar_do(Kind kind) { return {kind, 0}; }

// A heading command first drops the line's whole prefix, then adds its own unless the line already
// had that level: level 2 turns "## a" into "a", level 3 turns it into "### a". When nothing would
// differ, as with level 0 on a paragraph, the result is no content at all, not an equal copy.
TEST(RenderedToolbarCommands, HeadingsToggleAndReplaceTheLinesMarkup) {
  const ToolbarCase cases[] = {
      {"the same level turns it off", u"## a", 0, EditorToolbarAction::heading(2), u"a", u"## ", 0, 0, u"a"},
      {"a bullet becomes the heading", u"- a", 0, EditorToolbarAction::heading(1), u"a", u"- ", 0, 0, u"# a"},
      {"indentation and marker go", u"  * a", 0, EditorToolbarAction::heading(2), u"a", u"  * ", 0, 0, u"## a"},
      {"another level replaces it", u"## a", 0, EditorToolbarAction::heading(3), u"a", u"## ", 0, 0, u"### a"},
      {"level 0 leaves the text", u"### a", 0, EditorToolbarAction::heading(0), u"a", u"### ", 0, 0, u"a"},
      {"a paragraph gets one", u"text", 0, EditorToolbarAction::heading(4), u"text", u"", 0, 0, u"#### text"},
      {"a quote loses its marker", u"> q", 0, EditorToolbarAction::heading(2), u"q", u"> ", 0, 0, u"## q"},
      {"a ticked item loses its box", u"- [x] done", 0, EditorToolbarAction::heading(2), u"done", u"- [x] ", 0, 0,
       u"## done"},
      {"only its own line", u"a\n## b\nc", 1, EditorToolbarAction::heading(2), u"b", u"## ", 0, 0, u"a\nb\nc"},
      {"the CR stays", u"## a\r\nb", 0, EditorToolbarAction::heading(1), u"a", u"## ", 0, 0, u"# a\r\nb"},
      {"level 0 on a paragraph changes nothing", u"a", 0, EditorToolbarAction::heading(0), u"a", u"", 0, 0,
       std::nullopt},
  };
  for (const ToolbarCase& c : cases) toolbar_check(c);
}

// A command whose kind the line already has takes the prefix off, indentation included; otherwise
// its own prefix replaces the old one. Kinds are told apart closely: "- [x] a" is a checkbox, so
// the bullet command gives "- a" and does not turn it off. For numbered items the number is
// irrelevant, so "3. a" becomes "a".
TEST(RenderedToolbarCommands, LinePrefixesReplaceWhateverPrefixTheLineHad) {
  const ToolbarCase cases[] = {
      {"an indented bullet keeps only its text", u"  - a", 0, toolbar_do(Kind::BulletList), u"a", u"  - ", 0, 0, u"a"},
      {"a paragraph becomes a bullet", u"a", 0, toolbar_do(Kind::BulletList), u"a", u"", 0, 0, u"- a"},
      {"a ticked item becomes a bullet", u"- [x] a", 0, toolbar_do(Kind::BulletList), u"a", u"- [x] ", 0, 0, u"- a"},
      {"any number is a numbered item", u"3. a", 0, toolbar_do(Kind::NumberedList), u"a", u"3. ", 0, 0, u"a"},
      {"a paragraph is numbered from 1", u"a", 0, toolbar_do(Kind::NumberedList), u"a", u"", 0, 0, u"1. a"},
      {"a numbered item becomes an open box", u"2. a", 0, toolbar_do(Kind::Checkbox), u"a", u"2. ", 0, 0, u"- [ ] a"},
      {"a ticked box is a checkbox too", u"- [x] a", 0, toolbar_do(Kind::Checkbox), u"a", u"- [x] ", 0, 0, u"a"},
      {"a quote loses its marker", u"> a", 0, toolbar_do(Kind::Blockquote), u"a", u"> ", 0, 0, u"a"},
      {"a bullet becomes a quote", u"- a", 0, toolbar_do(Kind::Blockquote), u"a", u"- ", 0, 0, u"> a"},
      {"a heading becomes a bullet", u"# h", 0, toolbar_do(Kind::BulletList), u"h", u"# ", 0, 0, u"- h"},
      {"only its own line, CR kept", u"a\r\nb\r\nc", 1, toolbar_do(Kind::Blockquote), u"b", u"", 0, 0,
       u"a\r\n> b\r\nc"},
  };
  for (const ToolbarCase& c : cases) toolbar_check(c);
}

// Without a selection the command takes the row's whole text, or the span the caret is in: at 2 in
// the displayed "item" of "**item**" it removes the bold. With a selection inside a span of the
// same style, the whole span loses its markers, so "ol" selected in "bold" unwraps the full word.
// Between three asterisks each command takes only its own share, one for italic and two for bold.
TEST(RenderedToolbarCommands, InlineMarkersToggleInsideAndAroundSpans) {
  const ToolbarCase cases[] = {
      {"no selection wraps a bullet's text", u"- item", 0, toolbar_do(Kind::Bold), u"item", u"- ", 0, 0, u"- **item**"},
      {"and unwraps it again", u"- **item**", 0, toolbar_do(Kind::Bold), u"**item**", u"- ", 2, 0, u"- item"},
      {"an empty paragraph gets the marker twice", u"", 0, toolbar_do(Kind::Bold), u"", u"", 0, 0, u"****"},
      {"the row's own prefix is kept", u"  * item", 0, toolbar_do(Kind::Italic), u"item", u"  * ", 0, 0, u"  * *item*"},
      {"inside a bold span removes only its markers", u"a **bold** c", 0, toolbar_do(Kind::Bold), u"a **bold** c", u"",
       3, 2, u"a bold c"},
      {"italic inside *** leaves it bold", u"a ***g*** c", 0, toolbar_do(Kind::Italic), u"a ***g*** c", u"", 2, 1,
       u"a **g** c"},
      {"bold inside *** leaves it italic", u"a ***g*** c", 0, toolbar_do(Kind::Bold), u"a ***g*** c", u"", 2, 1,
       u"a *g* c"},
      {"inside a struck span removes it", u"~~gone~~ now", 0, toolbar_do(Kind::Strikethrough), u"~~gone~~ now", u"", 1,
       2, u"gone now"},
      {"a plain word is wrapped", u"a b c", 0, toolbar_do(Kind::Italic), u"a b c", u"", 2, 1, u"a *b* c"},
      {"italic over a bold span's text nests in its markers", u"a **b** c", 0, toolbar_do(Kind::Italic), u"a **b** c",
       u"", 2, 1, u"a ***b*** c"},
      {"a selection around a span wraps it whole", u"x **b** y", 0, toolbar_do(Kind::Strikethrough), u"x **b** y", u"",
       0, 5, u"~~x **b** y~~"},
      {"after a span the selection is mapped past its markers", u"**a** b", 0, toolbar_do(Kind::Italic), u"**a** b",
       u"", 2, 1, u"**a** *b*"},
      {"a selection past the end is clamped", u"ab", 0, toolbar_do(Kind::Bold), u"ab", u"", 1, 40, u"a**b**"},
      {"the CR stays", u"- a\r\nb", 0, toolbar_do(Kind::Bold), u"a", u"- ", 0, 0, u"- **a**\r\nb"},
  };
  for (const ToolbarCase& c : cases) toolbar_check(c);
}

// Unlike the other inline commands, a link with no selection does not wrap the row's text; it
// inserts a placeholder at the caret. In "**a** b" the displayed 2 is mapped past four asterisks
// to 6, so the placeholder lands right before the b. Selecting the whole text of an existing link
// removes the link and keeps the text.
TEST(RenderedToolbarCommands, LinksLandWhereTheDisplayedSelectionIs) {
  const ToolbarCase cases[] = {
      {"a word after a bold span", u"**a** b", 0, toolbar_do(Kind::Link), u"**a** b", u"", 2, 1, u"**a** [b](url)"},
      {"the caret after a span", u"**a** b", 0, toolbar_do(Kind::Link), u"**a** b", u"", 2, 0,
       u"**a** [link text](url)b"},
      {"a word after a code span in a bullet", u"- `x` y z", 0, toolbar_do(Kind::Link), u"`x` y z", u"- ", 4, 1,
       u"- `x` y [z](url)"},
      {"a whole word", u"word", 0, toolbar_do(Kind::Link), u"word", u"", 0, 4, u"[word](url)"},
      {"a selected link goes back to its text", u"- see [site](https://x.io) now", 0, toolbar_do(Kind::Link),
       u"see [site](https://x.io) now", u"- ", 4, 4, u"- see site now"},
      {"no selection on an empty line", u"", 0, toolbar_do(Kind::Link), u"", u"", 0, 0, u"[link text](url)"},
  };
  for (const ToolbarCase& c : cases) toolbar_check(c);
}

TEST(RenderedToolbarCommands, TheScreensOwnCommandsAndMissingLinesChangeNothing) {
  const ToolbarCase cases[] = {
      {"undo", u"- a", 0, toolbar_do(Kind::Undo), u"a", u"- ", 0, 0, std::nullopt},
      {"redo", u"- a", 0, toolbar_do(Kind::Redo), u"a", u"- ", 0, 0, std::nullopt},
      {"the preview switch", u"- a", 0, toolbar_do(Kind::TogglePreview), u"a", u"- ", 0, 0, std::nullopt},
      {"the history", u"- a", 0, toolbar_do(Kind::VersionHistory), u"a", u"- ", 0, 0, std::nullopt},
      {"a line past the end, bold", u"a", 1, toolbar_do(Kind::Bold), u"a", u"", 0, 0, std::nullopt},
      {"a line past the end, heading", u"a", 1, EditorToolbarAction::heading(1), u"a", u"", 0, 0, std::nullopt},
      {"a negative line, bullet", u"a", -1, toolbar_do(Kind::BulletList), u"a", u"", 0, 0, std::nullopt},
      {"a negative line, link", u"a", -1, toolbar_do(Kind::Link), u"a", u"", 0, 0, std::nullopt},
  };
  for (const ToolbarCase& c : cases) toolbar_check(c);
}

// The level counts only for "heading": "bold" with level 2 still gives 0. Names must match
// exactly, so "Bold" and the empty name find nothing.
TEST(RenderedToolbarCommands, CommandsAreKnownByTheToolbarsNames) {
  const struct {
    const char* name;
    int level;
    std::optional<EditorToolbarAction> expected;
  } cases[] = {
      {"heading", 3, EditorToolbarAction::heading(3)},
      {"bold", 2, EditorToolbarAction{Kind::Bold, 0}},
      {"italic", 0, EditorToolbarAction{Kind::Italic, 0}},
      {"strikethrough", 0, EditorToolbarAction{Kind::Strikethrough, 0}},
      {"bulletList", 0, EditorToolbarAction{Kind::BulletList, 0}},
      {"numberedList", 0, EditorToolbarAction{Kind::NumberedList, 0}},
      {"checkbox", 0, EditorToolbarAction{Kind::Checkbox, 0}},
      {"blockquote", 0, EditorToolbarAction{Kind::Blockquote, 0}},
      {"link", 0, EditorToolbarAction{Kind::Link, 0}},
      {"undo", 0, EditorToolbarAction{Kind::Undo, 0}},
      {"togglePreview", 0, EditorToolbarAction{Kind::TogglePreview, 0}},
      {"Bold", 0, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toolbar_action_named(c.name, c.level), c.expected);
  }
  // Inline commands work on a selection within the text, while headings and checkboxes rewrite the
  // line's prefix.
  EXPECT_TRUE(is_inline_toolbar_action({Kind::Bold, 0}));
  EXPECT_TRUE(is_inline_toolbar_action({Kind::Link, 0}));
  EXPECT_FALSE(is_inline_toolbar_action(EditorToolbarAction::heading(1)));
  EXPECT_FALSE(is_inline_toolbar_action({Kind::Checkbox, 0}));
}

// The prefix found here leaves out the indentation: "  - b" gives "- ", whereas the rows in the
// cases above carry "  - ". A line outside the note gives no parts, which differs from a plain
// line, whose prefix is merely empty.
TEST(RenderedToolbarCommands, ALineWithoutARowIsReadWithoutItsIndentation) {
  EXPECT_EQ(classified_line_parts(u"a\n  - b", 1), (LineBlockParts{u"b", u"- "}));
  EXPECT_EQ(classified_line_parts(u"## h", 0), (LineBlockParts{u"h", u"## "}));
  EXPECT_EQ(classified_line_parts(u"plain", 0), (LineBlockParts{u"plain", u""}));
  EXPECT_EQ(classified_line_parts(u"a", 1), std::nullopt);
  EXPECT_EQ(classified_line_parts(u"a", -1), std::nullopt);
}

}  // namespace
}  // namespace mw::test::rendered_toolbar_commands_tests
