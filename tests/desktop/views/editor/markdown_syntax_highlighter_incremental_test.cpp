#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/markdown/highlighter.hpp"
#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"
#include "desktop/views/editor/raw_text_layout.hpp"
#include "desktop/views/kit/typography.hpp"
#include "tests/desktop/views/editor/expected_line_formats.hpp"

namespace mw::test::incremental_highlighting {
namespace {

using views::editor::char_format_for;
using views::editor::MarkdownSyntaxHighlighter;
using views::editor::TextFaces;

// The first block whose formats differ from the whole pass's, or -1.
int first_block_off_the_whole_pass(const QTextDocument& document, const TextFaces& faces,
                                   const kit::ThemeColorSet& colors, int from = 0, int through = -1) {
  const markdown::MarkdownHighlight highlight =
      markdown::highlight_markdown(MarkdownSyntaxHighlighter::text_of(document));
  for (QTextBlock block = document.findBlockByNumber(from); block.isValid(); block = block.next()) {
    if (through >= 0 && block.blockNumber() > through) break;
    const auto line = static_cast<std::size_t>(block.blockNumber());
    if (block.layout()->formats() != expected_line_formats(highlight, line, faces, colors)) return block.blockNumber();
  }
  return -1;
}

const std::vector<QString> kLines = {
    QStringLiteral(""),
    QStringLiteral("plain words"),
    QStringLiteral("a **bold** and *it* `code` ~~x~~ [l](u)"),
    QStringLiteral("# Title"),
    QStringLiteral("- item"),
    QStringLiteral("- [x] done"),
    QStringLiteral("1. one"),
    QStringLiteral("> quote"),
    QStringLiteral("> [!tip] Callout"),
    QStringLiteral("[^1]: note"),
    QStringLiteral("![a](p.png)"),
    QStringLiteral("---"),
    QStringLiteral("    code **x**"),
    QStringLiteral("```"),
    QStringLiteral("````"),
    QStringLiteral("```js"),
    QStringLiteral("| a | b |"),
    QStringLiteral("|---|---|"),
    QStringLiteral("| 1 | **2** |"),
};

QString random_lines(std::mt19937& random, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, kLines.size() - 1);
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << kLines[pick(random)];
  return lines.join(QLatin1Char('\n'));
}

// One random edit: a character typed or deleted, a line break, lines
// pasted or cut, a fence or a table separator put in or taken out.
void random_edit(QTextDocument& document, std::mt19937& random) {
  QTextCursor cursor(&document);
  const int length = document.characterCount() - 1;
  const auto anywhere = [&] { return std::uniform_int_distribution<int>(0, length)(random); };
  const auto line_start = [&] { return document.findBlock(anywhere()).position(); };
  switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0:
      cursor.setPosition(anywhere());
      cursor.insertText(QStringLiteral("*"));
      break;
    case 1:
      cursor.setPosition(anywhere());
      cursor.insertText(QStringLiteral("x"));
      break;
    case 2: {
      const int at = anywhere();
      cursor.setPosition(at);
      cursor.setPosition(std::min(length, at + std::uniform_int_distribution<int>(1, 30)(random)),
                         QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      break;
    }
    case 3:
      cursor.setPosition(anywhere());
      cursor.insertText(QStringLiteral("\n"));
      break;
    case 4:
      cursor.setPosition(line_start());
      cursor.insertText(random_lines(random, std::uniform_int_distribution<int>(1, 12)(random)) +
                        QLatin1Char('\n'));
      break;
    case 5:
      cursor.setPosition(line_start());
      cursor.insertText(QStringLiteral("```\n"));
      break;
    case 6:
      cursor.setPosition(line_start());
      cursor.insertText(QStringLiteral("|---|---|\n"));
      break;
    case 7: {
      // A fence or a separator taken out again, when there is one.
      const QString text = document.toPlainText();
      const qsizetype found = text.indexOf(std::uniform_int_distribution<int>(0, 1)(random) == 0
                                               ? QStringLiteral("```")
                                               : QStringLiteral("|---|"));
      if (found < 0) break;
      const QTextBlock block = document.findBlock(static_cast<int>(found));
      cursor.setPosition(block.position());
      cursor.setPosition(block.position() + block.length() - (block.next().isValid() ? 0 : 1),
                         QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      break;
    }
  }
}

class IncrementalHighlighting : public testing::TestWithParam<bool> {
 protected:
  IncrementalHighlighting() {
    document_.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
    highlighter_.set_deferred(GetParam());
    highlighter_.attach(&document_);
  }

  // As the view would have it once every slice ran.
  void catch_up() {
    if (highlighter_.deferred()) highlighter_.highlight();
    highlighter_.finish_restyle();
    ASSERT_FALSE(highlighter_.restyling());
  }

  [[nodiscard]] TextFaces faces() const { return TextFaces::from_base(highlighter_.font()); }
  [[nodiscard]] const kit::ThemeColorSet& colors() const { return theme_.colors(); }

  kit::ThemeManager theme_;
  QTextDocument document_;
  MarkdownSyntaxHighlighter highlighter_{theme_};
};

TEST_P(IncrementalHighlighting, AfterEveryRandomEditEachLineShowsWhatTheWholePassGivesIt) {
  std::mt19937 random(184);
  for (int note = 0; note < 12; ++note) {
    document_.setPlainText(random_lines(random, 40));
    catch_up();
    for (int step = 0; step < 60; ++step) {
      random_edit(document_, random);
      catch_up();
      ASSERT_EQ(first_block_off_the_whole_pass(document_, faces(), colors()), -1)
          << "note " << note << " step " << step << ":\n"
          << document_.toPlainText().toStdString();
    }
  }
}

// Several edits before one restyle (the editor's pause in typing), far
// apart in the note.
TEST_P(IncrementalHighlighting, EditsFarApartBeforeOneRestyleAreAllReached) {
  std::mt19937 random(61);
  document_.setPlainText(random_lines(random, 400));
  catch_up();
  QTextCursor cursor(&document_);
  for (const int line : {5, 390, 200}) {
    cursor.setPosition(document_.findBlockByNumber(line).position());
    cursor.insertText(QStringLiteral("# **x**\n| h | i |\n|---|---|\n"));
  }
  catch_up();
  EXPECT_EQ(first_block_off_the_whole_pass(document_, faces(), colors()), -1);
}

INSTANTIATE_TEST_SUITE_P(ImmediateAndDeferred, IncrementalHighlighting, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Deferred") : std::string("Immediate");
                         });

class LongNote : public testing::Test {
 protected:
  LongNote() {
    document_.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
    QStringList lines;
    for (int i = 0; i < 2000; ++i) lines << QStringLiteral("line %1 with **bold** words").arg(i);
    document_.setPlainText(lines.join(QLatin1Char('\n')));
    highlighter_.attach(&document_);
    // Qt's own first pass, and what it posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    highlighter_.finish_restyle();
  }

