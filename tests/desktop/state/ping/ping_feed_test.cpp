// How the manager is fed: the subscription and its states, the polling
// that stands in for the channel, permission, and the notification each new
// ping gets.

#include <gtest/gtest.h>

#include <QTest>

#include <QCoro/QCoroTask>

#include <chrono>
#include <string>
#include <vector>

#include "desktop/services/notifications/ping_categories.hpp"
#include "tests/desktop/state/ping/ping_fakes.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::state::ping_test {
namespace {

using Kind = models::MarblewickErrorKind;
using services::NotificationAuthorizationStatus;
namespace ping_ids = services::ping_notifications;

// The sleeper holds the polling loop between polls, so they happen only as a test asks: one runs
// at once when polling starts, then one for each next_poll().
class PingFeedTest : public PingManagerFixture {
 protected:
  // Moves the clock through the polling pause and waits for the poll after it.
  void next_poll() {
    // The loop must already be in its pause before the clock moves; time advanced earlier would
    // wake nobody, and the pause begun afterwards would still have its full length to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waits_.waiting() == 1; }, 30000)) << "polling does not wait";
    const std::size_t polls = pings_.count("fetch_pending");
    waits_.advance(PingNotificationManager::polling_interval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pings_.count("fetch_pending") == polls + 1; }, 30000));
    settle();
  }
  void fail_polls(int times) {
    // FakePings takes these before it falls back to pending, so after them polls succeed with
    // whatever pending holds.
    for (int n = 0; n < times; ++n) pings_.pending_answers.emplace_back(std::unexpected(offline_failure()));
  }
};

TEST_F(PingFeedTest, PingsPendingAtTheJoinAreQueuedQuietlyAndAllOfThemStay) {
  // Fifteen is past the ten notifications that may be on screen, so a limit applied to the queue
  // would show here. The clock stands still, so all share one creation time and the first listed
  // stays in front.
  for (int n = 1; n <= 15; ++n) pings_.pending.push_back(ping("pending-" + std::to_string(n)));
  start();
  ASSERT_TRUE(manager().is_subscribed());
  EXPECT_EQ(queued_ids().size(), 15U) << "no limit for what was already waiting";
  EXPECT_TRUE(centre_.posted.empty()) << "no notification for pings that were already waiting";
  EXPECT_EQ(pings_.count("fetch_pending"), 1U);
  EXPECT_FALSE(manager().subscription_error());

  arrive(ping("new"));
  EXPECT_EQ(queued_ids().size(), 16U);
  EXPECT_EQ(queued_ids().front(), "pending-1") << "nothing evicted";
  EXPECT_EQ(centre_.posted_ids(), std::vector<std::string>{"new"});
}

TEST_F(PingFeedTest, PingsFoundWaitingAreQueuedOldestFirstWhateverOrderTheyAreListedIn) {
  // Listed newest first, as the service lists them.
  auto made_at = [this](const std::string& id, std::chrono::minutes ago) {
    auto made = ping(id);
    // Set after ping(), which stamps the present time; the order of the queue comes from
    // created_at. The expiry stays ten minutes ahead, so none of the three is skipped.
    made.created_at = in(-ago);
    return made;
  };
  const std::vector<models::AgentNotification> newest_first{made_at("third", std::chrono::minutes(1)),
                                                            made_at("second", std::chrono::minutes(2)),
                                                            made_at("first", std::chrono::minutes(3))};
  pings_.pending = newest_first;
  start();
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_TRUE(manager().current_notification());
  EXPECT_EQ(manager().current_notification()->id, "first");
}

TEST_F(PingFeedTest, PingsFoundByPollingAreQueuedOldestFirst) {
  // A failed subscription turns to polling, and its first poll runs within start(), so no clock
  // step is needed here.
  pings_.subscribe_failure = offline_failure();
  auto found = ping("later");
  auto earlier = ping("earlier");
  earlier.created_at = in(-std::chrono::minutes(5));
  pings_.pending = {found, earlier};
  start();
  ASSERT_TRUE(manager().is_polling());
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"earlier", "later"}));
}

