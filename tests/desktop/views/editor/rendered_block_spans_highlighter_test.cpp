/*
 * Checks how spans, given as maps of start, length and style name, become character formats laid
 * over a QTextDocument. The fixture attaches one highlighter to its document; a test then sets
 * plain text, hands over spans and reads the formats back from the block layouts. Span offsets run
 * over the whole text while formats are read per block, so multi-line text needs a conversion
 * between the two. Colours come from the fixture's theme, which one test switches while the spans
 * are in place.
 */
#include "desktop/views/editor/rendered/block_spans_highlighter.hpp"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantMap>

#include "desktop/views/kit/typography.hpp"

namespace mw::test {
namespace {

using views::editor::char_format_for;
using views::editor::TextFaces;
using views::editor::rendered::BlockSpansHighlighter;

// The numbers go in as given, so a test can hand over an empty, negative or overlong range.
QVariantMap spans_entry(int start, int length, const char* style) {
  return {{QStringLiteral("start"), start},
          {QStringLiteral("length"), length},
          {QStringLiteral("style"), QString::fromLatin1(style)}};
}

// The format laid over character `offset` of block `line`; none when the
// highlighter laid nothing there.
std::optional<QTextCharFormat> laid_format_at(const QTextDocument& document, int line, int offset) {
  // `line` has to be a block the document has, because an invalid block gives a null layout.
  const QTextBlock block = document.findBlockByNumber(line);
  // These are the formats laid on top by the layout; character formats stored in the document
  // itself do not show up here.
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    // The range is half open: start 2 with length 1 covers offset 2 and not 3. The first range
    // that covers the offset wins.
    if (offset >= range.start && offset < range.start + range.length) return range.format;
  }
  return std::nullopt;
}

class BlockSpansHighlighting : public testing::Test {
 protected:
  // The two fonts are declared after the highlighter, so they are filled in here in the body
  // before being passed on.
  BlockSpansHighlighting() {
    base_ = kit::font_for(kit::TextStyle::bodyUIFont);
    code_ = kit::font_for(kit::TextStyle::codeUIFont);
    highlighter_.set_font(base_);
    highlighter_.set_code_font(code_);
    highlighter_.attach(&document_);
  }

  // Built from the same two fonts the highlighter got, so the code style's families can be
  // compared without naming a font.
  [[nodiscard]] TextFaces faces() const { return TextFaces::from_base(base_, code_); }

