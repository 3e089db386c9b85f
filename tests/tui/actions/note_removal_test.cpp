// Removing a note from the note menu, or a directory with notes below it:
// each file on this device dealt with by how its note came to be tracked,
// only the removed notes' files, and their paths forgotten.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/local/local_backend.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/versions.hpp"
#include "core/security/validation.hpp"

#include "tests/tui/actions/notes_fixture.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

// Sets up a note together with its file, removes it through the menu's action, and then looks at
// the disk, the store and the rows. What happens to the file depends on the note's origin, on
// whether the path is a link, and on whether the text still matches what the notebook last knew.
// For that last comparison, a test must record or read the text before it changes the file.
class NoteRemovalTest : public NotesFixture {
 protected:
  // Asks the store for the notes of the root directory. A failed fetch counts as not found.
  bool in_notebook(const std::string& id) {
    auto notes = backend().fetch_notes({.directory_id = backend().root_id()});
    return notes && std::ranges::any_of(*notes, [&](const Note& n) { return n.id == id; });
  }
  // The file's text as the note's first snapshot, as the notebook keeps
  // one for every note it makes.
  void keep_snapshot(const Note& note, const fs::path& file) {
    // Snapshots are written through the local notebook's database, which the general back end
    // interface doesn't offer here. A failed assertion leaves only this helper, not the test that
    // called it.
    auto* notebook = backend().as<local::LocalBackend>();
    ASSERT_NE(notebook, nullptr);
    auto id = security::validate_uuid(note.id);
    ASSERT_TRUE(id);
    ASSERT_TRUE(local::create_note_version(notebook->db(), *id, test::read_file(file), std::nullopt, 1));
  }
  // Looks at the rows on screen, which could still show a note that the store has already dropped.
  bool on_a_row(const std::string& id) const {
    return std::ranges::any_of(app->context.notebook.items,
                               [&](const TreeItem& r) { return r.note() != nullptr && r.note()->id == id; });
  }
};

TEST_F(NoteRemovalTest, TheFileGoesAsTheNoteCameToBeTracked) {
  enum class Left { Gone, Stripped, Untouched };
  struct Case {
    const char* name;
    NoteOrigin origin;
    bool link;
    Left left;
  };
  // A created note's file is deleted, a discovered one only loses the id that was added to it, and
  // a configured one keeps every byte while its entry leaves the configuration. The linked case
  // has the origin of a created note and still nothing is deleted, because the path is a symbolic
  // link.
  const Case cases[] = {
      {"created", NoteOrigin::Created, false, Left::Gone},
      {"discovered", NoteOrigin::Discovered, false, Left::Stripped},
      {"configured", NoteOrigin::TomlConfig, false, Left::Untouched},
      {"linked", NoteOrigin::Created, true, Left::Untouched},
  };
  // A created note's file is its own only while it carries the note's id.
  const std::string text = "---\ntitle: Mine\nmarblewick:\n  id: {id}\n---\nmy text\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_notebook();
    const fs::path dir = notes_dir_ / c.name;
    const fs::path file = dir / "note.md";
    const fs::path target = dir / "elsewhere.md";
    const fs::path config = dir / "marblewick.toml";
    const Note note = add_note(c.name, c.origin, file, text);
    // The snapshot equals the file, so the removal finds nothing added by another program and has
    // no copy to report in an alert. The linked case gets one too, since its origin is Created.
    if (c.origin == NoteOrigin::Created) keep_snapshot(note, file);
    if (c.origin == NoteOrigin::TomlConfig) {
      // Two roots, so that the check below can tell removing one entry from emptying the list.
      test::write_file(config, "version = 1\n[settings]\nroots = [\"./note.md\", \"./keep.md\"]\n");
    }
    if (c.link) {
      // The target carries the note's id as well, so the link is the only thing that sets this
      // case apart from the created one.
      test::write_file(target, test::with_id(text, note.id));
      // add_note has already put a regular file at this path, and create_symlink fails if anything
      // is there.
      fs::remove(file);
      fs::create_symlink(target, file);
    }
    open_menu_on(note);
    app->handle_action(Action(TuiActionKind::RemoveNote), KeyInput::ch(U'y'));

    // The message after << is evaluated only if the check fails, which means there is an alert, so
    // the dereference never meets an empty optional.
    EXPECT_FALSE(app->context.alert_message) << *app->context.alert_message;
    EXPECT_FALSE(in_notebook(note.id));
    EXPECT_FALSE(on_a_row(note.id));
    switch (c.left) {
      case Left::Gone:
        EXPECT_FALSE(fs::exists(file));
        break;
      case Left::Stripped:
        // The whole marblewick block goes, its key as well as the id, while the title and the text
        // stay as they were.
        EXPECT_EQ(test::read_file(file), "---\ntitle: Mine\n---\nmy text\n");
        break;
      case Left::Untouched:
        if (c.link) {
          EXPECT_TRUE(fs::is_symlink(file));
          // Both the link and the file it points to must survive, the target with its id still in
          // it.
          EXPECT_EQ(test::read_file(target), test::with_id(text, note.id));
        } else {
          EXPECT_EQ(test::read_file(file), test::with_id(text, note.id));
        }
        break;
    }
    if (c.origin == NoteOrigin::TomlConfig) {
      const std::string left = test::read_file(config);
      // Only the removed note's root is gone; the entry beside it is kept.
      EXPECT_EQ(left.find("note.md"), std::string::npos) << left;
      EXPECT_NE(left.find("keep.md"), std::string::npos) << left;
    }
    // Goes back to the entry screen, so that the next case opens its notebook from there.
    app->handle_action(Action(TuiActionKind::ReturnToEntry), KeyInput::ch(U'm'));
  }
}

