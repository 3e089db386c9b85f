/*
 * Draws the whole screen from the frame's size and the given state, keeping nothing between calls,
 * so equal inputs give the same drawing. The area inside the outer border is split into an intro
 * above and two columns below, the list on the left and the state panel on the right.
 */
#include "tests/support/tui_probe/probe_screen.hpp"

#include <vector>

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/paragraph.hpp"

namespace mw::tui::probe {

void draw_probe_screen(Frame& frame, const ProbeState& state) {
  const Color accent = Color::rgb(0xEB, 0xD2, 0x55);
  const Block outer = Block()
                          .borders(Borders::All)
                          .title_top(Line(" Marblewick probe ").aligned(Alignment::Center))
                          .title_bottom(Line(" q quits, any other key draws the next screen ").aligned(Alignment::Right));
  frame.render_widget(outer, frame.area());
  const Rect inner = outer.inner(frame.area());
  // Four rows fit the intro exactly: its two lines plus one row of padding above and below. In an
  // 80x24 frame the border leaves 78x22, so the columns below get 18 rows and 39 cells each.
  const auto rows = split(inner, Direction::Vertical, {Constraint::length(4), Constraint::fill(1)});

  Paragraph intro(Text{
      Line{Span("Marblewick", fg(accent).patch(add(Modifier::Bold))), Span(" draws "),
           Span("styled", add(Modifier::Italic)), Span(" and "), Span("underlined", add(Modifier::Underlined)),
           Span(" text in "), Span("colour", fg(Color::named(NamedColor::LightCyan))), Span(".")},
      Line("Only the cells that change are written to the terminal."),
  });
  frame.render_widget(intro.block(Block().padding(Padding::symmetric(1, 1))), rows[0]);

  const auto columns = split(rows[1], Direction::Horizontal, {Constraint::percentage(50), Constraint::fill(1)});
  const std::vector<ListItem> names = {"Inbox", "会議メモ", "📝 Draft ideas", "🚀 Launch plan", "日本語のノート",
                                       "Reading list"};
  ListState selection;
  // The remainder wraps the selection round the six names: screen 5 selects "Reading list", screen
  // 6 "Inbox" again. It also keeps the index within the list however many keys came.
  selection.select(state.screen % names.size());
  const List notes = List(names)
                         .block(Block().borders(Borders::All).title_top(Line(" Notes ")))
                         .highlight_symbol("> ")
                         .highlight_style(fg(Color::named(NamedColor::Black)).patch(bg(accent)));
  frame.render_stateful_widget(notes, columns[0], selection);

  Paragraph panel(Text{
      Line("Screen " + std::to_string(state.screen)),
      Line("Last key: " + (state.last_key.empty() ? std::string("none") : state.last_key)),
  });
  frame.render_widget(panel.block(Block().borders(Borders::All).title_top(Line(" State "))), columns[1]);
}

}  // namespace mw::tui::probe
