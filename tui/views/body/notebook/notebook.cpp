#include "tui/views/body/notebook/notebook.hpp"

#include <optional>

#include "tui/toolkit/layout.hpp"
#include "tui/views/body/notebook/editor.hpp"
#include "tui/views/body/notebook/note_tree.hpp"

namespace mw::tui::views::body::notebook {
namespace {

// The main content and, while it is switched on, the terminal's panel.
struct Panes {
  Rect main;
  std::optional<Rect> panel;
};

Panes panes_of(Rect area, const TerminalContext& terminal) {
  if (!terminal.enabled) return {area, std::nullopt};
  const auto parts = split(area, terminal.position == TerminalPosition::Right ? Direction::Horizontal : Direction::Vertical,
                           {Constraint::percentage(100), Constraint::length(terminal.size)});
  return {parts[0], parts[1]};
}

// The tree pane (when shown) and the editor pane.
struct MainPanes {
  std::optional<Rect> tree;
  Rect editor;
};

MainPanes main_panes_of(Rect area, const NotebookContext& notebook) {
  if (!notebook.show_tree) return {std::nullopt, area};
  const auto parts = split(area, Direction::Horizontal, {Constraint::length(notebook.tree_width), Constraint::min(0)});
  return {parts[0], parts[1]};
}

}  // namespace

void fit(Rect area, const Context& context, FrameFit& fit) {
  const Panes panes = panes_of(area, context.terminal);
  const MainPanes main = main_panes_of(panes.main, context.notebook);
  fit.note_tree = main.tree.has_value();
  fit.editor = editor::fit(main.editor, context);
  if (panes.panel) fit.terminal_grid = terminal_grid_area(*panes.panel, context.terminal);
}

void draw_main_content(Frame& frame, Rect area, const Context& context) {
  const MainPanes main = main_panes_of(area, context.notebook);
  if (main.tree) note_tree::draw(frame, *main.tree, context.notebook);
  editor::draw(frame, main.editor, context);
}

void draw(Frame& frame, Rect area, const Context& context) {
  const Panes panes = panes_of(area, context.terminal);
  draw_main_content(frame, panes.main, context);
  if (panes.panel) draw_terminal_panel(frame, *panes.panel, context.terminal);
}

}  // namespace mw::tui::views::body::notebook
