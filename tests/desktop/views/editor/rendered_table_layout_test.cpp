/*
 * Parses small notes and checks how their tables become a rectangular grid, and which details a
 * table, code block or footnote hands to its row. Most layout tests go from table_of() to
 * table_layout(), which brings headers, body rows and alignments to one column count; a few call
 * the padding and alignment helpers directly. The row detail tests instead pass the first parsed
 * block, together with its document, to code_row_details() and read the resulting QVariantMap by
 * key.
 */
#include "desktop/views/editor/rendered/table_layout.hpp"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <string>
#include <variant>
#include <vector>

#include "core/markdown/blocks.hpp"
#include "core/markdown/document_parser.hpp"
#include "core/text/utf16.hpp"
#include "desktop/views/editor/rendered/row_details.hpp"

namespace mw::test::rendered_table_layout_tests {
namespace {

using markdown::MarkdownTableAlignment;
using views::editor::rendered::code_row_details;
using views::editor::rendered::normalized_alignments;
using views::editor::rendered::normalized_cells;
using views::editor::rendered::table_cell_alignment;
using views::editor::rendered::table_column_count;
using views::editor::rendered::table_layout;
using views::editor::rendered::TableCellAlignment;
using Cells = std::vector<std::u16string>;

// The note's first table as the engine reads it.
markdown::MarkdownTableBlock table_of(const std::u16string& note) {
  for (const auto& block : markdown::parse_document(note).blocks) {
    // Returned by copy, since the parsed document lives only as long as this loop.
    if (const auto* table = std::get_if<markdown::MarkdownTableBlock>(&block)) return *table;
  }
  // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
  // and the test goes on with an empty table.
  ADD_FAILURE() << "no table in " << utf16::to_utf8(note);
  return {};
}

// Asks for each column up to `columns` instead of walking the list, so a list shorter than the
// grid is exercised as well.
std::vector<TableCellAlignment> cell_alignments(const std::vector<MarkdownTableAlignment>& alignments,
                                                std::size_t columns) {
  std::vector<TableCellAlignment> placed;
  for (std::size_t column = 0; column < columns; ++column) placed.push_back(table_cell_alignment(alignments, column));
  return placed;
}

TEST(RenderedTableLayoutTest, TakesItsColumnsFromTheWidestLine) {
  // The header and delimiter lines have two cells and the body row three, so the count is 3 and
  // the header is filled up with an empty cell.
  const auto layout = table_layout(table_of(u"| A | B |\n| --- | --- |\n| 1 | 2 | 3 |"));
  EXPECT_EQ(layout.column_count, 3U);
  EXPECT_EQ(layout.headers, (Cells{u"A", u"B", u""}));
  ASSERT_EQ(layout.rows.size(), 1U);
  EXPECT_EQ(layout.rows[0], (Cells{u"1", u"2", u"3"}));
  EXPECT_EQ(cell_alignments(layout.alignments, 3),
            (std::vector<TableCellAlignment>{TableCellAlignment::leading, TableCellAlignment::leading,
                                             TableCellAlignment::leading}));
}

TEST(RenderedTableLayoutTest, PadsShortRowsAndCutsLongOnes) {
  const auto layout = table_layout(table_of(u"| a | b | c |\n|---|---|---|\n| 1 |\n| 1 | 2 | 3 | 4 |"));
  // The longest body row is the widest line: four columns.
  EXPECT_EQ(layout.column_count, 4U);
  EXPECT_EQ(layout.headers, (Cells{u"a", u"b", u"c", u""}));
  ASSERT_EQ(layout.rows.size(), 2U);
  // One cell in a grid of four: three empty cells are added at the end, and the cell that was
  // there keeps its column.
  EXPECT_EQ(layout.rows[0], (Cells{u"1", u"", u"", u""}));
  EXPECT_EQ(layout.rows[1], (Cells{u"1", u"2", u"3", u"4"}));
  EXPECT_EQ(layout.alignments.size(), 4U);

  EXPECT_EQ(normalized_cells({u"a", u"b", u"c"}, 2), (Cells{u"a", u"b"}));
  EXPECT_EQ(normalized_cells({u"a"}, 3), (Cells{u"a", u"", u""}));
  // A count of 0 leaves the cells as they are; it does not cut them to nothing.
  EXPECT_EQ(normalized_cells({u"a", u"b"}, 0), (Cells{u"a", u"b"}));
  // Missing alignments are filled with none, not with a copy of the last one given.
  EXPECT_EQ(normalized_alignments({MarkdownTableAlignment::right}, 2),
            (std::vector{MarkdownTableAlignment::right, MarkdownTableAlignment::none}));
  EXPECT_EQ(normalized_alignments({MarkdownTableAlignment::right, MarkdownTableAlignment::left}, 1),
            (std::vector{MarkdownTableAlignment::right}));
  EXPECT_EQ(table_column_count({}, {}, {}), 0U);
}

TEST(RenderedTableLayoutTest, AlignsEachColumnByItsDelimiterCell) {
  struct Case {
    std::u16string note;
    std::vector<TableCellAlignment> expected;
  };
  using A = TableCellAlignment;
  // A delimiter cell without colons ends up leading, the same as one with a colon on its left. The
  // second and third notes have no body rows, and the third has no outer pipes either; they are
  // still tables.
  const std::vector<Case> cases = {
      {u"| a | b | c |\n|:---|:---:|---:|\n| 1 | 2 | 3 |", {A::leading, A::center, A::trailing}},
      {u"| a | b |\n| --- | :--- |", {A::leading, A::leading}},
      {u"a | b\n---: | :---:\n", {A::trailing, A::center}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16::to_utf8(c.note));
    const auto layout = table_layout(table_of(c.note));
    EXPECT_EQ(cell_alignments(layout.alignments, layout.column_count), c.expected);
  }
  // A column past the alignments is leading.
  EXPECT_EQ(table_cell_alignment({MarkdownTableAlignment::right}, 3), TableCellAlignment::leading);
}

TEST(RenderedTableLayoutTest, AnEscapedPipeStaysInItsCell) {
  // In the note itself the escape is a single backslash before the pipe, and that backslash is
  // gone from the cell's text. The pipe inside the code span has no escape and still does not
  // split the cell, whose backticks stay at this stage.
  const auto layout = table_layout(table_of(u"| a \\| b | c |\n|---|---|\n| `x|y` | z \\| w |"));
  EXPECT_EQ(layout.column_count, 2U);
  EXPECT_EQ(layout.headers, (Cells{u"a | b", u"c"}));
  ASSERT_EQ(layout.rows.size(), 1U);
  EXPECT_EQ(layout.rows[0], (Cells{u"`x|y`", u"z | w"}));
}

TEST(RenderedTableLayoutTest, TheRowDetailsGiveTheGridItsCellsAndAlignments) {
  // The body row is wider than the header, so the third column exists only through "extra": its
  // header cell is empty and its alignment falls back to leading.
  const std::u16string note = u"| **A** | B |\n|:---:|---:|\n| 1 | [x](https://example.com) | extra |";
  const auto document = markdown::parse_document(note);
  // front() on an empty list is undefined, so the block count is asserted before it is used.
  ASSERT_EQ(document.blocks.size(), 1U);
  const QVariantMap details = code_row_details(document.blocks.front(), document);
  EXPECT_EQ(details.value(QStringLiteral("columnCount")).toInt(), 3);
  EXPECT_EQ(details.value(QStringLiteral("alignments")).toStringList(),
            (QStringList{QStringLiteral("center"), QStringLiteral("trailing"), QStringLiteral("leading")}));
  const QVariantList headers = details.value(QStringLiteral("headerCells")).toList();
  ASSERT_EQ(headers.size(), 3);
  const QVariantMap bold = headers[0].toMap();
  EXPECT_EQ(bold.value(QStringLiteral("text")).toString(), QStringLiteral("A"));
  const QVariantList spans = bold.value(QStringLiteral("spans")).toList();
  ASSERT_EQ(spans.size(), 1);
  // Span offsets count in the shown text: "**A**" is shown as "A", so its bold span starts at 0
  // with length 1, not at 2.
  EXPECT_EQ(spans[0].toMap().value(QStringLiteral("start")).toInt(), 0);
  EXPECT_EQ(spans[0].toMap().value(QStringLiteral("length")).toInt(), 1);
  EXPECT_EQ(spans[0].toMap().value(QStringLiteral("style")).toString(), QStringLiteral("bold"));
  EXPECT_EQ(headers[2].toMap().value(QStringLiteral("text")).toString(), QString());
  const QVariantList rows = details.value(QStringLiteral("bodyRows")).toList();
  ASSERT_EQ(rows.size(), 1);
  const QVariantList cells = rows[0].toList();
  ASSERT_EQ(cells.size(), 3);
  EXPECT_EQ(cells[1].toMap().value(QStringLiteral("text")).toString(), QStringLiteral("x"));
  EXPECT_EQ(cells[1].toMap().value(QStringLiteral("spans")).toList()[0].toMap().value(QStringLiteral("style")),
            QStringLiteral("link"));
  EXPECT_EQ(cells[2].toMap().value(QStringLiteral("text")).toString(), QStringLiteral("extra"));
}

// A cell past the raw view's long line is shown as written, its markers
// kept and no styles, as a row of that length is: no parse of it for a
// key, and the cell and the source agree on every character.
TEST(RenderedTableLayoutTest, ALongCellIsShownAsWrittenWithoutStyles) {
  // Each turn adds 20 characters, so the loop ends after 1024 turns with exactly 20480.
  std::u16string cell;
  while (cell.size() < 20 * 1024) cell += u"**bold** and `code` ";
  const std::u16string note = u"| A | B |\n|---|---|\n| " + cell + u" | short **b** |";
  const auto document = markdown::parse_document(note);
  ASSERT_EQ(document.blocks.size(), 1U);
  const QVariantMap details = code_row_details(document.blocks.front(), document);
  const QVariantList rows = details.value(QStringLiteral("bodyRows")).toList();
  ASSERT_EQ(rows.size(), 1);
  const QVariantList cells = rows[0].toList();
  ASSERT_EQ(cells.size(), 2);
  const QVariantMap long_cell = cells[0].toMap();
  // The cell's text comes back without its surrounding spaces, while `cell` ends in one, so a
  // space is added before comparing.
  EXPECT_EQ(long_cell.value(QStringLiteral("text")).toString().toStdU16String() + u" ", cell);
  EXPECT_TRUE(long_cell.value(QStringLiteral("spans")).toList().isEmpty());
  // Length is judged cell by cell: the short neighbor in the same row still loses its markers and
  // gets its bold span.
  const QVariantMap short_cell = cells[1].toMap();
  EXPECT_EQ(short_cell.value(QStringLiteral("text")).toString(), QStringLiteral("short b"));
  EXPECT_EQ(short_cell.value(QStringLiteral("spans")).toList().size(), 1);
}

TEST(RenderedTableLayoutTest, TheRowDetailsOfCodeBlocksAndFootnotes) {
  struct Case {
    std::u16string note;
    const char* key;
    QString value;
  };
  // The fence without an info string expects an empty language, and the fence of four backticks
  // shows that the additional backtick does not end up in the name.
  const std::vector<Case> cases = {
      {u"```yaml\na: 1\n```", "language", QStringLiteral("yaml")},
      {u"```\nx\n```", "language", QString()},
      {u"````js\nx\n````", "language", QStringLiteral("js")},
      {u"[^note1]: See the manual", "label", QStringLiteral("note1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16::to_utf8(c.note));
    const auto document = markdown::parse_document(c.note);
    ASSERT_FALSE(document.blocks.empty());
    const QVariantMap details = code_row_details(document.blocks.front(), document);
    // A missing key would also read as an empty string through value(), so the case with no
    // language proves something only if the key is known to be there.
    ASSERT_TRUE(details.contains(QLatin1String(c.key)));
    EXPECT_EQ(details.value(QLatin1String(c.key)).toString(), c.value);
  }
  // Other kinds are not this file's.
  const auto paragraph = markdown::parse_document(u"just text");
  EXPECT_TRUE(code_row_details(paragraph.blocks.front(), paragraph).isEmpty());
}

}  // namespace
}  // namespace mw::test::rendered_table_layout_tests
