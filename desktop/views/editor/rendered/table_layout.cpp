#include "desktop/views/editor/rendered/table_layout.hpp"

#include <algorithm>
#include <utility>

namespace mw::views::editor::rendered {

std::size_t table_column_count(const std::vector<std::u16string>& headers,
                               const std::vector<markdown::MarkdownTableAlignment>& alignments,
                               const std::vector<std::vector<std::u16string>>& rows) {
  std::size_t count = std::max(headers.size(), alignments.size());
  for (const std::vector<std::u16string>& row : rows) count = std::max(count, row.size());
  return count;
}

std::vector<markdown::MarkdownTableAlignment> normalized_alignments(
    std::vector<markdown::MarkdownTableAlignment> alignments, std::size_t count) {
  if (count > 0) alignments.resize(count, markdown::MarkdownTableAlignment::none);
  return alignments;
}

std::vector<std::u16string> normalized_cells(std::vector<std::u16string> cells, std::size_t count) {
  if (count > 0) cells.resize(count);
  return cells;
}

TableCellAlignment table_cell_alignment(const std::vector<markdown::MarkdownTableAlignment>& alignments,
                                        std::size_t column) {
  if (column >= alignments.size()) return TableCellAlignment::leading;
  switch (alignments[column]) {
    case markdown::MarkdownTableAlignment::center:
      return TableCellAlignment::center;
    case markdown::MarkdownTableAlignment::right:
      return TableCellAlignment::trailing;
    case markdown::MarkdownTableAlignment::none:
    case markdown::MarkdownTableAlignment::left:
      break;
  }
  return TableCellAlignment::leading;
}

TableLayout table_layout(const markdown::MarkdownTableBlock& table) {
  TableLayout layout;
  layout.column_count = table_column_count(table.headers, table.alignments, table.rows);
  layout.alignments = normalized_alignments(table.alignments, layout.column_count);
  layout.headers = normalized_cells(table.headers, layout.column_count);
  layout.rows.reserve(table.rows.size());
  for (const std::vector<std::u16string>& row : table.rows)
    layout.rows.push_back(normalized_cells(row, layout.column_count));
  return layout;
}

}  // namespace mw::views::editor::rendered
