/*
 * Checks which layer of the context takes a key, which action comes back and what state is left
 * behind. Tests open layers or set fields directly, then send a key through route, which reports
 * the layer as well, or through consume, which gives the action alone. The lists of layers are
 * read from dialog_layers, so a dialog added there joins the pairwise and every-screen checks
 * without a change here. The later tests follow data out of the context: prompt text and secrets,
 * copies of nested actions, and stored content that is decoded, decrypted and checked as UTF-8.
 */
#include "tui/context/context.hpp"

#include <gtest/gtest.h>

#include "core/encryption/content_encryption.hpp"
#include "core/security/base64.hpp"
#include "tests/tui/context/context_fixture.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mw::tui {
namespace {

using namespace testing;  // the context tests' helpers

// Keeps the order of dialog_layers, on which the pairwise test relies: an earlier entry is
// expected on top of a later one.
std::vector<Layer> all_layers() {
  std::vector<Layer> layers;
  for (const auto& entry : dialog_layers()) layers.push_back(entry.layer);
  return layers;
}

// Filters without reordering, so position still means precedence. Layers that let keys through,
// such as the update banner, must stay out, because the tests below expect a modal layer to hold
// on to its keys.
std::vector<Layer> modal_layers() {
  std::vector<Layer> layers;
  for (auto layer : all_layers()) {
    if (modal(layer)) layers.push_back(layer);
  }
  return layers;
}

// Fulfils the standing conditions of the ping shortcut: the notebook screen, pings enabled and a
// signed-in user. A test then adds a pending ping or a queued answer, or takes one condition away,
// to see the shortcut appear or vanish.
Context signed_in_notebook() {
  Context c;
  c.screen = Screen::Notebook;
  c.ping_enabled = true;
  c.auth_state.user = SignedInUser{"u1", "me@example.com"};
  return c;
}

// Compares two independent answers to the same question, which dialog is drawn last and which one
// takes the key. If they disagreed, the user would type into a dialog hidden under another.
TEST(Routing, OfTwoOpenDialogsTheOneDrawnOnTopTakesTheKey) {
  const auto layers = modal_layers();
  // Each unordered pair is tried once: four layers would give 3 + 2 + 1 = 6 pairs.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    for (std::size_t j = i + 1; j < layers.size(); ++j) {
      // The team dialogs stand aside for the shared workspaces and the note
      // picker (a test of its own below), but what is drawn on top still
      // takes the key.
      Context c;
      // The layer expected on top is opened first, so a rule of "last opened wins" would fail
      // here; precedence comes from the table.
      open_layer(c, layers[i]);
      open_layer(c, layers[j]);
      // What is drawn, and whether a field lies under the alert, must be read before route,
      // because the key may close a dialog and change both.
      const auto drawn = c.dialogs_to_draw();
      // A letter over a field closes the alert and is typed there.
      const bool typed_below = layers[i] == Layer::Alert && c.text_field_under_alert();
      const auto routed = c.route(KeyInput::ch(U'x'));
      SCOPED_TRACE(std::string(name(layers[i])) + " over " + std::string(name(layers[j])));
      ASSERT_FALSE(drawn.empty());
      if (typed_below) {
        EXPECT_FALSE(c.alert_message);
        EXPECT_EQ(routed.by, layers[j]);
        continue;
      }
      EXPECT_EQ(routed.by, drawn.back());
      // For the two team dialogs the expected winner depends on what else is open, so here they
      // are only checked against the drawing order.
      if (layers[i] != Layer::TeamDetail && layers[i] != Layer::Teams) {
        EXPECT_EQ(routed.by, layers[i]);
      }
    }
  }
}

TEST(Routing, TeamDialogsGiveWayToTheWorkspacesAndTheNotePicker) {
  struct Case {
    std::vector<Layer> open;
    Layer expected;
  };
  // The first row is the plain case, the detail over the list. In the fourth the detail yields to
  // two dialogs at once, and the note picker wins over the shared workspaces.
  const std::vector<Case> cases{
      {{Layer::Teams, Layer::TeamDetail}, Layer::TeamDetail},
      {{Layer::Teams, Layer::SharedWorkspaces}, Layer::SharedWorkspaces},
      {{Layer::TeamDetail, Layer::NotePicker}, Layer::NotePicker},
      {{Layer::TeamDetail, Layer::SharedWorkspaces, Layer::NotePicker}, Layer::NotePicker},
      {{Layer::Teams, Layer::Invitations}, Layer::Invitations},
      {{Layer::TeamDetail, Layer::ShareToTeam}, Layer::ShareToTeam},
  };
  for (const auto& test : cases) {
    Context c;
    for (auto layer : test.open) open_layer(c, layer);
    const auto routed = c.route(KeyInput::ch(U'j'));
    EXPECT_EQ(routed.by, test.expected) << name(test.expected);
    // Read after the key, so j must also have left the dialog open and on top.
    EXPECT_EQ(c.dialogs_to_draw().back(), test.expected);
  }
}

