#include <gtest/gtest.h>

#include <QSignalSpy>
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
#include "desktop/views/editor/raw_text_pieces.hpp"
#include "desktop/views/kit/typography.hpp"
#include "tests/desktop/views/editor/expected_line_formats.hpp"

namespace mw::test::raw_text_pieces {
namespace {

using views::editor::MarkdownSyntaxHighlighter;
using views::editor::RawTextDocument;
using views::editor::TextFaces;
using views::editor::raw_text_pieces::continues_line;
using views::editor::raw_text_pieces::kLongLine;
using views::editor::raw_text_pieces::kPieceLength;

// `unit` repeated to at least `length` UTF-16 units.
QString repeated(const QString& unit, int length) {
  QString text;
  while (text.size() < length) text += unit;
  return text;
}

const QString kWords = QStringLiteral("words of a line, **bold** and `code` ");

// The note's text as the raw view holds it, every edit it reports played
// onto a copy of the note.
struct Held {
  explicit Held(const QString& note) : replayed(note) {
    raw.watch(&document);
    document.setPlainText(raw.document_text(note));
    QObject::connect(&raw, &RawTextDocument::edited, [this](int position, int removed, const QString& inserted) {
      replayed.replace(position, removed, inserted);
    });
  }

  // The view's positions where a piece starts, read off the blocks' marks.
  [[nodiscard]] std::vector<int> marked_starts() const {
    std::vector<int> starts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      if (continues_line(block)) starts.push_back(block.position());
    }
    return starts;
  }

  // The text, the edits reported and the marks all agree.
  void expect_note(const QString& note, const std::string& where) const {
    ASSERT_EQ(raw.text(), note) << where;
    ASSERT_EQ(replayed, note) << where;
    ASSERT_EQ(RawTextDocument::text_between(document, 0, document.characterCount() - 1, !raw.grouped()), note) << where;
    ASSERT_EQ(raw.piece_starts(), marked_starts()) << where;
  }

  RawTextDocument raw;
  QTextDocument document;
  QString replayed;
};

struct LongLine {
  const char* name;
  QString note;
};

class RawTextPieces : public testing::TestWithParam<LongLine> {};

// A line past the bound is held in pieces a few thousand characters long,
// each break after a space where there is one and never inside a
// character's UTF-16 pair; whatever reads it gets the note back, across
// every break.
TEST_P(RawTextPieces, ALongLineIsHeldInPiecesAndReadsBackAsTheNote) {
  const QString& note = GetParam().note;
  Held held(note);
  held.expect_note(note, "opened");
  const std::vector<int> starts = held.raw.piece_starts();
  ASSERT_GE(starts.size(), static_cast<std::size_t>(kLongLine / kPieceLength));
  for (QTextBlock block = held.document.begin(); block.isValid(); block = block.next()) {
    EXPECT_LE(block.length() - 1, kPieceLength) << block.blockNumber();
    if (!continues_line(block)) continue;
    EXPECT_FALSE(block.text().front().isLowSurrogate()) << block.blockNumber();
  }
  const int length = static_cast<int>(note.size());
  for (const int start : starts) {
    const int at = held.raw.note_position(start);
    // Both sides of a break are the same place of the note.
    EXPECT_EQ(held.raw.note_position(start - 1), at);
    EXPECT_EQ(held.raw.view_position(at), start);
    for (const int span : {1, 2, 9000}) {
      const int from = std::max(0, at - span);
      const int to = std::min(length, at + span);
      ASSERT_EQ(RawTextDocument::text_between(held.document, held.raw.view_position(from), held.raw.view_position(to),
                                              !held.raw.grouped()),
                note.mid(from, to - from))
          << from << ".." << to;
    }
  }
  for (int at = 0; at <= length; at += 997) ASSERT_EQ(held.raw.note_position(held.raw.view_position(at)), at) << at;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RawTextPieces,
    testing::Values(LongLine{"Words", repeated(kWords, 300 * 1024)},
                    LongLine{"NoSpace", repeated(QStringLiteral("x"), 300 * 1024)},
                    LongLine{"Pairs", repeated(QStringLiteral("\U0001F600a\U0001F600"), 300 * 1024)},
                    LongLine{"AmongOtherLines", QStringLiteral("# Title\nshort\n") + repeated(kWords, 200 * 1024) +
                                                    QStringLiteral("\n- item\n") + repeated(kWords, 150 * 1024) +
                                                    QStringLiteral("\nlast")},
                    LongLine{"Ungrouped", QStringLiteral("one\u2028two\n") + repeated(kWords, 200 * 1024)}),
    [](const testing::TestParamInfo<LongLine>& info) { return std::string(info.param.name); });

QString note_with_a_long_line() {
  return QStringLiteral("# Title\nabove\n") + repeated(kWords, 200 * 1024) + QStringLiteral("\nbelow\nlast");
}

// The caret on either side of each break: a character typed there, as the
// text item types it, is the note's character at that place.
TEST(RawTextPiecesEdits, TypingOnEitherSideOfEachBreakIsTheNotesEdit) {
  QString note = note_with_a_long_line();
  Held held(note);
  QSignalSpy edits(&held.raw, &RawTextDocument::edited);
  const std::vector<int> starts = held.raw.piece_starts();
  ASSERT_GE(starts.size(), 20U);
  // From the last, so the earlier breaks stay where they were.
  for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
    for (const int side : {0, -1}) {
      const int at = held.raw.note_position(*start);
      QTextCursor cursor(&held.document);
      cursor.setPosition(*start + side);
      cursor.insertText(side == 0 ? QStringLiteral("x") : QStringLiteral("y"));
      note.insert(at, side == 0 ? QStringLiteral("x") : QStringLiteral("y"));
      ASSERT_EQ(edits.last().at(0).toInt(), at);
      ASSERT_EQ(edits.last().at(1).toInt(), 0);
    }
  }
  held.expect_note(note, "typed at every break");
}

