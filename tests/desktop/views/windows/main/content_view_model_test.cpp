// The main window's frame over a fake application state and account and a
// core answering the four calls it makes: the start-up's order and where it
// stops, the update checks on a clock moved by hand, the notifications and
// the frame's actions.

#include "desktop/views/windows/main/content_view_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/app/account_sessions_cloud.hpp"
#include "desktop/bridge/core_failing.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/local_preferences.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/windows/main/frame_fakes.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::main_window {
namespace {

using frame_test::CallList;
using frame_test::frame_ready;
using frame_test::FrameFakeSessions;
using frame_test::FrameFakeState;
using frame_test::FrameGate;
using Result = ffi::FfiUpdateCheckResult;

// Both spans are held in milliseconds, so a test can step to one millisecond before a check is due
// and then over the edge: 60,000 ms for the minute and 14,400,000 ms for the four hours.
constexpr auto minute = std::chrono::milliseconds(std::chrono::minutes(1));
constexpr auto four_hours = std::chrono::milliseconds(std::chrono::hours(4));

// One failure serves the connection and the update check alike. The tests look at what the model
// does after a failure, so the text in it is never compared.
bridge::CallError frame_failure() { return bridge::CallError(bridge::BindingInternalError::core_panic("offline")); }

// Fills in the version and leaves the other fields at their defaults, since the notice's version
// and text are checked against the version alone.
ffi::FfiAppRelease release(std::string version) {
  ffi::FfiAppRelease made;
  made.version = std::move(version);
  return made;
}

// The arguments of one connection as plain strings, with the tokens taken out of their secret
// wrappers, so that a test can compare a whole call with one expected value.
struct Connection {
  std::string url;
  std::string key;
  std::string access_token;
  std::string refresh_token;
  std::string user_id;
  std::string email;
  std::uint64_t expires_at = 0;
  friend bool operator==(const Connection&, const Connection&) = default;
};

// The fixture puts a real ContentViewModel over three fakes: the state, the sessions and the core.
// The three write into one list, calls_, and so a single comparison proves the order of steps
// across them. A test sets the answers first, then calls show() or a method of the model, then
// reads the list and the model's properties. Time moves only when a test advances timers_.
class ContentViewModelTest : public testing::Test {
 protected:
  // The four calls the frame makes of the core, answered from the settings
  // below and written into the call list; any other call fails.
  class FrameCore final : public bridge::FailingMarblewickCore {
   public:
    // Keeps just the reference. The fixture is still being built when this runs, so none of its
    // settings may be read here; the calls read them later.
    explicit FrameCore(ContentViewModelTest& test) : test_(test) {}

    // The call is written down before its outcome is chosen, so a refused connection is recorded
    // too. AFailedReconnectionLeavesTheFlag relies on that: it expects one entry in connections_
    // although the connection failed.
    QCoro::Task<bridge::CoreResult<void>> connect_supabase(std::string url, std::string key, SecretString access,
                                                           SecretString refresh, std::string user_id, std::string email,
                                                           std::uint64_t expires_at) override {
      test_.calls_.emplace_back("connect");
      test_.connections_.push_back(Connection{std::move(url), std::move(key), std::string(access.expose()),
                                              std::string(refresh.expose()), std::move(user_id), std::move(email),
                                              expires_at});
      // The flag is read at each call, so a test may let one connection succeed and make the next
      // one fail on the same model.
      if (test_.connect_fails_) return frame_ready(bridge::CoreResult<void>(std::unexpected(frame_failure())));
      return frame_ready(bridge::CoreResult<void>{});
    }
    // Always succeeds. What the tests look at is whether "device" is in the list and where: after
    // "initialize" at start-up, straight after "connected" at a sign-in.
    QCoro::Task<bridge::CoreResult<ffi::FfiDevice>> sync_device_to_cloud() override {
      test_.calls_.emplace_back("device");
      return frame_ready(bridge::CoreResult<ffi::FfiDevice>(ffi::FfiDevice{}));
    }
    // An empty current_user_ is a successful answer meaning nobody is known, not a failure. The
    // model then turns to the session for an address.
    QCoro::Task<bridge::CoreResult<std::optional<ffi::FfiCurrentUser>>> get_current_user() override {
      test_.calls_.emplace_back("current_user");
      return frame_ready(bridge::CoreResult<std::optional<ffi::FfiCurrentUser>>(test_.current_user_));
    }
    // The address and the channel go into the list as one entry, so the start-up tests check both
    // along with the order. checks_ counts the same calls for the tests that care only how many
    // there were.
    QCoro::Task<bridge::CoreResult<Result>> check_for_updates(std::string url, std::string channel) override {
      test_.calls_.emplace_back("check " + url + " " + channel);
      ++test_.checks_;
      auto& answers = test_.update_answers_;
      // Starts out as a failure, which is what stays when a test has emptied update_answers_.
      bridge::CoreResult<Result> answer = std::unexpected(frame_failure());
      if (!answers.empty()) {
        answer = answers.front();
        // The last answer is never removed. With two answers A and B the first check gets A, the
        // second B, and the third and later ones B again, so a test need not supply one for each
        // timer tick.
        if (answers.size() > 1) answers.erase(answers.begin());
      }
      return frame_ready(std::move(answer));
    }

