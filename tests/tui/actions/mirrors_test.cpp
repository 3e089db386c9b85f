// File mirrors on a real single-file notebook: the target candidates, the
// creation from the picker and the typed prompt (an existing file only
// after its confirmation), the dialog's toggle, removal and syncs, the full
// pass with its failure counts, the sync of a modified source, and the
// periodic pass, which reports quietly.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tui/support/actions.hpp"
#include "tui/actions/mirrors/mirrors.hpp"
#include "tests/tui/actions/notebook_actions_fixture.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class MirrorsTest : public NotebookActionsFixture {
 protected:
  std::string plan;
  fs::path source() const { return home() / "notes" / "plan.md"; }

  void SetUp() override {
    fs::create_directories(home() / "notes");
    seed([&](CoreBackend& b) { plan = add_file_note(b, "plan.md", source(), "# Plan\nship it\n"); });
  }
  App& open_quiet() {
    AppSettings settings;
    settings.mirror_auto_sync = false;
    return open(settings);
  }
  std::vector<FileMirror> mirrors() { return backend().fetch_mirrors({}).value(); }
  std::string text(const fs::path& path) { return test::read_file(path); }
  // A mirror of plan.md to `target`, made through the back end.
  std::string mirror_to(const fs::path& target) {
    fs::create_directories(target.parent_path());
    auto made = backend().create_mirror({.source_path = source().string(), .target_path = target.string()});
    EXPECT_TRUE(made) << target << ": " << (made ? "" : made.error().display());
    return made ? made->id : std::string();
  }
};

TEST_F(MirrorsTest, CandidatesFollowTheSourcesNameAndShowEachPathOnce) {
  open_quiet();
  const auto h = home().string();
  const auto notes = (config_dir() / "notes").string();
  struct Case {
    fs::path source;
    std::string notes_directory;
    std::vector<std::string> candidates;
  };
  // Beside the source lies a tracked note, which a mirror's target may not:
  // that place is never offered, nor one in the data directory.
  const Case cases[] = {
      {home() / "notes" / "plan.md", "", {notes + "/mirrors/plan.md", h + "/.marblewick/mirrors/plan.md"}},
      {home() / "notes" / "journal", "", {notes + "/mirrors/journal", h + "/.marblewick/mirrors/journal"}},
      {home() / "notes" / ".plan", "", {notes + "/mirrors/.plan", h + "/.marblewick/mirrors/.plan"}},
      // The notes folder's mirrors folder is the home's: listed once.
      {home() / "notes" / "plan.md", h + "/.marblewick", {h + "/.marblewick/mirrors/plan.md"}},
      {home() / "notes" / "plan.md", database().parent_path().string(), {h + "/.marblewick/mirrors/plan.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    app->context.notes_directory = c.notes_directory;
    app->mirrors().open_path_picker(c.source.string());
    EXPECT_EQ(notebook().mirror_paths, c.candidates);
    EXPECT_EQ(notebook().mirror_path_state.selected, 0u);
    EXPECT_EQ(notebook().mirror_note_id, c.source.string());
    EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::MirrorPath));
    press(KeyKind::Esc);
    EXPECT_TRUE(notebook().mirror_paths.empty());
    EXPECT_FALSE(notebook().mirror_note_id);
  }
}

TEST_F(MirrorsTest, ThePickerReturnsToTheTreeOrToTheModeOfAnotherScreen) {
  open_quiet();
  notebook().mode = NotebookModeKind::NoteActions;
  app->mirrors().open_path_picker(source().string());
  press(KeyKind::Esc);
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));

  app->context.screen = Screen::Settings;
  notebook().mode = NotebookModeKind::Search;
  app->mirrors().open_path_picker(source().string());
  run(TuiActionKind::CloseMirrorPathPicker);
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::Search));
}

TEST_F(MirrorsTest, CreatedFromTheNoteAndSyncedWithoutTheMetadataBlock) {
  open_quiet();
  run_with(TuiActionKind::CreateMirrorForNote, {plan});
  ASSERT_EQ(notebook().mode, NotebookMode(NotebookModeKind::MirrorPath)) << alert();
  press("j");  // the home's mirrors folder
  press(KeyKind::Enter);
  const auto target = home() / ".marblewick" / "mirrors" / "plan.md";
  EXPECT_EQ(alert(), "Mirror created: " + target.string());
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::NoteTree));
  ASSERT_EQ(mirrors().size(), 1u);

  run(TuiActionKind::OpenMirrorsDialog);
  ASSERT_TRUE(app->context.mirrors_dialog);
  EXPECT_EQ(app->context.mirrors_dialog->source_names.at(source().string()), "plan.md");
  press("s");
  EXPECT_EQ(alert(), "Mirror synced");
  EXPECT_EQ(text(target), "# Plan\nship it\n");
  EXPECT_EQ(text(source()).rfind("---", 0), 0u) << "the source keeps its block";
}