// The menu opened on one note while the editor shows another: the note the
// store removes is the menu's, and only its file goes.
TEST_F(NoteRemovalTest, WithAnotherNoteInTheActiveTabOnlyTheRemovedNotesFileGoes) {
  open_notebook();
  const Note shown = add_note("Shown", NoteOrigin::Created, notes_dir_ / "shown.md", "# Shown\n");
  const Note menu =
      add_note("Menu", NoteOrigin::Created, notes_dir_ / "menu.md", "---\nmarblewick:\n  id: {id}\n---\n# Menu\n");
  keep_snapshot(menu, notes_dir_ / "menu.md");
  open_menu_on(menu);
  // The tab is set by hand after the menu was opened, so the active tab and the menu name two
  // different notes. A removal that took the tab's note would delete shown.md.
  app->context.notebook.tabs = {store::Tab{.note = shown, .breadcrumbs = {}, .path = (notes_dir_ / "shown.md").string()}};
  app->context.notebook.active_tab = 0;
  app->handle_action(Action(TuiActionKind::RemoveNote), KeyInput::ch(U'y'));

  EXPECT_FALSE(app->context.alert_message) << *app->context.alert_message;
  EXPECT_FALSE(in_notebook(menu.id));
  EXPECT_FALSE(fs::exists(notes_dir_ / "menu.md"));
  EXPECT_TRUE(in_notebook(shown.id));
  EXPECT_EQ(test::read_file(notes_dir_ / "shown.md"), "# Shown\n");
}

// Removing a directory takes each note below it, at any depth, as removing
// the note alone would: the created note's file goes, the discovered one
// loses its id, neither keeps a path row.
TEST_F(NoteRemovalTest, RemovingADirectoryCleansTheFilesOfTheNotesBelowIt) {
  open_notebook();
  // The tree is Old with Made in it, and Inner inside Old with Mine in it. Kept gets no directory
  // and lies outside, so it shows that the removal stops at the chosen branch.
  auto old = backend().add_directory({.parent_id = backend().root_id(), .name = "Old"});
  ASSERT_TRUE(old) << old.error();
  auto inner = backend().add_directory({.parent_id = old->id, .name = "Inner"});
  ASSERT_TRUE(inner) << inner.error();
  const std::string text = "---\ntitle: Mine\nmarblewick:\n  id: {id}\n---\nmy text\n";
  const Note made = add_note("Made", NoteOrigin::Created, notes_dir_ / "made.md",
                             "---\nmarblewick:\n  id: {id}\n---\n# Made\n", old->id);
  keep_snapshot(made, notes_dir_ / "made.md");
  const Note mine = add_note("Mine", NoteOrigin::Discovered, notes_dir_ / "mine.md", text, inner->id);
  const Note kept = add_note("Kept", NoteOrigin::Created, notes_dir_ / "kept.md", "# Kept\n");

  // The directory must be selected before the menu key, because the RemoveDirectory action carries
  // no id and works on what is selected.
  app->handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::SelectDirectory{.directory = *old})));
  app->handle_dispatch_action(mw::Event(Key::M));
  app->handle_action(Action(TuiActionKind::RemoveDirectory), KeyInput::ch(U'y'));

  EXPECT_FALSE(app->context.alert_message) << *app->context.alert_message;
  EXPECT_FALSE(backend().fetch_directory({.directory_id = old->id}));
  EXPECT_FALSE(fs::exists(notes_dir_ / "made.md"));
  // Mine lies two levels down and was discovered, so its file stays and loses only the marblewick
  // block.
  EXPECT_EQ(test::read_file(notes_dir_ / "mine.md"), "---\ntitle: Mine\n---\nmy text\n");
  for (const Note& gone : {made, mine}) {
    auto path = backend().fetch_note_path({.device_id = device(), .note_id = gone.id});
    // A missing mapping is a successful lookup with an empty value. An error here would mean that
    // the lookup itself failed, so the two are checked apart.
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, std::nullopt) << gone.name;
  }
  EXPECT_TRUE(in_notebook(kept.id));
  EXPECT_EQ(test::read_file(notes_dir_ / "kept.md"), "# Kept\n");
}

