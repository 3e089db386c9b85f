// The editor pane over a memory notebook: goldens of the notebook screen
// body at 100 × 30 with the tree hidden, and the pane's own figures.

#include "tui/views/body/notebook/editor.hpp"
#include "tui/context/editor_caches.hpp"

#include <gtest/gtest.h>

#include "tests/tui/support/fitted_draw.hpp"

#include "tests/tui/views/notebook_scene.hpp"
#include "tui/views/body/notebook/notebook.hpp"

namespace mw::tui::views::body::notebook {
namespace {

using tui::testing::body_of;
using tui::testing::NotebookScene;
using tui::testing::numbered_lines;
using tui::testing::ScreenCase;
using tui::testing::SeedNote;

SeedNote seed(std::string name, std::string content) {
  return {.name = std::move(name), .content = std::move(content), .alias = std::nullopt};
}

const NotebookMode kNormal = NotebookMode::editor_normal(true);

// The note "note.md" holding `content`, open in `mode` with the tree
// hidden; `adjust` changes the scene before it is drawn.
ScreenCase pane(std::string_view name, std::string content, NotebookMode mode,
                std::function<void(NotebookScene&)> adjust = [](NotebookScene&) {}, std::uint16_t height = 30) {
  return {name, 100, height, [content = std::move(content), mode, adjust = std::move(adjust)](Frame& f) {
            NotebookScene scene({seed("note.md", content)});
            scene.open("note.md");
            scene.context.notebook.show_tree = false;
            scene.context.notebook.mode = mode;
            adjust(scene);
            tui::testing::draw_notebook(f, body_of(f), scene.context);
          }};
}

TEST(EditorPane, Goldens) {
  const std::string nine = numbered_lines(9);
  const std::string forty = numbered_lines(45);
  const ScreenCase cases[] = {
      pane("editor_normal_gutter_3", nine, kNormal, [](NotebookScene& s) { s.editor().textarea.jump_to(2, 3); }),
      pane("editor_normal_gutter_4", numbered_lines(10), kNormal),
      pane("editor_normal_no_numbers", nine, kNormal, [](NotebookScene& s) { s.context.notebook.show_line_numbers = false; }),
      pane("editor_cursor_at_line_end", "short\nsecond", kNormal, [](NotebookScene& s) { s.editor().textarea.jump_to(0, 5); }),
      pane("editor_cursor_after_wide", "日本語 text\n", kNormal, [](NotebookScene& s) { s.editor().textarea.jump_to(0, 4); }),
      pane("editor_cursor_row_40", forty, kNormal, [](NotebookScene& s) { s.editor().textarea.jump_to(39, 0); },
           23),
      pane("editor_insert", nine, NotebookModeKind::EditorInsert, [](NotebookScene& s) { s.editor().textarea.jump_to(1, 2); }),
      pane("editor_tree_mode", nine, NotebookModeKind::NoteTree),
      pane("editor_preview", "# Title\n\nSome words that wrap around the edge of a narrow pane.", NotebookModeKind::Preview),
      pane("editor_preview_scrolled", numbered_lines(40), NotebookModeKind::Preview,
           [](NotebookScene& s) { s.context.notebook.preview_scroll = 5; }),
      pane("editor_toolbar", nine, kNormal, [](NotebookScene& s) { s.context.show_editor_toolbar = true; }),
      pane("editor_status_message", nine, kNormal,
           [](NotebookScene& s) { s.context.status_message = {{"Saved", std::chrono::system_clock::time_point{}}}; }),
      pane("editor_breadcrumb_one", "text", kNormal, [](NotebookScene& s) { s.context.notebook.tabs[0].breadcrumbs = {"note.md"}; }),
      pane("editor_breadcrumb_three", "text", kNormal,
           [](NotebookScene& s) { s.context.notebook.tabs[0].breadcrumbs = {"Notebook", "Work", "note.md"}; }),
      pane("editor_local_path", "text", kNormal,
           [](NotebookScene& s) { s.context.notebook.tabs[0].path = "/home/me/notes/note.md"; }),
      pane("editor_missing_editor", "text", kNormal, [](NotebookScene& s) { s.context.notebook.editors.clear(); }),
      pane("editor_missing_in_insert", "text", NotebookModeKind::EditorInsert,
           [](NotebookScene& s) { s.context.notebook.editors.clear(); }),
      pane("editor_welcome", "", kNormal,
           [](NotebookScene& s) {
             s.context.notebook.tabs.clear();
             s.context.notebook.active_tab.reset();
           }),
      pane("editor_preview_no_tab", "", NotebookModeKind::Preview,
           [](NotebookScene& s) {
             s.context.notebook.tabs.clear();
             s.context.notebook.active_tab.reset();
           }),
      pane("editor_two_rows", nine, kNormal, [](NotebookScene&) {}, 3),
  };
  tui::testing::expect_goldens(cases);
}

// Unsaved edits in a tab that is not the open one still show.
TEST(EditorPane, SavingShownForAnyDirtyTab) {
  NotebookScene scene({seed("a.md", "first"), seed("b.md", "second")});
  scene.open("a.md");
  scene.editor().dirty = true;
  scene.open("b.md");
  scene.context.notebook.mode = kNormal;
  scene.context.notebook.show_tree = false;
  scene.expect_screen("editor_saving_other_tab", tui::testing::draw_notebook);
}

// The view stays at the top until the cursor passes the last row, then
// keeps it on the last row; no position is stored.
TEST(EditorPane, FirstVisibleLine) {
  struct Case {
    std::size_t cursor;
    std::size_t height;
    std::size_t top;
  };
  const Case cases[] = {{0, 20, 0}, {19, 20, 0}, {20, 20, 1}, {39, 20, 20}, {29, 20, 10}, {5, 0, 5}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(editor::first_visible_line(c.cursor, c.height), c.top) << c.cursor << " in " << c.height;
  }
}

// Rows 40 and then 30 of a 20-row pane: rows 21 to 40, then 11 to 30.
TEST(EditorPane, CursorRowsFollowTheView) {
  NotebookScene scene({seed("note.md", numbered_lines(60))});
  scene.open("note.md");
  scene.context.notebook.mode = kNormal;
  scene.context.notebook.show_tree = false;
  Buffer buffer = Buffer::empty({0, 0, 100, 23});  // a pane of 22 rows: 20 of text
  Frame frame(buffer);
  const auto first_text_row = [&] {
    std::string row;
    for (std::uint16_t x = 0; x < 12; ++x) row += buffer.cell({x, 2}).symbol;
    return row;
  };
  scene.editor().textarea.jump_to(39, 0);
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  EXPECT_EQ(scene.context.notebook.preview_height, 20);
  EXPECT_EQ(first_text_row(), " 21 line 21 ");
  scene.editor().textarea.jump_to(29, 0);
  buffer.reset();
  tui::testing::draw_notebook(frame, body_of(frame), scene.context);
  EXPECT_EQ(first_text_row(), " 11 line 11 ");
}

// The cursor cell is painted at the display column of its character; a
// column past the pane's right edge paints nothing.
TEST(EditorPane, CursorCell) {
  struct Case {
    std::string_view line;
    std::size_t column;
    std::optional<std::uint16_t> x;  // in the pane, after the 3-column gutter
    std::string_view symbol;
  };
  const Case cases[] = {
      {"abc", 1, 4, "b"},
      {"abc", 3, 6, " "},        // at the end: a blank
      {"日本語x", 3, 9, "x"},    // after three wide characters
      {"日本語x", 1, 5, "本"},
      {std::string_view("0123456789012345678901234567890123456789"), 38, std::nullopt, ""},  // past the edge
  };
  for (const Case& c : cases) {
    NotebookScene scene({seed("note.md", std::string(c.line))});
    scene.open("note.md");
    scene.context.notebook.mode = kNormal;
    scene.context.notebook.show_tree = false;
    scene.editor().textarea.jump_to(0, c.column);
    Buffer buffer = Buffer::empty({0, 0, 40, 6});
    Frame frame(buffer);
    tui::testing::draw_editor(frame, {0, 0, 40, 6}, scene.context);
    const Color accent = tui::testing::probe_palette()[theme::Slot::accent];
    std::optional<std::uint16_t> painted;
    for (std::uint16_t x = 0; x < 40; ++x) {
      if (!painted && buffer.cell({x, 1}).bg == accent) painted = x;
    }
    EXPECT_EQ(painted, c.x) << c.line << " at " << c.column;
    if (c.x) {
      EXPECT_EQ(buffer.cell({*c.x, 1}).symbol, c.symbol) << c.line;
    }
  }
}

TEST(EditorPane, ViewportHeightOfLowPanes) {
  for (const auto& [height, rows] : {std::pair<std::uint16_t, std::uint16_t>{1, 0}, {2, 0}, {3, 1}, {30, 28}}) {
    NotebookScene scene({seed("note.md", "text")});
    scene.open("note.md");
    scene.context.notebook.mode = kNormal;
    Buffer buffer = Buffer::empty({0, 0, 60, 30});
    Frame frame(buffer);
    tui::testing::draw_editor(frame, {0, 0, 60, height}, scene.context);
    EXPECT_EQ(scene.context.notebook.preview_height, rows) << height;
  }
}

// The text-area modes hand the note's text area the pane's frame and the
// styles of the mode.
TEST(EditorPane, EditorStylesByMode) {
  const Color accent = tui::testing::probe_palette()[theme::Slot::accent];
  tui::testing::PaletteScope palette(tui::testing::probe_palette());
  TextArea area;
  editor::configure_editor_styles(area, NotebookModeKind::EditorInsert, true);
  EXPECT_EQ(area.cursor_style().bg, accent);
  EXPECT_EQ(area.cursor_line_style(), add(Modifier::Underlined));
  ASSERT_TRUE(area.line_number_style());
  editor::configure_editor_styles(area, NotebookModeKind::NoteTree, false);
  EXPECT_EQ(area.cursor_style(), Style{});
  EXPECT_EQ(area.cursor_line_style(), Style{});
  EXPECT_EQ(area.selection_style().bg, accent);
  EXPECT_FALSE(area.line_number_style());
}

}  // namespace
}  // namespace mw::tui::views::body::notebook

