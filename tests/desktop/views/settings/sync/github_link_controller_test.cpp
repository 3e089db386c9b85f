// The Sync pane's GitHub link over the application state and the real core
// in a temporary home, against the loopback GitHub: the waits between polls
// on a hand-moved clock, slow-downs, the refusals, a granted request whose
// token lands in the home's 0600 keychain file, the repository sheet, the
// verification page opened only when it is https, Cancel and the
// controller's end stopping the flow, the copied code, and the disconnect.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/security/secret_string.hpp"
#include "desktop/views/settings/sync/github_link_controller.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/files.hpp"
#include "tests/support/github_fake.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::views::settings {
namespace github_link_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reply = test::GitHubFake::Reply;
using test::wait;

// The token the GitHub fake hands out with a grant; the tests look for this text in the keychain
// file, the log and the error messages.
constexpr const char* kToken = "gho_fake0token0for0tests";
constexpr const char* kPage = "https://github.com/login/device";

// Runs the event loop while waiting, since the loopback requests take real time even though the
// poll timers are moved by hand.
bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 15000); }

// Only the interval and the page vary between tests. The default page is https, so a flow started
// with it opens the browser.
std::string device_reply(std::uint64_t interval, const std::string& page = kPage) {
  return nlohmann::json{{"device_code", "device-code-1"},
                        {"user_code", "WDJB-MJHT"},
                        {"verification_uri", page},
                        {"expires_in", 900},
                        {"interval", interval}}
      .dump();
}

// Two kinds of time meet here: the waits between polls pass only when a test advances timers_,
// while requests to the fake take real time. A test therefore advances the timers first and then
// waits for the fake's count or the controller's state.
class GitHubLinkTest : public test::StateOptionsHome {
 protected:
  void SetUp() override {
    // Zero means no poll is granted, so requests stay pending until a test sets another count or
    // scripts the replies.
    github_.set_approve_after(0);
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
    link_ = make_link();
  }
  void TearDown() override {
    // The controller is built on a reference to the state, so it has to go first.
    link_.reset();
    state_.reset();
  }

  // Controllers made here share one set of timers and one opener. Counts and opened pages are
  // therefore common to them, and a test keeps one flow running at a time.
  std::unique_ptr<GitHubLinkController> make_link() {
    return std::make_unique<GitHubLinkController>(GitHubLinkParts{*state_, opener_, timers_});
  }

  // A flow started to its code.
  void start(GitHubLinkController& link) {
    wait(link.start_device_flow());
    ASSERT_TRUE(link.has_user_code()) << link.auth_error().toStdString();
    ASSERT_EQ(link.flow_state(), "waiting");
  }

  // One wait less a millisecond goes by without a poll, then the last
  // millisecond brings one, and its answer is taken.
  void expect_next_poll_after(GitHubLinkController& link, std::chrono::seconds wait_for) {
    // Counted from the present value, so the helper can be called repeatedly within one flow.
    const std::size_t before = github_.poll_count();
    timers_.advance(wait_for - 1ms);
    // Gives a poll sent too early the time to reach the fake; checking at once could miss it.
    QTest::qWait(30);
    ASSERT_EQ(github_.poll_count(), before) << "a poll went out before " << wait_for.count() << " s";
    timers_.advance(1ms);
    ASSERT_TRUE(settles([&] { return github_.poll_count() == before + 1; }));
    // The next wait must be armed before a caller advances the clock again, or the time would pass
    // with no timer to see it. A flow that has ended arms none, hence the second condition.
    ASSERT_TRUE(settles([&] { return timers_.active_count() == 1 || !link.is_polling(); }));
  }

  // Polls until the sheet opens on a granted request.
  void authorise(GitHubLinkController& link) {
    // The fake counts polls over its whole life, so the grant is set relative to that count: after
    // 3 polls the 4th is granted.
    github_.set_approve_after(github_.poll_count() + 1);
    start(link);
    timers_.advance(link.poll_wait());
    // An error ends the wait too, so a failed flow is reported at once with its text instead of
    // running into the timeout.
    ASSERT_TRUE(settles([&] { return link.show_config_sheet() || link.has_auth_error(); }));
    ASSERT_TRUE(link.show_config_sheet()) << link.auth_error().toStdString();
  }

