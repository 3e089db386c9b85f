/*
 * Drives the model behind the rendered editor the way a view would, with no view present. A test
 * sets a note's text, reports row edits, key actions, focus and selections by row position, then
 * reads back the text, the focus, the caret and the roles of the block list. Two coordinate
 * systems meet throughout: a row and an offset in its displayed text on the view's side, a line
 * and a UTF-16 offset in the whole note, markers included, on the other. State carries over from
 * one call to the next, so the order of the calls within a test is part of what it checks. Work
 * the model may have queued is run by the settle helper; tests that skip it check what holds
 * before any event is handled.
 */
#include "desktop/views/editor/rendered/rendered_editor_model.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/markdown/document_parser.hpp"
#include "desktop/views/editor/rendered/block_list_model.hpp"

namespace mw::test {
namespace {

using views::editor::rendered::BlockKind;
using views::editor::rendered::BlockListModel;
using views::editor::rendered::BlockRow;
using views::editor::rendered::RenderedEditorModel;

// Editing is switched on before the text is set, so the rows are those of an editable note from
// the start; an empty line, for one, is a paragraph here and an "empty" row in a read-only note.
// The model comes back in a unique_ptr because a QObject can be neither copied nor moved.
std::unique_ptr<RenderedEditorModel> rendered_model_editable(const QString& text) {
  auto model = std::make_unique<RenderedEditorModel>();
  model->set_editable(true);
  model->set_content(text);
  return model;
}

// Goes through index() and data(), the path a view's delegate takes, so the role mapping of the
// list model is tested along with the value.
QVariant rendered_model_role(const RenderedEditorModel& model, int row, int role) {
  return model.blocks()->data(model.blocks()->index(row), role);
}

// Gathers the kinds in row order, so that one comparison checks the number of rows, their order
// and their kinds.
std::vector<QString> rendered_model_kinds(const RenderedEditorModel& model) {
  std::vector<QString> kinds;
  for (int row = 0; row < model.blocks()->rowCount(); ++row) {
    kinds.push_back(rendered_model_role(model, row, BlockListModel::KindRole).toString());
  }
  return kinds;
}

// Runs the work queued for after the current event.
void rendered_model_settle() { QCoreApplication::processEvents(); }

// Notes of one line, of lines of 16 Ki, 64 Ki, 127 Ki and 129 Ki
// characters and of short lines, at 1 and 4 MB: a key at the end of the
// middle line, a Return there and a Backspace that joins the lines again
// leave the note as the keys made it, byte for byte, whether the row shows
// the line styled or, past the raw view's long line, as written.
struct LongShape {
  // Becomes the last part of the test's name, so it must be unique in the list and hold nothing
  // but letters, digits and underscores.
  const char* name;
  int line_length;  // 0: the whole note one line
  // Counted in units of 1024 * 1024 characters, not bytes in memory.
  int megabytes;
};

class RenderedLongLines : public testing::TestWithParam<LongShape> {};

// Keeps a plain list of lines beside the model and applies the same key to both. The joined list
// is what the note must equal after each step, so a change in any other line shows up as well.
TEST_P(RenderedLongLines, KeysInTheMiddleLineLeaveTheNoteAsTyped) {
  const LongShape& shape = GetParam();
  // The phrase is 37 characters long and holds a bold and a code span, so offsets in the styled
  // text differ from those in the note and the model has to map one to the other.
  const QString words = QStringLiteral("words of a line, **bold** and `code` ");
  const qsizetype size = qsizetype{shape.megabytes} * 1024 * 1024;
  // A length of 0 takes the size of the whole note, so the loop below adds exactly one line.
  const qsizetype length = shape.line_length == 0 ? size : shape.line_length;
  // Each line ends in plain letters, outside every span.
  QString line = words.repeated(static_cast<int>(length / words.size() + 1)).left(length - 2) + QStringLiteral("zz");
  QStringList lines;
  // The + 1 counts the line break. With lines of 16 Ki at 1 MB, each step is 16,385 and the loop
  // stops after 64 lines; with one line of the full size, the first step already passes the end.
  for (qsizetype total = 0; total < size; total += length + 1) lines << line;
  const QString note = lines.join(QLatin1Char('\n'));
  const auto model = rendered_model_editable(note);
  // For the note of a single line this is 1 / 2 = 0, that line itself.
  const auto middle = static_cast<int>(lines.size() / 2);
  const int row = model->rowOfLine(middle);
  // The row is used as an index after a cast to an unsigned type, where a negative value would
  // turn into a huge one, so the test has to stop here.
  ASSERT_GE(row, 0);
  const QString shown = model->blocks()->rows()[static_cast<std::size_t>(row)].displayed_text;
  model->rowFocusChanged(row, true);
  // The key is added to the text the row shows, while the expected line below gets it at the end
  // of its source. The two agree because the line ends in plain letters, with no closing marker
  // between the last letter and the line's end.
  model->rowEdited(row, shown + QLatin1Char('k'));
  QStringList expected = lines;
  expected[middle] += QLatin1Char('k');
  // Compared inside ASSERT_TRUE, a mismatch prints just the step's name; ASSERT_EQ would print two
  // notes of up to 4 MB.
  ASSERT_TRUE(model->content() == expected.join(QLatin1Char('\n'))) << "a key";

  // The caret at the end of what the row shows now (past the long line's
  // length it shows the line as written).
  const QString typed = model->blocks()->rows()[static_cast<std::size_t>(row)].displayed_text;
  model->rowAction(row, QStringLiteral("enterPressed"), static_cast<int>(typed.size()), 0);
  rendered_model_settle();
  // Return at the end of the line splits nothing off, so the new line below it is empty.
  expected.insert(middle + 1, QString());
  ASSERT_TRUE(model->content() == expected.join(QLatin1Char('\n'))) << "a Return";
  EXPECT_EQ(model->focused_line(), middle + 1);

  // The row is looked up again by line, because the Return changed the rows and the earlier
  // position belongs to the line above.
  const int below = model->rowOfLine(middle + 1);
  ASSERT_GE(below, 0);
  model->rowAction(below, QStringLiteral("backspaceAtStart"), 0, 0);
  rendered_model_settle();
  // Joining an empty line to the one above removes just the break, so the note is again the one
  // with the typed "k".
  expected.removeAt(middle + 1);
  ASSERT_TRUE(model->content() == expected.join(QLatin1Char('\n'))) << "a Backspace";
  EXPECT_EQ(model->focused_line(), middle);
}

// Six line shapes at two sizes each. The lengths of 127 Ki and 129 Ki lie close on either side of
// 128 Ki, so both ways of showing a line are covered with almost the same amount of text.
INSTANTIATE_TEST_SUITE_P(
    Notes, RenderedLongLines,
    testing::Values(LongShape{"OneLine1MB", 0, 1}, LongShape{"OneLine4MB", 0, 4}, LongShape{"Lines16Ki1MB", 16 * 1024, 1},
                    LongShape{"Lines16Ki4MB", 16 * 1024, 4}, LongShape{"Lines64Ki1MB", 64 * 1024, 1},
                    LongShape{"Lines64Ki4MB", 64 * 1024, 4}, LongShape{"Lines127Ki1MB", 127 * 1024, 1},
                    LongShape{"Lines127Ki4MB", 127 * 1024, 4}, LongShape{"Lines129Ki1MB", 129 * 1024, 1},
                    LongShape{"Lines129Ki4MB", 129 * 1024, 4}, LongShape{"ShortLines1MB", 80, 1},
                    LongShape{"ShortLines4MB", 80, 4}),
    [](const testing::TestParamInfo<LongShape>& info) { return std::string(info.param.name); });

// Builds the model directly instead of through the helper, since a model is read-only until
// editing is switched on.
TEST(RenderedEditorModel, AReadOnlyNoteKeepsItsEmptyLineAsAnEmptyRow) {
  RenderedEditorModel model;
  model.set_content(QStringLiteral("Hello\n\nWorld"));

  // The parentheses around the expected vector are needed: the preprocessor does not treat braces
  // as grouping and would split the macro's arguments at the commas inside them.
  EXPECT_EQ(rendered_model_kinds(model),
            (std::vector<QString>{QStringLiteral("paragraph"), QStringLiteral("empty"), QStringLiteral("paragraph")}));
  EXPECT_EQ(rendered_model_role(model, 0, BlockListModel::DisplayedTextRole).toString(), QStringLiteral("Hello"));
  EXPECT_EQ(rendered_model_role(model, 2, BlockListModel::LineIndexRole).toInt(), 2);
}

// The counterpart of the read-only case above, with the same text: the empty line has to be a
// paragraph so that its row has a text field to type into.
TEST(RenderedEditorModel, AnEditableNoteTypesIntoItsEmptyLineAsAnEmptyParagraph) {
  const auto model = rendered_model_editable(QStringLiteral("Hello\n\nWorld"));

  EXPECT_EQ(
      rendered_model_kinds(*model),
      (std::vector<QString>{QStringLiteral("paragraph"), QStringLiteral("paragraph"), QStringLiteral("paragraph")}));
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::DisplayedTextRole).toString(), QString());
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::LineIndexRole).toInt(), 1);
}

