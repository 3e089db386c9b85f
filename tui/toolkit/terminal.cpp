/*
 * Draws each pass as a difference. begin_pass() makes current_ a blank buffer of the back end's
 * size, and end_pass() encodes the cells that differ from previous_ into out_ and sends it. The
 * buffers swap only after a successful write, so previous_ stands for what the terminal shows. A
 * failed write makes the tracked look, position and cursor state unknown, and the next pass
 * redraws in full.
 */
#include "tui/toolkit/terminal.hpp"

#include <cstdio>
#include <utility>

namespace mw::tui {

Terminal::Terminal(std::unique_ptr<Backend> backend, ColorMode mode) : backend_(std::move(backend)), mode_(mode) {}

Terminal::~Terminal() {
  // Unknown goes on to the write too: a write that failed may have sent the hide sequence before
  // it broke off.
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
    // A full pass writes about two bytes a cell.
    out_.reserve(std::size_t{area.area()} * 2);
  } else {
    // After a swap this buffer still holds the cells of the pass before last.
    current_.reset();
  }
  return area;
}

void Terminal::encode_cells() {
  const auto now = current_.content();
  const auto before = previous_.content();
  const Rect area = current_.area();
  const std::uint16_t right = area.right();
  const std::uint16_t bottom = area.bottom();
  std::size_t i = 0;
  for (std::uint16_t y = area.y; y < bottom; ++y) {
    for (std::uint16_t x = area.x; x < right; ++x, ++i) {
      const Cell& cell = now[i];
      // A continuation is covered by the wide symbol before it, which
      // differs whenever it does.
      if ((!redraw_all_ && cell == before[i]) || cell.is_continuation()) continue;
      const Position p{x, y};
      // An unset position equals none, so the first cell written after a failure gets a move.
      if (at_ != p) append_move(out_, p);
      const Look look{cell.fg, cell.bg, cell.modifier};
      if (!look_) {
        // Whatever the terminal was left in: start from its default.
        out_ += "\x1b[0m";
        look_ = Look{};
      }
      if (look != *look_) {
        append_sgr(out_, *look_, look, mode_);
        look_ = look;
      }
      if (cell.symbol.size() == 1) {
        out_.push_back(cell.symbol.front());
      } else {
        out_ += cell.symbol;
      }
      // A wide symbol is followed by its continuation in the same row.
      const bool wide = x + 1 < right && now[i + 1].is_continuation();
      // In a row 80 wide, writing column 79 leaves {80, y}, which is no cell's position, so the
      // next row starts with an explicit move and does not rely on the terminal wrapping.
      at_ = Position{static_cast<std::uint16_t>(x + (wide ? 2 : 1)), y};
    }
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
