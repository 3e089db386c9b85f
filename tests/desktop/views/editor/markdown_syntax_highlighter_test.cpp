/*
 * Checks a markdown highlighter against the engine it draws on: text goes into a QTextDocument,
 * the highlighter lays formats over its blocks, and those formats are compared with the engine's
 * runs for the same text. A fixture keeps theme, document and highlighter together, so a test can
 * change the text, the font or the theme and read the result straight from the block layouts. One
 * helper compares the whole document run by run, another reads the format at one character, for
 * expectations written out by hand. Block number and engine line index are taken as the same
 * thing, which holds because the text is built from the blocks joined by line feeds.
 */
#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <string>
#include <vector>

#include "core/markdown/highlighter.hpp"
#include "desktop/views/kit/typography.hpp"

namespace mw::test {
namespace {

using views::editor::char_format_for;
using views::editor::MarkdownSyntaxHighlighter;
using views::editor::TextFaces;

// Sizes and offsets here count UTF-16 units, so an emoji outside the basic plane takes two.
QString qt(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// Every block shows exactly the engine's runs of its line, each in the
// format of its style.
void expect_blocks_show_the_engines_runs(const QTextDocument& document, const TextFaces& faces,
                                         const kit::ThemeColorSet& colors) {
  // Highlights the whole text afresh on each call, so the expectation for a line takes in what
  // earlier lines do to it, such as a fence left open.
  const markdown::MarkdownHighlight highlight =
      markdown::highlight_markdown(MarkdownSyntaxHighlighter::text_of(document));
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const std::vector<markdown::HighlightRun> expected =
        markdown::runs_in_line(highlight, static_cast<std::size_t>(block.blockNumber()));
    const QList<QTextLayout::FormatRange> shown = block.layout()->formats();
    // A count mismatch has to end the comparison here, as the loop below indexes `shown` by the
    // expected runs. The assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(static_cast<std::size_t>(shown.size()), expected.size())
        << "block " << block.blockNumber() << ": " << block.text().toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const QTextLayout::FormatRange& range = shown.at(static_cast<qsizetype>(i));
      SCOPED_TRACE(testing::Message() << "block " << block.blockNumber() << " run " << i);
      EXPECT_EQ(static_cast<std::size_t>(range.start), expected[i].range.begin);
      EXPECT_EQ(static_cast<std::size_t>(range.length), expected[i].range.length());
      EXPECT_EQ(range.format, char_format_for(expected[i].style, faces, colors));
    }
  }
}

// The format the highlighter laid over character `offset` of `line`.
QTextCharFormat shown_at(const QTextDocument& document, int line, int offset) {
  const QTextBlock block = document.findBlockByNumber(line);
  if (!block.isValid()) return {};
  // Ranges are half-open: start 2 with length 5 covers offsets 2 to 6. A character outside them,
  // like a line that does not exist, yields a default format.
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    if (offset >= range.start && offset < range.start + range.length) return range.format;
  }
  return {};
}

// The highlighter holds on to the theme and is attached to the document, so it is declared last:
// built after both and destroyed before them.
class Highlighting : public testing::Test {
 protected:
  Highlighting() {
    document_.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
    highlighter_.attach(&document_);
  }

  void show(std::u16string_view text) {
    // Setting plain text also resets the document's undo history, so edits made after this are the
    // only steps that can be undone.
    document_.setPlainText(qt(text));
    highlighter_.rehighlight();
  }

  // Read from the highlighter at each call, so the expected faces follow its current font.
  [[nodiscard]] TextFaces faces() const { return TextFaces::from_base(highlighter_.font()); }
  [[nodiscard]] const kit::ThemeColorSet& colors() const { return theme_.colors(); }

  kit::ThemeManager theme_;
  QTextDocument document_;
  MarkdownSyntaxHighlighter highlighter_{theme_};
};

