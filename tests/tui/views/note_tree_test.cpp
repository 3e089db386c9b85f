// The note tree pane, drawn as part of the notebook screen over a memory
// notebook: each case a golden of the whole 100 × 30 screen body.

#include "tui/views/body/notebook/note_tree.hpp"

#include <gtest/gtest.h>

#include "tests/tui/support/fitted_draw.hpp"

#include "tests/tui/views/notebook_scene.hpp"
#include "tui/views/body/notebook/notebook.hpp"

namespace mw::tui::views::body::notebook {
namespace {

using tui::testing::body_of;
using tui::testing::NotebookScene;
using tui::testing::ScreenCase;
using tui::testing::SeedNote;

std::vector<SeedNote> seeds(std::initializer_list<const char*> names) {
  std::vector<SeedNote> out;
  for (const char* name : names) out.push_back({.name = name, .content = {}, .alias = std::nullopt});
  return out;
}

// Draws the screen of `scene` after `adjust` changed it.
ScreenCase screen(std::string_view name, std::vector<SeedNote> notes, std::function<void(NotebookScene&)> adjust) {
  return {name, 100, 30, [notes = std::move(notes), adjust = std::move(adjust)](Frame& f) {
            NotebookScene scene(notes);
            adjust(scene);
            tui::testing::draw_notebook(f, body_of(f), scene.context);
          }};
}

NoteTagBadge badge(std::string name, std::optional<std::string> colour = std::nullopt) {
  return {.name = std::move(name), .color = std::move(colour)};
}

// The row of the note `name`.
TreeItem& row_of(NotebookScene& scene, std::string_view name) {
  for (TreeItem& item : scene.context.notebook.items) {
    if (item.name() == name) return item;
  }
  ADD_FAILURE() << "no row " << name;
  return scene.context.notebook.items.front();
}

void workspace(NotebookScene& scene, std::string name) {
  scene.context.notebook.workspaces.push_back({.id = "w1", .name = std::move(name)});
  scene.context.notebook.current_workspace_id = "w1";
}

TEST(NoteTree, Goldens) {
  const ScreenCase cases[] = {
      screen("tree_empty", {}, [](NotebookScene& s) { s.context.notebook.items.clear(); }),
      screen("tree_no_match", seeds({"alpha.md", "beta.md"}),
             [](NotebookScene& s) { s.context.notebook.search_query = "zzz"; }),
      screen("tree_search_typing", seeds({"alpha.md", "beta.md", "alphabet.md"}),
             [](NotebookScene& s) {
               s.context.notebook.mode = NotebookModeKind::Search;
               s.context.notebook.search_query = "alp";
               s.context.notebook.search_cursor = 3;
             }),
      screen("tree_search_kept", seeds({"alpha.md", "beta.md", "alphabet.md"}),
             [](NotebookScene& s) { s.context.notebook.search_query = "alp"; }),
      screen("tree_workspace_26", seeds({"a.md"}), [](NotebookScene& s) { workspace(s, std::string(26, 'w')); }),
      screen("tree_workspace_27", seeds({"a.md"}), [](NotebookScene& s) { workspace(s, std::string(27, 'w')); }),
      screen("tree_workspace_unknown", seeds({"a.md"}),
             [](NotebookScene& s) { s.context.notebook.current_workspace_id = "missing"; }),
      screen("tree_tag_filter", seeds({"a.md"}),
             [](NotebookScene& s) { s.context.notebook.tree_filter = TreeFilter{TreeFilter::Kind::Tag, "work"}; }),
      screen("tree_alias_shown", {{.name = "plan.md", .content = {}, .alias = "The plan"}}, [](NotebookScene&) {}),
      screen("tree_alias_filename", {{.name = "plan.md", .content = {}, .alias = "The plan"}},
             [](NotebookScene& s) { s.context.notebook.note_display_mode = "filename"; }),
      screen("tree_badges_2_and_5", seeds({"two.md", "five.md"}),
             [](NotebookScene& s) {
               row_of(s, "two.md").tag_badges = {badge("work"), badge("a-very-long-tag-name")};
               row_of(s, "five.md").tag_badges = {badge("a"), badge("b"), badge("c"), badge("d"), badge("e")};
             }),
      screen("tree_badge_colours", seeds({"colours.md"}),
             [](NotebookScene& s) {
               row_of(s, "colours.md").tag_badges = {badge("orange", "f80"), badge("bad", "zz")};
               s.context.notebook.items.push_back(row_of(s, "colours.md"));
               s.context.notebook.items.back().tag_badges = {badge("plain")};
             }),
      screen("tree_selection_hidden", seeds({"alpha.md", "beta.md"}),
             [](NotebookScene& s) {
               s.context.notebook.mode = NotebookModeKind::Search;
               s.context.notebook.search_query = "beta";
               s.context.notebook.search_cursor = 4;
               s.context.notebook.tree_state.selected = 1;  // alpha.md, after the root row
               // Keep the selection where it is: the pane draws what it is given.
             }),
      screen("tree_unfocused", seeds({"alpha.md"}),
             [](NotebookScene& s) { s.context.notebook.mode = NotebookModeKind::EditorInsert; }),
      screen("tree_wide_names", seeds({"日本語のメモ.md", "plain.md"}),
             [](NotebookScene& s) {
               TreeItem& locked = row_of(s, "plain.md");
               std::get<TreeItemKind::Note>(locked.kind).note.is_encrypted = true;
               row_of(s, "日本語のメモ.md").tag_badges = {badge("タグ")};
             }),
  };
  tui::testing::expect_goldens(cases);
}

// In move mode the rows that cannot take the note are dim and the moved
// row itself is in the alternative accent.
TEST(NoteTree, MoveModeDimsWhatCannotBeChosen) {
  NotebookScene notebook(seeds({"moving.md", "staying.md"}));
  notebook.context.notebook.mode = NotebookModeKind::MoveMode;
  notebook.context.notebook.tree_state.selected = 1;
  ASSERT_EQ(notebook.context.notebook.items.at(1).name(), "moving.md");
  notebook.refresh();
  notebook.expect_screen("tree_move_mode", tui::testing::draw_notebook);
}

// The search cursor sits after the text's cells, wide characters counted
// twice, and never past the pane's last column.
TEST(NoteTree, SearchCursorAtDisplayColumns) {
  struct Case {
    std::string_view query;
    std::size_t cursor;
    std::uint16_t width;
    std::uint16_t x;
  };
  const Case cases[] = {
      {"abc", 3, 40, 5},     // " /" then three cells
      {"日本", 2, 40, 6},    // two wide characters
      {"日本", 1, 40, 4},    // between them
      {"abc", 3, 1, 0},      // a 1-column pane: its left column
      {"abcdef", 6, 5, 4},   // the last column of a narrow pane
  };
  for (const Case& c : cases) {
    NotebookScene scene(seeds({"a.md"}));
    scene.context.notebook.mode = NotebookModeKind::Search;
    scene.context.notebook.search_query = std::string(c.query);
    scene.context.notebook.search_cursor = c.cursor;
    Buffer buffer = Buffer::empty({0, 0, 60, 10});
    Frame frame(buffer);
    note_tree::draw(frame, {0, 2, c.width, 8}, scene.context.notebook);
    ASSERT_TRUE(frame.cursor_position()) << c.query;
    EXPECT_EQ(frame.cursor_position()->x, c.x) << c.query << " at " << c.cursor;
    EXPECT_EQ(frame.cursor_position()->y, 2);
  }
}

TEST(NoteTree, NoCursorWithoutSearchMode) {
  NotebookScene scene(seeds({"a.md"}));
  scene.context.notebook.search_query = "a";
  Buffer buffer = Buffer::empty({0, 0, 60, 10});
  Frame frame(buffer);
  note_tree::draw(frame, buffer.area(), scene.context.notebook);
  EXPECT_FALSE(frame.cursor_position());
}

// Only the rows in view are built, and the highlighted row sits on the
// last row once the list had to scroll.
TEST(NoteTree, LongTreeScrollsToTheSelection) {
  std::vector<SeedNote> notes;
  for (int i = 0; i < 40; ++i) notes.push_back({.name = "note-" + std::to_string(100 + i) + ".md", .content = {}, .alias = {}});
  NotebookScene scene(notes);
  scene.context.notebook.tree_state.selected = 30;
  Buffer buffer = Buffer::empty({0, 0, 40, 12});
  Frame frame(buffer);
  note_tree::draw(frame, buffer.area(), scene.context.notebook);
  const std::string text = tui::testing::text_layer(frame);
  // 11 rows below the title: rows 20 to 30 of the tree.
  EXPECT_NE(text.find("note-129.md"), std::string::npos) << text;
  EXPECT_EQ(text.find("note-118.md"), std::string::npos) << text;
  const Cell& last = buffer.cell({1, 11});
  EXPECT_EQ(last.bg, tui::testing::probe_palette()[theme::Slot::accent]);
}

}  // namespace
}  // namespace mw::tui::views::body::notebook
