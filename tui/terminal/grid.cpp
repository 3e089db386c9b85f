/*
 * Holds the character screen of the embedded terminal and changes it as program output arrives.
 * feed() runs the bytes through a VtParser with a GridPerformer, which turns control codes and
 * escape sequences into cursor moves, style changes and TerminalGrid calls. Those calls act on
 * screen(), the primary or the alternate buffer, both row-major, and share one zero-based cursor
 * and one current style. Edits add the cells they write, copy or blank to cells_written, the
 * running total from which the second feed() sets its limit.
 */
#include "tui/terminal/grid.hpp"

#include "core/text/utf8.hpp"

#include <algorithm>

namespace mw::tui::terminal {

namespace {

constexpr std::uint16_t last_index(std::uint16_t size) noexcept { return size == 0 ? 0 : size - 1; }

constexpr std::uint16_t saturating_add(std::uint16_t a, std::uint32_t b) noexcept {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(a + b, 0xFFFF));
}

constexpr std::uint16_t saturating_sub(std::uint16_t a, std::uint32_t b) noexcept {
  return a > b ? static_cast<std::uint16_t>(a - b) : 0;
}

// Style carries one mask of modifiers to set and one to take away. Both helpers clear the bit in
// the opposite mask, so the latest code wins: after 1 and then 22, Bold is only in sub_modifier.
void add_modifier(Style& style, Modifier m) {
  style.add_modifier |= m;
  style.sub_modifier &= ~m;
}

void remove_modifier(Style& style, Modifier m) {
  style.sub_modifier |= m;
  style.add_modifier &= ~m;
}

Color named(unsigned index) { return Color::named(static_cast<NamedColor>(index)); }

}  // namespace

TerminalGrid::TerminalGrid(std::uint16_t w, std::uint16_t h)
    : cells(std::size_t{w} * h, kBlankCell), alt_cells(std::size_t{w} * h, kBlankCell), width(w), height(h) {}

const GridCell* TerminalGrid::cell(std::uint16_t x, std::uint16_t y) const noexcept {
  const std::size_t at = std::size_t{y} * width + x;
  const auto& shown = screen();
  if (x >= width || y >= height || at >= shown.size()) return nullptr;
  return &shown[at];
}

void TerminalGrid::put(std::uint16_t x, std::uint16_t y, const GridCell& value) noexcept {
  const std::size_t at = std::size_t{y} * width + x;
  auto& shown = screen();
  if (x >= width || y >= height || at >= shown.size()) return;
  shown[at] = value;
  ++cells_written;
}

// Keeps the top left part that both sizes share. From 80x24 to 100x20, rows 0 to 19 keep their 80
// columns and gain 20 blank ones; the four rows cut off do not go to scrollback.
void TerminalGrid::resize(std::uint16_t new_width, std::uint16_t new_height) {
  const auto resized = [&](const std::vector<GridCell>& old) {
    std::vector<GridCell> fresh(std::size_t{new_width} * new_height, kBlankCell);
    const std::uint16_t rows = std::min(height, new_height);
    const std::uint16_t columns = std::min(width, new_width);
    for (std::uint16_t y = 0; y < rows; ++y) {
      const auto from = old.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width);
      std::copy(from, from + columns, fresh.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * new_width));
    }
    return fresh;
  };
  // The lambda finds the old rows by the old width and height, so both buffers must be rebuilt
  // before these members change.
  cells = resized(cells);
  alt_cells = resized(alt_cells);
  width = new_width;
  height = new_height;
  clamp_cursor();
}

void TerminalGrid::clamp_cursor() noexcept {
  cursor_x = std::min(cursor_x, last_index(width));
  cursor_y = std::min(cursor_y, last_index(height));
}

// The end column is exclusive. It is 32 bits wide so that callers can pass cursor_x + 1 without
// wrapping, and is cut to the width so that the next row stays untouched.
void TerminalGrid::blank_range(std::uint16_t y, std::uint16_t from, std::uint32_t to) {
  if (y >= height) return;
  auto& shown = screen();
  const std::size_t row = std::size_t{y} * width;
  const std::size_t end = std::min<std::size_t>({row + std::min<std::uint32_t>(to, width), shown.size()});
  for (std::size_t at = row + from; at < end; ++at) shown[at] = kBlankCell;
  if (end > row + from) cells_written += end - (row + from);
}

void TerminalGrid::blank_row(std::uint16_t y) { blank_range(y, 0, width); }

