#pragma once

// A text drawn in an area, optionally in a block: lines placed by their own
// alignment or the paragraph's, cut at the right edge or word-wrapped, and
// scrolled by rows (wrapped rows when wrapping) and columns (without
// wrapping only: a wrapped row already fits).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/geometry.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui {

// Word wrapping; `trim` drops the blanks at each break.
struct Wrap {
  bool trim = true;
};

class Paragraph {
 public:
  explicit Paragraph(Text text) : text_(std::move(text)) {}

  Paragraph& block(Block b) {
    block_ = std::move(b);
    return *this;
  }
  Paragraph& style(const Style& s) {
    style_ = s;
    return *this;
  }
  Paragraph& alignment(Alignment a) {
    alignment_ = a;
    return *this;
  }
  Paragraph& wrap(Wrap w) {
    wrap_ = w;
    return *this;
  }
  Paragraph& scroll(std::uint16_t rows, std::uint16_t columns) {
    scroll_rows_ = rows;
    scroll_columns_ = columns;
    return *this;
  }

  // The rows the text takes in `width` columns.
  std::size_t line_count(std::uint16_t width) const;

  void render(Rect area, Buffer& buffer) const;

 private:
  Text text_;
  std::optional<Block> block_;
  Style style_;
  Alignment alignment_ = Alignment::Left;
  std::optional<Wrap> wrap_;
  std::uint16_t scroll_rows_ = 0;
  std::uint16_t scroll_columns_ = 0;
};

}  // namespace mw::tui
