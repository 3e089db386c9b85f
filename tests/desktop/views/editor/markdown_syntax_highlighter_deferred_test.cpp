/*
 * Checks a highlighter that puts off its restyling until asked, by comparing it with a second one
 * that restyles at once. Tests show a text, edit it through cursors, check that no pass ran and
 * which formats the lines still carry, then call highlight() and expect one pass whose result
 * equals the immediate highlighter's on the same text. A counter fed by the highlighted signal
 * tells how many passes ran, and show() sets it back to zero. Other tests cover undo, a change of
 * theme, turning deferral off, a pass asked for during an edit, and the first pass of a loaded
 * document.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <string>
#include <vector>

#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"
#include "desktop/views/kit/typography.hpp"

namespace mw::test::deferred_highlighting {
namespace {

using views::editor::MarkdownSyntaxHighlighter;

QString as_qt(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// What a block shows: its format ranges as laid.
using Shown = std::vector<QList<QTextLayout::FormatRange>>;

// A syntax highlighter lays its formats on each block's layout, not in the document's own
// character formats, so they have to be read here; a cursor's charFormat() would not show them.
Shown shown_by(const QTextDocument& document) {
  Shown shown;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    shown.push_back(block.layout()->formats());
  }
  return shown;
}

// The range laid over character `offset` of a block, or none.
const QTextLayout::FormatRange* range_over(const QList<QTextLayout::FormatRange>& ranges, int offset) {
  // The end is exclusive: a range that starts at 4 with length 8 covers offsets 4 to 11, and 12 is
  // outside it.
  for (const QTextLayout::FormatRange& range : ranges) {
    if (offset >= range.start && offset < range.start + range.length) return &range;
  }
  return nullptr;
}

// `position` counts from the start of the document, while ranges count from the start of their
// block. A character under no range gives an empty format, which is not bold, so weights can be
// compared for plain text too.
QTextCharFormat format_over(const QTextDocument& document, int position) {
  const QTextBlock block = document.findBlock(position);
  const QTextLayout::FormatRange* range = range_over(block.layout()->formats(), position - block.position());
  return range != nullptr ? range->format : QTextCharFormat();
}

class DeferredHighlighting : public testing::Test {
 protected:
  DeferredHighlighting() {
    // Both documents get the same font, so that a difference in what they show can come only from
    // the highlighters.
    for (QTextDocument* document : {&document_, &reference_}) {
      document->setDefaultFont(kit::font_for(kit::TextStyle::codeUIFont));
    }
    // The reference highlighter is never told to defer; that is what makes it the measure for the
    // other.
    highlighter_.set_deferred(true);
    highlighter_.attach(&document_);
    reference_highlighter_.attach(&reference_);
    QObject::connect(&highlighter_, &MarkdownSyntaxHighlighter::highlighted, [this] { ++passes_; });
  }

  // `text` shown and highlighted, passes counted from here.
  void show(std::u16string_view text) {
    document_.setPlainText(as_qt(text));
    highlighter_.highlight();
    // Setting up the text may itself run a pass, which must not count in the test.
    passes_ = 0;
  }

  // The same text under a highlighter that restyles on every change.
  [[nodiscard]] Shown shown_immediately() {
    // The whole text is set anew, so the expected formats depend on the text alone and not on the
    // edits that led to it. Passes of the reference are not counted in passes_.
    reference_.setPlainText(document_.toPlainText());
    return shown_by(reference_);
  }

  void insert(int position, const QString& text) {
    QTextCursor cursor(&document_);
    cursor.setPosition(position);
    cursor.insertText(text);
  }

  // Finds the first occurrence in the text as it is now, so it has to be called again after an
  // edit that moves the needle. The index serves as a document position because a line break takes
  // one character in both. A missing needle fails the test but still returns -1.
  [[nodiscard]] int position_of(const QString& needle) const {
    const auto found = static_cast<int>(document_.toPlainText().indexOf(needle));
    EXPECT_GE(found, 0) << needle.toStdString();
    return found;
  }

  [[nodiscard]] const kit::ThemeColorSet& colors() const { return theme_.colors(); }

  // Stands before the highlighters because they are built from it; members are destroyed in
  // reverse order, so it also outlives them.
  kit::ThemeManager theme_;
  QTextDocument document_;
  MarkdownSyntaxHighlighter highlighter_{theme_};
  QTextDocument reference_;
  MarkdownSyntaxHighlighter reference_highlighter_{theme_};
  int passes_ = 0;
};

TEST_F(DeferredHighlighting, TypingRunsNoPassUntilHighlightThenOneThatMatchesAnImmediateHighlighter) {
  show(u"# Title\nsome words here\n- item");
  const Shown before = shown_by(document_);

  // Ten keys, each its own edit, in the middle of line 1.
  const int at = position_of(QStringLiteral("words"));
  const QString typed = QStringLiteral("**bold** x");
  // "words" starts at 13, so the keys go in at 13 to 22, each after the one before, and push
  // "words" to the right.
  for (int i = 0; i < typed.size(); ++i) insert(at + i, typed.mid(i, 1));

  EXPECT_EQ(passes_, 0);
  EXPECT_EQ(document_.toPlainText(), QStringLiteral("# Title\nsome **bold** xwords here\n- item"));
  // Only the edited line moved: the others show what they showed.
  const Shown typing = shown_by(document_);
  EXPECT_EQ(typing[0], before[0]);
  EXPECT_EQ(typing[2], before[2]);
  // The word already stands between its asterisks, but only a pass reads the markup, so it is not
  // bold yet.
  EXPECT_NE(format_over(document_, position_of(QStringLiteral("bold"))).fontWeight(), QFont::Bold);

  highlighter_.highlight();

  EXPECT_EQ(passes_, 1);
  EXPECT_EQ(shown_by(document_), shown_immediately());
  EXPECT_EQ(format_over(document_, position_of(QStringLiteral("bold"))).fontWeight(), QFont::Bold);

  // Up to date: another call does nothing.
  highlighter_.highlight();
  EXPECT_EQ(passes_, 1);
}

// Every character an edit keeps keeps its format; typed ones join a range
// only when typed strictly inside it.
TEST_F(DeferredHighlighting, AnEditCarriesTheLinesFormatsWithItsCharacters) {
  struct Case {
    const char* name;
    const char16_t* note;
    const char16_t* anchor;  // the edit starts at its first character
    int offset;              // ... plus this
    int removed;
    const char16_t* added;
  };
  const Case cases[] = {
      {"typed before a bold word", u"say **bold** and *it*", u"**bold", 0, 0, u"abc"},
      {"typed at the line's start", u"**bold** word", u"**bold", 0, 0, u"xy"},
      {"typed inside a bold word", u"say **bold** and", u"ld**", 0, 0, u"xx"},
      {"typed right after a bold word", u"say **bold** and", u" and", 0, 0, u"z"},
      {"removed inside a bold word", u"say **bolder** and", u"lde", 0, 2, u""},
      {"the end of a bold word retyped", u"say **bold** and", u"ld**", 0, 2, u"LL"},
      {"the start of a bold word retyped", u"say **bold** and", u"bold", 0, 2, u"X"},
      {"removed across the start of a word", u"say **bold** and `code`", u"y **", 0, 4, u""},
      {"replaced across two words", u"**bold** and *it* end", u"d**", 0, 8, u"Q"},
      {"everything removed", u"**bold**", u"**bold", 0, 8, u""},
      {"a surrogate pair typed", u"a `code` b", u"`code", 0, 0, u"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lines above and below have styles of their own, so a change that leaks out of the edited
    // line would be seen.
    show(std::u16string(u"# Head\n") + c.note + u"\n> quote");
    const Shown before = shown_by(document_);
    const QTextBlock line = document_.findBlockByNumber(1);
    // Kept from before the edit: the loop below works out from these ranges what each character
    // must show now.
    const QList<QTextLayout::FormatRange> old = line.layout()->formats();
    // Made relative to the line, as the ranges are. For "ld**" in "say **bold** and" this gives 8.
    const int at = position_of(as_qt(c.anchor)) + c.offset - line.position();
    const QString added = as_qt(c.added);

    QTextCursor cursor(&document_);
    cursor.setPosition(line.position() + at);
    // The selection covers the removed characters, and insertText() replaces it; with an empty
    // `added` it just deletes them.
    cursor.setPosition(line.position() + at + c.removed, QTextCursor::KeepAnchor);
    cursor.insertText(added);

    EXPECT_EQ(passes_, 0);
    const QList<QTextLayout::FormatRange> now = document_.findBlockByNumber(1).layout()->formats();
    // A block's length counts its separator, hence the one less. When the whole line was removed
    // this is 0, the loop does not run, and just the other lines and the pass are checked.
    const int length = document_.findBlockByNumber(1).length() - 1;
    for (int offset = 0; offset < length; ++offset) {
      SCOPED_TRACE(testing::Message() << "offset " << offset);
      const QTextLayout::FormatRange* shown = range_over(now, offset);
      const QTextLayout::FormatRange* expected = nullptr;
      if (offset < at) {
        expected = range_over(old, offset);
      } else if (offset >= at + added.size()) {
        // Maps a character after the edit back to its old offset. With "ld" removed at 8 from "say
        // **bolder** and", offset 8 now holds "e", which was at 8 - 0 + 2 = 10.
        expected = range_over(old, offset - static_cast<int>(added.size()) + c.removed);
      } else {
        // Typed characters take a format only if the kept characters on both sides lay in the very
        // same old range. The pointers are compared, not the formats, so two neighbouring ranges
        // do not count as one. At the start of a line there is no left side, and the text stays
        // plain.
        const QTextLayout::FormatRange* left = at > 0 ? range_over(old, at - 1) : nullptr;
        const QTextLayout::FormatRange* right = range_over(old, at + c.removed);
        if (left != nullptr && left == right) expected = left;
      }
      // Stops here when just one of the two is there, so that `expected` can be read below
      // whenever `shown` is set.
      ASSERT_EQ(shown != nullptr, expected != nullptr);
      if (shown != nullptr) {
        EXPECT_EQ(shown->format, expected->format);
      }
    }
    // The other lines are untouched.
    const Shown after = shown_by(document_);
    EXPECT_EQ(after.front(), before.front());
    EXPECT_EQ(after.back(), before.back());

    highlighter_.highlight();
    EXPECT_EQ(passes_, 1);
    EXPECT_EQ(shown_by(document_), shown_immediately());
  }
}

TEST_F(DeferredHighlighting, NewLinesShowPlainUntilThePass) {
  show(u"# Title\n**bold** words");
  const QList<QTextLayout::FormatRange> heading = shown_by(document_)[0];

  // A line break after "# Ti", then lines pasted after "**bold**".
  insert(position_of(QStringLiteral("tle")), QStringLiteral("\n"));
  // The pasted text ends in a space and goes in before the one already there, which is why the
  // last line has two spaces before "words".
  insert(position_of(QStringLiteral(" words")), QStringLiteral("\n- a\n- b "));

  EXPECT_EQ(document_.toPlainText(), QStringLiteral("# Ti\ntle\n**bold**\n- a\n- b  words"));
  const Shown shown = shown_by(document_);
  ASSERT_EQ(shown.size(), 5U);
  // The lines that were there keep their formats on the characters left.
  ASSERT_FALSE(shown[0].isEmpty());
  // Ranges compare by start and length as well as format, so the heading's first range must have
  // come through the split uncut.
  EXPECT_EQ(shown[0].front(), heading.front());
  EXPECT_EQ(format_over(document_, position_of(QStringLiteral("bold"))).fontWeight(), QFont::Bold);
  for (const std::size_t line : {1U, 3U, 4U}) EXPECT_TRUE(shown[line].isEmpty()) << line;
  EXPECT_EQ(passes_, 0);

  highlighter_.highlight();

  EXPECT_EQ(passes_, 1);
  EXPECT_EQ(shown_by(document_), shown_immediately());
}

TEST_F(DeferredHighlighting, AFenceOpenedAtTheTopRestylesTheRestOnlyAtThePass) {
  show(u"a\n\nb **c**\n\nd");
  // The fence is never closed, so the pass takes all lines below it as code, although the edit
  // touched only the top.
  insert(0, QStringLiteral("```\n"));

  EXPECT_EQ(format_over(document_, position_of(QStringLiteral("c**"))).fontWeight(), QFont::Bold);
  EXPECT_EQ(passes_, 0);

  highlighter_.highlight();

  EXPECT_EQ(format_over(document_, position_of(QStringLiteral("c**"))).foreground().color(), colors().md_code);
  EXPECT_NE(format_over(document_, position_of(QStringLiteral("c**"))).fontWeight(), QFont::Bold);
  EXPECT_EQ(format_over(document_, position_of(QStringLiteral("d"))).foreground().color(), colors().md_code);
  EXPECT_EQ(shown_by(document_), shown_immediately());
  EXPECT_EQ(passes_, 1);
}

TEST_F(DeferredHighlighting, AWholeNewTextShowsPlainThenTheEnginesStylesAtThePass) {
  show(u"**old** text");
  document_.setPlainText(QStringLiteral("# Title\n```\ncode\n```\n| a |\n|---|"));

  // Setting the text replaces every block, so no character is left to carry an old format.
  for (const QList<QTextLayout::FormatRange>& line : shown_by(document_)) EXPECT_TRUE(line.isEmpty());

  highlighter_.highlight();

  EXPECT_EQ(passes_, 1);
  EXPECT_EQ(shown_by(document_), shown_immediately());
}

TEST_F(DeferredHighlighting, ThePassAndTheCarriedFormatsLeaveTextUndoAndCursorsAlone) {
  // The same edits on a document no highlighter touches.
  QTextDocument bare;
  show(u"word");
  bare.setPlainText(QStringLiteral("word"));
  QTextCursor held(&document_);
  // The selection lies inside "word" and the edits go in at the end, so neither of its ends may
  // move.
  held.setPosition(1);
  held.setPosition(3, QTextCursor::KeepAnchor);
  const auto edit = [](QTextDocument& document, const QString& text) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
  };
  for (const QString& text : {QStringLiteral("\n# Title"), QStringLiteral(" **x**")}) {
    edit(document_, text);
    edit(bare, text);
    highlighter_.highlight();
    ASSERT_EQ(document_.toPlainText(), bare.toPlainText());
    // An equal count shows that a pass adds no undo step of its own, which would make the user
    // undo styling.
    ASSERT_EQ(document_.availableUndoSteps(), bare.availableUndoSteps());
    EXPECT_EQ(held.anchor(), 1);
    EXPECT_EQ(held.position(), 3);
  }
  EXPECT_EQ(passes_, 2);

  // The bare document decides how many undos are made; the final check for "word" then shows that
  // the highlighted one needed no more.
  while (bare.isUndoAvailable()) {
    bare.undo();
    document_.undo();
    EXPECT_EQ(document_.toPlainText(), bare.toPlainText());
    EXPECT_EQ(document_.availableRedoSteps(), bare.availableRedoSteps());
    highlighter_.highlight();
    EXPECT_EQ(shown_by(document_), shown_immediately());
  }
  EXPECT_EQ(document_.toPlainText(), QStringLiteral("word"));
  // Two passes for the edits and one for each of the two undos.
  EXPECT_EQ(passes_, 4);
}

TEST_F(DeferredHighlighting, TurningItOffBringsTheFormatsUpToDateAndEachEditThenPassesAtOnce) {
  show(u"text");
  insert(0, QStringLiteral("# "));
  EXPECT_EQ(passes_, 0);

  highlighter_.set_deferred(false);

  // No events are processed in between, so the pass that was due ran inside set_deferred().
  EXPECT_EQ(passes_, 1);
  EXPECT_EQ(shown_by(document_), shown_immediately());

  // characterCount() includes the final paragraph separator: it is 7 for "# text", so the insert
  // goes to 6, the end of the text.
  insert(document_.characterCount() - 1, QStringLiteral(" **b**"));
  EXPECT_EQ(passes_, 2);
  EXPECT_EQ(shown_by(document_), shown_immediately());
  // Nothing left to do.
  highlighter_.highlight();
  EXPECT_EQ(passes_, 2);
}

TEST_F(DeferredHighlighting, AChangeOfThemeWhileTypingRestylesEverythingAtOnce) {
  show(u"# Title\nbody");
  insert(document_.characterCount() - 1, QStringLiteral(" **b**"));

  theme_.set_current_theme_id(kit::ThemeId::forest);

  // One pass answers both the new theme and the edit still waiting, so the later highlight() finds
  // nothing to do.
  EXPECT_EQ(passes_, 1);
  EXPECT_EQ(shown_by(document_), shown_immediately());
  // Position 2 is the "T" of the heading. The colour is taken from the theme by its id, not from
  // theme_, so that formats left from the old theme would fail.
  EXPECT_EQ(format_over(document_, 2).foreground().color(),
            kit::ThemeColorSet::for_theme(kit::ThemeId::forest).md_heading);
  highlighter_.highlight();
  EXPECT_EQ(passes_, 1);
}

TEST_F(DeferredHighlighting, APassAskedForWhileAnEditIsReportedRunsOnceTheEditIsAnswered) {
  show(u"text");
  // Connected after show(), so only the insert below sets it off. The request comes while the
  // document is still reporting the change, and the one pass must be done when insert() returns.
  QObject::connect(&document_, &QTextDocument::contentsChange, &highlighter_, [this] { highlighter_.highlight(); });

  insert(0, QStringLiteral("# "));

  EXPECT_EQ(passes_, 1);
  EXPECT_EQ(shown_by(document_), shown_immediately());
}

TEST(DeferredHighlightingOfALoadedDocument, TheFirstPassComesWithoutBeingAskedAndIsAnnounced) {
  kit::ThemeManager theme;
  // The text is there before a highlighter is attached, unlike in the fixture, which attaches to
  // empty documents; so this test builds its own objects.
  QTextDocument document(QStringLiteral("# Title\n**bold**"));
  QTextDocument reference(document.toPlainText());
  MarkdownSyntaxHighlighter highlighter(theme);
  MarkdownSyntaxHighlighter reference_highlighter(theme);
  int passes = 0;
  // Connected before attach(), so that a pass announced during it would be counted too.
  QObject::connect(&highlighter, &MarkdownSyntaxHighlighter::highlighted, [&passes] { ++passes; });
  highlighter.set_deferred(true);

  highlighter.attach(&document);
  reference_highlighter.attach(&reference);
  // Qt's own pass, then what it posted.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();

  EXPECT_EQ(passes, 1);
  // Both documents went through the same events, so the deferred first pass must end where the
  // immediate one does.
  EXPECT_EQ(shown_by(document), shown_by(reference));
  EXPECT_EQ(format_over(document, 2).fontWeight(), QFont::Bold);
  highlighter.highlight();
  EXPECT_EQ(passes, 1);
}

}  // namespace
}  // namespace mw::test::deferred_highlighting
