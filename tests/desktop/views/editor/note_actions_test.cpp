/*
 * Drives a NoteEditorController through its menu actions and checks what reaches the provider, the
 * owner's callbacks and the sheets. A test loads a note, names an action by string, then answers
 * or fails the call that waits in the fake provider; the outcome is read back from the editor and
 * from the fixture's record vectors. Nothing finishes by itself, so the order of the answers is
 * the order of events, and a test can look at the state while a call is still waiting. Time moves
 * only when a test advances the manual timers.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::editor {
namespace {

using namespace std::chrono_literals;
using Kind = sheets::NoteMenuAction::Kind;

// Version 3 matters to the save tests: it is the expected_version of the first save. The other
// fields give the delete wording and the title something to choose between, since an alias is
// shown in place of the name "Groceries".
models::Note action_test_note(models::NoteOrigin origin = models::NoteOrigin::created,
                              std::optional<std::string> alias = std::nullopt) {
  models::Note note;
  note.id = "note-1";
  note.name = "Groceries";
  note.alias = std::move(alias);
  note.origin = origin;
  note.version_number = 3;
  return note;
}

// The payload has two uses: for conflictDetected it comes back as the id given to
// on_conflict_detected, while for other kinds it is only the text of the failure.
models::MarblewickError action_test_error(models::MarblewickErrorKind kind, std::string payload) {
  return models::MarblewickError{kind, std::move(payload)};
}

// Owns all that the editor points to, so an editor made by a test has to go before the fixture
// does. Locals of a test body do so by themselves.
class NoteActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with settings
    // or recovery paths in a folder that was never made.
    ASSERT_TRUE(dir_.isValid());
    // An ini file in the temporary folder keeps the tests away from the settings of the user who
    // runs them, and each test starts with none stored.
    settings_ = std::make_unique<QSettings>(dir_.filePath("settings.ini"), QSettings::IniFormat);
  }

  // Every callback writes into a fixture member, so the set may be copied into several editors of
  // one test and their calls end up in the same lists. The callbacks capture the fixture and must
  // not run after it is gone.
  NoteEditorCallbacks callbacks() {
    NoteEditorCallbacks made;
    made.on_conflict_detected = [this](std::string id, std::string /*note_name*/) { conflicts_.push_back(std::move(id)); };
    made.on_note_updated = [this](const models::Note& note) { updated_.push_back(note); };
    made.on_view_version_history = [this](const models::Note& note) { opened("history", note); };
    made.on_dismiss = [this] { ++dismissals_; };
    made.on_manage_tags = [this](const models::Note& note) { opened("tags", note); };
    made.on_manage_workspaces = [this](const models::Note& note) { opened("workspaces", note); };
    made.on_share_to_team = [this](const models::Note& note) { opened("share", note); };
    made.on_view_info = [this](const models::Note& note) { opened("info", note); };
    made.on_move_note = [this](const models::Note& note) { opened("move", note); };
    return made;
  }

  // Shown and loaded with `text`, its sync flag answered with `sync`.
  std::unique_ptr<NoteEditorController> loaded(models::Note note, const std::string& text = "milk",
                                               std::optional<bool> sync = true,
                                               std::optional<NoteEditorCallbacks> with = std::nullopt) {
    // The environment carries plain pointers to fixture members. The preferences are passed as
    // well because the alias sheet stores its file name choice there.
    NoteEditorEnvironment env{&provider_, &timers_, &clock_, settings_.get(), config_dir(), &preferences_};
    // An explicit `with` replaces the whole set of callbacks, it is not merged with the usual one.
    // That is how a test gets an editor with no owners at all.
    auto editor = std::make_unique<NoteEditorController>(env, std::move(note), with ? *with : callbacks());
    // Showing the editor starts two separate queries, the text and the sync flag. Both are waiting
    // by the next line, and both have to be ended here, or a later answer in the test would go to
    // the wrong call.
    editor->shown();
    provider_.display_calls.answer(models::DisplayContent{text});
    if (sync) {
      provider_.sync_flag_calls.answer(*sync);
    } else {
      // With no flag given the query fails, which leaves the editor's flag absent but still loads
      // the text.
      provider_.sync_flag_calls.fail(action_test_error(models::MarblewickErrorKind::network, "offline"));
    }
    return editor;
  }

  // Notes the action and, at the very moment of the callback, whether the editor would reload on
  // the next version change. Reading the flag after the action could not tell if it was set before
  // or after the owner was called. With last_editor_ null the flag is recorded as false.
  void opened(const std::string& what, const models::Note& note) {
    opened_.push_back(what + ":" + note.id);
    history_reload_flags_.push_back(last_editor_ != nullptr && last_editor_->reloads_on_next_version_change());
  }

  std::filesystem::path config_dir() const { return std::filesystem::path(dir_.path().toStdString()); }

  test::ManualClock clock_;
  // Built from clock_, so it has to be declared after it.
  test::ManualViewTimers timers_{clock_};
  QTemporaryDir dir_;
  std::unique_ptr<QSettings> settings_;
  sheets::NoteDisplayPreferences preferences_{nullptr, nullptr};
  // Not owned. Set by the tests that check the reload flag, and needed before the action runs
  // because opened() reads it from inside the callback.
  NoteEditorController* last_editor_ = nullptr;
  std::vector<std::string> conflicts_;
  std::vector<models::Note> updated_;
  std::vector<std::string> opened_;
  // Filled together with opened_, so the same index in both describes the same call.
  std::vector<bool> history_reload_flags_;
  int dismissals_ = 0;
  // Goes first: the calls it refuses then may still reach what is above.
  test::FakeNoteEditorProvider provider_;
};

