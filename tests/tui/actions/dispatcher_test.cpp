// The dispatcher's own arms: what each one leaves in the Context, the
// quit menu's entries, and that a failed dispatch changes nothing.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/tui/support/actions.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui::testing {
namespace {

using DispatcherTest = AppFixture;


TEST_F(DispatcherTest, InlineArmsFillTheirSlots) {
  App& a = make();
  const auto key = KeyInput::ch(U'x');

  EXPECT_FALSE(a.handle_action(testing::action_of(TuiActionKind::ShowAlert, {"Disk full"}), key));
  EXPECT_EQ(a.context.alert_message, "Disk full");

  const Action accepted = Action(TuiActionKind::RemoveNote);
  EXPECT_FALSE(a.handle_action(tui::make<TuiActionKind::ShowConfirm>("Remove it?", BoxedAction(accepted)), key));
  ASSERT_TRUE(a.context.confirm);
  EXPECT_EQ(a.context.confirm->message, "Remove it?");
  EXPECT_EQ(a.context.confirm->action, accepted);

  a.context.confirm.reset();
  EXPECT_FALSE(a.handle_action(tui::make<TuiActionKind::Save>("Saved; go on?", BoxedAction(accepted)), key));
  ASSERT_TRUE(a.context.confirm);
  EXPECT_EQ(a.context.confirm->message, "Saved; go on?");

  const TuiAction prompt = tui::make<TuiActionKind::OpenPrompt>(std::vector<std::string>{"Enter a name:", "e.g. notes"},
                                                           "draft", BoxedAction(accepted));
  EXPECT_FALSE(a.handle_action(prompt, key));
  ASSERT_TRUE(a.context.prompt);
  EXPECT_EQ(a.context.prompt->title().size(), 2U);
  EXPECT_EQ(a.context.prompt->action(), accepted);
  EXPECT_EQ(a.context.take_prompt_input(), "draft");

  EXPECT_FALSE(a.handle_action(Action(TuiActionKind::ShowHelp), key));
  EXPECT_TRUE(a.context.show_help);
  EXPECT_FALSE(a.handle_action(Action(TuiActionKind::ShowEditorKeymap), key));
  EXPECT_TRUE(a.context.show_editor_keymap);

  EXPECT_FALSE(a.handle_action(testing::action_of(TuiActionKind::ShowInfo, {"Note", "Size: 3 B", "Pinned"}), key));
  ASSERT_TRUE(a.context.info_dialog);
  EXPECT_EQ(a.context.info_dialog->title, "Note");
  EXPECT_EQ(a.context.info_dialog->texts(), (std::vector<std::string>{"Size: 3 B", "Pinned"}));
}

// The entry screen's keys m, p and t and the settings screen's theme row.
TEST_F(DispatcherTest, TheEntryShortcutsOpenTheirSettingsAndTheThemeSelector) {
  App& a = make();
  const auto key = KeyInput::ch(U'm');
  EXPECT_FALSE(a.handle_action(TuiAction(TuiActionKind::OpenSettingsMirrors), key));
  EXPECT_EQ(a.context.screen, Screen::Settings);
  EXPECT_EQ(a.context.settings.section, 4);
  EXPECT_FALSE(a.handle_action(TuiAction(TuiActionKind::OpenSettingsPing), key));
  EXPECT_EQ(a.context.settings.section, 1);
  EXPECT_FALSE(a.context.alert_message) << *a.context.alert_message;

  theme::set_current_theme(theme::ThemeId::Sunrise);
  for (const auto kind : {TuiActionKind::OpenThemeDialog, TuiActionKind::SettingsOpenTheme}) {
    a.context.theme_selector.reset();
    EXPECT_FALSE(a.handle_action(TuiAction(kind), key));
    ASSERT_TRUE(a.context.theme_selector) << name(kind);
    EXPECT_EQ(a.context.theme_selector->list.selected, std::size_t{3}) << name(kind);
  }
  theme::set_current_theme(theme::ThemeId::Dark);
  EXPECT_FALSE(a.context.alert_message) << *a.context.alert_message;
}

TEST_F(DispatcherTest, CloseArmsClearTheirDialogs) {
  App& a = make();
  a.context.team_detail_dialog.emplace();
  a.context.note_picker_dialog.emplace();
  a.context.invitations_dialog.emplace();
  a.handle_action(Action(TuiActionKind::CloseTeamDetail));
  EXPECT_FALSE(a.context.team_detail_dialog);
  EXPECT_FALSE(a.context.note_picker_dialog);
  // Only the dialogs it names.
  EXPECT_TRUE(a.context.invitations_dialog);
  a.handle_action(Action(TuiActionKind::CloseTeamsDialog));
  EXPECT_FALSE(a.context.invitations_dialog);

  a.context.update_check_running = true;
  a.handle_action(Action(TuiActionKind::UpdateCheckFinished));
  EXPECT_FALSE(a.context.update_check_running);
}

TEST_F(DispatcherTest, TheQuitMenuOffersTheEntryScreenAndQuitting) {
  App& a = make();
  const TuiAction open = tui::make<TuiActionKind::OpenQuitMenu>(false);
  EXPECT_FALSE(a.handle_action(open, KeyInput::key(KeyKind::Esc)));
  ASSERT_TRUE(a.context.quit_menu);
  EXPECT_EQ(a.context.quit_menu->message, "Leave the notebook?");

  // The menu's keys answer its entries: m the entry screen (after the
  // save, as quitting), q quitting.
  EXPECT_EQ(a.context.consume(KeyInput::ch(U'm')), Action(TuiActionKind::LeaveNotebook));
  EXPECT_FALSE(a.context.quit_menu);
  a.handle_action(open, KeyInput::key(KeyKind::Esc));
  const Action quit = a.context.consume(KeyInput::ch(U'q'));
  EXPECT_EQ(quit, Action(TuiActionKind::Quit));
  EXPECT_TRUE(a.handle_action(quit, KeyInput::ch(U'q')));
}

// A failed dispatch changes nothing but is said: in an alert and the log.
// A step the screen does not offer is said in words; the store's own
// text goes to the log only.
TEST_F(DispatcherTest, AFailedDispatchChangesNothingAndIsSaid) {
  App& a = make();
  // A notebook event in the entry state is refused by the store.
  const Screen before = a.context.screen;
  EXPECT_FALSE(a.handle_action(Action::dispatch(mw::Event(NotebookEvent::RemoveNote{})), KeyInput::ch(U'r')));
  EXPECT_EQ(a.context.screen, before);
  EXPECT_EQ(a.store.backend(), nullptr);
  ASSERT_TRUE(a.context.alert_message);
  EXPECT_EQ(a.context.alert_message, "That cannot be done here; nothing was changed.");
  const std::string log = test::read_file(config_dir() / "logs.csv");
  EXPECT_NE(log.find(*a.context.alert_message), std::string::npos);
  EXPECT_NE(log.find("Not done here: todo: "), std::string::npos) << log;

  // Any other failure says what failed.
  a.context.alert_message.reset();
  a.report_failure(Error::network(HttpError{.code = 7, .message = "connection refused"}));
  ASSERT_TRUE(a.context.alert_message);
  EXPECT_TRUE(a.context.alert_message->starts_with("Operation failed: ")) << *a.context.alert_message;
}

TEST(ActionCatalogue, EveryKindHasItsOwnName) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kTuiActionCount; ++i) {
    const std::string_view n = name(static_cast<TuiActionKind>(i));
    EXPECT_NE(n, "?") << i;
    EXPECT_TRUE(names.insert(n).second) << n;
  }
}

