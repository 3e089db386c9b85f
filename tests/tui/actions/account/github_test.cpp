// The GitHub account link against a loopback GitHub: the device code shown,
// the token polled for on the main loop's timer (the clock moved by hand,
// nothing waits), every kind of reply, the token in the keychain only, the
// settings a link and an unlink write, and the dialog as drawn.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/net/curl_http_client.hpp"
#include "tests/support/github_fake.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tui/views/dialog/github_auth.hpp"

namespace mw::tui::testing {
namespace {

using namespace std::chrono_literals;
using K = TuiActionKind;
using Reply = test::GitHubFake::Reply;

// Runs the GitHub device flow from the connect action to the stored link and back, over HTTP to a
// fake server on loopback. Connecting asks for a device code and opens the dialog; starting to
// poll queues a first poll, which pass() runs, and each pending reply sets the time of the next.
// Time moves only through clock.advance, and a due poll needs a pass() after it. A link is spread
// over the keychain (the token), the settings store and the App's context, so the tests check all
// three. Replies are scripted on the fake, whose counters keep growing within a test; loops
// therefore compare against a count taken beforehand.
constexpr const char* kClientId = "Iv1.0123456789abcdef";
constexpr const char* kToken = "gho_fake0token0for0tests";
// The grant type as it stands in the form body, with its colons percent-encoded as %3A.
constexpr const char* kGrant = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code";

class GitHubLinkTest : public AppFixture {
 protected:
  GitHubLinkTest() {
    // Set before remake so that the App is built with the fake's address. The client id, by
    // contrast, is looked up at each connect.
    env["MARBLEWICK_GITHUB_HOST"] = github.base_url();
    env["GITHUB_CLIENT_ID"] = kClientId;
    remake();
  }
  // The members declared here are destroyed before those of the base class. Without this reset the
  // App would outlive the fake server and the `opened` list that its open_url callback writes to.
  ~GitHubLinkTest() override { app.reset(); }

  // Builds a new App over the same settings store and keychain, which is how a restart is played:
  // what was stored survives, while the context starts afresh.
  void remake() {
    auto s = services();
    s.http = std::make_shared<net::CurlHttpClient>();
    s.open_url = [this](std::string_view url) -> Result<void> {
      opened.emplace_back(url);
      return {};
    };
    make({}, std::move(s));
  }

  // The cast is unchecked and holds as long as the fixture's keychain is a MemoryKeychain.
  test::MemoryKeychain& keychain() { return static_cast<test::MemoryKeychain&>(*secrets->keychain()); }
  void act(K kind) { (void)app->handle_action(Action(TuiAction(kind))); }
  // Tells a key never written (nullopt) from one that was emptied (""). A failed read also gives
  // nullopt, but fails the test first.
  std::optional<std::string> setting(std::string_view key) {
    auto value = store->get(key);
    EXPECT_TRUE(value) << key;
    return value ? *value : std::nullopt;
  }
  // "<closed>" keeps a missing dialog apart from an open one without an error, which gives "".
  std::string dialog_error() const {
    const auto& dialog = app->context.github_auth_dialog;
    return dialog ? dialog->error.value_or("") : "<closed>";
  }
  bool polling() const { return app->context.github_auth_dialog && app->context.github_auth_dialog->polling; }

  // The dialog opened on the fake's code and Enter pressed in it; the
  // first poll has run.
  void connect_and_poll() {
    act(K::GithubConnectDisconnect);
    ASSERT_TRUE(app->context.github_auth_dialog) << app->context.alert_message.value_or("");
    // This only queues the first poll; the pass() after it sends it.
    act(K::GithubStartPolling);
    pass();
  }
  // Whether the next poll waits `wait`: none sent before it ends, one at it.
  void expect_next_poll_after(std::chrono::milliseconds wait) {
    // Must be called right after a poll's reply, with the clock not moved since. For 5 s it checks
    // that nothing is sent at 4.999 s and that exactly one poll goes out at 5 s.
    const std::size_t before = github.poll_count();
    clock.advance(wait - 1ms);
    pass();
    EXPECT_EQ(github.poll_count(), before) << "polled early";
    clock.advance(1ms);
    pass();
    EXPECT_EQ(github.poll_count(), before + 1) << "not polled at the end of the wait";
  }
  // Every file of the settings store and log, as one text.
  std::string stored_files() const {
    std::string all;
    // Reads whatever files lie under the directory, so a secret written to a file added later is
    // caught as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config_dir())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    return all;
  }