// A note removed alone or with its directory compares its file with what
// the notebook last read or recorded of it: a line another program
// appended since is kept in a copy, and the removal names it.
TEST_F(NoteRemovalTest, ASaveAnotherProgramMadeJustBeforeARemovalIsKeptAndNamed) {
  // The two ways in which the notebook comes to know a file's text: by fetching the note's
  // content, or by storing a version of it.
  enum class Last { Read, Recorded };
  struct Case {
    const char* name;
    bool directory;
    Last last;
  };
  const Case cases[] = {
      {"note, read", false, Last::Read},
      {"note, recorded", false, Last::Recorded},
      {"directory, read", true, Last::Read},
      {"directory, recorded", true, Last::Recorded},
  };
  open_notebook();
  auto* notebook = backend().as<local::LocalBackend>();
  ASSERT_NE(notebook, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One notebook stays open for all cases, so each needs its own name: plan0, plan1 and so on.
    // Otherwise a note, a folder or a kept copy of an earlier case could be mistaken for this
    // one's.
    const std::string stem = "plan" + std::to_string(n++);
    const fs::path file = notes_dir_ / (stem + ".md");
    // Made in every case, but the note is put into it only in those that remove the directory.
    auto folder = backend().add_directory({.parent_id = backend().root_id(), .name = stem});
    ASSERT_TRUE(folder) << folder.error();
    const Note note = add_note(stem, NoteOrigin::Created, file, "---\nmarblewick:\n  id: {id}\n---\nplan\n",
                               c.directory ? std::optional(folder->id) : std::nullopt);
    if (c.last == Last::Read) {
      // The known text has to be fixed before the line is appended below. Read afterwards, that
      // line would count as known and there would be no difference to keep.
      ASSERT_TRUE(local::fetch_note_content(notebook->db(), ops::FetchNoteContent{.note_id = note.id}));
    } else {
      auto id = security::validate_uuid(note.id);
      ASSERT_TRUE(id);
      ASSERT_TRUE(local::create_note_version(notebook->db(), *id, test::read_file(file), std::nullopt, 1));
    }
    // Append mode leaves the front matter and its id in place, so the file is still recognisably
    // the note's own and differs only by the new line.
    std::ofstream(file, std::ios::app) << "another program's line\n";

    app->context.alert_message.reset();
    if (c.directory) {
      app->handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::SelectDirectory{.directory = *folder})));
      app->handle_dispatch_action(mw::Event(Key::M));
      app->handle_action(Action(TuiActionKind::RemoveDirectory), KeyInput::ch(U'y'));
    } else {
      open_menu_on(note);
      app->handle_action(Action(TuiActionKind::RemoveNote), KeyInput::ch(U'y'));
    }

    EXPECT_FALSE(in_notebook(note.id));
    EXPECT_FALSE(fs::exists(file));
    // The copy lies beside the removed file with ".conflict" before the extension: plan0.md leaves
    // plan0.conflict.md.
    const fs::path copy = notes_dir_ / (stem + ".conflict.md");
    ASSERT_TRUE(fs::exists(copy));
    const std::string kept = test::read_file(copy);
    EXPECT_NE(kept.find("another program's line"), std::string::npos) << kept;
    // The copy keeps the text but not the id, so it no longer claims to be the removed note.
    EXPECT_EQ(kept.find(note.id), std::string::npos) << kept;
    ASSERT_TRUE(app->context.alert_message);
    // The alert gives the full path, so the user can find the copy after the note is gone from the
    // tree.
    EXPECT_NE(app->context.alert_message->find(copy.string()), std::string::npos) << *app->context.alert_message;
  }
}

TEST_F(NoteRemovalTest, WithoutANoteThereIsNothingToRemove) {
  open_notebook();
  const Note note = add_note("Kept", NoteOrigin::Created, notes_dir_ / "kept.md", "# Kept\n");
  // Clears the selection in the tree. RemoveNote carries no id, so with nothing selected it has no
  // note to work on and must leave store and disk alone.
  app->context.notebook.tree_state.select(std::nullopt);
  app->handle_action(Action(TuiActionKind::RemoveNote), KeyInput::ch(U'y'));
  EXPECT_EQ(app->context.alert_message, "No note selected");
  EXPECT_TRUE(in_notebook(note.id));
  EXPECT_TRUE(fs::exists(notes_dir_ / "kept.md"));
}

}  // namespace
}  // namespace mw::tui::testing
