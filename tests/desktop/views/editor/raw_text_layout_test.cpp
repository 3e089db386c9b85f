#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/editor/raw_text_document.hpp"
#include "desktop/views/editor/raw_text_layout.hpp"
#include "desktop/views/kit/font_registry.hpp"

namespace mw::test::raw_text_layout {
namespace {

using views::editor::RawTextDocument;
using views::editor::RawTextLayout;

// Lines of every shape the raw view meets: empty ones, ones that wrap
// several times, tabs, wide and combining characters, a right-to-left one.
QString sample_text() {
  QString text;
  for (int round = 0; round < 6; ++round) {
    text += QStringLiteral("# Heading %1\n\n").arg(round);
    text += QStringLiteral("A paragraph that is long enough to wrap at the width the test lays it out at, ") +
            QStringLiteral("and then wraps again, word after word, until it ends here.\n");
    text += QStringLiteral("\tcode\twith\ttabs\n");
    text += QStringLiteral("- item with `code` and **bold** and caf\u00e9 e\u0301 \u4e2d\u6587\u5b57\n");
    text += QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\n");
    text += QString(120, QLatin1Char('x')) + QLatin1Char('\n');
    text += QStringLiteral("\n\n");
  }
  text += QStringLiteral("the last line");
  return text;
}

struct Documents {
  explicit Documents(const QString& text, qreal margin = 0, qreal width = 320) {
    for (QTextDocument* document : {&qt, &ours}) {
      document->setDefaultFont(kit::FontRegistry::face_font(kit::Face::SpaceMonoRegular, 14));
      document->setDocumentMargin(margin);
      document->setTextWidth(width);
    }
    layout = new RawTextLayout(&ours);
    ours.setDocumentLayout(layout);
    qt.setPlainText(text);
    ours.setPlainText(text);
  }

  // The same edit made in both.
  void edit(int position, int removed, const QString& inserted) {
    for (QTextDocument* document : {&qt, &ours}) {
      QTextCursor cursor(document);
      cursor.setPosition(position);
      cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
      cursor.insertText(inserted);
    }
  }