TEST_F(Highlighting, EveryBlockCarriesTheEnginesRangesAndLeavesTextAndUndoAlone) {
  const std::u16string notes[] = {
      u"",
      u"plain words only",
      u"# Title\n###### Six\n# ",
      u"a **b** *c* ***d*** ~~e~~ [f](g.md) `h`",
      u"- [x] done\n- [ ] todo\n1. one\n- one\n\t- item",
      u"> quote\n> [!WARNING] Title\n[^1]: note\n---",
      u"```\nlet a = **1**\n```\n    code `x`\nafter",
      u"| a | b |\n|---|---|\n| 1 | **2** |\n| ` a|b ` | c \\| d |",
      u"![alt](pic)\n![alt](pic.png)",
      u"```\nopen fence\n\nto the end",
      u"emoji \U0001F468\u200D\U0001F469\u200D\U0001F467 **bold \U0001F1EB\U0001F1F7**",
  };
  // The notes share one document, so each is also styled after the one before it; the last follows
  // a note whose fence never closes.
  for (const std::u16string& note : notes) {
    SCOPED_TRACE(std::string(note.begin(), note.end()));
    document_.setPlainText(qt(note));
    const QString text = document_.toPlainText();
    // Clears the flag that filling the document may have set, so a modified document after the
    // restyle can only be the highlighter's doing.
    document_.setModified(false);
    const int undo_steps = document_.availableUndoSteps();

    highlighter_.rehighlight();

    expect_blocks_show_the_engines_runs(document_, faces(), colors());
    EXPECT_EQ(document_.toPlainText(), text);
    EXPECT_EQ(document_.availableUndoSteps(), undo_steps);
    EXPECT_FALSE(document_.isModified());
  }
}

TEST_F(Highlighting, HeadingMarksAreDimmedAndTheTitleIsBoldInTheHeadingColour) {
  show(u"# Title");

  // Offset 0 is the hash and 1 the space after it; the title's first letter is at 2.
  for (const int offset : {0, 1}) {
    const QTextCharFormat mark = shown_at(document_, 0, offset);
    EXPECT_EQ(mark.foreground().color(), colors().text_tertiary) << offset;
    EXPECT_NE(mark.fontWeight(), QFont::Bold) << offset;
  }
  const QTextCharFormat title = shown_at(document_, 0, 2);
  EXPECT_EQ(title.foreground().color(), colors().md_heading);
  EXPECT_EQ(title.fontWeight(), QFont::Bold);
}

TEST_F(Highlighting, MarkupInsideAFenceKeepsTheCodeLook) {
  show(u"```\nlet a = **1**\n```");

  const QTextCharFormat fence = shown_at(document_, 0, 0);
  EXPECT_EQ(fence.foreground().color(), colors().text_tertiary);
  EXPECT_EQ(fence.background().color(), colors().md_code_background);
  // In `let a = **1**` offset 0 is plain code, 8 the first asterisk and 10 the digit, so neither
  // the marks nor the would-be bold text may differ from the code around them.
  for (const int offset : {0, 8, 10}) {
    const QTextCharFormat body = shown_at(document_, 1, offset);
    EXPECT_EQ(body.foreground().color(), colors().md_code) << offset;
    EXPECT_EQ(body.font().families(), faces().code.families()) << offset;
  }
}

TEST_F(Highlighting, OpeningAFenceRestylesEveryLineBelowItToTheEnd) {
  show(u"a\n\nb **c**\n\nd");
  QTextCursor cursor(&document_);
  cursor.insertText(QStringLiteral("```\n"));

  // "b **c**" is now line 3, below an empty line: code, its asterisks plain.
  EXPECT_EQ(shown_at(document_, 3, 2).foreground().color(), colors().md_code);
  EXPECT_EQ(shown_at(document_, 5, 0).foreground().color(), colors().md_code);
  expect_blocks_show_the_engines_runs(document_, faces(), colors());

  // Closing it gives the lines after the fence back.
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("\n```\nafter **x**"));
  // The old last line is 5, the closing fence 6 and the new text 7, where offset 8 is the `x`
  // between the asterisks.
  EXPECT_EQ(shown_at(document_, 7, 8).foreground().color(), colors().md_bold);
  expect_blocks_show_the_engines_runs(document_, faces(), colors());
}