  [[nodiscard]] TextFaces faces() const { return TextFaces::from_base(highlighter_.font()); }
  [[nodiscard]] const kit::ThemeColorSet& colors() const { return theme_.colors(); }

  kit::ThemeManager theme_;
  QTextDocument document_;
  MarkdownSyntaxHighlighter highlighter_{theme_};
};

TEST_F(LongNote, AFenceOpenedAtTheTopRestylesTheTopAtOnceAndTheRestOnTheEventLoop) {
  int passes = 0;
  QObject::connect(&highlighter_, &MarkdownSyntaxHighlighter::highlighted, [&passes] { ++passes; });
  QTextCursor cursor(&document_);
  cursor.insertText(QStringLiteral("```\n"));

  // The lines at the top show code now; the end of the note not yet.
  EXPECT_EQ(first_block_off_the_whole_pass(document_, faces(), colors(), 0, 40), -1);
  EXPECT_TRUE(highlighter_.restyling());
  EXPECT_NE(first_block_off_the_whole_pass(document_, faces(), colors(), 1900), -1);
  EXPECT_EQ(passes, 0);

  while (highlighter_.restyling()) QCoreApplication::processEvents();

  EXPECT_EQ(first_block_off_the_whole_pass(document_, faces(), colors()), -1);
  EXPECT_EQ(passes, 1);
}

TEST_F(LongNote, LinesBroughtIntoViewBeforeTheSlicesReachThemAreStyledAtOnce) {
  QTextCursor cursor(&document_);
  cursor.insertText(QStringLiteral("```\n"));
  ASSERT_TRUE(highlighter_.restyling());

  const QTextBlock first = document_.findBlockByNumber(1500);
  const QTextBlock last = document_.findBlockByNumber(1540);
  highlighter_.set_visible_start(first.position());
  highlighter_.set_visible_end(last.position());

  EXPECT_EQ(first_block_off_the_whole_pass(document_, faces(), colors(), 1500, 1540), -1);
  EXPECT_TRUE(highlighter_.restyling());

  // Closing the fence again before the slices are done gives every line
  // its own look back.
  cursor.setPosition(0);
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  while (highlighter_.restyling()) QCoreApplication::processEvents();
  EXPECT_EQ(first_block_off_the_whole_pass(document_, faces(), colors()), -1);
}

// Each report of changed formats costs Qt's layout a walk over the whole
// note: the lines in view a fence restyles reach it in one report, also
// where lines that keep their look (empty ones) break them into runs.
TEST(RestyleReports, TheLinesRestyledAtOnceReachTheLayoutInOneReport) {
  kit::ThemeManager theme;
  QTextDocument document;
  document.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
  QStringList lines;
  for (int i = 0; i < 400; ++i) lines << QStringLiteral("line %1 with **bold** words").arg(i) << QString();
  document.setPlainText(lines.join(QLatin1Char('\n')));
  MarkdownSyntaxHighlighter highlighter{theme};
  highlighter.set_deferred(true);
  highlighter.attach(&document);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  highlighter.finish_restyle();
  QTextCursor cursor(&document);
  cursor.insertText(QStringLiteral("```\n"));

  int reports = 0;
  QObject::connect(document.documentLayout(), &QAbstractTextDocumentLayout::update, [&reports] { ++reports; });
  highlighter.highlight();
  EXPECT_EQ(reports, 1);
  const TextFaces faces = TextFaces::from_base(highlighter.font());
  EXPECT_EQ(first_block_off_the_whole_pass(document, faces, theme.colors(), 0, 60), -1);
  while (highlighter.restyling()) QCoreApplication::processEvents();
  EXPECT_EQ(first_block_off_the_whole_pass(document, faces, theme.colors()), -1);
}

}  // namespace
}  // namespace mw::test::incremental_highlighting

