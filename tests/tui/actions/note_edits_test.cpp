// The note menu's edits: rename and alias through the store's menu, pin and
// sync on the back end, on a single-file notebook in a temporary home.

#include <gtest/gtest.h>

#include "tests/tui/actions/notes_fixture.hpp"
#include "tests/tui/support/actions.hpp"
#include "tui/actions/directories/directories.hpp"

namespace mw::tui::testing {
namespace {

// Drives the note menu's actions against a notebook and checks each result in up to three places:
// the alert, the record the back end returns, and the tree rows on screen. Renames and aliases go
// through submit with typed text after open_menu_on has chosen the note, while pin and sync carry
// the note's id in the action. Loops reuse one note, so the order of their cases matters.
class NoteEditsTest : public NotesFixture {};

TEST_F(NoteEditsTest, RenameRefusesABlankNameAndAsksAgainWithWhatWasTyped) {
  open_notebook();
  const Note note = add_note("Old", NoteOrigin::Created, notes_dir_ / "old.md", "# Old\n");
  struct Case {
    const char* typed;
    const char* name;  // none: refused
  };
  // The refused names come first, while the stored name is still "Old"; the last case changes it.
  // Its outer spaces are dropped, so "  New name  " is stored as "New name".
  const Case cases[] = {{"", nullptr}, {"   ", nullptr}, {"  New name  ", "New name"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    open_menu_on(note);
    // An alert stays until it is replaced or cleared. Without this, the refusal of the case before
    // would still be there when the good name expects none.
    app->context.alert_message.reset();
    submit(TuiActionKind::RenameNote, c.typed);
    if (c.name == nullptr) {
      EXPECT_EQ(app->context.alert_message, "Note name cannot be empty");
      ASSERT_TRUE(app->context.prompt);
      EXPECT_EQ(app->context.prompt->title().size(), 1U);
      // The prompt that opens again carries the same action, so the next Enter tries the rename
      // once more.
      EXPECT_EQ(app->context.prompt->action(), Action(TuiActionKind::RenameNote));
      // The text comes back untrimmed: three spaces typed are three spaces shown.
      EXPECT_EQ(app->context.take_prompt_input(), std::string(c.typed));
      EXPECT_EQ(stored(note.id).name, "Old");
      continue;
    }
    EXPECT_FALSE(app->context.alert_message);
    EXPECT_EQ(stored(note.id).name, c.name);
    EXPECT_FALSE(menu_open());
  }
}

TEST_F(NoteEditsTest, AnAliasIsTrimmedAndABlankOneClearsIt) {
  open_notebook();
  const Note note = add_note("Plan", NoteOrigin::Created, notes_dir_ / "plan.md", "# Plan\n");
  // The order matters: the blank entry follows one that set "Q3 plan", so an empty alias at the
  // end shows that it was cleared and not that it was never set.
  const std::pair<const char*, std::optional<std::string>> cases[] = {{"  Q3 plan ", "Q3 plan"}, {"   ", std::nullopt}};
  for (const auto& [typed, alias] : cases) {
    SCOPED_TRACE(typed);
    open_menu_on(note);
    submit(TuiActionKind::SetNoteAlias, typed);
    EXPECT_FALSE(app->context.alert_message);
    EXPECT_EQ(stored(note.id).alias, alias);
  }
}

TEST_F(NoteEditsTest, PinFlipsEachTimeClosesTheMenuAndShowsOnTheRow) {
  open_notebook();
  const Note note = add_note("Plan", NoteOrigin::Created, notes_dir_ / "plan.md", "# Plan\n");
  // A new note starts unpinned, so the first toggle on it pins and the second unpins.
  for (const char* expected : {"Note pinned", "Note unpinned"}) {
    open_menu_on(note);
    ASSERT_TRUE(menu_open());
    app->handle_action(testing::action_of(TuiActionKind::ToggleNotePin, {note.id}), KeyInput::ch(U'p'));
    EXPECT_EQ(app->context.alert_message, expected);
    EXPECT_FALSE(menu_open());
    const bool pinned = std::string_view(expected) == "Note pinned";
    EXPECT_EQ(stored(note.id).is_pinned, pinned);
    // Reads the mark from the rows, not from the store. A note without a row gives nullopt, which
    // equals neither true nor false, so a row that vanished fails the check too.
    const auto shown_pinned = [&]() -> std::optional<bool> {
      for (const TreeItem& r : app->context.notebook.items) {
        if (r.note() != nullptr && r.note()->id == note.id) return r.note()->is_pinned;
      }
      return std::nullopt;
    };
    EXPECT_EQ(shown_pinned(), pinned) << "the rows are rebuilt at once";
    // A later rebuild of the rows starts from the store's tree.
    DirectoryActions::of(*app).refresh_tree_items();
    EXPECT_EQ(shown_pinned(), pinned) << "the mark survives a rebuild";
  }
}

TEST_F(NoteEditsTest, PinAndSyncWithoutABackEndOrOnAnUnknownNote) {
  App& a = make();
  for (const auto kind : {TuiActionKind::ToggleNotePin, TuiActionKind::ToggleNoteSync}) {
    // Cleared so that the alert checked for the second action can't be the one left by the first.
    a.context.alert_message.reset();
    a.handle_action(testing::action_of(kind, {"0190a3c2-0000-7000-8000-000000000001"}), KeyInput::ch(U'p'));
    EXPECT_EQ(a.context.alert_message, "No backend available");
  }

  open_notebook();
  const std::string unknown = "0190a3c2-0000-7000-8000-000000000001";
  app->handle_action(testing::action_of(TuiActionKind::ToggleNotePin, {unknown}), KeyInput::ch(U'p'));
  ASSERT_TRUE(app->context.alert_message);
  // rfind with position 0 looks at the start only, so this tests for a prefix.
  EXPECT_EQ(app->context.alert_message->rfind("Failed to toggle pin: ", 0), 0U) << *app->context.alert_message;
  // Alert and log use different openings, "toggle pin" and "toggle note pin". Cutting off the
  // alert's leaves the reason, which must be the same in both.
  const std::string reason = app->context.alert_message->substr(std::string_view("Failed to toggle pin: ").size());
  EXPECT_NE(log_table().find("Failed to toggle note pin: " + reason), std::string::npos) << log_table();

  app->handle_action(testing::action_of(TuiActionKind::ToggleNoteSync, {unknown}), KeyInput::ch(U's'));
  ASSERT_TRUE(app->context.alert_message);
  // The sync switch reads the current state before it writes the opposite one, so an unknown note
  // already fails at the reading.
  EXPECT_EQ(app->context.alert_message->rfind("Failed to get note sync status: ", 0), 0U) << *app->context.alert_message;
}

// A notebook in memory keeps no file to hold the flag and is never synced:
// the switch says so, and marks nothing.
TEST_F(NoteEditsTest, ANotebookInMemoryHasNoSyncToSwitch) {
  make();
  open_memory_notebook();
  auto note = app->store.backend()->add_note({.directory_id = app->store.backend()->root_id(), .name = "Plan"});
  ASSERT_TRUE(note) << note.error().display();
  // Pressed twice because a flag recorded by the first press would show as a different answer, or
  // as a mark, on the second.
  for (int twice = 0; twice < 2; ++twice) {
    app->handle_action(testing::action_of(TuiActionKind::ToggleNoteSync, {note->id}), KeyInput::ch(U's'));
    EXPECT_EQ(app->context.alert_message, "A notebook in memory is never synced: its notes have no sync to switch.");
    EXPECT_FALSE(app->context.notebook.sync_disabled_ids.contains(note->id));
  }
}

TEST_F(NoteEditsTest, SyncFlipsOnTheBackEndAndMarksTheRow) {
  open_notebook();
  const Note note = add_note("Plan", NoteOrigin::Created, notes_dir_ / "plan.md", "# Plan\n");
  // Sync is on for a new note, so the first switch turns it off and the second turns it on again.
  for (const bool on : {false, true}) {
    app->handle_action(testing::action_of(TuiActionKind::ToggleNoteSync, {note.id}), KeyInput::ch(U's'));
    EXPECT_EQ(app->context.alert_message, std::string("Sync ") + (on ? "enabled" : "disabled") + " for this note");
    auto sync = backend().get_note_sync({.note_id = note.id});
    ASSERT_TRUE(sync) << sync.error();
    EXPECT_EQ(*sync, on);
    // The state is held in three places that must agree: the back end, the set of ids, and the
    // flag on the row. The set and the row mark notes with sync off, hence the negation.
    EXPECT_EQ(app->context.notebook.sync_disabled_ids.contains(note.id), !on);
    const auto row = std::ranges::find_if(app->context.notebook.items, [&](const TreeItem& r) {
      return r.note() != nullptr && r.note()->id == note.id;
    });
    ASSERT_NE(row, app->context.notebook.items.end());
    EXPECT_EQ(row->sync_disabled, !on);
  }
}

}  // namespace
}  // namespace mw::tui::testing