// Runs each screen with each modal layer and each key. The keys are ones that act on a screen when
// no dialog is open, such as Ctrl+A for signing in and Ctrl+T for the terminal, so a leak would
// show as a different layer or a changed screen.
TEST(Routing, EveryModalDialogKeepsEveryKeyFromEveryScreen) {
  const std::vector<KeyInput> keys{KeyInput::ch(U'q'),          KeyInput::ch(U'j'),          KeyInput::ctrl(U'a'),
                                   KeyInput::ctrl(U't'),        KeyInput::key(KeyKind::Tab), KeyInput::function(5),
                                   KeyInput::key(KeyKind::Down)};
  for (auto screen : {Screen::Entry, Screen::Notebook, Screen::Settings, Screen::Discovery}) {
    for (auto layer : modal_layers()) {
      for (const auto& key : keys) {
        // A new context for each key is needed, since a key may close the layer and the next one
        // would then be tested against nothing.
        Context c;
        c.screen = screen;
        c.pending_pings.push_back({"p1"});
        open_layer(c, layer);
        // Discovery's letters are its search's: over it an alert passes them on.
        const bool typed_below =
            layer == Layer::Alert && c.text_field_under_alert() && key.kind == KeyKind::Char && !key.control;
        const auto routed = c.route(key);
        EXPECT_EQ(routed.by, typed_below ? Layer::Screen : layer)
            << name(layer) << " on screen " << static_cast<int>(screen);
        EXPECT_EQ(c.screen, screen);
      }
    }
  }
}

// An alert over a field (a prompt asked again, discovery's search) closes
// at the next key; a character is typed into the field as well, so that no
// letter is lost. Esc and a Ctrl key only close it; over the notebook's
// tree a letter stays the alert's.
TEST(Routing, AnAlertOverAFieldPassesTheLetterTypedOn) {
  Context c;
  c.screen = Screen::Notebook;
  c.prompt = ContextPrompt::with_mask({Line(std::string("Enter the proxy server URL:"))}, Action::none(), "htt",
                                      std::nullopt, false);
  // The prompt lives through all three rounds and only the alert is set again. The p turns "htt"
  // into "http"; Esc and Ctrl+A must then leave the text at "http" and the prompt open.
  for (const auto& [key, typed] : std::vector<std::pair<KeyInput, std::string>>{
           {KeyInput::ch(U'p'), "http"}, {KeyInput::key(KeyKind::Esc), "http"}, {KeyInput::ctrl(U'a'), "http"}}) {
    c.alert_message = "Invalid URL: missing scheme";
    // Has to be asked while the alert is still up, as the key below closes it.
    ASSERT_TRUE(c.text_field_under_alert());
    (void)c.route(key);
    EXPECT_FALSE(c.alert_message);
    ASSERT_TRUE(c.prompt);
    EXPECT_EQ(c.prompt->text(), typed);
  }
  // Without the prompt the notebook's tree is beneath the alert and has no field, so the letter is
  // used up in closing it.
  c.prompt.reset();
  c.alert_message = "Directory tracked";
  EXPECT_FALSE(c.text_field_under_alert());
  EXPECT_EQ(c.route(KeyInput::ch(U'j')).by, Layer::Alert);
  EXPECT_FALSE(c.alert_message);
}

