// One walk through a single-file notebook, every key routed by the Context
// and run by the App as the main loop does: open a directory, move down,
// open a note, go back to the tree, and move the note into another
// directory, with the rows and modes after every step.

#include "core/notefiles/note_service.hpp"
#include "tests/tui/transitions/transitions_fixture.hpp"

#include <gtest/gtest.h>

namespace mw::tui::testing {
namespace {

using NotebookWalk = TransitionsFixture;

// Each row as "  name" indented two spaces per level, "*" for the
// selected row, "-" for one that cannot be chosen, "+" for an open
// directory.
std::vector<std::string> drawn(const NotebookContext& nb) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < nb.items.size(); ++i) {
    const auto& row = nb.items[i];
    // The indent comes from the row's depth: the root and "Workspaces" are at depth 0, while
    // plan.md at depth 2 gets four spaces.
    std::string line(row.depth * 2, ' ');
    line += std::string(row.name());
    if (const auto* d = std::get_if<TreeItemKind::Directory>(&row.kind); d && d->expanded) line += " +";
    if (!row.selectable) line += " -";
    // The marks are added in a fixed order, so an open and selected directory reads "projects +
    // *". With nothing selected, no row gets the star.
    if (nb.tree_state.selected == i) line += " *";
    rows.push_back(line);
  }
  return rows;
}

TEST_F(NotebookWalk, ExpandMoveOpenAndMoveANote) {
  const auto file = temp_.path() / "notes.db";
  std::string root_name, plan_id, inbox_id;
  {
    // The file is seeded through a back end of its own, which is destroyed at the end of this
    // block, before the App opens the same file.
    auto seeded = store::BackendOpeners::local(local::DbContext{.paths = paths(), .clock = &clock})
                      .single_file({.path = file.string()});
    ASSERT_TRUE(seeded) << seeded.error().display();
    auto& b = **seeded;
    const auto root = b.root_id();
    root_name = b.fetch_directory({.directory_id = root})->name;
    auto inbox = b.add_directory({.parent_id = root, .name = "inbox"});
    auto projects = b.add_directory({.parent_id = root, .name = "projects"});
    ASSERT_TRUE(inbox && projects);
    inbox_id = inbox->id;
    // The text mixes a CRLF and an LF line end; the editor is later expected to show both lines
    // without them.
    const auto created = NoteService(b).create({.name = "plan.md",
                                                .directory_id = projects->id,
                                                .content = "# Plan\r\nship it\n",
                                                .workspaces = {},
                                                .file_path = (temp_.path() / "plan.md").string()});
    const auto* plan = std::get_if<NoteResult::Created>(&created.value);
    ASSERT_NE(plan, nullptr);
    plan_id = plan->id;
    ASSERT_TRUE(b.add_note({.directory_id = root, .name = "todo.md"}));
  }

  make();
  app->handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{.path = file.string()}));
  ASSERT_EQ(app->context.screen, Screen::Notebook);
  // A reference into the App's context, so each check below sees the state after the latest key
  // without fetching it again.
  auto& nb = notebook();
  EXPECT_EQ(nb.mode, NotebookMode(NotebookModeKind::NoteTree));
  EXPECT_EQ(drawn(nb), (std::vector<std::string>{root_name + " + *", "  inbox", "  projects", "  todo.md", "Workspaces", "  Create Workspace"}));

  // Each character is one key: the selection goes from the root (row 0) over inbox (1) to projects
  // (2).
  press("jj");
  EXPECT_EQ(drawn(nb), (std::vector<std::string>{root_name + " +", "  inbox", "  projects *", "  todo.md", "Workspaces", "  Create Workspace"}));
  // Screen and store each hold a selection; this one is read from the store, so a cursor that
  // moved on the screen alone would fail here.
  EXPECT_EQ(app->store.get_inner().value()->selected.directory()->name, "projects") << "the store follows";

  press("l");
  EXPECT_EQ(drawn(nb),
            (std::vector<std::string>{root_name + " +", "  inbox", "  projects + *", "    plan.md", "  todo.md", "Workspaces",
                                      "  Create Workspace"}));

  press("j");
  press(enter());
  EXPECT_EQ(nb.mode, NotebookMode::editor_normal(true));
  ASSERT_NE(nb.try_get_editor(), nullptr);
  // The final newline ends the second line and does not start an empty third one.
  EXPECT_EQ(nb.try_get_editor()->textarea.lines(), (std::vector<std::string>{"# Plan", "ship it"}));
  ASSERT_EQ(nb.tabs.size(), 1u);
  EXPECT_EQ(nb.active_tab, 0u);

  // Tab hands the focus back to the tree and leaves the note's tab open, which the last check of
  // the walk relies on.
  press(kind(KeyKind::Tab));
  EXPECT_EQ(nb.mode, NotebookMode(NotebookModeKind::NoteTree));
  EXPECT_EQ(drawn(nb),
            (std::vector<std::string>{root_name + " +", "  inbox", "  projects +", "    plan.md *", "  todo.md", "Workspaces",
                                      "  Create Workspace"}));

  // Space starts the move of the selected note. Notes cannot be targets, so the selection leaves
  // plan.md (row 3) for projects (row 2).
  press(" ");
  EXPECT_EQ(nb.mode, NotebookMode(NotebookModeKind::MoveMode));
  EXPECT_EQ(drawn(nb), (std::vector<std::string>{root_name + " +", "  inbox", "  projects + *", "    plan.md -",
                                                 "  todo.md -", "Workspaces", "  Create Workspace"}));
  press("k");
  EXPECT_EQ(nb.tree_state.selected, 1u) << "inbox";

  press(enter());
  EXPECT_EQ(app->context.alert_message, std::nullopt);
  EXPECT_EQ(nb.mode, NotebookMode(NotebookModeKind::NoteTree));
  EXPECT_EQ(drawn(nb), (std::vector<std::string>{root_name + " +", "  inbox +", "    plan.md *", "  projects",
                                                 "  todo.md", "Workspaces", "  Create Workspace"}))
      << "the target opened with the note selected, the source reloaded closed";
  // Asks the back end and not the rows, so a move that changed only the screen would be caught.
  auto in_inbox = app->store.backend()->fetch_notes({.directory_id = inbox_id});
  ASSERT_TRUE(in_inbox);
  ASSERT_EQ(in_inbox->size(), 1u) << "the note moved in the notebook file";
  // The same id shows that the note itself was moved, not copied under a new one.
  EXPECT_EQ(in_inbox->front().id, plan_id);
  EXPECT_EQ(nb.tabs[0].note.directory_id, inbox_id) << "its tab says so";
}

}  // namespace
}  // namespace mw::tui::testing