void TerminalGrid::blank_rows(std::size_t first, std::size_t count) {
  auto& shown = screen();
  const std::size_t from = std::min(first * width, shown.size());
  const std::size_t to = std::min((first + count) * width, shown.size());
  std::fill(shown.begin() + static_cast<std::ptrdiff_t>(from), shown.begin() + static_cast<std::ptrdiff_t>(to),
            kBlankCell);
  cells_written += to - from;
}

// Copies the top rows of the primary buffer, so it must run before they are overwritten, with a
// count no larger than height. With a count of 5 and a cap of 3, rows 2, 3 and 4 are copied.
void TerminalGrid::keep_in_scrollback(std::size_t count) {
  // Rows the cap would drop again at once are never copied.
  const std::size_t kept = std::min(count, max_scrollback);
  for (std::size_t y = count - kept; y < count; ++y) {
    // At capacity the oldest line's storage takes the new one.
    std::vector<GridCell> line;
    if (scrollback.size() >= max_scrollback) {
      line = std::move(scrollback.front());
      scrollback.pop_front();
    }
    const auto row = cells.begin() + static_cast<std::ptrdiff_t>(y * width);
    line.assign(row, row + width);
    scrollback.push_back(std::move(line));
  }
  while (scrollback.size() > max_scrollback) scrollback.pop_front();
  cells_written += kept * width;
}

// A count of 0 scrolls one row, and one above height blanks the screen. On 80x24 with a count of
// 2, rows 0 and 1 go to scrollback (primary screen only), 1760 cells move up and rows 22 and 23
// are blanked.
void TerminalGrid::scroll_up(std::size_t count) {
  if (height == 0) return;
  const std::size_t rows = std::min<std::size_t>(std::max<std::size_t>(count, 1), height);
  if (!use_alt_screen) keep_in_scrollback(rows);
  auto& shown = screen();
  const auto moved = static_cast<std::ptrdiff_t>(rows * width);
  std::copy(shown.begin() + moved, shown.end(), shown.begin());
  cells_written += shown.size() - static_cast<std::size_t>(moved);
  blank_rows(height - rows, rows);
}

void TerminalGrid::scroll_down(std::size_t count) {
  if (height == 0) return;
  const std::size_t rows = std::min<std::size_t>(std::max<std::size_t>(count, 1), height);
  auto& shown = screen();
  const auto moved = static_cast<std::ptrdiff_t>(rows * width);
  // Source and target overlap with the target further on, so the copy runs from the end; a forward
  // copy would overwrite rows before reading them. Rows pushed off the bottom are dropped.
  std::copy_backward(shown.begin(), shown.end() - moved, shown.end());
  cells_written += shown.size() - static_cast<std::size_t>(moved);
  blank_rows(0, rows);
}

void TerminalGrid::clear() {
  std::fill(screen().begin(), screen().end(), kBlankCell);
  cells_written += screen().size();
  cursor_x = 0;
  cursor_y = 0;
}

void TerminalGrid::clear_to_end() {
  blank_range(cursor_y, cursor_x, width);
  for (std::uint32_t y = cursor_y + 1u; y < height; ++y) blank_row(static_cast<std::uint16_t>(y));
}

void TerminalGrid::clear_to_beginning() {
  for (std::uint16_t y = 0; y < cursor_y && y < height; ++y) blank_row(y);
  blank_range(cursor_y, 0, cursor_x + 1u);
}

void TerminalGrid::clear_to_eol() { blank_range(cursor_y, cursor_x, width); }

void TerminalGrid::clear_to_bol() { blank_range(cursor_y, 0, cursor_x + 1u); }

void TerminalGrid::clear_line() { blank_row(cursor_y); }

// The cursor wraps as soon as the last column is filled: with a width of 80, a character at column
// 79 moves it to column 0 of the next row, or scrolls when there is none.
void TerminalGrid::print(char32_t c) {
  if (cursor_x < width && cursor_y < height) put(cursor_x, cursor_y, {c, style});
  cursor_x = saturating_add(cursor_x, 1);
  if (cursor_x < width) return;
  cursor_x = 0;
  index();
}

void TerminalGrid::index() {
  if (cursor_y + 1u < height) {
    ++cursor_y;
  } else {
    scroll_up();
  }
}

// Goes to column 0 as well, so a line feed without a carriage return also starts at the left edge.
void TerminalGrid::line_feed() {
  cursor_x = 0;
  index();
}

