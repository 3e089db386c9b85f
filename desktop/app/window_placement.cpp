#include "desktop/app/window_placement.hpp"

#include <algorithm>

namespace mw::shell {
namespace {

QRect framed(const QRect& own, const QMargins& frame) { return own.marginsAdded(frame); }

// The screen `area` overlaps most; none when it is on none.
const QRect* overlapping_most(const std::vector<QRect>& screens, const QRect& area) {
  const QRect* best = nullptr;
  long long best_overlap = 0;
  for (const QRect& screen : screens) {
    const QRect overlap = screen.intersected(area);
    const long long size = overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
    if (size > best_overlap) {
      best_overlap = size;
      best = &screen;
    }
  }
  return best;
}

// The screen holding `point`, else the one `area` overlaps most, else the
// primary one.
const QRect* screen_for(const std::vector<QRect>& screens, QPoint point, const QRect& area) {
  for (const QRect& screen : screens) {
    if (screen.contains(point)) return &screen;
  }
  const QRect* best = overlapping_most(screens, area);
  return best != nullptr ? best : &screens.front();
}

// `start` moved along one axis so that [start, start + length) lies in
// [low, high), or starting at `low` when it is too long for that.
int clamp_span(int start, int length, int low, int high) {
  if (length >= high - low) return low;
  return std::clamp(start, low, high - length);
}

}  // namespace

QPoint auxiliary_window_position(const WindowPlaceInputs& inputs) {
  const QSize size = inputs.size;
  if (inputs.screens.empty()) return inputs.kept ? inputs.kept->topLeft() : QPoint(0, 0);

  const auto onto = [&](const QRect& frame, const QRect& screen) {
    const int left = clamp_span(frame.left(), frame.width(), screen.left(), screen.right() + 1);
    const int top = clamp_span(frame.top(), frame.height(), screen.top(), screen.bottom() + 1);
    return QPoint(left + inputs.frame.left(), top + inputs.frame.top());
  };

  if (inputs.kept && inputs.kept->isValid()) {
    const QRect there = framed(QRect(inputs.kept->topLeft(), size), inputs.frame);
    if (const QRect* screen = overlapping_most(inputs.screens, there)) return onto(there, *screen);
  }

  const QRect& anchor = inputs.main_window && inputs.main_window->isValid() ? *inputs.main_window
                                                                             : inputs.screens.front();
  const QPoint centred(anchor.center().x() - (size.width() - 1) / 2, anchor.center().y() - (size.height() - 1) / 2);
  const QRect frame = framed(QRect(centred, size), inputs.frame);
  return onto(frame, *screen_for(inputs.screens, anchor.center(), frame));
}

}  // namespace mw::shell
