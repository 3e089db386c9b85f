// The manager with the real notification centre, against python-dbusmock's
// notification server on a private session bus: what the server is asked to
// show for each ping, and what the user's answers there do.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/work/work_pool.hpp"
#include "tests/desktop/services/notifications/notification_server.hpp"
#include "tests/desktop/state/ping/ping_fakes.hpp"

namespace mw::state::ping_test {
namespace {

using services::test_support::full_capabilities;
using services::test_support::NotifyCall;

// Joins the real notification centre to a fake ping channel. A test usually starts a server, then
// the manager, then delivers pings through the handlers the manager registered with the fake, and
// reads the fake's records to see what was sent back. The manager is declared last because it is
// built on the members above it, which must outlive it.
class PingBusTest : public services::test_support::NotificationServerTest {
 protected:
  void TearDown() override {
    // The order matters: the manager goes first, then jobs still in the shared pool finish, and
    // only then does the base class take down what they may be using.
    manager_.reset();
    mw::work::work_pool().waitForDone();
    NotificationServerTest::TearDown();
  }

  PingNotificationManager& manager() {
    // Built on first use, so a test can choose the server's capabilities, or have no server at
    // all, before the manager exists.
    if (!manager_) {
      manager_ = std::make_unique<PingNotificationManager>(pings_, centre(), dir_.path() / "config", clock_, waits_);
    }
    return *manager_;
  }
  void start() {
    manager().start();
    settle();
    // Pings are delivered by calling this handler, so a manager that has not subscribed is caught
    // here and not at the first delivery.
    ASSERT_TRUE(pings_.handlers.on_new);
  }
  [[nodiscard]] models::AgentNotification ping(const std::string& id, std::string message,
                                               std::optional<std::string> input_type,
                                               std::optional<std::string> title = std::nullopt) const {
    models::AgentNotification notification;
    notification.id = id;
    notification.user_id = "user-1";
    notification.message = std::move(message);
    // Times come from the manual clock, cut to the microseconds the model stores. The expiry is
    // ten minutes of that clock away, so a slow test run does not bring it nearer.
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now());
    notification.created_at = now;
    notification.expires_at = now + std::chrono::minutes(10);
    notification.input_type = std::move(input_type);
    notification.title = std::move(title);
    return notification;
  }
  // The channel reports a new ping; the server's id of its notification
  // once it is shown (the mock numbers them 1, 2, ...).
  uint arrive(const models::AgentNotification& notification) {
    // The count before delivery gives the id: with two notifications already shown, the wait is
    // for a third call and the id returned is 3. This holds only while each ping makes exactly one
    // call to the server, and a ping that is not shown uses up the whole wait.
    const std::size_t before = notify_calls().size();
    pings_.handlers.on_new(notification);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notify_calls().size() == before + 1; }, 30000)) << "never shown";
    round_trip();
    return static_cast<uint>(before + 1);
  }
  std::optional<NotifyCall> shown_as(const QString& summary) {
    // The list is kept in a local because the search result points into it, and the match is
    // returned by value. The first match wins, so pings looked up this way need different titles.
    const auto calls = notify_calls();
    const auto found = std::ranges::find(calls, summary, &NotifyCall::summary);
    if (found == calls.end()) return std::nullopt;
    return *found;
  }

  test::TempDir dir_;
  test::ManualClock clock_;
  test::ClockSleeper waits_{clock_};
  FakePings pings_;
  std::unique_ptr<PingNotificationManager> manager_;
};

TEST_F(PingBusTest, EachKindOfPingIsShownWithItsActions) {
  start_server(full_capabilities);
  start();
  std::string long_question;
  // The question is 101 characters long, and the body expected below is its first 97 and three
  // dots, 100 in all. A confirmation cut like this offers Respond in place of Yes and No.
  for (int n = 0; n < 101; ++n) long_question += "?";
  struct Case {
    models::AgentNotification notification;
    QString body;
    // A flat list of pairs, each an action's key followed by the label shown for it.
    QStringList actions;
    QString placeholder;
  } const cases[] = {
      {ping("p1", "Look at the build", std::nullopt, "Plain"),
       "Look at the build",
       {"default", "Open", "RESPOND_ACTION", "Respond", "DISMISS_ACTION", "Dismiss"},
       {}},
      {ping("p2", "Deploy <prod> & tag?", "confirmation", "Confirm"),
       "Deploy &lt;prod&gt; &amp; tag?",
       {"default", "Open", "YES_ACTION", "Yes", "NO_ACTION", "No", "DISMISS_ACTION", "Dismiss"},
       {}},
      {ping("p3", "Which branch?", "text", "Text"),
       "Which branch?",
       {"default", "Open", "inline-reply", "Reply", "DISMISS_ACTION", "Dismiss"},
       "Your response"},
      {ping("p4", long_question, "confirmation", "Long"),
       QString::fromStdString(long_question.substr(0, 97) + "..."),
       {"default", "Open", "RESPOND_ACTION", "Respond", "DISMISS_ACTION", "Dismiss"},
       {}},
      {ping("p5", "Anything?", "secure_text"),
       "Anything?",
       {"default", "Open", "RESPOND_ACTION", "Respond", "DISMISS_ACTION", "Dismiss"},
       {}},
  };
  for (const auto& c : cases) arrive(c.notification);
  for (const auto& c : cases) {
    // The last case has no title, so it is looked up under the manager's default one.
    const QString title = QString::fromStdString(c.notification.title.value_or("Ping from AI Agent"));
    SCOPED_TRACE(title.toStdString());
    const auto shown = shown_as(title);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->app_name, "Marblewick");
    EXPECT_EQ(shown->body, c.body) << "escaped once, for a server that reads markup";
    EXPECT_EQ(shown->actions, c.actions);
    EXPECT_EQ(shown->hints.value("sound-name").toString(), "message-new-instant");
    // A hint that was not sent reads as an empty string, so the cases with an empty placeholder
    // also check that no reply text was offered.
    EXPECT_EQ(shown->hints.value("x-kde-reply-placeholder-text").toString(), c.placeholder);
  }
}

