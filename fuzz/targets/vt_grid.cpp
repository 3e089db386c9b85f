// The embedded terminal's parser and grid, fed what a shell writes three
// ways: at once, in reads cut by a chunking pattern, and in parts that each
// stop at a cell allowance (as the panel's passes do). After every read the
// cursor is inside the grid, both screens have the grid's size and the
// scrollback keeps within its cap; all three leave the same screens,
// cursor, style, modes, title and scrollback. The grid is resized at the
// same offset of the output in all three.
//
// Input: width, height (1 to 40 columns, 1 to 20 rows), the resize offset
// (two bytes, little-endian, past the end meaning at the end), the new
// width and height, the chunking pattern's seed, the scrollback's cap (0 to
// 255 lines), the cell allowance less one; then the output.

#include "fuzz/targets/fuzz_target.hpp"

#include "tui/terminal/grid.hpp"
#include "tui/terminal/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>

namespace {

using mw::tui::terminal::TerminalGrid;
using mw::tui::terminal::VtParser;

constexpr std::size_t header_size = 9;

std::uint16_t columns_of(std::uint8_t b) { return static_cast<std::uint16_t>(1 + b % 40); }
std::uint16_t rows_of(std::uint8_t b) { return static_cast<std::uint16_t>(1 + b % 20); }

struct Layout {
  std::uint16_t width;
  std::uint16_t height;
  std::size_t resize_at;
  std::uint16_t new_width;
  std::uint16_t new_height;
  std::uint8_t pattern;
  std::size_t max_scrollback;
  std::uint64_t allowance;
  std::string_view output;
};

void check_bounds(const TerminalGrid& grid) {
  MW_FUZZ_CHECK(grid.cursor_x < grid.width);
  MW_FUZZ_CHECK(grid.cursor_y < grid.height);
  const std::size_t size = std::size_t{grid.width} * grid.height;
  MW_FUZZ_CHECK(grid.cells.size() == size);
  MW_FUZZ_CHECK(grid.alt_cells.size() == size);
  MW_FUZZ_CHECK(grid.scrollback.size() <= grid.max_scrollback);
  MW_FUZZ_CHECK(grid.title.size() <= mw::tui::terminal::kMaxOscBytes);
}

TerminalGrid fresh_grid(const Layout& layout) {
  TerminalGrid grid(layout.width, layout.height);
  grid.max_scrollback = layout.max_scrollback;
  return grid;
}

// The output before the resize, the resize, the output after it: each part
// handed to `feed_part`.
template <class FeedPart>
TerminalGrid run(const Layout& layout, FeedPart feed_part) {
  TerminalGrid grid = fresh_grid(layout);
  VtParser parser;
  feed_part(parser, grid, layout.output.substr(0, layout.resize_at));
  grid.resize(layout.new_width, layout.new_height);
  check_bounds(grid);
  feed_part(parser, grid, layout.output.substr(layout.resize_at));
  return grid;
}

void check_same(const TerminalGrid& a, const TerminalGrid& b) {
  MW_FUZZ_CHECK(a.width == b.width && a.height == b.height);
  MW_FUZZ_CHECK(a.cells == b.cells);
  MW_FUZZ_CHECK(a.alt_cells == b.alt_cells);
  MW_FUZZ_CHECK(a.scrollback == b.scrollback);
  MW_FUZZ_CHECK(a.cursor_x == b.cursor_x && a.cursor_y == b.cursor_y);
  MW_FUZZ_CHECK(a.style == b.style);
  MW_FUZZ_CHECK(a.use_alt_screen == b.use_alt_screen);
  MW_FUZZ_CHECK(a.cursor_visible == b.cursor_visible);
  MW_FUZZ_CHECK(a.title == b.title);
  for (std::size_t i = 0; i < a.saved_cursors.size(); ++i) {
    const auto& x = a.saved_cursors[i];
    const auto& y = b.saved_cursors[i];
    MW_FUZZ_CHECK(x.x == y.x && x.y == y.y && x.style == y.style);
  }
  MW_FUZZ_CHECK(a.cells_written == b.cells_written);
}

}  // namespace

MW_FUZZ_TARGET(vt_grid) {
  if (size < header_size) return 0;
  const Layout layout{
      .width = columns_of(data[0]),
      .height = rows_of(data[1]),
      .resize_at = std::min<std::size_t>(data[2] | std::size_t{data[3]} << 8, size - header_size),
      .new_width = columns_of(data[4]),
      .new_height = rows_of(data[5]),
      .pattern = data[6],
      .max_scrollback = data[7],
      .allowance = std::uint64_t{data[8]} + 1,
      .output = mw::fuzz::as_text(data + header_size, size - header_size),
  };

  const TerminalGrid whole = run(layout, [](VtParser& parser, TerminalGrid& grid, std::string_view part) {
    mw::tui::terminal::feed(parser, grid, part);
    check_bounds(grid);
  });

  std::minstd_rand lengths(layout.pattern + 1u);
  const TerminalGrid chunked = run(layout, [&](VtParser& parser, TerminalGrid& grid, std::string_view part) {
    while (!part.empty()) {
      const std::size_t n = std::min<std::size_t>(1 + lengths() % 16, part.size());
      mw::tui::terminal::feed(parser, grid, part.substr(0, n));
      check_bounds(grid);
      part.remove_prefix(n);
    }
  });
  check_same(chunked, whole);

  const TerminalGrid allowed = run(layout, [&](VtParser& parser, TerminalGrid& grid, std::string_view part) {
    while (!part.empty()) {
      const std::uint64_t before = grid.cells_written;
      const std::size_t taken = mw::tui::terminal::feed(parser, grid, part, layout.allowance);
      // Every part moves on, and only a part that did its allowance stops early.
      MW_FUZZ_CHECK(taken > 0 && taken <= part.size());
      if (taken < part.size()) MW_FUZZ_CHECK(grid.cells_written - before >= layout.allowance);
      check_bounds(grid);
      part.remove_prefix(taken);
    }
  });
  check_same(allowed, whole);
  return 0;
}
