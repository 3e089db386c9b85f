/*
 * Builds a fixed sample screen and paints it with the toolkit's widgets. One function fills the
 * rows, the note lines and the starting positions; the other turns them into widgets on each call
 * and keeps nothing between calls but what the screen holds. Painting runs from back to front: the
 * status row and the two panes, then the dialog and the hint row, which cover cells already drawn,
 * so the order of the calls decides what is seen.
 */
#include "bench/tui/notebook_screen.hpp"

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"

namespace mw::tui::bench {
namespace {

constexpr Color kAccent = Color::rgb(0xEB, 0xD2, 0x55);
constexpr Color kBase = Color::rgb(0x1E, 0x1E, 0x2E);
constexpr Color kSurface = Color::rgb(0x31, 0x32, 0x44);
constexpr Color kMuted = Color::rgb(0x6C, 0x70, 0x86);
constexpr Color kText = Color::rgb(0xCD, 0xD6, 0xF4);

Line hint(const char* key, const char* label) {
  return Line{Span(key, fg(kAccent)), Span(label, fg(kMuted))};
}

}  // namespace

NotebookScreen make_notebook_screen() {
  NotebookScreen s;
  const char* const names[] = {"Meeting notes", "設計メモ", "Reading list 📚", "Ideas", "Release checklist"};
  for (int i = 0; i < 300; ++i) {
    const int depth = i % 4;
    const bool folder = i % 7 == 0;
    // Two spaces for each level, and the number keeps rows with the same name apart. Row 7 has
    // depth 3, is a folder and takes the third name: six spaces, then "▶ Reading list 📚 7".
    s.tree_rows.push_back(std::string(2 * depth, ' ') + (folder ? "▶ " : "• ") + names[i % 5] + " " +
                          std::to_string(i));
  }
  for (int i = 0; i < 2000; ++i) {
    // Headings are tested first, so a line number divisible by both 12 and 5 is a heading: 60
    // gives "## Section 5", while 55 gives a task.
    if (i % 12 == 0) {
      s.note_lines.push_back("## Section " + std::to_string(i / 12));
    } else if (i % 5 == 0) {
      s.note_lines.push_back("- [ ] a task with `code` and **bold** text, item " + std::to_string(i));
    } else {
      s.note_lines.push_back(
          "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
          "dolore magna aliqua. 漢字も少し " +
          std::to_string(i));
    }
  }
  s.tree_state.select(40);
  // From here 1,500 lines remain, so a pane of up to that many rows is filled.
  s.top_line = 500;
  return s;
}

void draw_notebook_screen(Frame& frame, NotebookScreen& screen) {
  const Rect area = frame.area();
  const auto rows = split(area, Direction::Vertical, {Constraint::length(1), Constraint::min(0)});

  frame.render_widget(Paragraph(Line{Span(" marblewick ", fg(kBase).patch(bg(kAccent)).patch(add(Modifier::Bold))),
                                     Span(" notebook  ", fg(kText)), Span("synced 2 min ago", fg(kMuted))})
                          .style(bg(kSurface)),
                      rows[0]);

  const auto panes = split(rows[1], Direction::Horizontal, {Constraint::percentage(30), Constraint::fill(1)});

  // Every tree row becomes an item on each pass, even those outside the pane, so this part's cost
  // follows the tree's length and not the frame's height.
  std::vector<ListItem> items;
  items.reserve(screen.tree_rows.size());
  for (const std::string& row : screen.tree_rows) items.emplace_back(Line(row, fg(kText)));
  frame.render_stateful_widget(List(std::move(items))
                                   .block(Block()
                                              .borders(Borders::Right)
                                              .title_top(Line("[Browser]", fg(kAccent)))
                                              .style(fg(kMuted).patch(bg(kBase))))
                                   .highlight_symbol(" ")
                                   .highlight_style(bg(kAccent)),
                               panes[0], screen.tree_state);

  const Block editor = Block()
                           .style(fg(kText).patch(bg(kBase)))
                           .padding({1, 0, 0, 0})
                           .title_top(Line{Span(" • Notes/設計メモ ", fg(kBase).patch(bg(kAccent)))})
                           .title_bottom(Line{Span(" NORMAL ", bg(kSurface)), Span(" Notes › 設計メモ ")})
                           .title_bottom(Line("[+] unsaved", fg(kMuted)).aligned(Alignment::Right));
  // Asked of the same block that is drawn below, so the number of lines taken and the cursor's
  // place follow its titles and padding.
  const Rect text_area = editor.inner(panes[1]);
  std::vector<Line> visible;
  for (std::size_t i = screen.top_line; i < screen.note_lines.size() && visible.size() < text_area.height; ++i) {
    visible.emplace_back(screen.note_lines[i]);
  }
  frame.render_widget(Paragraph(Text(std::move(visible))).block(editor), panes[1]);

  const Rect dialog = centered(area, 60, 12);
  // Without this the panes' text would stay visible wherever the dialog writes none of its own.
  frame.render_widget(Clear{}, dialog);
  const Block modal = Block()
                          .borders(Borders::All)
                          .padding({2, 2, 1, 1})
                          .style(fg(kText).patch(bg(kSurface)))
                          .title_top(Line(" Confirm ").aligned(Alignment::Center))
                          .title_bottom(
                              Line{Span(" y ", fg(kAccent)), Span("Delete ", fg(kMuted)), Span(" Esc ", fg(kAccent)),
                                   Span("Cancel ", fg(kMuted))}
                                  .aligned(Alignment::Center));
  frame.render_widget(Paragraph(Text::raw("Delete the note \"設計メモ\" and its 12 versions? The file stays on disk "
                                          "and can be registered again later."))
                          .block(modal)
                          .wrap({true}),
                      dialog);
  // The split set no row aside for the hints, so they cover the panes' last row. The subtraction
  // yields an int, hence the cast.
  frame.render_widget(Paragraph(hint(" q ", "Quit ")), Rect{area.x, static_cast<std::uint16_t>(area.bottom() - 1),
                                                              area.width, 1});
  frame.set_cursor_position({static_cast<std::uint16_t>(text_area.x + 4), text_area.y});
}

}  // namespace mw::tui::bench