// The blocker outranks even the alert and the quit menu. Its keys depend on two separate states,
// the context's update_installing and the blocker's own outcome, and matching is by exact
// character, so an upper-case Q does nothing.
TEST(Routing, TheUpdateBlockerLetsOnlyEnterAndQActUnlessInstalling) {
  using Outcome = CriticalUpdateBlocker::Outcome;
  struct Case {
    bool installing;
    KeyInput key;
    std::string expected;
    Outcome outcome = Outcome::None;
  };
  const std::vector<Case> cases{
      {false, enter(), "Tui(DownloadAndInstallUpdate)"},
      {false, KeyInput::ch(U'q'), "Tui(Quit)"},
      {false, KeyInput::ch(U'Q'), "None"},
      {false, esc(), "None"},
      {true, enter(), "None"},
      {true, KeyInput::ch(U'q'), "None"},
      // Once an install has ended: a failed one is tried again, after a
      // successful one only quitting is left.
      {false, enter(), "Tui(DownloadAndInstallUpdate)", Outcome::Failed},
      {false, KeyInput::ch(U'q'), "Tui(Quit)", Outcome::Failed},
      {false, enter(), "None", Outcome::Installed},
      {false, KeyInput::ch(U'q'), "Tui(Quit)", Outcome::Installed},
  };
  for (const auto& test : cases) {
    Context c;
    // The alert and the quit menu are opened beneath so that a key slipping through would visibly
    // close one of them.
    open_layer(c, Layer::UpdateBlocker);
    open_layer(c, Layer::Alert);
    open_layer(c, Layer::QuitMenu);
    c.update_installing = test.installing;
    // The outcome is a field of the blocker, so the layer has to be open before this line
    // dereferences it.
    c.critical_update_blocker->outcome = test.outcome;
    const auto routed = c.route(test.key);
    EXPECT_EQ(describe(routed.action), test.expected);
    EXPECT_EQ(routed.by, Layer::UpdateBlocker);
    EXPECT_TRUE(c.alert_message.has_value()) << "nothing beneath the blocker is reached";
    EXPECT_TRUE(c.quit_menu.has_value());
  }
  Context c;
  open_layer(c, Layer::UpdateBlocker);
  const auto install = c.consume(enter());
  ASSERT_NE(install.tui_action(), nullptr);
  // The action carries the version and the download address along, so the code that runs it need
  // not look at the blocker again.
  EXPECT_EQ(install.tui_action()->payload,
            payload::Value(payload::TwoTexts{"9.0.0", "https://updates.example.test/9.0.0"}));
}

// The banner is not modal: it claims u and Esc and lets the rest through. j therefore reaches the
// entry screen's list, and the banner is still there afterwards for Esc to close.
TEST(Routing, TheUpdateBannerPassesOtherKeysOn) {
  Context c;
  open_layer(c, Layer::UpdateBanner);
  const auto install = c.route(KeyInput::ch(U'u'));
  EXPECT_EQ(describe(install.action), "Tui(DownloadAndInstallUpdate)");
  EXPECT_TRUE(c.update_notification) << "installing leaves the banner up";

  const auto down = c.route(KeyInput::ch(U'j'));
  EXPECT_EQ(down.by, Layer::Screen);
  EXPECT_EQ(c.entry.list.selected, 0u);

  EXPECT_EQ(c.route(esc()).by, Layer::UpdateBanner);
  EXPECT_FALSE(c.update_notification);
}

// The banner comes before every dialog, so it steps aside while one is
// open or a field of the screen has the keys: "u" is then whatever that
// dialog or field makes of it, and Esc is theirs too.
TEST(Routing, TheUpdateBannerKeysActOnlyWhenNothingTakesThem) {
  // One expected layer serves for both keys: a place that takes u from the banner must take Esc
  // too, or closing a dialog would close the banner behind it instead.
  struct Case {
    std::string name;
    std::function<void(Context&)> open;
    Layer by;  // who takes "u" and Esc
  };
  // The returned lambda runs long after this call has ended, so it holds the mode by value; a
  // reference to the parameter would dangle by then.
  const auto notebook_in = [](NotebookModeKind mode) {
    return [mode](Context& c) {
      c.screen = Screen::Notebook;
      c.notebook.mode = mode;
    };
  };
  const auto discovery_on = [](DiscoveryFocus focus) {
    return [focus](Context& c) {
      c.screen = Screen::Discovery;
      c.discovery.focus = focus;
    };
  };
  std::vector<Case> cases{
      {"the entry screen", [](Context&) {}, Layer::UpdateBanner},
      {"the note tree", notebook_in(NotebookModeKind::NoteTree), Layer::UpdateBanner},
      {"discovery's results", discovery_on(DiscoveryFocus::Results), Layer::Screen},
      {"the editor's normal mode", notebook_in(NotebookModeKind::EditorNormal), Layer::Screen},
      {"insert mode", notebook_in(NotebookModeKind::EditorInsert), Layer::Screen},
      {"the tree search", notebook_in(NotebookModeKind::Search), Layer::Screen},
      {"the terminal panel", notebook_in(NotebookModeKind::Terminal), Layer::Screen},
      {"discovery's path", discovery_on(DiscoveryFocus::PathInput), Layer::Screen},
      {"discovery's filter", discovery_on(DiscoveryFocus::FilterInput), Layer::Screen},
      {"a menu over the tree", notebook_in(NotebookModeKind::TagPicker), Layer::Screen},
  };
  for (auto layer : modal_layers()) {
    if (layer == Layer::UpdateBlocker) continue;  // drawn over the banner and routed before it
    // Each modal layer is its own expected taker. The layer is captured by value because the loop
    // variable is gone when the case runs.
    cases.push_back({std::string(name(layer)), [layer](Context& c) { open_layer(c, layer); }, layer});
  }
  for (const auto& test : cases) {
    for (const auto& key : {KeyInput::ch(U'u'), esc()}) {
      Context c;
      test.open(c);
      open_layer(c, Layer::UpdateBanner);
      const auto routed = c.route(key);
      SCOPED_TRACE(test.name + (key.is(KeyKind::Esc) ? ", Esc" : ", u"));
      EXPECT_EQ(routed.by, test.by);
      // Comparing the two truth values checks both directions: u with nothing else open has to
      // install, and no other combination may, including Esc on the banner itself.
      const bool installs = test.by == Layer::UpdateBanner && key.is(U'u');
      EXPECT_EQ(describe(routed.action) == "Tui(DownloadAndInstallUpdate)", installs);
      if (test.by != Layer::UpdateBanner) {
        EXPECT_TRUE(c.update_notification) << "the banner stays";
      }
    }
  }
}