  [[nodiscard]] fs::path secrets_file() const { return config_dir() / "auth-secrets.json"; }
  [[nodiscard]] bool token_stored() const {
    // A missing file means no token, and so does the folder that break_keychain() puts in its
    // place.
    if (!fs::is_regular_file(secrets_file())) return false;
    return nlohmann::json::parse(test::read_file(secrets_file())).contains("github_token");
  }
  // The keychain file made unusable: a folder where it belongs.
  void break_keychain() const {
    // The inner folder keeps the outer one from being empty, so a file cannot be renamed over it
    // and a plain remove fails.
    fs::remove(secrets_file());
    fs::create_directories(secrets_file() / "in-the-way");
  }

  test::GitHubFake github_;
  // Needs the fake's address, so it is declared after github_. Both variables come before state_,
  // so they are already set when the state is built.
  test::ScopedEnv host_env_{"MARBLEWICK_GITHUB_HOST", github_.base_url()};
  test::ScopedEnv client_id_env_{"GITHUB_CLIENT_ID", "Iv1.0123456789abcdef"};
  std::unique_ptr<state::AppState> state_ = std::make_unique<state::AppState>(test_options());
  test::ManualClock view_clock_;
  test::ManualViewTimers timers_{view_clock_};
  test::FakeUrlOpener opener_;
  std::unique_ptr<GitHubLinkController> link_;
};

// Intervals below five seconds are raised to five, longer ones are kept: 1 gives 5 s, 8 gives 8 s.
TEST_F(GitHubLinkTest, PollsGoOutOneWaitApartAtLeastFiveSecondsAndNeverSooner) {
  const struct {
    std::uint64_t interval;
    std::chrono::seconds wait;
  } cases[] = {{0, 5s}, {1, 5s}, {5, 5s}, {8, 8s}};
  for (const auto& c : cases) {
    SCOPED_TRACE("interval " + std::to_string(c.interval));
    github_.set_device_reply({200, device_reply(c.interval)});
    auto link = make_link();
    // The opener is shared by the cases, so a page opened in the previous round would spoil the
    // comparison below.
    opener_.opened.clear();
    start(*link);
    EXPECT_EQ(link->user_code(), "WDJB-MJHT");
    EXPECT_EQ(opener_.opened, std::vector<std::string>{kPage});
    // Several polls in a row show that a pending answer leaves the wait unchanged.
    for (int poll = 0; poll < 3; ++poll) {
      expect_next_poll_after(*link, c.wait);
      EXPECT_EQ(link->flow_state(), "waiting");
    }
    link->cancelFlow();
  }
}

TEST_F(GitHubLinkTest, EachSlowDownAddsFiveSecondsToTheWaitFromThenOn) {
  github_.set_device_reply({200, device_reply(5)});
  // The four replies take the wait from 5 s to 10 s, leave it there, raise it to 15 s and leave it
  // again. The fifth poll is past the script and gets the fake's ordinary pending answer.
  github_.script_polls({Reply::slow_down(), Reply::pending(), Reply::slow_down(), Reply::pending()});
  start(*link_);
  expect_next_poll_after(*link_, 5s);   // slow down
  expect_next_poll_after(*link_, 10s);  // pending
  expect_next_poll_after(*link_, 10s);  // slow down
  expect_next_poll_after(*link_, 15s);  // pending
  expect_next_poll_after(*link_, 15s);
  EXPECT_TRUE(link_->is_polling());
  EXPECT_FALSE(link_->has_auth_error());
}

