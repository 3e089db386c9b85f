#pragma once

// The accessibility bus (AT-SPI2, through libatspi) as dictation uses it:
// which object of the focused application has the keyboard, and writing
// text into it. glib and libatspi stay inside the .cpp file (gio's headers
// use the word `signals`, which Qt's keyword macro breaks).
//
// libatspi keeps one connection to the bus for the whole process, set up
// at the first call; a set-up that found no bus is tried again at the next
// call. Everything blocks on D-Bus replies for a moment; call it on the GUI
// thread only. Failures say why, never with the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw::services {

// A focused accessible object: the application's bus name and the object's
// path on it.
struct AtspiObjectId {
  std::string bus_name;
  std::string path;

  friend bool operator==(const AtspiObjectId&, const AtspiObjectId&) = default;
};

// The object with the keyboard focus in the application of process `pid`
// (the focused X11 window's), or in any application but this one when
// `pid` is none. None without a bus or a focused object.
[[nodiscard]] std::optional<AtspiObjectId> atspi_focused_object(std::optional<std::int32_t> pid);

struct AtspiInsertion {
  bool inserted = false;
  // Why not, when not inserted.
  std::string failure;
};

// Writes `text` (UTF-8) into the focused editable object of process `pid`
// (any application but this one when none): over its selection, else at
// its caret, and puts the caret after it.
[[nodiscard]] AtspiInsertion atspi_insert_text(std::string_view text, std::optional<std::int32_t> pid);

// A rectangle in screen pixels (x to the right, y downwards).
struct AtspiScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const AtspiScreenRect&, const AtspiScreenRect&) = default;
};

// Where the caret of the focused text object of process `pid` (any
// application but this one when none) is on screen: the extents of the
// character at the caret, or, with the caret after the last character, a
// rectangle of no width at that character's right edge. None without a
// bus, a focused text object, a caret or extents.
[[nodiscard]] std::optional<AtspiScreenRect> atspi_caret_screen_rect(std::optional<std::int32_t> pid);

}  // namespace mw::services