void TerminalGrid::reverse_index() {
  if (cursor_y == 0) {
    scroll_down(1);
  } else {
    --cursor_y;
  }
}

// Inserting or deleting n lines at the cursor row moves the rows below it
// by n at once; more lines than the rows from the cursor down blank them
// all.
void TerminalGrid::insert_lines(std::size_t count) {
  // With 24 rows and the cursor on row 20, a count of 1 moves rows 20 to 22 down by one and drops
  // row 23; a count of 10 is cut to 4, so rows 20 to 23 are just blanked.
  if (cursor_y >= height) return;
  const std::size_t rows = std::min<std::size_t>(count, height - cursor_y);
  auto& shown = screen();
  const auto top = shown.begin() + static_cast<std::ptrdiff_t>(std::size_t{cursor_y} * width);
  const auto moved = static_cast<std::ptrdiff_t>(rows * width);
  std::copy_backward(top, shown.end() - moved, shown.end());
  cells_written += static_cast<std::size_t>(shown.end() - top - moved);
  blank_rows(cursor_y, rows);
}

void TerminalGrid::delete_lines(std::size_t count) {
  if (cursor_y >= height) return;
  const std::size_t rows = std::min<std::size_t>(count, height - cursor_y);
  auto& shown = screen();
  const auto top = shown.begin() + static_cast<std::ptrdiff_t>(std::size_t{cursor_y} * width);
  const auto moved = static_cast<std::ptrdiff_t>(rows * width);
  // The target lies before the source, so a forward copy reads each cell before overwriting it.
  // The freed rows are at the bottom, and the deleted lines do not enter scrollback.
  std::copy(top + moved, shown.end(), top);
  cells_written += static_cast<std::size_t>(shown.end() - top - moved);
  blank_rows(height - rows, rows);
}

void TerminalGrid::delete_characters(std::size_t count) {
  if (cursor_y >= height || cursor_x >= width) return;
  if (cursor_x + 1u >= width) {
    blank_range(cursor_y, cursor_x, cursor_x + 1u);
    return;
  }
  const std::size_t shift = std::min<std::size_t>(count, width - cursor_x);
  auto& shown = screen();
  const std::size_t row = std::size_t{cursor_y} * width;
  // Must run left to right, as cells are read from further right in the same row. With width 10,
  // the cursor at column 3 and a shift of 2, columns 3 to 7 take 5 to 9, and 8 and 9 become blank.
  for (std::size_t x = cursor_x; x < width; ++x) {
    const std::size_t source = x + shift;
    shown[row + x] = source < width ? shown[row + source] : kBlankCell;
  }
  cells_written += width - cursor_x;
}

void TerminalGrid::erase_characters(std::size_t count) {
  blank_range(cursor_y, cursor_x, static_cast<std::uint32_t>(std::min<std::size_t>(cursor_x + count, width)));
}

void TerminalGrid::save_cursor() { saved_cursors[slot()] = {style, cursor_x, cursor_y}; }

// The saved position may predate a resize, which leaves saved cursors alone, so it is clamped to
// the current size.
void TerminalGrid::restore_cursor() {
  const auto& saved = saved_cursors[slot()];
  style = saved.style;
  cursor_x = saved.x;
  cursor_y = saved.y;
  clamp_cursor();
}

// Entering twice must do nothing: a second pass would blank the alternate screen in use and
// replace the primary cursor saved in entry 0.
void TerminalGrid::enter_alt_screen() {
  if (use_alt_screen) return;
  saved_cursors[0] = {style, cursor_x, cursor_y};
  use_alt_screen = true;
  std::fill(alt_cells.begin(), alt_cells.end(), kBlankCell);
  cells_written += alt_cells.size();
  cursor_x = 0;
  cursor_y = 0;
}

void TerminalGrid::leave_alt_screen() {
  if (!use_alt_screen) return;
  // Cleared first, so that restore_cursor evaluates slot() with the primary screen active. The
  // primary cells need no restoring, as edits went to the other buffer.
  use_alt_screen = false;
  restore_cursor();
}

void GridPerformer::execute(std::uint32_t code) {
  auto& g = grid_;
  switch (code) {
    case 0x08:
      g.cursor_x = saturating_sub(g.cursor_x, 1);
      break;
    case 0x09: {
      // Tab stops lie every 8 columns: column 3 goes to 8, and 8 to 16. With a width of 80, column
      // 75 would give 80 and is held at 79.
      const std::uint32_t next = (g.cursor_x / 8u + 1u) * 8u;
      g.cursor_x = static_cast<std::uint16_t>(std::min<std::uint32_t>(next, last_index(g.width)));
      break;
    }
    case 0x0A:
    case 0x0B:
    case 0x0C:
      g.line_feed();
      break;
    case 0x0D:
      g.cursor_x = 0;
      break;
    default:
      break;
  }
}