// No text field lies under the alert here, so letters are not passed on. The keys would otherwise
// act in the notebook, p on the pending ping and Ctrl+A on signing in, and Esc would close the
// quit menu that has to remain.
TEST(Routing, AnyKeyClosesAnAlertAndDoesNothingElse) {
  const std::vector<KeyInput> keys{
      esc(), enter(), KeyInput::ch(U'q'), KeyInput::ctrl(U'a'), KeyInput::ch(U'p'), KeyInput::ctrl(U't')};
  for (const auto& key : keys) {
    auto c = signed_in_notebook();
    c.pending_pings.push_back({"p1"});
    open_layer(c, Layer::Alert);
    open_layer(c, Layer::QuitMenu);
    const auto routed = c.route(key);
    EXPECT_TRUE(routed.action.is_none()) << describe(routed.action);
    EXPECT_EQ(routed.by, Layer::Alert);
    EXPECT_FALSE(c.alert_message);
    EXPECT_TRUE(c.quit_menu);
    EXPECT_EQ(c.screen, Screen::Notebook);
  }
}

// Over the pending pings' list a letter closes the alert and goes on as
// the first of the selected ping's answer; other keys, and letters over
// another dialog, only close it.
TEST(Routing, OverThePendingPingsALetterClosesTheAlertAndStartsTheAnswer) {
  // The dialog keeps its own copy of the pending pings, so filling the context's list is not
  // enough. A row must be selected as well, because the letter becomes the answer to the selected
  // ping.
  const auto over_pings = [] {
    auto c = signed_in_notebook();
    c.pending_pings.push_back({"p1"});
    c.ping_notifications_dialog = PingNotificationsContext{};
    c.ping_notifications_dialog->pending = c.pending_pings;
    c.ping_notifications_dialog->list.select(0);
    c.alert_message = "Response sent";
    return c;
  };
  // n, y, d and j have meanings of their own in other dialogs; here each of them merely starts an
  // answer.
  for (const char32_t letter : {U'n', U'y', U'd', U'j'}) {
    auto c = over_pings();
    const auto routed = c.route(KeyInput::ch(letter));
    EXPECT_FALSE(c.alert_message);
    EXPECT_EQ(routed.by, Layer::PingNotifications);
    EXPECT_EQ(describe(routed.action), "Tui(PingNotificationsRespondToSelected)");
  }
  // Ctrl+N stands for the rule that a character counts as a letter only without Ctrl.
  for (const KeyInput& key : {esc(), enter(), KeyInput::ctrl(U'n')}) {
    auto c = over_pings();
    const auto routed = c.route(key);
    EXPECT_FALSE(c.alert_message);
    EXPECT_EQ(routed.by, Layer::Alert) << describe(routed.action);
    EXPECT_TRUE(routed.action.is_none());
  }
  // Typing into the queue's field: the letter goes on into it. The Queue
  // tab, or an answer dialog open over the list: spent, unless its field
  // has the keys.
  const std::vector<std::pair<std::function<void(Context&)>, std::optional<Layer>>> elsewhere = {
      {[](Context& c) { c.ping_notifications_dialog->typing = true; }, Layer::PingNotifications},
      {[](Context& c) { c.ping_notifications_dialog->tab = 1; }, std::nullopt},
      {[](Context& c) { c.ping_response_dialog.emplace(c.pending_pings.front()); }, std::nullopt},
  };
  for (const auto& [change, typed_in] : elsewhere) {
    auto c = over_pings();
    change(c);
    // Computed before route, since the key may change the very focus it depends on.
    const auto expected = typed_in                                                         ? *typed_in
                          : c.ping_response_dialog && c.ping_response_dialog->text_focused ? Layer::PingResponse
                                                                                           : Layer::Alert;
    const auto routed = c.route(KeyInput::ch(U'n'));
    EXPECT_FALSE(c.alert_message);
    EXPECT_EQ(routed.by, expected) << describe(routed.action);
  }
}

