// One pass after another with the clock moved by hand: what expires, what
// the mirror check queues, how long a pass waits, what ends the loop, and
// where a paste goes.

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <variant>

#include "core/notefiles/note_service.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using namespace std::chrono_literals;

class MainLoopTest : public AppFixture {
 protected:
  std::vector<TuiActionKind> queued_actions() {
    std::vector<TuiActionKind> kinds;
    for (const auto& action : take_queued()) kinds.push_back(action.kind);
    return kinds;
  }
  // A file-backed note "plan.md" open in the editor, in insert mode at the
  // start of its text.
  void open_note_in_insert_mode(std::string_view content) {
    const auto db = temp_.path() / "notes.db";
    note_file_ = temp_.path() / "plan.md";
    {
      auto seeded = state::BackendOpeners::local(local::DbContext{.paths = paths(), .clock = &clock})
                        .single_file({.path = db.string()});
      ASSERT_TRUE(seeded) << seeded.error().display();
      auto& b = **seeded;
      const auto created = NoteService(b).create({.name = "plan.md",
                                                  .directory_id = b.root_id(),
                                                  .content = std::string(content),
                                                  .workspaces = {},
                                                  .file_path = note_file_.string()});
      ASSERT_TRUE(std::holds_alternative<NoteResult::Created>(created.value));
    }
    make();
    app->handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{.path = db.string()}));
    pass();
    pass(KeyInput::ch(U'j'));
    pass(KeyInput::key(KeyKind::Enter));
    pass(KeyInput::ch(U'i'));
    ASSERT_EQ(app->context.notebook.mode.kind, NotebookModeKind::EditorInsert);
  }

  std::string editor_text() const { return app->context.notebook.try_get_editor()->textarea.text(); }

  std::string file_text() const {
    std::ifstream in(note_file_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::filesystem::path note_file_;
};

TEST_F(MainLoopTest, TheStatusMessageGoesAtSixSecondsAndTheSavedMarkAtTwo) {
  App& a = make();
  a.set_status("Saved note");
  a.context.last_saved_at = clock.wall_now();
  clock.advance(1999ms);
  pass();
  EXPECT_EQ(status(), "Saved note");
  EXPECT_TRUE(a.context.last_saved_at);
  clock.advance(1ms);
  pass();
  EXPECT_FALSE(a.context.last_saved_at);
  clock.advance(3999ms);
  pass();
  EXPECT_EQ(status(), "Saved note");
  clock.advance(1ms);
  pass();
  EXPECT_FALSE(status());
}

TEST_F(MainLoopTest, AStampFromTheFutureStays) {
  App& a = make();
  a.set_status("later");
  a.context.last_saved_at = clock.wall_now();
  clock.advance(-10s);
  a.expire_indicators();
  EXPECT_EQ(status(), "later");
  EXPECT_TRUE(a.context.last_saved_at);
}

TEST_F(MainLoopTest, MirrorsSyncAtTheFirstPassThenEveryFiveMinutes) {
  App& a = make();
  open_memory_notebook();
  (void)take_queued();
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
  (void)take_queued();
  clock.advance(299s);
  a.schedule_periodic_mirror_sync();
  EXPECT_TRUE(queued_actions().empty());
  clock.advance(1s);
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
}

TEST_F(MainLoopTest, SwitchingMirrorAutoSyncOffAndOnSyncsAtOnce) {
  App& a = make();
  open_memory_notebook();
  (void)take_queued();
  a.schedule_periodic_mirror_sync();
  (void)take_queued();
  clock.advance(10s);
  a.context.mirror_auto_sync = false;
  a.schedule_periodic_mirror_sync();
  EXPECT_TRUE(queued_actions().empty());
  a.context.mirror_auto_sync = true;
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
}

TEST_F(MainLoopTest, OffAtStartUpQueuesNothingUntilSwitchedOn) {
  AppSettings settings;
  settings.mirror_auto_sync = false;
  App& a = make(settings);
  open_memory_notebook();
  (void)take_queued();
  a.schedule_periodic_mirror_sync();
  EXPECT_TRUE(queued_actions().empty());
  a.context.mirror_auto_sync = true;
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
}

TEST_F(MainLoopTest, ADuePassWaitsForANotebook) {
  App& a = make();
  a.schedule_periodic_mirror_sync();
  clock.advance(600s);
  a.schedule_periodic_mirror_sync();
  EXPECT_TRUE(queued_actions().empty()) << "nothing to copy on the entry screen";
  open_memory_notebook();
  (void)take_queued();
  a.schedule_periodic_mirror_sync();
  EXPECT_EQ(queued_actions(), std::vector{TuiActionKind::SyncAllMirrors});
}

TEST_F(MainLoopTest, APassWaitsSixteenMillisecondsOnlyWithTheTerminalPanelShown) {
  App& a = make();
  EXPECT_EQ(a.input_wait(), 100ms);
  a.context.terminal.enabled = true;
  EXPECT_EQ(a.input_wait(), 16ms);
}

TEST_F(MainLoopTest, CtrlCEndsTheLoopAndNoScreenSeesIt) {
  App& a = make();
  a.context.alert_message = "an open dialog";
  EXPECT_EQ(pass(KeyInput::ctrl(U'c')), App::PassEnd::Quit);
  // The alert would have taken any other key and closed.
  EXPECT_EQ(a.context.alert_message, "an open dialog");
  // Other modifiers are not looked at.
  EXPECT_EQ(pass(KeyInput{.kind = KeyKind::Char, .character = U'c', .control = true, .alt = true}), App::PassEnd::Quit);
  EXPECT_EQ(pass(KeyInput::ch(U'c')), App::PassEnd::Continue);
}

TEST_F(MainLoopTest, QOnTheEntryScreenQuits) {
  make();
  EXPECT_EQ(pass(KeyInput::ch(U'j')), App::PassEnd::Continue);
  EXPECT_EQ(pass(KeyInput::ch(U'q')), App::PassEnd::Quit);
}

TEST_F(MainLoopTest, ATerminalThatFailsToDrawEndsThePassWithItsError) {
  class Broken final : public Backend {
   public:
    Result<Size> size() override { return Size{80, 24}; }
    Result<void> write(std::string_view) override { return std::unexpected(Error::io("terminal gone")); }
  };
  App& a = make();
  Terminal broken(std::make_unique<Broken>(), ColorMode::TrueColor);
  const auto ended = a.run_pass(broken, std::nullopt);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().display(), "io error: terminal gone");
}

