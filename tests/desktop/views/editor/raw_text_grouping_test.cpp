/*
 * Tests a document that packs several lines of a note into one text block, parted inside it by
 * U+2028, and the syntax highlighter working over such blocks. A note goes through document_text
 * or grouped_text into setPlainText, edits are made by replace or by a cursor, and text() must
 * give the note back with its line feeds. Parting an overgrown block happens later, in the event
 * loop, so those tests wait for its signal before they look at the blocks. The highlighting tests
 * make edits the same way, bring the highlighter up to date, and compare each line with a fresh
 * pass over the whole note.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <random>
#include <string>
#include <vector>

#include "core/markdown/highlighter.hpp"
#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"
#include "desktop/views/editor/raw_text_document.hpp"
#include "desktop/views/kit/typography.hpp"
#include "tests/desktop/views/editor/expected_line_formats.hpp"

namespace mw::test::raw_text_grouping {
namespace {

using views::editor::char_format_for;
using views::editor::MarkdownSyntaxHighlighter;
using views::editor::RawTextDocument;
using views::editor::TextFaces;

// Every sixth line, the first included, is empty, so empty lines also fall inside blocks. There is
// no closing line feed: a count of 3 gives "\nline 1\nline 2", and a count of 1 gives an empty
// string.
QString numbered_lines(int count) {
  QStringList lines;
  for (int n = 0; n < count; ++n) lines << (n % 6 == 0 ? QString() : QStringLiteral("line %1").arg(n));
  return lines.join(QLatin1Char('\n'));
}

struct Grouped {
  explicit Grouped(const QString& text) {
    raw.watch(&document);
    document.setPlainText(raw.document_text(text));
  }
  // Declared before the document, so it is destroyed after it and is still alive while the
  // document it watches goes away.
  RawTextDocument raw;
  QTextDocument document;
};

constexpr int kPerBlock = RawTextDocument::kLinesPerBlock;

TEST(RawTextGrouping, LinesGoSeveralToABlockAndReadBackAsTheNote) {
  for (const int lines : {1, kPerBlock - 1, kPerBlock, kPerBlock + 1, 200}) {
    SCOPED_TRACE(lines);
    const QString text = numbered_lines(lines);
    Grouped grouped(text);
    EXPECT_TRUE(grouped.raw.grouped());
    // The line count divided by the block size, rounded up: kPerBlock lines fill one block, and
    // one line more needs a second.
    EXPECT_EQ(grouped.document.blockCount(), (lines + kPerBlock - 1) / kPerBlock);
    EXPECT_EQ(grouped.raw.text(), text);
    // Across the blocks' edges, any range reads as the note's.
    const int length = static_cast<int>(text.size());
    // A separator takes one position just as the line feed it stands for does, so the same offsets
    // serve for the document and the note. For the single empty line the length is 0 and the loop
    // does not run.
    for (int from = 0; from < length; from += 97) {
      for (const int span : {1, 40, 700}) {
        const int to = std::min(length, from + span);
        ASSERT_EQ(RawTextDocument::text_between(grouped.document, from, to), text.mid(from, to - from))
            << from << ".." << to;
      }
    }
  }
  // A CR before a line feed stays a break of its own, as Qt reads it.
  EXPECT_EQ(RawTextDocument::grouped_text(QStringLiteral("a\r\nb\nc"), 64), QStringLiteral("a\r\nb\u2028c"));
}

TEST(RawTextGrouping, ANoteHoldingALineSeparatorKeepsItOneLineToABlock) {
  // A U+2028 of the note's own could not be told from one put in by grouping, so this text gets a
  // block for each line feed's line: three, the first holding the separator.
  const QString text = QStringLiteral("one\u2028two\nthree\nfour");
  Grouped grouped(text);
  EXPECT_FALSE(grouped.raw.grouped());
  EXPECT_EQ(grouped.document.blockCount(), 3);
  EXPECT_EQ(grouped.raw.text(), text);
  QSignalSpy edits(&grouped.raw, &RawTextDocument::edited);
  // While ungrouped, a separator is an ordinary character of the note: it goes in and is reported
  // unchanged, where a grouped document drops it.
  grouped.raw.replace(3, 3, QStringLiteral("\u2028x"));
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(2).toString(), QStringLiteral("\u2028x"));
  EXPECT_EQ(grouped.raw.text(), QStringLiteral("one\u2028x\u2028two\nthree\nfour"));
  // A note without one is grouped again.
  grouped.document.setPlainText(grouped.raw.document_text(QStringLiteral("a\nb")));
  EXPECT_TRUE(grouped.raw.grouped());
}

TEST(RawTextGrouping, AReplacementIsOneEditGroupedAndRefusesLineSeparators) {
  const QString text = numbered_lines(100);
  Grouped grouped(text);
  QSignalSpy edits(&grouped.raw, &RawTextDocument::edited);
  QSignalSpy refused(&grouped.raw, &RawTextDocument::lineSeparatorRefused);
  const QString pasted = numbered_lines(300);
  // The arguments are a start and an end, but the signal reports a start, a count removed and the
  // text: 20 to 30 arrives as 20, 10 and the paste, with line feeds rather than separators.
  grouped.raw.replace(20, 30, pasted);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(0).toInt(), 20);
  EXPECT_EQ(edits.at(0).at(1).toInt(), 10);
  EXPECT_EQ(edits.at(0).at(2).toString(), pasted);
  const QString expected = text.left(20) + pasted + text.mid(30);
  EXPECT_EQ(grouped.raw.text(), expected);
  // The note's blocks and the paste's, two of them parted where it went in.
  EXPECT_LE(grouped.document.blockCount(), (100 + 300 + kPerBlock - 1) / kPerBlock + 2);
  EXPECT_EQ(refused.count(), 0);

  // Only the separator is refused; the characters around it still go in, and the edit reported
  // already lacks it.
  grouped.raw.replace(5, 5, QStringLiteral("x\u2028y"));
  EXPECT_EQ(refused.count(), 1);
  EXPECT_EQ(grouped.raw.text(), expected.left(5) + QStringLiteral("xy") + expected.mid(5));
  EXPECT_EQ(edits.last().at(2).toString(), QStringLiteral("xy"));
}

// Backspace at the start of each block in turn joins them into one of
// hundreds of lines; once the edit is over it is parted again, the text
// and every position as they were, and no edit is reported for it.
TEST(RawTextGrouping, BlocksJoinedFarPastTheirSizeArePartedAgain) {
  const QString text = numbered_lines(10 * kPerBlock);
  Grouped grouped(text);
  ASSERT_EQ(grouped.document.blockCount(), 10);
  QSignalSpy edits(&grouped.raw, &RawTextDocument::edited);
  QSignalSpy regrouped(&grouped.raw, &RawTextDocument::regrouped);
  QString expected = text;
  for (int joined = 0; joined < 6; ++joined) {
    // Looked up afresh each round, since the last join made the first block longer. The break
    // deleted sits one position before this one, which is also the line feed's index in the note.
    const int second = grouped.document.begin().next().position();
    QTextCursor cursor(&grouped.document);
    cursor.setPosition(second);
    cursor.deletePreviousChar();
    expected.remove(second - 1, 1);
  }
  EXPECT_EQ(edits.count(), 6);
  // The wait succeeds only on a signal that arrives while it runs, so this also shows that the
  // parting was left to the event loop and not done inside the edits.
  EXPECT_TRUE(regrouped.wait(5000));
  EXPECT_EQ(edits.count(), 6);
  EXPECT_EQ(grouped.raw.text(), expected);
  for (QTextBlock block = grouped.document.begin(); block.isValid(); block = block.next()) {
    // Separators are one fewer than lines, so the bound lets a block hold kPerBlock + 1 lines.
    EXPECT_LE(block.text().count(QChar::LineSeparator), kPerBlock) << block.blockNumber();
  }
}

// Lines put in one at a time inside a block (Shift+Return, a pasted line)
// grow it; it is parted again the same way.
TEST(RawTextGrouping, ABlockGrownLineByLineIsPartedAgain) {
  Grouped grouped(numbered_lines(kPerBlock));
  QSignalSpy regrouped(&grouped.raw, &RawTextDocument::regrouped);
  QString expected = grouped.raw.text();
  for (int n = 0; n < 20 * kPerBlock; ++n) {
    grouped.raw.replace(10, 10, QStringLiteral("x\n"));
    expected.insert(10, QStringLiteral("x\n"));
  }
  // No event loop has run since the first insertion, so all the added lines are still in the one
  // block.
  ASSERT_EQ(grouped.document.blockCount(), 1);
  EXPECT_TRUE(regrouped.wait(5000));
  EXPECT_EQ(grouped.raw.text(), expected);
  EXPECT_GE(grouped.document.blockCount(), 5);
}

// Each line of each block, with the formats that fall on it moved to its
// start; a format over a line's break is an error of its own.
std::vector<QList<QTextLayout::FormatRange>> formats_by_line(const QTextDocument& document) {
  std::vector<QList<QTextLayout::FormatRange>> lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    int start = 0;
    while (true) {
      int end = static_cast<int>(text.indexOf(QChar::LineSeparator, start));
      const bool last = end < 0;
      // The last line has no separator after it and ends with the block. An empty block thus still
      // yields one line, with no formats.
      if (last) end = static_cast<int>(text.size());
      QList<QTextLayout::FormatRange> line;
      for (const QTextLayout::FormatRange& range : formats) {
        if (range.start >= start && range.start + range.length <= end) {
          // In a block "ab", separator, "cd", the second line starts at 3, so a format on 3 to 5
          // becomes one on 0 to 2.
          line.append(QTextLayout::FormatRange{range.start - start, range.length, range.format});
        } else if (range.start < end && range.start + range.length > end) {
          // This failure does not stop the walk, and the range is left out of the line's list.
          ADD_FAILURE() << "a format over the break after offset " << end << " of block " << block.blockNumber();
        }
      }
      lines.push_back(line);
      if (last) break;
      start = end + 1;
    }
  }
  return lines;
}

// Several of these depend on their neighbours: a fence turns the lines after it into code, and a
// delimiter row makes a table only under a header row. Mixing them makes one line's edit change
// the styling of others.
const std::vector<QString> kLines = {
    QStringLiteral(""),          QStringLiteral("plain words"), QStringLiteral("a **bold** and *it* `code` [l](u)"),
    QStringLiteral("# Title"),   QStringLiteral("- item"),      QStringLiteral("- [x] done"),
    QStringLiteral("> quote"),   QStringLiteral("---"),         QStringLiteral("    code **x**"),
    QStringLiteral("```"),       QStringLiteral("```js"),       QStringLiteral("| a | b |"),
    QStringLiteral("|---|---|"), QStringLiteral("| 1 | **2** |"),
};

// The generator is passed by reference so that each call carries its sequence on. The result has
// no closing line feed.
QString random_lines(std::mt19937& random, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, kLines.size() - 1);
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << kLines[pick(random)];
  return lines.join(QLatin1Char('\n'));
}

// The parameter says whether the highlighter is deferred, so each test runs once in either mode.
class GroupedHighlighting : public testing::TestWithParam<bool> {
 protected:
  GroupedHighlighting() {
    document_.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
    raw_.watch(&document_);
    highlighter_.set_deferred(GetParam());
    highlighter_.set_lines_grouped(true);
    highlighter_.attach(&document_);
  }

  // A deferred highlighter has to be told to run its pass; in both modes any restyling still
  // pending is then finished. The assertion leaves only this function, so a caller goes on after
  // it fails.
  void catch_up() {
    if (highlighter_.deferred()) highlighter_.highlight();
    highlighter_.finish_restyle();
    ASSERT_FALSE(highlighter_.restyling());
  }

  // Every line shows what the whole note's pass gives it, wherever the
  // blocks part the lines.
  void expect_each_line_as_the_whole_pass(const std::string& where) {
    const QString text = raw_.text();
    const markdown::MarkdownHighlight highlight = markdown::highlight_markdown(text.toStdU16String());
    const std::vector<QList<QTextLayout::FormatRange>> shown = formats_by_line(document_);
    const TextFaces faces = TextFaces::from_base(highlighter_.font());
    // Checked first, as the loop indexes both lists by the same line number.
    ASSERT_EQ(shown.size(), highlight.lines.size()) << where;
    for (std::size_t line = 0; line < shown.size(); ++line) {
      ASSERT_EQ(shown[line], expected_line_formats(highlight, line, faces, theme_.colors()))
          << where << ", line " << line << ":\n"
          << text.toStdString();
    }
  }

  kit::ThemeManager theme_;
  RawTextDocument raw_;
  QTextDocument document_;
  // Built from theme_, so it must stay declared below it; being last, it is also destroyed before
  // the document it is attached to.
  MarkdownSyntaxHighlighter highlighter_{theme_};
};

TEST_P(GroupedHighlighting, EachLineOfABlockIsStyledAsTheWholePassStylesIt) {
  std::mt19937 random(2028);
  for (int note = 0; note < 8; ++note) {
    // Calls grouped_text directly to set the block size, which runs from 1 to 5 lines and then
    // starts over, so that edits often meet a block's edge.
    document_.setPlainText(RawTextDocument::grouped_text(random_lines(random, 60), 1 + note % 5));
    catch_up();
    expect_each_line_as_the_whole_pass("note " + std::to_string(note));
    for (int step = 0; step < 40; ++step) {
      // The character count includes the document's final paragraph separator, which is not part
      // of the text; without it, this is the last position where a cursor can stand.
      const int length = document_.characterCount() - 1;
      const int at = std::uniform_int_distribution<int>(0, length)(random);
      // With no line feed before the position the search gives -1 and the start is 0. In "ab\ncd",
      // position 4 finds the feed at 2 and gives 3. At position 0 a note that opens with an empty
      // line gives 1, which is why the fence case below handles 0 itself.
      const int line_start = static_cast<int>(raw_.text().lastIndexOf(QLatin1Char('\n'), std::max(0, at - 1))) + 1;
      switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0:
          raw_.replace(at, at, QStringLiteral("*"));
          break;
        case 1:
          // May take line feeds with it and so join lines and blocks; at the very end of the text
          // the range is empty.
          raw_.replace(at, std::min(length, at + 9), QString());
          break;
        case 2:
          raw_.replace(at, at, QStringLiteral("\n"));
          break;
        case 3:
          raw_.replace(at == 0 ? 0 : line_start, at == 0 ? 0 : line_start, QStringLiteral("```\n"));
          break;
        default:
          // The added line feed keeps the line that was here from running on from the last new
          // one.
          raw_.replace(line_start, line_start, random_lines(random, 7) + QLatin1Char('\n'));
          break;
      }
      catch_up();
      expect_each_line_as_the_whole_pass("note " + std::to_string(note) + " step " + std::to_string(step));
    }
  }
}

// A fence opened on a note's first line: every line of every block below
// becomes code, each line's fence test its own.
TEST_P(GroupedHighlighting, AFenceAtTheTopReachesEveryLineOfEveryBlock) {
  QStringList lines;
  for (int n = 0; n < 300; ++n) lines << (n == 150 ? QStringLiteral("```") : QStringLiteral("# heading %1").arg(n));
  document_.setPlainText(raw_.document_text(lines.join(QLatin1Char('\n'))));
  catch_up();
  expect_each_line_as_the_whole_pass("opened");
  raw_.replace(0, 0, QStringLiteral("```\n"));
  catch_up();
  expect_each_line_as_the_whole_pass("fence at the top");
  // Takes out the three backticks and their line feed, which must bring back the first styling.
  raw_.replace(0, 4, QString());
  catch_up();
  expect_each_line_as_the_whole_pass("fence taken out");
}

INSTANTIATE_TEST_SUITE_P(ImmediateAndDeferred, GroupedHighlighting, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Deferred") : std::string("Immediate");
                         });

}  // namespace
}  // namespace mw::test::raw_text_grouping
