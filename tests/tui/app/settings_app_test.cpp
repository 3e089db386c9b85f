// The settings screen and its actions driven by keys through the App, as a
// user drives them.

#include <gtest/gtest.h>

#include "core/encryption/key_file.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

// Drives the settings screen by feeding keys to the App and checking three things: its context,
// the settings store and the rendered text. The key helpers act on the fixture's current app, so a
// test calls make() before using them. Each test opens settings through an action, then moves by
// counted key presses, which ties it to the order of sections and rows.
class SettingsAppTest : public AppFixture {
 protected:
  void press(const KeyInput& key) { (void)app->handle_key(key); }
  void press(char32_t c) { press(KeyInput::ch(c)); }
  void press(KeyKind kind) { press(KeyInput::key(kind)); }
  void type(std::string_view text) {
    // Going through unsigned char keeps a byte above 0x7F from sign-extending into a huge
    // char32_t. Each byte becomes one key, so only ASCII text arrives as the characters written.
    for (const char c : text) press(static_cast<char32_t>(static_cast<unsigned char>(c)));
  }
  // From the section list: `down` sections down, then into the rows, `row`
  // rows down.
  void go_to(int down, int row) {
    // Counts are relative to the current selection: go_to(2, 1) sends j, j, l, j. It relies on the
    // section list having the keys and its first section being selected.
    for (int i = 0; i < down; ++i) press(U'j');
    press(U'l');
    for (int i = 0; i < row; ++i) press(U'j');
  }
  void dismiss_alert() {
    // Esc is sent only when an alert is up, because without one it would step back out of the rows
    // or the screen.
    if (app->context.alert_message) press(KeyKind::Esc);
  }
};

TEST_F(SettingsAppTest, ShowLineNumbersFromTheNotebookAndBack) {
  App& a = make();
  a.context.screen = Screen::Notebook;
  ASSERT_FALSE(a.handle_action(Action(TuiActionKind::OpenSettings), KeyInput::ch(U',')));
  EXPECT_EQ(a.context.screen, Screen::Settings);
  EXPECT_NE(screen_text().find("Sections"), std::string::npos);
  // The starting value is read rather than assumed, so the checks below hold whichever way the
  // toggle goes: from true, the store must say "false" and the alert "disabled".
  const bool before = a.context.show_line_numbers;
  go_to(2, 1);
  press(KeyKind::Enter);
  EXPECT_EQ(a.context.show_line_numbers, !before);
  EXPECT_EQ(a.context.notebook.show_line_numbers, !before);
  EXPECT_EQ(*store->get("show_line_numbers"), before ? "false" : "true");
  EXPECT_EQ(a.context.alert_message, before ? "Line numbers disabled" : "Line numbers enabled");
  // With the alert still up, it would use one of the two Esc presses below and the test would end
  // short of the notebook.
  dismiss_alert();
  press(KeyKind::Esc);  // the rows give the keys back to the sections
  press(KeyKind::Esc);
  EXPECT_EQ(a.context.screen, Screen::Notebook);
}

TEST_F(SettingsAppTest, SecuritySetsUpLocksAndUnlocksShowingOnlyStars) {
  App& a = make();
  constexpr std::string_view password = "abcdefghijkl";
  ASSERT_FALSE(a.handle_action(Action(TuiActionKind::OpenSettings), KeyInput::ch(U'c')));
  go_to(3, 1);
  press(KeyKind::Enter);
  ASSERT_TRUE(a.context.encryption_dialog_open);
  type(password);
  EXPECT_EQ(screen_text().find(password), std::string::npos);
  // Twelve stars for the twelve characters of the password.
  EXPECT_NE(screen_text().find("Password: ************"), std::string::npos) << screen_text();
  // Before the key is made the dialog says what it does to the daemon.
  EXPECT_NE(screen_text().find("The daemon then holds this machine's notes"), std::string::npos) << screen_text();
  press(KeyKind::Enter);
  EXPECT_EQ(a.context.encryption_step, 2);
  type(password);
  press(KeyKind::Enter);
  const auto key_file = home() / ".marblewick" / "keys.enc";
  EXPECT_TRUE(a.context.alert_message->starts_with("Encryption key created at " + key_file.string() +
                                                   ". The sync daemon now holds back"))
      << *a.context.alert_message;
  EXPECT_TRUE(encryption::KeyFileManager::exists(key_file));
  dismiss_alert();
  EXPECT_NE(screen_text().find("Lock: Lock encryption [Enter]"), std::string::npos);

  // The selection is still on row 1 from go_to, so one j reaches the next row.
  press(U'j');  // the Lock row
  press(KeyKind::Enter);
  EXPECT_EQ(a.context.alert_message, "Encryption locked");
  dismiss_alert();
  EXPECT_NE(screen_text().find("Unlock: Unlock encrypted notes [Enter]"), std::string::npos);
  // No movement is needed here: the row that locked now offers to unlock.
  press(KeyKind::Enter);
  ASSERT_TRUE(a.context.encryption_dialog_open);
  type(password);
  press(KeyKind::Enter);
  EXPECT_EQ(a.context.alert_message, "Encryption unlocked");
  EXPECT_TRUE(a.context.encryption_key);
  EXPECT_EQ(screen_text().find(password), std::string::npos);
}

TEST_F(SettingsAppTest, AnExcludedDirectoryIsCountedAfterARestart) {
  ASSERT_TRUE(store->update("excluded_directories", ""));
  {
    App& a = make();
    ASSERT_FALSE(a.handle_action(Action(TuiActionKind::OpenSettings), KeyInput::ch(U's')));
    go_to(1, 6);
    press(KeyKind::Enter);
    ASSERT_TRUE(a.context.exclusion_dialog);
    press(U'a');
    type("node_modules");
    press(KeyKind::Enter);
    // Enter adds the typed name to the list; the saved alert is checked once Esc has left the
    // dialog.
    press(KeyKind::Esc);
    EXPECT_EQ(a.context.alert_message, "Exclusions saved");
    EXPECT_EQ(*store->get("excluded_directories"), "node_modules");
  }
  App& again = make();
  ASSERT_FALSE(again.handle_action(Action(TuiActionKind::OpenSettings), KeyInput::ch(U's')));
  go_to(1, 6);
  EXPECT_NE(screen_text().find("Excluded Directories: 1 configured [Enter]"), std::string::npos) << screen_text();
}

TEST_F(SettingsAppTest, PingSettingsOpenAtTheirRow) {
  App& a = make();
  ASSERT_FALSE(a.handle_action(Action(TuiActionKind::OpenPingSettings), KeyInput::ch(U'p')));
  EXPECT_EQ(a.context.settings.section, 1);
  EXPECT_TRUE(a.context.settings.items_focused);
  EXPECT_EQ(a.context.settings.item_list.selected, 15U);
  // The screen was not changed after make(), so the origin is the entry screen.
  EXPECT_EQ(a.context.settings.origin, Screen::Entry);
}

}  // namespace
}  // namespace mw::tui::testing