   private:
    ContentViewModelTest& test_;
  };

  // Built at the first use, not with the fixture, so that a test can set with_cloud_, the session
  // or a stored preference beforehand. Changing with_cloud_ after the first call has no effect,
  // because the model already has its sessions pointer.
  ContentViewModel& model() {
    if (!model_) {
      // The site ends in a slash, and the download test expects exactly one slash before the
      // page's name. Without pings the pending count stays zero.
      ContentViewOptions options{
          .timers = &timers_, .url_opener = &opener_, .product_site = "https://marblewick.example/", .pings = nullptr};
      model_ =
          std::make_unique<ContentViewModel>(state_, core_, with_cloud_ ? &sessions_ : nullptr, std::move(options));
    }
    return *model_;
  }

  // Shows the content and lets the start-up run as far as it goes.
  void show() {
    model().contentShown();
    // Returns once the start-up can go no further for now, which need not be its end: with an
    // armed gate in the state it is still waiting inside "initialize" when this returns.
    frame_test::frame_settle();
  }

  // Tokens and expiry are fixed and reappear in the Connection the first start-up test expects.
  // The user id and the e-mail vary, as the tests are about the id's case and an empty address.
  static CloudSession session(std::string user_id, std::string email) {
    return CloudSession{.access_token = SecretString("access-1"),
                        .refresh_token = SecretString("refresh-1"),
                        .user_id = std::move(user_id),
                        .email = std::move(email),
                        .expires_at = 1'900'000'000};
  }

  // The answer a check gets unless a test says otherwise, and also the one that has to take a
  // shown notice away.
  static Result up_to_date() { return Result{Result::UpToDate{}}; }

  // Declared before the state and the sessions, which receive it in their constructors; members
  // are built in the order of declaration.
  CallList calls_;
  std::vector<Connection> connections_;
  bool connect_fails_ = false;
  // Empty by default, so a test that wants the core to name the user has to set it before the
  // start-up asks.
  std::optional<ffi::FfiCurrentUser> current_user_;
  // Answered in turn, the last one again and again; none: a failure.
  std::vector<bridge::CoreResult<Result>> update_answers_{up_to_date()};
  int checks_ = 0;

  // The timers take this clock when they are built, so it has to come first.
  test::ManualClock clock_;
  test::ManualViewTimers timers_{clock_};
  test::FakeUrlOpener opener_;
  FrameCore core_{*this};
  FrameFakeState state_{calls_};
  FrameFakeSessions sessions_{calls_};
  // When false the model gets a null sessions pointer, as for an application without the cloud.
  bool with_cloud_ = true;
  // Declared last and so destroyed first, while the state, core, sessions, opener and timers it
  // was given still exist.
  std::unique_ptr<ContentViewModel> model_;
};

// ---- start-up ----

using ContentViewModelStartUp = ContentViewModelTest;

// The full path with everything in place. The session leads to a connection, the core names the
// user, the notebook opens, and only then come the device, the loads and the update check.
TEST_F(ContentViewModelStartUp, RestoresTheSessionThenOpensTheNotebookThenLoadsThenChecks) {
  // The id is in upper case and the address empty on purpose: the first has to arrive at the core
  // in lower case, and the second leaves the core's user as the one source of the e-mail.
  sessions_.session = session("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D", "");
  current_user_ = ffi::FfiCurrentUser{.user_id = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", .email = "ada@example.org"};
  show();

  // The device is registered once the notebook that knows it is open, not
  // tried before (and refused as not initialised).
  EXPECT_EQ(calls_, (CallList{"session", "connect", "connected", "current_user", "initialize", "device", "preload",
                              "load_tags", "check https://cloud.example.test stable"}));
  ASSERT_EQ(connections_.size(), 1U);
  EXPECT_EQ(connections_.front(), (Connection{"https://cloud.example.test", "anon-key", "access-1", "refresh-1",
                                              "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d", "", 1'900'000'000}))
      << "the id in lower case, an account without e-mail as \"\"";
  EXPECT_TRUE(state_.supabase_connected);
  EXPECT_EQ(model().user_email(), QStringLiteral("ada@example.org"));
  EXPECT_TRUE(model().initialized());
  EXPECT_TRUE(model().periodic_check_running());
}

// "session" appears once here, asked for in order to connect. The core names a user with an
// address, so the session is not asked a second time for one.
TEST_F(ContentViewModelStartUp, WithoutASessionNothingIsConnectedAndTheCoreNamesTheUser) {
  current_user_ = ffi::FfiCurrentUser{.user_id = "u-1", .email = "ada@example.org"};
  show();

  EXPECT_EQ(calls_, (CallList{"session", "current_user", "initialize", "preload", "load_tags",
                              "check https://cloud.example.test stable"}));
  EXPECT_TRUE(connections_.empty());
  EXPECT_FALSE(state_.supabase_connected);
  EXPECT_EQ(model().user_email(), QStringLiteral("ada@example.org"));
}

// The second "session" in the list is the fallback for the address: the core knows no user, so the
// session is asked again, and it has none either.
TEST_F(ContentViewModelStartUp, WithNeitherSessionNorUserThereIsNoEmail) {
  show();
  EXPECT_EQ(calls_, (CallList{"session", "current_user", "session", "initialize", "preload", "load_tags",
                              "check https://cloud.example.test stable"}));
  EXPECT_TRUE(model().user_email().isEmpty());
}

// After the refusal neither "connected" nor "device" is in the list, yet the notebook still opens
// and loads. As the core names nobody, the address comes from the session, although that session
// could not be connected.
TEST_F(ContentViewModelStartUp, AFailedConnectionSkipsTheDeviceAndFallsBackToTheSessionsEmail) {
  sessions_.session = session("u-1", "grace@example.org");
  connect_fails_ = true;
  show();

  EXPECT_EQ(calls_, (CallList{"session", "connect", "current_user", "session", "initialize", "preload", "load_tags",
                              "check https://cloud.example.test stable"}));
  EXPECT_FALSE(state_.supabase_connected);
  EXPECT_EQ(model().user_email(), QStringLiteral("grace@example.org"));
}

// There is no "session" entry at all, and no check, since the address to ask for releases comes
// with the account.
TEST_F(ContentViewModelStartUp, WithoutCloudTheNotebookOpensAndNoUpdateIsAskedFor) {
  with_cloud_ = false;
  show();
  EXPECT_EQ(calls_, (CallList{"current_user", "initialize", "preload", "load_tags"}));
  EXPECT_EQ(checks_, 0);
  EXPECT_FALSE(model().has_update());
}

// The lock shows itself while the notebook is initialised, so "initialize" is the last entry: no
// preload, no tags, no update check. No timer may stay behind either, or checks would run behind
// the locked screen.
TEST_F(ContentViewModelStartUp, ALockedDatabaseStopsAfterTheLockCheck) {
  state_.lock_on_initialize = "Marblewick is Already Open";
  QSignalSpy locked(&model(), &ContentViewModel::databaseLockedMessageChanged);
  show();

  EXPECT_EQ(calls_, (CallList{"session", "current_user", "session", "initialize"}));
  EXPECT_EQ(model().database_locked_message(), QStringLiteral("Marblewick is Already Open"));
  EXPECT_EQ(locked.count(), 1);
  EXPECT_EQ(checks_, 0);
  EXPECT_FALSE(model().periodic_check_running());
  EXPECT_EQ(timers_.active_count(), 0U);
}

// The gate holds the start-up inside the opening of the notebook, the content goes away meanwhile,
// and the gate then lets the start-up go on. It has to notice the change when it resumes.
TEST_F(ContentViewModelStartUp, AStartUpWhoseContentWentStopsAtItsNextCheck) {
  FrameGate slow_notebook;
  slow_notebook.armed = true;
  state_.initialize_gate = &slow_notebook;
  show();
  // Makes sure the start-up is really waiting at the gate; otherwise hiding the content would come
  // too late to test anything.
  ASSERT_EQ(calls_.back(), "initialize");

  model().contentHidden();
  slow_notebook.open();
  frame_test::frame_settle();

  EXPECT_EQ(calls_, (CallList{"session", "current_user", "session", "initialize"}))
      << "no loads and no update check after the content went";
  EXPECT_FALSE(model().periodic_check_running());
}

TEST_F(ContentViewModelStartUp, AFailedTagLoadDoesNotStopTheUpdateCheck) {
  state_.tags_fail = true;
  show();
  EXPECT_EQ(checks_, 1);
}

// ---- updates ----

using ContentViewModelUpdates = ContentViewModelTest;

// Traced from the start-up: check 1 at 0, check 2 at 60 s, check 3 four hours after that, and
// checks 4 and 5 in the eight hours that follow.
TEST_F(ContentViewModelUpdates, NothingFoundChecksAgainAfterAMinuteThenEveryFourHours) {
  show();
  ASSERT_EQ(checks_, 1);

  timers_.advance(minute - std::chrono::milliseconds(1));
  EXPECT_EQ(checks_, 1);
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(checks_, 2) << "60 s after the start-up's check";
  timers_.advance(four_hours - std::chrono::milliseconds(1));
  EXPECT_EQ(checks_, 2);
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(checks_, 3);
  // One step over two intervals has to bring two checks, from 3 to 5, and the single active timer
  // afterwards shows that they do not pile up.
  timers_.advance(four_hours * 2);
  EXPECT_EQ(checks_, 5);
  EXPECT_EQ(timers_.active_count(), 1U);
}

// The one answer is a failure and is repeated, so the second check fails as well; what counts is
// that it was made.
TEST_F(ContentViewModelUpdates, AFailedFirstCheckAlsoChecksAgainAfterAMinute) {
  update_answers_ = {std::unexpected(frame_failure())};
  show();
  timers_.advance(minute);
  EXPECT_EQ(checks_, 2);
}

// With an update already shown there is no need to ask again soon. The next check falls at four
// hours from the start-up, not at four hours and a minute.
TEST_F(ContentViewModelUpdates, AFoundUpdateSkipsTheMinuteCheck) {
  update_answers_ = {Result{Result::UpdateAvailable{release("2.0.0")}}};
  show();
  ASSERT_EQ(checks_, 1);
  EXPECT_TRUE(model().has_update());

  timers_.advance(minute);
  EXPECT_EQ(checks_, 1);
  timers_.advance(four_hours - minute);
  EXPECT_EQ(checks_, 2) << "four hours after the start-up's check";
}

// Each case runs two checks: the first puts up a notice for 0.1.0, the second brings the result
// under test. Beginning from a shown notice is what lets the up-to-date case prove that the notice
// is cleared, and the others that version, text and recall flag are replaced.
TEST_F(ContentViewModelUpdates, EachResultSetsTheNoticeItCalls) {
  struct Case {
    const char* name;
    Result result;
    bool has_update;
    bool recalled;
    QString version;
    QString text;
  };
  const std::vector<Case> cases{
      {"available", Result{Result::UpdateAvailable{release("2.0.0")}}, true, false, "2.0.0",
       "Version 2.0.0 is available."},
      {"critical", Result{Result::CriticalUpdate{release("2.0.1")}}, true, false, "2.0.1",
       "Critical update 2.0.1 is available. Please update immediately."},
      {"recalled, with a release to go to", Result{Result::VersionYanked{release("1.9.9")}}, true, true, "1.9.9",
       "Your version has been recalled. Please update to 1.9.9."},
      {"recalled, no release", Result{Result::VersionYanked{std::nullopt}}, true, true, "",
       "Your version has been recalled. Please update."},
      {"up to date", up_to_date(), false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update_answers_ = {Result{Result::UpdateAvailable{release("0.1.0")}}, c.result};
    QCoro::waitFor(model().check_for_update());
    // Confirms the starting notice, so that a false value further down can only come from the
    // second check.
    ASSERT_TRUE(model().has_update());
    QCoro::waitFor(model().check_for_update());
    EXPECT_EQ(model().has_update(), c.has_update);
    EXPECT_EQ(model().update_recalled(), c.recalled);
    EXPECT_EQ(model().update_version(), c.version);
    EXPECT_EQ(model().update_text(), c.text);
  }
}

// The recalled notice is used because it sets the flag, the version and the text's source
// together, so the test can see that a failure leaves them all alone.
TEST_F(ContentViewModelUpdates, AFailedCheckKeepsTheNoticeShown) {
  update_answers_ = {Result{Result::VersionYanked{release("1.9.9")}}, std::unexpected(frame_failure())};
  QCoro::waitFor(model().check_for_update());
  QCoro::waitFor(model().check_for_update());
  EXPECT_TRUE(model().has_update());
  EXPECT_TRUE(model().update_recalled());
  EXPECT_EQ(model().update_version(), QStringLiteral("1.9.9"));
}

// The start-up runs three times in all: once into the lock, then twice with a check each. If the
// minute wait of the second were still alive beside that of the third, the minute would bring two
// checks and the count would be 4, not 3.
TEST_F(ContentViewModelUpdates, ARetryFromTheLockedScreenLeavesOneTimer) {
  state_.lock_on_initialize = "Marblewick is Already Open";
  show();
  ASSERT_FALSE(model().database_locked_message().isEmpty());
  model().contentHidden();

  // The other program let go: Retry, and the main content shows again.
  state_.lock_on_initialize.reset();
  // The message goes at once, before the content is shown again, so the locked screen can give way
  // to the main one.
  model().retryAfterLock();
  EXPECT_TRUE(model().database_locked_message().isEmpty());
  show();
  ASSERT_EQ(checks_, 1);
  // And once more, as after the content went and came back.
  model().contentHidden();
  show();
  ASSERT_EQ(checks_, 2);

  timers_.advance(minute);
  EXPECT_EQ(checks_, 3) << "one minute check, not one per start-up";
  timers_.advance(four_hours);
  EXPECT_EQ(checks_, 4);
  EXPECT_EQ(timers_.active_count(), 1U);
}

TEST_F(ContentViewModelUpdates, TheDownloadPageOpensOnTheSiteAndClearsTheNotice) {
  update_answers_ = {Result{Result::UpdateAvailable{release("2.0.0")}}};
  QCoro::waitFor(model().check_for_update());
  ASSERT_TRUE(model().has_update());

  model().openDownloadPage();
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"https://marblewick.example/download"});
  EXPECT_FALSE(model().has_update());
}

// The opener writes down the attempt even when it fails, hence one entry. The notice stays so that
// the user can still get to the page.
TEST_F(ContentViewModelUpdates, ADownloadPageThatWouldNotOpenKeepsTheNotice) {
  update_answers_ = {Result{Result::UpdateAvailable{release("2.0.0")}}};
  QCoro::waitFor(model().check_for_update());
  opener_.failure = "program not found: xdg-open";

  model().openDownloadPage();
  EXPECT_EQ(opener_.opened.size(), 1U);
  EXPECT_TRUE(model().has_update());
}

// ---- notifications and actions ----

using ContentViewModelObservers = ContentViewModelTest;

TEST_F(ContentViewModelObservers, EachNotificationRebuildsTheTree) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*trigger)(ContentViewModel&);
  };
  const std::vector<Case> cases{
      {"display preference", [](ContentViewModel& m) { m.note_display_preference_changed(); }},
      {"tags", [](ContentViewModel& m) { m.note_tags_changed(); }},
      {"workspaces", [](ContentViewModel& m) { m.note_workspaces_changed(); }},
      {"conflict resolved", [](ContentViewModel& m) { m.conflictResolved(); }},
      {"an action's refresh", [](ContentViewModel& m) { m.bump_tree_refresh(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The spy is new for each case and counts from zero, while the model is shared, so its id is
    // compared with the value just before and not with a fixed number.
    QSignalSpy changed(&model(), &ContentViewModel::treeRefreshIdChanged);
    const int before = model().tree_refresh_id();
    c.trigger(model());
    EXPECT_EQ(model().tree_refresh_id(), before + 1);
    EXPECT_EQ(changed.count(), 1);
  }
}

// Going back to the notes hides the settings but keeps the tab. The request to show settings is
// different from reopening them: it has to move from Teams to Account.
TEST_F(ContentViewModelObservers, ShowSettingsOpensTheAccountTabFromAnotherTab) {
  model().openSettings(static_cast<int>(settings::SettingsTab::teams));
  ASSERT_TRUE(model().show_settings());
  ASSERT_EQ(model().settings_title(), QStringLiteral("Teams"));
  model().backToNotes();
  EXPECT_FALSE(model().show_settings());
  EXPECT_EQ(model().selected_settings_tab(), static_cast<int>(settings::SettingsTab::teams)) << "the tab is kept";

  model().show_settings_requested();
  EXPECT_TRUE(model().show_settings());
  EXPECT_EQ(model().selected_settings_tab(), static_cast<int>(settings::SettingsTab::account));
  EXPECT_EQ(model().settings_title(), QStringLiteral("Account"));
}

// 42 is no tab's number, so the selection is left as it was and not moved to some default.
TEST_F(ContentViewModelObservers, ATabNumberOutOfRangeKeepsTheTab) {
  model().openSettings(static_cast<int>(settings::SettingsTab::sync));
  model().set_selected_settings_tab(42);
  EXPECT_EQ(model().selected_settings_tab(), static_cast<int>(settings::SettingsTab::sync));
}

// The start-up ran without a session, so the first connection here is due to the refresh alone.
// The id is again handed over in lower case.
TEST_F(ContentViewModelObservers, ARefreshedSessionReconnectsAndAnExpiredOneClearsTheEmail) {
  current_user_ = ffi::FfiCurrentUser{.user_id = "u-1", .email = "ada@example.org"};
  show();
  ASSERT_FALSE(state_.supabase_connected);

  sessions_.session = session("ABCDEF01-0000-4000-8000-000000000001", "ada@example.org");
  sessions_.refresh();
  frame_test::frame_settle();
  ASSERT_EQ(connections_.size(), 1U);
  EXPECT_EQ(connections_.front().user_id, "abcdef01-0000-4000-8000-000000000001");
  EXPECT_TRUE(state_.supabase_connected);
  EXPECT_EQ(model().user_email(), QStringLiteral("ada@example.org")) << "a refresh keeps who is shown";

  // No settling is needed: the address is cleared within the signal, while the reconnection above
  // runs as a task.
  sessions_.expire();
  EXPECT_TRUE(model().user_email().isEmpty());
}

TEST_F(ContentViewModelObservers, AFailedReconnectionLeavesTheFlag) {
  sessions_.session = session("u-1", "");
  connect_fails_ = true;
  // Builds the model, which has to be listening before the refresh is signalled; nothing else in
  // this test has made it yet.
  model();
  sessions_.refresh();
  frame_test::frame_settle();
  EXPECT_EQ(connections_.size(), 1U);
  EXPECT_FALSE(state_.supabase_connected);
}

// The session is read after the sign-in, its own address wins, and the one typed is used when the
// session has none. In contrast to the start-up, the notebook is already open, so the device
// follows the connection directly.
TEST_F(ContentViewModelObservers, ASignInOnTheScreenConnectsTheNotebookRegistersTheDeviceAndShowsWho) {
  show();
  ASSERT_TRUE(model().user_email().isEmpty());
  // Drops the start-up's calls, so the comparison below covers the sign-in alone.
  calls_.clear();

  sessions_.session = session("u-2", "ann@example.org");
  QCoro::waitFor(model().sign_in_ended(QStringLiteral("typed@example.org")));
  EXPECT_EQ(calls_, (CallList{"session", "connect", "connected", "device"}));
  EXPECT_TRUE(state_.supabase_connected);
  EXPECT_EQ(model().user_email(), QStringLiteral("ann@example.org")) << "the session's own address";

  // An account without an address is shown by the one typed; a failed
  // connection still shows who signed in, unconnected.
  sessions_.session = session("u-3", "");
  // Put back by hand, since the first sign-in set it; otherwise the check below could not tell a
  // failed connection from the earlier good one.
  state_.supabase_connected = false;
  connect_fails_ = true;
  QCoro::waitFor(model().sign_in_ended(QStringLiteral("typed@example.org")));
  EXPECT_FALSE(state_.supabase_connected);
  EXPECT_EQ(model().user_email(), QStringLiteral("typed@example.org"));

  // No session after all: nobody is shown.
  model().account_signed_out();
  sessions_.session.reset();
  // The typed address is passed again and still must not show: without a session it counts for
  // nothing.
  QCoro::waitFor(model().sign_in_ended(QStringLiteral("typed@example.org")));
  EXPECT_TRUE(model().user_email().isEmpty());
}

TEST_F(ContentViewModelObservers, SignOutClearsTheEmailEvenWhenTheResetFails) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "reset fails" : "reset works");
    current_user_ = ffi::FfiCurrentUser{.user_id = "u-1", .email = "ada@example.org"};
    // In the second round this runs the start-up again, which brings back an address for the
    // sign-out to clear.
    show();
    ASSERT_EQ(model().user_email(), QStringLiteral("ada@example.org"));
    state_.sign_out_fails = fails;
    QCoro::waitFor(model().sign_out());
    EXPECT_EQ(calls_.back(), "sign_out");
    EXPECT_TRUE(model().user_email().isEmpty());
  }
}

TEST_F(ContentViewModelObservers, TheFileNameChoiceIsKeptAndSavedOnlyWhenItChanges) {
  // Set before the model is built, so that its first read finds the stored choice.
  state_.stored_show_file_name = true;
  EXPECT_TRUE(model().show_file_name()) << "read from the user default";
  EXPECT_TRUE(state_.saved_display_modes.empty()) << "the first read saves nothing";

  // The same value again is no change and so writes nothing; the false after it gives the one
  // saved entry.
  model().set_show_file_name(true);
  EXPECT_TRUE(state_.saved_display_modes.empty());
  model().set_show_file_name(false);
  EXPECT_EQ(state_.stored_show_file_name, false);
  EXPECT_EQ(state_.saved_display_modes, std::vector<bool>{false});

  // A synced mode the state applied reaches the save like a user's change.
  QSignalSpy changed(&model(), &ContentViewModel::showFileNameChanged);
  // The change comes from the state this time, and the model has to follow it, signal it once and
  // save it, which adds true after the earlier false.
  state_.apply_synced_show_file_name(true);
  EXPECT_TRUE(model().show_file_name());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(state_.saved_display_modes, (std::vector<bool>{false, true}));
}

TEST_F(ContentViewModelObservers, WithoutPingsThereIsNoPendingCount) { EXPECT_EQ(model().pending_ping_count(), 0); }

// ---- over the real application state ----

class ContentViewModelOverTheState : public test::StateHome {
 protected:
  // Built over the real state and its core, with no sessions; only the timers are replaced.
  ContentViewModel& model() {
    if (!model_) {
      model_ =
          std::make_unique<ContentViewModel>(*state_, state_->core(), nullptr, ContentViewOptions{.timers = &timers_});
    }
    return *model_;
  }
  // Ends the model before the timers and before the state in the base class, both of which it
  // refers to.
  ~ContentViewModelOverTheState() override { model_.reset(); }