  test::GitHubFake github;
  std::vector<std::string> opened;
};

TEST_F(GitHubLinkTest, ConnectShowsTheCodeFromTheDeviceCodeEndpointAndOpensNothing) {
  act(K::GithubConnectDisconnect);
  ASSERT_TRUE(app->context.github_auth_dialog) << app->context.alert_message.value_or("");
  const GitHubAuthDialog& dialog = *app->context.github_auth_dialog;
  EXPECT_EQ(dialog.user_code, "WDJB-MJHT");
  EXPECT_EQ(dialog.verification_uri, github.base_url() + "/login/device");
  EXPECT_EQ(dialog.expires_in, 900u);
  EXPECT_EQ(dialog.started_at, clock.monotonic_now());
  EXPECT_FALSE(dialog.polling);
  EXPECT_FALSE(dialog.error);
  EXPECT_FALSE(app->context.alert_message);
  ASSERT_TRUE(app->context.github_device_code);
  EXPECT_EQ(app->context.github_device_code->expose(), "device-code-1");
  // The address is shown for the user to open; the callback that would open it was not called.
  EXPECT_TRUE(opened.empty());
  const auto posts = github.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/login/device/code");
  EXPECT_EQ(posts[0].body, std::string("client_id=") + kClientId + "&scope=repo");
  EXPECT_EQ(posts[0].accept, "application/json");
  EXPECT_EQ(posts[0].content_type, "application/x-www-form-urlencoded");
  // Nothing is polled before Enter, however long the dialog stands.
  clock.advance(1h);
  pass();
  EXPECT_EQ(github.poll_count(), 0u);
}

// Polls go out at 0, 5 and 10 s: two pending replies, then the token, which the fake gives at the
// third poll unless told otherwise.
TEST_F(GitHubLinkTest, ApprovalAtTheThirdPollLinksTheAccount) {
  connect_and_poll();
  EXPECT_EQ(github.poll_count(), 1u);
  EXPECT_TRUE(polling());
  expect_next_poll_after(5s);
  EXPECT_TRUE(polling());
  expect_next_poll_after(5s);

  EXPECT_EQ(app->context.alert_message.value_or(""), "Connected to GitHub!");
  EXPECT_FALSE(app->context.github_auth_dialog);
  EXPECT_FALSE(app->context.github_device_code);
  EXPECT_EQ(app->context.github_status, LinkStatus::Done);
  EXPECT_EQ(app->context.github_branch.value_or(""), "main");
  EXPECT_EQ(keychain().value(keychain_service, "github_token").value_or("<none>"), kToken);
  // Each poll must repeat the same client id and device code; the request for the code itself is
  // skipped.
  for (const auto& post : github.posts()) {
    if (post.path != "/login/oauth/access_token") continue;
    EXPECT_EQ(post.body, std::string("client_id=") + kClientId + "&device_code=device-code-1&" + kGrant);
  }
  // The chain has ended.
  clock.advance(1h);
  pass();
  EXPECT_EQ(github.poll_count(), 3u);
  // The token is nowhere in the settings or the log.
  EXPECT_EQ(stored_files().find(kToken), std::string::npos);
  EXPECT_EQ(setting("github_token"), std::nullopt);
}

TEST_F(GitHubLinkTest, ALinkWritesThreeKeysAndTheNextConnectAsksToDisconnect) {
  github.set_approve_after(1);
  connect_and_poll();
  ASSERT_EQ(app->context.alert_message.value_or(""), "Connected to GitHub!");
  EXPECT_EQ(setting("github.sync.enabled"), "true");
  EXPECT_EQ(setting("github.setup_complete"), "true");
  EXPECT_EQ(setting("github.branch"), "main");
  // Linking leaves these unwritten, which reads as nullopt and not as the "" that unlinking
  // leaves.
  for (const char* untouched : {"github.repo.owner", "github.repo.name", "github.last_sync", "github.last_error"}) {
    EXPECT_EQ(setting(untouched), std::nullopt) << untouched;
  }
  act(K::GithubConnectDisconnect);
  ASSERT_TRUE(app->context.confirm);
  EXPECT_EQ(app->context.confirm->message,
            "Disconnect from GitHub? Your local files will remain, but sync will stop.");
  const TuiAction* confirmed = app->context.confirm->action.tui_action();
  ASSERT_NE(confirmed, nullptr);
  EXPECT_EQ(confirmed->kind, K::GithubDisconnectConfirmed);
  // One request for the code and one poll: asking to disconnect sent nothing.
  EXPECT_EQ(github.posts().size(), 2u);
}

// A restart after the link: the status row says connected, as the action
// (which asks to disconnect) does, with what the settings keep.
TEST_F(GitHubLinkTest, ARestartKeepsTheLinkOnTheStatusRowAsTheActionDoes) {
  github.set_approve_after(1);
  connect_and_poll();
  // Linking does not write the repository or the last sync, so they are stored by hand for the new
  // App to find.
  ASSERT_TRUE(store->update("github.repo.owner", "ada"));
  ASSERT_TRUE(store->update("github.repo.name", "notes"));
  ASSERT_TRUE(store->update("github.last_sync", "2026-01-01T00:00:00Z"));
  remake();
  EXPECT_EQ(app->context.github_status, LinkStatus::Done);
  // Joined from the owner and name keys.
  EXPECT_EQ(app->context.github_repository, "ada/notes");
  EXPECT_EQ(app->context.github_branch, "main");
  EXPECT_EQ(app->context.github_last_sync, "2026-01-01T00:00:00Z");
  act(K::GithubConnectDisconnect);
  EXPECT_TRUE(app->context.confirm);

  act(K::GithubDisconnectConfirmed);
  remake();
  EXPECT_EQ(app->context.github_status, LinkStatus::Idle);
  // Unlinking leaves the owner and name as empty strings, so the new App must read those as no
  // repository and not join them into "/".
  EXPECT_FALSE(app->context.github_repository);
}

TEST_F(GitHubLinkTest, DisconnectClearsSevenKeysAndTheToken) {
  github.set_approve_after(1);
  connect_and_poll();
  ASSERT_TRUE(store->update("github.repo.owner", "ada"));
  ASSERT_TRUE(store->update("github.repo.name", "notes"));
  ASSERT_TRUE(store->update("github.last_sync", "2026-01-01T00:00:00Z"));
  ASSERT_TRUE(store->update("github.last_error", "push refused"));
  // The running App did not pick these up from the store, so they are set here to give the checks
  // below something to clear.
  app->context.github_repository = "ada/notes";
  app->context.github_last_sync = "2026-01-01T00:00:00Z";

  act(K::GithubDisconnectConfirmed);
  EXPECT_EQ(app->context.alert_message.value_or(""), "Disconnected from GitHub");
  EXPECT_EQ(setting("github.sync.enabled"), "false");
  EXPECT_EQ(setting("github.setup_complete"), "false");
  // Five keys are emptied and two set to "false", which makes the seven.
  for (const char* emptied :
       {"github.repo.owner", "github.repo.name", "github.branch", "github.last_sync", "github.last_error"}) {
    EXPECT_EQ(setting(emptied), "") << emptied;
  }
  EXPECT_EQ(keychain().value(keychain_service, "github_token"), std::nullopt);
  EXPECT_EQ(app->context.github_status, LinkStatus::Idle);
  EXPECT_FALSE(app->context.github_repository);
  EXPECT_FALSE(app->context.github_branch);
  EXPECT_FALSE(app->context.github_last_sync);
  // Unlinked: the next connect starts a new flow.
  act(K::GithubConnectDisconnect);
  EXPECT_TRUE(app->context.github_auth_dialog);
}

TEST_F(GitHubLinkTest, ATokenThatCannotBeDeletedIsLoggedAndTheUnlinkGoesOn) {
  // The setting alone makes the App count as linked; no token is needed to reach the unlink.
  ASSERT_TRUE(store->update("github.sync.enabled", "true"));
  keychain().fail_removal_of.insert("github_token");
  act(K::GithubDisconnectConfirmed);
  EXPECT_EQ(app->context.alert_message.value_or(""), "Disconnected from GitHub");
  EXPECT_EQ(setting("github.sync.enabled"), "false");
  // The failure goes to the log while the alert still reports the disconnection, so this line is
  // its trace.
  EXPECT_NE(stored_files().find("Failed to delete GitHub token from keychain: failed to delete secret: removal refused"),
            std::string::npos);
}

TEST_F(GitHubLinkTest, OnlyExactlyTrueCountsAsLinked) {
  for (const char* value : {"True", "TRUE", "yes", "1", "", "false"}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(store->update("github.sync.enabled", value));
    // Without this, the dialog left by the previous value could satisfy the check below.
    app->context.github_auth_dialog.reset();
    const std::size_t before = github.posts().size();
    act(K::GithubConnectDisconnect);
    EXPECT_FALSE(app->context.confirm);
    EXPECT_TRUE(app->context.github_auth_dialog);
    // The one new request is the device code's, which shows that a flow started instead of the
    // question whether to disconnect.
    EXPECT_EQ(github.posts().size(), before + 1);
  }
}

TEST_F(GitHubLinkTest, EveryReplyOfThePollHasItsOutcome) {
  struct Case {
    std::string_view name;
    Reply reply;
    std::optional<std::string> error;  // none: linked
  };
  const std::string invalid = "Error: authentication failed: invalid GitHub response: ";
  // A token wins over an error beside it. Expired and denied have messages of their own; an
  // unknown code is shown with its description, or with "unknown error" when it has none.
  const std::vector<Case> cases{
      {"token beside an error", Reply::token_with_error(kToken), std::nullopt},
      {"neither", Reply::empty(), invalid + "missing access_token and error"},
      {"unknown code", Reply::unknown("incorrect_client_credentials"),
       invalid + "incorrect_client_credentials: unknown error"},
      {"unknown code with description", Reply::unknown("unsupported_grant_type", "The grant type is wrong."),
       invalid + "unsupported_grant_type: The grant type is wrong."},
      {"expired", Reply::expired(), "Authorization expired. Please try again."},
      {"denied", Reply::denied(), "Access denied. Please try again."},
      {"refused", Reply::refused(503, "down for maintenance"),
       "Error: authentication failed: token polling failed: HTTP 503 Service Unavailable: down for maintenance"},
      {"not JSON", Reply::refused(200, "<html>"), invalid + "invalid JSON at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one App and the first one links it, so the alert, the status, the setting
    // and the token are all put back before each.
    app->context.alert_message.reset();
    app->context.github_status = LinkStatus::Idle;
    // Unlinked again, so connect starts a flow.
    ASSERT_TRUE(store->update("github.sync.enabled", "false"));
    (void)keychain().remove(keychain_service, "github_token");
    github.script_polls({c.reply});
    const std::size_t polls = github.poll_count();
    connect_and_poll();
    EXPECT_EQ(github.poll_count(), polls + 1);
    if (!c.error) {
      EXPECT_EQ(app->context.alert_message.value_or(""), "Connected to GitHub!");
      EXPECT_EQ(keychain().value(keychain_service, "github_token").value_or(""), kToken);
      continue;
    }
    EXPECT_EQ(dialog_error(), *c.error);
    EXPECT_FALSE(polling());
    EXPECT_FALSE(app->context.alert_message);
    // The device code stays for a retry; nothing more is polled meanwhile.
    EXPECT_TRUE(app->context.github_device_code);
    // An hour is far past any wait between polls, so a chain still running would show up in the
    // count.
    clock.advance(1h);
    pass();
    EXPECT_EQ(github.poll_count(), polls + 1);
    EXPECT_EQ(dialog_error(), *c.error) << "the error line went away";
  }
}

TEST_F(GitHubLinkTest, PendingWaitsFiveSecondsAndSlowDownTen) {
  // With 0 the fake goes on answering pending once the script is used up, so the chain is still
  // alive at the end.
  github.set_approve_after(0);
  // Four scripted replies give waits of 10, 5, 10 and 10 s, and the unscripted pending after them
  // gives 5. Two slow-downs in a row both wait 10 s: the extra time does not add up.
  github.script_polls({Reply::slow_down(), Reply::pending(), Reply::slow_down(), Reply::slow_down()});
  connect_and_poll();
  // Each wait follows the reply just read, never the announced interval.
  expect_next_poll_after(10s);
  expect_next_poll_after(5s);
  expect_next_poll_after(10s);
  expect_next_poll_after(10s);
  expect_next_poll_after(5s);
  EXPECT_TRUE(polling());
}

TEST_F(GitHubLinkTest, EnterAfterAFailureRetriesWithTheSameCode) {
  github.script_polls({Reply::denied()});
  // The scripted denial counts as the first poll, so the retry is the second and is approved.
  github.set_approve_after(2);
  connect_and_poll();
  ASSERT_EQ(dialog_error(), "Access denied. Please try again.");
  act(K::GithubStartPolling);
  EXPECT_TRUE(polling());
  // The old error goes as soon as polling restarts, before any reply has come.
  EXPECT_EQ(dialog_error(), "");
  pass();
  EXPECT_EQ(app->context.alert_message.value_or(""), "Connected to GitHub!");
  // The retry used the code already held and did not ask for another.
  EXPECT_EQ(github.device_codes().size(), 1u);
}

TEST_F(GitHubLinkTest, AClosedDialogSendsNoMorePolls) {
  struct Case {
    std::string_view name;
    bool after_first_poll;
    bool by_escape;  // else closed by something else
  };
  // The first case closes the dialog while the first poll is queued but not sent, so no poll at
  // all may go out; the others close it after one.
  for (const Case c : {Case{"Esc before the queued poll", false, true}, Case{"Esc during the wait", true, true},
                       Case{"closed otherwise during the wait", true, false}}) {
    SCOPED_TRACE(c.name);
    const std::size_t polls = github.poll_count();
    act(K::GithubConnectDisconnect);
    act(K::GithubStartPolling);
    if (c.after_first_poll) {
      pass();
      ASSERT_EQ(github.poll_count(), polls + 1);
    }
    if (c.by_escape) {
      // As the dialog's keys route it.
      const Action esc = app->context.consume(KeyInput::key(KeyKind::Esc));
      (void)app->handle_action(esc);
      // Esc drops the device code at once. Closed the other way, it is checked only after the
      // passes below.
      EXPECT_FALSE(app->context.github_device_code);
    } else {
      app->context.github_auth_dialog.reset();
    }
    EXPECT_FALSE(app->context.github_auth_dialog);
    // Three steps of 10 s reach the end of even the longest wait, so a poll still scheduled would
    // be sent here.
    for (int i = 0; i < 3; ++i) {
      clock.advance(10s);
      pass();
    }
    EXPECT_EQ(github.poll_count(), polls + (c.after_first_poll ? 1 : 0));
    EXPECT_FALSE(app->context.github_device_code);
    EXPECT_FALSE(app->context.alert_message);
  }
}

TEST_F(GitHubLinkTest, TheDeviceCodeReplyIsDecodedOrAlerted) {
  struct Case {
    std::string_view name;
    Reply reply;
    std::optional<std::string> alert_start;  // none: the dialog opens
  };
  const std::string failed = "GitHub auth failed: authentication failed: ";
  // The interval may be missing, but `expires_in` may not: without it the reply is refused and no
  // dialog opens.
  const std::vector<Case> cases{
      {"without interval",
       Reply::refused(200, R"({"device_code":"d","user_code":"ABCD-EFGH","verification_uri":"https://github.com/login/device","expires_in":600})"),
       std::nullopt},
      {"without expires_in",
       Reply::refused(200, R"({"device_code":"d","user_code":"ABCD-EFGH","verification_uri":"https://github.com/login/device"})"),
       failed + "invalid GitHub response: "},
      {"refused", Reply::refused(404, "Not Found"),
       failed + "failed to start device flow: HTTP 404 Not Found: Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that neither an alert nor a dialog from the previous case can pass for this
    // one's.
    app->context.alert_message.reset();
    app->context.github_auth_dialog.reset();
    app->context.github_device_code.reset();
    github.set_device_reply(c.reply);
    act(K::GithubConnectDisconnect);
    if (!c.alert_start) {
      ASSERT_TRUE(app->context.github_auth_dialog) << app->context.alert_message.value_or("");
      EXPECT_EQ(app->context.github_auth_dialog->expires_in, 600u);
      EXPECT_FALSE(app->context.alert_message);
      continue;
    }
    // Just the start is compared, since the decoding error leaves its detail after the prefix.
    EXPECT_TRUE(app->context.alert_message.value_or("").starts_with(*c.alert_start))
        << app->context.alert_message.value_or("<none>");
    EXPECT_FALSE(app->context.github_auth_dialog);
    EXPECT_FALSE(app->context.github_device_code);
  }
}

TEST_F(GitHubLinkTest, AnUnreachableGitHubIsAlerted) {
  // An address where no server is expected to listen. The App has to be rebuilt to take it, and
  // the system's own reason for the failure is left out of the comparison.
  env["MARBLEWICK_GITHUB_HOST"] = "http://127.0.0.1:1";
  remake();
  act(K::GithubConnectDisconnect);
  EXPECT_TRUE(app->context.alert_message.value_or("").starts_with(
      "GitHub auth failed: authentication failed: failed to start device flow: "))
      << app->context.alert_message.value_or("<none>");
}

TEST_F(GitHubLinkTest, TheClientIdComesFromTheEnvironmentThenTheSettings) {
  struct Case {
    std::string_view name;
    std::optional<std::string> variable;
    std::optional<std::string> setting;
    std::optional<std::string> sent;  // none: refused before sending
  };
  // The variable wins whenever it is set, even when empty: "" is sent as `client_id=` although the
  // setting holds an id.
  const std::vector<Case> cases{
      {"variable", "Iv1.fromtheenvironment", "Iv1.fromthesettings0", "Iv1.fromtheenvironment"},
      {"empty variable used as it is", "", "Iv1.fromthesettings0", ""},
      {"setting", std::nullopt, "Iv1.fromthesettings0", "Iv1.fromthesettings0"},
      {"neither, in a build without one", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.variable) {
      env["GITHUB_CLIENT_ID"] = *c.variable;
    } else {
      env.erase("GITHUB_CLIENT_ID");
    }
    // A case without a setting stores "", which counts as none: with no variable either, the
    // connect is refused before any request.
    ASSERT_TRUE(store->update("github.client_id", c.setting.value_or("")));
    app->context.alert_message.reset();
    const std::size_t before = github.posts().size();
    act(K::GithubConnectDisconnect);
    if (!c.sent) {
      EXPECT_EQ(github.posts().size(), before);
      EXPECT_EQ(app->context.alert_message.value_or(""),
                "GitHub auth failed: authentication failed: failed to start device flow: no OAuth client id "
                "configured; set GITHUB_CLIENT_ID");
      continue;
    }
    ASSERT_EQ(github.posts().size(), before + 1);
    EXPECT_EQ(github.posts().back().body, "client_id=" + *c.sent + "&scope=repo");
  }
}

TEST_F(GitHubLinkTest, AKeychainFailureKeepsTheLinkUnrecorded) {
  // The first write to the keychain is refused, and that write is the token's.
  keychain().fail_write_number = 1;
  connect_and_poll();
  // Set after the first poll, so that the approval arrives through the timer at 5 s.
  github.set_approve_after(1);
  // The first poll was pending (approval at the third); the next succeeds.
  clock.advance(5s);
  pass();
  EXPECT_EQ(app->context.alert_message.value_or(""), "Failed to store token: failed to store secret: write refused");
  EXPECT_FALSE(app->context.github_auth_dialog);
  EXPECT_FALSE(app->context.github_device_code);
  EXPECT_EQ(app->context.github_status, LinkStatus::Idle);
  // The token has to be stored before the link is recorded; otherwise the settings would claim a
  // link that has no token.
  for (const char* key : {"github.sync.enabled", "github.setup_complete", "github.branch"}) {
    EXPECT_EQ(setting(key), std::nullopt) << key;
  }
  EXPECT_EQ(stored_files().find(kToken), std::string::npos);
}

TEST_F(GitHubLinkTest, TheDevicePageIsShownNeutralisedAndNeverOpened) {
  // The code holds an escape byte, the address a right-to-left override and a bell; each becomes
  // one U+FFFD while the printable text around it stays. The address literal is split after \xae
  // because a hex escape takes in every hex digit that follows, and "ec" would join it.
  github.set_device_reply(Reply::refused(
      200, nlohmann::json{{"device_code", "d"},
                          {"user_code", "AB\x1b[2JCD"},
                          {"verification_uri", "https://github.com/\xe2\x80\xae" "ecived/nigol\x07"},
                          {"expires_in", 900}}
               .dump()));
  act(K::GithubConnectDisconnect);
  ASSERT_TRUE(app->context.github_auth_dialog);
  EXPECT_EQ(app->context.github_auth_dialog->user_code, "AB\uFFFD[2JCD");
  EXPECT_EQ(app->context.github_auth_dialog->verification_uri, "https://github.com/\uFFFDecived/nigol\uFFFD");
  // Polling is started too, since that step must not open the page either.
  act(K::GithubStartPolling);
  pass();
  EXPECT_TRUE(opened.empty());
}

// The dialog as the flow leaves it: the code shown, then a failed poll's
// error in full under the countdown.
TEST_F(GitHubLinkTest, DialogSnapshots) {
  github.set_device_reply(Reply::refused(
      200, R"({"device_code":"d","user_code":"WDJB-MJHT","verification_uri":"https://github.com/login/device","expires_in":900})"));
  // A reply with neither token nor error ends the polling with a long message, which the last
  // snapshot shows in full.
  github.script_polls({Reply::empty()});
  act(K::GithubConnectDisconnect);
  ASSERT_TRUE(app->context.github_auth_dialog);
  const auto draw_dialog = [&](std::string_view name) {
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    // Drawn at the hand-moved time, so the countdown is the same on every run: 61 s into 900
    // leaves 839.
    views::dialog::github_auth::draw(frame, *app->context.github_auth_dialog, clock.monotonic_now());
    expect_golden(frame, name);
  };
  clock.advance(61s);
  draw_dialog("github_flow_code_shown");
  act(K::GithubStartPolling);
  // Drawn before pass(), while the first poll is still queued; the pass after it brings the
  // failure.
  draw_dialog("github_flow_polling");
  pass();
  ASSERT_FALSE(polling());
  draw_dialog("github_flow_error_shown");
}

}  // namespace
}  // namespace mw::tui::testing
