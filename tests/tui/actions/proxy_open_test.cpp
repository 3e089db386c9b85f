// Opening a notebook on a proxy server from the entry screen: the URL step,
// the token step and the open itself, against the built `marblewick server`
// on 127.0.0.1.

#include <gtest/gtest.h>

#include <string>

#include "tests/tui/app/app_fixture.hpp"
#include "tui/context/dialog_keys.hpp"

// The header included next reads `MW_BINARY`, so the define must stand above it; the `#undef`
// after it keeps the name out of the rest of the file.
#define MW_BINARY MW_MARBLEWICK_BINARY
#include "tests/server/server_process.hpp"
#undef MW_BINARY

namespace mw::tui::testing {
namespace {

class ProxyOpenTest : public AppFixture {
 protected:
  // Puts the real client in the place of the proxy opener that the fixture's services carry, so an
  // open here really talks to the address it is given.
  App& make_with_proxy() {
    AppServices s = services();
    s.openers.proxy = store::open_proxy_client;
    return make({}, std::move(s));
  }

  // One Enter on the proxy prompt: `url` none is the URL step.
  void step(App& a, std::optional<std::string> url, std::string_view typed) {
    // The mask is set only when `url` holds a value, as a token is typed then. This has to read
    // `url` before the next statement moves it into the action.
    a.context.prompt = ContextPrompt::with_mask({}, Action::none(), typed, url ? std::optional(U'*') : std::nullopt,
                                                false);
    a.handle_action(Action(tui::make<TuiActionKind::OpenProxy>(std::move(url))), KeyInput::key(KeyKind::Enter));
  }

