/*
 * Draws the critical-update box over the middle of the screen: version and message, then a status
 * line, then the keys that work now. The download flag and the blocker's outcome choose the
 * wording, and status_line and keys_line test them in the same order so that the two rows agree.
 * draw builds its own block instead of using the shared dialog frame, because it clamps the box to
 * the terminal and shares out the rows itself when space is short.
 */
#include "tui/views/dialog/blocker.hpp"

#include <algorithm>

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::blocker {

namespace {

using chrome::fg;
using tui::theme::Slot;
using Outcome = CriticalUpdateBlocker::Outcome;

Line status_line(const CriticalUpdateBlocker& blocker, bool downloading) {
  // A running download wins over the outcome, so a Failed value still set during a retry does not
  // show its text beside the progress.
  if (downloading) {
    return Line({Span("Downloading... ", fg(Slot::accent)),
                 Span(std::to_string(blocker.progress) + "%", fg(Slot::fg_secondary))});
  }
  switch (blocker.outcome) {
    case Outcome::Failed:
      return Line("Press Enter to try again.", fg(Slot::fg_secondary));
    case Outcome::Installed:
      return Line("Quit, then start the app again.", fg(Slot::fg_secondary));
    case Outcome::None:
      break;
  }
  return Line("Press Enter to download and install the update.", fg(Slot::fg_secondary));
}

// Quit is offered in every state except during a download. Enter is left out after an install as
// well, where the status line asks for a restart.
Line keys_line(const CriticalUpdateBlocker& blocker, bool downloading) {
  if (downloading) return Line("Please wait...", fg(Slot::fg_secondary));
  const Span quit[] = {Span(" q ", fg(Slot::danger)), Span("Quit App", fg(Slot::fg_secondary))};
  switch (blocker.outcome) {
    case Outcome::Failed:
      return Line({Span(" Enter ", fg(Slot::accent)), Span("Retry  ", fg(Slot::fg_secondary)), quit[0], quit[1]});
    case Outcome::Installed:
      return Line({quit[0], quit[1]});
    case Outcome::None:
      break;
  }
  return Line({Span(" Enter ", fg(Slot::accent)), Span("Download  ", fg(Slot::fg_secondary)), quit[0], quit[1]});
}

}  // namespace

void draw(Frame& frame, const CriticalUpdateBlocker& blocker, bool downloading) {
  const Rect area = frame.area();
  // An install's outcome (an error with its causes) gets two rows more.
  const bool ended = blocker.outcome != Outcome::None && !downloading;
  // Borders and padding take 4 of these rows, leaving 10 or 8 inside: exactly 6 + 2 + 2 with an
  // outcome and 4 + 2 + 2 without.
  const std::uint16_t height = ended ? 14 : 12;
  const Rect rect =
      chrome::centered(area, std::min<std::uint16_t>(area.width, 60), std::min<std::uint16_t>(area.height, height));
  frame.render_widget(Clear{}, rect);
  const Block block =
      Block()
          .borders(Borders::All)
          .padding(Padding::symmetric(2, 1))
          .border_style(fg(Slot::danger))
          .style(tui::bg(chrome::color(Slot::bg_surface)))
          .title_top(Line(Span(" Critical Update Required ", fg(Slot::danger).patch(add(Modifier::Bold))))
                         .aligned(Alignment::Center));
  frame.render_widget(block, rect);
  const Rect inner = block.inner(rect);
  // Too short for the message, 2 and 2 rows, the status and the keys keep a
  // row each and the message gives way: how to go on stays in sight.
  const std::uint16_t message_rows = ended ? 6 : 4;
  // Keys are served first, then the status, and the message gets what remains, so none of the
  // subtractions can go below zero. With 5 rows inside the shares are 3, 1 and 1; with a single
  // row the keys alone are left.
  const auto keys_rows = std::min<std::uint16_t>(inner.height, 1);
  const auto status_rows = std::min<std::uint16_t>(inner.height - keys_rows, 1);
  const auto parts = inner.height >= message_rows + 4
                         ? split_space_between(inner, Direction::Vertical, {message_rows, 2, 2})
                         : split(inner, Direction::Vertical,
                                 {Constraint::length(inner.height - keys_rows - status_rows),
                                  Constraint::length(status_rows), Constraint::length(keys_rows)});

  // Line breaks in the message do not start rows, and no control
  // character of a server's error text reaches the terminal.
  std::string message = blocker.message;
  std::erase_if(message, [](char c) {
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative there, fall below 0x20 and be erased. As unsigned values they are 0x80 or more and
    // stay.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  const Text about({Line({Span("Version: ", fg(Slot::fg_secondary)),
                          Span("v" + blocker.version, fg(Slot::fg_primary).patch(add(Modifier::Bold)))}),
                    Line(""), Line(message, fg(Slot::fg_primary))});
  frame.render_widget(Paragraph(about).wrap({.trim = true}), parts[0]);
  frame.render_widget(Paragraph(Text(status_line(blocker, downloading))).alignment(Alignment::Center), parts[1]);
  frame.render_widget(Paragraph(Text(keys_line(blocker, downloading))).alignment(Alignment::Center), parts[2]);
}

}  // namespace mw::tui::views::dialog::blocker