TEST(RenderedEditorModel, EachKindOfRowGetsItsIndentAndWhatTheScreenReaderSays) {
  // In these cases the prefix followed by the row's content gives back the line, as "- [x] " and
  // "Buy milk" do. Four leading spaces add 24 to the indent of a bullet (12 to 36) and of a
  // checkbox (0 to 24), and they stay in the prefix.
  const struct {
    QString line;
    QString kind;
    double indent;
    // Built from the line's content with inline markers left in, as "Plan **now**" shows. The list
    // marker of a checkbox is read out too ("- item", "* item"). A plain paragraph has no name of
    // its own.
    QString name;
    QString description;
    QString role;
    QString prefix;
  } cases[] = {
      {QStringLiteral("- Buy"),
       QStringLiteral("bullet"),
       12,
       QStringLiteral("Bullet item: Buy"),
       {},
       QStringLiteral("listItem"),
       QStringLiteral("- ")},
      {QStringLiteral("    - Buy"),
       QStringLiteral("bullet"),
       36,
       QStringLiteral("Bullet item: Buy"),
       {},
       QStringLiteral("listItem"),
       QStringLiteral("    - ")},
      {QStringLiteral("- [x] Buy milk"), QStringLiteral("checkbox"), 0, QStringLiteral("Completed - item: Buy milk"),
       QStringLiteral("Double tap to toggle"), QStringLiteral("button"), QStringLiteral("- [x] ")},
      {QStringLiteral("    * [ ] Call"), QStringLiteral("checkbox"), 24, QStringLiteral("Todo * item: Call"),
       QStringLiteral("Double tap to toggle"), QStringLiteral("button"), QStringLiteral("    * [ ] ")},
      {QStringLiteral("3. Third"),
       QStringLiteral("numbered"),
       12,
       QStringLiteral("Item 3: Third"),
       {},
       QStringLiteral("listItem"),
       QStringLiteral("3. ")},
      {QStringLiteral("> > Deep"),
       QStringLiteral("quote"),
       8,
       QStringLiteral("Quote: Deep"),
       {},
       QStringLiteral("text"),
       QStringLiteral("> > ")},
      {QStringLiteral("## Intro"),
       QStringLiteral("heading"),
       0,
       QStringLiteral("Heading level 2: Intro"),
       {},
       QStringLiteral("heading"),
       QStringLiteral("## ")},
      {QStringLiteral("# Plan **now**"),
       QStringLiteral("heading"),
       0,
       QStringLiteral("Heading level 1: Plan **now**"),
       {},
       QStringLiteral("heading"),
       QStringLiteral("# ")},
      {QStringLiteral("[^1]: See the manual"),
       QStringLiteral("footnote"),
       0,
       QStringLiteral("Footnote 1: See the manual"),
       {},
       QStringLiteral("text"),
       QStringLiteral("[^1]: ")},
      {QStringLiteral("plain"), QStringLiteral("paragraph"), 0, {}, {}, QStringLiteral("text"), {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line.toStdString());
    const auto model = rendered_model_editable(k.line);
    // Each case is a single line that must give a single row; otherwise row 0 would not describe
    // the whole line.
    ASSERT_EQ(model->blocks()->rowCount(), 1);
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::KindRole).toString(), k.kind);
    EXPECT_DOUBLE_EQ(rendered_model_role(*model, 0, BlockListModel::IndentRole).toDouble(), k.indent);
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::AccessibleNameRole).toString(), k.name);
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::AccessibleDescriptionRole).toString(), k.description);
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::AccessibleRoleRole).toString(), k.role);
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::BlockPrefixRole).toString(), k.prefix);
    EXPECT_TRUE(rendered_model_role(*model, 0, BlockListModel::IsSingleLineRole).toBool());
  }
}

TEST(RenderedEditorModel, AnIndentedHeadingEditsWithThePrefixRebuiltFromItsLevel) {
  const auto model = rendered_model_editable(QStringLiteral("  ## Intro\nnext"));
  ASSERT_EQ(rendered_model_role(*model, 0, BlockListModel::KindRole).toString(), QStringLiteral("heading"));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::HeadingLevelRole).toInt(), 2);

  // The field holds the heading's text without marker or indentation. The line is written as "## "
  // for level 2 plus the text, so the two leading spaces are gone afterwards, whereas a paragraph
  // keeps the white space around its line.
  model->rowEdited(0, QStringLiteral("Intro more"));

  EXPECT_EQ(model->content(), QStringLiteral("## Intro more\nnext"));
}

// The two blocks touch with no empty line between them, so this also checks that a closing fence
// is not taken for the opening of the next block.
TEST(RenderedEditorModel, CodeBlocksAreNamedByTheirLanguageAndEditAsSource) {
  const auto model = rendered_model_editable(QStringLiteral("```ruby\nx = 1\n```\n```\ny\n```"));
  ASSERT_EQ(rendered_model_kinds(*model), (std::vector<QString>{QStringLiteral("code"), QStringLiteral("code")}));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::AccessibleNameRole).toString(),
            QStringLiteral("ruby code block"));
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::AccessibleNameRole).toString(),
            QStringLiteral("Code block"));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::EndLineRole).toInt(), 2);
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::DisplayedTextRole).toString(), QStringLiteral("x = 1"));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::SourceRole).toString(),
            QStringLiteral("```ruby\nx = 1\n```"));
  EXPECT_FALSE(rendered_model_role(*model, 0, BlockListModel::IsSingleLineRole).toBool());

  // The row edits just the code between the fences. One line becomes two, so the second block
  // moves down by a line and must come through unchanged.
  model->rowEdited(0, QStringLiteral("x = 2\ny = 3"));
  EXPECT_EQ(model->content(), QStringLiteral("```ruby\nx = 2\ny = 3\n```\n```\ny\n```"));

  // Inline formatting does not apply inside code.
  const QString before = model->content();
  // The selection covers "x = 2", the first code line, so there is text the action could have
  // wrapped.
  model->rowAction(0, QStringLiteral("toggleBold"), 0, 5);
  EXPECT_EQ(model->content(), before);
}

TEST(RenderedEditorModel, AFenceNeverClosedStaysOpenThroughAnEdit) {
  const auto model = rendered_model_editable(QStringLiteral("a\n```\nx"));
  ASSERT_EQ(rendered_model_role(*model, 1, BlockListModel::KindRole).toString(), QStringLiteral("code"));

  // Row 1 covers the opening fence and the line after it. The block ends with the note, so the
  // edit must not write a closing fence or a final line break that the note never had.
  model->rowEdited(1, QStringLiteral("xy"));

  EXPECT_EQ(model->content(), QStringLiteral("a\n```\nxy"));
}

