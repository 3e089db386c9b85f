// The note editor screen and the versions of its note: unsaved edits keep
// the version they started from through every note action, a reload never
// replaces keys typed while it ran, the pin label and the pin action read
// one record, and a file another program wrote is reloaded into a clean
// editor and never written over unsaved edits.

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/state/note_file_watcher.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::views::editor {
namespace {

using namespace std::chrono_literals;

models::Note versions_test_note(std::int64_t version) {
  models::Note note;
  note.id = "note-1";
  note.name = "Groceries";
  note.version_number = version;
  return note;
}

class NoteVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    settings_ = std::make_unique<QSettings>(dir_.filePath("settings.ini"), QSettings::IniFormat);
  }

  // Shown and loaded with `text` at `version`.
  std::unique_ptr<NoteEditorController> loaded(test::FakeNoteEditorProvider& provider, const std::string& text,
                                               std::int64_t version) {
    NoteEditorEnvironment env{&provider, &timers_, &clock_, settings_.get(),
                              std::filesystem::path(dir_.path().toStdString()), &preferences_};
    NoteEditorCallbacks callbacks;
    callbacks.on_conflict_detected = [this](std::string id, std::string /*note_name*/) { conflicts_.push_back(std::move(id)); };
    callbacks.on_closing_save_failed = [this](std::string /*note_name*/, std::string message, std::filesystem::path file) {
      closing_failures_.push_back(message + " | " + file.string());
    };
    auto editor = std::make_unique<NoteEditorController>(env, versions_test_note(version), std::move(callbacks));
    editor->shown();
    provider.display_calls.answer(models::DisplayContent{text});
    provider.sync_flag_calls.answer(true);
    return editor;
  }

  test::ManualClock clock_;
  test::ManualViewTimers timers_{clock_};
  QTemporaryDir dir_;
  std::unique_ptr<QSettings> settings_;
  sheets::NoteDisplayPreferences preferences_{nullptr, nullptr};
  std::vector<std::string> conflicts_;
  std::vector<std::string> closing_failures_;
};

