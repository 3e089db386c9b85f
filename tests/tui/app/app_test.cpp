// The application object: what it takes from the settings and the
// environment, how it runs actions, and what a pass draws.

#include <gtest/gtest.h>

#include "tests/tui/app/app_fixture.hpp"
#include "tui/actions/mirrors/mirrors.hpp"
#include "tui/app/handlers.hpp"

namespace mw::tui::testing {
namespace {

using AppSettingsTest = AppFixture;

// Each row sets up its own environment and builds a new App from it. The address and the key are
// settled separately: a set key replaces the built-in one while the address stays built in, and an
// empty address leaves no backend while the key still falls back to the built-in one.
TEST_F(AppSettingsTest, TheHostedBackendComesFromTheEnvironmentOnlyWhenSet) {
  struct Case {
    std::optional<std::string> url, key;
    std::optional<std::string> want_url;
    std::string want_key;
  };
  // An empty address, built in or set, is no backend.
  const auto builtin_url = [] {
    return builtin_backend_url().empty() ? std::nullopt : std::optional<std::string>(builtin_backend_url());
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, builtin_url(), std::string(builtin_backend_key())},
      // Set but empty is not the built-in address either.
      {"", std::nullopt, std::nullopt, std::string(builtin_backend_key())},
      {std::nullopt, "anon-key", builtin_url(), "anon-key"},
      {"http://127.0.0.1:9", "k", "http://127.0.0.1:9", "k"},
  };
  for (const Case& c : cases) {
    // The rows share one map, so it is emptied first. Otherwise the empty SUPABASE_URL of the
    // second row would still be set for the third, which expects the built-in address.
    env.clear();
    // An absent optional leaves the variable out of the map altogether; storing an empty string
    // instead would turn the first row into the second.
    if (c.url) env["SUPABASE_URL"] = *c.url;
    if (c.key) env["SUPABASE_ANON_KEY"] = *c.key;
    App& a = make();
    EXPECT_EQ(a.backend_url, c.want_url);
    EXPECT_EQ(a.backend_key, c.want_key);
  }
}

TEST_F(AppSettingsTest, TheDiscoveryPathStartsTheDiscoveryInputWithTheCursorAtItsEnd) {
  App& untouched = make();
  // Held as a copy, because make() runs again below and the last check should not read through the
  // earlier App reference.
  const std::string default_path = untouched.context.discovery.search_path;
  EXPECT_EQ(untouched.context.discovery_default_path, "");

  AppSettings settings;
  settings.discovery_default_path = "~/écrits";
  App& a = make(settings);
  // The settings hold "~/écrits", while the context must hold the path with the tilde already
  // replaced by the home directory.
  const std::string expected = (home() / "écrits").string();
  EXPECT_EQ(a.context.discovery_default_path, expected);
  // With a home of /tmp/h the path is /tmp/h/écrits, which is 14 bytes but 13 characters, so the
  // cursor belongs at 13. Taking one off the byte size is right only while "é" is the one
  // multi-byte character in the path, home included.
  EXPECT_EQ(a.context.discovery.search_path, expected);
  // Counted in characters: "é" is two bytes.
  EXPECT_EQ(a.context.discovery.path_cursor, expected.size() - 1);
  EXPECT_EQ(default_path, home().string());
}

TEST_F(AppSettingsTest, SettingsReachTheContext) {
  AppSettings settings;
  settings.show_line_numbers = false;
  settings.auto_start_daemon = true;
  settings.autosave_duration = 90;
  settings.last_git_remote = "upstream";
  settings.notes_directory = "~/notes";
  settings.terminal_enabled = true;
  settings.terminal_position = TerminalPosition::Bottom;
  settings.terminal_size = 30;
  // The capital F matters: only the exact lowercase word is kept, so the context ends up with
  // "alias".
  settings.note_display_mode = "Filename";
  App& a = make(settings);
  EXPECT_FALSE(a.context.show_line_numbers);
  EXPECT_TRUE(a.context.auto_start_daemon);
  EXPECT_EQ(a.context.autosave_duration, 90u);
  EXPECT_EQ(a.context.git_remote, "upstream");
  EXPECT_EQ(a.context.notes_directory, (home() / "notes").string());
  // The notebook context keeps its own notes directory and line-number flag beside the
  // application's, so a setting has to arrive in both places.
  EXPECT_EQ(a.context.notebook.notes_directory, (home() / "notes").string());
  EXPECT_FALSE(a.context.notebook.show_line_numbers);
  EXPECT_TRUE(a.context.terminal.enabled);
  EXPECT_EQ(a.context.terminal.position, TerminalPosition::Bottom);
  EXPECT_EQ(a.context.terminal.size, 30);
  EXPECT_EQ(a.context.notebook.note_display_mode, "alias");
  EXPECT_TRUE(a.context.notebook.show_workspaces_section);
  // None of the settings above concern these. Building an App from settings must neither turn
  // realtime on nor open a notebook, so the store still has no back end.
  EXPECT_EQ(a.realtime_status, RealtimeStatus{});
  EXPECT_FALSE(a.realtime_enabled);
  EXPECT_EQ(a.store.backend(), nullptr);
}

// The switch lives in two places, the mirror coordinator and the context flag, and both must start
// from the setting.
TEST_F(AppSettingsTest, MirrorAutoSyncOffStartsTheCoordinatorOff) {
  AppSettings settings;
  settings.mirror_auto_sync = false;
  App& a = make(settings);
  EXPECT_FALSE(a.mirrors().auto_sync_enabled());
  EXPECT_FALSE(a.context.mirror_auto_sync);
}

TEST(NoteDisplayMode, OnlyTheExactWordFilenameStays) {
  EXPECT_EQ(config::normalize_note_display_mode("filename"), "filename");
  // No case folding and no trimming takes place: "Filename" and "filename " with its trailing
  // space both become "alias", as does an empty string.
  for (const char* other : {"alias", "", "Filename", "filename "}) {
    EXPECT_EQ(config::normalize_note_display_mode(other), "alias") << other;
  }
}

using AppActionsTest = AppFixture;

// The return value of handle_action says whether to end the application. Quit gives true with or
// without the key that caused it, and an action that does nothing gives false and raises no alert.
TEST_F(AppActionsTest, OnlyQuitEndsTheApplication) {
  App& a = make();
  EXPECT_TRUE(a.handle_action(Action(TuiActionKind::Quit), KeyInput::ch(U'q')));
  EXPECT_TRUE(a.handle_action(Action(TuiActionKind::Quit)));
  EXPECT_FALSE(a.handle_action(Action::none(), KeyInput::ch(U'x')));
  EXPECT_FALSE(a.context.alert_message);
}

TEST_F(AppActionsTest, APassedKeyReachesTheStoreAsItsKeyCode) {
  App& a = make();
  // The entry state answers keys without changing anything; "j" and Enter
  // have codes, "q" and Backspace do not.
  a.handle_action(Action::pass_through(), KeyInput::ch(U'j'));
  a.handle_action(Action::pass_through(), KeyInput::key(KeyKind::Backspace));
  a.handle_action(Action::pass_through());  // without a key nothing happens
  // Still null, so none of the three passed keys opened a notebook. That makes the check after the
  // dispatch below meaningful.
  EXPECT_EQ(a.store.backend(), nullptr);

  a.handle_action(Action::dispatch(mw::Event(EntryEvent::OpenMemory{})), KeyInput::ch(U'1'));
  EXPECT_NE(a.store.backend(), nullptr);
  EXPECT_TRUE(a.store.get_inner());
}

TEST(KeyCodes, TheTableOfKeysTheStoreKnows) {
  struct Case {
    KeyInput key;
    std::optional<Key> code;
  };
  // Digits follow the keyboard row and count from zero: '1' is num(0), '9' is num(8), and '0'
  // comes last as num(9). Letters are matched by case, so 'X' has its own code and 'B' has none.
  const Case cases[] = {
      {KeyInput::ch(U'1'), Key::num(0)},
      {KeyInput::ch(U'9'), Key::num(8)},
      {KeyInput::ch(U'0'), Key::num(9)},
      {KeyInput::ch(U'a'), Key::A},
      {KeyInput::ch(U'h'), Key::H},
      {KeyInput::ctrl(U'h'), Key::CtrlH},
      {KeyInput::ctrl(U'r'), Key::CtrlR},
      // Alt does not change a code; a Ctrl key the store does not know has
      // none (as its plain letter it would edit).
      {KeyInput{.kind = KeyKind::Char, .character = U'j', .alt = true}, Key::J},
      {KeyInput::ctrl(U'j'), std::nullopt},
      {KeyInput::ctrl(U'd'), std::nullopt},
      {KeyInput::ctrl(U'x'), std::nullopt},
      {KeyInput::ctrl(U'1'), std::nullopt},
      {KeyInput::ch(U'X'), Key::CapX},
      {KeyInput::ch(U'$'), Key::DollarSign},
      {KeyInput::ch(U' '), Key::Space},
      {KeyInput::ch(U'-'), Key::Dash},
      {KeyInput::ch(U'f'), std::nullopt},
      {KeyInput::ch(U'q'), std::nullopt},
      {KeyInput::ch(U'B'), std::nullopt},
      {KeyInput::ch(U'!'), std::nullopt},
      {KeyInput::key(KeyKind::Left), Key::Left},
      {KeyInput::key(KeyKind::Enter), Key::Enter},
      {KeyInput::key(KeyKind::Tab), Key::Tab},
      {KeyInput::key(KeyKind::Esc), Key::Esc},
      {KeyInput::key(KeyKind::Backspace), std::nullopt},
      {KeyInput::key(KeyKind::PageDown), std::nullopt},
      {KeyInput::function(5), std::nullopt},
      {KeyInput::key(KeyKind::Null), std::nullopt},
  };
  for (const Case& c : cases) {
    // On a mismatch the kind and the character are printed as numbers, which identifies the row
    // even for keys without a printable character.
    EXPECT_EQ(action::to_event(c.key), c.code)
        << static_cast<int>(c.key.kind) << " " << static_cast<int>(c.key.character);
  }
}

// Shift+Tab stays Tab with the shift flag, not "any other key": the
// dialogs that offer Shift+Tab for "Back" must see it.
TEST(KeyConversion, ShiftTabIsTabWithShift) {
  const KeyInput back_tab = to_key_input(KeyEvent::key(KeyCode::BackTab, {.shift = true}));
  EXPECT_EQ(back_tab.kind, KeyKind::Tab);
  EXPECT_TRUE(back_tab.shift);
  // A key without a counterpart in KeyInput becomes the Null kind, which the table above maps to
  // no code.
  EXPECT_EQ(to_key_input(KeyEvent::key(KeyCode::Insert)).kind, KeyKind::Null);
  const KeyInput ctrl_c = to_key_input(KeyEvent::ch(U'c', {.ctrl = true}));
  // Both halves are needed, since a plain "c" would satisfy the first alone.
  EXPECT_TRUE(ctrl_c.is(U'c') && ctrl_c.control);
}

using AppDrawTest = AppFixture;

TEST_F(AppDrawTest, TooSmallBelowFortyByTen) {
  // The cases below draw through the fixture's app pointer, so the App has to exist before
  // expect_goldens runs them.
  make();
  // The first case is one column short with ample height, so width alone triggers the warning. The
  // second sits exactly on the limit, 40 by 10, and must still draw the entry screen.
  const ScreenCase cases[] = {
      {"app_39x30_too_small", 39, 30, [this](Frame& f) { app->draw(f); }},
      {"app_40x10_entry", 40, 10, [this](Frame& f) { app->draw(f); }},
  };
  expect_goldens(cases);
}

TEST_F(AppDrawTest, TheEntryScreenShowsItsMenuUnderTheStatusBar) {
  make();
  const std::string text = screen_text();
  for (const std::string_view item : kEntryMenuItems) EXPECT_NE(text.find(item), std::string::npos) << item;
  EXPECT_EQ(text.find("Terminal Too Small"), std::string::npos);
}

TEST_F(AppDrawTest, OpenDialogsAreDrawnOverTheScreen) {
  App& a = make();
  // Setting the context field is enough: drawing reads it, with no action or key in between.
  a.context.alert_message = "Something broke";
  EXPECT_NE(screen_text().find("Something broke"), std::string::npos);
}

TEST_F(AppDrawTest, APassAdaptsToANewSize) {
  make();
  EXPECT_EQ(pass(), App::PassEnd::Continue);
  EXPECT_EQ(terminal.area(), (Rect{0, 0, 100, 30}));
  // Only the screen's size changes; no resize event is sent. The next pass has to notice it by
  // itself, and 39 columns are one too few while 12 rows would do.
  screen->set_size({39, 12});
  // Drops what the first pass wrote, so that the writes examined below can only come from the pass
  // at the new size.
  screen->clear_writes();
  EXPECT_EQ(pass(), App::PassEnd::Continue);
  EXPECT_EQ(terminal.area(), (Rect{0, 0, 39, 12}));
  // Stops the test here if nothing was written, because back() on an empty container is undefined
  // behaviour.
  ASSERT_FALSE(screen->writes().empty());
  EXPECT_NE(screen->writes().back().find("Terminal Too Small"), std::string::npos);
}

}  // namespace
}  // namespace mw::tui::testing
