/*
 * Checks what a notification server is told when requests are posted, replaced and removed, and
 * what the centre reports when no server or no bus is there. Most tests start the mock server with
 * chosen capabilities, post through the fixture's centre, then read the calls the mock recorded.
 * The fixture builds its centre on first use and keeps it until it is reset, so a test that
 * restarts the server without a reset also tests how the centre copes with the change. Clicks come
 * back the other way, as server signals that end up in responses_.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

#include "tests/desktop/services/notifications/notification_server.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using test_support::full_capabilities;
using test_support::NotificationServerTest;
namespace ping = ping_notifications;

using NotificationPostingTest = NotificationServerTest;

// Each category's buttons as the server is asked to show them, a click on
// the notification first; the text category's field only where the server
// has inline replies.
TEST_F(NotificationPostingTest, EachCategoryOffersItsActionsAsTheServerCanShowThem) {
  struct Case {
    std::string capabilities;
    std::string_view category;
    // Keys and labels alternate, as Notify carries them: {"default", "Open"} is one action, not
    // two.
    QStringList actions;
    // The inline reply's placeholder and button; empty: no reply field.
    QString placeholder;
    QString submit;
  } const cases[] = {
      {full_capabilities,
       ping::category_identifier,
       {"default", "Open", "RESPOND_ACTION", "Respond", "DISMISS_ACTION", "Dismiss"},
       {},
       {}},
      {full_capabilities,
       ping::confirm_category_identifier,
       {"default", "Open", "YES_ACTION", "Yes", "NO_ACTION", "No", "DISMISS_ACTION", "Dismiss"},
       {},
       {}},
      {full_capabilities,
       ping::text_category_identifier,
       {"default", "Open", "inline-reply", "Reply", "DISMISS_ACTION", "Dismiss"},
       "Your response",
       "Send"},
      {"actions body",
       ping::text_category_identifier,
       {"default", "Open", "RESPOND_ACTION", "Reply", "DISMISS_ACTION", "Dismiss"},
       {},
       {}},
      {full_capabilities, "NOT_REGISTERED", {"default", "Open"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " with " + c.capabilities);
    // From the second case on, this first stops the former case's server. The new one begins with
    // an empty record, so exactly one Notify is expected below.
    start_server(c.capabilities);
    // The next post builds a new centre, so no case depends on what the centre learned from the
    // server before.
    centre_.reset();
    post(ping_request("ping-1", c.category));
    const auto calls = notify_calls();
    ASSERT_EQ(calls.size(), 1U);
    const auto& notify = calls[0];
    EXPECT_EQ(notify.app_name, "Marblewick");
    EXPECT_EQ(notify.replaces_id, 0U);
    EXPECT_EQ(notify.summary, "Ping from AI Agent");
    EXPECT_EQ(notify.actions, c.actions);
    EXPECT_EQ(notify.expire_timeout, -1) << "the server's own time";
    EXPECT_EQ(notify.hints.value("urgency").toInt(), 1);
    EXPECT_FALSE(notify.hints.contains("category")) << "freedesktop categories are another thing";
    // A hint that was not sent reads as an invalid QVariant, whose toString() is empty. The cases
    // with {} therefore hold when the hint is absent.
    EXPECT_EQ(notify.hints.value("x-kde-reply-placeholder-text").toString(), c.placeholder);
    EXPECT_EQ(notify.hints.value("x-kde-reply-submit-button-text").toString(), c.submit);
  }
}

TEST_F(NotificationPostingTest, TheBodyIsEscapedOnlyForAServerThatReadsMarkup) {
  // The bare ampersand shows the order of escaping: were "<" replaced before "&", the expected
  // "&lt;" would come out as "&amp;lt;".
  const std::string body = "Merge <feature> & deploy? a > b";
  struct Case {
    std::string capabilities;
    QString shown;
  } const cases[] = {
      {"actions body body-markup", "Merge &lt;feature&gt; &amp; deploy? a &gt; b"},
      {"actions body", QString::fromStdString(body)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities);
    // The centre is not reset here, unlike in the test above: the one that escaped for the first
    // server must send the plain text to the second.
    start_server(c.capabilities);
    post(ping_request("ping-1", ping::category_identifier, body));
    const auto calls = notify_calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].body, c.shown);
    EXPECT_EQ(calls[0].summary, "Ping from AI Agent") << "a title is never markup";
  }
}

TEST_F(NotificationPostingTest, TheSoundFlagAsksForTheMessageSoundOrForSilence) {
  start_server(full_capabilities);
  auto loud = ping_request("ping-1", ping::category_identifier);
  // A different identifier, so that this is a second notification and not a replacement of the
  // first.
  auto quiet = ping_request("ping-2", ping::category_identifier);
  quiet.sound = false;
  post(loud);
  post(quiet);
  const auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].hints.value("sound-name").toString(), "message-new-instant");
  EXPECT_FALSE(calls[0].hints.contains("suppress-sound"));
  EXPECT_FALSE(calls[1].hints.contains("sound-name"));
  EXPECT_TRUE(calls[1].hints.value("suppress-sound").toBool());
}

TEST_F(NotificationPostingTest, PostingARequestAgainReplacesItsDeliveredNotification) {
  start_server(full_capabilities);
  const uint first = post(ping_request("ping-1", ping::category_identifier, "first"));
  // Another notification in between shows that the replaced one is found by its request
  // identifier, not taken to be the latest. The ids run 1, 2, and then 1 again.
  post(ping_request("ping-2", ping::category_identifier));
  const uint again = post(ping_request("ping-1", ping::category_identifier, "second"));
  const auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 3U);
  EXPECT_EQ(calls[2].replaces_id, first);
  EXPECT_EQ(calls[2].body, "second");
  EXPECT_EQ(again, first);
  centre().remove_delivered({"ping-1"});
  // A single close: the two posts of ping-1 share one server notification. The question goes over
  // the connection the centre uses, so a close it has already sent is on record by then.
  EXPECT_EQ(closed_ids(), std::vector<uint>{first});
}

TEST_F(NotificationPostingTest, RemovalClosesTheServersNotificationsAndForgetsThem) {
  start_server(full_capabilities);
  const uint first = post(ping_request("ping-1", ping::category_identifier));
  const uint second = post(ping_request("ping-2", ping::confirm_category_identifier));
  const uint third = post(ping_request("ping-3", ping::text_category_identifier));

  // An identifier that was never posted has no server id, so it must add no close and must not
  // hinder the removal of the other.
  centre().remove_delivered({"ping-2", "never-posted"});
  EXPECT_EQ(closed_ids(), std::vector<uint>{second});
  // Once removed it is gone: no second close, and its buttons answer nothing.
  centre().remove_delivered({"ping-2"});
  EXPECT_EQ(closed_ids(), std::vector<uint>{second});
  invoke_action(second, "YES_ACTION");

  centre().remove_all_delivered();
  // The record grows over the whole test, so the earlier close of the second is still in it.
  // Sorting leaves the order of the other closes open.
  auto closed = closed_ids();
  std::ranges::sort(closed);
  EXPECT_EQ(closed, (std::vector<uint>{first, second, third}));
  centre().remove_all_delivered();
  EXPECT_EQ(closed_ids().size(), 3U);
  invoke_action(first, "DISMISS_ACTION");

  // A fresh post still answers, after every signal above.
  const uint fourth = post(ping_request("ping-4", ping::category_identifier));
  invoke_action(fourth, "DISMISS_ACTION");
  ASSERT_TRUE(responses_reach(1));
  // responses_reach waits for at least one response, so the exact count matters here: the clicks
  // on the removed notifications were signalled earlier and would already be in the list.
  ASSERT_EQ(responses_.size(), 1U);
  EXPECT_EQ(responses_[0].request_identifier, "ping-4");
}

TEST_F(NotificationPostingTest, ARequestRemovedWhileItIsPostedIsNeverShown) {
  start_server(full_capabilities);
  auto posting = centre().post(ping_request("ping-1", ping::category_identifier));
  // Nothing runs the event loop between the two calls, so the removal arrives while the post is
  // still waiting to go on.
  centre().remove_delivered({"ping-1"});
  const auto posted = QCoro::waitFor(std::move(posting));
  // A post overtaken by its removal still counts as a success, not as an error.
  EXPECT_TRUE(posted);
  EXPECT_TRUE(notify_calls().empty());
  EXPECT_TRUE(closed_ids().empty());

  // The same for clearing everything, which must also reach a request that is not delivered yet.
  auto cleared = centre().post(ping_request("ping-2", ping::category_identifier));
  centre().remove_all_delivered();
  EXPECT_TRUE(QCoro::waitFor(std::move(cleared)));
  EXPECT_TRUE(notify_calls().empty());
}

TEST_F(NotificationPostingTest, ACentreThatGoesWhileItPostsEndsThePostUnshown) {
  start_server(full_capabilities);
  auto posting = centre().post(ping_request("ping-1", ping::category_identifier));
  // The test still holds the task, so the post outlives its centre and must end with an error
  // rather than wait for ever.
  centre_.reset();
  const auto posted = QCoro::waitFor(std::move(posting));
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error().kind, Kind::internal);
  EXPECT_TRUE(notify_calls().empty());
}

TEST_F(NotificationPostingTest, WithoutAServerPostingIsRefusedAndPermissionIsNotGiven) {
  // The this-> is needed: inside its own initializer, plain centre would already mean the new
  // variable. This one centre sees the server missing, then running, then gone.
  auto& centre = this->centre();
  const auto posted = QCoro::waitFor(centre.post(ping_request("ping-1", ping::category_identifier)));
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error().kind, Kind::permissionDenied);
  EXPECT_EQ(posted.error().description(), "Permission denied: No desktop notification service is running");

  const auto refused = QCoro::waitFor(centre.request_authorization({.alert = true, .sound = true, .badge = true}));
  EXPECT_FALSE(refused.granted);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->kind, Kind::permissionDenied);
  EXPECT_EQ(QCoro::waitFor(centre.authorization_status()), NotificationAuthorizationStatus::denied);

  // A server that comes later is found by the next question.
  start_server(full_capabilities);
  const auto granted = QCoro::waitFor(centre.request_authorization({.alert = true, .sound = true, .badge = true}));
  EXPECT_TRUE(granted.granted);
  EXPECT_FALSE(granted.error);
  EXPECT_EQ(QCoro::waitFor(centre.authorization_status()), NotificationAuthorizationStatus::authorized);
  EXPECT_TRUE(QCoro::waitFor(centre.post(ping_request("ping-1", ping::category_identifier))));

  // And one that goes is missed again.
  stop_server();
  const auto gone = QCoro::waitFor(centre.post(ping_request("ping-2", ping::category_identifier)));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, Kind::permissionDenied);
}

TEST_F(NotificationPostingTest, WithoutABusPostingIsRefused) {
  mw::test::TempDir dir;
  const QString name = QStringLiteral("marblewick-notify-nowhere");
  {
    // The directory is new and holds no such socket, so connectToBus gives back a connection that
    // is not connected. The fixture's own bus plays no part.
    FreedesktopNotificationCentre centre(
        QDBusConnection::connectToBus(QString::fromStdString("unix:path=" + (dir.path() / "no-bus").string()), name));
    const auto posted = QCoro::waitFor(centre.post(ping_request("ping-1", ping::category_identifier)));
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().kind, Kind::permissionDenied);
    EXPECT_EQ(posted.error().payload, "No session bus to reach the desktop notification service");
    EXPECT_EQ(QCoro::waitFor(centre.authorization_status()), NotificationAuthorizationStatus::denied);
  }
  // The centre has ended with the block above before its named connection is dropped, the order
  // close_bus keeps too.
  QDBusConnection::disconnectFromBus(name);
}

// A new server numbers from the start again: an id the old one gave means
// another notification there, perhaps another program's.
TEST_F(NotificationPostingTest, AServerThatRestartsTakesItsNotificationsWithIt) {
  start_server(full_capabilities);
  const uint old_id = post(ping_request("ping-1", ping::category_identifier));
  stop_server();
  start_server(full_capabilities);
  const uint new_id = post(ping_request("ping-2", ping::category_identifier));
  // The rest proves something only if the ids collide: both are 1, the old one for ping-1 and the
  // new one for ping-2.
  ASSERT_EQ(new_id, old_id) << "the mock numbers from 1 again";

  // If the centre still tied ping-1 to id 1, this would close ping-2's notification.
  centre().remove_delivered({"ping-1"});
  EXPECT_TRUE(closed_ids().empty());
  // The click carries only the id, so a leftover entry for ping-1 could claim it.
  invoke_action(new_id, "default");
  ASSERT_TRUE(responses_reach(1));
  EXPECT_EQ(responses_[0].request_identifier, "ping-2");
  EXPECT_EQ(responses_[0].action_identifier, default_action_identifier);
}

}  // namespace
}  // namespace mw::services