// A paste over a selection across a break is one edit of the note, and
// the edit that undoes it (the screen's history gives the text back
// through the same view) brings the note back byte for byte.
TEST(RawTextPiecesEdits, APasteAcrossABreakAndItsUndoRoundTrip) {
  const QString note = note_with_a_long_line();
  Held held(note);
  QSignalSpy edits(&held.raw, &RawTextDocument::edited);
  const int start = held.raw.piece_starts().at(5);
  const int from = held.raw.note_position(start) - 3;
  const int to = held.raw.note_position(start) + 4;
  const QString pasted = QStringLiteral("pasted\nlines\n");
  held.raw.replace(held.raw.view_position(from), held.raw.view_position(to), pasted);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(0).toInt(), from);
  EXPECT_EQ(edits.at(0).at(1).toInt(), to - from);
  EXPECT_EQ(edits.at(0).at(2).toString(), pasted);
  QString after = note;
  after.replace(from, to - from, pasted);
  held.expect_note(after, "pasted");

  const QString taken = note.mid(from, to - from);
  held.raw.replace(held.raw.view_position(from), held.raw.view_position(from + static_cast<int>(pasted.size())), taken);
  held.expect_note(note, "undone");
  // Undone again as the screen does after a longer history: the whole text
  // given back.
  held.document.setPlainText(held.raw.document_text(after));
  held.replayed = after;
  held.expect_note(after, "redone whole");
  held.document.setPlainText(held.raw.document_text(note));
  held.replayed = note;
  held.expect_note(note, "undone whole");
}

// The break between two pieces is no character: taken out alone (nothing
// in the view steps onto it, but a program might), the note is the same
// and no edit is told.
TEST(RawTextPiecesEdits, ABreakTakenOutAloneChangesNoCharacter) {
  const QString note = note_with_a_long_line();
  Held held(note);
  QSignalSpy edits(&held.raw, &RawTextDocument::edited);
  const int start = held.raw.piece_starts().at(3);
  QTextCursor cursor(&held.document);
  cursor.setPosition(start);
  cursor.deletePreviousChar();
  EXPECT_EQ(edits.count(), 0);
  held.expect_note(note, "break taken out");
}

