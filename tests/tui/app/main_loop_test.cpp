// One pass after another with the clock moved by hand: what expires, what
// the mirror check queues, how long a pass waits, what ends the loop, where
// a paste goes, and that keys typed into a field are text.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <variant>

#include "core/notefiles/note_service.hpp"
#include "tui/toolkit/memory_backend.hpp"
#include "tests/support/fake_pty_shell.hpp"
#include "tui/actions/account/pings.hpp"
#include "tests/tui/actions/prompt_typing.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tui/actions/account/support.hpp"
#include "tui/context/key_helpers.hpp"
#include "tui/toolkit/key_decoder.hpp"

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
  // start of its text; the notebook and the note lie in `dir` (the
  // temporary directory when empty).
  void open_note_in_insert_mode(std::string_view content, std::filesystem::path dir = {}) {
    if (dir.empty()) dir = temp_.path();
    std::filesystem::create_directories(dir);
    const auto db = dir / "notes.db";
    note_file_ = dir / "plan.md";
    {
      auto seeded = store::BackendOpeners::local(local::DbContext{.paths = paths(), .clock = &clock})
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

// While only "Terminal too small" is shown, keys and pastes act on nothing
// hidden: they wait, and the first frame that fits applies them in order
// before the next key. Ctrl+C still quits at once.
TEST_F(MainLoopTest, WhileTheTerminalIsTooSmallKeysWaitForItToFit) {
  ASSERT_NO_FATAL_FAILURE(open_note_in_insert_mode("text"));
  Terminal small(std::make_unique<MemoryBackend>(Size{30, 8}), ColorMode::TrueColor);
  ASSERT_TRUE(app->run_pass(small, KeyInput::ch(U'x')));
  EXPECT_EQ(app->handle_paste("pasted"), App::PassEnd::Continue);
  ASSERT_TRUE(app->run_pass(small, KeyInput::ch(U'z')));
  EXPECT_EQ(editor_text(), "text");
  pass(KeyInput::ch(U'y'));
  EXPECT_EQ(editor_text(), "xpastedzytext");
  auto ended = app->run_pass(small, KeyInput::ctrl(U'c'));
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, App::PassEnd::Quit);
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

// A field that has the keys takes every printable key as text, whatever
// the keys of its dialog, of the screen beneath it or of the update banner
// would make of that letter elsewhere: typed into the empty field with the
// banner up, a text that starts with each such letter and holds a "u"
// lands in the field whole, and nothing else happens.
class TypingTest : public MainLoopTest {
 protected:
  // The App and its shell go before the log the fake shell writes into.
  ~TypingTest() override { app.reset(); }

  void act(const Action& action) { (void)app->handle_action(action); }

  // The key press a terminal's byte decodes to (an upper-case letter
  // carries Shift, as it comes).
  static KeyInput key_typed(char byte) {
    KeyDecoder decoder;
    auto events = decoder.feed(std::string(1, byte));
    for (auto& e : decoder.flush()) events.push_back(e);
    const auto* key = events.size() == 1 ? std::get_if<KeyEvent>(&events.front()) : nullptr;
    EXPECT_NE(key, nullptr) << "byte " << int(byte);
    return key ? to_key_input(*key) : KeyInput{};
  }

  // What is open, and where: a key that got past the field changes it.
  std::string scene() const {
    std::string out = "screen " + std::to_string(static_cast<int>(app->context.screen)) + ", mode " +
                      std::to_string(static_cast<int>(app->context.notebook.mode.kind)) + ", dialogs";
    for (const auto layer : app->context.dialogs_to_draw()) out += " " + std::string(name(layer));
    return out;
  }

  // With the banner up, types `typed` key by key into the field `text`
  // reads: it holds the text whole, and nothing else happened.
  void expect_typed_as_text(const std::string& typed, const std::function<std::string(const App&)>& text) {
    app->context.update_notification =
        UpdateNotification{.version = "9.9.9", .download_url = "https://updates.example.test/9.9.9", .critical = false};
    ASSERT_EQ(text(*app), "") << "the field starts empty";
    (void)take_queued();
    const std::string before = scene();
    for (const char byte : typed) ASSERT_EQ(pass(key_typed(byte)), App::PassEnd::Continue);
    EXPECT_EQ(text(*app), typed);
    EXPECT_EQ(scene(), before);
    EXPECT_TRUE(take_queued().empty()) << "an action was queued";
    EXPECT_FALSE(app->context.alert_message) << *app->context.alert_message;
  }

  test::FakePtyShell::Log shell_log;
};

TEST_F(TypingTest, AFieldTakesEveryLetterAsText) {
  using K = TuiActionKind;
  namespace step = auth_step;
  // An install asked for without an update server says so at once, in an
  // alert: no alert, no install.
  env["MARBLEWICK_UPDATE_SERVER"] = "";

  // The letters the entry screen's keys use; the note tree's with the
  // store's beneath it; normal mode's beside the editor.
  const std::string entry = "?hcsfmpqtjk";
  const std::string tree = "aAdDeEgGhHijklmnNoOprRsStTwWxy?,/`+-";
  const std::string normal_mode = "aAbcCdDeGghHiIjJklmnoOpPrRsStTuUvVwWxXyYzZ$^~.<>?,/";

  const auto in_prompt = [](const App& a) { return prompt_text(a).value_or("<no prompt>"); };
  const auto in_ping_answer = [](const App& a) {
    return a.context.ping_response_dialog ? std::string(a.context.ping_response_dialog->typed_line()) : "<closed>";
  };
  const auto in_discovery = [](DiscoveryFocus focus) {
    return [focus](const App& a) {
      return focus == DiscoveryFocus::PathInput ? a.context.discovery.search_path : a.context.discovery.filter_text;
    };
  };

  const auto on_tree = [this] {
    make();
    open_memory_notebook();
    pass();
  };
  const auto signing_in = [this](std::uint8_t at, K submit, bool masked) {
    return [=, this] {
      make();
      app->context.auth_dialog = AuthDialogContext{.step = at, .magic_link = false, .email = "ada@example.com"};
      account::open_auth_prompt(app->context, submit, std::nullopt, masked);
    };
  };
  const auto bug_report_at = [this](int steps) {
    return [=, this] {
      make();
      act(Action(K::OpenBugReport));
      if (steps > 0) (void)submit_prompt(*app, "ada@example.com");
      if (steps > 1) (void)submit_prompt(*app, "It stops");
    };
  };
  // Pings as the poll hands them over (this App has no ping folder, so no
  // poll takes them away again).
  const auto with_pings = [this](std::vector<PendingPingNotification> pending) {
    make();
    app->pings().run_without_local_pings();
    app->context.auth_state.user = SignedInUser{"u1", "ada@example.com"};
    app->context.ping_enabled = true;
    app->context.pending_pings = std::move(pending);
  };
  const auto answering = [this, with_pings](std::string input_type) {
    return [=, this] {
      PendingPingNotification ping{.id = "p1", .message = "Which branch?"};
      ping.expires_at = clock.wall_now() + std::chrono::hours(1);
      ping.input_type = input_type;
      if (input_type == "questions") ping.questions = {{.id = "q", .label = "Name?", .kind = "text"}};
      with_pings({ping});
      act(Action(K::OpenPingResponseDialog));
    };
  };
  const auto discovery_on = [this](DiscoveryFocus focus) {
    return [=, this] {
      make();
      app->context.screen = Screen::Discovery;
      app->context.discovery.focus = focus;
      app->context.discovery.set_search_path("");
    };
  };
  int notebooks = 0;

  struct Field {
    std::string name;
    std::function<void()> open;  // the App with the field empty and holding the keys
    std::function<std::string(const App&)> text;
    std::string letters;  // those the keys of the dialog and of what lies beneath use
  };
  const std::string sign_in = "mMfFrRpPtT" + entry;
  const std::string ping = "yYnNhjkld " + entry;
  const std::string discovery = "dDrqaAjkgGp/ " + entry;
  const std::vector<Field> fields{
      {"sign-in e-mail", signing_in(step::LoginEmail, K::AuthSubmitEmail, false), in_prompt, sign_in},
      {"sign-in password", signing_in(step::LoginPassword, K::AuthSubmitPassword, true), in_prompt, sign_in},
      {"sign-up e-mail", signing_in(step::SignupEmail, K::AuthSubmitEmail, false), in_prompt, sign_in},
      {"sign-up password", signing_in(step::SignupPassword, K::AuthSubmitPassword, true), in_prompt, sign_in},
      {"sign-up confirmation", signing_in(step::SignupConfirm, K::AuthSubmitConfirmPassword, true), in_prompt, sign_in},
      {"sign-up code", signing_in(step::VerifyCode, K::AuthSubmitOtp, false), in_prompt, sign_in},
      {"reset e-mail", signing_in(step::ResetEmail, K::AuthSubmitEmail, false), in_prompt, sign_in},
      {"reset code", signing_in(step::ResetCode, K::AuthSubmitOtp, false), in_prompt, sign_in},
      {"reset password", signing_in(step::ResetPassword, K::AuthSubmitNewPassword, true), in_prompt, sign_in},
      {"bug report e-mail", bug_report_at(0), in_prompt, entry},
      {"bug report subject", bug_report_at(1), in_prompt, entry},
      {"bug report description", bug_report_at(2), in_prompt, entry},
      {"encryption password",
       [&] {
         make();
         act(tui::make<K::EncryptionAction>(EncryptionAction::StartSetup));
       },
       in_prompt, entry},
      {"ping text answer", answering("text"), in_ping_answer, ping},
      {"ping secret answer", answering("secure_text"), in_ping_answer, ping},
      {"ping questionnaire's text answer", answering("questions"), in_ping_answer, ping},
      {"prepared ping answer",
       [&] {
         with_pings({});
         act(Action(K::OpenPingNotificationsDialog));
         pass(KeyInput::key(KeyKind::Tab));
         pass(KeyInput::ch(U'a'));
       },
       [](const App& a) { return a.context.ping_notifications_dialog->input; }, "adjk" + entry},
      {"exclusion pattern",
       [&] {
         make();
         act(tui::make<K::OpenExclusionDialog>(ExclusionKind::Patterns));
         pass(KeyInput::ch(U'a'));
       },
       [](const App& a) { return a.context.exclusion_dialog->input; }, "adjk" + entry},
      {"vault path",
       [&] {
         make();
         act(Action(K::OpenObsidianImport));
         app->context.obsidian_import->vault_path.clear();
         app->context.obsidian_import->cursor = 0;
       },
       [](const App& a) { return a.context.obsidian_import->vault_path; }, "ahijk " + entry},
      {"discovery path", discovery_on(DiscoveryFocus::PathInput), in_discovery(DiscoveryFocus::PathInput), discovery},
      {"discovery filter", discovery_on(DiscoveryFocus::FilterInput), in_discovery(DiscoveryFocus::FilterInput),
       discovery},
      {"note name",
       [&] {
         on_tree();
         act(keys::prompt({"Enter note name:"}, std::nullopt, Action(K::AddNote)));
       },
       in_prompt, tree},
      {"new tag name",
       [&] {
         on_tree();
         app->context.notebook.mode = NotebookModeKind::TagPicker;
         pass(KeyInput::ch(U'n'));
       },
       in_prompt, "nedjks?" + tree},
      {"new team name",
       [&] {
         on_tree();
         app->context.teams_dialog.emplace();
         pass(KeyInput::ch(U'n'));
       },
       in_prompt, "adjknl" + tree},
      {"invited e-mail",
       [&] {
         on_tree();
         app->context.team_detail_dialog =
             TeamDetailDialogContext{.team_id = "t1", .team_name = "Ops", .may_manage = true};
         pass(KeyInput::ch(U'i'));
       },
       in_prompt, "cdeijklrs" + tree},
      {"tree search",
       [&] {
         on_tree();
         pass(KeyInput::ctrl(U'f'));
       },
       [](const App& a) { return a.context.notebook.search_query; }, tree},
      {"terminal panel",
       [&] {
         on_tree();
         shell_log = {};
         app->context.terminal.enabled = true;
         app->context.terminal.shell.emplace();
         app->context.terminal.shell->pty = std::make_unique<test::FakePtyShell>(shell_log);
         act(Action(K::FocusTerminal));
       },
       [&](const App&) { return shell_log.written; }, tree},
      {"insert mode", [&] { open_note_in_insert_mode("", temp_.path() / ("notebook-" + std::to_string(++notebooks))); },
       [](const App& a) { return a.context.notebook.try_get_editor()->textarea.text(); }, normal_mode},
  };
  for (const Field& field : fields) {
    for (const char letter : field.letters) {
      const std::string typed = std::string(1, letter) + "u@x.9";
      SCOPED_TRACE(field.name + ", typing \"" + typed + "\"");
      field.open();
      if (HasFatalFailure()) return;
      expect_typed_as_text(typed, field.text);
      if (HasFatalFailure()) return;
    }
  }
}

// A paste as one event: the note editor in insert mode takes it whole (its
// tabs and line breaks, one undo step, saved as pasted), a prompt takes its
// characters without pressing Enter.
class PasteTest : public MainLoopTest {
 protected:
  void act(const Action& action) { (void)app->handle_action(action); }
};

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

// A paste is text, never command keys: the editor's normal mode inserts it
// at the cursor; the tree, a menu and the entry screen drop it; a field
// takes its characters.
TEST_F(PasteTest, APasteInEachModeIsTextOrNothing) {
  struct Case {
    std::string name;
    std::function<void()> open;
    std::string pasted;
    // What the App shows of the paste afterwards.
    std::function<void()> check;
  };
  std::string tree_before;
  const auto on_tree = [&, this] {
    make();
    open_memory_notebook();
    pass();
    tree_before = screen_text();
  };
  const auto tree_unchanged = [&, this] {
    EXPECT_EQ(app->context.screen, Screen::Notebook);
    EXPECT_EQ(app->context.notebook.mode.kind, NotebookModeKind::NoteTree);
    EXPECT_FALSE(app->context.prompt);
    EXPECT_FALSE(app->context.confirm);
    EXPECT_EQ(screen_text(), tree_before);
  };
  const Case cases[] = {
      {"normal mode",
       [this] {
         open_note_in_insert_mode("one\ntwo\nthree\n");
         pass(KeyInput::key(KeyKind::Esc));
         pass(KeyInput::ch(U'g'));
         pass(KeyInput::ch(U'g'));
       },
       "dd\ndd",
       [this] {
         EXPECT_EQ(app->context.notebook.mode.kind, NotebookModeKind::EditorNormal);
         EXPECT_EQ(editor_text(), "dd\nddone\ntwo\nthree");
         pass();  // saved as shown
         EXPECT_NE(file_text().find("dd\nddone\ntwo\nthree\n"), std::string::npos) << file_text();
       }},
      {"note tree", on_tree, "dd\nqmx", tree_unchanged},
      {"note menu",
       [&, this] {
         on_tree();
         pass(KeyInput::ch(U'm'));
         tree_before = screen_text();
         ASSERT_EQ(app->context.notebook.mode.kind, NotebookModeKind::DirectoryActions);
       },
       "dq\n",
       [&, this] {
         EXPECT_EQ(app->context.notebook.mode.kind, NotebookModeKind::DirectoryActions);
         EXPECT_FALSE(app->context.prompt);
         EXPECT_EQ(screen_text(), tree_before);
       }},
      {"entry screen",
       [&, this] {
         make();
         pass();
         tree_before = screen_text();
       },
       "quarterly report",
       [&, this] {
         EXPECT_EQ(app->context.screen, Screen::Entry);
         EXPECT_FALSE(app->context.prompt);
         EXPECT_EQ(screen_text(), tree_before);
       }},
      {"tree search",
       [&, this] {
         on_tree();
         pass(KeyInput::ctrl(U'f'));
         ASSERT_EQ(app->context.notebook.mode.kind, NotebookModeKind::Search);
       },
       "quarterly\nreport", [this] { EXPECT_EQ(app->context.notebook.search_query, "quarterlyreport"); }},
      {"note name prompt",
       [&, this] {
         on_tree();
         act(keys::prompt({"Enter note name:"}, std::nullopt, Action(TuiActionKind::AddNote)));
       },
       "dd q",
       [this] {
         ASSERT_TRUE(app->context.prompt);
         EXPECT_EQ(app->context.prompt->text(), "dd q");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    if (HasFatalFailure()) return;
    EXPECT_EQ(app->handle_paste(c.pasted), App::PassEnd::Continue);
    c.check();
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