// The fence lines are copied, not rebuilt from the language: four backticks must not shrink to
// three, and a last line of "```js" must keep its "js".
TEST(RenderedEditorModel, ACodeBlockEditKeepsItsFenceLinesAsWritten) {
  const struct {
    QString text;
    QString code;
    QString expected;
  } cases[] = {
      {QStringLiteral("````\nx\n````\nafter"), QStringLiteral("y"), QStringLiteral("````\ny\n````\nafter")},
      {QStringLiteral("```js\nx\n```js"), QStringLiteral("y"), QStringLiteral("```js\ny\n```js")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    // For a code block, both calls take the code without its fences and must give the same note.
    // For a table or an image, the source edit takes the whole block's text instead.
    for (const bool through_source : {false, true}) {
      const auto model = rendered_model_editable(k.text);
      ASSERT_EQ(rendered_model_role(*model, 0, BlockListModel::KindRole).toString(), QStringLiteral("code"));
      if (through_source) {
        model->rowSourceEdited(0, k.code);
      } else {
        model->rowEdited(0, k.code);
      }
      EXPECT_EQ(model->content(), k.expected);
    }
  }
}

// Starts count in the displayed text, after the markers are taken out: "b" is at 4 in the note and
// at 2 in "a b c d e f g". Each span is one letter followed by a space, hence starts two apart and
// a length of 1.
TEST(RenderedEditorModel, SpansArePlacedInTheDisplayedText) {
  const auto model = rendered_model_editable(QStringLiteral("a **b** `c` [d](https://x.org) ~~e~~ *f* ***g***"));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::DisplayedTextRole).toString(),
            QStringLiteral("a b c d e f g"));
  const QVariantList spans = rendered_model_role(*model, 0, BlockListModel::SpansRole).toList();
  const struct {
    int start;
    const char* style;
  } expected[] = {{2, "bold"}, {4, "code"}, {6, "link"}, {8, "strikethrough"}, {10, "italic"}, {12, "boldItalic"}};
  // Has to stop the test on a mismatch, as the loop below uses the number of spans to index the
  // expected array.
  ASSERT_EQ(spans.size(), std::size(expected));
  for (qsizetype i = 0; i < spans.size(); ++i) {
    const QVariantMap span = spans[i].toMap();
    EXPECT_EQ(span.value(QStringLiteral("start")).toInt(), expected[i].start) << i;
    EXPECT_EQ(span.value(QStringLiteral("length")).toInt(), 1) << i;
    EXPECT_EQ(span.value(QStringLiteral("style")).toString(), QLatin1String(expected[i].style)) << i;
  }
}

TEST(RenderedEditorModel, EachTextChangeParsesOnceAndSelectionsParseNothing) {
  const auto model = rendered_model_editable(QStringLiteral("a **b** c\nnext"));
  // The spies are attached after the first text was set, so its parse is not counted.
  QSignalSpy parsed(model.get(), &RenderedEditorModel::blocksParsed);
  QSignalSpy changed(model.get(), &RenderedEditorModel::contentChanged);

  // Setting the text the model already holds must cost no parse and send no signal; otherwise a
  // binding that writes the same text back would do the work again.
  model->set_content(QStringLiteral("a **b** c\nnext"));
  model->rowSelectionChanged(0, 2, 1);
  model->rowSelectionChanged(1, 0, 4);
  model->rowFocusChanged(0, true);
  EXPECT_EQ(parsed.count(), 0);
  EXPECT_EQ(changed.count(), 0);

  // A row edit parses once for the change it makes, and the text set from outside parses once
  // more, which gives the counts of 1 and 2.
  model->rowEdited(0, QStringLiteral("ax b c"));
  EXPECT_EQ(parsed.count(), 1);
  model->set_content(QStringLiteral("other"));
  EXPECT_EQ(parsed.count(), 2);
  EXPECT_EQ(changed.count(), 2);
}

// Both texts display the same "A", so just the kind tells them apart. Going back to the first text
// also checks that rows kept from the text in between are not shown for it.
TEST(RenderedEditorModel, TwoTextsNeverShareRows) {
  // Whatever their hashes, each text gets its own parse.
  const auto model = rendered_model_editable(QStringLiteral("# A"));
  model->set_content(QStringLiteral("- A"));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::KindRole).toString(), QStringLiteral("bullet"));
  model->set_content(QStringLiteral("# A"));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::KindRole).toString(), QStringLiteral("heading"));
}

TEST(RenderedEditorModel, TheCaretOffsetCountsUtf16UnitsOfTheWholeNote) {
  const struct {
    QString text;
    int row;
    int start;
    int offset;
  } cases[] = {
      // Two lines of two characters with their breaks, "- ", one character.
      {QStringLiteral("ab\ncd\n- xyz"), 2, 1, 9},
      // An emoji is two units, before the row and inside it.
      {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\n- a"), 1, 1, 8},
      {QString::fromUtf8("ab\ncd\n- \xF0\x9F\x98\x80x"), 2, 2, 10},
      // Markers before the caret count in the note.
      {QStringLiteral("ab\n**cd** e"), 1, 3, 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    const auto model = rendered_model_editable(k.text);
    model->rowSelectionChanged(k.row, k.start, 0);
    // Traced for the last case: the row shows "cd e" and the caret at 3 is before the "e". In the
    // note, "ab" and its break take 3 units and "**cd** " takes 7, so the offset is 10. In the
    // case before it, 6 units of lines, 2 of the prefix and 2 of the emoji also give 10.
    EXPECT_EQ(model->cursor_offset(), k.offset);
    // A selection report alone makes its row the focused one; no focus report came before it.
    EXPECT_EQ(model->focused_line(), rendered_model_role(*model, k.row, BlockListModel::LineIndexRole).toInt());
    // The selection stays in displayed units, without the line's prefix and markers, unlike the
    // offset above.
    EXPECT_EQ(model->focused_block_selection().start, k.start);
  }
}

TEST(RenderedEditorModel, TheFormattingFollowsTheCaretAndTheLine) {
  using markdown::FormattingState;
  // Each expected state sets just the fields it needs on a default one, and the comparison covers
  // the whole state, so a flag set in addition fails the case.
  const auto bold = [] {
    FormattingState s;
    s.is_bold = true;
    return s;
  }();
  const auto italic = [] {
    FormattingState s;
    s.is_italic = true;
    return s;
  }();
  const auto bold_italic = [] {
    FormattingState s;
    s.is_bold = true;
    s.is_italic = true;
    return s;
  }();
  const auto strike = [] {
    FormattingState s;
    s.is_strikethrough = true;
    return s;
  }();
  const auto heading3 = [] {
    FormattingState s;
    s.heading_level = 3;
    return s;
  }();
  // A checkbox line reports the checkbox alone and not a bullet list as well, although its line
  // starts with a list marker.
  const auto checkbox = [] {
    FormattingState s;
    s.is_checkbox = true;
    return s;
  }();
  const auto bullet_bold = [] {
    FormattingState s;
    s.is_bullet_list = true;
    s.is_bold = true;
    return s;
  }();
  // Both edges of a span count as inside it: at 2 and at 6 the state is bold, at 1 and at 7 it is
  // empty. Code and links have no effect on the state. The kind of the line and the span at the
  // caret combine, as in the bullet with bold text.
  const struct {
    QString text;
    int caret;
    FormattingState expected;
  } cases[] = {
      // "a bold c" shown; the span's text runs from 2 to 6.
      {QStringLiteral("a **bold** c"), 2, bold},
      {QStringLiteral("a **bold** c"), 4, bold},
      {QStringLiteral("a **bold** c"), 6, bold},
      {QStringLiteral("a **bold** c"), 1, FormattingState::none},
      {QStringLiteral("a **bold** c"), 7, FormattingState::none},
      {QStringLiteral("a `code` c"), 3, FormattingState::none},
      {QStringLiteral("a [link](https://x.org) c"), 3, FormattingState::none},
      {QStringLiteral("~~gone~~ x"), 1, strike},
      {QStringLiteral("x *slant*"), 4, italic},
      {QStringLiteral("***both***"), 0, bold_italic},
      {QStringLiteral("### Title"), 2, heading3},
      {QStringLiteral("- [ ] task"), 1, checkbox},
      {QStringLiteral("- **item**"), 0, bullet_bold},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text.toStdString() + " at " + std::to_string(k.caret));
    const auto model = rendered_model_editable(k.text);
    model->rowSelectionChanged(0, k.caret, 0);
    EXPECT_EQ(model->formatting_state(), k.expected);
  }

  // Wrapped whole, the content is bold and italic wherever the caret is.
  const auto wrapped = rendered_model_editable(QStringLiteral("***x*** y\n***all***"));
  wrapped->rowSelectionChanged(1, 0, 0);
  EXPECT_EQ(wrapped->formatting_state(), bold_italic);
  // The map carries the same state under camel case names, so a view can read it without knowing
  // the C++ type.
  EXPECT_EQ(wrapped->formatting_state_map().value(QStringLiteral("isBold")).toBool(), true);
  EXPECT_EQ(wrapped->formatting_state_map().value(QStringLiteral("headingLevel")).toInt(), 0);

  // Losing the focus shows an empty state.
  wrapped->rowFocusChanged(1, false);
  // The note and the caret did not change here; losing the focus alone empties the state.
  EXPECT_EQ(wrapped->formatting_state(), FormattingState::none);
}

TEST(RenderedEditorModel, AReadOnlyNoteNeverWritesTheFormattingState) {
  RenderedEditorModel model;
  model.set_content(QStringLiteral("# **Title**"));
  QSignalSpy formatting(&model, &RenderedEditorModel::formattingStateChanged);

  // The caret lies inside bold text in a heading, so an editable note would report both. Here not
  // even the change signal may be sent.
  model.rowSelectionChanged(0, 1, 0);

  EXPECT_EQ(formatting.count(), 0);
  EXPECT_EQ(model.formatting_state(), markdown::FormattingState::none);
}

// When the focus moves between fields, the new row can report its gain before the old row reports
// its loss. A loss therefore counts only if it comes from the row that has the focus.
TEST(RenderedEditorModel, ARowLosingTheFocusNeverClearsAnotherRowsFocus) {
  const auto model = rendered_model_editable(QStringLiteral("a\nb\nc"));
  QSignalSpy rows_changed(model->blocks(), &QAbstractItemModel::dataChanged);

  model->rowFocusChanged(0, true);
  EXPECT_EQ(model->focused_line(), 0);
  model->rowFocusChanged(1, true);
  EXPECT_EQ(model->focused_line(), 1);
  EXPECT_EQ(model->last_focused_line(), 1);
  EXPECT_TRUE(rendered_model_role(*model, 1, BlockListModel::IsFocusedRole).toBool());
  EXPECT_FALSE(rendered_model_role(*model, 0, BlockListModel::IsFocusedRole).toBool());
  EXPECT_GE(rows_changed.count(), 3);  // row 0 on, row 0 off, row 1 on

  // The late report of row 0, after row 1 has taken the focus; clearing the focus here would leave
  // the user typing in a row the model holds for unfocused.
  model->rowFocusChanged(0, false);
  EXPECT_EQ(model->focused_line(), 1);

  model->rowFocusChanged(1, false);
  // -1 stands for no focused line. The last focused line is kept beside it, because toolbar
  // commands still need a line to act on once the focus has left the text.
  EXPECT_EQ(model->focused_line(), -1);
  EXPECT_EQ(model->last_focused_line(), 1);
  EXPECT_FALSE(rendered_model_role(*model, 1, BlockListModel::IsFocusedRole).toBool());

  // Rows that do not exist report nothing.
  model->rowFocusChanged(3, true);
  model->rowSelectionChanged(-1, 0, 0);
  EXPECT_EQ(model->focused_line(), -1);
}

// CursorPositionRole gives the target to the focused row and -1 to the others, so a delegate that
// is not focused never moves its caret.
TEST(RenderedEditorModel, OnlyTheFocusedRowReceivesTheCaret) {
  const auto model = rendered_model_editable(QStringLiteral("a\nb"));
  model->rowAction(0, QStringLiteral("moveToNextBlock"), 0, 0);

  EXPECT_EQ(model->focused_line(), 1);
  EXPECT_EQ(model->target_cursor_position(), 0);
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::CursorPositionRole).toInt(), 0);
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::CursorPositionRole).toInt(), -1);

  model->rowAction(1, QStringLiteral("moveToPreviousBlock"), 0, 0);
  EXPECT_EQ(model->focused_line(), 0);
  // Going down places the caret at 0, going up leaves the target at -1. The test of the key after
  // an action, further down, reads a negative target as the end of the row.
  EXPECT_EQ(model->target_cursor_position(), -1);

  // Up in the first block and Down in the last do nothing.
  model->rowAction(0, QStringLiteral("moveToPreviousBlock"), 0, 0);
  EXPECT_EQ(model->focused_line(), 0);
  // Row 1 is the last one but does not have the focus; the focus stays on row 0 instead of moving
  // to the row that sent the action.
  model->rowAction(1, QStringLiteral("moveToNextBlock"), 0, 0);
  EXPECT_EQ(model->focused_line(), 0);
}