  QTextDocument qt;
  QTextDocument ours;
  RawTextLayout* layout = nullptr;
};

// Everything Qt Quick's text item reads of the layout equals what Qt's own
// layout gives: the sizes, each block's place and every point's position.
void expect_same_geometry(Documents& documents) {
  QAbstractTextDocumentLayout* qt = documents.qt.documentLayout();
  QAbstractTextDocumentLayout* ours = documents.ours.documentLayout();
  ASSERT_EQ(documents.qt.blockCount(), documents.ours.blockCount());
  EXPECT_EQ(qt->documentSize(), ours->documentSize());
  EXPECT_EQ(qt->frameBoundingRect(documents.qt.rootFrame()), ours->frameBoundingRect(documents.ours.rootFrame()));
  for (QTextBlock a = documents.qt.begin(), b = documents.ours.begin(); a.isValid(); a = a.next(), b = b.next()) {
    EXPECT_EQ(qt->blockBoundingRect(a), ours->blockBoundingRect(b)) << "block " << a.blockNumber();
    EXPECT_EQ(a.layout()->lineCount(), b.layout()->lineCount()) << "block " << a.blockNumber();
  }
  const QSizeF size = qt->documentSize();
  for (qreal y = -10; y < size.height() + 20; y += 3.7) {
    for (qreal x = -10; x < size.width() + 20; x += 9.3) {
      const QPointF point(x, y);
      EXPECT_EQ(qt->hitTest(point, Qt::FuzzyHit), ours->hitTest(point, Qt::FuzzyHit)) << x << "," << y;
      EXPECT_EQ(qt->hitTest(point, Qt::ExactHit), ours->hitTest(point, Qt::ExactHit)) << x << "," << y;
    }
  }
}

TEST(RawTextLayout, PlacesBlocksAndAnswersHitsAsQtsOwnLayout) {
  for (const qreal margin : {0.0, 4.0}) {
    SCOPED_TRACE(margin);
    Documents documents(sample_text(), margin);
    expect_same_geometry(documents);
  }
}

// Drawn (a printout, a widget) as Qt's own layout draws it, whole or in part.
TEST(RawTextLayout, DrawsWhatQtsOwnLayoutDraws) {
  Documents documents(sample_text(), 4);
  const QSize size = documents.qt.documentLayout()->documentSize().toSize();
  for (const QRectF clip : {QRectF(), QRectF(0, 300, 320, 200)}) {
    std::vector<QImage> images;
    for (QTextDocument* document : {&documents.qt, &documents.ours}) {
      QImage image(size, QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      document->drawContents(&painter, clip);
      painter.end();
      images.push_back(image);
    }
    EXPECT_TRUE(images[0] == images[1]) << "clip " << clip.top();
  }
}

TEST(RawTextLayout, AnEmptyDocumentHasOneLine) {
  Documents documents{QString()};
  expect_same_geometry(documents);
}

TEST(RawTextLayout, EditsLayOutOnlyTheBlocksTheyTouch) {
  Documents documents(sample_text());
  const int middle = documents.ours.findBlockByNumber(documents.ours.blockCount() / 2).position();
  struct Edit {
    const char* what;
    int position;
    int removed;
    QString inserted;
    long long at_most;
  };
  const std::vector<Edit> edits{
      {"a character typed", middle + 3, 0, QStringLiteral("y"), 1},
      {"enough typed to wrap once more", middle, 0, QString(80, QLatin1Char('w')), 1},
      {"Return", middle + 2, 0, QStringLiteral("\n"), 2},
      {"Backspace joining two lines", middle + 2, 1, QString(), 1},
      {"three lines pasted", middle, 0, QStringLiteral("one\ntwo\nthree\n"), 4},
      {"a range over several lines cut", middle, 60, QString(), 1},
      {"the first character replaced", 0, 1, QStringLiteral("Z"), 1},

      {"typed at the very end", documents.ours.characterCount() - 1, 0, QStringLiteral("!"), 1},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    const long long before = documents.layout->blocks_laid_out();
    documents.edit(std::min(edit.position, documents.ours.characterCount() - 1), edit.removed, edit.inserted);
    EXPECT_LE(documents.layout->blocks_laid_out() - before, edit.at_most);
    expect_same_geometry(documents);
  }
}

TEST(RawTextLayout, AWidthLaysOutEveryBlockOnceAndTheSameWidthNone) {
  Documents documents(sample_text());
  const long long before = documents.layout->blocks_laid_out();
  documents.ours.setTextWidth(320);
  EXPECT_EQ(documents.layout->blocks_laid_out(), before);
  documents.qt.setTextWidth(200);
  documents.ours.setTextWidth(200);
  EXPECT_EQ(documents.layout->blocks_laid_out() - before, documents.ours.blockCount());
  expect_same_geometry(documents);
  documents.qt.setTextWidth(-1);
  documents.ours.setTextWidth(-1);
  expect_same_geometry(documents);
}

TEST(RawTextLayout, AFontLaysOutEveryBlockAgain) {
  Documents documents(sample_text());
  for (QTextDocument* document : {&documents.qt, &documents.ours}) {
    document->setDefaultFont(kit::FontRegistry::face_font(kit::Face::SpaceMonoRegular, 20));
  }
  expect_same_geometry(documents);
}

// What the highlighter does to a block: formats that make its line taller,
// reported as a change of formats alone.
TEST(RawTextLayout, FormatsReportedOnABlockMoveTheBlocksBelow) {
  Documents documents(sample_text());
  QTextCharFormat big;
  big.setFontPointSize(30);
  for (QTextDocument* document : {&documents.qt, &documents.ours}) {
    const QTextBlock block = document->findBlockByNumber(3);
    block.layout()->setFormats({QTextLayout::FormatRange{0, 4, big}});
    document->markContentsDirty(block.position(), block.length());
  }
  expect_same_geometry(documents);
}

// Edits that end where a block starts: that block changed in some; in the
// others Qt gave it new lines to lay out (a break taken out and put back).
TEST(RawTextLayout, EditsEndingWhereABlockStartsLayOutThatBlockToo) {
  struct Edit {
    const char* what;
    int block;       // the edit starts in this block ...
    int from_end;    // ... this many characters before its break
    int removed;
    const char* inserted;
    long long laid_out;
  };
  const std::vector<Edit> edits{
      {"a break and the next line's first character retyped as a character and a break", 2, 0, 2, "t\n", 2},
      {"a character and the break after it retyped", 2, 1, 2, "u\n", 2},
      {"a line pasted at a line's start", 3, -1, 0, "pasted\n", 2},
      {"a break typed before a line's last three characters", 2, 3, 0, "\n", 2},
      {"a line's end and the text of the line below cut, a break put back", 3, 2, -1, "\n", 2},
      {"a line's last character and the whole line below cut, a break put back", 3, 1, -2, "\n", 2},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    Documents documents(sample_text());
    const QTextBlock block = documents.ours.findBlockByNumber(edit.block);
    const int end = block.position() + block.length() - 1;
    const int position = edit.from_end < 0 ? block.position() : end - edit.from_end;
    // -1: up to the break of the block below, -2: through it.
    const QTextBlock below = block.next();
    const int removed = edit.removed >= 0 ? edit.removed
                                          : below.position() + below.length() + (edit.removed == -1 ? -1 : 0) - position;
    const long long before = documents.layout->blocks_laid_out();
    documents.edit(position, removed, QString::fromUtf8(edit.inserted));
    EXPECT_EQ(documents.layout->blocks_laid_out() - before, edit.laid_out);
    expect_same_geometry(documents);
  }
}

// A block's formats reported with its break lay out that block alone, not
// the one starting after it.
TEST(RawTextLayout, FormatsReportedOnABlockLayOutThatBlockAlone) {
  Documents documents(sample_text());
  QTextCharFormat big;
  big.setFontPointSize(30);
  for (const int number : {0, 4, documents.ours.blockCount() - 1}) {
    SCOPED_TRACE(number);
    const long long before = documents.layout->blocks_laid_out();
    for (QTextDocument* document : {&documents.qt, &documents.ours}) {
      const QTextBlock block = document->findBlockByNumber(number);
      block.layout()->setFormats({QTextLayout::FormatRange{0, 1, big}});
      document->markContentsDirty(block.position(), block.length());
    }
    EXPECT_EQ(documents.layout->blocks_laid_out() - before, 1);
    expect_same_geometry(documents);
  }
}

// A whole text put into a note of as many blocks (one line over an empty
// note) is laid out as it arrives, not taken for Qt asking again.
TEST(RawTextLayout, AWholeTextPutInIsLaidOut) {
  Documents documents{QString()};
  QString line;
  for (int i = 0; i < 200; ++i) line += QStringLiteral("words of one long line ");
  documents.qt.setPlainText(line);
  documents.ours.setPlainText(line);
  ASSERT_EQ(documents.ours.blockCount(), 1);
  EXPECT_GT(documents.ours.begin().layout()->lineCount(), 1);
  expect_same_geometry(documents);
}

// Qt marks whole ranges dirty (Qt Quick's text item does for a colour of
// its own): the blocks that kept their lines are not laid out again, the
// one whose formats changed is, once.
// A long text put in, into an empty document or over another, returns
// once its first blocks are laid out; the rest are laid out while the event
// loop runs, and then every block sits where Qt's own layout puts it. A key
// typed meanwhile far down lands and is laid out as any.
TEST(RawTextLayout, ALongTextIsLaidOutInSlicesThatReturnToTheEventLoop) {
  QString text;
  while (text.size() < 6 * RawTextLayout::kLaidAtOnce) text += sample_text() + QLatin1Char('\n');
  for (const bool over_another : {false, true}) {
    SCOPED_TRACE(over_another ? "over another text" : "into an empty document");
    Documents documents(over_another ? sample_text() : QString());
    const long long before = documents.layout->blocks_laid_out();
    documents.qt.setPlainText(text);
    documents.ours.setPlainText(text);
    EXPECT_TRUE(documents.layout->laying_out());
    EXPECT_LT(documents.layout->blocks_laid_out() - before, documents.ours.blockCount() / 2);
    documents.edit(documents.ours.characterCount() - 1, 0, QStringLiteral("typed"));
    for (int turn = 0; turn < 100000 && documents.layout->laying_out(); ++turn) QCoreApplication::processEvents();
    EXPECT_FALSE(documents.layout->laying_out());
    EXPECT_EQ(documents.qt.documentLayout()->documentSize(), documents.ours.documentLayout()->documentSize());
    for (QTextBlock a = documents.qt.begin(), b = documents.ours.begin(); a.isValid() && b.isValid();
         a = a.next(), b = b.next()) {
      ASSERT_EQ(documents.qt.documentLayout()->blockBoundingRect(a), documents.ours.documentLayout()->blockBoundingRect(b))
          << "block " << a.blockNumber();
    }
  }
}

TEST(RawTextLayout, ARangeMarkedDirtyLaysOutOnlyTheBlocksThatChanged) {
  Documents documents(sample_text());
  const long long before = documents.layout->blocks_laid_out();
  documents.ours.markContentsDirty(0, documents.ours.characterCount());
  EXPECT_EQ(documents.layout->blocks_laid_out(), before);
  QTextCharFormat big;
  big.setFontPointSize(30);
  for (QTextDocument* document : {&documents.qt, &documents.ours}) {
    document->findBlockByNumber(3).layout()->setFormats({QTextLayout::FormatRange{0, 4, big}});
    document->markContentsDirty(0, document->characterCount());
  }
  EXPECT_EQ(documents.layout->blocks_laid_out() - before, 1);
  expect_same_geometry(documents);
}

// Formats set without a report drop the block's lines: asked for, it is
// laid out again rather than read without lines.
TEST(RawTextLayout, ABlockWhoseLinesWereDroppedIsLaidOutWhenAskedFor) {
  Documents documents(sample_text());
  const QTextBlock block = documents.ours.findBlockByNumber(2);
  const QRectF before = documents.layout->blockBoundingRect(block);
  block.layout()->setFormats({});
  block.layout()->clearLayout();
  ASSERT_EQ(block.layout()->lineCount(), 0);
  EXPECT_EQ(documents.layout->blockBoundingRect(block), before);
  EXPECT_GT(block.layout()->lineCount(), 0);
}

// Qt Quick's text item hears of restyled blocks only through this slot; a
// Qt without it would leave the raw view drawing lines in their old colours.
TEST(RawTextLayout, TheRawViewsTextItemHearsOfRedrawnBlocks) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nTextEdit { textFormat: TextEdit.PlainText; text: \"a\\nb\" }", QUrl());
  std::unique_ptr<QObject> object(component.create());
  auto* item = qobject_cast<QQuickItem*>(object.get());
  ASSERT_NE(item, nullptr) << component.errorString().toStdString();
  EXPECT_GE(item->metaObject()->indexOfSlot("invalidateBlock(QTextBlock)"), 0);
  RawTextDocument raw;
  raw.set_document(qvariant_cast<QQuickTextDocument*>(item->property("textDocument")));
  auto* layout = qobject_cast<RawTextLayout*>(raw.document()->textDocument()->documentLayout());
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->block_updates_heard());
}

}  // namespace
}  // namespace mw::test::raw_text_layout
