#include "tui/views/dialog/messages.hpp"

#include <algorithm>

#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog {
namespace {

using chrome::fg;
using tui::theme::Slot;

// Each line break starts a row; rows wrap at words, dropping the blanks at
// each break.
void draw_body(Frame& frame, Rect area, std::string_view text) {
  frame.render_widget(Paragraph(Text::raw(text)).wrap({.trim = true}), area);
}

}  // namespace

void alert::draw(Frame& frame, std::string_view message) {
  const Rect inner = chrome::draw_frame(frame, frame.area(), {.title = "Alert", .width = 45, .height = 8});
  const auto [body, hint] = chrome::body_and_footer(inner, 3);
  // Line breaks do not start rows: the pieces run together.
  std::string joined(message);
  std::erase_if(joined, [](char c) { return c == '\n' || c == '\r'; });
  frame.render_widget(Paragraph(Text(Line(joined))).wrap({.trim = true}), body);
  chrome::draw_footer(frame, hint, "Press any key to close");
}

void confirm::draw(Frame& frame, const Confirmation& confirmation) {
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "Confirm",
                                         .width = 40,
                                         .height = 7,
                                         .hints = chrome::key_hints({{"y/Enter", "Confirm"}, {"n/Esc", "Cancel"}})});
  draw_body(frame, inner, confirmation.message);
}

void info::draw(Frame& frame, const InfoDialog& dialog) {
  const std::size_t n = std::max<std::size_t>(dialog.lines.size(), 1);
  const Rect area = frame.area();
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>({area.height, n + 6, 65535}));
  const Rect inner = chrome::draw_frame(
      frame, area, {.title = dialog.title, .width = std::min<std::uint16_t>(area.width, 60), .height = height});
  const auto [body, hint] = chrome::body_and_footer(inner, n + 1);
  frame.render_widget(Paragraph(Text(dialog.lines, fg(Slot::fg_primary))).wrap({.trim = false}), body);
  chrome::draw_footer(frame, hint, "Press Esc to close");
}

void quit_menu::draw(Frame& frame, const QuitMenu& menu) {
  const Rect inner =
      chrome::draw_frame(frame, frame.area(),
                         {.title = "Notebook",
                          .width = 44,
                          .height = 6,
                          .hints = chrome::key_hints({{"m", "Menu"}, {"q", "Quit"}, {"Esc", "Cancel"}})});
  draw_body(frame, inner, menu.message);
}

}  // namespace mw::tui::views::dialog
