/*
 * Draws the picker and filter dialogs over small hand-built states and compares whole screens with
 * goldens. Apart from the note picker, a test lists NotebookCase entries and hands them with one
 * draw function to expect_notebook_goldens, which turns each entry into a ScreenCase that fills a
 * new NotebookContext and draws it. The note picker draws from its own dialog context, so its test
 * builds the ScreenCase list itself. The cases lean on edges: empty lists, selections past the
 * last row, long names and unreadable colours.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/filter.hpp"
#include "tui/views/dialog/pickers.hpp"

namespace mw::tui::views::dialog {
namespace {

using Draw = std::function<void(Frame&, NotebookContext&)>;

// One notebook case: the picker `draw` over a notebook `setup` filled.
struct NotebookCase {
  // Names the golden. It is only a view, so the text has to outlive the case; the cases here use
  // string literals.
  std::string_view name;
  // Runs inside the draw callback on a new NotebookContext, so an empty body draws the context's
  // default state.
  std::function<void(NotebookContext&)> setup;
  // Width and height come last so that a case can leave them out; only a case for another screen
  // size gives them, such as the 60 by 6 one.
  std::uint16_t width = 100;
  std::uint16_t height = 30;
};

// Turns the cases into screens first and compares them in one call at the end, so all of them are
// drawn while the one GoldenScene is alive.
void expect_notebook_goldens(const Draw& draw, std::span<const NotebookCase> cases) {
  tui::testing::GoldenScene scene;
  std::vector<tui::testing::ScreenCase> screens;
  for (const NotebookCase& c : cases) {
    // The callback keeps references to `draw` and to the element of `cases`, not to the loop's own
    // variable, so it stays valid after the loop. Both belong to the caller and outlive the
    // expect_goldens call below. The context is made inside the callback, so nothing that one case
    // sets can leak into the next.
    screens.push_back({c.name, c.width, c.height, [&draw, &c](Frame& f) {
                         NotebookContext nb;
                         c.setup(nb);
                         draw(f, nb);
                       }});
  }
  tui::testing::expect_goldens(screens);
}

// Ids count from 0 and names from 1, and every third tag starting with the first is assigned:
// tags(10) marks tag-1, tag-4, tag-7 and tag-10.
std::vector<TagItem> tags(std::size_t n) {
  std::vector<TagItem> items;
  for (std::size_t i = 0; i < n; ++i) {
    items.push_back({.id = "t" + std::to_string(i), .name = "tag-" + std::to_string(i + 1), .assigned = i % 3 == 0});
  }
  return items;
}

TEST(TagPicker, Goldens) {
  const std::vector<NotebookCase> cases{
      {"tag_picker_none", [](NotebookContext&) {}},
      {"tag_picker_one_plain",
       [](NotebookContext& nb) {
         nb.tag_items = {{.id = "t", .name = "plain"}};
         nb.tag_picker_state.select(0);
       }},
      {"tag_picker_colour_icon_both_unreadable_long",
       [](NotebookContext& nb) {
         // One list mixes the ways a row can differ: colour only, icon only, both with the
         // assigned mark, a colour that is not a hex value, and plain names of 30 and 22
         // characters. The selection at index 2 falls on the row with both.
         nb.tag_items = {{.id = "a", .name = "rose", .color = "#F43F5E"},
                         {.id = "b", .name = "flagged", .icon = "⚑"},
                         {.id = "c", .name = "both", .color = "#0EA5E9", .assigned = true, .icon = "★"},
                         {.id = "d", .name = "muddy", .color = "not-a-colour"},
                         {.id = "e", .name = std::string(30, 'n')},
                         {.id = "f", .name = std::string(22, 'w')}};
         nb.tag_picker_state.select(2);
       }},
      {"tag_picker_ten",
       [](NotebookContext& nb) {
         nb.tag_items = tags(10);
         nb.tag_picker_state.select(0);
       }},
      {"tag_picker_twelve_scrolled_past_the_end",
       [](NotebookContext& nb) {
         nb.tag_items = tags(12);
         // The last of twelve rows has index 11, so draw gets a selection that matches no row.
         nb.tag_picker_state.select(40);
       }},
  };
  expect_notebook_goldens([](Frame& f, NotebookContext& nb) { tag_picker::draw(f, f.area(), nb); }, cases);
}

TEST(TagColorPicker, Goldens) {
  const std::vector<NotebookCase> cases{
      {"tag_color_picker_pending_name",
       [](NotebookContext& nb) {
         nb.pending_tag_name = "urgent";
         nb.color_picker_state.select(3);
       }},
      {"tag_color_picker_no_name", [](NotebookContext& nb) { nb.color_picker_state.select(0); }},
  };
  expect_notebook_goldens([](Frame& f, NotebookContext& nb) { tag_color_picker::draw(f, f.area(), nb); }, cases);
}

// Only index 1, named space-2, is assigned, so a list of fewer than two has no assigned row.
std::vector<WorkspaceItem> workspaces(std::size_t n) {
  std::vector<WorkspaceItem> items;
  for (std::size_t i = 0; i < n; ++i) {
    items.push_back({.id = "w" + std::to_string(i), .name = "space-" + std::to_string(i + 1), .assigned = i == 1});
  }
  return items;
}

TEST(WorkspacePicker, Goldens) {
  const std::vector<NotebookCase> cases{
      {"workspace_picker_none", [](NotebookContext&) {}},
      {"workspace_picker_three_24_and_30_characters",
       [](NotebookContext& nb) {
         nb.workspace_items = workspaces(3);
         // Replaces the generated names at both ends with 24 and 30 characters, one with a hex
         // colour and one with a word that is not a colour. The middle row keeps its generated
         // name and is both assigned and selected.
         nb.workspace_items[0].name = std::string(24, 'a');
         nb.workspace_items[0].color = "#10B981";
         nb.workspace_items[2].name = std::string(30, 'b');
         nb.workspace_items[2].color = "bogus";
         nb.workspace_picker_state.select(1);
       }},
      {"workspace_picker_ten_past_the_end",
       [](NotebookContext& nb) {
         nb.workspace_items = workspaces(10);
         nb.workspace_picker_state.select(99);
       }},
  };
  expect_notebook_goldens([](Frame& f, NotebookContext& nb) { workspace_picker::draw(f, f.area(), nb); }, cases);
}

TEST(NotePicker, Goldens) {
  tui::testing::GoldenScene scene;
  NotePickerDialogContext none;
  NotePickerDialogContext fifteen{.shared_workspace_id = "sw"};
  // Gives note-0.md to note-14.md; here the names count from 0 like the ids.
  for (int i = 0; i < 15; ++i) fifteen.notes.push_back({.id = std::to_string(i), .name = "note-" + std::to_string(i) + ".md"});
  // The selected row is the one with an alias, and the next row gets a name of 50 + 3 = 53
  // characters.
  fifteen.notes[1].alias = "The alias, not the file";
  fifteen.notes[2].name = std::string(50, 'x') + ".md";
  fifteen.list.select(1);
  const std::vector<std::pair<std::string_view, NotePickerDialogContext>> cases{{"note_picker_none", none},
                                                                               {"note_picker_fifteen_alias", fifteen}};
  std::vector<tui::testing::ScreenCase> screens;
  for (auto [name, d] : cases) {
    // The callback owns a copy of the dialog, because `d` is a new variable on each pass and is
    // gone before the screens are drawn. It is mutable so that draw gets a copy it may change.
    screens.push_back({name, 100, 30, [d](Frame& f) mutable { note_picker::draw(f, f.area(), d); }});
  }
  tui::testing::expect_goldens(screens);
}

// The word "mirror" stands in a directory of the first two paths but in the file name of the
// third.
const std::vector<std::string> kThreePaths{"/home/u/notes/.mirrors/plan.md", "/home/u/.marblewick/mirrors/plan.md",
                                           "/home/u/notes/plan-mirror.md"};

TEST(MirrorPathPicker, Goldens) {
  const std::vector<NotebookCase> cases{
      {"mirror_path_none", [](NotebookContext&) {}},
      {"mirror_path_three",
       [](NotebookContext& nb) {
         nb.mirror_paths = kThreePaths;
         nb.mirror_path_state.select(0);
       }},
      {"mirror_path_one_left_after_duplicates",
       [](NotebookContext& nb) {
         nb.mirror_paths = {"/home/u/notes/plan-mirror.md"};
         // Index 5 with a single path stands for a selection left over from a longer list.
         nb.mirror_path_state.select(5);
       }},
      {"mirror_path_60_character_candidate",
       [](NotebookContext& nb) {
         nb.mirror_paths = {"/" + std::string(55, 'd') + "/p.md"};
         nb.mirror_path_state.select(0);
       }},
      {"mirror_path_on_60_by_6",
       [](NotebookContext& nb) {
         nb.mirror_paths = kThreePaths;
         nb.mirror_path_state.select(2);
       },
       60, 6},
  };
  expect_notebook_goldens([](Frame& f, NotebookContext& nb) { mirror_path::draw(f, f.area(), nb); }, cases);
}

TEST(DownloadDialog, Goldens) {
  const std::vector<NotebookCase> cases{
      {"download_none", [](NotebookContext&) {}},
      {"download_three_and_a_long_path",
       [](NotebookContext& nb) {
         // The third path is 1 + 55 + 5 = 61 characters long, next to two short ones.
         nb.download_paths = {"/home/u/Downloads/plan.md", "/home/u/work/plan.md", "/" + std::string(55, 'r') + "/p.md"};
         nb.download_state.select(1);
       }},
  };
  expect_notebook_goldens([](Frame& f, NotebookContext& nb) { download::draw(f, f.area(), nb); }, cases);
}

std::vector<std::string> names(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("name-" + std::to_string(i + 1));
  return out;
}

// One draw function serves both filters and its last argument picks between them, true for tags.
// As expect_notebook_goldens takes a single draw function, each filter needs its own case list and
// its own call.
TEST(FilterDialog, Goldens) {
  const auto tag_filter = [](Frame& f, NotebookContext& nb) { filter::draw(f, f.area(), nb, true); };
  const auto workspace_filter = [](Frame& f, NotebookContext& nb) { filter::draw(f, f.area(), nb, false); };
  const std::vector<NotebookCase> tag_cases{
      {"filter_tags_one_32_and_33_characters",
       [](NotebookContext& nb) {
         // Two lengths one character apart, so a cut that starts between them shows on the second
         // row only.
         nb.filter_tags = {std::string(32, 'a'), std::string(33, 'b')};
         nb.filter_state.select(0);
       }},
      {"filter_tags_sixteen",
       [](NotebookContext& nb) {
         nb.filter_tags = names(16);
         nb.filter_state.select(0);
       }},
      {"filter_tags_thirty_scrolled_past_the_end",
       [](NotebookContext& nb) {
         nb.filter_tags = names(30);
         // Thirty names end at index 29, so 31 lies two past the end.
         nb.filter_state.select(31);
       }},
      {"filter_tags_one",
       [](NotebookContext& nb) {
         nb.filter_tags = names(1);
         nb.filter_state.select(0);
       }},
      {"filter_tags_empty", [](NotebookContext&) {}},
  };
  expect_notebook_goldens(tag_filter, tag_cases);
  // Fills only the tags, so a workspace filter that read the tag list would show name-1 and name-2
  // and no longer match the golden.
  const std::vector<NotebookCase> workspace_cases{
      {"filter_workspaces_empty", [](NotebookContext& nb) { nb.filter_tags = names(2); }},
  };
  expect_notebook_goldens(workspace_filter, workspace_cases);
}

}  // namespace
}  // namespace mw::tui::views::dialog