// Any key closes these three, and q shows that the key is spent in doing so: the layer takes it
// and nothing remains to be drawn. The information dialog differs, as it keeps an unrelated key
// without closing.
TEST(Routing, OverlaysThatAnyKeyCloses) {
  for (auto layer : {Layer::VimKeymap, Layer::EditorKeymap, Layer::Help}) {
    Context c;
    open_layer(c, layer);
    EXPECT_EQ(c.route(KeyInput::ch(U'q')).by, layer);
    EXPECT_TRUE(c.dialogs_to_draw().empty()) << name(layer);
  }
  Context c;
  open_layer(c, Layer::Info);
  EXPECT_TRUE(c.consume(KeyInput::ch(U'x')).is_none());
  EXPECT_TRUE(c.info_dialog) << "only Enter or Esc closes the information";
  (void)c.consume(enter());
  EXPECT_FALSE(c.info_dialog);
}

// p opens the list from a tree or gateway mode when a ping waits or an answer is queued. In insert
// mode the same key is text, with Ctrl it is another key, and with neither ping nor queue it is
// passed through.
TEST(Routing, PingShortcutOnlyWithAPendingPingOrAQueuedAnswer) {
  struct Case {
    bool pending;
    NotebookModeKind mode;
    bool control;
    std::string expected;
    bool queued = false;
  };
  const std::vector<Case> cases{
      {true, NotebookModeKind::NoteTree, false, "Tui(OpenPingNotificationsDialog)"},
      {true, NotebookModeKind::Gateway, false, "Tui(OpenPingNotificationsDialog)"},
      {false, NotebookModeKind::NoteTree, false, "PassThrough"},
      {true, NotebookModeKind::EditorInsert, false, "None"},  // typed into the editor
      {true, NotebookModeKind::NoteTree, true, "PassThrough"},
      // Answers written in advance are reached without a ping waiting.
      {false, NotebookModeKind::NoteTree, false, "Tui(OpenPingNotificationsDialog)", true},
      {false, NotebookModeKind::EditorInsert, false, "None", true},
  };
  for (const auto& test : cases) {
    auto c = signed_in_notebook();
    c.notebook.mode = test.mode;
    if (test.pending) c.pending_pings.push_back({"p1"});
    if (test.queued) c.queued_responses.push_back({"q1"});
    auto key = KeyInput::ch(U'p');
    key.control = test.control;
    EXPECT_EQ(describe(c.consume(key)), test.expected);
  }
  // A ping is pending and the screen is right, so the missing user alone turns the shortcut off.
  auto signed_out = signed_in_notebook();
  signed_out.auth_state.user.reset();
  signed_out.pending_pings.push_back({"p1"});
  EXPECT_TRUE(signed_out.consume(KeyInput::ch(U'p')).is_pass_through());
}

// Ctrl+A opens signing in on the entry screen, on settings and over the notebook's tree. Discovery
// takes the key without an action, the editor's normal mode passes it through, and an account menu
// that is already open keeps it.
TEST(Routing, CtrlAOpensSignInOnTheEntryScreenOnly) {
  struct Case {
    Screen screen;
    std::string expected;
  };
  for (const auto& test : std::vector<Case>{{Screen::Entry, "Tui(ShowAuthDialog)"},
                                            {Screen::Settings, "Tui(ShowAuthDialog)"},
                                            {Screen::Notebook, "Tui(ShowAuthDialog)"},
                                            {Screen::Discovery, "None"}}) {
    Context c;
    c.screen = test.screen;
    // 0x01 is the byte a terminal sends for Ctrl+A, so the decoding of the key is covered along
    // with the routing.
    EXPECT_EQ(describe(c.consume(key_from_bytes("\x01"))), test.expected);
  }
  Context editing;
  editing.screen = Screen::Notebook;
  editing.notebook.mode = NotebookModeKind::EditorNormal;
  EXPECT_TRUE(editing.consume(KeyInput::ctrl(U'a')).is_pass_through());

  Context open_menu;
  open_layer(open_menu, Layer::AccountMenu);
  EXPECT_EQ(open_menu.route(KeyInput::ctrl(U'a')).by, Layer::AccountMenu);
}