  // Declaration order matters: the highlighter takes the theme when it is constructed, and members
  // are destroyed in reverse, so the theme and the document both outlive it.
  kit::ThemeManager theme_;
  QTextDocument document_;
  BlockSpansHighlighter highlighter_{theme_};
  QFont base_;
  QFont code_;
};

TEST_F(BlockSpansHighlighting, EachStyleIsLaidOverItsRangeOnly) {
  // "a b c d e f g": one span per style over each letter after the first.
  document_.setPlainText(QStringLiteral("a b c d e f g"));
  // Letters sit at even offsets and spaces at odd ones, so `b` is at 2 and `g` at 12.
  highlighter_.set_spans({spans_entry(2, 1, "bold"), spans_entry(4, 1, "italic"), spans_entry(6, 1, "boldItalic"),
                          spans_entry(8, 1, "strikethrough"), spans_entry(10, 1, "code"), spans_entry(12, 1, "link")});
  const kit::ThemeColorSet& colors = theme_.colors();

  EXPECT_FALSE(laid_format_at(document_, 0, 0)) << "plain text keeps the view's own look";
  EXPECT_FALSE(laid_format_at(document_, 0, 1));
  // When nothing was laid, an empty format takes its place, and the checks that follow fail on its
  // values instead of reading an empty optional.
  const QTextCharFormat bold = laid_format_at(document_, 0, 2).value_or(QTextCharFormat{});
  EXPECT_GE(bold.fontWeight(), QFont::Bold);
  EXPECT_EQ(bold.foreground().color(), colors.md_bold);
  const QTextCharFormat italic = laid_format_at(document_, 0, 4).value_or(QTextCharFormat{});
  EXPECT_TRUE(italic.fontItalic());
  // The upper bound keeps italic apart from boldItalic, which has to pass both checks.
  EXPECT_LT(italic.fontWeight(), QFont::Bold);
  const QTextCharFormat both = laid_format_at(document_, 0, 6).value_or(QTextCharFormat{});
  EXPECT_TRUE(both.fontItalic());
  EXPECT_GE(both.fontWeight(), QFont::Bold);
  const QTextCharFormat struck = laid_format_at(document_, 0, 8).value_or(QTextCharFormat{});
  EXPECT_TRUE(struck.fontStrikeOut());
  EXPECT_EQ(struck.foreground().color(), colors.text_secondary);
  const QTextCharFormat code = laid_format_at(document_, 0, 10).value_or(QTextCharFormat{});
  EXPECT_EQ(code.fontFamilies().toStringList(), faces().code.families());
  EXPECT_EQ(code.foreground().color(), colors.md_code);
  EXPECT_EQ(code.background().color(), colors.md_code_background);
  const QTextCharFormat link = laid_format_at(document_, 0, 12).value_or(QTextCharFormat{});
  EXPECT_TRUE(link.fontUnderline());
  EXPECT_EQ(link.foreground().color(), colors.primary);
  // Nothing leaks onto the spaces between the spans.
  for (int gap : {3, 5, 7, 9, 11}) EXPECT_FALSE(laid_format_at(document_, 0, gap)) << gap;
}

TEST_F(BlockSpansHighlighting, SpansCountAcrossLineBreaks) {
  // The displayed text's "\n" counts one unit, as a block break does: the
  // second line starts at 3.
  document_.setPlainText(QStringLiteral("ab\ncd ef"));
  // Start 1 with length 4 covers `b`, the line feed, `c` and `d`. In the second block that is
  // offsets 0 and 1, so the space at 2 stays bare.
  highlighter_.set_spans({spans_entry(1, 4, "bold")});
  EXPECT_FALSE(laid_format_at(document_, 0, 0));
  EXPECT_TRUE(laid_format_at(document_, 0, 1));
  EXPECT_TRUE(laid_format_at(document_, 1, 0));
  EXPECT_TRUE(laid_format_at(document_, 1, 1));
  EXPECT_FALSE(laid_format_at(document_, 1, 2));
}

TEST_F(BlockSpansHighlighting, UnknownStylesAndEmptyOrNegativeRangesAreSkipped) {
  document_.setPlainText(QStringLiteral("abcdef"));
  // The range from -2 with length 3 would reach offset 0 if it were clipped, but it is dropped
  // whole. Only the far end is clipped: 4 with length 10 covers 4 and 5.
  highlighter_.set_spans({spans_entry(0, 1, "shouting"), spans_entry(1, 0, "bold"), spans_entry(-2, 3, "bold"),
                          spans_entry(4, 10, "italic")});
  for (int offset = 0; offset < 4; ++offset) EXPECT_FALSE(laid_format_at(document_, 0, offset)) << offset;
  // A span running past the end is cut at the text's end.
  EXPECT_TRUE(laid_format_at(document_, 0, 4));
  EXPECT_TRUE(laid_format_at(document_, 0, 5));
}

TEST_F(BlockSpansHighlighting, NewSpansReplaceTheOldOnesAndTheTextStaysPlain) {
  document_.setPlainText(QStringLiteral("one two"));
  highlighter_.set_spans({spans_entry(0, 3, "bold")});
  // Without this, the missing format checked after the second call could also mean that the first
  // span was never laid.
  ASSERT_TRUE(laid_format_at(document_, 0, 0));
  highlighter_.set_spans({spans_entry(4, 3, "italic")});
  EXPECT_FALSE(laid_format_at(document_, 0, 0));
  EXPECT_TRUE(laid_format_at(document_, 0, 4).value_or(QTextCharFormat{}).fontItalic());
  EXPECT_EQ(document_.toPlainText(), QStringLiteral("one two"));
}

TEST_F(BlockSpansHighlighting, AThemeChangeRecoloursTheSpans) {
  document_.setPlainText(QStringLiteral("code"));
  highlighter_.set_spans({spans_entry(0, 4, "code")});
  const QColor forest = kit::ThemeColorSet::for_theme(kit::ThemeId::forest).md_code;
  // If both themes had the same code colour, the final check would pass without any recolouring.
  ASSERT_NE(theme_.colors().md_code, forest);
  // The spans are not set again and no event loop runs, so the new colour has to be in place when
  // this call returns.
  theme_.set_current_theme_id(kit::ThemeId::forest);
  const QTextCharFormat code = laid_format_at(document_, 0, 0).value_or(QTextCharFormat{});
  EXPECT_EQ(code.foreground().color(), forest);
}

TEST_F(BlockSpansHighlighting, BoldIsTheBaseFontsOwnVariant) {
  const QFont heading = kit::font_for_face("Inter-SemiBold", 22, kit::FontRegistry::application(), 1.0);
  // Replaces the body font on a highlighter that is already attached; the bold format must then
  // follow the heading's size.
  highlighter_.set_font(heading);
  document_.setPlainText(QStringLiteral("Intro now"));
  highlighter_.set_spans({spans_entry(6, 3, "bold")});
  const QTextCharFormat bold = laid_format_at(document_, 0, 6).value_or(QTextCharFormat{});
  EXPECT_EQ(bold.font().pixelSize(), heading.pixelSize());
  EXPECT_GE(bold.fontWeight(), QFont::Bold);
}

}  // namespace
}  // namespace mw::test