namespace mw::tui::views::body::notebook {
namespace {

// A note of `lines` lines open in normal mode with its cursor on `row`,
// drawn once into a pane of 22 rows (20 of text).
struct Highlighted {
  explicit Highlighted(std::size_t lines) : scene({seed("long.md", "# Heading\n" + numbered_lines(lines - 1))}) {
    scene.open("long.md");
    scene.context.notebook.mode = kNormal;
  }
  void draw_at(std::size_t row) {
    scene.editor().textarea.jump_to(row, 0);
    Buffer buffer = Buffer::empty({0, 0, 80, 22});
    Frame frame(buffer);
    tui::testing::draw_editor(frame, buffer.area(), scene.context);
  }
  [[nodiscard]] const HighlightCache& cache() { return *scene.editor().highlights; }
  [[nodiscard]] std::pair<std::size_t, std::size_t> region() {
    const auto& window = std::get<markdown::highlighter::IncrementalHighlights>(cache().highlights->form);
    return {window.region_start, window.region_end};
  }

  NotebookScene scene;
};

TEST(EditorHighlights, WholeNotesUpToAThousandLines) {
  Highlighted thousand(1000);
  thousand.draw_at(0);
  EXPECT_TRUE(std::holds_alternative<markdown::highlighter::DocumentHighlights>(thousand.cache().highlights->form));
  Highlighted more(1001);
  more.draw_at(0);
  ASSERT_TRUE(std::holds_alternative<markdown::highlighter::IncrementalHighlights>(more.cache().highlights->form));
  EXPECT_EQ(more.region(), (std::pair<std::size_t, std::size_t>{0, 70}));
}

// The window is parsed again only when the view comes within 25 lines of
// one of its edges, around the view with 50 lines on each side.
TEST(EditorHighlights, WindowFollowsTheView) {
  struct Case {
    std::string_view name;
    std::size_t first_row;  // the cursor of the first drawing
    std::size_t next_row;   // then of the second
    std::pair<std::size_t, std::size_t> region;
  };
  // Twenty rows of text: the cursor on row r shows top = r - 19 past row 19.
  const Case cases[] = {
      {"inside the window", 1019, 999, {950, 1070}},        // top 980
      {"near its start", 1019, 993, {924, 1044}},           // top 974 < 950 + 25
      {"just inside its end", 1019, 1044, {950, 1070}},     // top 1025: 1045 not above 1045
      {"near its end", 1019, 1045, {976, 1096}},            // top 1026: 1046 above 1045
      {"at the note's start", 5, 0, {0, 70}},               // parsed again every pass
      {"at the note's end", 1019, 2999, {2930, 3000}},      // cut at the last line
  };
  for (const Case& c : cases) {
    Highlighted note(3000);
    note.draw_at(c.first_row);
    note.draw_at(c.next_row);
    EXPECT_EQ(note.region(), c.region) << c.name;
  }
}

// Highlighted lines keep their text; lines outside the window are plain.
TEST(EditorHighlights, HeadingDrawnInItsColour) {
  Highlighted note(20);
  note.draw_at(0);
  Buffer buffer = Buffer::empty({0, 0, 80, 22});
  Frame frame(buffer);
  tui::testing::draw_editor(frame, buffer.area(), note.scene.context);
  // " 1 " then "# Heading": the word in the heading colour.
  EXPECT_EQ(buffer.cell({6, 1}).symbol, "H");
  EXPECT_EQ(buffer.cell({6, 1}).fg, tui::testing::probe_palette()[theme::Slot::md_heading]);
  EXPECT_EQ(buffer.cell({5, 2}).fg, tui::testing::probe_palette()[theme::Slot::fg_primary]);
}

// The preview is rendered once per text and width: a new width wraps it
// again, an edit (which drops the cache) renders the new text.
TEST(EditorPreview, KeptUntilTheTextOrWidthChanges) {
  NotebookScene scene({seed("note.md", "one two three four five six")});
  scene.open("note.md");
  scene.context.notebook.mode = NotebookModeKind::Preview;
  const auto draw_width = [&](std::uint16_t width) {
    Buffer buffer = Buffer::empty({0, 0, width, 10});
    Frame frame(buffer);
    tui::testing::draw_editor(frame, buffer.area(), scene.context);
    return tui::testing::text_layer(frame);
  };
  EXPECT_NE(draw_width(40).find("one two three four five six"), std::string::npos);
  const HighlightCache::Preview* kept = &*scene.editor().highlights->preview;
  draw_width(40);
  EXPECT_EQ(&*scene.editor().highlights->preview, kept);
  EXPECT_EQ(scene.editor().highlights->preview->rows.size(), 1U);
  draw_width(10);
  EXPECT_GT(scene.editor().highlights->preview->rows.size(), 1U);
  scene.editor().textarea.insert_str("changed ");
  scene.context.notebook.invalidate_highlights();
  EXPECT_NE(draw_width(40).find("changed one"), std::string::npos);
}

}  // namespace
}  // namespace mw::tui::views::body::notebook
