// The manager's queue, answers from the sheet, dismissals and the answers
// kept while offline, over the scripted ping service.

#include <gtest/gtest.h>

#include <QTest>

#include <QCoro/QCoroTask>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/desktop/state/ping/ping_fakes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::state::ping_test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using Kind = models::MarblewickErrorKind;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t n = 0; n < times; ++n) text += piece;
  return text;
}

class PingQueueTest : public PingManagerFixture {
 protected:
  // Reads the file itself rather than asking the manager, so it shows what a next run would load.
  nlohmann::json stored_offline() {
    return nlohmann::json::parse(test::read_file(config_dir() / OfflineResponses::file_name));
  }
  // Answers kept from an earlier run.
  void keep_offline(const std::vector<std::pair<std::string, std::string>>& answers) {
    // Writes through the same class the manager's file is read with, then lets it go. Has to run
    // before the first manager() call, so that the manager is built over a folder that already
    // holds the answers.
    OfflineResponses earlier(config_dir());
    for (const auto& [id, text] : answers) ASSERT_TRUE(earlier.add(id, text, false));
  }
};

TEST_F(PingQueueTest, APingWhoseExpiryIsNowIsExpired) {
  start();
  // The manual clock does not move between the two, so the expiry equals the present to the
  // microsecond. Such a ping is dropped on arrival: no queue entry, no notification.
  arrive(ping("now", "Gone already?", std::nullopt, std::chrono::microseconds(0)));
  EXPECT_TRUE(queued_ids().empty()) << "an expiry equal to the time is past";
  EXPECT_TRUE(centre_.posted.empty());

  arrive(ping("soon", "First?", std::nullopt, seconds(5)));
  arrive(ping("later", "Second?"));
  ASSERT_EQ(manager().current_notification()->id, "soon");
  // Exactly the five seconds "soon" had, so the comparison is again one of equality. Expiry is
  // judged when the current ping is asked for; the expired entry itself goes with
  // remove_expired_notifications().
  clock_.advance(seconds(5));
  EXPECT_EQ(manager().current_notification()->id, "later") << "skipped once its expiry is reached";
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"soon", "later"})) << "skipped, not removed";

  manager().respond("yes");
  settle();
  EXPECT_EQ(pings_.responses, (std::vector<std::pair<std::string, std::string>>{{"later", "yes"}}));
  manager().remove_expired_notifications();
  EXPECT_TRUE(queued_ids().empty());
  EXPECT_TRUE(manager().queued_notification_ids().empty());
  // "later" left with its answer, "soon" with the clean-up after it; "now" is missing since it was
  // never shown.
  EXPECT_EQ(centre_.removed, (std::vector<std::string>{"later", "soon"}));
}

