/*
 * Draws a text prompt over the frame. The row count from message_rows fixes both the frame's
 * height and the split between message and input box.
 */
#include "tui/views/dialog/prompt.hpp"

#include <algorithm>

#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::prompt {

std::uint16_t message_rows(const std::vector<Line>& message) {
  std::size_t rows = 0;
  for (const Line& line : message) {
    std::size_t chars = 0;
    for (const Span& span : line.spans) chars += text::char_count(span.content);
    // Adding 56 before dividing rounds up: 57 characters give 1 row and 58 give 2. An empty line
    // counts as 1 character, so it still takes a row.
    rows += (std::max<std::size_t>(chars, 1) + 56) / 57;
  }
  return static_cast<std::uint16_t>(std::clamp<std::size_t>(rows, 1, 65535));
}

void draw(Frame& frame, const ContextPrompt& prompt) {
  const std::uint16_t rows = message_rows(prompt.title());
  // The sum is capped before narrowing: 65535 message rows plus 7 would wrap to 6 in 16 bits.
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(std::size_t{rows} + 7, 65535));
  const Rect inner = chrome::draw_frame(
      frame, frame.area(),
      {.title = "Prompt",
       .width = 61,
       .height = height,
       .hints = chrome::key_hints({{prompt.multiline() ? "Ctrl+Enter" : "Enter", "Submit"}, {"Esc", "Cancel"}})});
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(rows), Constraint::length(3)});
  frame.render_widget(Paragraph(Text(prompt.title())).wrap({.trim = true}), parts[0]);
  prompt.text_area().render(parts[1], frame.buffer());
}

}  // namespace mw::tui::views::dialog::prompt