// The wording follows two choices: a created note is deleted for good, while discovered and
// tomlConfig notes are only no longer tracked and their file stays. The quoted name is the alias
// if there is one, so a created note "Groceries" with the alias "Shopping" is asked about as
// "Shopping".
TEST_F(NoteActionsTest, TheDeleteConfirmationIsWordedByOriginAndNamesTheAlias) {
  struct Case {
    models::NoteOrigin origin;
    std::optional<std::string> alias;
    const char* title;
    const char* message;
    const char* button;
  };
  const std::vector<Case> cases{
      {models::NoteOrigin::created, std::nullopt, "Permanently Delete File?",
       "This will permanently delete \"Groceries\".", "Delete"},
      {models::NoteOrigin::created, "Shopping", "Permanently Delete File?",
       "This will permanently delete \"Shopping\".", "Delete"},
      {models::NoteOrigin::discovered, std::nullopt, "Remove Tracking?",
       "This will stop tracking \"Groceries\". The file will remain on disk.", "Remove"},
      {models::NoteOrigin::tomlConfig, "Shopping", "Remove Tracking?",
       "This will stop tracking \"Shopping\". The file will remain on disk.", "Remove"},
  };
  for (const Case& each : cases) {
    auto editor = loaded(action_test_note(each.origin, each.alias));
    editor->handle_menu_action(QStringLiteral("delete"), false);
    EXPECT_TRUE(editor->show_delete_confirm());
    EXPECT_EQ(editor->delete_title(), QString::fromUtf8(each.title));
    EXPECT_EQ(editor->delete_message(), QString::fromUtf8(each.message));
    EXPECT_EQ(editor->delete_button_text(), QString::fromUtf8(each.button));
    editor->cancel_delete();
    EXPECT_FALSE(editor->show_delete_confirm());
  }
  // Checked after the loop, so it covers the cancelled confirmation of all four cases.
  EXPECT_TRUE(provider_.deletes.empty()) << "Cancel deletes nothing";
}

