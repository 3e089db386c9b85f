// "Note Info" on a single-file notebook: what the dialog lists, the file's
// size, and what it leaves out when a lookup has nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tui/support/actions.hpp"
#include "tests/tui/actions/notes_fixture.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

// Opens the dialog through the OpenNoteInfo action and compares its lines as plain text. Notes are
// set up directly on the back end or in the app's context, so each test decides what the rows, the
// store and the disk know. The tests then take one of these sources away and check which lines
// remain.
class NoteInfoTest : public NotesFixture {
 protected:
  // Gives the dialog's lines, or none if it didn't open. Dialog and alert are cleared first, so an
  // empty result and the alert that goes with it belong to this call and not to an earlier one.
  std::vector<std::string> info_of(const std::string& note_id) {
    app->context.info_dialog.reset();
    app->context.alert_message.reset();
    app->handle_action(testing::action_of(TuiActionKind::OpenNoteInfo, {note_id}), KeyInput::key(KeyKind::Enter));
    if (!app->context.info_dialog) return {};
    EXPECT_EQ(app->context.info_dialog->title, "Note Info");
    return app->context.info_dialog->texts();
  }
  // Compares whole lines, so the padding before the colon counts and a longer line that merely
  // contains the text doesn't match.
  static bool has(const std::vector<std::string>& lines, std::string_view line) {
    return std::ranges::find(lines, line) != lines.end();
  }
};

TEST_F(NoteInfoTest, ListsTheNoteItsFileAndItsLabels) {
  open_notebook();
  const fs::path path = notes_dir_ / "plan.md";
  const Note note = add_note("Plan", NoteOrigin::Discovered, path, std::string(1536, 'x'));
  ASSERT_TRUE(backend().update_note_alias({.note_id = note.id, .alias = "Q3"}));
  auto workspace = backend().add_workspace({.name = "Work"});
  ASSERT_TRUE(workspace) << workspace.error();
  ASSERT_TRUE(backend().add_note_workspace({.note_id = note.id, .workspace_id = workspace->id}));
  // Alias and workspace were written straight to the back end, past the app, so the tree has to be
  // read again before the dialog is opened.
  reload_tree();
  // One tag with a colour and one without: only the first gets a dot before its name.
  app->context.notebook.note_tag_badges[note.id] = {{.name = "red", .color = "#FF0000"}, {.name = "plain", .color = {}}};

  const auto lines = info_of(note.id);
  // Read after the alias was set, so that the expected time and version are those of the changed
  // record.
  const Note record = stored(note.id);
  const std::vector<std::string> expected = {
      "Name      : Plan",
      "Alias     : Q3",
      "",
      "Created   : " + record.created_at,
      "Updated   : " + record.updated_at,
      "",
      "Version   : " + std::to_string(record.version_number),
      "Origin    : Discovered (frontmatter)",
      "Directory : " + [&] { return backend().fetch_directory({.directory_id = backend().root_id()})->name; }(),
      "ID        : " + note.id,
      "",
      "Path      : " + path.string(),
      "File Size : 1.5 KB",
      "",
      "Workspaces: Work",
      "",
      "Tags      : \u25CF red, plain",
  };
  EXPECT_EQ(lines, expected);

  // The label in the secondary colour, the dot in the tag's colour.
  const Line& tags = app->context.info_dialog->lines.back();
  // Checked before the spans are indexed. The first is the label, the second has the tag's own
  // #FF0000, and the last is the tag without a colour.
  ASSERT_EQ(tags.spans.size(), 5U);
  EXPECT_EQ(tags.spans[0].style.fg, (*theme::CURRENT_THEME_PTR)[theme::Slot::fg_secondary]);
  EXPECT_EQ(tags.spans[1].style.fg, Color::rgb(0xFF, 0, 0));
  EXPECT_EQ(tags.spans[4].content, "plain");
}

TEST_F(NoteInfoTest, SizesInUnitsOf1024) {
  open_notebook();
  // The sizes lie on both sides of each change of unit. The unit is chosen before rounding:
  // 1048575 bytes are one short of a megabyte, so they are divided by 1024 only, and 1023.999 is
  // shown as "1024.0 KB".
  const std::pair<std::size_t, const char*> sizes[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
  for (const auto& [bytes, shown] : sizes) {
    SCOPED_TRACE(shown);
    // The byte count names the file, so every size has a file of its own.
    const Note note = add_note(shown, NoteOrigin::Created, notes_dir_ / (std::to_string(bytes) + ".md"),
                               std::string(bytes, 'x'));
    EXPECT_TRUE(has(info_of(note.id), std::string("File Size : ") + shown));
  }
}

TEST_F(NoteInfoTest, WhatALookupLacksIsLeftOutOrUnknown) {
  open_notebook();
  // Mapped to a file that is not there: the path, no size.
  const Note missing = add_note("Gone", NoteOrigin::Created, notes_dir_ / "gone.md", std::nullopt);
  auto lines = info_of(missing.id);
  // The path comes from the mapping and not from the disk, so it is listed even though the file is
  // missing.
  EXPECT_TRUE(has(lines, "Path      : " + (notes_dir_ / "gone.md").string()));
  EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& l) { return l.starts_with("File Size"); }));
  EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& l) { return l.starts_with("Alias"); }));

  // No mapping on this device: neither line, nor the empty line before them.
  ASSERT_TRUE(backend().remove_note_path({.device_id = device(), .note_id = missing.id}));
  lines = info_of(missing.id);
  EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& l) { return l.starts_with("Path"); }));
  // With the mapping gone and no workspace or tag, the ID is the last line, which shows that no
  // empty line trails it.
  EXPECT_EQ(lines.back().substr(0, 12), "ID        : ");

  // A directory that cannot be fetched.
  for (TreeItem& row : app->context.notebook.items) {
    // Changes only the row's copy of the note; the store keeps the true directory. The dialog uses
    // the row when there is one, so its lookup of this id finds nothing.
    if (auto* n = std::get_if<TreeItemKind::Note>(&row.kind); n && n->note.id == missing.id) {
      n->note.directory_id = "0190a3c2-0000-7000-8000-0000000000ff";
    }
  }
  EXPECT_TRUE(has(info_of(missing.id), "Directory : Unknown"));
}

TEST_F(NoteInfoTest, ANoteOffTheRowsIsLookedUpAndOneNowhereIsNotFound) {
  App& a = make();
  // Without a notebook the action stops before any lookup of the note, with an alert and no
  // dialog.
  a.handle_action(testing::action_of(TuiActionKind::OpenNoteInfo, {"x"}), KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(a.context.alert_message, "No database connection");
  EXPECT_FALSE(a.context.info_dialog);

  open_notebook();
  const Note note = add_note("Deep", NoteOrigin::Created, notes_dir_ / "deep.md", "# Deep\n");
  // With no rows left, the name can only come from the store.
  app->context.notebook.items.clear();
  EXPECT_TRUE(has(info_of(note.id), "Name      : Deep"));

  // This id is neither on a row nor in the store.
  EXPECT_TRUE(info_of("0190a3c2-0000-7000-8000-0000000000ee").empty());
  EXPECT_EQ(app->context.alert_message, "Note not found");
}

}  // namespace
}  // namespace mw::tui::testing