  // The token prompt is open, masked and empty, and its Enter carries `url`.
  static void expect_token_prompt(App& a, const std::string& url) {
    // A failed ASSERT returns from this helper only; the test that called it goes on.
    ASSERT_TRUE(a.context.prompt);
    EXPECT_TRUE(a.context.prompt->masked());
    EXPECT_EQ(a.context.prompt->text(), "");
    const TuiAction* sent = a.context.prompt->action().tui_action();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->kind, TuiActionKind::OpenProxy);
    // The payload tells the two steps apart: no text means Enter answers the URL question, a URL
    // means Enter answers the token question for that server.
    EXPECT_EQ(sent->get<payload::OptionalText>().text, url);
  }
};

TEST_F(ProxyOpenTest, TheUrlStepTakesTheUsersOwnServerAndRefusesWhatIsNoUrl) {
  struct Case {
    const char* typed;
    const char* alert;  // a prefix; none: the token prompt follows
    const char* url;
  };
  // This test starts no server, so an accepted row shows that the URL step judges the form of the
  // address and does not connect. Blanks around it are dropped before the check.
  const Case cases[] = {
      {"", "Invalid URL: security: URL is empty", nullptr},
      {"   ", "Invalid URL: security: URL is empty", nullptr},
      {"ftp://127.0.0.1:4000", "Invalid URL: security: URL must use http:// or https:// protocol", nullptr},
      {"http://", "Invalid URL: ", nullptr},
      // The prompt's own example, a machine of the user's network, and a
      // name: a proxy server is the user's own.
      {"  http://127.0.0.1:4000  ", nullptr, "http://127.0.0.1:4000"},
      {"http://localhost:4000", nullptr, "http://localhost:4000"},
      {"http://192.168.1.20:4000", nullptr, "http://192.168.1.20:4000"},
      {"http://10.0.0.7", nullptr, "http://10.0.0.7"},
      {"https://notes.example.com", nullptr, "https://notes.example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    App& a = make_with_proxy();
    step(a, std::nullopt, c.typed);
    if (c.alert != nullptr) {
      ASSERT_TRUE(a.context.alert_message);
      EXPECT_EQ(a.context.alert_message->rfind(c.alert, 0), 0U) << *a.context.alert_message;
      ASSERT_TRUE(a.context.prompt);
      EXPECT_FALSE(a.context.prompt->masked());
      EXPECT_EQ(a.context.take_prompt_input(), std::string(c.typed)) << "asked again with what was typed";
      // The first `value_or` turns a failed read into none, the second turns none into "". Refused
      // rows stand before the accepted ones, which store their URL and would leave something here
      // to find.
      EXPECT_EQ(store->get("last_proxy_url").value_or(std::nullopt).value_or(""), "") << "nothing kept";
      continue;
    }
    EXPECT_FALSE(a.context.alert_message) << *a.context.alert_message;
    expect_token_prompt(a, c.url);
    // The URL is remembered as soon as it is accepted, trimmed, before a token is asked for or an
    // open is tried.
    EXPECT_EQ(store->get("last_proxy_url").value_or(std::nullopt), std::optional<std::string>(c.url));
  }
}

TEST_F(ProxyOpenTest, NoPromptIsAnEmptyUrl) {
  App& a = make_with_proxy();
  TuiAction action(TuiActionKind::OpenProxy);
  // No prompt is set up, and the action carries no URL, so this is the URL step with nothing
  // typed: it is refused like an empty answer and opens a prompt.
  a.handle_action(Action(action), KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(a.context.alert_message, "Invalid URL: security: URL is empty");
  ASSERT_TRUE(a.context.prompt);
  EXPECT_EQ(a.context.prompt->text(), "");
}

TEST_F(ProxyOpenTest, TheSettingsShortcutAsksWithTheLastUrl) {
  App& a = make_with_proxy();
  a.context.screen = Screen::Settings;
  a.handle_action(Action(TuiActionKind::OpenAdvancedProxy), KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(a.context.screen, Screen::Entry);
  ASSERT_TRUE(a.context.prompt);
  // Nothing has been remembered yet, so the field starts empty.
  EXPECT_EQ(a.context.prompt->text(), "");

  // Changed while the App is running: the shortcut must read the setting each time it is used, not
  // once at the start.
  ASSERT_TRUE(store->update("last_proxy_url", "http://127.0.0.1:4123"));
  a.handle_action(Action(TuiActionKind::OpenAdvancedProxy), KeyInput::key(KeyKind::Enter));
  ASSERT_TRUE(a.context.prompt);
  EXPECT_EQ(a.context.prompt->text(), "http://127.0.0.1:4123");
  const TuiAction* sent = a.context.prompt->action().tui_action();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->kind, TuiActionKind::OpenProxy);
  // The offered URL is only text in the field. The payload stays empty, so Enter goes through the
  // URL step and its checks.
  EXPECT_FALSE(sent->get<payload::OptionalText>().text);
}

// The last URL is offered, not added to: a URL typed over it replaces it,
// Enter alone keeps it, and a move first makes it editable in place.
TEST_F(ProxyOpenTest, ANewUrlTypedOverTheLastOneReplacesIt) {
  struct Case {
    const char* name;
    std::vector<KeyInput> keys;
    std::string text;
  };
  // One key for each byte, which is right only for ASCII text such as these URLs.
  const auto typed = [](std::string_view text) {
    std::vector<KeyInput> keys;
    for (const char c : text) keys.push_back(KeyInput::ch(static_cast<char32_t>(c)));
    return keys;
  };
  // Backspace as the first key removes the whole offer, not its last character, so the "5" that
  // follows is all that remains.
  auto edited = std::vector<KeyInput>{KeyInput::key(KeyKind::Backspace)};
  for (const auto& key : typed("5")) edited.push_back(key);
  // Home moves to the start and keeps the offer, so "x" lands in front of the old URL.
  auto moved = std::vector<KeyInput>{KeyInput::key(KeyKind::Home)};
  for (const auto& key : typed("x")) moved.push_back(key);
  const std::vector<Case> cases = {
      {"typed over", typed("http://127.0.0.1:4999"), "http://127.0.0.1:4999"},
      {"nothing typed", {}, "http://127.0.0.1:4123"},
      {"backspace clears it", edited, "5"},
      {"a move edits it", moved, "xhttp://127.0.0.1:4123"},
  };
  // One App serves all rows. The keys change only the open prompt and Enter is never sent to it,
  // so the stored URL stays the same and each row starts from a fresh offer.
  App& a = make_with_proxy();
  a.context.screen = Screen::Settings;
  ASSERT_TRUE(store->update("last_proxy_url", "http://127.0.0.1:4123"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a.handle_action(Action(TuiActionKind::OpenAdvancedProxy), KeyInput::key(KeyKind::Enter));
    ASSERT_TRUE(a.context.prompt);
    for (const auto& key : c.keys) (void)handle_prompt(a.context.prompt, key);
    EXPECT_EQ(a.context.prompt->text(), c.text);
  }
}

TEST_F(ProxyOpenTest, AServerWithoutATokenOpensWithAnEmptyAnswer) {
  test::ServerProcess server({});
  // Must hold before the port is used to build the URL.
  ASSERT_TRUE(server.serving()) << server.err();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  App& a = make_with_proxy();
  step(a, std::nullopt, url);
  expect_token_prompt(a, url);
  // Only blanks, which count as no token once trimmed; the server was started without one and
  // accepts that.
  step(a, url, "   ");
  ASSERT_FALSE(a.context.alert_message) << *a.context.alert_message;
  EXPECT_EQ(a.context.screen, Screen::Notebook);
  ASSERT_NE(a.store.backend(), nullptr);
  EXPECT_TRUE(a.store.get_inner());
  EXPECT_EQ(a.indexer, nullptr) << "a server's notes are not on this disk";

  a.handle_action(Action(TuiActionKind::ReturnToEntry), KeyInput::ch(U'm'));
  EXPECT_EQ(a.store.backend(), nullptr);
  EXPECT_EQ(a.context.screen, Screen::Entry);
}

TEST_F(ProxyOpenTest, TheTokenIsTrimmedAndAWrongOneAsksAgain) {
  test::ServerProcess server({.options = {"--auth-token", "s3cret-token"}});
  ASSERT_TRUE(server.serving()) << server.err();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  App& a = make_with_proxy();

  for (const char* wrong : {"", "not-it"}) {
    SCOPED_TRACE(wrong);
    // Starts at the token step directly, since the URL travels in the action and not in the App's
    // state.
    step(a, url, wrong);
    ASSERT_TRUE(a.context.alert_message);
    EXPECT_FALSE(a.context.alert_message->empty());
    // The alert is shown on screen, so it must not give away the server's token.
    EXPECT_EQ(a.context.alert_message->find("s3cret"), std::string::npos);
    expect_token_prompt(a, url);
    EXPECT_EQ(a.store.backend(), nullptr);
    EXPECT_EQ(a.context.screen, Screen::Entry);
    // Cleared by hand so that the next round sees only its own alert and the check after the loop
    // starts from none.
    a.context.alert_message.reset();
  }

  // The blanks and the tab have to be trimmed before sending, or the token would not match the
  // server's.
  step(a, url, "  s3cret-token\t");
  ASSERT_FALSE(a.context.alert_message) << *a.context.alert_message;
  EXPECT_EQ(a.context.screen, Screen::Notebook);
  EXPECT_NE(a.store.backend(), nullptr);
}

// The URL step admits a server on the user's network; a token goes there
// only over https, which the client refuses before anything is sent.
TEST_F(ProxyOpenTest, ATokenOverPlainHttpToAnotherMachineIsTheOpenFailure) {
  App& a = make_with_proxy();
  const std::string url = "http://192.168.1.20:4000";
  step(a, std::nullopt, url);
  expect_token_prompt(a, url);
  // The test before this one sends a token over http to the loopback address and succeeds, so it
  // is the other machine together with plain http that is refused. No server is needed at this
  // address.
  step(a, url, "t0k");
  ASSERT_TRUE(a.context.alert_message);
  EXPECT_EQ(a.context.alert_message->rfind("security: refusing to send credentials over plain http", 0), 0U)
      << *a.context.alert_message;
  // The URL is kept after the failure and only the token is asked for again, in an empty field.
  expect_token_prompt(a, url);
  EXPECT_EQ(a.store.backend(), nullptr);
}

}  // namespace
}  // namespace mw::tui::testing