// The note has unsaved text on purpose: without it, closing would have nothing to write and the
// test would prove nothing about edits brought back after a delete.
TEST_F(NoteActionsTest, ADeleteClosesTheEditorOnceAndWritesNothingBack) {
  auto editor = loaded(action_test_note());
  editor->edit(QStringLiteral("milk and eggs"), 13);
  // The dismissal is announced twice over, by this signal and by the on_dismiss callback, and both
  // have to come exactly once.
  QSignalSpy dismissed(editor.get(), &NoteEditorController::dismissRequested);
  editor->handle_menu_action(QStringLiteral("delete"), false);
  editor->confirm_delete();
  // A second press while the delete is still waiting must not send another one.
  editor->confirm_delete();
  EXPECT_FALSE(editor->show_delete_confirm());
  ASSERT_EQ(provider_.deletes, (std::vector<std::string>{"note-1"})) << "the confirmation sends one delete";
  provider_.delete_calls.answer({});
  EXPECT_EQ(dismissed.count(), 1);
  EXPECT_EQ(dismissals_, 1);

  // The host closes the screen: the edits went with the note.
  editor->closing();
  // Ten minutes is well past the ninety seconds of the default autosave, so an autosave timer left
  // running after the delete would show up as a save.
  timers_.advance(10min);
  EXPECT_TRUE(provider_.saves.empty());
  // The count belongs to the class, not to this editor; zero means that closing did not even start
  // a save.
  EXPECT_EQ(NoteEditorController::closing_saves_in_flight(), 0);
}

// A refused delete has to leave the editor as it was. Had it already been marked as deleted, the
// later closing would drop the edits, as it rightly does after a successful delete.
TEST_F(NoteActionsTest, AFailedDeleteShowsTheErrorAndTheEditorStays) {
  auto editor = loaded(action_test_note());
  QSignalSpy dismissed(editor.get(), &NoteEditorController::dismissRequested);
  editor->handle_menu_action(QStringLiteral("delete"), false);
  editor->confirm_delete();
  provider_.delete_calls.fail(action_test_error(models::MarblewickErrorKind::database, "locked"));
  EXPECT_TRUE(editor->show_action_error_alert());
  EXPECT_FALSE(editor->action_error().isEmpty());
  EXPECT_EQ(dismissed.count(), 0);
  EXPECT_EQ(dismissals_, 0);

  // Still the note's editor: its edits are saved on close as ever.
  editor->edit(QStringLiteral("milk and eggs"), 13);
  editor->closing();
  ASSERT_EQ(provider_.saves.size(), 1U);
  // Ends the closing save, so that it is not left to be refused when the fixture is torn down.
  provider_.save_calls.answer(std::int64_t{4});
}

// The value sent is the opposite of what the menu showed, not of the flag the editor holds. In the
// second case the flag is on but the menu showed off, so true is sent; flipping the flag would
// have sent false and switched off what the user asked to switch on.
TEST_F(NoteActionsTest, SyncSendsTheStateTheMenuShowedEvenWhenTheCoreChangedMeanwhile) {
  struct Case {
    std::optional<bool> loaded_flag;  // none: the flag could not be read
    bool menu_showed;
    bool core_answers;
  };
  // The second case: the menu still showed "Sync" (off) while the note had
  // been switched on elsewhere; choosing it keeps it on.
  const std::vector<Case> cases{
      {false, false, true}, {true, false, true}, {true, true, false}, {std::nullopt, false, true}};
  for (const Case& each : cases) {
    // The provider lives through all cases, so its list is emptied for the size check to count one
    // call per case.
    provider_.sync_sets.clear();
    auto editor = loaded(action_test_note(), "milk", each.loaded_flag);
    editor->handle_menu_action(QStringLiteral("toggleSync"), each.menu_showed);
    ASSERT_EQ(provider_.sync_sets.size(), 1U);
    EXPECT_EQ(provider_.sync_sets[0], std::make_pair(std::string("note-1"), !each.menu_showed));
    provider_.set_sync_calls.answer(each.core_answers);
    // The flag is filled from the answer even where it could not be read at first, as in the last
    // case.
    EXPECT_EQ(editor->is_sync_enabled(), std::optional<bool>(each.core_answers));
    EXPECT_FALSE(editor->show_action_error_alert());
  }

  // The flag was on and the menu asked for off. The refusal leaves it on, so the editor may not
  // take over the new value before the answer is there.
  auto editor = loaded(action_test_note(), "milk", true);
  editor->handle_menu_action(QStringLiteral("toggleSync"), true);
  provider_.set_sync_calls.fail(action_test_error(models::MarblewickErrorKind::database, "locked"));
  EXPECT_TRUE(editor->show_action_error_alert());
  EXPECT_EQ(editor->is_sync_enabled(), std::optional<bool>(true)) << "a failed change shows the flag as it was";
}