// The terminal is sent only what changed: nothing for a pass in which
// nothing did, a few cells for a character typed into an open note.
TEST_F(MainLoopTest, APassWritesOnlyWhatChangedOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(open_note_in_insert_mode("# Plan\n\nShip *it* with `code`.\n\n- [ ] a task\n"));
  pass();
  const auto written = [&] {
    const auto& writes = screen->writes();
    const std::size_t bytes = std::accumulate(writes.begin(), writes.end(), std::size_t{0},
                                              [](std::size_t sum, const std::string& w) { return sum + w.size(); });
    screen->clear_writes();
    return bytes;
  };
  (void)written();

  pass();
  EXPECT_EQ(written(), 0u);
  pass(KeyInput::ch(U'x'));
  pass();
  const std::size_t typed = written();
  EXPECT_GT(typed, 0u);
  // Every cell takes at least a byte.
  EXPECT_LT(typed, std::size_t{size.width} * size.height / 10);
  EXPECT_EQ(app->context.notebook.try_get_editor()->textarea.line(0), "x# Plan");
}

// A paste as one event: the note editor in insert mode takes it whole (its
// tabs and line breaks, one undo step, saved as pasted), a prompt takes its
// characters without pressing Enter.
class PasteTest : public MainLoopTest {};

// Two thousand lines with tabs, the size of a long snippet.
std::string long_snippet() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "\tline " + std::to_string(i) + "\twith\ttabs\n";
  return text;
}

TEST_F(PasteTest, TheEditorTakesAPasteWholeAndOneUndoTakesItBack) {
  ASSERT_NO_FATAL_FAILURE(open_note_in_insert_mode("# Plan\n"));
  const std::string before = editor_text();
  const std::string snippet = long_snippet();

  EXPECT_EQ(app->handle_paste(snippet), App::PassEnd::Continue);
  EXPECT_EQ(app->context.notebook.mode.kind, NotebookModeKind::EditorInsert);
  EXPECT_EQ(editor_text(), snippet + before);

  pass(KeyInput::key(KeyKind::Esc));
  pass(KeyInput::ch(U'u'));
  EXPECT_EQ(editor_text(), before);
}

TEST_F(PasteTest, APastedNoteIsSavedAsPasted) {
  ASSERT_NO_FATAL_FAILURE(open_note_in_insert_mode("# Plan\n"));
  const std::string snippet = long_snippet();
  ASSERT_EQ(app->handle_paste(snippet), App::PassEnd::Continue);
  pass();  // a pass without input saves the modified editor
  EXPECT_NE(file_text().find(snippet + "# Plan\n"), std::string::npos);
}

TEST_F(PasteTest, LineEndingsAndControlsOfAPasteInTheEditor) {
  const struct {
    std::string pasted;
    std::string inserted;
  } cases[] = {
      {"a\r\nb\rc\n", "a\nb\nc\n"},               // a terminal's line ends, as the editor's
      {"col\tumn", "col\tumn"},                    // a tab stays a tab
      {"red\x1b[31m!\x07", "red[31m!"},            // controls left out, the rest kept
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},  // an ill-formed byte as U+FFFD
  };
  ASSERT_NO_FATAL_FAILURE(open_note_in_insert_mode(""));
  // Each paste goes in at the cursor, which then stands behind it.
  const std::string after_cursor = editor_text();
  std::string pasted_so_far;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    ASSERT_EQ(app->handle_paste(c.pasted), App::PassEnd::Continue);
    pasted_so_far += c.inserted;
    EXPECT_EQ(editor_text(), pasted_so_far + after_cursor);
  }
}

TEST_F(PasteTest, APromptTakesThePastedCharactersWithoutItsLineBreaks) {
  make();
  app->context.prompt = ContextPrompt::with_mask({}, Action(TuiActionKind::Quit), "", std::nullopt, false);
  EXPECT_EQ(app->handle_paste("shopping\nlist\r\n"), App::PassEnd::Continue);
  ASSERT_TRUE(app->context.prompt);
  EXPECT_EQ(app->context.prompt->text(), "shoppinglist");
}

}  // namespace
}  // namespace mw::tui::testing