// Characters are what a reader sees: an accented letter written as a letter
// and a combining mark is one.
TEST_F(PingQueueTest, AnAnswerIsCheckedInCharactersOnceTrimmedAndSentAsGiven) {
  const std::string accented = "e\u0301";
  // Trimming serves the check alone. The second row is 10,000 accented letters, 20,000 code
  // points, between a no-break space with a blank and a blank with a line feed: it passes and is
  // sent with them. One letter more is refused.
  struct Case {
    std::string text;
    std::optional<std::string> error;
  } const cases[] = {
      {" \n\t \r\n", "Response cannot be empty"},
      {"\u00a0 " + repeated(accented, 10'000) + " \n", std::nullopt},
      {repeated("a", 10'000), std::nullopt},
      {repeated("a", 10'001), "Response is too long (max 10000 characters)"},
      {"\n" + repeated(accented, 10'001) + "\n", "Response is too long (max 10000 characters)"},
  };
  start();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.value_or("accepted"));
    const std::string id = "p" + std::to_string(++n);
    arrive(ping(id));
    pings_.responses.clear();
    manager().respond(c.text);
    // Read before settle(), so a refusal has to be known at once, without a round through the
    // event loop.
    EXPECT_EQ(manager().response_error(), c.error);
    settle();
    if (c.error) {
      EXPECT_TRUE(pings_.responses.empty());
      EXPECT_FALSE(manager().is_responding());
      EXPECT_EQ(queued_ids(), std::vector<std::string>{id});
      // A refused answer keeps its ping, which would otherwise still be the current one in the
      // next row.
      manager().dismiss_current_notification();
    } else {
      EXPECT_EQ(pings_.responses, (std::vector<std::pair<std::string, std::string>>{{id, c.text}}))
          << "the white space travels with the answer";
      EXPECT_TRUE(queued_ids().empty());
    }
  }
  manager().respond("anything");
  EXPECT_EQ(manager().response_error(), "No notification to respond to");
}

TEST_F(PingQueueTest, ASuccessfulAnswerMovesTheSheetOnAndClosesItAfterTheLast) {
  start();
  arrive(ping("p1"));
  arrive(ping("p2"));
  manager().set_show_response_sheet(true);
  manager().respond("ok");
  settle();
  EXPECT_FALSE(manager().is_responding());
  // The sheet stays open while another ping waits, here p2, and closes once the queue runs empty.
  EXPECT_TRUE(manager().show_response_sheet());
  EXPECT_EQ(manager().current_notification()->id, "p2");
  manager().respond("ok too");
  settle();
  EXPECT_FALSE(manager().show_response_sheet());
  EXPECT_EQ(centre_.removed, (std::vector<std::string>{"p1", "p2"})) << "answered notifications leave the screen";
  EXPECT_FALSE(manager().response_error());
}

// Only an answer that can wait for the network leaves the queue unsent: any
// other failure keeps the ping, with the reason, to answer again.
TEST_F(PingQueueTest, AFailedAnswerKeepsItsPingUnlessItWaitsOffline) {
  // Being offline is not enough by itself: the third row fails the same way as the first, but its
  // secure_text input keeps the answer off the disk, so the ping has to stay.
  struct Case {
    std::string name;
    std::optional<std::string> input_type;
    CloudFailure failure;
    std::string error;
    bool kept_offline;
  } const cases[] = {
      {"offline", std::nullopt, offline_failure(), "You're offline. Response will be sent when connected.", true},
      {"refused", std::nullopt, already_answered(),
       "Failed to send response: Invalid state: Notification has already been responded to", false},
      {"secret offline", "secure_text", offline_failure(),
       "Failed to send response: The Internet connection appears to be offline.", false},
  };
  test::LoggerCapture log(ping_notifications_log());
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "ping-" + c.name;
    arrive(ping(id, "Token?", c.input_type));
    pings_.respond_failures[id] = c.failure;
    manager().set_show_response_sheet(true);
    // All answers share one marker word, so a single search of the log covers every row.
    const std::string answer = "hunter2 for " + c.name;
    manager().respond(answer);
    settle();
    EXPECT_FALSE(manager().is_responding());
    EXPECT_EQ(manager().response_error(), c.error);
    // Read before the dismissal below, which would take the ping out of the queue and its
    // notification off the screen.
    const bool queued = manager().queued_notification_ids().contains(id);
    EXPECT_EQ(queued, !c.kept_offline) << "a ping leaves only for the offline queue";
    EXPECT_EQ(manager().show_response_sheet(), queued);
    EXPECT_EQ(std::ranges::count(offline_ids(), id), c.kept_offline ? 1 : 0);
    EXPECT_EQ(std::ranges::count(centre_.removed, id), 0) << "its notification still stands for it";
    if (queued) manager().dismiss_current_notification();
  }
  const std::string stored = test::read_file(config_dir() / OfflineResponses::file_name);
  EXPECT_NE(stored.find("hunter2 for offline"), std::string::npos);
  // Matches the id as well as the answer, since both carry the row's name; neither may be in the
  // file.
  EXPECT_EQ(stored.find("secret"), std::string::npos) << "a secret answer never reaches the disk";
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos) << "no answer reaches the log";
}

TEST_F(PingQueueTest, ASecondSendWhileOneRunsIsRefused) {
  start();
  arrive(ping("p1"));
  arrive(ping("p2"));
  // Keeps the first answer in flight; the fake has already recorded it, so one entry in responses
  // means that the second was not sent.
  pings_.hold_responses();
  manager().respond("first");
  ASSERT_TRUE(manager().is_responding());
  manager().respond("second");
  EXPECT_EQ(manager().response_error(), "A response is already being sent");
  EXPECT_EQ(pings_.responses.size(), 1U);

  pings_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !manager().is_responding(); }, 30000));
  // The success of the first also clears the refusal of the second, which is not sent later on its
  // own.
  EXPECT_FALSE(manager().response_error()) << "the first answer arrived";
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"p2"});
  EXPECT_EQ(pings_.responses, (std::vector<std::pair<std::string, std::string>>{{"p1", "first"}}));
}