// Random edits as the text item and the screen make them, over pieces and
// their breaks: after each, the view reads as the note the same edits made,
// and what it reported made the same note.
TEST(RawTextPiecesEdits, RandomEditsKeepTheViewAndTheNoteInStep) {
  std::mt19937 random(247);
  QString note = note_with_a_long_line();
  Held held(note);
  for (int step = 0; step < 300; ++step) {
    const int length = held.document.characterCount() - 1;
    std::vector<int> starts = held.raw.piece_starts();
    // Half the edits at or next to a break.
    int at = std::uniform_int_distribution<int>(0, length)(random);
    if (!starts.empty() && step % 2 == 0) {
      at = starts[std::uniform_int_distribution<std::size_t>(0, starts.size() - 1)(random)] +
           std::uniform_int_distribution<int>(-2, 1)(random);
    }
    at = std::clamp(at, 0, length);
    // A long line pasted now and then.
    const int kind = step % 40 == 39 ? 4 : std::uniform_int_distribution<int>(0, 5)(random) % 5;
    const int end = kind == 0 ? at : std::min(length, at + std::uniform_int_distribution<int>(0, 12)(random));
    const int note_from = held.raw.note_position(at);
    const int note_to = held.raw.note_position(end);
    QTextCursor cursor(&held.document);
    cursor.setPosition(at);
    QString inserted;
    switch (kind) {
      case 0:
        inserted = QStringLiteral("k");
        cursor.insertText(inserted);
        break;
      case 1:
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
      case 2:
        inserted = QStringLiteral("\n");
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
        break;
      case 3:
        inserted = step % 2 == 0 ? QStringLiteral("two\nlines") : QStringLiteral("\U0001F600");
        held.raw.replace(at, end, inserted);
        break;
      default:
        // A long line pasted goes in in pieces at once.
        inserted = QStringLiteral("\n") + repeated(kWords, kLongLine + 12 * kPieceLength) + QStringLiteral("\n");
        held.raw.replace(at, end, inserted);
        ASSERT_GT(held.raw.piece_starts().size(), starts.size() + 10);
        break;
    }
    note.replace(note_from, note_to - note_from, inserted);
    held.expect_note(note, "step " + std::to_string(step));
    // Parting, once the edit is over, changes no character.
    if (step % 25 == 0) QCoreApplication::processEvents();
    held.expect_note(note, "parted after step " + std::to_string(step));
  }
}