TEST_F(PingFeedTest, FivePollsFailingInARowStopPolling) {
  pings_.subscribe_failure = offline_failure();
  fail_polls(5);
  test::LoggerCapture log(ping_notifications_log());
  start();
  EXPECT_FALSE(manager().is_subscribed()) << "a later start subscribes again";
  EXPECT_TRUE(manager().is_polling());
  EXPECT_EQ(pings_.count("fetch_pending"), 1U) << "the first poll runs at once";
  // Four steps: poll 1 ran in start(), and polls 2 to 5 each follow one pause. That makes four
  // pauses started, and the fifth failure ends the loop before another.
  for (int poll = 2; poll <= 5; ++poll) next_poll();

  EXPECT_FALSE(manager().is_polling());
  EXPECT_EQ(manager().consecutive_polling_failures(), 5);
  EXPECT_EQ(manager().subscription_error(), "Polling stopped after repeated failures");
  EXPECT_TRUE(log.has("error Polling failed (5/5): The Internet connection appears to be offline."));
  EXPECT_TRUE(log.has("error Polling stopped after 5 consecutive failures"));
  EXPECT_EQ(waits_.started(), 4) << "no pause after the last poll";
  EXPECT_EQ(waits_.waiting(), 0);
}

TEST_F(PingFeedTest, ASuccessfulPollResetsTheFailuresAndShowsWhatItFindsOnce) {
  pings_.subscribe_failure = offline_failure();
  // One failure short of the limit: start() uses the first, the loop the other three, and the
  // fifth poll gets pending.
  fail_polls(4);
  pings_.pending = {ping("found")};
  start();
  for (int poll = 2; poll <= 4; ++poll) next_poll();
  EXPECT_EQ(manager().consecutive_polling_failures(), 4);
  // The channel failing again changes nothing of a polling already running.
  pings_.report(State::failed, offline_failure());
  // A restart would poll at once, find the ping in pending and bring the count to 0.
  settle();
  EXPECT_EQ(manager().consecutive_polling_failures(), 4);

  next_poll();
  EXPECT_EQ(manager().consecutive_polling_failures(), 0);
  EXPECT_TRUE(manager().is_polling());
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"found"});
  next_poll();
  // Both the fifth and the sixth poll return the ping; its id is in the queue by the second time.
  // Unlike the pings pending at a join, one found by polling gets a notification.
  EXPECT_EQ(centre_.posted_ids(), std::vector<std::string>{"found"}) << "found again, shown once";
}

TEST_F(PingFeedTest, AJoinEndsPollingAndAStoppedManagerIgnoresTheChannel) {
  pings_.subscribe_failure = offline_failure();
  start();
  ASSERT_TRUE(manager().is_polling());
  ASSERT_TRUE(QTest::qWaitFor([&] { return waits_.waiting() == 1; }, 30000));

  QCoro::waitFor(manager().reconnect());
  settle();
  EXPECT_FALSE(manager().is_polling());
  EXPECT_FALSE(manager().subscription_error());
  EXPECT_TRUE(manager().connection_state().is(State::connected));
  EXPECT_TRUE(QTest::qWaitFor([&] { return waits_.waiting() == 0; }, 30000)) << "the pause was cancelled";
  // One from the first poll, one from the join; a poll run by the cancelled pause would make
  // three.
  EXPECT_EQ(pings_.count("fetch_pending"), 2U) << "the join asks for the pending pings";

  manager().stop();
  // A copy, since unsubscribe() empties the fake's handlers: the calls below must reach the
  // manager's own handlers after stop(), as a late callback from the channel would.
  const auto late = pings_.handlers;
  ASSERT_TRUE(late.on_new);
  late.on_new(ping("late"));
  late.on_connection_state_change({.kind = State::failed, .error = offline_failure()});
  settle();
  EXPECT_TRUE(queued_ids().empty());
  EXPECT_TRUE(centre_.posted.empty());
  EXPECT_FALSE(manager().is_polling());
}