// Opening the history with dirty text is a chain: save, save again if more was typed meanwhile,
// and open once nothing is unsaved. The versions run 3, 4, 5, each save naming the one the save
// before it left.
TEST_F(NoteActionsTest, VersionHistoryWithUnsavedEditsSavesFirstAndOpensAfterTheSave) {
  auto editor = loaded(action_test_note());
  // Lets opened() look at the reload flag when the history callback comes.
  last_editor_ = editor.get();
  editor->edit(QStringLiteral("milk and eggs"), 13);
  editor->handle_menu_action(QStringLiteral("versionHistory"), false);
  ASSERT_EQ(provider_.saves.size(), 1U);
  EXPECT_EQ(provider_.saves[0].content, "milk and eggs");
  EXPECT_EQ(provider_.saves[0].expected_version, 3);
  EXPECT_TRUE(opened_.empty()) << "nothing opens before the edits are written";

  // Typed during the save: written too before the history opens.
  editor->edit(QStringLiteral("milk and eggs and tea"), 21);
  // The first save wrote "milk and eggs", but the text has moved on, so this answer starts a
  // second save instead of opening the history.
  provider_.save_calls.answer(std::int64_t{4});
  ASSERT_EQ(provider_.saves.size(), 2U);
  EXPECT_EQ(provider_.saves[1].content, "milk and eggs and tea");
  EXPECT_EQ(provider_.saves[1].expected_version, 4);
  EXPECT_TRUE(opened_.empty());
  provider_.save_calls.answer(std::int64_t{5});
  EXPECT_EQ(opened_, (std::vector<std::string>{"history:note-1"}));
  // The flag was already set when the owner was called, so a restore made right away from the
  // history would be followed by a reload.
  EXPECT_EQ(history_reload_flags_, (std::vector<bool>{true}));
  EXPECT_FALSE(editor->has_unsaved_changes());
}

// Both kinds of failure cancel the wish to open the history. They differ in how the user is told:
// a conflict goes to its callback and has_conflict(), any other failure here to the alert.
TEST_F(NoteActionsTest, VersionHistoryOverAConflictOrAFailedSaveOpensNothing) {
  for (const auto kind : {models::MarblewickErrorKind::conflictDetected, models::MarblewickErrorKind::database}) {
    // These lists live in the fixture and would otherwise still hold the entries of the first
    // kind.
    opened_.clear();
    conflicts_.clear();
    provider_.saves.clear();
    auto editor = loaded(action_test_note());
    editor->edit(QStringLiteral("milk and eggs"), 13);
    editor->perform_action(QStringLiteral("versionHistory"));
    ASSERT_EQ(provider_.saves.size(), 1U);
    provider_.save_calls.fail(action_test_error(kind, "conflict-9"));
    EXPECT_TRUE(opened_.empty());
    // The request has to be dropped with the failed save. If it stayed, the save by hand further
    // down would open the history out of nowhere.
    EXPECT_FALSE(editor->opens_history_after_save());
    EXPECT_FALSE(editor->reloads_on_next_version_change()) << "the edits are not thrown away by a later reload";
    EXPECT_TRUE(editor->has_unsaved_changes());
    if (kind == models::MarblewickErrorKind::conflictDetected) {
      EXPECT_EQ(conflicts_, (std::vector<std::string>{"conflict-9"}));
      EXPECT_TRUE(editor->has_conflict());
    } else {
      EXPECT_TRUE(editor->show_action_error_alert());
    }
    // A later save by hand opens no history of its own.
    editor->save_now();
    provider_.save_calls.answer(std::int64_t{4});
    EXPECT_TRUE(opened_.empty());
  }
}

