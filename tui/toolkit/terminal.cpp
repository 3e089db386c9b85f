#include "tui/toolkit/terminal.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace mw::tui {

Terminal::Terminal(std::unique_ptr<Backend> backend, ColorMode mode) : backend_(std::move(backend)), mode_(mode) {}

Terminal::~Terminal() {
  if (cursor_shown_ == CursorShown::Shown) return;
  if (auto shown = backend_->write("\x1b[?25h"); !shown) {
    std::fprintf(stderr, "Failed to show the cursor: %s\n", shown.error().display().c_str());
  }
}

Result<Rect> Terminal::begin_pass() {
  auto size = backend_->size();
  if (!size) return std::unexpected(std::move(size.error()));
  const Rect area{0, 0, size->width, size->height};
  if (area != current_.area()) {
    current_.resize(area);
    previous_.resize(area);
    redraw_all_ = true;
  } else {
    current_.reset();
  }
  return area;
}

void Terminal::encode_cells() {
  const auto now = current_.content();
  const auto before = previous_.content();
  for (std::size_t i = 0; i < now.size(); ++i) {
    const Cell& cell = now[i];
    // A continuation is covered by the wide symbol before it, which
    // differs whenever it does.
    if ((!redraw_all_ && cell == before[i]) || cell.is_continuation()) continue;
    const Position p = current_.position_of(i);
    if (at_ != p) append_move(out_, p);
    const Look look{cell.fg, cell.bg, cell.modifier};
    if (!look_) {
      // Whatever the terminal was left in: start from its default.
      out_ += "\x1b[0m";
      look_ = Look{};
    }
    append_sgr(out_, *look_, look, mode_);
    look_ = look;
    out_ += cell.symbol;
    at_ = Position{static_cast<std::uint16_t>(p.x + std::max(1, symbol_width(cell.symbol))), p.y};
  }
}

Result<void> Terminal::end_pass(std::optional<Position> cursor) {
  out_.clear();
  encode_cells();
  if (cursor) {
    if (at_ != *cursor) append_move(out_, *cursor);
    at_ = *cursor;
    if (cursor_shown_ != CursorShown::Shown) out_ += "\x1b[?25h";
    cursor_shown_ = CursorShown::Shown;
  } else if (cursor_shown_ != CursorShown::Hidden) {
    out_ += "\x1b[?25l";
    cursor_shown_ = CursorShown::Hidden;
  }
  if (!out_.empty()) {
    if (auto written = backend_->write(out_); !written) {
      forget_terminal_state();
      return written;
    }
  }
  std::swap(current_, previous_);
  redraw_all_ = false;
  return {};
}

void Terminal::forget_terminal_state() {
  redraw_all_ = true;
  look_.reset();
  at_.reset();
  cursor_shown_ = CursorShown::Unknown;
}

}  // namespace mw::tui