TEST(RenderedEditorModel, RowsAreAddedOrRemovedOnlyWhereAnEditChangedTheirCount) {
  const auto model = rendered_model_editable(QStringLiteral("- a\n- b\nc"));
  // Checks the item model's contract while the signals are sent, such as row counts that match the
  // announced insertions, and ends the program at the first violation.
  QAbstractItemModelTester tester(model->blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(model->blocks(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model->blocks(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(model->blocks(), &QAbstractItemModel::modelReset);
  QSignalSpy moved(model->blocks(), &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(model->blocks(), &QAbstractItemModel::dataChanged);

  // Each dataChanged as its first row, last row and roles.
  const auto changes = [&changed] {
    std::vector<std::tuple<int, int, QList<int>>> all;
    for (const QList<QVariant>& signal : changed) {
      all.emplace_back(signal[0].value<QModelIndex>().row(), signal[1].value<QModelIndex>().row(),
                       signal[2].value<QList<int>>());
    }
    return all;
  };
  // The exact role lists matter: a view refreshes just the bindings of the roles named, so naming
  // more than changed would make delegates reload their text for nothing.
  const QList<int> line_roles{BlockListModel::LineIndexRole, BlockListModel::EndLineRole};
  const QList<int> focus_roles{BlockListModel::IsFocusedRole, BlockListModel::CursorPositionRole};

  // Return at the end of the first item: a new item below it; the rows
  // further down keep their delegates and learn their new lines; then the
  // new item takes the focus.
  model->rowAction(0, QStringLiteral("enterPressed"), 1, 0);
  ASSERT_EQ(model->content(), QStringLiteral("- a\n- \n- b\nc"));
  ASSERT_EQ(inserted.count(), 1);
  // The arguments of rowsInserted are the parent, the first row and the last row, so 1 and 1 mean
  // one new row at position 1.
  EXPECT_EQ(inserted[0][1].toInt(), 1);
  EXPECT_EQ(inserted[0][2].toInt(), 1);
  // Rows 2 and 3, "- b" and "c", moved down a line and report just their lines. No focus change is
  // reported for row 0, as it never had the focus in this test.
  EXPECT_EQ(changes(), (std::vector<std::tuple<int, int, QList<int>>>{{2, 3, line_roles}, {1, 1, focus_roles}}));
  EXPECT_EQ(rendered_model_role(*model, 2, BlockListModel::LineIndexRole).toInt(), 2);

  // Backspace at the start of the empty item: back to three rows.
  changed.clear();
  model->rowAction(1, QStringLiteral("backspaceAtStart"), 0, 0);
  ASSERT_EQ(model->content(), QStringLiteral("- a\n- b\nc"));
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 1);
  EXPECT_EQ(removed[0][2].toInt(), 1);
  // The item moved up to line 1 has the focus only until the edit is
  // written; then the line above takes it.
  EXPECT_EQ(changes(), (std::vector<std::tuple<int, int, QList<int>>>{
                           {1, 2, line_roles}, {1, 1, focus_roles}, {0, 0, focus_roles}, {1, 1, focus_roles}}));
  EXPECT_EQ(model->focused_line(), 0);
  // A reset would make a view rebuild its delegates, and the field being typed in would be lost
  // with them; hence the row changes have to be announced one by one.
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(moved.count(), 0);
  rendered_model_settle();
}

// A delegate can outlive the block it was made for, so the position it reports must be resolved
// against the present rows and not against the block it first showed.
TEST(RenderedEditorModel, AReusedRowsEditReachesTheBlockNowAtItsPosition) {
  const auto model = rendered_model_editable(QStringLiteral("- item\n# Head"));
  ASSERT_EQ(rendered_model_kinds(*model), (std::vector<QString>{QStringLiteral("bullet"), QStringLiteral("heading")}));

  model->rowAction(0, QStringLiteral("enterPressed"), 4, 0);
  rendered_model_settle();
  ASSERT_EQ(model->content(), QStringLiteral("- item\n- \n# Head"));

  // The row at position 1 showed the heading; it now shows the new item, and
  // the heading moved to position 2.
  model->rowEdited(1, QStringLiteral("x"));
  EXPECT_EQ(model->content(), QStringLiteral("- item\n- x\n# Head"));
  // The heading's edit through its new position must rebuild the "# " marker, which shows that the
  // kind moved along with the row.
  model->rowEdited(2, QStringLiteral("Heads"));
  EXPECT_EQ(model->content(), QStringLiteral("- item\n- x\n# Heads"));
}

TEST(RenderedEditorModel, TypingKeepsTheOtherMarkersAndAnnouncesTheEdit) {
  const auto model = rendered_model_editable(QStringLiteral("a **b** c\n- item"));
  QSignalSpy edited(model.get(), &RenderedEditorModel::edited);

  // The model gets the field's whole text, not the key. Compared with "a b c", an "x" was inserted
  // at 1, so the change goes in front of the bold span and its markers stay.
  model->rowEdited(0, QStringLiteral("ax b c"));
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(model->content(), QStringLiteral("ax **b** c\n- item"));
  EXPECT_EQ(edited[0][0].toString(), model->content());
  // The second argument is the caret in the note after the edit: 2, right behind the typed "x".
  EXPECT_EQ(edited[0][1].toInt(), 2);

  model->rowEdited(1, QStringLiteral("items"));
  EXPECT_EQ(model->content(), QStringLiteral("ax **b** c\n- items"));
  // The first line has 10 characters with its markers and one break, the prefix "- " takes 2 and
  // "items" 5, so the caret ends at 18.
  EXPECT_EQ(edited[1][1].toInt(), 18);

  // The same text again is no edit.
  model->rowEdited(1, QStringLiteral("items"));
  EXPECT_EQ(edited.count(), 2);
}

TEST(RenderedEditorModel, ALineEndingInCrLfKeepsItsCrThroughARowEdit) {
  const auto model = rendered_model_editable(QStringLiteral("# Title\r\nplain\r\n    code\r\nend"));
  // Lines are split at the line feed, so the carriage return belongs to the line. It must not show
  // up in the field, where it would be an extra character for the caret to step over.
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::DisplayedTextRole).toString(), QStringLiteral("Title"));
  EXPECT_EQ(rendered_model_role(*model, 2, BlockListModel::DisplayedTextRole).toString(), QStringLiteral("    code"));

  // The typed texts carry no carriage return; the model has to put it back behind each of the
  // three edited lines, while "end", the last line, never had one.
  model->rowEdited(0, QStringLiteral("Titles"));
  model->rowEdited(1, QStringLiteral("plainer"));
  model->rowEdited(2, QStringLiteral("    code2"));

  EXPECT_EQ(model->content(), QStringLiteral("# Titles\r\nplainer\r\n    code2\r\nend"));
}

TEST(RenderedEditorModel, TypingInAParagraphKeepsTheWhiteSpaceAroundItsLine) {
  const struct {
    QString note;
    QString typed;
    QString after;
  } cases[] = {
      // A hard break: two spaces before the line's end.
      {QStringLiteral("broken here  \nnext"), QStringLiteral("broken here!"), QStringLiteral("broken here!  \nnext")},
      {QStringLiteral("   three in\nnext"), QStringLiteral("three in!"), QStringLiteral("   three in!\nnext")},
      {QStringLiteral(" a **b**  \r\nnext"), QStringLiteral("ax b"), QStringLiteral(" ax **b**  \r\nnext")},
      {QStringLiteral("last line\t "), QStringLiteral("last lines"), QStringLiteral("last lines\t ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note.toStdString());
    const auto model = rendered_model_editable(c.note);
    ASSERT_EQ(rendered_model_role(*model, 0, BlockListModel::KindRole).toString(), QStringLiteral("paragraph"));
    // The field shows the line trimmed, so the typed text says nothing about the white space
    // around it. In the first case "!" goes in front of the two spaces, which still end the line
    // and still make a hard break.
    model->rowEdited(0, c.typed);
    EXPECT_EQ(model->content(), c.after);
  }
}

// The row shows its line trimmed, but its field keeps a space typed at
// either edge: each key after it is an edit of what the field shows, and
// the space is written once, where it was typed.
TEST(RenderedEditorModel, WhiteSpaceTypedAtAParagraphsEdgesIsWrittenOnce) {
  const struct {
    QString note;
    std::vector<QString> keys;  // the field's text after each key
    QString after;
  } cases[] = {
      {QStringLiteral("A\nnext"),
       {QStringLiteral("A "), QStringLiteral("A n"), QStringLiteral("A ne"), QStringLiteral("A new"),
        QStringLiteral("A new "), QStringLiteral("A new l")},
       QStringLiteral("A new l\nnext")},
      // A space typed and taken out again.
      {QStringLiteral("A"), {QStringLiteral("A "), QStringLiteral("A")}, QStringLiteral("A")},
      // At the start.
      {QStringLiteral("A"), {QStringLiteral(" A"), QStringLiteral("x A")}, QStringLiteral("x A")},
      // A hard break stays at the line's end behind what is typed.
      {QStringLiteral("x  \nnext"), {QStringLiteral("x "), QStringLiteral("x y")}, QStringLiteral("x y  \nnext")},
      {QStringLiteral("a\r\nnext"), {QStringLiteral("a "), QStringLiteral("a b")}, QStringLiteral("a b\r\nnext")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note.toStdString());
    const auto model = rendered_model_editable(c.note);
    // The keys go to the same model, since the fault to catch needs a history. After "A " the line
    // holds the space, but its trimmed text is "A". If "A n" were compared with that, the space
    // would count as typed again while the old one stayed behind the text, giving "A n ".
    for (const QString& key : c.keys) model->rowEdited(0, key);
    EXPECT_EQ(model->content(), c.after);
  }
}

TEST(RenderedEditorModel, ASourceOfCrLfLinesKeepsItsCrsThroughAnEdit) {
  // Blocks of several lines are shown with plain line feeds, although each of their lines ends in
  // both characters in the note.
  const auto model =
      rendered_model_editable(QStringLiteral("| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n```\r\nx\r\n```\r\nend"));
  ASSERT_EQ(rendered_model_kinds(*model),
            (std::vector<QString>{QStringLiteral("table"), QStringLiteral("code"), QStringLiteral("paragraph")}));
  EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::DisplayedTextRole).toString(),
            QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"));
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::DisplayedTextRole).toString(), QStringLiteral("x"));

  // The added table line has no carriage return to keep, so it must take the ending of the block's
  // other lines. The code block starts a line lower afterwards, but it is still row 1.
  model->rowEdited(0, QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |"));
  model->rowEdited(1, QStringLiteral("x\ny"));

  EXPECT_EQ(model->content(),
            QStringLiteral("| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n| 3 | 4 |\r\n```\r\nx\r\ny\r\n```\r\nend"));
}

TEST(RenderedEditorModel, TypingAHeadingMarkerIntoAnEmptyParagraphMakesAHeading) {
  // The final break leaves an empty second line, which has a row of its own to type into.
  const auto model = rendered_model_editable(QStringLiteral("a\n"));
  ASSERT_EQ(rendered_model_role(*model, 1, BlockListModel::KindRole).toString(), QStringLiteral("paragraph"));

  model->rowEdited(1, QStringLiteral("# "));
  EXPECT_EQ(model->content(), QStringLiteral("a\n# "));
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::KindRole).toString(), QStringLiteral("heading"));
  rendered_model_settle();
  EXPECT_EQ(model->focused_line(), 1);
  // The marker typed as text is now the heading's prefix and the row shows an empty text. The
  // caret was behind two characters and has to go to 0, as a target of 2 would lie past the end of
  // the field.
  EXPECT_EQ(model->target_cursor_position(), 0);
}

