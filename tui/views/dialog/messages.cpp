#include "tui/views/dialog/messages.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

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

// The height of a dialog `width` wide whose body holds `body` (wrapped as
// drawn) over `extra` more inner rows: `least` at least, so a short text
// keeps the dialog's usual size, and as many rows as the text needs up to
// the whole screen, so what it says is never cut off (a path at its end).
std::uint16_t fitted_height(const Frame& frame, std::uint16_t width, const Paragraph& body, std::size_t extra,
                            std::uint16_t least) {
  const Rect probe = chrome::modal_block("").inner(Rect{0, 0, width, least});
  const std::size_t chrome_rows = least - probe.height;
  const std::size_t wanted = body.line_count(probe.width) + extra + chrome_rows;
  return static_cast<std::uint16_t>(std::clamp<std::size_t>(wanted, least, std::max(frame.area().height, least)));
}

}  // namespace

void alert::draw(Frame& frame, std::string_view message, bool over_typing) {
  // Line breaks do not start rows: the pieces run together.
  std::string joined(message);
  std::erase_if(joined, [](char c) { return c == '\n' || c == '\r'; });
  const Paragraph body_text = Paragraph(Text(Line(joined))).wrap({.trim = true});
  constexpr std::uint16_t kWidth = 45;
  const std::uint16_t height = fitted_height(frame, kWidth, body_text, 1, 8);
  const Rect inner = chrome::draw_frame(frame, frame.area(), {.title = "Alert", .width = kWidth, .height = height});
  const auto [body, hint] = chrome::body_and_footer(inner, inner.height > 0 ? inner.height - 1U : 0U);
  frame.render_widget(body_text, body);
  chrome::draw_footer(frame, hint, over_typing ? "Typing goes on; Esc, then a key closes" : "Press any key to close");
}

void confirm::draw(Frame& frame, const Confirmation& confirmation) {
  const Paragraph body_text = Paragraph(Text::raw(confirmation.message)).wrap({.trim = true});
  const auto& other = confirmation.other;
  const std::uint16_t width = other ? 56 : 40;
  std::string other_key;
  std::vector<chrome::KeyHint> hints{{"y/Enter", "Confirm"}};
  if (other) {
    other_key.assign(1, other->key);
    hints.push_back({other_key, other->label});
  }
  hints.push_back({"n/Esc", "Cancel"});
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "Confirm",
                                         .width = width,
                                         .height = fitted_height(frame, width, body_text, 0, 7),
                                         .hints = chrome::key_hints(std::span<const chrome::KeyHint>(hints))});
  frame.render_widget(body_text, inner);
}

void info::draw(Frame& frame, const InfoDialog& dialog) {
  const std::size_t n = std::max<std::size_t>(dialog.lines.size(), 1);
  const Rect area = frame.area();
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>({area.height, n + 6, 65535}));
  const Rect inner = chrome::draw_frame(
      frame, area, {.title = dialog.title, .width = std::min<std::uint16_t>(area.width, 60), .height = height});
  const auto [body, hint] = chrome::body_and_footer(inner, n + 1);
  const auto scroll = static_cast<std::uint16_t>(std::min<std::size_t>(dialog.scroll, 65535));
  frame.render_widget(Paragraph(Text(dialog.lines, fg(Slot::fg_primary))).wrap({.trim = false}).scroll(scroll, 0),
                      body);
  chrome::draw_footer(frame, hint, dialog.footer.empty() ? std::string_view("Press Esc to close") : dialog.footer);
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