TEST_F(PingFeedTest, EachStateOfTheChannelHasItsReaction) {
  start();
  // The rows share one manager and their order counts: only failed starts polling, and the
  // connected row after it has to end that polling and clear the message.
  struct Case {
    State state;
    std::optional<std::string> error;
    bool polling;
  } const cases[] = {
      {State::reconnecting, "Reconnecting...", false},
      {State::disconnected, "Reconnecting...", false},
      {State::connecting, "Reconnecting...", false},
      {State::failed, "Connection lost. Using polling fallback.", true},
      {State::connected, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    pings_.report(c.state, c.state == State::failed ? std::optional(offline_failure()) : std::nullopt);
    settle();
    EXPECT_TRUE(manager().connection_state().is(c.state));
    EXPECT_EQ(manager().subscription_error(), c.error);
    EXPECT_EQ(manager().is_polling(), c.polling);
  }
}

TEST_F(PingFeedTest, AFailedReconnectionSaysSoAndLeavesPollingAsItWas) {
  start();
  // The fake returns this without reporting a state, so the message can only come from the result
  // of the call.
  pings_.reconnect_failure = refusal(Kind::network, "no route");
  QCoro::waitFor(manager().reconnect());
  EXPECT_EQ(manager().subscription_error(), "Reconnection failed: Network error: no route");
  EXPECT_FALSE(manager().is_polling());
}

TEST_F(PingFeedTest, StartingTwiceSubscribesAndRegistersOnce) {
  manager().start();
  // Called before the event loop runs, so the first start has to guard against the second without
  // waiting for its own calls to finish.
  manager().start();
  settle();
  EXPECT_EQ(pings_.count("subscribe"), 1U);
  EXPECT_EQ(centre_.category_registrations, 1);
  EXPECT_EQ(centre_.authorization_requests, 1);
  EXPECT_EQ(centre_.categories, ping_ids::categories());
}

// The settings read after the request decides whether notifications are
// refused; a failed request also says why.
TEST_F(PingFeedTest, PermissionFollowsTheRequestAndThenTheSettings) {
  // The third row grants the request but finds the settings denied, and denied wins. In the fourth
  // the status is undetermined: permission does not count as refused, though the request's error
  // is still reported.
  struct Case {
    services::NotificationAuthorization answer;
    NotificationAuthorizationStatus status;
    bool denied;
    std::optional<std::string> error;
  } const cases[] = {
      {{.granted = true}, NotificationAuthorizationStatus::authorized, false, std::nullopt},
      {{.granted = false}, NotificationAuthorizationStatus::denied, true, std::nullopt},
      {{.granted = true}, NotificationAuthorizationStatus::denied, true, std::nullopt},
      {{.granted = false, .error = models::MarblewickError{Kind::permissionDenied, "nobody to ask"}},
       NotificationAuthorizationStatus::not_determined,
       false,
       "Permission error: Permission denied: nobody to ask"},
  };
  for (const auto& c : cases) {
    // A fresh manager for each row, or the error of one could linger into the next.
    manager_.reset();
    centre_.authorization = c.answer;
    centre_.status = c.status;
    manager().register_notification_categories();
    settle();
    EXPECT_EQ(manager().permission_status(), c.status);
    EXPECT_EQ(manager().permission_denied(), c.denied);
    EXPECT_EQ(manager().subscription_error(), c.error);
  }
}

TEST_F(PingFeedTest, ANotificationThatCannotBeShownLeavesThePingQueued) {
  centre_.post_failure = models::MarblewickError{Kind::permissionDenied, "No desktop notification service is running"};
  test::LoggerCapture log(ping_notifications_log());
  start();
  arrive(ping("p1"));
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"p1"});
  // The ping stays answerable from the queue; the failure shows in subscription_error(), and in
  // the log with its own wording.
  EXPECT_EQ(manager().subscription_error(),
            "Failed to show notification: Permission denied: No desktop notification service is running");
  EXPECT_TRUE(log.has(
      "error Failed to add system notification: Permission denied: No desktop notification service is running"));
}