TEST(RenderedEditorModel, TheFocusMovesWithinTheEditRightAfterItWasAnnounced) {
  const auto model = rendered_model_editable(QStringLiteral("- item"));
  model->rowFocusChanged(0, true);
  QSignalSpy edited(model.get(), &RenderedEditorModel::edited);
  // Neither a line nor the -1 for no focus, so a handler that never ran can be told from one that
  // ran while nothing was focused.
  int focused_when_announced = -2;
  // The connection is direct within one thread, so the lambda runs inside the signal and sees the
  // focus as it is at that moment: still on row 0, before the same call moves it to the new row.
  QObject::connect(model.get(), &RenderedEditorModel::edited,
                   [&model, &focused_when_announced] { focused_when_announced = model->focused_line(); });

  model->rowAction(0, QStringLiteral("enterPressed"), 4, 0);

  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited[0][0].toString(), QStringLiteral("- item\n- "));
  EXPECT_EQ(edited[0][1].toInt(), 9);  // after "- " on the new line
  EXPECT_EQ(focused_when_announced, 0);
  // No event processed: the keys already waiting go to the new row.
  EXPECT_EQ(model->focused_line(), 1);
  EXPECT_EQ(model->last_focused_line(), 1);
  EXPECT_EQ(model->target_cursor_position(), 0);
  EXPECT_TRUE(rendered_model_role(*model, 1, BlockListModel::IsFocusedRole).toBool());
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::CursorPositionRole).toInt(), 0);
}