TEST_F(MirrorsTest, ATypedTargetIsTrimmedAndExpandedAndABlankOneComesBack) {
  open_quiet();
  app->mirrors().open_path_picker(source().string());
  press("m");
  ASSERT_TRUE(app->context.prompt);
  press("   ");
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "No target path provided");
  EXPECT_EQ(app->context.take_prompt_input(), "   ");

  app->mirrors().open_manual_target_prompt(source().string(), "  ~/out/deep/plan.md \t");
  press(KeyKind::Enter);
  const auto target = home() / "out" / "deep" / "plan.md";
  EXPECT_EQ(alert(), "Mirror created: " + target.string());
  EXPECT_TRUE(fs::is_directory(target.parent_path())) << "the missing folders were made";
}

TEST_F(MirrorsTest, AnExistingTargetIsTakenOnlyAfterTheConfirmation) {
  open_quiet();
  fs::create_directories(home() / "dotfiles");
  const auto bashrc = home() / "dotfiles" / ".bashrc";
  std::ofstream(bashrc) << "export PATH=/usr/bin\n";
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree);
    app->mirrors().open_manual_target_prompt(source().string(), "~/dotfiles/.bashrc");
    press(KeyKind::Enter);
    ASSERT_TRUE(app->context.confirm);
    EXPECT_EQ(app->context.confirm->message, "Overwrite " + bashrc.string() + " on every sync?");
    EXPECT_TRUE(mirrors().empty()) << "nothing before the answer";
    press(agree ? KeyKind::Enter : KeyKind::Esc);
    EXPECT_FALSE(app->context.confirm);
    EXPECT_EQ(mirrors().size(), agree ? 1u : 0u);
    EXPECT_EQ(text(bashrc), "export PATH=/usr/bin\n");
  }
  EXPECT_EQ(alert(), "Mirror created: " + bashrc.string());
}

TEST_F(MirrorsTest, TheTwentyFirstMirrorIsRefusedAndThePickerStays) {
  open_quiet();
  for (int i = 0; i < 20; ++i) mirror_to(home() / "copies" / ("plan-" + std::to_string(i) + ".md"));
  app->mirrors().open_path_picker(source().string());
  run_with(TuiActionKind::ExecuteMirrorCreation, {source().string(), (home() / "copies" / "21.md").string()});
  EXPECT_EQ(alert(), "Mirror limit (20) reached for this file");
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::MirrorPath));
  EXPECT_FALSE(app->context.prompt);
}

TEST_F(MirrorsTest, ToggledAndRemovedFromTheDialogWithTheTargetKept) {
  open_quiet();
  const auto target = home() / "out" / "plan-copy.md";
  const auto id = mirror_to(target);
  run_with(TuiActionKind::SyncMirror, {id});
  ASSERT_TRUE(fs::exists(target));
  run(TuiActionKind::OpenMirrorsDialog);
  press("e");
  EXPECT_EQ(alert(), "Mirror disabled");
  EXPECT_FALSE(app->context.mirrors_dialog->mirrors.at(0).enabled);
  press("e");
  EXPECT_EQ(alert(), "Mirror enabled");
  EXPECT_TRUE(app->context.mirrors_dialog->mirrors.at(0).enabled);

  press("d");
  ASSERT_TRUE(app->context.confirm);
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Mirror removed");
  EXPECT_TRUE(app->context.mirrors_dialog->mirrors.empty());
  EXPECT_TRUE(fs::exists(target)) << "removing a mirror keeps its file";
}

TEST_F(MirrorsTest, APassCountsFailuresAndTheTenthSwitchesTheMirrorOff) {
  open_quiet();
  mirror_to(home() / "a" / "plan.md");
  mirror_to(home() / "b" / "plan.md");
  const auto broken = home() / "broken";
  mirror_to(broken / "plan-mirror.md");
  // The failing mirror's folder becomes a file.
  fs::remove_all(broken);
  std::ofstream(broken) << "in the way";

  run(TuiActionKind::SyncAllMirrors);
  EXPECT_EQ(alert(), "Synced 2/3 mirrors (1 failed)");
  ASSERT_TRUE(app->context.mirrors_dialog) << "the pass shows the dialog";
  for (int pass = 2; pass < 10; ++pass) run(TuiActionKind::SyncAllMirrors);
  run(TuiActionKind::SyncAllMirrors);
  EXPECT_EQ(alert(), "\u26a0 1 mirror(s) auto-disabled after repeated failures: plan.md \u2192 plan-mirror.md");
  const auto& shown = app->context.mirrors_dialog->mirrors;
  const auto off = std::ranges::find(shown, broken / "plan-mirror.md", &MirrorEntry::target);
  ASSERT_NE(off, shown.end());
  EXPECT_FALSE(off->enabled);
}