TEST_F(PingBusTest, YesInTheNotificationAnswersAndClosesIt) {
  start_server(full_capabilities);
  start();
  const uint shown = arrive(ping("p1", "Deploy?", "confirmation"));
  invoke_action(shown, "YES_ACTION");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pings_.responses.empty(); }, 30000));
  // The whole list is compared, so an answer sent twice would fail too.
  EXPECT_EQ(pings_.responses, (std::vector<std::pair<std::string, std::string>>{{"p1", "yes"}}));
  // The close travels over the bus after the answer is recorded, so it needs a wait of its own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::ranges::count(closed_ids(), shown) == 1; }, 30000))
      << "the answered notification is closed";
  EXPECT_TRUE(manager().notification_queue().empty());
}

TEST_F(PingBusTest, ClearingTheNotificationDismissesThePingHereOnly) {
  start_server(full_capabilities);
  start();
  const uint shown = arrive(ping("p1", "Deploy?", std::nullopt));
  close_by_server(shown, 2);
  // Waiting for the queue to empty shows that the manager has handled the close. Without it, the
  // zero counts below could pass merely because nothing had happened yet.
  EXPECT_TRUE(QTest::qWaitFor([&] { return manager().notification_queue().empty(); }, 30000));
  EXPECT_EQ(pings_.count("dismiss p1"), 0U);
  EXPECT_TRUE(pings_.responses.empty());
}

TEST_F(PingBusTest, AReplyOfBlanksSendsNothingAndATypedOneIsSentAsTyped) {
  start_server(full_capabilities);
  start();
  const uint shown = arrive(ping("p1", "Which branch?", "text"));
  reply_inline(shown, "   \t ");
  reply_inline(shown, " main ");
  // Signals come in order: once the second is answered, the first was seen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pings_.responses.empty(); }, 30000));
  // Leaves time for an unwanted second answer to turn up before the list is compared.
  settle();
  // The spaces around the word are kept: blanks decide only whether there is a reply, not what is
  // sent.
  EXPECT_EQ(pings_.responses, (std::vector<std::pair<std::string, std::string>>{{"p1", " main "}}));
  EXPECT_EQ(pings_.count("fetch p1"), 0U);
}

TEST_F(PingBusTest, WithoutInlineRepliesReplyOpensTheSheet) {
  // These capabilities leave out inline replies, so the button keeps the label Reply but carries
  // the key that opens the sheet.
  start_server("actions body");
  start();
  const auto question = ping("p1", "Which branch?", "text");
  pings_.stored["p1"] = question;
  const uint shown = arrive(question);
  EXPECT_EQ(notify_calls().back().actions,
            (QStringList{"default", "Open", "RESPOND_ACTION", "Reply", "DISMISS_ACTION", "Dismiss"}));
  invoke_action(shown, "RESPOND_ACTION");
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager().show_response_sheet(); }, 30000));
  EXPECT_EQ(manager().current_notification()->id, "p1");
  // Opening the sheet sends nothing; the ping still waits for its answer.
  EXPECT_TRUE(pings_.responses.empty());
}

TEST_F(PingBusTest, WithoutAServerPermissionIsDeniedAndPingsStillQueue) {
  start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager().permission_denied(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return manager().permission_status() == services::NotificationAuthorizationStatus::denied; }, 30000));
  // The handler is called directly because the arrival helper waits for a call to the server, and
  // there is no server here to receive one.
  pings_.handlers.on_new(ping("p1", "Deploy?", std::nullopt));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return manager().subscription_error() ==
               "Failed to show notification: Permission denied: No desktop notification service is running";
      },
      30000));
  // The ping stays queued although showing it failed, so it can still be answered in the
  // application.
  EXPECT_EQ(manager().notification_queue().size(), 1U);
}

}  // namespace
}  // namespace mw::state::ping_test
