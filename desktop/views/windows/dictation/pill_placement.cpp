#include "desktop/views/windows/dictation/pill_placement.hpp"

#include <algorithm>

namespace mw::views::dictation {

const PillScreen* screen_holding(QPoint point, const std::vector<PillScreen>& screens) {
  for (const auto& screen : screens) {
    if (screen.frame.contains(point)) return &screen;
  }
  return screens.empty() ? nullptr : &screens.front();
}

QPoint clamped_into(QPoint top_left, QSize size, const QRect& area) {
  // QRect's right() and bottom() are the last pixels inside; the edges
  // compared here are the first ones outside.
  const int right = area.x() + area.width();
  const int bottom = area.y() + area.height();
  int x = top_left.x();
  int y = top_left.y();
  if (x + size.width() > right) x = right - size.width();
  if (x < area.x()) x = area.x();
  if (y + size.height() > bottom) y = bottom - size.height();
  if (y < area.y()) y = area.y();
  return {x, y};
}

std::optional<QPoint> pill_position(QSize size, const std::optional<QRect>& caret, QPoint pointer,
                                    const std::vector<PillScreen>& screens) {
  QPoint top_left = pointer;
  QPoint anchor = pointer;
  if (caret) {
    top_left = QPoint(caret->x(), caret->y() + caret->height() + caret_gap);
    // The caret's own bottom-left pixel: a caret tells its screen even when
    // the gap below it reaches past that screen.
    anchor = QPoint(caret->x(), caret->y() + std::max(caret->height() - 1, 0));
  }
  const PillScreen* screen = screen_holding(anchor, screens);
  if (screen == nullptr) return std::nullopt;
  return clamped_into(top_left, size, screen->available);
}

}  // namespace mw::views::dictation