TEST(PingNotificationRequest, CarriesTheIdTitleCutMessageAndCategoryOfThePing) {
  // One visible character in two code points and three UTF-8 bytes. A hundred of them are 300
  // bytes, so a limit counted in bytes or code points would cut a message that has to stay whole.
  const std::string accented = "e\u0301";
  std::string hundred;
  for (int n = 0; n < 100; ++n) hundred += accented;
  std::string first97;
  for (int n = 0; n < 97; ++n) first97 += accented;
  // The limit is 100 characters: a longer message keeps 97 and gains three dots, which makes 100
  // again. So 100 characters pass uncut and 101 are cut.
  struct Case {
    std::string name;
    std::optional<std::string> title;
    std::string message;
    std::optional<std::string> input_type;
    std::string shown_title;
    std::string body;
    std::string_view category;
  } const cases[] = {
      {"plain", "Build", "Ship?", std::nullopt, "Build", "Ship?", ping_ids::category_identifier},
      {"untitled", std::nullopt, "Ship?", "choice", "Ping from AI Agent", "Ship?", ping_ids::category_identifier},
      {"empty title", "", "Ship?", "secure_text", "Ping from AI Agent", "Ship?", ping_ids::category_identifier},
      {"yes or no", "Q", "Ship?", "confirmation", "Q", "Ship?", ping_ids::confirm_category_identifier},
      {"case differs", "Q", "Ship?", "Confirmation", "Q", "Ship?", ping_ids::category_identifier},
      {"text", "Q", "Why?", "text", "Q", "Why?", ping_ids::text_category_identifier},
      {"100 characters", "Q", hundred, "confirmation", "Q", hundred, ping_ids::confirm_category_identifier},
      // Yes or No to a question not shown whole is not offered.
      {"101 characters", "Q", hundred + "!", "confirmation", "Q", first97 + "...", ping_ids::category_identifier},
      {"long text", "Q", hundred + accented, "text", "Q", first97 + "...", ping_ids::text_category_identifier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    models::AgentNotification notification;
    notification.id = "ping-" + c.name;
    notification.title = c.title;
    notification.message = c.message;
    notification.input_type = c.input_type;
    const auto request = PingNotificationManager::notification_request_for(notification);
    EXPECT_EQ(request.identifier, notification.id);
    EXPECT_EQ(request.title, c.shown_title);
    EXPECT_EQ(request.body, c.body);
    EXPECT_TRUE(request.sound);
    EXPECT_EQ(request.category_identifier, c.category);
    EXPECT_EQ(request.user_info, (services::NotificationUserInfo{{"notificationId", notification.id}}));
  }
}

TEST_F(PingFeedTest, AWakeDropsWhatExpiredDuringTheSleepAndJoinsAgainOnlyWhileSubscribed) {
  // Nothing is subscribed yet, so waking must not open a connection that start() never asked for.
  manager().machine_woke();
  settle();
  EXPECT_EQ(pings_.count("reconnect"), 0U) << "not subscribed";

  start();
  arrive(ping("short", "Deploy now?", std::nullopt, std::chrono::minutes(1)));
  arrive(ping("long", "Merge it?", std::nullopt, std::chrono::hours(2)));
  // "short" had one minute and is now 59 minutes past its expiry; "long" still has an hour left.
  // Only the expired one leaves the queue and the screen.
  clock_.advance(std::chrono::hours(1));
  manager().machine_woke();
  settle();
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"long"});
  EXPECT_EQ(centre_.removed, std::vector<std::string>{"short"});
  EXPECT_EQ(pings_.count("reconnect"), 1U);
}

}  // namespace
}  // namespace mw::state::ping_test
