// The embedded terminal's panel: its frame, the grid's rows and the cursor,
// with the grid and the pseudo-terminal kept at the panel's size.

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/utf8.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/views/body/notebook/notebook.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::body::notebook {
namespace {

using dialog::chrome::fg;
using dialog::chrome::on;
using tui::theme::Slot;

std::string utf8_of(char32_t c) { return std::string(utf8::encode(c).view()); }

Block panel_block(const TerminalContext& terminal) {
  const bool focused = terminal.focused;
  return Block()
      .borders(terminal.position == TerminalPosition::Right ? Borders::Left : Borders::Top)
      .style(on(Slot::text_tertiary, Slot::bg_base))
      .title_top(Line(Span(" Terminal (bash) ", focused ? on(Slot::fg_on_accent, Slot::accent) : fg(Slot::fg_dim))))
      .title_bottom(Line(Span(focused ? " Ctrl+Esc or Ctrl+T to unfocus " : " Ctrl+T to focus ", fg(Slot::text_tertiary)))
                        .aligned(Alignment::Right));
}

// One grid row as spans, a span per run of one style; positions beyond the
// grid are blanks with no style.
Line grid_row(const terminal::TerminalGrid& grid, std::size_t g, std::uint16_t columns) {
  Line line;
  const std::size_t shown = std::min<std::size_t>(grid.width, columns);
  const auto& screen = grid.screen();
  std::string run;
  Style run_style;
  const auto flush = [&] {
    if (!run.empty()) line.spans.emplace_back(std::move(run), run_style);
    run.clear();
  };
  for (std::size_t c = 0; c < shown; ++c) {
    const bool inside = g < grid.height;
    const terminal::GridCell cell = inside ? screen[g * grid.width + c] : terminal::GridCell{};
    const Style style = inside ? cell.style : Style{};
    if (style != run_style) {
      flush();
      run_style = style;
    }
    utf8::append(run, cell.ch);
  }
  flush();
  return line;
}

}  // namespace

Rect terminal_grid_area(Rect area, const TerminalContext& terminal) { return panel_block(terminal).inner(area); }

void draw_terminal_panel(Frame& frame, Rect area, const TerminalContext& terminal) {
  const Block block = panel_block(terminal);
  frame.render_widget(block, area);
  const Rect grid_area = block.inner(area);

  const terminal::TerminalGrid& grid = terminal.grid;
  std::vector<Line> rows;
  rows.reserve(grid_area.height);
  for (std::size_t r = 0; r < grid_area.height; ++r) rows.push_back(grid_row(grid, r + terminal.scroll_offset, grid_area.width));
  frame.render_widget(Paragraph(Text(std::move(rows))), grid_area);

  if (!terminal.focused || !grid.cursor_visible) return;
  const std::size_t row = grid.cursor_y > terminal.scroll_offset ? grid.cursor_y - terminal.scroll_offset : 0;
  if (row >= grid_area.height || grid.cursor_x >= grid_area.width) return;
  const terminal::GridCell* under = grid.cell(grid.cursor_x, grid.cursor_y);
  frame.buffer().set_stringn(static_cast<std::uint16_t>(grid_area.x + grid.cursor_x),
                             static_cast<std::uint16_t>(grid_area.y + row), under ? utf8_of(under->ch) : " ", 1,
                             on(Slot::fg_on_accent, Slot::accent));
}

}  // namespace mw::tui::views::body::notebook
