// The notebook screen's layout with the embedded terminal's panel: where
// the panel goes, how the grid follows its size, and what the panel draws.

#include "tui/views/body/notebook/notebook.hpp"

#include <gtest/gtest.h>

#include "tests/tui/support/fitted_draw.hpp"

#include "tests/support/fake_pty_shell.hpp"
#include "tests/tui/views/notebook_scene.hpp"
#include "tui/terminal/grid.hpp"
#include "tui/terminal/parser.hpp"

namespace mw::tui::views::body::notebook {
namespace {

using tui::testing::body_of;
using tui::testing::NotebookScene;
using tui::testing::ScreenCase;

void print(terminal::TerminalGrid& grid, std::string_view bytes) {
  terminal::VtParser parser;
  terminal::feed(parser, grid, bytes);
}

void panel(NotebookScene& s, TerminalPosition position, std::uint16_t size, bool focused = false) {
  s.context.terminal.enabled = true;
  s.context.terminal.position = position;
  s.context.terminal.size = size;
  s.context.terminal.focused = focused;
  print(s.context.terminal.grid, "$ echo hi\r\nhi\r\n\x1b[31mred\x1b[0m $ ");
}

ScreenCase layout(std::string_view name, std::function<void(NotebookScene&)> adjust) {
  return {name, 100, 31, [adjust = std::move(adjust)](Frame& f) {
            NotebookScene scene({{.name = "note.md", .content = "text", .alias = std::nullopt}});
            adjust(scene);
            tui::testing::draw_notebook(f, body_of(f), scene.context);
          }};
}

TEST(NotebookLayout, Goldens) {
  const ScreenCase cases[] = {
      layout("layout_panel_bottom_10", [](NotebookScene& s) { panel(s, TerminalPosition::Bottom, 10); }),
      layout("layout_panel_bottom_focused", [](NotebookScene& s) { panel(s, TerminalPosition::Bottom, 10, true); }),
      layout("layout_panel_right_40", [](NotebookScene& s) { panel(s, TerminalPosition::Right, 40, true); }),
      layout("layout_panel_larger_than_body", [](NotebookScene& s) { panel(s, TerminalPosition::Bottom, 90); }),
      layout("layout_tree_hidden", [](NotebookScene& s) { s.context.notebook.show_tree = false; }),
  };
  tui::testing::expect_goldens(cases);
}

// On a 30-row body a bottom panel of 10 leaves the notes 20 rows, and its
// grid is 8 rows: the top border and the hint row are taken.
TEST(NotebookLayout, BottomPanelSizes) {
  NotebookScene scene;
  panel(scene, TerminalPosition::Bottom, 10);
  Buffer buffer = Buffer::empty({0, 0, 100, 31});
  Frame frame(buffer);
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  EXPECT_EQ(scene.context.terminal.grid.width, 100);
  EXPECT_EQ(scene.context.terminal.grid.height, 8);
  EXPECT_EQ(scene.context.notebook.preview_height, 18);  // the editor's 20 rows less its titles
  EXPECT_EQ(buffer.cell({50, 21}).symbol, "─");          // the panel's top border on row 21
}

// The grid keeps its top-left part when the panel narrows; widening it
// again does not bring the cut cells back.
TEST(NotebookLayout, NarrowingKeepsTheLeftColumns) {
  NotebookScene scene;
  panel(scene, TerminalPosition::Right, 81);
  scene.context.terminal.grid = terminal::TerminalGrid(80, 24);
  print(scene.context.terminal.grid, std::string(40, 'a') + std::string(40, 'b'));
  Buffer buffer = Buffer::empty({0, 0, 100, 31});
  Frame frame(buffer);
  const auto row_text = [&] {
    std::string text;
    for (std::uint16_t x = 0; x < scene.context.terminal.grid.width; ++x) {
      if (const auto* cell = scene.context.terminal.grid.cell(x, 0)) text += static_cast<char>(cell->ch);
    }
    return text;
  };
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  ASSERT_EQ(scene.context.terminal.grid.width, 80);
  EXPECT_EQ(row_text(), std::string(40, 'a') + std::string(40, 'b'));
  scene.context.terminal.size = 41;
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  ASSERT_EQ(scene.context.terminal.grid.width, 40);
  EXPECT_EQ(row_text(), std::string(40, 'a'));
  scene.context.terminal.size = 81;
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  ASSERT_EQ(scene.context.terminal.grid.width, 80);
  EXPECT_EQ(row_text(), std::string(40, 'a') + std::string(40, ' '));
}

struct CursorCase {
  std::uint16_t cursor_row;
  std::size_t scroll_offset;
  bool drawn;
};

// The cursor's screen row is its grid row less the scroll offset; at or
// past the area's rows nothing is drawn.
TEST(NotebookLayout, TerminalCursor) {
  const CursorCase cases[] = {{12, 5, false}, {10, 5, true}, {3, 5, true}, {0, 0, true}};
  for (const CursorCase& c : cases) {
    NotebookScene scene;
    panel(scene, TerminalPosition::Bottom, 8, true);  // 6 grid rows
    Buffer buffer = Buffer::empty({0, 0, 100, 31});
    Frame frame(buffer);
    tui::testing::draw_notebook(frame, body_of(frame), scene.context);  // lays the grid out first
    scene.context.terminal.grid = terminal::TerminalGrid(100, 20);
    scene.context.terminal.grid.cursor_x = 3;
    scene.context.terminal.grid.cursor_y = c.cursor_row;
    scene.context.terminal.scroll_offset = c.scroll_offset;
    buffer.reset();
    tui::testing::draw_notebook(frame, body_of(frame), scene.context);
    const std::size_t screen_row = c.cursor_row > c.scroll_offset ? c.cursor_row - c.scroll_offset : 0;
    const Color accent = tui::testing::probe_palette()[theme::Slot::accent];
    bool found = false;
    for (std::uint16_t y = 24; y < 30; ++y) found = found || buffer.cell({3, y}).bg == accent;
    EXPECT_EQ(found, c.drawn) << "row " << c.cursor_row << " from " << c.scroll_offset;
    if (c.drawn) {
      EXPECT_EQ(buffer.cell({3, static_cast<std::uint16_t>(24 + screen_row)}).bg, accent);
    }
  }
}

// A failed window-size request is kept as the panel's error; the grid is
// resized and drawn anyway, and a later success clears the error.
TEST(NotebookLayout, FailedResize) {
  NotebookScene scene;
  panel(scene, TerminalPosition::Bottom, 10);
  test::FakePtyShell::Log log;
  log.resize_failure = platform::PtyError{platform::PtyErrorKind::Resize, "Bad file descriptor (os error 9)"};
  scene.context.terminal.shell.emplace();
  scene.context.terminal.shell->pty = std::make_unique<test::FakePtyShell>(log);
  Buffer buffer = Buffer::empty({0, 0, 100, 31});
  Frame frame(buffer);
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  EXPECT_EQ(scene.context.terminal.error,
            "Terminal resize failed: failed to resize terminal: Bad file descriptor (os error 9)");
  EXPECT_EQ(scene.context.terminal.grid.height, 8);
  EXPECT_NE(tui::testing::text_layer(frame).find("$ echo hi"), std::string::npos);

  // The same size again asks nothing; a new size that succeeds clears it.
  log.resize_failure.reset();
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  EXPECT_TRUE(log.resizes.empty());
  EXPECT_TRUE(scene.context.terminal.error);
  scene.context.terminal.size = 12;
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  EXPECT_EQ(log.resizes, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{10, 100}}));
  EXPECT_FALSE(scene.context.terminal.error);
}

}  // namespace
}  // namespace mw::tui::views::body::notebook
