/*
 * Turns each row of the bitmap into one Line, giving every cell its own two-column span so that a
 * terminal's tall, narrow character cells come out roughly square.
 */
#include "tui/views/logo.hpp"

#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::logo {

std::vector<Line> lines() {
  using tui::theme::Slot;
  const Style set = dialog::chrome::fg(Slot::accent);
  const Style clear = tui::bg(dialog::chrome::color(Slot::bg_base));
  std::vector<Line> out;
  for (const std::string_view row : kBitmap) {
    Line line(Span("  ", clear));
    for (const char cell : row) line.spans.emplace_back(cell == '#' ? "██" : "  ", cell == '#' ? set : clear);
    line.spans.emplace_back("      ", clear);
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace mw::tui::views::logo
