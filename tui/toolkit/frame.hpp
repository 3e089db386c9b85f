#pragma once

// One pass of drawing: widgets render into the frame's buffer, and the
// frame remembers where the terminal cursor is to show (no cursor unless a
// widget asks for one). The terminal hands out a frame over its buffer each
// pass; tests make one over a buffer of their own.

#include <concepts>
#include <optional>

#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/geometry.hpp"

namespace mw::tui {

template <class W>
concept Widget = requires(const W& w, Rect area, Buffer& buffer) { w.render(area, buffer); };

template <class W, class State>
concept StatefulWidget = requires(const W& w, Rect area, Buffer& buffer, State& state) {
  w.render(area, buffer, state);
};

class Frame {
 public:
  explicit Frame(Buffer& buffer) : buffer_(&buffer) {}

  Rect area() const { return buffer_->area(); }
  Buffer& buffer() { return *buffer_; }
  const Buffer& buffer() const { return *buffer_; }

  template <Widget W>
  void render_widget(const W& widget, Rect area) {
    widget.render(area, *buffer_);
  }
  template <class W, class State>
    requires StatefulWidget<W, State>
  void render_stateful_widget(const W& widget, Rect area, State& state) {
    widget.render(area, *buffer_, state);
  }

  void set_cursor_position(Position p) { cursor_ = p; }
  std::optional<Position> cursor_position() const { return cursor_; }
  void hide_cursor() { cursor_.reset(); }

 private:
  Buffer* buffer_;
  std::optional<Position> cursor_;
};

}  // namespace mw::tui
