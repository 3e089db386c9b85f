#include "tui/views/body/notebook/notebook.hpp"

#include "tui/toolkit/layout.hpp"
#include "tui/views/body/notebook/editor.hpp"
#include "tui/views/body/notebook/note_tree.hpp"

namespace mw::tui::views::body::notebook {

void draw_main_content(Frame& frame, Rect area, Context& context) {
  if (!context.notebook.show_tree) {
    editor::draw(frame, area, context);
    return;
  }
  const auto parts =
      split(area, Direction::Horizontal, {Constraint::length(context.notebook.tree_width), Constraint::min(0)});
  note_tree::draw(frame, parts[0], context.notebook);
  editor::draw(frame, parts[1], context);
}

void draw(Frame& frame, Rect area, Context& context) {
  TerminalContext& terminal = context.terminal;
  if (!terminal.enabled) {
    draw_main_content(frame, area, context);
    return;
  }
  const auto parts = split(area, terminal.position == TerminalPosition::Right ? Direction::Horizontal : Direction::Vertical,
                           {Constraint::percentage(100), Constraint::length(terminal.size)});
  draw_main_content(frame, parts[0], context);
  draw_terminal_panel(frame, parts[1], terminal);
}

}  // namespace mw::tui::views::body::notebook