void GridPerformer::csi_dispatch(const CsiParams& params, std::string_view intermediates, char final_byte) {
  if (!intermediates.empty() && intermediates.front() == '?') {
    private_modes(params, final_byte == 'h');
    return;
  }
  auto& g = grid_;
  // A count of 0 acts as 1 for moves and edits. Cases where 0 has a meaning of its own, such as J
  // and K, read params[0] directly.
  const std::uint16_t n = params[0] == 0 ? 1 : params[0];
  switch (final_byte) {
    case 'A':
      g.cursor_y = saturating_sub(g.cursor_y, n);
      break;
    case 'B':
      g.cursor_y = std::min(saturating_add(g.cursor_y, n), last_index(g.height));
      break;
    case 'C':
      g.cursor_x = std::min(saturating_add(g.cursor_x, n), last_index(g.width));
      break;
    case 'D':
      g.cursor_x = saturating_sub(g.cursor_x, n);
      break;
    case 'E':
      g.cursor_y = std::min(saturating_add(g.cursor_y, n), last_index(g.height));
      g.cursor_x = 0;
      break;
    case 'F':
      g.cursor_y = saturating_sub(g.cursor_y, n);
      g.cursor_x = 0;
      break;
    case 'G':
      g.cursor_x = saturating_sub(params[0], 1);
      g.clamp_cursor();
      break;
    case 'H':
    case 'f':
      // Positions arrive counted from 1, row first: 5;10 gives cursor_y 4 and cursor_x 9. 0 and 1
      // both mean the first row or column.
      g.cursor_y = saturating_sub(params[0], 1);
      g.cursor_x = saturating_sub(params[1], 1);
      g.clamp_cursor();
      break;
    case 'J':
      switch (params[0]) {
        case 0:
          g.clear_to_end();
          break;
        case 1:
          g.clear_to_beginning();
          break;
        case 2:
        case 3:
          g.clear();
          break;
        default:
          break;
      }
      break;
    case 'K':
      switch (params[0]) {
        case 0:
          g.clear_to_eol();
          break;
        case 1:
          g.clear_to_bol();
          break;
        case 2:
          g.clear_line();
          break;
        default:
          break;
      }
      break;
    case 'L':
      g.insert_lines(n);
      break;
    case 'M':
      g.delete_lines(n);
      break;
    case 'P':
      g.delete_characters(n);
      break;
    case 'S':
      g.scroll_up(n);
      break;
    case 'T':
      g.scroll_down(n);
      break;
    case 'X':
      g.erase_characters(n);
      break;
    case 'm':
      graphic_rendition(params);
      break;
    case 's':
      g.save_cursor();
      break;
    case 'u':
      g.restore_cursor();
      break;
    default:
      break;
  }
}

void GridPerformer::private_modes(const CsiParams& params, bool set) {
  auto& g = grid_;
  for (std::size_t i = 0; i < params.size(); ++i) {
    switch (params[i]) {
      case 25:
        g.cursor_visible = set;
        break;
      case 1047:
      case 1049:
        if (set) {
          g.enter_alt_screen();
        } else {
          g.leave_alt_screen();
        }
        break;
      case 1048:
        if (set) {
          g.save_cursor();
        } else {
          g.restore_cursor();
        }
        break;
      case 2004:
        g.bracketed_paste = set;
        break;
      default:
        break;
    }
  }
}