// Room on the screen and a place in the queue are separate. The eleventh arrival takes p1's
// notification down, while p1 stays in the queue.
TEST_F(PingQueueTest, PingsBeyondTenStayQueuedAndOnlyTheOldestNotificationMakesRoom) {
  start();
  std::vector<std::string> ids;
  for (int n = 1; n <= 11; ++n) {
    ids.push_back("p" + std::to_string(n));
    arrive(ping(ids.back()));
  }
  EXPECT_EQ(queued_ids(), ids) << "the eleventh pending ping evicts nothing";
  EXPECT_EQ(manager().queued_notification_ids().size(), 11U);
  EXPECT_EQ(centre_.posted_ids(), ids);
  EXPECT_EQ(centre_.removed, std::vector<std::string>{"p1"}) << "ten notifications on screen at most";

  // p5 is still in the queue, so its id is recognised; a second post would make twelve.
  arrive(ping("p5"));
  EXPECT_EQ(centre_.posted.size(), 11U) << "a ping already queued is neither queued nor shown again";
}

TEST_F(PingQueueTest, AnsweredElsewhereLeavesTheQueueTheScreenAndAnEmptiedSheet) {
  start();
  arrive(ping("p1"));
  manager().set_show_response_sheet(true);
  // The channel's own callback, with no answer given here: the ping goes as it does after an
  // answer, and its notification with it.
  pings_.handlers.on_responded("p1");
  settle();
  EXPECT_TRUE(queued_ids().empty());
  EXPECT_FALSE(manager().show_response_sheet());
  EXPECT_FALSE(manager().response_error());
  EXPECT_EQ(centre_.removed, std::vector<std::string>{"p1"});
}

TEST_F(PingQueueTest, DismissingRemovesHereAndAsksTheBackendOnce) {
  test::LoggerCapture log(ping_notifications_log());
  start();
  manager().dismiss_current_notification();
  EXPECT_EQ(pings_.count("dismiss p1"), 0U);
  EXPECT_FALSE(manager().response_error());

  arrive(ping("p1"));
  arrive(ping("p2"));
  manager().set_show_response_sheet(true);
  // The ping is gone here whatever the backend says; the failure is logged and the request is not
  // tried again.
  pings_.dismiss_failure = refusal(Kind::network, "offline");
  manager().dismiss_current_notification();
  settle();
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"p2"});
  EXPECT_TRUE(manager().show_response_sheet()) << "on to the next ping";
  EXPECT_EQ(centre_.removed, std::vector<std::string>{"p1"});
  EXPECT_EQ(pings_.count("dismiss p1"), 1U);
  EXPECT_TRUE(log.has("error Failed to sync dismissal for p1: Network error: offline"));
  EXPECT_TRUE(offline_ids().empty()) << "dismissals are never kept";
}

// One answer still offline, one delivered and one the backend refuses: the
// refused one is reported with the backend's own reason.
TEST_F(PingQueueTest, AJoinSendsTheKeptAnswersOnceAndReportsWhyOnesAreDropped) {
  keep_offline({{"p1", "yes"}, {"p2", "ship it"}, {"p3", "no"}});
  // p2 has no entry and so is delivered. The three outcomes differ: p1 stays for the next join, p2
  // goes silently, p3 is dropped with a message.
  pings_.respond_failures["p1"] = offline_failure();
  pings_.respond_failures["p3"] = already_answered();
  test::LoggerCapture log(ping_notifications_log());
  start();

  // The fake reports connected and then returns success as well; a flush for each of the two would
  // record answers twice.
  EXPECT_EQ(pings_.responses,
            (std::vector<std::pair<std::string, std::string>>{{"p1", "yes"}, {"p2", "ship it"}, {"p3", "no"}}))
      << "one join sends each kept answer once";
  EXPECT_EQ(pings_.count("fetch_pending"), 1U);
  EXPECT_EQ(offline_ids(), std::vector<std::string>{"p1"});
  EXPECT_EQ(stored_offline(), nlohmann::json::parse(R"([{"notificationId":"p1","response":"yes"}])"));
  // Counts dropped answers alone: p1 is still waiting and p2 arrived, which leaves one.
  EXPECT_EQ(manager().response_error(),
            "1 queued response could not be delivered (Invalid state: Notification has already been responded to)");
  EXPECT_TRUE(
      log.has("error Dropping offline response for p3: Invalid state: Notification has already been "
              "responded to"));

  // The next join sends what is left, and asks for the pending pings again.
  pings_.respond_failures.erase("p1");
  pings_.pending = {ping("missed")};
  pings_.report(State::reconnecting);
  pings_.report(State::connected);
  settle();
  EXPECT_EQ(pings_.count("respond p1"), 2U);
  EXPECT_EQ(pings_.count("fetch_pending"), 2U);
  EXPECT_TRUE(offline_ids().empty());
  EXPECT_EQ(stored_offline(), nlohmann::json::array());
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"missed"});
}