namespace mw::test::incremental_highlighting {
namespace {

// A note as people write them, `bytes` long: sections of a heading, a
// paragraph with emphasis, a list and a numbered list.
QString sectioned_note(int bytes) {
  QString text;
  for (int section = 1; text.size() < bytes; ++section) {
    text += QStringLiteral("## Section %1\n\n"
                           "Some *emphasis* and **strong** words, `code` and a [link](https://example.com).\n\n"
                           "- item one\n- item two with *stress*\n- [ ] a task\n\n"
                           "1. first\n2. second\n\n")
                .arg(section);
  }
  return text;
}

// A long note opened: the lines in view styled at once, the rest in slices
// on the event loop, the view scrolled down the note meanwhile; once they
// are done every line has what the whole note's pass gives it, whichever
// slice or scroll reached it.
TEST(SlicedRestyle, EveryLineOfALongNoteEndsWithTheWholePassFormats) {
  struct Case {
    const char* name;
    int bytes;
    bool deferred;
    bool scrolled;
  } const cases[] = {
      {"10 KB", 10 * 1024, false, false},
      {"10 KB, scrolled while slicing", 10 * 1024, false, true},
      {"10 KB deferred, scrolled", 10 * 1024, true, true},
      {"100 KB, scrolled while slicing", 100 * 1024, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::ThemeManager theme;
    QTextDocument document;
    document.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
    MarkdownSyntaxHighlighter highlighter{theme};
    highlighter.set_deferred(c.deferred);
    highlighter.attach(&document);
    QCoreApplication::processEvents();
    document.setPlainText(sectioned_note(c.bytes));
    if (c.deferred) highlighter.highlight();
    // The view shows 40 lines from the top, then moves on 30 lines a frame.
    int top = 0;
    const auto show = [&] {
      const QTextBlock first = document.findBlockByNumber(top);
      const QTextBlock last = document.findBlockByNumber(std::min(top + 40, document.blockCount() - 1));
      highlighter.set_visible_start(first.position());
      highlighter.set_visible_end(last.position());
    };
    show();
    QCoreApplication::processEvents();
    while (highlighter.restyling()) {
      if (c.scrolled && top + 70 < document.blockCount()) {
        top += 30;
        show();
      }
      QCoreApplication::processEvents();
    }
    const int off = first_block_off_the_whole_pass(document, TextFaces::from_base(highlighter.font()), theme.colors());
    EXPECT_EQ(off, -1) << off << ": " << document.findBlockByNumber(off).text().toStdString();
  }
}

}  // namespace
}  // namespace mw::test::incremental_highlighting

namespace mw::test::incremental_highlighting {
namespace {

// A line of a few megabytes styled costs the text item seconds a key (its
// formats times its lines): a block past the styled length is drawn plain,
// the lines around it keep their look, and a key in it lays it out once.
TEST(LongLine, ABlockPastTheStyledLengthIsDrawnPlainAndLaidOutOnceAKey) {
  kit::ThemeManager theme;
  QTextDocument document;
  document.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
  document.setTextWidth(600);
  auto* layout = new views::editor::RawTextLayout(&document);
  document.setDocumentLayout(layout);
  QString line;
  while (line.size() < 200 * 1024) line += QStringLiteral("words with **bold** and `code` ");
  document.setPlainText(QStringLiteral("a **short** line\n") + line + QStringLiteral("\nanother **short** one"));
  MarkdownSyntaxHighlighter highlighter{theme};
  highlighter.attach(&document);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  highlighter.finish_restyle();
  const TextFaces faces = TextFaces::from_base(highlighter.font());
  EXPECT_TRUE(document.findBlockByNumber(1).layout()->formats().isEmpty());
  EXPECT_EQ(first_block_off_the_whole_pass(document, faces, theme.colors(), 0, 0), -1);
  EXPECT_EQ(first_block_off_the_whole_pass(document, faces, theme.colors(), 2, 2), -1);

  const long long before = layout->blocks_laid_out();
  QTextCursor cursor(document.findBlockByNumber(1));
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 1000);
  cursor.insertText(QStringLiteral("x"));
  highlighter.highlight();
  while (highlighter.restyling()) QCoreApplication::processEvents();
  EXPECT_EQ(layout->blocks_laid_out() - before, 1);
  EXPECT_TRUE(document.findBlockByNumber(1).layout()->formats().isEmpty());
}

}  // namespace
}  // namespace mw::test::incremental_highlighting