// The notebook's mode outlives a change of screen. While it names an overlay such as the filter,
// that overlay gets the keys even on the settings screen, and the account shortcut is off; setting
// the mode back to the tree returns the keys to the screen.
TEST(Routing, ALeftoverOverlayModeKeepsTheKeysOnAnotherScreen) {
  Context c;
  c.screen = Screen::Settings;
  c.notebook.mode = NotebookModeKind::Filter;
  EXPECT_TRUE(c.consume(KeyInput::ch(U'j')).is_none());
  EXPECT_EQ(c.notebook.filter_state.selected, 0u) << "the notebook key map takes it";
  EXPECT_TRUE(c.account_shortcut_available() == false);

  c.notebook.mode = NotebookModeKind::NoteTree;
  EXPECT_TRUE(c.consume(KeyInput::ch(U'j')).is_none()) << "the settings screen takes it";
}

TEST(Routing, SignInStepsLetTypingReachThePrompt) {
  Context c;
  c.auth_dialog.emplace();  // the log-in e-mail
  open_layer(c, Layer::Prompt);
  for (char32_t ch : std::u32string_view(U"ann@x.com")) EXPECT_EQ(c.route(KeyInput::ch(ch)).by, Layer::Prompt);
  EXPECT_EQ(c.route(KeyInput::key(KeyKind::Backspace)).by, Layer::Prompt);
  EXPECT_EQ(c.route(KeyInput::key(KeyKind::Enter)).by, Layer::Prompt);
  EXPECT_EQ(c.prompt->text(), "ann@x.co");
}

TEST(Routing, BugReportInputStepsLetTypingReachThePrompt) {
  for (std::uint8_t step : {0, 1, 2, 3, 5}) {
    Context c;
    c.bug_report_dialog = BugReportDialogContext{step};
    open_layer(c, Layer::Prompt);
    // Steps 0 to 2 type into the prompt; at 3 and 5 the dialog takes the key although a prompt is
    // open. The step is cast because a std::uint8_t would be printed as a character.
    EXPECT_EQ(c.route(KeyInput::ch(U'a')).by, step <= 2 ? Layer::Prompt : Layer::BugReport) << int(step);
  }
}

// Without its prompt (the look-up step) the encryption dialog on top
// keeps keys from a dialog it covers.
TEST(Routing, EncryptionDialogWithoutPromptKeepsTheKeys) {
  Context c;
  // The flag is set without opening a prompt, which is the state under test; the exclusion dialog
  // is there to receive the key if it slipped through.
  c.encryption_dialog_open = true;
  open_layer(c, Layer::Exclusion);
  const RoutedKey routed = c.route(KeyInput::ch(U'd'));
  EXPECT_EQ(routed.by, Layer::Encryption);
  EXPECT_TRUE(routed.action.is_none());
}

// Letters go to the prompt but Esc goes to the dialog that owns it. Were Esc left to the prompt,
// only the prompt would close, and the pending password and the step would survive into the next
// attempt.
TEST(Routing, EscClosesTheEncryptionFlowAndWipesThePendingPassword) {
  Context c;
  c.encryption_dialog_open = true;
  c.encryption_step = 2;
  c.encryption_pending_password = SecretString::copy_of("correct horse battery");
  open_layer(c, Layer::Prompt);
  EXPECT_EQ(c.route(KeyInput::ch(U'x')).by, Layer::Prompt) << "typing goes to its prompt";
  EXPECT_EQ(c.route(esc()).by, Layer::Encryption);
  EXPECT_FALSE(c.encryption_dialog_open);
  EXPECT_EQ(c.encryption_step, 0);
  EXPECT_FALSE(c.encryption_pending_password);
  EXPECT_FALSE(c.prompt);
}