TEST_F(GitHubLinkTest, ARefusalOrAFailedRequestEndsTheFlowWithItsTextAndTryAgainStartsAfresh) {
  const struct {
    Reply reply;
    std::string text;
  } cases[] = {
      {Reply::expired(), "Authorization expired. Please try again."},
      {Reply::denied(), "Access was denied."},
      {Reply::unknown("bad_verification_code", "The code is wrong."), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    auto link = make_link();
    // One scripted reply is enough: the refusal ends the first flow, and the second is followed
    // just as far as its code.
    github_.script_polls({c.reply});
    start(*link);
    expect_next_poll_after(*link, 5s);
    EXPECT_EQ(link->flow_state(), "failed");
    EXPECT_FALSE(link->is_polling());
    EXPECT_FALSE(link->has_user_code());
    if (c.text.empty()) {
      // A sentence for the user, not GitHub's own words.
      EXPECT_FALSE(link->auth_error().isEmpty());
      EXPECT_FALSE(link->auth_error().contains(QStringLiteral("bad_verification_code")));
    } else {
      EXPECT_EQ(link->auth_error().toStdString(), c.text);
    }
    const std::size_t polls = github_.poll_count();
    // Long enough for twelve polls at five seconds, had a timer been left behind.
    timers_.advance(60s);
    QTest::qWait(30);
    EXPECT_EQ(github_.poll_count(), polls) << "polling went on after the end";

    // Each state the flow passes through, recorded as it changes: a request
    // answered before it is awaited reaches "waiting" within tryAgain.
    QStringList states;
    // Connected before tryAgain(), because a state passed through inside that call could not be
    // seen afterwards. Repeated signals for the same state are recorded once.
    QObject::connect(link.get(), &GitHubLinkController::flowChanged,
                     [&] { if (states.isEmpty() || states.back() != link->flow_state()) states << link->flow_state(); });
    link->tryAgain();
    EXPECT_FALSE(link->has_auth_error());
    ASSERT_TRUE(settles([&] { return link->has_user_code(); }));
    // Compares just the end of the record, so states reported before the new start do not matter.
    EXPECT_TRUE(states.join(' ').endsWith(QStringLiteral("starting waiting"))) << states.join(' ').toStdString();
    EXPECT_EQ(link->flow_state(), "waiting");
    link->cancelFlow();
  }
}

TEST_F(GitHubLinkTest, AGrantedRequestStoresTheTokenPrivatelyAndTheSavedRepositoryReadsConnected) {
  // Capturing starts before the flow, so the search for the token below covers the grant and the
  // saving of the repository.
  test::LogCapture log;
  authorise(*link_);
  EXPECT_FALSE(link_->is_polling());
  EXPECT_EQ(link_->flow_state(), "authorised") << "the code stays under the sheet";
  // The grant alone does not change the shown status. A refresh at this point, with a token but no
  // repository, would read "connecting".
  EXPECT_EQ(link_->status(), "disconnected");

  const auto secrets = nlohmann::json::parse(test::read_file(secrets_file()));
  EXPECT_EQ(secrets.at("github_token"), kToken);
  // Masked to the permission bits, which must be exactly read and write for the owner (0600).
  EXPECT_EQ(fs::status(secrets_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(link_->branch(), "main");
  EXPECT_FALSE(link_->can_save_config());
  link_->set_repo_owner(QStringLiteral("octocat"));
  EXPECT_FALSE(link_->can_save_config()) << "no repository name yet";
  link_->set_repo_name(QStringLiteral("notes"));
  link_->set_branch(QString());
  EXPECT_TRUE(link_->can_save_config());
  wait(link_->save_config());

  EXPECT_FALSE(link_->show_config_sheet());
  EXPECT_FALSE(link_->has_auth_error());
  EXPECT_FALSE(link_->has_user_code());
  EXPECT_EQ(link_->status(), "connected");
  EXPECT_EQ(link_->repository(), "octocat/notes");
  EXPECT_EQ(link_->connected_branch(), "main") << "an empty branch is main";
  EXPECT_EQ(log.text().find(kToken), std::string::npos) << "the token reached the log";

  // A new controller reads the same link from the core.
  auto again = make_link();
  // The link is read back from the core, which shows that it was stored and not just kept in the
  // first controller.
  wait(again->refresh_status());
  EXPECT_EQ(again->repository(), "octocat/notes");
}

TEST_F(GitHubLinkTest, ARejectedRepositoryKeepsTheSheetAndItsTextShowsAfterCancel) {
  authorise(*link_);
  link_->set_repo_owner(QStringLiteral("   "));
  link_->set_repo_name(QStringLiteral("notes"));
  // The button looks only for empty fields; the rule that a name of spaces is no name is applied
  // when saving.
  ASSERT_TRUE(link_->can_save_config()) << "spaces count as typed";
  wait(link_->save_config());
  EXPECT_TRUE(link_->show_config_sheet());
  EXPECT_EQ(link_->auth_error(), "Invalid owner: Repository owner cannot be empty");
  EXPECT_EQ(link_->flow_state(), "authorised");

  link_->set_repo_owner(QStringLiteral("bad owner!"));
  wait(link_->save_config());
  EXPECT_EQ(link_->auth_error(), "Invalid owner: Invalid GitHub username format");

  // Closing the sheet with an error pending moves the flow from "authorised" to "failed", so the
  // reason stays visible.
  link_->dismissConfig();
  EXPECT_FALSE(link_->show_config_sheet());
  EXPECT_EQ(link_->flow_state(), "failed");
  EXPECT_EQ(link_->auth_error(), "Invalid owner: Invalid GitHub username format");
  EXPECT_EQ(link_->repo_owner(), "bad owner!") << "the fields keep what was typed";
}

TEST_F(GitHubLinkTest, OnlyAnHttpsVerificationAddressIsOpenedYetTheFlowRunsForAnyOther) {
  for (const std::string page :
       {"http://github.com/login/device", "javascript:alert(1)", "https://", "not an address", ""}) {
    SCOPED_TRACE(page);
    github_.set_device_reply({200, device_reply(5, page)});
    auto link = make_link();
    start(*link);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(opener_.opened.empty()) << opener_.opened.front();
    expect_next_poll_after(*link, 5s);
    EXPECT_EQ(link->flow_state(), "waiting");
    link->cancelFlow();
  }
}

TEST_F(GitHubLinkTest, CancelStopsPollingAndAnAnswerInFlightIsDropped) {
  start(*link_);
  expect_next_poll_after(*link_, 5s);
  // Two seconds into a five-second wait, so the cancel meets an armed timer and no request under
  // way.
  timers_.advance(2s);
  link_->cancelFlow();
  EXPECT_EQ(link_->flow_state(), "idle");
  EXPECT_FALSE(link_->has_auth_error());
  timers_.advance(60s);
  QTest::qWait(30);
  EXPECT_EQ(github_.poll_count(), 1U);

  // Cancelled while the request that would be granted is out.
  github_.set_approve_after(2);
  start(*link_);
  timers_.advance(5s);
  // Called without a turn of the event loop after the timer fired, so the answer cannot have been
  // taken yet.
  link_->cancelFlow();
  ASSERT_TRUE(settles([&] { return github_.poll_count() == 2; }));
  // Time for the grant to come back and, if it were not dropped, to open the sheet and store the
  // token.
  QTest::qWait(100);
  EXPECT_FALSE(link_->show_config_sheet());
  EXPECT_EQ(link_->flow_state(), "idle");
  EXPECT_FALSE(token_stored());
}

TEST_F(GitHubLinkTest, TheControllersEndStopsTheFlowAndItsTimers) {
  github_.set_approve_after(1);
  start(*link_);
  link_->copyUserCode();
  timers_.advance(5s);
  // Destroyed with a poll in flight. The request still reaches the fake, as the count below shows,
  // but its answer has no flow to continue.
  link_.reset();
  EXPECT_EQ(timers_.active_count(), 0U);
  ASSERT_TRUE(settles([&] { return github_.poll_count() == 1; }));
  QTest::qWait(100);
  timers_.advance(60s);
  QTest::qWait(30);
  EXPECT_EQ(github_.poll_count(), 1U);
  EXPECT_FALSE(token_stored()) << "a granted answer after the end is dropped";
}

TEST_F(GitHubLinkTest, ATokenThatCannotBeStoredEndsTheFlowWithWhy) {
  // Broken before the flow starts: polling works as usual, and the trouble appears when the
  // granted token is to be written.
  break_keychain();
  github_.set_approve_after(1);
  start(*link_);
  timers_.advance(5s);
  ASSERT_TRUE(settles([&] { return !link_->is_polling(); }));
  EXPECT_FALSE(link_->show_config_sheet());
  EXPECT_EQ(link_->flow_state(), "failed");
  EXPECT_TRUE(link_->auth_error().startsWith(QStringLiteral("Failed to store token: "))) << link_->auth_error().toStdString();
  // The text shown to the user must not carry the token that could not be stored.
  EXPECT_FALSE(link_->auth_error().contains(QString::fromUtf8(kToken)));
}

TEST_F(GitHubLinkTest, CopyPutsTheCodeOnTheClipboardAndCopiedLastsTwoSecondsFromThePress) {
  start(*link_);
  link_->copyUserCode();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "WDJB-MJHT");
  EXPECT_TRUE(link_->just_copied());
  timers_.advance(1500ms);
  link_->copyUserCode();
  // 1500 ms and 499 ms make 1999 ms since the first press; the next millisecond completes the two
  // seconds. If the second press restarted the time, the mark would last until 3500 ms.
  timers_.advance(499ms);
  EXPECT_TRUE(link_->just_copied());
  timers_.advance(1ms);
  EXPECT_FALSE(link_->just_copied()) << "two seconds after the first press";
  timers_.advance(2s);
  EXPECT_FALSE(link_->just_copied());
}

TEST_F(GitHubLinkTest, TheStatusFollowsTheCoreAndADisconnectThatFailsIsShown) {
  wait(link_->refresh_status());
  EXPECT_EQ(link_->status(), "disconnected");

  // Stored through the core, without a flow, so the status can be checked with a token and no
  // repository yet.
  ASSERT_TRUE(wait(state_->core().github_store_token_in_worker(SecretString(std::string(kToken)))));
  wait(link_->refresh_status());
  EXPECT_EQ(link_->status(), "connecting");

  ASSERT_TRUE(wait(state_->set_github_repo_config("octocat", "notes", "trunk")));
  wait(link_->refresh_status());
  EXPECT_EQ(link_->status(), "connected");
  EXPECT_EQ(link_->repository(), "octocat/notes");
  EXPECT_EQ(link_->connected_branch(), "trunk");
  EXPECT_FALSE(link_->has_last_sync());
  ASSERT_TRUE(wait(state_->core().github_update_last_sync()));
  wait(link_->refresh_status());
  EXPECT_TRUE(link_->has_last_sync());

  // Kept because break_keychain() deletes the file, and the later disconnect needs the same token
  // back.
  const std::string kept = test::read_file(secrets_file());
  break_keychain();
  link_->requestDisconnect();
  EXPECT_TRUE(link_->show_disconnect_alert());
  wait(link_->disconnect());
  EXPECT_FALSE(link_->show_disconnect_alert());
  EXPECT_EQ(link_->status(), "connected") << "the rows stay";
  EXPECT_TRUE(link_->disconnect_error().startsWith(QStringLiteral("Failed to disconnect GitHub: ")))
      << link_->disconnect_error().toStdString();

  // The folder has contents, so remove_all is needed before the file can be written in its place.
  fs::remove_all(secrets_file());
  test::write_file(secrets_file(), kept);
  fs::permissions(secrets_file(), fs::perms::owner_read | fs::perms::owner_write);
  wait(link_->disconnect());
  EXPECT_EQ(link_->status(), "disconnected");
  EXPECT_FALSE(link_->has_disconnect_error());
  EXPECT_FALSE(token_stored());
  // Read again from the core, to show that the link is gone there and not just in the controller's
  // own copy.
  wait(link_->refresh_status());
  EXPECT_EQ(link_->status(), "disconnected");
}

TEST_F(GitHubLinkTest, AnErrorStatusShowsItsMessageAndRetryStartsAFlow) {
  ASSERT_TRUE(wait(state_->core().github_store_token_in_worker(SecretString(std::string(kToken)))));
  ASSERT_TRUE(wait(state_->core().github_set_error("Push rejected by GitHub")));
  wait(link_->refresh_status());
  ASSERT_EQ(link_->status(), "error");
  EXPECT_EQ(link_->status_message(), "Push rejected by GitHub");

  github_.set_device_reply({200, device_reply(5)});
  // Starts without being awaited, as a press of the button would, so the code is waited for below.
  link_->connectGitHub();
  ASSERT_TRUE(settles([&] { return link_->has_user_code(); }));
  EXPECT_EQ(opener_.opened, std::vector<std::string>{kPage});
  expect_next_poll_after(*link_, 5s);
}

TEST_F(GitHubLinkTest, AFailedStartShowsWhyAndStopsStarting) {
  github_.set_device_reply({500, R"({"error":"server_error"})"});
  link_->connectGitHub();
  // Read before the event loop turns, so the failed reply cannot have been handled yet.
  EXPECT_EQ(link_->flow_state(), "starting");
  ASSERT_TRUE(settles([&] { return !link_->is_starting_flow(); }));
  EXPECT_EQ(link_->flow_state(), "failed");
  EXPECT_FALSE(link_->auth_error().isEmpty());
  // Without a device code there is nothing to ask about, so no poll goes out.
  EXPECT_EQ(github_.poll_count(), 0U);
}

}  // namespace github_link_tests
}  // namespace mw::views::settings
