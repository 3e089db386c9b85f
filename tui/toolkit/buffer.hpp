#pragma once

// A rectangle of cells, row after row: what a frame draws into and what the
// terminal compares with the last frame. Every text enters through
// `set_string`, which makes it safe to show: control characters and
// ill-formed UTF-8 never reach a cell, and wide symbols are kept whole (a
// wide symbol half overwritten leaves a blank in its other half; one that
// the clip edge cuts leaves a blank).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tui/toolkit/cell.hpp"
#include "tui/toolkit/geometry.hpp"
#include "tui/toolkit/style.hpp"

namespace mw::tui {

class Buffer {
 public:
  Buffer() = default;
  // Blank cells over `area`.
  static Buffer empty(Rect area);

  Rect area() const { return area_; }
  std::span<const Cell> content() const { return cells_; }
  std::span<Cell> content() { return cells_; }

  // `p` must lie in the area.
  Cell& cell(Position p) { return cells_[index_of(p)]; }
  const Cell& cell(Position p) const { return cells_[index_of(p)]; }
  std::size_t index_of(Position p) const {
    return std::size_t{static_cast<std::uint16_t>(p.y - area_.y)} * area_.width + static_cast<std::uint16_t>(p.x - area_.x);
  }
  Position position_of(std::size_t index) const {
    return {static_cast<std::uint16_t>(area_.x + index % area_.width),
            static_cast<std::uint16_t>(area_.y + index / area_.width)};
  }

  // Writes `text` from (x, y) to the right edge of the area, in `style`
  // patched over each cell's; answers the position after the last cell
  // written. Line feeds and carriage returns are dropped, a tab is one
  // blank, every other control character (C0, DEL, C1) and each ill-formed
  // sequence becomes U+FFFD. Nothing is written when (x, y) lies outside.
  Position set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style);
  // The same within at most `max_width` columns.
  Position set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width,
                       const Style& style);

  // Patches `style` over every cell of `area` within the buffer.
  void set_style(Rect area, const Style& style);
  // Blanks every cell of `area` within the buffer in the default look; a
  // wide symbol the edge of `area` cuts loses its other half too.
  void clear(Rect area);
  // Blanks every cell.
  void reset();
  // A new area of blank cells.
  void resize(Rect area);

  friend bool operator==(const Buffer&, const Buffer&) = default;

 private:
  // Puts one symbol of `width` columns at `p`, mending the wide symbols it
  // overwrites half of.
  void put(Position p, std::string_view symbol, int width, const Style& style);

  Rect area_;
  std::vector<Cell> cells_;
};

}  // namespace mw::tui