TEST_F(MirrorsTest, APassWithoutMirrorsOpensTheEmptyDialog) {
  open_quiet();
  run(TuiActionKind::SyncAllMirrors);
  EXPECT_EQ(alert(), "No mirrors to sync");
  ASSERT_TRUE(app->context.mirrors_dialog);
  EXPECT_TRUE(app->context.mirrors_dialog->mirrors.empty());
}

TEST_F(MirrorsTest, AModifiedSourceIsCopiedSilently) {
  open_quiet();
  const auto target = home() / "out" / "plan-copy.md";
  mirror_to(target);
  const auto body = text(source());
  std::ofstream(source(), std::ios::app) << "and more\n";
  (void)app->handle_action(Action(testing::action_of(TuiActionKind::AutoSyncMirrorSource, {source().string()})));
  EXPECT_EQ(text(target), "# Plan\nship it\nand more\n");
  EXPECT_FALSE(app->context.alert_message);
  EXPECT_FALSE(app->context.mirrors_dialog);
  (void)body;
}

TEST_F(MirrorsTest, TheAutoSyncSettingIsStoredAndReported) {
  open_quiet();
  run(TuiActionKind::ToggleMirrorAutoSync);
  EXPECT_TRUE(app->context.mirror_auto_sync);
  EXPECT_EQ(store->get("mirror_auto_sync").value(), "true");
  EXPECT_EQ(status(), "Mirror auto-sync enabled");
  run(TuiActionKind::ToggleMirrorAutoSync);
  EXPECT_EQ(status(), "Mirror auto-sync disabled");
  EXPECT_EQ(store->get("mirror_auto_sync").value(), "false");
}

TEST_F(MirrorsTest, ThePeriodicPassReportsOnTheStatusLineAndOpensNothing) {
  open();  // auto-sync on
  const auto target = home() / "out" / "plan-copy.md";
  mirror_to(target);
  pass();
  EXPECT_EQ(status(), "Synced 1 mirrors");
  EXPECT_FALSE(app->context.alert_message) << *app->context.alert_message;
  EXPECT_FALSE(app->context.mirrors_dialog);
  EXPECT_TRUE(fs::exists(target));

  // Not again until 300 s have passed.
  app->context.status_message.reset();
  clock.advance(std::chrono::seconds(299));
  pass();
  EXPECT_FALSE(status());
  clock.advance(std::chrono::seconds(1));
  pass();
  EXPECT_EQ(status(), "Synced 1 mirrors");
  EXPECT_FALSE(app->context.mirrors_dialog);

  // An open dialog is kept in step, without an alert.
  run(TuiActionKind::OpenMirrorsDialog);
  fs::remove(target);
  clock.advance(std::chrono::seconds(300));
  pass();
  EXPECT_FALSE(app->context.alert_message);
  ASSERT_TRUE(app->context.mirrors_dialog);
  EXPECT_TRUE(app->context.mirrors_dialog->mirrors.at(0).last_synced);
}

TEST_F(MirrorsTest, APassQueuedWhileNoNotebookIsOpenTakesNoKey) {
  open();
  app->handle_action(Action(TuiActionKind::ReturnToEntry), KeyInput::ch(U'm'));
  ASSERT_EQ(app->store.backend(), nullptr);
  app->queue_bg_action(TuiActionKind::SyncAllMirrors);
  pass();
  EXPECT_EQ(status(), "No database connection");
  EXPECT_FALSE(app->context.alert_message);
  EXPECT_FALSE(app->context.mirrors_dialog);
  EXPECT_EQ(app->context.screen, Screen::Entry);
}

TEST_F(MirrorsTest, ASourceThatIsNoFileIsRefusedWithThePromptAsTyped) {
  open_quiet();
  run(TuiActionKind::OpenMirrorsDialog);
  press("c");
  EXPECT_FALSE(app->context.mirrors_dialog);
  ASSERT_TRUE(app->context.prompt);
  struct Case {
    std::string typed;
    std::string alert;
  };
  const Case cases[] = {
      {"  ", "Source path cannot be empty"},
      {"~/missing.md", "Source file does not exist"},
      {"~/notes", "Source must be a file, not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    app->mirrors().open_create_source_prompt(c.typed);
    run(TuiActionKind::CreateMirrorSourceEntered);
    EXPECT_EQ(alert(), c.alert);
    EXPECT_EQ(app->context.take_prompt_input(), c.typed);
  }
  app->mirrors().open_create_source_prompt(" ~/notes/plan.md ");
  run(TuiActionKind::CreateMirrorSourceEntered);
  EXPECT_EQ(notebook().mode, NotebookMode(NotebookModeKind::MirrorPath));
  EXPECT_EQ(notebook().mirror_note_id, source().string());
}

}  // namespace
}  // namespace mw::tui::testing