// Another device's version 4 arrives over unsaved edits of version 3; then
// a note action refreshes the note's record, which the store now holds at
// 4. The record's change shows, the edits stay, and their save still names
// version 3, so the store meets the other device's text as a conflict.
TEST_F(NoteVersionsTest, EveryNoteActionOverUnsavedEditsKeepsTheVersionTheEditsStartedFrom) {
  struct Row {
    const char* action;
    // Runs the action and answers its calls; the refresh reads `stored`.
    std::function<void(NoteEditorController&, test::FakeNoteEditorProvider&, const models::Note& stored)> run;
    std::function<bool(const NoteEditorController&)> record_shows;
  };
  const Row rows[] = {
      {"pin",
       [](NoteEditorController& editor, test::FakeNoteEditorProvider& provider, const models::Note& stored) {
         editor.handle_menu_action(QStringLiteral("togglePin"), false);
         provider.pin_calls.answer(true);
         models::Note pinned = stored;
         pinned.is_pinned = true;
         provider.load_note_calls.answer(pinned);
       },
       [](const NoteEditorController& editor) { return editor.current_note().is_pinned; }},
      {"rename",
       [](NoteEditorController& editor, test::FakeNoteEditorProvider& provider, const models::Note& stored) {
         editor.handle_menu_action(QStringLiteral("rename"), false);
         auto* sheet = qobject_cast<sheets::RenameSheetController*>(editor.rename_sheet());
         ASSERT_NE(sheet, nullptr);
         sheet->set_name(QStringLiteral("Shopping"));
         sheet->save();
         provider.rename_calls.answer({});
         models::Note renamed = stored;
         renamed.name = "Shopping";
         provider.load_note_calls.answer(renamed);
       },
       [](const NoteEditorController& editor) { return editor.title() == QStringLiteral("Shopping"); }},
      {"alias",
       [](NoteEditorController& editor, test::FakeNoteEditorProvider& provider, const models::Note& stored) {
         editor.handle_menu_action(QStringLiteral("editAlias"), false);
         auto* sheet = qobject_cast<sheets::NoteAliasSheet*>(editor.alias_sheet());
         ASSERT_NE(sheet, nullptr);
         sheet->set_alias(QStringLiteral("Weekly shop"));
         sheet->save();
         provider.alias_calls.answer({});
         models::Note aliased = stored;
         aliased.alias = "Weekly shop";
         provider.load_note_calls.answer(aliased);
       },
       [](const NoteEditorController& editor) { return editor.title() == QStringLiteral("Weekly shop"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.action);
    test::FakeNoteEditorProvider provider;
    auto editor = loaded(provider, "milk", 3);
    editor->edit(QStringLiteral("milk, bread"), 11);
    editor->set_note(versions_test_note(4));
    row.run(*editor, provider, versions_test_note(4));
    EXPECT_TRUE(row.record_shows(*editor)) << "the refreshed record shows";
    EXPECT_EQ(editor->current_note().version_number, 3);
    EXPECT_EQ(provider.displayed_ids.size(), 1U) << "nothing reloaded over the edits";
    EXPECT_EQ(editor->content(), QStringLiteral("milk, bread"));

    editor->save_now();
    ASSERT_EQ(provider.saves.size(), 1U);
    EXPECT_EQ(provider.saves[0].expected_version, 3);
    EXPECT_EQ(provider.saves[0].base_text, "milk");
    provider.save_calls.fail(models::MarblewickError{models::MarblewickErrorKind::conflictDetected, "conflict-1"});
    EXPECT_TRUE(editor->has_conflict());
    EXPECT_TRUE(editor->has_unsaved_changes());
  }
  EXPECT_EQ(conflicts_, (std::vector<std::string>{"conflict-1", "conflict-1", "conflict-1"}));
}

// The refresh after a save reads version 6, another device's, written after
// this save's 4 while more was typed: that text stays unsaved over 4.
TEST_F(NoteVersionsTest, TheRefreshAfterASaveKeepsTheVersionTheSaveLeftUnderUnsavedEdits) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->edit(QStringLiteral("milk,"), 5);
  editor->save_now();
  editor->edit(QStringLiteral("milk, eggs"), 10);
  provider.save_calls.answer(4);
  provider.load_note_calls.answer(versions_test_note(6));
  EXPECT_EQ(editor->current_note().version_number, 4);
  EXPECT_EQ(provider.displayed_ids.size(), 1U);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, eggs"));

  editor->save_now();
  ASSERT_EQ(provider.saves.size(), 2U);
  EXPECT_EQ(provider.saves[1].expected_version, 4);
  EXPECT_EQ(provider.saves[1].base_text, "milk,");
}

// Without edits a refresh that finds a newer version shows its text.
TEST_F(NoteVersionsTest, ARefreshThatFindsANewerVersionReloadsACleanEditor) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->handle_menu_action(QStringLiteral("togglePin"), false);
  provider.pin_calls.answer(true);
  provider.load_note_calls.answer(versions_test_note(5));
  EXPECT_EQ(editor->current_note().version_number, 3) << "adopted with its text";
  ASSERT_EQ(provider.displayed_ids.size(), 2U);
  provider.display_calls.answer(models::DisplayContent{"milk, eggs"});
  provider.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, eggs"));
  EXPECT_EQ(editor->current_note().version_number, 5);
  EXPECT_FALSE(editor->has_unsaved_changes());
}

// A save that met another version left the text unsaved with the conflict
// shown; once the conflict is resolved the editor shows the resolved text
// at its new version, so the next save is no new conflict.
TEST_F(NoteVersionsTest, AResolvedConflictReloadsTheEditorAtItsNewVersionAndClearsIt) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->edit(QStringLiteral("milk, bread"), 11);
  editor->save_now();
  ASSERT_EQ(provider.saves.size(), 1U);
  provider.save_calls.fail(models::MarblewickError{models::MarblewickErrorKind::conflictDetected, "conflict-1"});
  ASSERT_TRUE(editor->has_conflict());
  const auto displayed = provider.displayed_ids.size();

  editor->conflict_resolved();
  EXPECT_FALSE(editor->has_conflict());
  provider.load_note_calls.answer(versions_test_note(6));
  ASSERT_EQ(provider.displayed_ids.size(), displayed + 1) << "the note is read again";
  provider.display_calls.answer(models::DisplayContent{"milk, bread, eggs"});
  provider.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk, bread, eggs"));
  EXPECT_EQ(editor->current_note().version_number, 6);
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_FALSE(editor->has_conflict());

  editor->edit(QStringLiteral("milk, bread, eggs, tea"), 22);
  editor->save_now();
  ASSERT_EQ(provider.saves.size(), 2U);
  EXPECT_EQ(provider.saves[1].expected_version, 6) << "saved over the resolution, not the old version";
  EXPECT_EQ(provider.saves[1].base_text, "milk, bread, eggs");
}

