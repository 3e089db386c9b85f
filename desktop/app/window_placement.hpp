#pragma once

// Where an auxiliary window opens, worked out from the screens' free areas
// alone so that it can be checked without a display.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace mw::shell {

struct WindowPlaceInputs {
  // The window's own area, without the frame the window manager adds.
  QSize size;
  // Where it was last (its own area), if anywhere.
  std::optional<QRect> kept;
  // The main window's own area, while there is one on screen.
  std::optional<QRect> main_window;
  // What the window manager adds around a window's own area.
  QMargins frame;
  // Each screen's area free of panels; the first is the primary screen.
  std::vector<QRect> screens;
};

// The top left of the window's own area: where it was last while that place
// is on a screen, else centred on the main window (or on the primary screen
// without one); either moved as little as it takes for the whole frame to
// lie on that screen. A window larger than the screen keeps its top left
// corner, title bar included, on it.
[[nodiscard]] QPoint auxiliary_window_position(const WindowPlaceInputs& inputs);

}  // namespace mw::shell