// A key action that moves the caret to another row, then, before any other
// event is handled, the next key as the row the model gave the keys reports
// it: it lands where the user typed it, in a short note and at the end of a
// long one, whose edit takes long enough for keys to be waiting behind it.
TEST(RenderedEditorModel, TheKeyRightAfterAnActionThatMovesTheCaretLandsInTheCaretsRow) {
  // Each repeat ends in two line breaks, so the last line has the index 2 * 90,000 = 180,000.
  // Counting the breaks in the table below gives that same index.
  const QString long_text = QStringLiteral("Line of the long note, long enough to wrap.\n\n").repeated(90'000) +
                            QStringLiteral("The last line.");
  const struct {
    const char* name;
    QString text;
    int line;  // the row the action is pressed in
    const char* action;
    int caret;         // -1: the row's end
    QString expected;  // after the action and an "x" typed at the caret
  } cases[] = {
      {"Return at the end", QStringLiteral("one\ntwo"), 1, "enterPressed", -1, QStringLiteral("one\ntwo\nx")},
      {"Return inside a line", QStringLiteral("onetwo"), 0, "enterPressed", 3, QStringLiteral("one\nxtwo")},
      {"Return in a list item", QStringLiteral("- item"), 0, "enterPressed", -1, QStringLiteral("- item\n- x")},
      {"Backspace at a line's start", QStringLiteral("one\ntwo"), 1, "backspaceAtStart", 0, QStringLiteral("onextwo")},
      {"Delete at a line's end", QStringLiteral("one\ntwo"), 0, "deleteAtEnd", -1, QStringLiteral("onextwo")},
      {"Return at the end of a long note", long_text, static_cast<int>(long_text.count(QLatin1Char('\n'))),
       "enterPressed", -1, long_text + QStringLiteral("\nx")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto model = rendered_model_editable(k.text);
    const int row = model->rowOfLine(k.line);
    ASSERT_GE(row, 0);
    model->rowFocusChanged(row, true);
    const QString shown = model->blocks()->rows()[static_cast<std::size_t>(row)].displayed_text;
    model->rowAction(row, QString::fromLatin1(k.action), k.caret < 0 ? static_cast<int>(shown.size()) : k.caret, 0);

    // No event handled in between: the key is the next thing that happens.
    const int keys_row = model->rowOfLine(model->focused_line());
    ASSERT_GE(keys_row, 0) << "no row has the keys";
    ASSERT_TRUE(rendered_model_role(*model, keys_row, BlockListModel::IsFocusedRole).toBool());
    QString field = model->blocks()->rows()[static_cast<std::size_t>(keys_row)].displayed_text;
    const int caret = model->target_cursor_position();
    // Plays the part of the text field: a negative target puts the caret at the end, other values
    // are offsets in the displayed text. For "onetwo" split at 3 the target is 0 and the field
    // becomes "xtwo"; after a Backspace that joins "one" and "two", the caret is between them and
    // the field becomes "onextwo".
    field.insert(caret < 0 ? field.size() : caret, QLatin1Char('x'));
    model->rowEdited(keys_row, field);
    // On a failure, just the last 40 characters of the note are printed; the long note would fill
    // the log.
    EXPECT_TRUE(model->content() == k.expected)
        << "the key did not land where the caret went: ..." << model->content().right(40).toStdString();
  }
}

TEST(RenderedEditorModel, ReturnInsideABoldSpanReopensItOnTheNewLineWithTheCaretInIt) {
  const struct {
    QString text;
    int caret;
    QString expected;
    int new_caret;  // displayed, in the new row
  } cases[] = {
      // The new row shows "ld": the caret before it, inside the bold span.
      {QStringLiteral("**bold**"), 2, QStringLiteral("**bo**\n**ld**"), 0},
      // The new row shows "****" (no span yet): the caret between the pairs.
      {QStringLiteral("a **b**"), 3, QStringLiteral("a **b**\n****"), 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    const auto model = rendered_model_editable(k.text);
    // At 2 in "bold" the caret is inside the span, so the first line gets closing markers and the
    // second opening ones; without them the split would leave a lone "**" on either line. At 3 in
    // "a b" it is at the span's right edge, so the new span has no text yet.
    model->rowAction(0, QStringLiteral("enterPressed"), k.caret, 0);
    rendered_model_settle();

    EXPECT_EQ(model->content(), k.expected);
    EXPECT_EQ(model->focused_line(), 1);
    EXPECT_EQ(model->target_cursor_position(), k.new_caret);
  }
}

TEST(RenderedEditorModel, AChordSetsTheCaretAtOnceAndKeepsTheFocusedLine) {
  const auto model = rendered_model_editable(QStringLiteral("one\ntwo"));
  model->rowFocusChanged(1, true);
  QSignalSpy edited(model.get(), &RenderedEditorModel::edited);

  // Offset 0 and length 3 select "two" in the row. The results are read without running queued
  // work, so the text, the focus and the caret must be in place when the call returns.
  model->rowAction(1, QStringLiteral("toggleBold"), 0, 3);

  EXPECT_EQ(model->content(), QStringLiteral("one\n**two**"));
  EXPECT_EQ(edited.count(), 1);
  EXPECT_EQ(model->focused_line(), 1);
  // Checks that a caret position was set at all, since -1 would leave the placing to the field.
  EXPECT_GE(model->target_cursor_position(), 0);
}

TEST(RenderedEditorModel, ATapBelowTheRowsPutsTheCaretAtTheEndOfTheLastLine) {
  const auto model = rendered_model_editable(QString::fromUtf8("a\n\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));

  // No row had the focus before; the call itself gives it to the last line.
  model->focusLastLine();

  EXPECT_EQ(model->focused_line(), 1);
  // Each of the two emoji takes two UTF-16 units, hence 4. Counting characters would give 2 and
  // put the caret between them.
  EXPECT_EQ(model->target_cursor_position(), 4);  // UTF-16, as the view counts
  EXPECT_EQ(rendered_model_role(*model, 1, BlockListModel::CursorPositionRole).toInt(), 4);
}

TEST(RenderedEditorModel, AReadOnlyNoteNeverChangesItsText) {
  RenderedEditorModel model;
  model.set_content(QStringLiteral("a **b** c\n- item"));
  QSignalSpy edited(&model, &RenderedEditorModel::edited);

  model.rowEdited(0, QStringLiteral("ax b c"));
  model.rowAction(1, QStringLiteral("enterPressed"), 4, 0);
  model.focusLastLine();
  // Runs queued work before the checks, so that an edit or a focus change that was merely put off
  // would be noticed too.
  rendered_model_settle();

  EXPECT_EQ(model.content(), QStringLiteral("a **b** c\n- item"));
  EXPECT_EQ(edited.count(), 0);
  EXPECT_EQ(model.focused_line(), -1);
}

TEST(RenderedEditorModel, AnUnknownActionOrRowDoesNothing) {
  const auto model = rendered_model_editable(QStringLiteral("a"));
  QSignalSpy edited(model.get(), &RenderedEditorModel::edited);

  model->rowAction(0, QStringLiteral("explode"), 0, 0);
  // The note has one row, so position 5 has no block behind it; the call has to return before it
  // reads one.
  model->rowAction(5, QStringLiteral("enterPressed"), 0, 0);
  model->rowEdited(5, QStringLiteral("x"));
  rendered_model_settle();

  EXPECT_EQ(model->content(), QStringLiteral("a"));
  EXPECT_EQ(edited.count(), 0);
  EXPECT_EQ(model->focused_line(), -1);
}

// The position of the row whose block starts at `line`; -1 for none.
int rendered_model_row_of(const RenderedEditorModel& model, int line) {
  for (int row = 0; row < model.blocks()->rowCount(); ++row) {
    // Just the first line of a block matches: asked for a line further inside a table or a code
    // block, the helper returns -1. It reads the roles and does not depend on the model's own
    // lookup by line.
    if (rendered_model_role(model, row, BlockListModel::LineIndexRole).toInt() == line) return row;
  }
  return -1;
}

TEST(RenderedEditorModel, AToolbarCommandActsOnTheLastFocusedLineAfterTheFocusLeft) {
  const auto model = rendered_model_editable(QStringLiteral("one\n- two **x** y\nthree"));
  model->rowFocusChanged(1, true);
  // The row shows "two x y", where "y" is at 6; in the note it stands behind the list marker and
  // the four asterisks as well.
  model->rowSelectionChanged(1, 6, 1);  // "y", displayed
  // Clicking a toolbar takes the focus away from the text, so the selection made before has to
  // outlive the loss for the command to act on it.
  model->rowFocusChanged(1, false);
  ASSERT_EQ(model->focused_line(), -1);
  const int caret = model->target_cursor_position();
  QSignalSpy edited(model.get(), &RenderedEditorModel::edited);

  // The second argument is the heading's level; commands without a level are given 0.
  model->applyToolbarAction(QStringLiteral("italic"), 0);

  EXPECT_EQ(model->content(), QStringLiteral("one\n- two **x** *y*\nthree"));
  EXPECT_EQ(edited.count(), 1);
  // The focus and the caret stay as they were.
  EXPECT_EQ(model->focused_line(), -1);
  EXPECT_EQ(model->last_focused_line(), 1);
  EXPECT_EQ(model->target_cursor_position(), caret);

  // The line's prefix is exchanged and not added to: "- " gives way to "## ". The same level once
  // more takes the heading off and leaves a plain paragraph, not the bullet it was before.
  model->applyToolbarAction(QStringLiteral("heading"), 2);
  EXPECT_EQ(model->content(), QStringLiteral("one\n## two **x** *y*\nthree"));
  model->applyToolbarAction(QStringLiteral("heading"), 2);
  EXPECT_EQ(model->content(), QStringLiteral("one\ntwo **x** *y*\nthree"));
  model->applyToolbarAction(QStringLiteral("checkbox"), 0);
  EXPECT_EQ(model->content(), QStringLiteral("one\n- [ ] two **x** *y*\nthree"));
  // One edit for each of the four commands, the one that took the heading off included.
  EXPECT_EQ(edited.count(), 4);
}

TEST(RenderedEditorModel, AToolbarCommandPrefersTheFocusedLine) {
  const auto model = rendered_model_editable(QStringLiteral("one\ntwo"));
  model->rowFocusChanged(0, true);
  model->rowFocusChanged(1, true);
  // An empty selection at the start of "two"; the command then wraps the word at the caret.
  model->rowSelectionChanged(1, 0, 0);

  model->applyToolbarAction(QStringLiteral("bold"), 0);

  EXPECT_EQ(model->content(), QStringLiteral("one\n**two**"));
  EXPECT_EQ(model->focused_line(), 1);
}

TEST(RenderedEditorModel, AToolbarCommandWithNothingToActOnChangesNothing) {
  {
    // No line was ever focused.
    const auto model = rendered_model_editable(QStringLiteral("one"));
    QSignalSpy edited(model.get(), &RenderedEditorModel::edited);
    model->applyToolbarAction(QStringLiteral("bold"), 0);
    model->applyToolbarAction(QStringLiteral("heading"), 1);
    EXPECT_EQ(model->content(), QStringLiteral("one"));
    EXPECT_EQ(edited.count(), 0);
  }
  {
    // The screen's own commands, and an unknown one.
    const auto model = rendered_model_editable(QStringLiteral("one"));
    model->rowFocusChanged(0, true);
    QSignalSpy edited(model.get(), &RenderedEditorModel::edited);
    // These names are not formatting commands of the model, so each must leave the note alone,
    // even with a focused line to act on.
    for (const char* name : {"undo", "redo", "togglePreview", "versionHistory", "explode"}) {
      model->applyToolbarAction(QString::fromLatin1(name), 0);
    }
    EXPECT_EQ(model->content(), QStringLiteral("one"));
    EXPECT_EQ(edited.count(), 0);
  }
  {
    // Inline formatting has no place in a code or table source; a heading
    // still applies to the line.
    const auto model = rendered_model_editable(QStringLiteral("```\nx\n```\n| a | b |\n| --- | --- |\n| 1 | 2 |"));
    const int table = rendered_model_row_of(*model, 3);
    ASSERT_GE(table, 0);
    ASSERT_EQ(rendered_model_role(*model, table, BlockListModel::KindRole).toString(), QStringLiteral("table"));
    const QString before = model->content();
    for (const int row : {0, table}) {
      model->rowFocusChanged(row, true);
      // Selects one character in each block, so the commands have something to wrap and the
      // unchanged note is due to the kind of the row.
      model->rowSelectionChanged(row, 0, 1);
      for (const char* name : {"bold", "italic", "strikethrough", "link"}) {
        model->applyToolbarAction(QString::fromLatin1(name), 0);
      }
    }
    EXPECT_EQ(model->content(), before);
  }
}

TEST(RenderedEditorModel, AReadOnlyNoteTakesNoToolbarCommandNorCheckboxToggle) {
  RenderedEditorModel model;
  model.set_content(QStringLiteral("- [ ] buy milk\n| a |\n| --- |\n| 1 |"));
  // Reports the focus first, so that the toolbar command is not refused merely for want of a line.
  model.rowFocusChanged(0, true);
  QSignalSpy edited(&model, &RenderedEditorModel::edited);

  model.applyToolbarAction(QStringLiteral("bold"), 0);
  model.toggleCheckbox(0);
  // Row 1 is the table, a kind that accepts source edits in an editable note, so the refusal comes
  // from the note being read-only.
  model.rowSourceEdited(1, QStringLiteral("| b |\n| --- |\n| 2 |"));

  EXPECT_EQ(model.content(), QStringLiteral("- [ ] buy milk\n| a |\n| --- |\n| 1 |"));
  EXPECT_EQ(edited.count(), 0);
}

TEST(RenderedEditorModel, ACheckboxToggleRewritesOnlyTheBoxOfItsLine) {
  const auto model = rendered_model_editable(QStringLiteral("top\n  * [X] buy **milk**\r\nend"));
  const int row = rendered_model_row_of(*model, 1);
  ASSERT_EQ(rendered_model_role(*model, row, BlockListModel::KindRole).toString(), QStringLiteral("checkbox"));
  QSignalSpy edited(model.get(), &RenderedEditorModel::edited);

  // The toggle changes the one character between the brackets; the indentation, the "*", the bold
  // markers and the carriage return stay. A ticked box is written with a small "x", so the capital
  // "X" does not come back on the second toggle.
  model->toggleCheckbox(row);
  EXPECT_EQ(model->content(), QStringLiteral("top\n  * [ ] buy **milk**\r\nend"));
  model->toggleCheckbox(row);
  EXPECT_EQ(model->content(), QStringLiteral("top\n  * [x] buy **milk**\r\nend"));
  EXPECT_EQ(edited.count(), 2);

  // Rows of other kinds and rows past the end have no box.
  model->toggleCheckbox(0);
  model->toggleCheckbox(7);
  EXPECT_EQ(edited.count(), 2);
}

TEST(RenderedEditorModel, ASourceEditChangesOnlyItsBlocksLines) {
  const QString table = QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |");
  const struct {
    QString text;
    int line;
    QString kind;
    QString source;
    QString expected;
  } cases[] = {
      {QStringLiteral("before\n") + table + QStringLiteral("\nafter"), 1, QStringLiteral("table"),
       QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 3 |"),
       QStringLiteral("before\n| a | b |\n| --- | --- |\n| 1 | 3 |\nafter")},
      {QStringLiteral("before\n") + table + QStringLiteral("\nafter"), 1, QStringLiteral("table"),
       table + QStringLiteral("\n| 4 | 5 |"),
       QStringLiteral("before\n") + table + QStringLiteral("\n| 4 | 5 |\nafter")},
      {QStringLiteral("a\r\n") + QString(table).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) +
           QStringLiteral("\r\nz"),
       1, QStringLiteral("table"), QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 9 |"),
       QStringLiteral("a\r\n| a | b |\r\n| --- | --- |\r\n| 1 | 9 |\r\nz")},
      {QStringLiteral("a\n\n![cat](cat.png)\n\nb"), 2, QStringLiteral("image"), QStringLiteral("![dog](dog.png)"),
       QStringLiteral("a\n\n![dog](dog.png)\n\nb")},
      {QStringLiteral("a\n\n***\n\nb"), 2, QStringLiteral("rule"), QStringLiteral("* * *"),
       QStringLiteral("a\n\n* * *\n\nb")},
      {QStringLiteral("a\n\n    x = 1\nb"), 2, QStringLiteral("codeLine"), QStringLiteral("    x = 2"),
       QStringLiteral("a\n\n    x = 2\nb")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.source.toStdString());
    const auto model = rendered_model_editable(k.text);
    const int row = rendered_model_row_of(*model, k.line);
    ASSERT_GE(row, 0);
    ASSERT_EQ(rendered_model_role(*model, row, BlockListModel::KindRole).toString(), k.kind);

    // The source is the block's full text with plain line feeds, and it replaces the lines from
    // the block's first to its last. Four table lines may take the place of three, moving the rest
    // of the note down, and a block with carriage returns gets them back on each line.
    model->rowSourceEdited(row, k.source);

    EXPECT_EQ(model->content(), k.expected);
  }
}

TEST(RenderedEditorModel, ASourceEditOfATextRowChangesNothing) {
  const auto model = rendered_model_editable(QStringLiteral("# title\n- item\npara"));
  QSignalSpy edited(model.get(), &RenderedEditorModel::edited);

  // Heading, bullet and paragraph rows are edited through their displayed text. Written as source,
  // the "x" would replace the marker too.
  for (int row = 0; row < 3; ++row) model->rowSourceEdited(row, QStringLiteral("x"));
  model->rowSourceEdited(9, QStringLiteral("x"));

  EXPECT_EQ(model->content(), QStringLiteral("# title\n- item\npara"));
  EXPECT_EQ(edited.count(), 0);
}

TEST(RenderedEditorModel, ACodeLinePassesItsIndentationAsThePrefix) {
  // One tab or four spaces make up the prefix and the rest is content: with four spaces and then a
  // tab, the tab belongs to the content.
  const struct {
    QString line;
    QString prefix;
    QString content;
  } cases[] = {
      {QStringLiteral("\tx = 1"), QStringLiteral("\t"), QStringLiteral("x = 1")},
      {QStringLiteral("    x = 1"), QStringLiteral("    "), QStringLiteral("x = 1")},
      {QStringLiteral("    \tx"), QStringLiteral("    "), QStringLiteral("\tx")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line.toStdString());
    const auto model = rendered_model_editable(k.line);
    ASSERT_EQ(rendered_model_role(*model, 0, BlockListModel::KindRole).toString(), QStringLiteral("codeLine"));
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::BlockPrefixRole).toString(), k.prefix);
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::BlockContentRole).toString(), k.content);
    // The row shows and edits the whole line.
    EXPECT_EQ(rendered_model_role(*model, 0, BlockListModel::DisplayedTextRole).toString(), k.line);
  }

  // Its text view counts from the line's start: a chord over "x" wraps "x"
  // and the indentation stays once.
  const auto model = rendered_model_editable(QStringLiteral("    x = 1"));
  // The whole line is displayed, so "x" is at 4, behind the indentation. Were 4 counted from the
  // content "x = 1", it would point at the "1".
  model->rowAction(0, QStringLiteral("toggleBold"), 4, 1);
  EXPECT_EQ(model->content(), QStringLiteral("    **x** = 1"));

  // Its selection too: the caret's offset in the note and the toolbar's
  // selection are the line's.
  const auto selected = rendered_model_editable(QStringLiteral("a\n    x = 1"));
  selected->rowSelectionChanged(1, 8, 1);
  // The first line and its break take 2 units and the selected "1" is at 8 in its line, hence 10.
  // The four spaces are already in the 8 and must not be added once more as a prefix.
  EXPECT_EQ(selected->cursor_offset(), 10);
  selected->applyToolbarAction(QStringLiteral("strikethrough"), 0);
  EXPECT_EQ(selected->content(), QStringLiteral("a\n    x = ~~1~~"));
}