TEST_F(NoteVersionsTest, KeysTypedWhileAVersionReloadRunsAreNotReplacedByIt) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->set_note(versions_test_note(4));
  ASSERT_EQ(provider.displayed_ids.size(), 2U);
  editor->edit(QStringLiteral("milk!"), 5);
  provider.display_calls.answer(models::DisplayContent{"milk, eggs"});
  provider.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk!"));
  EXPECT_FALSE(editor->is_loading());
  EXPECT_TRUE(editor->has_unsaved_changes());
  EXPECT_EQ(editor->current_note().version_number, 3) << "the keys started from version 3";

  editor->save_now();
  ASSERT_EQ(provider.saves.size(), 1U);
  EXPECT_EQ(provider.saves[0].content, "milk!");
  EXPECT_EQ(provider.saves[0].expected_version, 3);
  EXPECT_EQ(provider.saves[0].base_text, "milk");

  // A reload nobody typed through is adopted whole.
  provider.save_calls.answer(5);
  provider.load_note_calls.answer(versions_test_note(5));
  editor->set_note(versions_test_note(6));
  ASSERT_EQ(provider.displayed_ids.size(), 3U);
  provider.display_calls.answer(models::DisplayContent{"milk! eggs"});
  provider.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk! eggs"));
  EXPECT_EQ(editor->current_note().version_number, 6);
}

// A reload that cannot read the note leaves the text in view, editable:
// an error view would take the keys typed meanwhile with it.
TEST_F(NoteVersionsTest, AReloadThatFailsKeepsTheTextInViewAndItsKeys) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->set_note(versions_test_note(4));
  editor->edit(QStringLiteral("milk!"), 5);
  provider.display_calls.fail(models::MarblewickError{models::MarblewickErrorKind::vaultLocked, {}});
  provider.sync_flag_calls.answer(true);
  EXPECT_FALSE(editor->has_load_error());
  EXPECT_FALSE(editor->read_only());
  EXPECT_FALSE(editor->is_loading());
  EXPECT_EQ(editor->content(), QStringLiteral("milk!"));
  editor->closing();
  ASSERT_EQ(provider.saves.size(), 1U);
  EXPECT_EQ(provider.saves[0].content, "milk!");
  EXPECT_EQ(provider.saves[0].expected_version, 3);
}

// The tree pinned the note: the record the editor is handed says so, and
// the label with it. When the label is behind the store all the same, the
// menu's choice is what happens.
TEST_F(NoteVersionsTest, ThePinLabelAndThePinActionReadTheSameRecord) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  models::Note pinned = versions_test_note(3);
  pinned.is_pinned = true;
  editor->set_note(pinned);
  EXPECT_TRUE(editor->note_fields().value(QStringLiteral("isPinned")).toBool());
  EXPECT_EQ(provider.displayed_ids.size(), 1U);

  // "Unpin": the store's flag was meanwhile cleared elsewhere, so the toggle
  // pins; it is flipped back, and the note ends unpinned as offered.
  editor->handle_menu_action(QStringLiteral("togglePin"), false);
  ASSERT_EQ(provider.pin_toggles.size(), 1U);
  provider.pin_calls.answer(true);
  ASSERT_EQ(provider.pin_toggles.size(), 2U);
  provider.pin_calls.answer(false);
  provider.load_note_calls.answer(versions_test_note(3));
  EXPECT_FALSE(editor->current_note().is_pinned);
  EXPECT_FALSE(editor->note_fields().value(QStringLiteral("isPinned")).toBool());

  // "Pin to Top" with the record in step: one toggle.
  editor->handle_menu_action(QStringLiteral("togglePin"), false);
  provider.pin_calls.answer(true);
  provider.load_note_calls.answer(pinned);
  EXPECT_EQ(provider.pin_toggles.size(), 3U);
  EXPECT_TRUE(editor->current_note().is_pinned);
}

TEST_F(NoteVersionsTest, ACleanEditorReloadsAFileAnotherProgramWrote) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->file_changed_on_disk();
  ASSERT_EQ(provider.displayed_ids.size(), 2U);
  provider.display_calls.answer(models::DisplayContent{"milk\nfrom another program"});
  provider.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk\nfrom another program"));
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_EQ(editor->current_note().version_number, 3);

  // Its own save's write, seen while the save runs, is not read back.
  editor->edit(QStringLiteral("milk\nfrom another program\nand me"), 30);
  editor->save_now();
  editor->file_changed_on_disk();
  EXPECT_EQ(provider.displayed_ids.size(), 2U);
  provider.save_calls.answer(4);
  provider.load_note_calls.answer(versions_test_note(4));
  EXPECT_EQ(provider.displayed_ids.size(), 2U);
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_EQ(editor->current_note().version_number, 4);
}

