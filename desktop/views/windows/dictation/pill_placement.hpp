#pragma once

// Where the dictation pill goes: just below the text caret, else with its
// top-left corner at the pointer, on the screen holding that point and
// inside the part of it that panels leave free. Qt's screen coordinates:
// y grows downwards.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace mw::views::dictation {

// The gap between the caret's bottom and the pill's top edge.
inline constexpr int caret_gap = 24;

struct PillScreen {
  QRect frame;
  // What panels and docks leave free (QScreen::availableGeometry()).
  QRect available;

  friend bool operator==(const PillScreen&, const PillScreen&) = default;
};

// The first screen whose frame holds `point`, else the first of the list
// (the primary screen comes first); none for an empty list.
[[nodiscard]] const PillScreen* screen_holding(QPoint point, const std::vector<PillScreen>& screens);

// `top_left` moved so that a window of `size` lies inside `area`. A window
// wider than the area keeps its left edge on the area's, a taller one its
// top edge on the area's top.
[[nodiscard]] QPoint clamped_into(QPoint top_left, QSize size, const QRect& area);

// Where a pill of `size` goes for the caret rectangle `caret` or, without
// one, the pointer at `pointer`; none without any screen.
[[nodiscard]] std::optional<QPoint> pill_position(QSize size, const std::optional<QRect>& caret, QPoint pointer,
                                                  const std::vector<PillScreen>& screens);

}  // namespace mw::views::dictation