void GridPerformer::graphic_rendition(const CsiParams& params) {
  auto& style = grid_.style;
  const std::size_t count = params.size();
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned p = params[i];
    switch (p) {
      case 0:
        style = Style{};
        break;
      case 1:
        add_modifier(style, Modifier::Bold);
        break;
      case 2:
        add_modifier(style, Modifier::Dim);
        break;
      case 3:
        add_modifier(style, Modifier::Italic);
        break;
      case 4:
        add_modifier(style, Modifier::Underlined);
        break;
      case 5:
        add_modifier(style, Modifier::SlowBlink);
        break;
      case 7:
        add_modifier(style, Modifier::Reversed);
        break;
      case 8:
        add_modifier(style, Modifier::Hidden);
        break;
      case 9:
        add_modifier(style, Modifier::CrossedOut);
        break;
      case 22:
        remove_modifier(style, Modifier::Bold | Modifier::Dim);
        break;
      case 23:
        remove_modifier(style, Modifier::Italic);
        break;
      case 24:
        remove_modifier(style, Modifier::Underlined);
        break;
      case 25:
        remove_modifier(style, Modifier::SlowBlink);
        break;
      case 27:
        remove_modifier(style, Modifier::Reversed);
        break;
      case 28:
        remove_modifier(style, Modifier::Hidden);
        break;
      case 29:
        remove_modifier(style, Modifier::CrossedOut);
        break;
      case 37:
        style.fg = Color::named(NamedColor::White);
        break;
      case 39:
        style.fg = Color::reset();
        break;
      case 47:
        style.bg = Color::named(NamedColor::White);
        break;
      case 49:
        style.bg = Color::reset();
        break;
      case 97:
        style.fg = Color::named(NamedColor::White);
        break;
      case 107:
        style.bg = Color::named(NamedColor::White);
        break;
      case 38:
      case 48: {
        // The colour follows as 5 and a palette index, or 2 and three components. In 38;5;196;1, i
        // moves on by 2 and the loop's own step then reaches 1, Bold; without that skip the 5
        // would be read as SlowBlink.
        auto& target = p == 38 ? style.fg : style.bg;
        const unsigned selector = i + 1 < count ? params[i + 1] : 0;
        if (selector == 5 && i + 2 < count) {
          const unsigned index = params[i + 2];
          // Values above 255 become 0, where a bare cast would keep the low byte and turn 300 into
          // 44.
          target = Color::indexed(static_cast<std::uint8_t>(index > 255 ? 0 : index));
          i += 2;
        } else if (selector == 2 && i + 4 < count) {
          const auto component = [&](std::size_t at) {
            const unsigned v = params[at];
            return static_cast<std::uint8_t>(v > 255 ? 0 : v);
          };
          target = Color::rgb(component(i + 2), component(i + 3), component(i + 4));
          i += 4;
        }
        break;
      }
      default:
        // Relies on NamedColor listing its first seven colours in the order of codes 30 to 36, and
        // seven more from DarkGray on for 90 to 96. The eighth of each group has its own case
        // above.
        if (p >= 30 && p <= 36) {
          style.fg = named(p - 30);
        } else if (p >= 40 && p <= 46) {
          style.bg = named(p - 40);
        } else if (p >= 90 && p <= 96) {
          style.fg = named(static_cast<unsigned>(NamedColor::DarkGray) + (p - 90));
        } else if (p >= 100 && p <= 106) {
          style.bg = named(static_cast<unsigned>(NamedColor::DarkGray) + (p - 100));
        }
        break;
    }
  }
}

void GridPerformer::esc_dispatch(std::string_view intermediates, char final_byte) {
  // An intermediate changes the meaning of the final byte: ESC # 8 is not ESC 8 and must not
  // restore the cursor.
  if (!intermediates.empty()) return;
  auto& g = grid_;
  switch (final_byte) {
    case '7':
      g.save_cursor();
      break;
    case '8':
      g.restore_cursor();
      break;
    case 'D':
      g.index();
      break;
    case 'E':
      g.line_feed();
      break;
    case 'M':
      g.reverse_index();
      break;
    default:
      break;
  }
}

void GridPerformer::osc_dispatch(std::span<const std::string_view> params) {
  if (params.size() < 2 || (params[0] != "0" && params[0] != "2")) return;
  // A title that is not well-formed UTF-8 is dropped and the former one stays.
  if (!utf8::is_well_formed(params[1])) return;
  grid_.title = std::string(params[1]);
}

void feed(VtParser& parser, TerminalGrid& grid, std::string_view bytes) {
  GridPerformer performer(grid);
  (void)parser.advance(performer, bytes);
}

// Budgets by cells, not bytes, since a few bytes can scroll or blank a whole screen. With 1000
// cells counted so far and a budget of 500, the performer is given 1500; a sum that would overflow
// is held at UINT64_MAX.
std::size_t feed(VtParser& parser, TerminalGrid& grid, std::string_view bytes, std::uint64_t cells) {
  const std::uint64_t start = grid.cells_written;
  GridPerformer performer(grid, cells > UINT64_MAX - start ? UINT64_MAX : start + cells);
  return parser.advance(performer, bytes);
}

}  // namespace mw::tui::terminal
