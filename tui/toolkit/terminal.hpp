#pragma once

// The terminal handle: each pass hands out a frame over a fresh buffer,
// then writes only what differs from the last pass, in one write to the
// back end. Cursor moves are written only where the next changed cell does
// not follow the last one written, SGR only where the look changes from the
// cell written before, nothing for the right half of a wide symbol. The
// cursor is shown, at its place, only in a pass whose frame set it. A new
// size (the first pass too) redraws every cell.
//
// Not thread-safe; one handle per back end.

#include <memory>
#include <optional>
#include <string>

#include "core/error/error.hpp"
#include "tui/toolkit/ansi.hpp"
#include "tui/toolkit/backend.hpp"
#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui {

class Terminal {
 public:
  // `mode` usually comes from color_mode_from_environment().
  Terminal(std::unique_ptr<Backend> backend, ColorMode mode);
  // Shows the cursor again if a pass hid it, printing "Failed to show the
  // cursor: " and the error to standard error if that fails.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // One pass: `render(Frame&)` draws the whole screen into a blank frame
  // of the back end's current size, then the changes go out. On a failure
  // of the size query or the write nothing is kept of the pass, and the
  // next one redraws every cell.
  template <class Render>
  [[nodiscard]] Result<void> draw(Render&& render) {
    auto area = begin_pass();
    if (!area) return std::unexpected(std::move(area.error()));
    Frame frame(current_);
    render(frame);
    return end_pass(frame.cursor_position());
  }

  Backend& backend() { return *backend_; }
  // The area of the last pass.
  Rect area() const { return previous_.area(); }

 private:
  Result<Rect> begin_pass();
  Result<void> end_pass(std::optional<Position> cursor);
  void encode_cells();
  void forget_terminal_state();

  enum class CursorShown : std::uint8_t { Unknown, Shown, Hidden };

  std::unique_ptr<Backend> backend_;
  ColorMode mode_;
  Buffer current_;
  Buffer previous_;
  bool redraw_all_ = true;
  // What the terminal is known to hold: the look the next cell is written
  // in and where the cursor stands (unknown at first and after a failure).
  std::optional<Look> look_;
  std::optional<Position> at_;
  CursorShown cursor_shown_ = CursorShown::Unknown;
  std::string out_;
};

}  // namespace mw::tui
