#include "desktop/views/editor/rendered/block_rows_update.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "core/markdown/document_parser.hpp"
#include "core/text/utf16.hpp"

namespace mw::views::editor::rendered {
namespace block_rows_update_detail {

// The line holding offset `at`: the last one starting at or before it.
std::size_t line_holding(const std::vector<std::size_t>& starts, std::size_t at) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), at);
  return static_cast<std::size_t>(std::distance(starts.begin(), after)) - 1;
}

// The row whose block holds line `line`: the last one starting at or
// before it.
std::size_t row_holding(const std::vector<BlockRow>& rows, std::size_t line) {
  const auto after = std::upper_bound(rows.begin(), rows.end(), line, [](std::size_t wanted, const BlockRow& row) {
    return wanted < static_cast<std::size_t>(row.line_index);
  });
  const auto position = static_cast<std::size_t>(std::distance(rows.begin(), after));
  return position == 0 ? 0 : position - 1;
}

bool starts_block(markdown::MarkdownLineReading::Role role) {
  using Role = markdown::MarkdownLineReading::Role;
  return role == Role::line || role == Role::fence_open || role == Role::table_header;
}

// The rows of lines [first, end) on their own, their lines counted in the
// whole note: `first` starts a block, and `end` starts one or is the end,
// so they read as in the whole note.
std::vector<BlockRow> rows_of_lines(const std::vector<std::u16string>& lines, std::size_t first, std::size_t end,
                                    bool editable) {
  std::u16string text;
  for (std::size_t line = first; line < end; ++line) {
    if (line > first) text += u'\n';
    text += lines[line];
  }
  std::vector<BlockRow> rows = block_rows(markdown::parse_document(text), editable);
  for (BlockRow& row : rows) {
    row.line_index += static_cast<int>(first);
    row.end_line += static_cast<int>(first);
  }
  return rows;
}

}  // namespace block_rows_update_detail

NoteLines note_lines(std::u16string_view text) { return {utf16::split_lines(text), utf16::line_starts(text)}; }

TextChange text_change(std::u16string_view before, std::u16string_view after) {
  const auto [prefix, suffix] = utf16::shared_ends(before, after);
  return {prefix, before.size() - suffix - prefix, after.size() - suffix - prefix};
}

RowsUpdate update_rows(NoteLines& lines, std::u16string_view after, const TextChange& change,
                       const std::vector<BlockRow>& rows, bool editable) {
  using namespace block_rows_update_detail;
  const std::size_t before_size = after.size() - change.inserted + change.removed;
  if (rows.empty() || lines.lines.empty() || lines.starts.size() != lines.lines.size() ||
      lines.starts.back() > before_size || change.begin + change.removed > before_size) {
    lines = note_lines(after);
    return {0, rows.size(), rows_of_lines(lines.lines, 0, lines.lines.size(), editable), 0};
  }

  // Old lines [first_line, last_line] give way to the lines that part of
  // the text now reads: the last one ends where it did, moved by the change.
  const std::size_t first_line = line_holding(lines.starts, change.begin);
  const std::size_t last_line = line_holding(lines.starts, change.begin + change.removed);
  const std::size_t begin = lines.starts[first_line];
  const std::size_t old_end = last_line + 1 < lines.starts.size() ? lines.starts[last_line + 1] - 1 : before_size;
  const std::size_t new_end = old_end - change.removed + change.inserted;
  std::vector<std::u16string> changed = utf16::split_lines(after.substr(begin, new_end - begin));
  const std::size_t old_count = last_line - first_line + 1;
  const std::size_t new_count = changed.size();
  const auto line_shift = static_cast<std::ptrdiff_t>(new_count) - static_cast<std::ptrdiff_t>(old_count);

  std::vector<std::size_t> changed_starts;
  changed_starts.reserve(new_count);
  for (std::size_t at = begin; const std::u16string& line : changed) {
    changed_starts.push_back(at);
    at += line.size() + 1;
  }
  // Unsigned: adding the difference moves an offset either way.
  const std::size_t grown = change.inserted - change.removed;
  for (std::size_t line = last_line + 1; line < lines.starts.size(); ++line) lines.starts[line] += grown;
  const auto replace = [&](auto& into, auto&& from) {
    const auto at = into.begin() + static_cast<std::ptrdiff_t>(first_line);
    const std::size_t kept = std::min(old_count, new_count);
    std::move(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(kept), at);
    if (new_count > old_count) {
      into.insert(at + static_cast<std::ptrdiff_t>(kept),
                  std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(kept)),
                  std::make_move_iterator(from.end()));
    } else {
      into.erase(at + static_cast<std::ptrdiff_t>(kept), at + static_cast<std::ptrdiff_t>(old_count));
    }
  };
  replace(lines.lines, std::move(changed));
  replace(lines.starts, std::move(changed_starts));

  // Read from the block holding the line above the change (it may become a
  // table's header), block by block, down to the first block start below
  // the change that was one before.
  const std::vector<std::u16string>& now = lines.lines;
  const std::size_t last_changed = first_line + new_count - 1;
  const std::size_t first_row = row_holding(rows, first_line == 0 ? 0 : first_line - 1);
  const auto from_line = static_cast<std::size_t>(rows[first_row].line_index);
  std::size_t old_row = first_row;
  std::size_t end_line = now.size();
  std::size_t end_row = rows.size();
  std::vector<BlockRow> fresh;
  std::size_t block_start = from_line;
  const auto read_block = [&](std::size_t end) {
    if (end <= block_start) return;
    std::vector<BlockRow> block = rows_of_lines(now, block_start, end, editable);
    fresh.insert(fresh.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  };
  markdown::MarkdownLineState state;
  for (std::size_t line = from_line; line < now.size(); ++line) {
    const std::optional<std::u16string_view> next =
        line + 1 < now.size() ? std::optional<std::u16string_view>(now[line + 1]) : std::nullopt;
    const markdown::MarkdownLineReading reading = markdown::read_markdown_line(state, now[line], next, false);
    if (starts_block(reading.role)) {
      if (line > last_changed) {
        const auto was = static_cast<std::ptrdiff_t>(line) - line_shift;
        while (old_row < rows.size() && rows[old_row].line_index < was) ++old_row;
        if (old_row < rows.size() && rows[old_row].line_index == was) {
          end_line = line;
          end_row = old_row;
          break;
        }
      }
      read_block(line);
      block_start = line;
    }
    state = reading.after;
  }
  read_block(end_line);
  return {first_row, end_row - first_row, std::move(fresh), static_cast<int>(line_shift)};
}

}  // namespace mw::views::editor::rendered
