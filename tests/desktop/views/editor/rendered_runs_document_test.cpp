/*
 * Builds a RenderedRunsDocument from inline Markdown and checks its plain text, the character
 * formats at chosen positions and its undo state. The source goes through rendered(), which parses
 * it into runs, and format_at() then reads formats back by position in the displayed text, where
 * markers no longer count. Built documents and expected colors take the same theme from colors().
 */
#include "desktop/views/editor/markdown/rendered_runs_document.hpp"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>

#include <string>

#include "core/markdown/inline_parser.hpp"
#include "desktop/views/kit/typography.hpp"

namespace mw::test {
namespace {

using views::editor::RenderedRunsDocument;
using views::editor::TextFaces;

markdown::RenderedInline rendered(std::u16string_view markdown) {
  return markdown::render_inline_for_text_view(markdown, markdown::parse_inline(markdown));
}

// The format the character at `position` is drawn with.
QTextCharFormat format_at(QTextDocument& document, int position) {
  QTextCursor cursor(&document);
  cursor.setPosition(position);
  // charFormat() reports the character before the cursor's position, so the cursor must end one
  // past the wanted character: for position 4 it stops at 5.
  cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
  return cursor.charFormat();
}

const kit::ThemeColorSet& colors() { return kit::ThemeColorSet::for_theme(kit::ThemeId::midnight); }

TEST(RenderedRunsDocument, MarkupInTheTextShowsAsCharactersNotAsFormatting) {
  RenderedRunsDocument document(rendered(u"<b>x</b>"), TextFaces::kit_body(), colors());

  EXPECT_EQ(document.toPlainText(), QStringLiteral("<b>x</b>"));
  const int x = static_cast<int>(QStringLiteral("<b>").size());
  const QTextCharFormat format = format_at(document, x);
  EXPECT_NE(format.fontWeight(), QFont::Bold);
  EXPECT_EQ(format.foreground().color(), colors().text);
}

TEST(RenderedRunsDocument, EachRunKeepsItsStyleAndTheMarkersAreGone) {
  const TextFaces faces = TextFaces::kit_body();
  RenderedRunsDocument document(rendered(u"a **b** `c` ~~d~~ [e](https://example.com)"), faces, colors());

  ASSERT_EQ(document.toPlainText(), QStringLiteral("a b c d e"));
  // Positions count in the displayed "a b c d e", not in the Markdown, so the five letters sit at
  // 0, 2, 4, 6 and 8.
  const struct {
    int position;
    bool bold;
    bool strike;
    bool underline;
    QColor foreground;
  } cases[] = {
      {0, false, false, false, colors().text},    {2, true, false, false, colors().md_bold},
      {4, false, false, false, colors().md_code}, {6, false, true, false, colors().text_secondary},
      {8, false, false, true, colors().primary},
  };
  for (const auto& k : cases) {
    const QTextCharFormat format = format_at(document, k.position);
    // A comparison with >= lets a face heavier than Bold count as bold too.
    EXPECT_EQ(format.fontWeight() >= QFont::Bold, k.bold) << k.position;
    EXPECT_EQ(format.fontStrikeOut(), k.strike) << k.position;
    EXPECT_EQ(format.fontUnderline(), k.underline) << k.position;
    EXPECT_EQ(format.foreground().color(), k.foreground) << k.position;
  }
  const QTextCharFormat code = format_at(document, 4);
  EXPECT_EQ(code.background().color(), colors().md_code_background);
  EXPECT_EQ(code.font().families(), faces.code.families());
  EXPECT_EQ(format_at(document, 8).anchorHref(), QStringLiteral("https://example.com"));
}

TEST(RenderedRunsDocument, ABuiltDocumentHasNothingToUndo) {
  RenderedRunsDocument document(rendered(u"**a** b"), TextFaces::kit_body(), colors());

  // Filling a document must leave no step behind, or the user's first undo would empty the text;
  // undo itself has to stay enabled for later edits.
  EXPECT_EQ(document.availableUndoSteps(), 0);
  EXPECT_TRUE(document.isUndoRedoEnabled());
  EXPECT_FALSE(document.isModified());
}

TEST(RenderedRunsDocument, RefillingReplacesTheWholeText) {
  RenderedRunsDocument document(rendered(u"**old** text"), TextFaces::kit_body(), colors());
  views::editor::fill_with_runs(document, rendered(u"new *words*"), TextFaces::kit_body(), colors());

  EXPECT_EQ(document.toPlainText(), QStringLiteral("new words"));
  // "new " takes 0 to 3, so 4 is the first letter of the italic run.
  EXPECT_TRUE(format_at(document, 4).fontItalic());
  EXPECT_FALSE(format_at(document, 0).fontItalic());
}

TEST(RenderedRunsDocument, AnEmptyTextGivesAnEmptyDocument) {
  RenderedRunsDocument document(rendered(u""), TextFaces::kit_body(), colors());
  EXPECT_TRUE(document.isEmpty());
}

}  // namespace
}  // namespace mw::test