// Another device's change written here reaches a clean editor as the state
// hands it over: neither the watcher's report of that write nor the newer
// record that follows reads the file again. Another program's write after
// it is read, and the file deleted after it is offered to be written again.
TEST_F(NoteVersionsTest, AChangeWrittenHereShowsAsHandedOverAndOnlyAnotherProgramsWriteIsRead) {
  const std::filesystem::path file = std::filesystem::path(dir_.path().toStdString()) / "Groceries.md";
  test::write_file(file, "milk\n");
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk\n", 3);
  editor->watch_file(file);
  auto* watcher = editor->findChild<state::NoteFileWatcher*>();
  ASSERT_NE(watcher, nullptr);
  QSignalSpy told(watcher, &state::NoteFileWatcher::changed);
  QSignalSpy loading(editor.get(), &NoteEditorController::isLoadingChanged);

  // The watcher tells the write before the core has answered.
  editor->cloud_write_started();
  test::write_file(file, "milk\neggs from B\n");
  ASSERT_TRUE(told.wait(10'000)) << "the watcher told nothing";
  const models::Note fourth = versions_test_note(4);
  editor->cloud_write_ended(state::WrittenNote{.note = fourth, .text = models::DisplayContent{"milk\neggs from B\n"}});
  editor->set_note(fourth);
  EXPECT_EQ(provider.displayed_ids.size(), 1U) << "read once, when it opened";
  EXPECT_EQ(editor->content(), QStringLiteral("milk\neggs from B\n"));
  EXPECT_EQ(editor->current_note().version_number, 4);
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_EQ(loading.count(), 0) << "nothing was loaded";

  // The answer before the watcher's report.
  editor->cloud_write_started();
  test::write_file(file, "milk\neggs from B\nbread from B\n");
  const models::Note fifth = versions_test_note(5);
  editor->cloud_write_ended(
      state::WrittenNote{.note = fifth, .text = models::DisplayContent{"milk\neggs from B\nbread from B\n"}});
  editor->set_note(fifth);
  EXPECT_EQ(editor->content(), QStringLiteral("milk\neggs from B\nbread from B\n"));
  EXPECT_EQ(editor->current_note().version_number, 5);

  // Another program's write after it is read.
  test::write_file(file, "milk\nfrom another program\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return provider.displayed_ids.size() > 1; }, 10'000)) << "not read";
  EXPECT_EQ(provider.displayed_ids.size(), 2U);
  provider.display_calls.answer(models::DisplayContent{"milk\nfrom another program\n"});
  provider.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk\nfrom another program\n"));
  EXPECT_EQ(editor->current_note().version_number, 5);

  QSignalSpy dialogs(editor.get(), &NoteEditorController::noteDialogsChanged);
  std::filesystem::remove(file);
  ASSERT_TRUE(dialogs.wait(10'000)) << "the deletion was not told";
  EXPECT_TRUE(editor->show_file_gone());
}

// What the write's end does not tell is read as any other program's write:
// a change the watcher told meanwhile (written, or no text handed over), and
// none read when none was told. Unsaved edits stay over a text handed over,
// and their save names the version they started from.
TEST_F(NoteVersionsTest, AChangeWrittenHereWithoutItsTextHandedOverIsReadOnlyWhenTheWatcherToldIt) {
  struct Case {
    const char* name;
    bool told;
    bool handed;
    bool edited;
    std::size_t reads;
  };
  for (const Case& c : {Case{"told, no text", true, false, false, 2}, Case{"nothing told", false, false, false, 1},
                        Case{"over unsaved edits", true, true, true, 1}}) {
    SCOPED_TRACE(c.name);
    test::FakeNoteEditorProvider provider;
    auto editor = loaded(provider, "milk", 3);
    if (c.edited) editor->edit(QStringLiteral("milk, bread"), 11);
    editor->cloud_write_started();
    if (c.told) editor->file_changed_on_disk();
    EXPECT_EQ(provider.displayed_ids.size(), 1U) << "nothing read while it is written";
    const std::optional<state::WrittenNote> written =
        c.handed ? std::optional(state::WrittenNote{.note = versions_test_note(4), .text = {"milk, eggs"}})
                 : std::nullopt;
    editor->cloud_write_ended(written);
    EXPECT_EQ(provider.displayed_ids.size(), c.reads);
    if (c.reads > 1) {
      provider.display_calls.answer(models::DisplayContent{"milk, eggs"});
      provider.sync_flag_calls.answer(true);
      EXPECT_EQ(editor->content(), QStringLiteral("milk, eggs"));
    }
    if (!c.edited) continue;
    EXPECT_EQ(editor->content(), QStringLiteral("milk, bread"));
    editor->save_now();
    ASSERT_EQ(provider.saves.size(), 1U);
    EXPECT_EQ(provider.saves[0].expected_version, 3);
    provider.save_calls.fail(models::MarblewickError{models::MarblewickErrorKind::conflictDetected, "conflict-1"});
  }
}

// Unsaved edits are not reloaded over; their save finds the file changed,
// the store keeps them beside it, and the editor says where and shows the
// file as the other program left it.
TEST_F(NoteVersionsTest, UnsavedEditsMeetingAnotherProgramsWriteGoToACopyAndTheFileShows) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->watch_file(std::filesystem::path(dir_.path().toStdString()) / "Groceries.md");
  editor->edit(QStringLiteral("milk, bread"), 11);
  editor->file_changed_on_disk();
  EXPECT_EQ(provider.displayed_ids.size(), 1U) << "no reload over unsaved edits";

  editor->save_now();
  ASSERT_EQ(provider.saves.size(), 1U);
  provider.save_calls.fail(
      models::MarblewickError{models::MarblewickErrorKind::changedOnDisk, "/notes/Groceries.conflict.md"});
  EXPECT_TRUE(editor->show_action_error_alert());
  EXPECT_EQ(editor->action_error(), QStringLiteral("Another program changed Groceries.md: it is kept, and your "
                                                   "text was saved to /notes/Groceries.conflict.md"));
  EXPECT_EQ(editor->action_error_title(), QStringLiteral("Changed Elsewhere")) << "a notice, not an error";
  EXPECT_TRUE(conflicts_.empty());
  ASSERT_EQ(provider.displayed_ids.size(), 2U);
  provider.display_calls.answer(models::DisplayContent{"milk\nfrom another program"});
  provider.sync_flag_calls.answer(true);
  EXPECT_EQ(editor->content(), QStringLiteral("milk\nfrom another program"));
  EXPECT_FALSE(editor->has_unsaved_changes());
  EXPECT_FALSE(editor->is_saving());
}

// A save that finds the note's file deleted by another program keeps the
// text and offers to write it as the note's file again or to remove the
// note; a failure with the file still there is the plain error.
TEST_F(NoteVersionsTest, ASaveWhoseFileWasDeletedOffersToWriteItAgainOrRemoveTheNote) {
  const std::filesystem::path file = std::filesystem::path(dir_.path().toStdString()) / "Groceries.md";
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "remove the note" : "save as a new file");
    test::write_file(file, "milk\n");
    test::FakeNoteEditorProvider provider;
    auto editor = loaded(provider, "milk", 3);
    editor->watch_file(file);
    editor->edit(QStringLiteral("milk, bread"), 11);
    editor->save_now();
    provider.save_calls.fail(models::MarblewickError{models::MarblewickErrorKind::notFound, "gone"});
    EXPECT_FALSE(editor->show_file_gone()) << "the file is there: another failure";
    EXPECT_TRUE(editor->show_action_error_alert());
    editor->set_show_action_error_alert(false);

    std::filesystem::remove(file);
    editor->save_now();
    ASSERT_EQ(provider.saves.size(), 2U);
    provider.save_calls.fail(models::MarblewickError{models::MarblewickErrorKind::notFound, "gone"});
    EXPECT_TRUE(editor->show_file_gone());
    EXPECT_FALSE(editor->show_action_error_alert());
    EXPECT_TRUE(editor->file_gone_message().contains(QStringLiteral("Groceries.md")));
    EXPECT_TRUE(editor->has_unsaved_changes()) << "the text is still here";
    EXPECT_EQ(editor->content(), QStringLiteral("milk, bread"));

    if (remove) {
      editor->remove_gone_note();
      EXPECT_FALSE(editor->show_file_gone());
      EXPECT_EQ(provider.deletes.size(), 1U);
      provider.delete_calls.answer({});
      continue;
    }
    editor->save_as_new_file();
    EXPECT_FALSE(editor->show_file_gone());
    ASSERT_EQ(provider.saves.size(), 3U);
    EXPECT_EQ(provider.saves.back().content, "milk, bread");
    EXPECT_TRUE(provider.saves.back().skip_version_check) << "nothing is there to compare with";
    provider.save_calls.answer(4);
    EXPECT_FALSE(editor->has_unsaved_changes());
    EXPECT_EQ(editor->current_note().version_number, 4);
  }
}

// A note opened after another program deleted its file shows the text its
// history keeps, clean and editable, with the same offer as a save: write it
// as the file again, or remove the note. A load that fails otherwise, or
// with nothing kept, stays the error view.
TEST_F(NoteVersionsTest, ANoteOpenedWithItsFileDeletedShowsItsKeptTextAndTheOffer) {
  struct Case {
    const char* name;
    std::optional<models::DisplayContent> kept;
    bool offered;
    const char* says;
  };
  const std::vector<Case> cases{
      {"the history keeps a text", models::DisplayContent{"milk\n"}, true, "newest text the note's version history"},
      {"the history keeps none", models::DisplayContent{}, true, "keeps none of its text"},
      {"the file is there: another failure", std::nullopt, false, ""},
  };
  const std::filesystem::path file = std::filesystem::path(dir_.path().toStdString()) / "Groceries.md";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeNoteEditorProvider provider;
    provider.deleted_file_answer = c.kept;
    NoteEditorEnvironment env{&provider, &timers_, &clock_, settings_.get(),
                              std::filesystem::path(dir_.path().toStdString()), &preferences_};
    NoteEditorController editor(env, versions_test_note(3), NoteEditorCallbacks{});
    editor.shown();
    provider.display_calls.fail(models::MarblewickError{models::MarblewickErrorKind::notFound, "gone"});
    EXPECT_EQ(provider.deleted_file_asks, std::vector<std::string>{"note-1"});
    if (!c.offered) {
      EXPECT_TRUE(editor.has_load_error());
      EXPECT_FALSE(editor.show_file_gone());
      continue;
    }
    provider.sync_flag_calls.answer(true);
    EXPECT_FALSE(editor.has_load_error());
    EXPECT_FALSE(editor.read_only());
    EXPECT_EQ(editor.content(), QString::fromStdString(c.kept->display));
    EXPECT_FALSE(editor.has_unsaved_changes());
    EXPECT_TRUE(editor.show_file_gone());
    EXPECT_TRUE(editor.file_gone_message().contains(QString::fromUtf8(c.says))) << editor.file_gone_message().toStdString();
    // The file, once known, is named.
    editor.watch_file(file);
    EXPECT_TRUE(editor.file_gone_message().contains(QStringLiteral("Groceries.md")));

    editor.save_as_new_file();
    ASSERT_EQ(provider.saves.size(), 1U);
    EXPECT_EQ(provider.saves.back().content, c.kept->display);
    EXPECT_TRUE(provider.saves.back().skip_version_check);
    provider.save_calls.answer(4);
    EXPECT_EQ(editor.current_note().version_number, 4);
    EXPECT_FALSE(editor.show_file_gone());
  }
}

// The watcher seeing the open note's file go makes the offer at once, over
// unsaved edits or none, and reads nothing again; the editor's own delete
// of the note does not.
TEST_F(NoteVersionsTest, TheWatcherSeeingTheFileGoOffersToWriteItAgainOrRemoveTheNote) {
  const std::filesystem::path file = std::filesystem::path(dir_.path().toStdString()) / "Groceries.md";
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "with unsaved edits" : "clean");
    test::write_file(file, "milk\n");
    test::FakeNoteEditorProvider provider;
    auto editor = loaded(provider, "milk\n", 3);
    editor->watch_file(file);
    if (edited) editor->edit(QStringLiteral("milk, bread\n"), 11);
    QSignalSpy dialogs(editor.get(), &NoteEditorController::noteDialogsChanged);
    std::filesystem::remove(file);
    ASSERT_TRUE(dialogs.wait(10'000)) << "the watcher told nothing";
    EXPECT_TRUE(editor->show_file_gone());
    EXPECT_EQ(provider.displayed_ids.size(), 1U) << "nothing to read again";
    EXPECT_EQ(editor->content(), edited ? QStringLiteral("milk, bread\n") : QStringLiteral("milk\n"));
    EXPECT_TRUE(editor->file_gone_message().contains(QStringLiteral("Your text is still here")));
    editor->remove_gone_note();
    EXPECT_EQ(provider.deletes.size(), 1U);
    provider.delete_calls.answer({});
  }

  test::write_file(file, "milk\n");
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk\n", 3);
  editor->watch_file(file);
  editor->handle_menu_action(QStringLiteral("delete"), true);
  ASSERT_TRUE(editor->show_delete_confirm());
  editor->confirm_delete();
  auto* watcher = editor->findChild<state::NoteFileWatcher*>();
  ASSERT_NE(watcher, nullptr);
  QSignalSpy told(watcher, &state::NoteFileWatcher::changed);
  std::filesystem::remove(file);
  ASSERT_TRUE(told.wait(10'000)) << "the watcher told nothing";
  EXPECT_FALSE(editor->show_file_gone()) << "its own delete";
  provider.delete_calls.answer({});
}

TEST_F(NoteVersionsTest, AClosingSaveThatMeetsAnotherProgramsWriteSaysWhereTheEditsWent) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk", 3);
  editor->edit(QStringLiteral("milk, bread"), 11);
  editor->closing();
  ASSERT_EQ(provider.saves.size(), 1U);
  provider.save_calls.fail(
      models::MarblewickError{models::MarblewickErrorKind::changedOnDisk, "/notes/Groceries.conflict.md"});
  EXPECT_EQ(closing_failures_, (std::vector<std::string>{"another program changed the note's file, which is kept "
                                                         "as it is | /notes/Groceries.conflict.md"}));
  EXPECT_TRUE(conflicts_.empty());
}

// A file copied, then the original renamed: two files carry the note's id,
// and the notebook takes neither. That is never "deleted": the editor asks
// which is the note, wherever it met them (the watcher, a load, the file
// gone alert's Remove Note), nothing is deleted, and the file chosen is the
// note's from then on.
TEST_F(NoteVersionsTest, TwoFilesCarryingTheNotesIdAreNeverDeletedTheUserIsAskedWhichIsTheNote) {
  const std::filesystem::path folder(dir_.path().toStdString());
  const std::filesystem::path file = folder / "Plan.md";
  const state::NoteFileFound two{.claimants = {(folder / "Plan copy.md").string(), (folder / "Plan 2.md").string()}};
  for (const char* where : {"the watcher", "a load", "remove note"}) {
    SCOPED_TRACE(where);
    test::write_file(file, "milk\n");
    test::FakeNoteEditorProvider provider;
    std::unique_ptr<NoteEditorController> editor;
    if (std::string(where) == "a load") {
      std::filesystem::remove(file);
      provider.note_file_answer = two;
      NoteEditorEnvironment env{&provider, &timers_, &clock_, settings_.get(), folder, &preferences_};
      editor = std::make_unique<NoteEditorController>(env, versions_test_note(3), NoteEditorCallbacks{});
      editor->shown();
      provider.display_calls.fail(models::MarblewickError{models::MarblewickErrorKind::notFound, "gone"});
      EXPECT_TRUE(editor->has_load_error());
    } else {
      editor = loaded(provider, "milk\n", 3);
      editor->watch_file(file);
      if (std::string(where) == "the watcher") provider.note_file_answer = two;
      QSignalSpy dialogs(editor.get(), &NoteEditorController::noteDialogsChanged);
      std::filesystem::remove(file);
      ASSERT_TRUE(dialogs.wait(10'000)) << "the watcher told nothing";
      if (std::string(where) == "remove note") {
        // Found by nobody when it went; by the time of Remove Note, two.
        ASSERT_TRUE(editor->show_file_gone());
        provider.note_file_answer = two;
        editor->remove_gone_note();
      }
    }
    EXPECT_TRUE(editor->show_file_choice());
    EXPECT_FALSE(editor->show_file_gone()) << "not deleted";
    EXPECT_TRUE(provider.deletes.empty()) << "nothing deleted";
    EXPECT_EQ(editor->file_choice_names(), (QStringList{QStringLiteral("Plan copy.md"), QStringLiteral("Plan 2.md")}));
    EXPECT_TRUE(editor->file_choice_message().contains(QStringLiteral("Which one is the note?")))
        << editor->file_choice_message().toStdString();

    const std::size_t reads = provider.displayed_ids.size();
    editor->choose_file(1);
    EXPECT_FALSE(editor->show_file_choice());
    EXPECT_EQ(provider.chosen_files,
              (std::vector<std::pair<std::string, std::string>>{{"note-1", (folder / "Plan 2.md").string()}}));
    auto* watcher = editor->findChild<state::NoteFileWatcher*>();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->file(), folder / "Plan 2.md");
    ASSERT_EQ(provider.displayed_ids.size(), reads + 1) << "the chosen file is read";
    provider.display_calls.answer(models::DisplayContent{"milk, renamed\n"});
    // The failed load's flag query, left unread, is answered first.
    if (std::string(where) == "a load") provider.sync_flag_calls.answer(true);
    provider.sync_flag_calls.answer(true);
    EXPECT_EQ(editor->content(), QStringLiteral("milk, renamed\n"));
    EXPECT_FALSE(editor->has_load_error());
    EXPECT_TRUE(provider.deletes.empty());
  }

  // "Not Now" leaves everything as it is, the typed text with it.
  test::write_file(file, "milk\n");
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "milk\n", 3);
  editor->watch_file(file);
  editor->edit(QStringLiteral("milk, typed\n"), 11);
  provider.note_file_answer = two;
  QSignalSpy dialogs(editor.get(), &NoteEditorController::noteDialogsChanged);
  std::filesystem::remove(file);
  ASSERT_TRUE(dialogs.wait(10'000));
  ASSERT_TRUE(editor->show_file_choice());
  editor->dismiss_file_choice();
  EXPECT_FALSE(editor->show_file_choice());
  EXPECT_TRUE(provider.chosen_files.empty());
  EXPECT_EQ(editor->content(), QStringLiteral("milk, typed\n"));
  EXPECT_TRUE(provider.deletes.empty());
}

// The note read again after another program wrote its file: the caret
// stays at its place in the text, and the raw view takes it with the text,
// never the old offset into the other program's text.
TEST_F(NoteVersionsTest, AReloadKeepsTheCaretAtItsPlaceInTheText) {
  test::FakeNoteEditorProvider provider;
  auto editor = loaded(provider, "first line\nmy words", 3);
  editor->view_selection_changed(19, 0);
  editor->file_changed_on_disk();
  ASSERT_EQ(provider.displayed_ids.size(), 2U);
  provider.display_calls.answer(models::DisplayContent{"their program's line\nfirst line\nmy words"});
  provider.sync_flag_calls.answer(true);
  const int after = static_cast<int>(QStringLiteral("their program's line\nfirst line\nmy words").size());
  EXPECT_EQ(editor->pending_selection_start(), after) << "the raw view puts the caret there with the text";
  EXPECT_EQ(editor->pending_selection_length(), 0);
  ASSERT_TRUE(editor->selection());
  EXPECT_EQ(editor->selection()->location, static_cast<std::size_t>(after));
}

// The files to choose from are named as the user knows them: from the
// notes folder where they lie in it, else from "~", else whole.
TEST_F(NoteVersionsTest, TheFilesToChooseFromAreNamedFromTheNotesFolderOrTheHome) {
  const std::filesystem::path root(dir_.path().toStdString());
  const std::filesystem::path home = root / "home";
  const std::filesystem::path notes = home / "notes";
  const test::ScopedEnv home_env("HOME", home.string());
  struct Case {
    std::vector<std::filesystem::path> files;
    QStringList names;
    QString where;  // in the message; empty: the files are in several folders
  };
  const std::vector<Case> cases{
      {{notes / "deep" / "a long folder" / "Plan.md", notes / "other" / "Plan.md"},
       {QStringLiteral("deep/a long folder/Plan.md"), QStringLiteral("other/Plan.md")},
       {}},
      {{notes / "Plan.md", home / "Documents" / "Plan.md", root / "elsewhere" / "Plan.md"},
       {QStringLiteral("Plan.md"), QStringLiteral("~/Documents/Plan.md"),
        QString::fromStdString((root / "elsewhere" / "Plan.md").string())},
       {}},
      {{notes / "deep" / "Plan.md", notes / "deep" / "Plan copy.md"},
       {QStringLiteral("Plan.md"), QStringLiteral("Plan copy.md")},
       QStringLiteral(" in deep ")},
      {{notes / "Plan.md", notes / "Plan copy.md"},
       {QStringLiteral("Plan.md"), QStringLiteral("Plan copy.md")},
       QStringLiteral(" in the notes folder ")},
      {{home / "Plan.md", home / "Plan copy.md"},
       {QStringLiteral("Plan.md"), QStringLiteral("Plan copy.md")},
       QStringLiteral(" in ~ ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.join(u", ").toStdString());
    test::FakeNoteEditorProvider provider;
    state::NoteFileFound found;
    for (const auto& file : c.files) found.claimants.push_back(file.string());
    provider.note_file_answer = found;
    NoteEditorEnvironment env{.provider = &provider,
                              .timers = &timers_,
                              .clock = &clock_,
                              .settings = settings_.get(),
                              .config_dir = root,
                              .display_preferences = &preferences_,
                              .notes_folder = notes};
    NoteEditorController editor(env, versions_test_note(3), NoteEditorCallbacks{});
    editor.shown();
    provider.display_calls.fail(models::MarblewickError{models::MarblewickErrorKind::notFound, "gone"});
    ASSERT_TRUE(editor.show_file_choice());
    EXPECT_EQ(editor.file_choice_names(), c.names);
    if (!c.where.isEmpty()) {
      EXPECT_TRUE(editor.file_choice_message().contains(c.where)) << editor.file_choice_message().toStdString();
    }
  }
}

}  // namespace
}  // namespace mw::views::editor