// However a line grows long (pasted, typed, joined with the next by a
// deleted line feed), once the edit is over it is held in pieces, each
// block no longer than twice a piece, the note unchanged.
TEST(RawTextPiecesEdits, ALineGrownLongIsPutInPiecesOnceTheEditIsOver) {
  const QString half = repeated(kWords, kLongLine / 2 + 100);
  QString note = QStringLiteral("a\n") + half + QStringLiteral("\n") + half + QStringLiteral("\nz");
  Held held(note);
  ASSERT_TRUE(held.raw.piece_starts().empty());
  QSignalSpy regrouped(&held.raw, &RawTextDocument::regrouped);
  // Joined: the line feed between the halves deleted.
  const int feed = static_cast<int>(note.indexOf(QLatin1Char('\n'), 2));
  QTextCursor cursor(&held.document);
  cursor.setPosition(feed + 1);
  cursor.deletePreviousChar();
  note.remove(feed, 1);
  ASSERT_TRUE(regrouped.wait(5000));
  held.expect_note(note, "joined");
  EXPECT_FALSE(held.raw.piece_starts().empty());
  // Typed into one piece until it is far past its length.
  const int into = held.raw.piece_starts().back() + 10;
  const int note_at = held.raw.note_position(into);
  cursor.setPosition(into);
  const QString typed = repeated(QStringLiteral("t"), 2000);
  for (int burst = 0; burst < 9; ++burst) cursor.insertText(typed);
  note.insert(note_at, repeated(typed, 9 * 2000));
  ASSERT_TRUE(regrouped.wait(5000));
  held.expect_note(note, "typed");
  for (QTextBlock block = held.document.begin(); block.isValid(); block = block.next()) {
    EXPECT_LE(block.length() - 1, 2 * kPieceLength) << block.blockNumber();
  }
  // Lines put in after its last piece, grouped into that block, get blocks
  // of their own again.
  const QTextBlock last_piece = held.document.lastBlock().previous();
  ASSERT_TRUE(continues_line(last_piece));
  const int end_of_line = last_piece.position() + last_piece.length() - 1;
  const int note_end = held.raw.note_position(end_of_line);
  held.raw.replace(end_of_line, end_of_line, QStringLiteral("\nx\ny"));
  note.insert(note_end, QStringLiteral("\nx\ny"));
  held.expect_note(note, "lines after it");
  ASSERT_TRUE(regrouped.wait(5000));
  held.expect_note(note, "lines after it parted");
  for (QTextBlock block = held.document.begin(); block.isValid(); block = block.next()) {
    if (continues_line(block) || continues_line(block.next())) {
      EXPECT_FALSE(block.text().contains(QChar::LineSeparator)) << block.blockNumber();
    }
  }
  // The line feed after it deleted: the next line goes on the long one.
  const QTextBlock after = held.document.findBlock(end_of_line).next();
  cursor.setPosition(after.position());
  cursor.deletePreviousChar();
  note.remove(note_end, 1);
  held.expect_note(note, "next line joined");
}

// Notes of one line, of lines of 16 Ki, 64 Ki, 127 Ki and 129 Ki
// characters, and of short lines, at 1 and 4 MB: no block is much longer
// than a piece once opened, nor after the edits a user makes (a key in a
// line, a line broken and joined, a long line pasted), and the note reads
// back byte for byte after each.
struct Shape {
  const char* name;
  int line_length;  // 0: the whole note one line
  int megabytes;
};

class RawTextBlockBound : public testing::TestWithParam<Shape> {};

QString note_of(const Shape& shape) {
  const int size = shape.megabytes * 1024 * 1024;
  if (shape.line_length == 0) return repeated(kWords, size);
  const QString line = repeated(kWords, shape.line_length).left(shape.line_length);
  QString note;
  note.reserve(size + shape.line_length);
  while (note.size() < size) note += line + QLatin1Char('\n');
  return note;
}

void expect_blocks_bounded(const QTextDocument& document, const std::string& where) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    ASSERT_LE(block.length() - 1, 2 * kPieceLength) << where << ", block " << block.blockNumber();
  }
}

TEST_P(RawTextBlockBound, NoBlockOutgrowsAPieceAndTheNoteReadsBack) {
  QString note = note_of(GetParam());
  Held held(note);
  held.expect_note(note, "opened");
  expect_blocks_bounded(held.document, "opened");
  const auto settle = [&](const std::string& where) {
    QCoreApplication::processEvents();
    held.expect_note(note, where);
    expect_blocks_bounded(held.document, where);
  };
  QTextCursor cursor(&held.document);
  // A key in the middle of the note.
  const int middle = held.raw.view_position(static_cast<int>(note.size() / 2));
  cursor.setPosition(middle);
  cursor.insertText(QStringLiteral("k"));
  note.insert(held.raw.note_position(middle), QLatin1Char('k'));
  settle("a key");
  // The line broken there, and joined again.
  cursor.setPosition(middle);
  cursor.insertText(QStringLiteral("\n"));
  note.insert(held.raw.note_position(middle), QLatin1Char('\n'));
  settle("a line broken");
  const int joined_at = held.raw.note_position(middle);
  cursor.setPosition(held.raw.view_position(joined_at + 1));
  cursor.deletePreviousChar();
  note.remove(joined_at, 1);
  settle("a line joined");
  // A line feed near the start taken out: two lines one.
  const int feed = static_cast<int>(note.indexOf(QLatin1Char('\n'), 100));
  if (feed >= 0) {
    cursor.setPosition(held.raw.view_position(feed + 1));
    cursor.deletePreviousChar();
    note.remove(feed, 1);
    settle("two lines joined");
  }
  // A line of 127 Ki pasted near the end.
  const QString pasted = QStringLiteral("\n") + repeated(kWords, 127 * 1024).left(127 * 1024) + QStringLiteral("\n");
  const int at = static_cast<int>(note.size()) - 10;
  held.raw.replace(held.raw.view_position(at), held.raw.view_position(at), pasted);
  note.insert(at, pasted);
  settle("a long line pasted");
}

