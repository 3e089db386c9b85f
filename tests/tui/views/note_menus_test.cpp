// The note and directory actions menus as the dialog layer draws them over
// the notebook screen.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/dispatcher.hpp"

namespace mw::tui::views::dialog {
namespace {

// The cloud-only mark belongs to the tree row, not to the note inside it, so it is set on the row.
TreeItem note_row(bool cloud_only) {
  TreeItem row{.kind = TreeItemKind::Note{Note{.id = "n1", .name = "plan.md"}}};
  row.cloud_only = cloud_only;
  return row;
}

TreeItem directory_row() {
  return TreeItem{.kind = TreeItemKind::Directory{Directory{.id = "d1", .name = "Work"}}};
}

// One menu on one screen: the mode picks the renderer, and setup fills in the rows and selections
// it reads. The size comes last so that cases on the usual 100 by 30 screen can leave it out.
struct MenuCase {
  std::string_view name;
  NotebookModeKind mode;
  std::function<void(NotebookContext&)> setup;
  std::uint16_t width = 100;
  std::uint16_t height = 30;
};

TEST(NoteMenus, Goldens) {
  const std::vector<MenuCase> cases{
      {"note_actions_local_first_row", NotebookModeKind::NoteActions,
       [](NotebookContext& nb) {
         nb.items = {note_row(false)};
         nb.tree_state.select(0);
         nb.note_actions_state.select(0);
       }},
      // No tree row: the full list; no menu row: no highlight column.
      {"note_actions_nothing_selected", NotebookModeKind::NoteActions, [](NotebookContext&) {}},
      {"note_actions_cloud_only", NotebookModeKind::NoteActions,
       [](NotebookContext& nb) {
         nb.items = {note_row(true)};
         nb.tree_state.select(0);
         nb.note_actions_state.select(1);
       }},
      // Shorter than the menu: the list scrolls to keep "Close" in view.
      {"note_actions_scrolled_on_a_short_screen", NotebookModeKind::NoteActions,
       [](NotebookContext& nb) {
         nb.items = {note_row(false)};
         nb.tree_state.select(0);
         // Rows count from 0, so this selects the twelfth entry, on a screen of 12 rows in all.
         nb.note_actions_state.select(11);
       },
       40, 12},
      {"directory_actions_fourth_row", NotebookModeKind::DirectoryActions,
       [](NotebookContext& nb) {
         nb.items = {directory_row()};
         nb.tree_state.select(0);
         nb.directory_actions_state.select(3);
       }},
      {"directory_actions_small_screen", NotebookModeKind::DirectoryActions,
       [](NotebookContext& nb) {
         nb.items = {directory_row()};
         nb.tree_state.select(0);
         nb.directory_actions_state.select(0);
       },
       60, 20},
  };
  tui::testing::GoldenScene scene;
  std::vector<tui::testing::ScreenCase> screens;
  for (const MenuCase& c : cases) {
    // The reference points into cases, which outlives screens and is not changed, so it is still
    // valid when expect_goldens runs the draw function.
    screens.push_back({c.name, c.width, c.height, [&c](Frame& f) {
                         // A new context for each draw keeps the rows and selections of one case
                         // out of the next.
                         Context context;
                         context.notebook.mode = c.mode;
                         c.setup(context.notebook);
                         const Renderer draw = overlay_renderer(c.mode);
                         // A mode without an overlay has no function to call. The assertion
                         // returns from this lambda only, so the draw below is skipped while the
                         // test itself goes on.
                         ASSERT_NE(draw, nullptr);
                         const store::State core;
                         draw({f, context, core, {}, {}});
                       }});
  }
  tui::testing::expect_goldens(screens);
}

}  // namespace
}  // namespace mw::tui::views::dialog
