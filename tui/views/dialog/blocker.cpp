#include "tui/views/dialog/blocker.hpp"

#include <algorithm>

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::blocker {

void draw(Frame& frame, const CriticalUpdateBlocker& blocker, bool downloading) {
  using chrome::fg;
  using tui::theme::Slot;
  const Rect area = frame.area();
  const Rect rect =
      chrome::centered(area, std::min<std::uint16_t>(area.width, 60), std::min<std::uint16_t>(area.height, 12));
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
  // Too short for 4, 2 and 2 rows, the status and the keys keep a row each
  // and the message gives way: how to go on stays in sight.
  const auto keys_rows = std::min<std::uint16_t>(inner.height, 1);
  const auto status_rows = std::min<std::uint16_t>(inner.height - keys_rows, 1);
  const auto parts = inner.height >= 8 ? split_space_between(inner, Direction::Vertical, {4, 2, 2})
                                       : split(inner, Direction::Vertical,
                                               {Constraint::length(inner.height - keys_rows - status_rows),
                                                Constraint::length(status_rows), Constraint::length(keys_rows)});

  // Line breaks in the message do not start rows.
  std::string message = blocker.notes;
  std::erase_if(message, [](char c) { return c == '\n' || c == '\r'; });
  const Text about({Line({Span("Version: ", fg(Slot::fg_secondary)),
                          Span("v" + blocker.version, fg(Slot::fg_primary).patch(add(Modifier::Bold)))}),
                    Line(""), Line(message, fg(Slot::fg_primary))});
  frame.render_widget(Paragraph(about).wrap({.trim = true}), parts[0]);

  const Line status = downloading ? Line({Span("Downloading... ", fg(Slot::accent)),
                                          Span(std::to_string(blocker.progress) + "%", fg(Slot::fg_secondary))})
                                  : Line("Press Enter to download and install the update.", fg(Slot::fg_secondary));
  frame.render_widget(Paragraph(Text(status)).alignment(Alignment::Center), parts[1]);

  const Line keys = downloading ? Line("Please wait...", fg(Slot::fg_secondary))
                                : Line({Span(" Enter ", fg(Slot::accent)), Span("Download  ", fg(Slot::fg_secondary)),
                                        Span(" q ", fg(Slot::danger)), Span("Quit App", fg(Slot::fg_secondary))});
  frame.render_widget(Paragraph(Text(keys)).alignment(Alignment::Center), parts[2]);
}

}  // namespace mw::tui::views::dialog::blocker