INSTANTIATE_TEST_SUITE_P(
    Notes, RawTextBlockBound,
    testing::Values(Shape{"OneLine1MB", 0, 1}, Shape{"OneLine4MB", 0, 4}, Shape{"Lines16Ki1MB", 16 * 1024, 1},
                    Shape{"Lines16Ki4MB", 16 * 1024, 4}, Shape{"Lines64Ki1MB", 64 * 1024, 1},
                    Shape{"Lines64Ki4MB", 64 * 1024, 4}, Shape{"Lines127Ki1MB", 127 * 1024, 1},
                    Shape{"Lines127Ki4MB", 127 * 1024, 4}, Shape{"Lines129Ki1MB", 129 * 1024, 1},
                    Shape{"Lines129Ki4MB", 129 * 1024, 4}, Shape{"ShortLines1MB", 80, 1},
                    Shape{"ShortLines4MB", 80, 4}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// The lines around a long one are styled as the whole note's pass styles
// them, the state the long line leaves (here an open fence) reaching them
// through every piece; the long line itself is drawn plain.
TEST(RawTextPiecesHighlighting, TheLinesAroundALongLineAreStyledAsTheWholePassStylesThem) {
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred);
    kit::ThemeManager theme;
    QTextDocument document;
    document.setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
    RawTextDocument raw;
    raw.watch(&document);
    MarkdownSyntaxHighlighter highlighter(theme);
    highlighter.set_deferred(deferred);
    highlighter.set_lines_grouped(true);
    highlighter.attach(&document);
    const QString fence = QStringLiteral("```") + repeated(QStringLiteral("x"), kLongLine + 10);
    const QString note = QStringLiteral("# Title\n**bold** above\n") + fence +
                         QStringLiteral("\ncode **not bold**\n```\n**bold** below\n") +
                         repeated(kWords, kLongLine + 10) + QStringLiteral("\n# after");
    document.setPlainText(raw.document_text(note));
    highlighter.highlight();
    highlighter.finish_restyle();
    ASSERT_FALSE(raw.piece_starts().empty());
    const markdown::MarkdownHighlight whole = markdown::highlight_markdown(note.toStdU16String());
    const TextFaces faces = TextFaces::from_base(highlighter.font());
    std::size_t line = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      if (continues_line(block.next()) || continues_line(block)) {
        EXPECT_TRUE(block.layout()->formats().isEmpty()) << block.blockNumber();
        if (!continues_line(block.next())) ++line;
        continue;
      }
      // Each other block holds whole lines, as grouped.
      const QString text = block.text();
      int start = 0;
      while (true) {
        int end = static_cast<int>(text.indexOf(QChar::LineSeparator, start));
        const bool last = end < 0;
        if (last) end = static_cast<int>(text.size());
        QList<QTextLayout::FormatRange> shown;
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
          if (range.start >= start && range.start < end) {
            shown.append(QTextLayout::FormatRange{range.start - start, range.length, range.format});
          }
        }
        EXPECT_EQ(shown, expected_line_formats(whole, line, faces, theme.colors()))
            << "line " << line << ": " << text.mid(start, end - start).toStdString();
        ++line;
        if (last) break;
        start = end + 1;
      }
    }
    EXPECT_EQ(line, whole.lines.size());
  }
}

}  // namespace
}  // namespace mw::test::raw_text_pieces
