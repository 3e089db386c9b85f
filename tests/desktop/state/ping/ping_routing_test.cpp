// What the manager does with a response to a ping's notification, handed
// over by the centre it answers for.

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/services/notifications/ping_categories.hpp"
#include "tests/desktop/state/ping/ping_fakes.hpp"

namespace mw::state::ping_test {
namespace {

using std::chrono::minutes;
namespace ping_ids = services::ping_notifications;

// Tests call the handler that the started manager installed on centre_, then read the outcome from
// the queue, the sheet flag and what the pings_ and centre_ fakes recorded.
class PingRoutingTest : public PingManagerFixture {
 protected:
  void SetUp() override {
    start();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to call a
    // handler that was never set.
    ASSERT_TRUE(centre_.handler) << "a started manager answers the centre";
  }
  // Plays one button press or typed reply and lets the work it starts finish, so a test can check
  // results on the next line.
  void respond_in_notification(const std::string& id, std::string_view action,
                               std::optional<std::string> text = std::nullopt) {
    services::NotificationResponse response;
    response.request_identifier = id;
    // The ping is found by this entry, not by request_identifier: the last test sends the right
    // request identifier under another key and nothing happens.
    response.user_info = {{std::string(ping_ids::notification_id_key), id}};
    response.action_identifier = std::string(action);
    response.user_text = std::move(text);
    centre_.handler(std::move(response));
    settle();
  }
};

TEST_F(PingRoutingTest, YesAndNoAnswerAndTheAnsweredNotificationLeaves) {
  arrive(ping("p1", "Ship?", "confirmation"));
  arrive(ping("p2", "Ship?", "confirmation"));
  respond_in_notification("p1", ping_ids::yes_action);
  respond_in_notification("p2", ping_ids::no_action);
  EXPECT_EQ(pings_.responses, (std::vector<std::pair<std::string, std::string>>{{"p1", "yes"}, {"p2", "no"}}));
  EXPECT_TRUE(queued_ids().empty());
  EXPECT_EQ(centre_.removed, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_FALSE(manager().show_response_sheet());
  EXPECT_TRUE(offline_ids().empty());
}

// A refused answer opens nothing: the window's notice says it was not
// sent, and the ping waits in the queue, its sheet opened only from the
// notice; or the notice says why it cannot be answered again.
TEST_F(PingRoutingTest, ARefusedAnswerKeepsThePingAndSaysSoWithoutOpeningTheSheet) {
  // stored_expiry has three outcomes: five minutes leaves a ping that can still be answered, zero
  // one that has run out by the time it is fetched, and none leaves nothing to fetch.
  struct Case {
    std::string name;
    std::optional<std::chrono::microseconds> stored_expiry;  // none: deleted
    bool queued;
    std::string notice;
  } const cases[] = {
      {"answered elsewhere", minutes(5), true,
       "Your answer to \u201cPing from AI Agent\u201d was not sent (The Internet connection appears to be offline.). The ping is "
       "waiting for an answer."},
      {"expired meanwhile", std::chrono::microseconds(0), false,
       "Your answer to a ping was not sent (The Internet connection appears to be offline.), and the ping has "
       "expired."},
      {"deleted", std::nullopt, false,
       "Your answer to a ping was not sent (The Internet connection appears to be offline.), and the ping is no "
       "longer available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left the sheet open, which would fail the check below that a
    // refusal opens nothing.
    manager().set_show_response_sheet(false);
    const std::string id = "ping-" + c.name;
    // The ping is stored but never passed to arrive, so it can enter the queue only through the
    // one fetch the manager makes after the refusal.
    if (c.stored_expiry) pings_.stored[id] = ping(id, "Ship?", "confirmation", *c.stored_expiry);
    pings_.respond_failures[id] = offline_failure();
    respond_in_notification(id, ping_ids::yes_action);
    EXPECT_EQ(pings_.count("fetch " + id), 1U);
    EXPECT_FALSE(manager().show_response_sheet()) << "nobody asked for the sheet";
    EXPECT_EQ(manager().unsent_answer(), c.notice);
    EXPECT_EQ(manager().queued_notification_ids().contains(id), c.queued);
    EXPECT_TRUE(offline_ids().empty()) << "an answer in a notification is never kept";

    manager().close_unsent_answer(true);
    EXPECT_FALSE(manager().unsent_answer());
    // With nothing queued the same choice leaves the sheet closed, since there is no ping to show.
    EXPECT_EQ(manager().show_response_sheet(), c.queued) << "Answer Again opens the sheet on a waiting ping";
    if (c.queued) {
      EXPECT_EQ(manager().current_notification()->id, id);
      // Emptying the queue matters to the rest of the test: the sheet shows the oldest ping, and
      // the last check expects p9 alone.
      manager().dismiss_current_notification();
      settle();
    }
  }
  // Dismissed, the notice leaves the sheet closed.
  pings_.stored["p9"] = ping("p9", "Ship?", "confirmation");
  pings_.respond_failures["p9"] = offline_failure();
  respond_in_notification("p9", ping_ids::yes_action);
  manager().close_unsent_answer(false);
  EXPECT_FALSE(manager().unsent_answer());
  EXPECT_FALSE(manager().show_response_sheet());
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"p9"});
}

// The sheet closed while its answer is on the way stays closed when the
// answer lands, another ping waiting or not.
TEST_F(PingRoutingTest, AnAnswerLandingAfterTheSheetClosedOpensNothing) {
  arrive(ping("p1"));
  arrive(ping("p2"));
  manager().set_show_response_sheet(true);
  // Holding the backend's reply keeps the answer in flight, which gives the test a moment to close
  // the sheet before it lands.
  pings_.hold_responses();
  manager().respond("first");
  ASSERT_TRUE(manager().is_responding());
  manager().set_show_response_sheet(false);
  pings_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager().is_responding(); }, 30000));
  // The answered p1 has left and p2 is now the oldest, yet its turn does not bring the sheet back.
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"p2"});
  EXPECT_FALSE(manager().show_response_sheet());
}

