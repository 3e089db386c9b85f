/*
 * Measures and draws text through the same wrap_line call, so both agree on rows for equal widths.
 * Rendering feeds rows to one lambda that handles scrolling and the bottom edge.
 */
#include "tui/toolkit/paragraph.hpp"

#include "tui/toolkit/wrap.hpp"

namespace mw::tui {

// Takes no account of the block: pass the width inside it to match what render wraps to.
std::size_t Paragraph::line_count(std::uint16_t width) const {
  if (!wrap_) return text_.lines.size();
  std::size_t rows = 0;
  for (const Line& line : text_.lines) rows += wrap_line(line, width, wrap_->trim).size();
  return rows;
}

void Paragraph::render(Rect area, Buffer& buffer) const {
  area = area.intersection(buffer.area());
  if (area.empty()) return;
  buffer.set_style(area, style_);
  Rect inner = area;
  if (block_) {
    block_->render(area, buffer);
    inner = block_->inner(area);
  }
  if (inner.empty()) return;

  const Alignment fallback = text_.alignment.value_or(alignment_);
  std::size_t skip = scroll_rows_;
  std::uint16_t y = inner.y;
  // Returns false once the area is full, which ends the whole render. Skipped rows leave y alone.
  const auto draw = [&](const Line& row, std::size_t columns) {
    if (skip > 0) {
      --skip;
      return true;
    }
    row.render(buffer, inner.x, y, inner.width, fallback, text_.style, columns);
    return ++y < inner.bottom();
  };
  for (const Line& line : text_.lines) {
    if (!wrap_) {
      if (!draw(line, scroll_columns_)) return;
      continue;
    }
    for (const Line& row : wrap_line(line, inner.width, wrap_->trim)) {
      if (!draw(row, 0)) return;
    }
  }
}

}  // namespace mw::tui