// With a clean text there is nothing to wait for: the callback comes within the call itself, and
// the flag is set before it.
TEST_F(NoteActionsTest, VersionHistoryWithoutEditsOpensAtOnceWithTheReloadArmed) {
  auto editor = loaded(action_test_note());
  last_editor_ = editor.get();
  editor->handle_menu_action(QStringLiteral("versionHistory"), false);
  EXPECT_TRUE(provider_.saves.empty());
  EXPECT_EQ(opened_, (std::vector<std::string>{"history:note-1"}));
  EXPECT_EQ(history_reload_flags_, (std::vector<bool>{true}));
}

// Pinning takes two calls, the toggle and then a fresh read of the note. The new record goes to
// the screen, to the menu's fields and to on_note_updated.
TEST_F(NoteActionsTest, PinningRefreshesTheNoteAndAFailureAlerts) {
  auto editor = loaded(action_test_note());
  QSignalSpy note_changed(editor.get(), &NoteEditorController::currentNoteChanged);
  editor->handle_menu_action(QStringLiteral("togglePin"), false);
  ASSERT_EQ(provider_.pin_toggles, (std::vector<std::string>{"note-1"}));
  provider_.pin_calls.answer(true);
  models::Note pinned = action_test_note();
  pinned.is_pinned = true;
  provider_.load_note_calls.answer(pinned);
  EXPECT_TRUE(editor->current_note().is_pinned);
  EXPECT_TRUE(editor->note_fields().value(QStringLiteral("isPinned")).toBool());
  // At least one, since the test does not care how often the change is announced.
  EXPECT_GE(note_changed.count(), 1);
  ASSERT_EQ(updated_.size(), 1U);
  EXPECT_TRUE(updated_[0].is_pinned);

  editor->handle_menu_action(QStringLiteral("togglePin"), false);
  provider_.pin_calls.fail(action_test_error(models::MarblewickErrorKind::database, "locked"));
  EXPECT_TRUE(editor->show_action_error_alert());
  EXPECT_TRUE(editor->current_note().is_pinned);
  // A failed toggle starts no read, so the note on screen stays the pinned one from before.
  EXPECT_EQ(provider_.load_note_calls.waiting(), 0U);
}

// The sheet trims the name, sends it and waits. A refusal shows in the sheet itself and keeps it
// open for another try; success reads the note again and closes it.
TEST_F(NoteActionsTest, RenameGoesThroughTheSheetAndARefusalKeepsItOpen) {
  auto editor = loaded(action_test_note());
  editor->handle_menu_action(QStringLiteral("rename"), false);
  ASSERT_TRUE(editor->show_rename_sheet());
  // The cast gives null for any other type, so the check below also proves that the right kind of
  // sheet was made. The editor drops the sheet after a successful rename, and the pointer is not
  // used past that point.
  auto* sheet = qobject_cast<sheets::RenameSheetController*>(editor->rename_sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->name(), QStringLiteral("Groceries"));

  sheet->set_name(QStringLiteral("  Taken  "));
  sheet->save();
  ASSERT_EQ(provider_.renames.size(), 1U);
  // "  Taken  " arrives as "Taken": the outer spaces are cut before the provider sees the name.
  EXPECT_EQ(provider_.renames[0], std::make_pair(std::string("note-1"), std::string("Taken")));
  provider_.rename_calls.fail(action_test_error(models::MarblewickErrorKind::validation, "a note is named so"));
  EXPECT_TRUE(editor->show_rename_sheet());
  EXPECT_TRUE(sheet->has_error());
  EXPECT_EQ(editor->current_note().name, "Groceries");
  EXPECT_EQ(provider_.load_note_calls.waiting(), 0U);

  sheet->set_name(QStringLiteral("Shopping"));
  sheet->save();
  provider_.rename_calls.answer({});
  models::Note renamed = action_test_note();
  renamed.name = "Shopping";
  // The title comes from this record, which is what the store holds after the rename.
  provider_.load_note_calls.answer(renamed);
  EXPECT_EQ(editor->current_note().name, "Shopping");
  EXPECT_EQ(editor->title(), QStringLiteral("Shopping"));
  EXPECT_FALSE(editor->show_rename_sheet());
  EXPECT_EQ(editor->rename_sheet(), nullptr);
}