// Each case goes the whole way from terminal bytes to a decoded key and back to the bytes a shell
// expects. A plain Esc belongs to the shell, so leaving the panel needs a Ctrl combination.
TEST(Routing, TheTerminalPanelGetsTheKeysAsTheShellWantsThem) {
  struct Case {
    std::string bytes;  // as the terminal sends the key
    std::string expected;
  };
  // In the extended form the first number is the character code and the second is 1 plus the
  // modifier bits, with Shift 1 and Ctrl 4. So 68;6 is D with Ctrl and Shift, and 68 & 0x1f gives
  // 0x04; 105;5 is Ctrl+I, and 105 & 0x1f gives 0x09. Ctrl+1 has no control byte and is sent as
  // the plain digit.
  const std::vector<Case> cases{
      {"\x04", "\x04"},         // Ctrl+D
      {"\x1b[49;5u", "1"},      // Ctrl+1
      {"\x1b[68;6u", "\x04"},   // Ctrl+Shift+D folds to Ctrl+D
      {"\x1b[105;5u", "\x09"},  // Ctrl+I, told from Tab by the extended report
      {"a", "a"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\x7f", "\x7f"},
      {"\r", "\r"},
      {"\x1b[A", "\x1b[A"},
      {"\x1b[B", "\x1b[B"},
      {"\x1b[C", "\x1b[C"},
      {"\x1b[D", "\x1b[D"},
      {"\t", "\t"},
      {"\x1b[Z", "\t"},  // Shift+Tab
      {"\x1b[3~", "\x1b[3~"},
      {"\x1b[H", "\x1b[H"},
      {"\x1b[F", "\x1b[F"},
      {"\x1b[5~", "\x1b[5~"},
      {"\x1b[6~", "\x1b[6~"},
      {"\x1b", "\x1b"},
  };
  for (const auto& test : cases) {
    Context c;
    c.screen = Screen::Notebook;
    c.notebook.mode = NotebookModeKind::Terminal;
    const auto action = c.consume(key_from_bytes(test.bytes));
    ASSERT_NE(action.tui_action(), nullptr) << describe(action);
    EXPECT_EQ(action.tui_action()->kind, TuiActionKind::TerminalInput);
    const auto& bytes = action.tui_action()->get<payload::Bytes>().bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), test.expected);
  }
  for (std::string leave : {"\x14", "\x1b[27;5u"}) {  // Ctrl+T, Ctrl+Esc
    EXPECT_EQ(describe(Context::handle_terminal_input(key_from_bytes(leave))), "Tui(UnfocusTerminal)");
  }
  // A key with no bytes to send gives no action at all, not an input with an empty payload.
  EXPECT_TRUE(Context::handle_terminal_input(key_from_bytes("\x1b[15~")).is_none()) << "F5";
  EXPECT_TRUE(Context::handle_terminal_input(KeyInput::key(KeyKind::Null)).is_none());

  Context tree;
  tree.screen = Screen::Notebook;
  // The key that leaves the panel also enters it from the tree, so Ctrl+T works as a toggle.
  EXPECT_EQ(describe(tree.consume(KeyInput::ctrl(U't'))), "Tui(FocusTerminal)");
}

TEST(Routing, TextAreaInputKeepsKindCharacterAndFlags) {
  auto key = KeyInput::ch(U'z');
  key.alt = true;
  key.shift = true;
  // The last three values are Ctrl, Alt and Shift. The 0 before them is the function key number,
  // which F7 fills in below while its character stays 0.
  EXPECT_EQ(input::key_to_textarea_input(key), (TextAreaInput{TextAreaKey::Char, U'z', 0, false, true, true}));
  EXPECT_EQ(input::key_to_textarea_input(KeyInput::function(7)), (TextAreaInput{TextAreaKey::F, 0, 7}));
  EXPECT_EQ(input::key_to_textarea_input(KeyInput::key(KeyKind::Null)).key, TextAreaKey::Null);
  EXPECT_EQ(input::key_to_textarea_input(KeyInput::key(KeyKind::PageDown)).key, TextAreaKey::PageDown);
}

TEST(Prompt, TakeInputJoinsTheLinesAndClosesThePrompt) {
  Context c;
  // No prompt gives an empty optional, while a prompt left blank gives an empty string, so a
  // caller can tell "nothing asked" from "nothing typed".
  EXPECT_FALSE(c.take_prompt_input());
  c.prompt = ContextPrompt::with_mask({}, TuiActionKind::AddNote, "first", std::nullopt, true);
  // The reference points into the prompt and is dead once take_prompt_input has closed it.
  auto& area = c.prompt->text_area();
  area.move_cursor(CursorMove::End);
  // Two newlines after "first" leave an empty middle line, so joining the three lines gives
  // "first\n\nthird".
  area.insert_newline();
  area.insert_newline();
  area.insert_str("third");
  EXPECT_EQ(c.take_prompt_input(), "first\n\nthird");
  EXPECT_FALSE(c.prompt);

  c.prompt = ContextPrompt::with_mask({}, TuiActionKind::AddNote, std::nullopt, std::nullopt, false);
  EXPECT_EQ(c.take_prompt_input(), "");
}