TEST(RenderedEditorModel, TheNoteFolderIsAnnouncedOnlyWhenItChanges) {
  RenderedEditorModel model;
  QSignalSpy changed(&model, &RenderedEditorModel::noteFolderChanged);
  EXPECT_EQ(model.note_folder(), QString());

  model.set_note_folder(QStringLiteral("/notes/a"));
  model.set_note_folder(QStringLiteral("/notes/a"));
  EXPECT_EQ(model.property("noteFolder").toString(), QStringLiteral("/notes/a"));
  // setProperty returns true just for a property the class declares and lets be written; for
  // another name it would add a dynamic property and return false.
  EXPECT_TRUE(model.setProperty("noteFolder", QStringLiteral("/notes/b")));

  EXPECT_EQ(model.note_folder(), QStringLiteral("/notes/b"));
  // One signal each for "/notes/a" and "/notes/b"; the repeated value in between sends none.
  EXPECT_EQ(changed.count(), 2);
}

// A text from outside (the note read again after another program wrote
// it): the focus and the caret stay with the text they were in, whichever
// row that is now; without the focus, the row Focus Editor goes back to
// follows the same way.
TEST(RenderedEditorModel, ATextFromOutsideKeepsTheCaretAtItsPlaceInTheText) {
  struct Case {
    const char* name;
    bool focused;
    QString before;
    int line;
    // Offset in the displayed text of the row, without markers, as is the one expected afterwards.
    int caret;
    QString after;
    int line_after;
    int caret_after;
    // Offset in the whole note, markers included. In the heading case, "intro" and its break take
    // 6, "# " takes 2 and the caret in "Title" is at 5, which makes 13 while the row's caret stays
    // 5.
    int offset_after;
  };
  const Case cases[] = {
      {"lines added above", true, QStringLiteral("one\ntwo\nthree"), 1, 2,
       QStringLiteral("zero\nzero again\none\ntwo\nthree"), 3, 2, 22},
      {"lines removed above", true, QStringLiteral("zero\none\ntwo\nthree"), 2, 3, QStringLiteral("two\nthree"), 0, 3,
       3},
      {"their words before the caret in its line", true, QStringLiteral("a\nalpha beta\nc"), 1, 10,
       QStringLiteral("a\nalpha THEIRS beta\nc"), 1, 17, 19},
      {"a heading's marker stays out of the caret", true, QStringLiteral("# Title\nbody"), 0, 5,
       QStringLiteral("intro\n# Title\nbody"), 1, 5, 13},
      {"the focus gone elsewhere", false, QStringLiteral("one\ntwo\nthree"), 1, 2,
       QStringLiteral("zero\none\ntwo\nthree"), 2, 2, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = rendered_model_editable(c.before);
    model->rowFocusChanged(c.line, true);
    model->rowSelectionChanged(c.line, c.caret, 0);
    // The focus is taken away after the selection was reported, so there is a caret to carry along
    // although no row has the focus.
    if (!c.focused) model->rowFocusChanged(c.line, false);
    QSignalSpy edited(model.get(), &RenderedEditorModel::edited);

    model->set_content(c.after);
    // Announcing the outside text as an edit would have it handled as the user's typing, although
    // it came from elsewhere.
    EXPECT_EQ(edited.count(), 0) << "no edit of the user's";
    // Checked before the unfocused case leaves the loop: the offset and the last focused line
    // follow the text there too, while the focused line stays at -1.
    EXPECT_EQ(model->cursor_offset(), c.offset_after);
    EXPECT_EQ(model->last_focused_line(), c.line_after);
    if (!c.focused) {
      EXPECT_EQ(model->focused_line(), -1);
      continue;
    }
    EXPECT_EQ(model->focused_line(), c.line_after);
    EXPECT_EQ(model->target_cursor_position(), c.caret_after);
    // The row is looked up again, since lines added or removed above have shifted the positions.
    // In the first case the caret's row goes from 1 to 3.
    const int row = model->rowOfLine(c.line_after);
    EXPECT_TRUE(rendered_model_role(*model, row, BlockListModel::IsFocusedRole).toBool());
    EXPECT_EQ(rendered_model_role(*model, row, BlockListModel::CursorPositionRole).toInt(), c.caret_after);
    // The row now at the old position must not keep the mark of the focus, or two fields would
    // claim the keys at once.
    for (int other = 0; other < model->blocks()->rowCount(); ++other) {
      if (other == row) continue;
      EXPECT_FALSE(rendered_model_role(*model, other, BlockListModel::IsFocusedRole).toBool()) << "row " << other;
    }
  }
}

}  // namespace
}  // namespace mw::test