  test::ManualViewTimers timers_{clock_};
  std::unique_ptr<ContentViewModel> model_;
};

// The start-up is awaited directly, so the test goes on only when the notebook is open or the
// attempt has ended.
TEST_F(ContentViewModelOverTheState, TheStartUpOpensTheNotebookAndTheFileNameChoiceIsKept) {
  QSignalSpy initialized(&model(), &ContentViewModel::initializedChanged);
  QCoro::waitFor(model().start_up());
  EXPECT_TRUE(model().initialized());
  EXPECT_GE(initialized.count(), 1);
  EXPECT_TRUE(model().database_locked_message().isEmpty());
  EXPECT_TRUE(model().user_email().isEmpty()) << "nobody is signed in";
  EXPECT_FALSE(model().periodic_check_running()) << "no cloud, no release server";

  EXPECT_FALSE(model().show_file_name());
  model().set_show_file_name(true);
  // Lets the save run before the stored value is read back.
  frame_test::frame_settle();
  EXPECT_EQ(state_->show_file_name(), true);
  // A new LocalPreferences over the same paths reads what was stored, not the copy the state
  // holds.
  EXPECT_EQ(state::LocalPreferences(paths()).show_file_name(), true) << "a later run reads it";
}

TEST_F(ContentViewModelOverTheState, ARetryAfterTheLockClearsTheMessage) {
  // Sets the message by hand in place of a second program holding the database, so the retry can
  // succeed straight away.
  state_->set_database_locked_message("Marblewick is Already Open");
  ASSERT_EQ(model().database_locked_message(), QStringLiteral("Marblewick is Already Open"));
  model().retryAfterLock();
  EXPECT_TRUE(model().database_locked_message().isEmpty());
  // The content shows again while the retry's initialisation runs: the
  // start-up waits for it and loads from the open notebook.
  QCoro::waitFor(model().start_up());
  EXPECT_TRUE(model().initialized());
  EXPECT_TRUE(state_->error_message() == std::nullopt) << state_->error_message().value_or("");
}

// ---- the account over the cloud services ----

QCoro::Task<void> frame_ask(AccountSessions* sessions, bool* done, std::optional<CloudSession>* into) {
  *into = co_await sessions->current_session();
  *done = true;
}

// The real session service over a real client manager, with the tokens kept in a temporary folder.
// Each member is given the one before it, so their order matters.
class ContentViewModelCloudSessions : public testing::Test {
 protected:
  test::TempDir dir_;
  services::SupabaseClientManager manager_{std::make_unique<DaemonTokenStorage>(nullptr, dir_.path())};
  shell::AccountSessionsCloud sessions_{manager_};
};

// A question asked too early has to wait and not be answered with "no session", or a start-up
// would take a signed-in user for a stranger.
TEST_F(ContentViewModelCloudSessions, ASessionIsAnsweredOnlyOnceTheCloudWasConfigured) {
  bool answered = false;
  std::optional<CloudSession> found;
  // The task writes through these pointers after it resumes, so both variables are declared before
  // it and it is awaited before they go.
  auto task = frame_ask(&sessions_, &answered, &found);
  frame_test::frame_settle();
  EXPECT_FALSE(answered) << "the configuration has not ended";

  // It failed: no endpoint, so no session and no address.
  sessions_.cloud_configured();
  // The end of the configuration releases the waiting question whether or not it brought an
  // endpoint; here it did not, and the answer is empty.
  QCoro::waitFor(std::move(task));
  EXPECT_TRUE(answered);
  EXPECT_FALSE(found);
  EXPECT_FALSE(sessions_.project_url());
  EXPECT_FALSE(sessions_.anon_key());
}

// The model listens to AccountSessions and not to the manager, so each of the manager's two
// signals has to come out once on this side.
TEST_F(ContentViewModelCloudSessions, TheManagersSessionSignalsArePassedOn) {
  QSignalSpy refreshed(&sessions_, &AccountSessions::sessionRefreshed);
  QSignalSpy expired(&sessions_, &AccountSessions::sessionExpired);
  emit manager_.authSessionRefreshed();
  emit manager_.authSessionExpired();
  EXPECT_EQ(refreshed.count(), 1);
  EXPECT_EQ(expired.count(), 1);
}

}  // namespace
}  // namespace mw::views::main_window
