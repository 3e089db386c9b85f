#pragma once

// A table block as its grid lays it out: as many columns as its widest line
// (the header, the delimiter line or the longest body row), every line
// padded with empty cells or cut to that many, and each column's alignment
// from its delimiter cell, a column without one leading-aligned. Cells are
// the engine's: trimmed, an escaped pipe already a plain "|" inside its
// cell, still inline markdown.
//
// Pure functions: any thread may call them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/markdown/blocks.hpp"

namespace mw::views::editor::rendered {

enum class TableCellAlignment : std::uint8_t { leading, center, trailing };

// The largest of the three counts; 0 for a table of nothing.
[[nodiscard]] std::size_t table_column_count(const std::vector<std::u16string>& headers,
                                             const std::vector<markdown::MarkdownTableAlignment>& alignments,
                                             const std::vector<std::vector<std::u16string>>& rows);

// Padded at the end (with `none`, with empty cells) or cut to `count`
// entries; a count of 0 leaves the list as it is.
[[nodiscard]] std::vector<markdown::MarkdownTableAlignment> normalized_alignments(
    std::vector<markdown::MarkdownTableAlignment> alignments, std::size_t count);
[[nodiscard]] std::vector<std::u16string> normalized_cells(std::vector<std::u16string> cells, std::size_t count);

// Where a cell of `column` places its text: `none` and `left` (and a column
// past the list) leading, `center` centred, `right` trailing.
[[nodiscard]] TableCellAlignment table_cell_alignment(const std::vector<markdown::MarkdownTableAlignment>& alignments,
                                                      std::size_t column);

struct TableLayout {
  std::size_t column_count = 0;
  std::vector<markdown::MarkdownTableAlignment> alignments;  // normalised
  std::vector<std::u16string> headers;                       // normalised
  std::vector<std::vector<std::u16string>> rows;             // each normalised

  friend bool operator==(const TableLayout&, const TableLayout&) = default;
};

[[nodiscard]] TableLayout table_layout(const markdown::MarkdownTableBlock& table);

}  // namespace mw::views::editor::rendered