TEST_F(Highlighting, TypingATablesSeparatorMakesTheLineAboveItsHeader) {
  // The trailing line feed leaves an empty second block, where the separator is typed later.
  show(u"| a | b |\n");
  EXPECT_NE(shown_at(document_, 0, 2).fontWeight(), QFont::Bold);

  QTextCursor cursor(&document_);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringLiteral("|---|---|"));

  EXPECT_EQ(shown_at(document_, 0, 2).fontWeight(), QFont::Bold);
  EXPECT_EQ(shown_at(document_, 0, 0).foreground().color(), colors().text_tertiary);
  expect_blocks_show_the_engines_runs(document_, faces(), colors());
}

TEST_F(Highlighting, TheUsersEditsAreTheOnlyUndoStepsAndUndoingOneRestylesTheText) {
  // The same edits on a document no highlighter touches.
  QTextDocument bare;
  show(u"word");
  bare.setPlainText(QStringLiteral("word"));
  const auto edit = [](QTextDocument& document, const QString& text) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
  };
  edit(document_, QStringLiteral("\n# Title"));
  edit(bare, QStringLiteral("\n# Title"));
  edit(document_, QStringLiteral(" **x**"));
  edit(bare, QStringLiteral(" **x**"));
  // Qt may merge neighbouring insertions into one step, so the expected count comes from the bare
  // document rather than a fixed number.
  ASSERT_EQ(document_.availableUndoSteps(), bare.availableUndoSteps());
  EXPECT_EQ(shown_at(document_, 1, 2).foreground().color(), colors().md_heading);

  // Both documents are undone in step, so a step the highlighter had added would show as a
  // difference in text or redo count.
  while (bare.isUndoAvailable()) {
    bare.undo();
    document_.undo();
    EXPECT_EQ(document_.toPlainText(), bare.toPlainText());
    EXPECT_EQ(document_.availableRedoSteps(), bare.availableRedoSteps());
    expect_blocks_show_the_engines_runs(document_, faces(), colors());
  }
  EXPECT_EQ(document_.toPlainText(), QStringLiteral("word"));
  EXPECT_FALSE(document_.isUndoAvailable());
}

TEST_F(Highlighting, AChangeOfThemeRecoloursTheText) {
  show(u"# Title");
  // The theme must start as another one, or the switch below would change nothing and prove
  // nothing.
  ASSERT_EQ(theme_.current_theme_id(), kit::ThemeId::dark);

  theme_.set_current_theme_id(kit::ThemeId::forest);

  // The text is not set or rehighlighted again, so the new colour can only come from the theme
  // change.
  EXPECT_EQ(shown_at(document_, 0, 2).foreground().color(),
            kit::ThemeColorSet::for_theme(kit::ThemeId::forest).md_heading);
  expect_blocks_show_the_engines_runs(document_, faces(), kit::ThemeColorSet::for_theme(kit::ThemeId::forest));
}

TEST_F(Highlighting, AGivenFontIsTheBaseAndItsBoldVariantTheHeadings) {
  QFont inter = kit::font_for(kit::TextStyle::bodyUIFont);
  highlighter_.set_font(inter);
  show(u"# Title");

  EXPECT_EQ(shown_at(document_, 0, 0).font().families(), inter.families());
  const QFont heading = shown_at(document_, 0, 2).font();
  EXPECT_EQ(heading.families(), inter.families());
  EXPECT_EQ(heading.weight(), QFont::Bold);
  // The faces are built from the given font itself, not read back from the highlighter, so a font
  // it failed to take over would show.
  expect_blocks_show_the_engines_runs(document_, TextFaces::from_base(inter), colors());
}

TEST(HighlightedText, IsTheBlocksJoinedByLineFeeds) {
  QTextDocument document;
  // Makes four blocks: `one`, an empty one, `two` and `three` held together by U+2028, and an
  // empty last one. The line separator does not start a block and must come through unchanged,
  // whereas toPlainText would turn it into a line feed and put later line numbers out of step with
  // the blocks.
  document.setPlainText(QStringLiteral("one\n\ntwo\u2028three\n"));
  EXPECT_EQ(MarkdownSyntaxHighlighter::text_of(document), u"one\n\ntwo\u2028three\n");
}

}  // namespace
}  // namespace mw::test