TEST_F(PingQueueTest, AnswersGivenUpByAFlushWhileUnsubscribedOrByStopAreReported) {
  keep_offline({{"p1", "yes"}, {"p2", "no"}});
  test::LoggerCapture log(ping_notifications_log());
  // Nothing has been started, so the flush cannot send: it gives the answers up, empties the file
  // and names the reason.
  QCoro::waitFor(manager().flush_offline_queue());
  EXPECT_TRUE(pings_.responses.empty());
  EXPECT_TRUE(offline_ids().empty());
  EXPECT_EQ(stored_offline(), nlohmann::json::array());
  EXPECT_EQ(manager().response_error(), "2 queued responses could not be delivered (not subscribed to pings)");
  EXPECT_TRUE(log.has("error Dropping offline response for p2: not subscribed to pings"));

  start();
  arrive(ping("p3"));
  // Puts an answer into the offline queue while subscribed, so that stop() has one to give up.
  pings_.respond_failures["p3"] = offline_failure();
  manager().respond("later");
  settle();
  ASSERT_EQ(offline_ids(), std::vector<std::string>{"p3"});
  manager().stop();
  EXPECT_EQ(manager().response_error(), "1 queued response could not be delivered (pings were stopped)");
  EXPECT_TRUE(offline_ids().empty());
  EXPECT_EQ(stored_offline(), nlohmann::json::array());
}

// At quit the answers still waiting for a network stay in their file, for
// the next start to send; everything else ends as with stop.
TEST_F(PingQueueTest, ShutDownEndsThePingsButKeepsTheOfflineAnswersOnDisk) {
  start();
  arrive(ping("p1"));
  pings_.respond_failures["p1"] = offline_failure();
  manager().respond("later");
  settle();
  ASSERT_EQ(offline_ids(), std::vector<std::string>{"p1"});
  // Taken before shutting down, to compare the file's content rather than just its presence.
  const nlohmann::json kept = stored_offline();

  manager().shut_down();
  settle();
  EXPECT_FALSE(manager().is_subscribed());
  EXPECT_EQ(pings_.count("unsubscribe"), 1U);
  // Where stop() would report the answer as given up, this leaves it waiting, so there is nothing
  // to tell.
  EXPECT_FALSE(manager().response_error()) << "nothing was given up";
  EXPECT_EQ(stored_offline(), kept);
  // A second OfflineResponses over the same folder reads the file as the next run would.
  EXPECT_EQ(OfflineResponses(config_dir()).entries(),
            (std::vector<OfflineResponse>{{.notification_id = "p1", .response = "later"}}));
}

TEST_F(PingQueueTest, StopClearsEverythingAndUnsubscribesOnlyWhenSubscribed) {
  // Never started: the screen is cleared all the same and the offline file holds an empty array
  // afterwards, but there is no subscription to end.
  manager().stop();
  EXPECT_EQ(centre_.removed_all, 1);
  EXPECT_EQ(pings_.count("unsubscribe"), 0U);
  EXPECT_EQ(stored_offline(), nlohmann::json::array());

  start();
  arrive(ping("p1"));
  manager().set_show_response_sheet(true);
  ASSERT_TRUE(manager().is_subscribed());
  manager().stop();
  settle();
  EXPECT_FALSE(manager().is_subscribed());
  EXPECT_TRUE(queued_ids().empty());
  EXPECT_TRUE(manager().queued_notification_ids().empty());
  EXPECT_FALSE(manager().show_response_sheet());
  EXPECT_FALSE(manager().response_error());
  EXPECT_FALSE(manager().subscription_error());
  EXPECT_TRUE(manager().connection_state().is(State::disconnected));
  EXPECT_EQ(centre_.removed_all, 2);
  EXPECT_EQ(pings_.count("unsubscribe"), 1U);
}

TEST_F(PingQueueTest, PropertiesSignalOnlyRealChanges) {
  int sheet_signals = 0;
  int queue_signals = 0;
  QObject::connect(&manager(), &PingNotificationManager::showResponseSheetChanged, [&] { ++sheet_signals; });
  QObject::connect(&manager(), &PingNotificationManager::notificationQueueChanged, [&] { ++queue_signals; });
  // Already false, and the queue is already empty, so neither call changes a thing.
  manager().set_show_response_sheet(false);
  manager().remove_expired_notifications();
  EXPECT_EQ(sheet_signals, 0);
  EXPECT_EQ(queue_signals, 0);
  manager().set_show_response_sheet(true);
  manager().set_show_response_sheet(true);
  EXPECT_EQ(sheet_signals, 1);
  start();
  arrive(ping("p1"));
  arrive(ping("p1"));
  // One signal for two arrivals: the second has an id already queued. The start itself, with
  // nothing pending, gives none.
  EXPECT_EQ(queue_signals, 1);
}

}  // namespace
}  // namespace mw::state::ping_test