// Two things are stored in a fixed order: the alias through the provider, then the file name
// choice in the preferences. Writing the choice first would leave it changed if the alias were
// refused.
TEST_F(NoteActionsTest, TheAliasSheetStoresTheAliasThenTheFileNameChoice) {
  auto editor = loaded(action_test_note());
  editor->handle_menu_action(QStringLiteral("editAlias"), false);
  auto* sheet = qobject_cast<sheets::NoteAliasSheet*>(editor->alias_sheet());
  ASSERT_NE(sheet, nullptr);
  sheet->set_alias(QStringLiteral(" Shopping "));
  sheet->set_show_filename(false);
  sheet->save();
  ASSERT_EQ(provider_.aliases.size(), 1U);
  EXPECT_EQ(provider_.aliases[0].second, std::optional<std::string>("Shopping"));
  EXPECT_TRUE(preferences_.show_filename(QStringLiteral("note-1"))) << "the choice waits for the alias";
  provider_.alias_calls.answer({});
  // The preference changes with the alias answer, before the note has been read again.
  EXPECT_FALSE(preferences_.show_filename(QStringLiteral("note-1")));
  provider_.load_note_calls.answer(action_test_note(models::NoteOrigin::created, "Shopping"));
  EXPECT_EQ(editor->title(), QStringLiteral("Shopping"));
  EXPECT_FALSE(editor->show_alias_sheet());
}

// Six names go in and five entries come out: an unknown action is ignored without an alert.
TEST_F(NoteActionsTest, TheOtherActionsHandTheNoteToTheirOwnersAndAnAbsentOwnerDoesNothing) {
  auto editor = loaded(action_test_note());
  for (const char* name : {"tags", "workspaces", "shareToTeam", "info", "moveTo", "noSuchAction"}) {
    editor->handle_menu_action(QString::fromUtf8(name), false);
  }
  EXPECT_EQ(opened_, (std::vector<std::string>{"tags:note-1", "workspaces:note-1", "share:note-1", "info:note-1",
                                               "move:note-1"}));

  // An editor without any callbacks has nobody to hand the note to. The actions, the version
  // history among them, must then pass quietly.
  auto bare = loaded(action_test_note(), "milk", true, NoteEditorCallbacks{});
  for (const char* name : {"tags", "workspaces", "shareToTeam", "info", "moveTo", "versionHistory"}) {
    bare->handle_menu_action(QString::fromUtf8(name), false);
  }
  EXPECT_EQ(opened_.size(), 5U);
  EXPECT_FALSE(bare->show_action_error_alert());
}

// The note's own flag and the global switch are separate values. Here the first could not be read
// and the second is off, and the menu has to be able to tell unknown from off.
TEST_F(NoteActionsTest, TheMenuSeesTheNoteAndBothSyncSwitches) {
  provider_.sync_globally_enabled = false;
  auto editor = loaded(action_test_note(models::NoteOrigin::discovered, "Shopping"), "milk", std::nullopt);
  const QVariantMap note = editor->note_fields();
  EXPECT_EQ(note.value(QStringLiteral("id")).toString(), QStringLiteral("note-1"));
  EXPECT_EQ(note.value(QStringLiteral("displayName")).toString(), QStringLiteral("Shopping"));
  EXPECT_EQ(note.value(QStringLiteral("origin")).toString(), QStringLiteral("discovered"));
  // An invalid QVariant stands for "not known"; a false would make the menu claim that sync is
  // off.
  EXPECT_FALSE(editor->sync_enabled_variant().isValid()) << "an unread flag reaches the menu as none";
  EXPECT_FALSE(editor->is_sync_globally_enabled());
}

}  // namespace
}  // namespace mw::views::editor
