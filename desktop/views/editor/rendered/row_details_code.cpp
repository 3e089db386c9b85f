#include "desktop/views/editor/rendered/row_details.hpp"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/markdown/inline_parser.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "desktop/views/editor/rendered/fenced_code.hpp"
#include "desktop/views/editor/rendered/inline_spans.hpp"
#include "desktop/views/editor/rendered/table_layout.hpp"

// The keys by kind:
//   code:     "language"    the label above the code: the opening fence's text
//                           after its backticks, trimmed; "" for none
//   footnote: "label"       the footnote's label, without "[^" and "]"
//   table:    "columnCount" the grid's columns
//             "alignments"  per column "leading", "center" or "trailing"
//             "headerCells" per column a cell
//             "bodyRows"    per body line a list of cells, one per column
//   where a cell is {"text": its displayed text, "spans": its styles as the
//   rows' `spans` role gives them ({start, length, style}, UTF-16)}.

namespace mw::views::editor::rendered {

namespace {

QString code_details_text(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QVariantMap code_details_cell(std::u16string_view markdown_text) {
  return {{QStringLiteral("text"), code_details_text(displayed_text_of(markdown_text))},
          {QStringLiteral("spans"), displayed_span_maps(markdown_text)}};
}

QString code_details_alignment(TableCellAlignment alignment) {
  switch (alignment) {
    case TableCellAlignment::center:
      return QStringLiteral("center");
    case TableCellAlignment::trailing:
      return QStringLiteral("trailing");
    case TableCellAlignment::leading:
      break;
  }
  return QStringLiteral("leading");
}

QVariantMap code_details_table(const markdown::MarkdownTableBlock& table) {
  const TableLayout layout = table_layout(table);
  QStringList alignments;
  for (std::size_t column = 0; column < layout.column_count; ++column)
    alignments.push_back(code_details_alignment(table_cell_alignment(layout.alignments, column)));
  QVariantList headers;
  for (const std::u16string& cell : layout.headers) headers.push_back(code_details_cell(cell));
  QVariantList rows;
  for (const std::vector<std::u16string>& row : layout.rows) {
    QVariantList cells;
    for (const std::u16string& cell : row) cells.push_back(code_details_cell(cell));
    rows.push_back(cells);
  }
  return {{QStringLiteral("columnCount"), static_cast<int>(layout.column_count)},
          {QStringLiteral("alignments"), alignments},
          {QStringLiteral("headerCells"), headers},
          {QStringLiteral("bodyRows"), rows}};
}

}  // namespace

QVariantMap code_row_details(const markdown::MarkdownBlockNode& block,
                             const markdown::ParsedMarkdownDocument& document) {
  return std::visit(
      [&](const auto& node) -> QVariantMap {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, markdown::MarkdownCodeBlock>) {
          // From the fence as written: a four-backtick fence's language is
          // not its fourth backtick.
          const std::u16string_view opening = node.start_line < document.lines.size()
                                                  ? std::u16string_view(document.lines[node.start_line])
                                                  : std::u16string_view();
          return {{QStringLiteral("language"), code_details_text(fence_language(opening))}};
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownFootnoteDefinitionBlock>) {
          return {{QStringLiteral("label"), code_details_text(node.label)}};
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownTableBlock>) {
          return code_details_table(node);
        } else {
          return {};
        }
      },
      block);
}

}  // namespace mw::views::editor::rendered
