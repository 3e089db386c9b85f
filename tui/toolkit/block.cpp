/*
 * Draws a frame in layers: the fill style, then the borders, then the titles on top of the border
 * rows. render clips the area to the buffer and returns when nothing is left, so the helpers it
 * calls can count on at least one row and one column. inner computes the room left for content
 * from the same borders, titles and padding, and draws nothing.
 */
#include "tui/toolkit/block.hpp"

#include <algorithm>

namespace mw::tui {

bool Block::has_title(TitlePosition position) const {
  return std::ranges::any_of(titles_, [position](const Title& t) { return t.position == position; });
}

Rect Block::inner(Rect area) const {
  const auto side = [this](Borders b) -> std::uint16_t { return borders_.contains(b) ? 1 : 0; };
  // A title shares the row of its border: with both at the top the content loses one row, not two.
  const std::uint16_t top = borders_.contains(Borders::Top) || has_title(TitlePosition::Top) ? 1 : 0;
  const std::uint16_t bottom = borders_.contains(Borders::Bottom) || has_title(TitlePosition::Bottom) ? 1 : 0;
  return area.inner(side(Borders::Left), top, side(Borders::Right), bottom)
      .inner(padding_.left, padding_.top, padding_.right, padding_.bottom);
}

void Block::render(Rect area, Buffer& buffer) const {
  area = area.intersection(buffer.area());
  if (area.empty()) return;
  buffer.set_style(area, style_);
  render_borders(area, buffer);
  render_titles(area, buffer, TitlePosition::Top);
  render_titles(area, buffer, TitlePosition::Bottom);
}

void Block::render_borders(Rect area, Buffer& buffer) const {
  // Needs a non-empty area: with no columns or rows, the last one would lie outside it.
  const std::uint16_t last_x = area.right() - 1;
  const std::uint16_t last_y = area.bottom() - 1;
  const bool top = borders_.contains(Borders::Top);
  const bool bottom = borders_.contains(Borders::Bottom);
  const bool left = borders_.contains(Borders::Left);
  const bool right = borders_.contains(Borders::Right);
  for (std::uint16_t x = area.x; x <= last_x; ++x) {
    if (top) buffer.set_string(x, area.y, "─", border_style_);
    if (bottom) buffer.set_string(x, last_y, "─", border_style_);
  }
  for (std::uint16_t y = area.y; y <= last_y; ++y) {
    if (left) buffer.set_string(area.x, y, "│", border_style_);
    if (right) buffer.set_string(last_x, y, "│", border_style_);
  }
  // Corners come after the lines because they replace the lines' ends. Where only one of the two
  // sides is drawn, its line runs through to the edge.
  if (top && left) buffer.set_string(area.x, area.y, "┌", border_style_);
  if (top && right) buffer.set_string(last_x, area.y, "┐", border_style_);
  if (bottom && left) buffer.set_string(area.x, last_y, "└", border_style_);
  if (bottom && right) buffer.set_string(last_x, last_y, "┘", border_style_);
}

void Block::render_titles(Rect area, Buffer& buffer, TitlePosition position) const {
  if (!has_title(position)) return;
  const std::uint16_t y = position == TitlePosition::Top ? area.y : area.bottom() - 1;
  const Rect row =
      area.inner(borders_.contains(Borders::Left) ? 1 : 0, 0, borders_.contains(Borders::Right) ? 1 : 0, 0);
  if (row.width == 0) return;
  // Later runs are drawn over earlier ones.
  for (const Alignment alignment : {Alignment::Left, Alignment::Center, Alignment::Right}) {
    std::size_t run = 0;
    std::size_t count = 0;
    for (const Title& t : titles_) {
      if (t.position != position || t.content.alignment.value_or(Alignment::Left) != alignment) continue;
      // Titles 4 and 6 columns wide make a run of 4 + 1 + 6 = 11.
      run += t.content.width() + (count++ > 0 ? 1 : 0);
    }
    if (count == 0) continue;
    // A run wider than the row is cut one column short, and that column
    // shows "…": a cut title says so.
    const bool cut = run > row.width;
    // A run of 11 in a row of 10 starting at x = 1 gives end = 10: text fills columns 1 to 9 and
    // the "…" stands in column 10.
    const std::uint32_t end = row.right() - (cut ? 1U : 0U);
    // The subtraction is unsigned and would wrap for a run wider than the row. Room 0 also makes
    // such a run start at row.x whatever its alignment.
    const std::size_t room = run < row.width ? row.width - run : 0;
    std::uint32_t x = row.x + (alignment == Alignment::Left ? 0 : alignment == Alignment::Center ? room / 2 : room);
    for (const Title& t : titles_) {
      if (t.position != position || t.content.alignment.value_or(Alignment::Left) != alignment) continue;
      // Also keeps end - x below from wrapping, since x may have stepped past end with the last
      // title.
      if (x >= end) break;
      const std::size_t width = std::min<std::size_t>(t.content.width(), end - x);
      t.content.render(buffer, static_cast<std::uint16_t>(x), y, static_cast<std::uint16_t>(width), alignment,
                       title_style_);
      // The column between two titles is skipped, not written, so a border line or an earlier run
      // still shows there.
      x += width + 1;
    }
    if (cut) {
      // In the look of the title text just before it.
      const Style look = end > row.x ? buffer.cell({static_cast<std::uint16_t>(end - 1), y}).style() : title_style_;
      buffer.set_string(static_cast<std::uint16_t>(end), y, "…", look);
    }
  }
}

}  // namespace mw::tui
