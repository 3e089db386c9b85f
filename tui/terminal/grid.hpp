#pragma once

// The embedded terminal's screen: a grid of character cells with a cursor,
// a drawing style, an alternate screen for full-screen programs and the
// scrollback of the normal screen; and `GridPerformer`, which applies a
// program's output to it as the parser decodes it.
//
// The model is deliberately small: no pending wrap (printing in the last
// column moves to the next line at once), no scrolling margins, one cell per
// character whatever its display width, and blanks that never take the
// drawing style's background. Every write outside the grid is skipped and
// every operation keeps the cursor inside it.

#include "tui/terminal/parser.hpp"
#include "tui/toolkit/style.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace mw::tui::terminal {

struct GridCell {
  char32_t ch = U' ';
  Style style;

  friend bool operator==(const GridCell&, const GridCell&) = default;
};

inline constexpr GridCell kBlankCell{};

struct SavedCursor {
  Style style;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

class TerminalGrid {
 public:
  static constexpr std::uint16_t kDefaultWidth = 80;
  static constexpr std::uint16_t kDefaultHeight = 24;
  static constexpr std::size_t kMaxScrollback = 10'000;

  TerminalGrid() : TerminalGrid(kDefaultWidth, kDefaultHeight) {}
  TerminalGrid(std::uint16_t width, std::uint16_t height);

  std::vector<GridCell> cells;                   // the normal screen, row by row
  std::vector<GridCell> alt_cells;               // the alternate screen
  std::deque<std::vector<GridCell>> scrollback;  // oldest first
  std::size_t max_scrollback = kMaxScrollback;
  std::string title;
  std::array<SavedCursor, 2> saved_cursors{};  // normal, alternate
  Style style;
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t cursor_x = 0;
  std::uint16_t cursor_y = 0;
  bool use_alt_screen = false;
  bool cursor_visible = true;
  // The shell asked for pastes between markers (private mode 2004).
  bool bracketed_paste = false;
  // Every cell stored so far: printed, blanked, moved, or copied into the
  // scrollback. What the panel measures a pass's work in.
  std::uint64_t cells_written = 0;

  // The screen on display.
  [[nodiscard]] std::vector<GridCell>& screen() noexcept { return use_alt_screen ? alt_cells : cells; }
  [[nodiscard]] const std::vector<GridCell>& screen() const noexcept { return use_alt_screen ? alt_cells : cells; }
  // The cell of the screen on display; none outside the grid.
  [[nodiscard]] const GridCell* cell(std::uint16_t x, std::uint16_t y) const noexcept;
  void put(std::uint16_t x, std::uint16_t y, const GridCell& cell) noexcept;

  // New screens of the new size with the overlapping top-left part kept;
  // the cursor clamped to the new last column and row.
  void resize(std::uint16_t new_width, std::uint16_t new_height);

  // Both by `count` rows (at least one) in one step; a count past the
  // height scrolls the height, as every row is blank by then. Scrolling up
  // the normal screen puts the rows that leave it into the scrollback,
  // oldest first, only as many as it keeps.
  void scroll_up(std::size_t count = 1);
  void scroll_down(std::size_t count);
  void clear();
  void clear_to_end();
  void clear_to_beginning();
  void clear_to_eol();
  void clear_to_bol();
  void clear_line();

  // Cursor moves and the line and character edits of the CSI table; a
  // count is taken at most as far as the screen reaches, each edit done in
  // one step.
  void print(char32_t c);
  void line_feed();
  void index();
  void reverse_index();
  void insert_lines(std::size_t count);
  void delete_lines(std::size_t count);
  void delete_characters(std::size_t count);
  void erase_characters(std::size_t count);
  void save_cursor();
  void restore_cursor();
  void enter_alt_screen();
  void leave_alt_screen();
  // The cursor limited to the last column and row (0 for an empty dimension).
  void clamp_cursor() noexcept;

 private:
  [[nodiscard]] std::size_t slot() const noexcept { return use_alt_screen ? 1 : 0; }
  void blank_row(std::uint16_t y);
  void blank_range(std::uint16_t y, std::uint16_t from, std::uint32_t to);  // [from, to)
  // Rows [first, first + count) of the screen on display, blanked.
  void blank_rows(std::size_t first, std::size_t count);
  // The top `count` rows of the normal screen as the newest lines.
  void keep_in_scrollback(std::size_t count);
};

// Applies the parser's callbacks to a grid it holds for one `advance`,
// which it stops once the grid's `cells_written` reaches `stop_at`.
class GridPerformer final : public VtPerformer {
 public:
  explicit GridPerformer(TerminalGrid& grid, std::uint64_t stop_at = UINT64_MAX) noexcept
      : grid_(grid), stop_at_(stop_at) {}

  [[nodiscard]] bool spent() const noexcept override { return grid_.cells_written >= stop_at_; }
  void print(char32_t c) override { grid_.print(c); }
  void execute(std::uint32_t code) override;
  void csi_dispatch(const CsiParams& params, std::string_view intermediates, char final_byte) override;
  void esc_dispatch(std::string_view intermediates, char final_byte) override;
  void osc_dispatch(std::span<const std::string_view> params) override;

 private:
  void private_modes(const CsiParams& params, bool set);
  void graphic_rendition(const CsiParams& params);

  TerminalGrid& grid_;
  std::uint64_t stop_at_;
};

// Feeds `bytes` to `parser` over `grid`.
void feed(VtParser& parser, TerminalGrid& grid, std::string_view bytes);

// Feeds `bytes` until the grid has written `cells` more cells, stopping
// after the byte that reached them, and answers how many bytes it took.
// The rest is the caller's to feed later, as if it came in another read.
// One byte writes at most two screens' worth (a whole-screen scroll with
// its rows into the scrollback).
[[nodiscard]] std::size_t feed(VtParser& parser, TerminalGrid& grid, std::string_view bytes, std::uint64_t cells);

}  // namespace mw::tui::terminal