// The secret never travels in the submit action: Enter returns the bare kind and leaves the prompt
// open, and the caller then takes the text out as a SecretString. Taking it closes the prompt, so
// a second attempt yields nothing.
TEST(Prompt, APasswordLeavesAsASecretAndNeverInADescription) {
  Context c;
  c.prompt = ContextPrompt::with_mask({}, TuiActionKind::AuthSubmitPassword, std::nullopt, U'*', false);
  for (char32_t ch : std::u32string_view(U"hunter2")) (void)c.consume(KeyInput::ch(ch));
  const auto submit = c.consume(KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(describe(submit), "Tui(AuthSubmitPassword)");
  const auto secret = c.take_prompt_secret();
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->expose(), "hunter2");
  EXPECT_FALSE(c.prompt);
  EXPECT_FALSE(c.take_prompt_secret());

  // Here the action does carry a secret in its payload, so its description must not print it.
  const TuiAction carrying = tui::make<TuiActionKind::AcceptInvitation>(SecretString::copy_of("hunter2"));
  EXPECT_EQ(describe(Action(carrying)).find("hunter2"), std::string::npos);
}

// A confirmation holds a further action behind a pointer, so copying has to clone what it points
// to. Equality compares the contents, which is why the copy is equal although the two addresses
// differ.
TEST(Action, CopiesCarryTheirOwnBoxedActions) {
  const TuiAction inner = tui::make<TuiActionKind::RemoveMirror>("m1");
  std::optional<Action> original(Action(tui::make<TuiActionKind::ShowConfirm>("Remove?", BoxedAction(Action(inner)))));
  const Action copy = *original;
  ASSERT_EQ(copy, *original);
  const auto* boxed = copy.tui_action()->get<payload::Confirmation>().then.get();
  EXPECT_NE(boxed, original->tui_action()->get<payload::Confirmation>().then.get());
  // Destroying the original is the real check: had the box been shared without ownership, reading
  // the text below would touch freed memory.
  original.reset();
  ASSERT_NE(boxed, nullptr);
  EXPECT_EQ(boxed->tui_action()->get<payload::Text>().text, "m1");
  EXPECT_EQ(name(TuiActionKind::ShowAccountMenu), "ShowAccountMenu");
}

// Content is stored as base64 text around the encrypted bytes. sealed builds that form with a
// given context's key, so that a test can open it with the same context or with another.
class DecryptContent : public ::testing::Test {
 protected:
  Context unlocked() {
    Context c;
    // Generated anew at each call, so two unlocked contexts do not open each other's content.
    c.encryption_key = encryption::EncryptionKey::generate();
    return c;
  }
  static std::string sealed(const Context& c, std::span<const std::uint8_t> plain) {
    auto bytes = encryption::encrypt(*c.encryption_key, plain);
    EXPECT_TRUE(bytes.has_value());
    return security::base64_encode(*bytes);
  }
};

TEST_F(DecryptContent, OpensWhatTheKeySealed) {
  auto c = unlocked();
  const std::string text = "# secret\nnotes é";
  // The length is in bytes and not characters, as é takes two bytes in UTF-8; the same text coming
  // back shows that none was lost.
  const auto stored = sealed(c, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_EQ(c.decrypt_content(stored), text);
}

// The failures follow the stages of decryption: a missing key, text that is not base64, bytes that
// the cipher refuses, and plain bytes that are not UTF-8. Each input passes the stages before the
// one it is meant to fail.
TEST_F(DecryptContent, Failures) {
  Context locked;
  // "AAAA" is valid base64, so the error can only come from the missing key.
  EXPECT_EQ(locked.decrypt_content("AAAA").error().display(),
            "vault is locked - unlock required to access encrypted content");

  auto c = unlocked();
  const auto bad = c.decrypt_content("not*base64");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().display().starts_with("encryption error: Invalid base64: ")) << bad.error().display();

  const auto empty = c.decrypt_content("");
  ASSERT_FALSE(empty);
  // The expected kind is taken from the cipher itself, so the test holds that the error is handed
  // on unchanged without fixing which one it is.
  EXPECT_EQ(empty.error().kind(), encryption::decrypt(*c.encryption_key, {}).error().kind())
      << "zero bytes go to the cipher, whose error comes back";

  auto other = unlocked();
  const std::vector<std::uint8_t> plain{'h', 'i'};
  // The data is well formed but sealed with the other context's key, so only the key is at fault.
  const auto wrong = c.decrypt_content(sealed(other, plain));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), ErrorKind::DecryptionWrongKey);

  // 0xff never occurs in UTF-8. It follows two good bytes at 0 and 1, hence the index 2 in the
  // message, and it is sealed with the right key so that decryption itself succeeds.
  const std::vector<std::uint8_t> not_utf8{'o', 'k', 0xff, 'x'};
  const auto invalid = c.decrypt_content(sealed(c, not_utf8));
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().display().starts_with("encryption error: Invalid UTF-8: ")) << invalid.error().display();
  EXPECT_NE(invalid.error().display().find("index 2"), std::string::npos);
}

}  // namespace
}  // namespace mw::tui