// Every kind built bare carries the empty payload of the shape its line
// names, so a handler never sees another shape.
TEST(ActionCatalogue, EveryKindStartsWithItsOwnShape) {
  for (std::size_t i = 0; i < kTuiActionCount; ++i) {
    const auto kind = static_cast<TuiActionKind>(i);
    EXPECT_TRUE(TuiAction(kind).holds_its_shape()) << name(kind);
  }
  EXPECT_TRUE(tui::make<TuiActionKind::CreateFileNote>("n", "/tmp/n.md").holds_its_shape());
  EXPECT_FALSE(TuiAction(TuiActionKind::CreateFileNote, payload::Text{"n"}).holds_its_shape());
}

// Both shapes that box an action copy it deeply: the copy keeps the inner
// action after the original's is replaced.
TEST(ActionCatalogue, BoxedActionsCopyDeeply) {
  const TuiAction inner = tui::make<TuiActionKind::CreateFileNote>("name", "/tmp/name.md");
  const auto inner_path = [](const TuiAction& outer, auto box) {
    const Action* held = box(outer).get();
    return held && held->tui_action() ? held->tui_action()->template get<payload::NameAndPath>().path : "";
  };
  TuiAction prompt = tui::make<TuiActionKind::OpenPrompt>(std::vector<std::string>{"Title"}, std::nullopt,
                                                     BoxedAction(Action(inner)));
  TuiAction confirm = tui::make<TuiActionKind::ShowConfirm>("Create?", BoxedAction(Action(inner)));
  const TuiAction prompt_copy = prompt;
  const TuiAction confirm_copy = confirm;
  EXPECT_EQ(prompt_copy, prompt);
  EXPECT_EQ(confirm_copy, confirm);
  std::get<payload::Prompt>(prompt.payload).on_enter = BoxedAction(Action::none());
  std::get<payload::Confirmation>(confirm.payload).then = BoxedAction(Action::none());
  const auto on_enter = [](const TuiAction& a) -> const BoxedAction& { return a.get<payload::Prompt>().on_enter; };
  const auto then = [](const TuiAction& a) -> const BoxedAction& { return a.get<payload::Confirmation>().then; };
  EXPECT_EQ(inner_path(prompt_copy, on_enter), "/tmp/name.md");
  EXPECT_EQ(inner_path(confirm_copy, then), "/tmp/name.md");
  EXPECT_NE(prompt_copy, prompt);
}

}  // namespace
}  // namespace mw::tui::testing