// p1 has arrived and is already queued, so the click must not add it again. p2 is only stored on
// the backend, so Respond has to fetch it and puts it behind p1.
TEST_F(PingRoutingTest, AClickOrRespondOpensTheSheetWithoutQueueingTwice) {
  arrive(ping("p1"));
  pings_.stored["p1"] = ping("p1");
  pings_.stored["p2"] = ping("p2");
  respond_in_notification("p1", services::default_action_identifier);
  EXPECT_TRUE(manager().show_response_sheet());
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"p1"});
  respond_in_notification("p2", ping_ids::respond_action);
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(manager().current_notification()->id, "p1") << "the sheet shows the oldest";
  // The one notification is from p1's arrival; p2 joined the queue without one.
  EXPECT_EQ(centre_.posted_ids(), std::vector<std::string>{"p1"}) << "opening posts nothing";
  EXPECT_TRUE(pings_.responses.empty());
}

// Only spaces and tabs count as blank. A lone line break is sent, and the text goes out untrimmed,
// with its leading spaces and final line break.
TEST_F(PingRoutingTest, ATypedReplyIsSentAsTypedUnlessItIsBlank) {
  arrive(ping("p1", "Why?", "text"));
  respond_in_notification("p1", ping_ids::respond_action, " \t  ");
  EXPECT_TRUE(pings_.responses.empty());
  // Respond without any text fetches the ping and opens the sheet, but a blank text must not fall
  // back to that.
  EXPECT_EQ(pings_.count("fetch p1"), 0U) << "a blank reply opens nothing either";
  EXPECT_FALSE(manager().show_response_sheet());
  respond_in_notification("p1", ping_ids::respond_action, "\n");
  respond_in_notification("p1", ping_ids::respond_action, "  because \n");
  EXPECT_EQ(pings_.responses, (std::vector<std::pair<std::string, std::string>>{{"p1", "\n"}, {"p1", "  because \n"}}))
      << "a line break is text";
}

// The ping's own dismiss button and the centre's general dismissal end the same way: the ping
// leaves the local queue and no dismissal is sent to the backend.
TEST_F(PingRoutingTest, DismissingANotificationForgetsThePingHereOnly) {
  arrive(ping("p1"));
  arrive(ping("p2"));
  respond_in_notification("p1", ping_ids::dismiss_action);
  respond_in_notification("p2", services::dismiss_action_identifier);
  EXPECT_TRUE(queued_ids().empty());
  EXPECT_TRUE(manager().queued_notification_ids().empty());
  EXPECT_EQ(pings_.count("dismiss p1") + pings_.count("dismiss p2"), 0U) << "still pending on the backend";
}

TEST_F(PingRoutingTest, AResponseWithoutThePingsIdOrWithAnUnknownActionDoesNothing) {
  arrive(ping("p1", "Ship?", "confirmation"));
  // A stored copy makes a fetch possible, so the zero fetches below show that the responses were
  // ignored, not that a lookup failed.
  pings_.stored["p1"] = ping("p1");
  // With the id under its proper key each of these actions would answer, drop or open the ping, so
  // the missing key alone is what stops them.
  for (const std::string_view action : {ping_ids::yes_action, ping_ids::dismiss_action, ping_ids::respond_action,
                                        services::default_action_identifier}) {
    services::NotificationResponse response;
    response.request_identifier = "p1";
    response.user_info = {{"otherKey", "p1"}};
    response.action_identifier = std::string(action);
    centre_.handler(response);
  }
  // Here the id is right and only the action is unknown, so the two conditions are checked apart.
  respond_in_notification("p1", "MAYBE_ACTION");
  settle();
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"p1"});
  EXPECT_TRUE(pings_.responses.empty());
  EXPECT_EQ(pings_.count("fetch p1"), 0U);
  EXPECT_FALSE(manager().show_response_sheet());
}

}  // namespace
}  // namespace mw::state::ping_test
