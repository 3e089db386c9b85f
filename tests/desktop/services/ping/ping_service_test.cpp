/*
 * Runs the ping service, signed in as one user, against an emulated cloud and checks both what its
 * calls return and which requests they send. Tests put rows straight into the emulator's tables,
 * wait for the service's coroutine, then read the rows back or look through the journal of
 * requests. Time comes from the fixture's manual clock, so expiry filters can be compared as exact
 * text. A last test builds the service on a manager without a client and expects errors and no
 * traffic.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/services/date_formatting.hpp"
#include "desktop/services/ping/ping_service.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services::test_support {
namespace {

using nlohmann::json;
using Kind = models::MarblewickErrorKind;
using Status = models::AgentNotificationStatus;
using test::cloud::Fault;

constexpr const char* pings_path = "/rest/v1/agent_notifications";
constexpr const char* queue_path = "/rest/v1/agent_notification_queue";

class PingServiceTest : public SignedInTest {
 protected:
  // The base setup has to run first, since manager_ is dereferenced right after it. The journal is
  // cleared last, so that the request counts in the tests start from zero.
  void SetUp() override {
    SignedInTest::SetUp();
    channels_ = std::make_unique<RealtimeService>(*manager_, RealtimeServiceSeams{.clock = &clock_});
    service_ = std::make_unique<PingService>(*manager_, *channels_);
    emulator_.journal().clear();
  }

  PingService& service() { return *service_; }
  // Makes a blocking call of a coroutine by running a nested event loop until the task has
  // finished, so the assertions after it see the final state.
  template <class T>
  T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
  }

  // A ping as an agent puts it; `more` sets or overrides its columns.
  std::string seed_ping(json more = json::object()) {
    // Columns left out are filled in by the emulator: a ping seeded with no extras is pending and
    // not yet expired. The id is read from the last row of the table, so it belongs to the ping
    // just added.
    json row = {{"user_id", user_id_}, {"message", "Deploy now?"}};
    row.update(more);
    emulator_.seed("agent_notifications", json::array({row}));
    return emulator_.rows("agent_notifications").back()["id"].get<std::string>();
  }
  // Reads the table afresh on each call, so it shows what a write left behind. The result is a
  // JSON null when no row has the id.
  json ping_row(const std::string& id) {
    for (const auto& row : emulator_.rows("agent_notifications")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
  // Gives the same text form the service puts in its query. While the clock stands still, at(0)
  // therefore matches the filter of a request already sent.
  std::string at(std::chrono::seconds from_now) {
    const auto time = clock_.wall_now() + from_now;
    return date_formatting::format(time);
  }
  static std::set<std::string> keys_of(const std::string& body) {
    std::set<std::string> keys;
    const json parsed = json::parse(body);
    for (const auto& [key, value] : parsed.items()) keys.insert(key);
    return keys;
  }

  std::unique_ptr<RealtimeService> channels_;
  // Declared after channels_, which it is built on: members are destroyed in reverse order, so the
  // service goes first.
  std::unique_ptr<PingService> service_;
};

TEST_F(PingServiceTest, ThePendingListHoldsOpenQuestionsNewestFirstAndNothingFailOpen) {
  const std::string older = seed_ping({{"message", "older"}, {"created_at", at(std::chrono::seconds(-60))}});
  const std::string newer = seed_ping({{"message", "newer"}});
  // This row and the next two each miss the list for a reason of their own: an expiry one second
  // past, a status already answered, and a status word outside the known ones.
  seed_ping({{"message", "expired"}, {"expires_at", at(std::chrono::seconds(-1))}});
  seed_ping({{"message", "answered"}, {"status", "responded"}});
  seed_ping({{"message", "odd"}, {"status", "cancelled"}});

  test::LogCapture log;
  auto pending = wait(service().fetch_pending_notifications());
  ASSERT_TRUE(pending) << pending.error().full_description;
  std::vector<std::string> messages;
  for (const auto& ping : *pending) messages.push_back(ping.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"newer", "older"}));
  for (const auto& ping : *pending) EXPECT_EQ(ping.status, Status::pending);

  const auto sent = requests_to("GET", pings_path);
  ASSERT_EQ(sent.size(), 1U);
  const auto query = test::cloud::query_pairs(sent[0].raw_query);
  // The pairs are compared in order as well as by content. Status and expiry are both filtered by
  // the server, and gt is strict, so a ping that expires exactly now is no longer open.
  EXPECT_EQ(query,
            (std::vector<std::pair<std::string, std::string>>{{"select", "*"},
                                                              {"status", "eq.pending"},
                                                              {"expires_at", "gt." + at(std::chrono::seconds(0))},
                                                              {"order", "created_at.desc"}}));
}

TEST_F(PingServiceTest, AnAnswerMarksThePingAndNamesTheDevice) {
  const std::string id = seed_ping({{"options", {"Yes", "No"}}});
  const std::string device = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  ASSERT_TRUE(wait(service().respond(id, "Yes", device)));
  const json row = ping_row(id);
  EXPECT_EQ(row["status"], "responded");
  EXPECT_EQ(row["response"], "Yes");
  EXPECT_EQ(row["responded_device_id"], device);

  const auto patches = requests_to("PATCH", pings_path);
  ASSERT_EQ(patches.size(), 1U);
  EXPECT_EQ(keys_of(patches[0].body), (std::set<std::string>{"response", "status", "responded_device_id"}));
  // The write repeats the pending condition, so the server checks and updates in one step even if
  // the row changed after the service read it. Selecting id makes the reply list the changed rows,
  // which is how a write that changed none can be told apart.
  const auto query = test::cloud::query_pairs(patches[0].raw_query);
  EXPECT_EQ(query, (std::vector<std::pair<std::string, std::string>>{
                       {"select", "id"}, {"id", "eq." + id}, {"status", "eq.pending"}}));

  // Needs a ping of its own, since the one above is answered and would be refused.
  EXPECT_TRUE(wait(service().dismiss(seed_ping())));
}

TEST_F(PingServiceTest, WhatCannotBeAnsweredIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* what;
    json columns;
    Kind kind;
    const char* message;
  };
  // The second case breaks both rules at once, a past expiry and a status that is not pending;
  // getting the expiry error shows that the expiry is checked before the status.
  for (const auto& [what, columns, kind, message] : {
           Case{"expired, still pending",
                {{"expires_at", at(std::chrono::seconds(-1))}},
                Kind::expired,
                "Notification has expired"},
           Case{"expired and answered: the expiry first",
                {{"expires_at", at(std::chrono::seconds(-1))}, {"status", "expired"}},
                Kind::expired,
                "Notification has expired"},
           Case{"dismissed",
                {{"status", "dismissed"}},
                Kind::invalidState,
                "Notification has already been responded to"},
       }) {
    emulator_.journal().clear();
    const std::string id = seed_ping(columns);
    // One ping serves both calls, because a refusal leaves it unchanged. The PATCH check after the
    // loop covers the two together.
    for (const bool dismissing : {false, true}) {
      auto refused = dismissing ? wait(service().dismiss(id)) : wait(service().respond(id, "yes"));
      ASSERT_FALSE(refused) << what;
      ASSERT_TRUE(refused.error().app_error) << what;
      EXPECT_EQ(refused.error().app_error->kind, kind) << what;
      EXPECT_EQ(refused.error().app_error->payload, message) << what;
    }
    EXPECT_TRUE(requests_to("PATCH", pings_path).empty()) << what;
  }

  // This id is well formed but matches no row, so the refusal comes from the lookup and not from
  // the check of the id's form.
  auto missing = wait(service().respond("2f1e0c4a-1111-4222-8333-444455556666", "yes"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().app_error->payload, "Notification not found");
  EXPECT_TRUE(requests_to("PATCH", pings_path).empty());
  // Placed in a query as it stands, the & would begin a second filter.
  EXPECT_FALSE(wait(service().respond("p1&status=neq.x", "yes"))) << "an id that is no UUID is not sent";
}

TEST_F(PingServiceTest, AnAnswerAnotherDeviceGaveFirstIsNoSuccess) {
  const std::string id = seed_ping();
  // The other answer is in place before the service reads the row, so this refusal comes from the
  // read.
  send_as_second_device("PATCH", std::string(pings_path) + "?id=eq." + id,
                        {{"status", "responded"}, {"response", "theirs"}});
  auto late = wait(service().respond(id, "mine"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().app_error->kind, Kind::invalidState);
  EXPECT_EQ(ping_row(id)["response"], "theirs");

  // The other device answers between this one's read and its write: the
  // write, held to a pending row, changes no row and says so.
  const std::string raced = seed_ping();
  // The ping is still pending in the table, so the read passes and only the write meets the
  // changed reply. A success status with an empty list is what an update that matches no row
  // returns, so the service must look at the body and not just the status.
  emulator_.add_fault(Fault{.method = "PATCH",
                            .path = pings_path,
                            .kind = Fault::Kind::status,
                            .status = 200,
                            .headers = {{"Content-Type", "application/json"}},
                            .body = "[]"});
  auto answered = wait(service().respond(raced, "mine"));
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().app_error->kind, Kind::invalidState);
  EXPECT_EQ(answered.error().app_error->payload, "Notification has already been responded to");
}

TEST_F(PingServiceTest, ALookupIsNoneForAnUnknownIdAndTheTestPingIsTheUsersOwn) {
  // A lookup of an unknown id succeeds with an empty optional, while answering the same id is an
  // error.
  EXPECT_EQ(wait(service().fetch_notification("2f1e0c4a-1111-4222-8333-444455556666")).value(), std::nullopt);
  const std::string id = seed_ping({{"input_type", "confirmation"}, {"title", "Deploy"}});
  auto found = wait(service().fetch_notification(id));
  // Two layers are checked: the call succeeded, and it found a row.
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->input_type, "confirmation");
  EXPECT_EQ((*found)->title, "Deploy");

  auto test = wait(service().send_test_notification());
  ASSERT_TRUE(test) << test.error().full_description;
  EXPECT_EQ(test->status, Status::pending);
  EXPECT_EQ(test->options, (std::vector<std::string>{"Looks good!", "Got it", "Test response"}));
  const auto posts = requests_to("POST", pings_path);
  ASSERT_EQ(posts.size(), 1U);
  const json body = json::parse(posts[0].body);
  // The body sends no status, so the pending status in the returned ping comes from the stored
  // row's default.
  EXPECT_EQ(keys_of(posts[0].body), (std::set<std::string>{"user_id", "message", "options"}));
  EXPECT_EQ(body["user_id"], user_id_);
  EXPECT_EQ(body["message"], "This is a test notification from Marblewick Ping!");
}

TEST_F(PingServiceTest, QueuedAnswersAreListedWhileUsableOldestFirst) {
  auto lasting = wait(service().add_queued_response("ship it", std::nullopt));
  ASSERT_TRUE(lasting) << lasting.error().full_description;
  EXPECT_EQ(lasting->expires_at, std::nullopt);
  // Without an expiry the key is left out of the body altogether.
  EXPECT_EQ(keys_of(requests_to("POST", queue_path).at(0).body), (std::set<std::string>{"user_id", "message"}));

  const auto past = std::chrono::floor<std::chrono::microseconds>(clock_.wall_now() - std::chrono::minutes(1));
  auto stale = wait(service().add_queued_response("too late", past));
  ASSERT_TRUE(stale) << "an answer already expired is still stored";
  // Gives the next answer a later creation time than the first; otherwise the expected order would
  // rest on how ties are handled.
  advance(std::chrono::seconds(1));
  auto later = wait(service().add_queued_response("later", std::nullopt));
  ASSERT_TRUE(later);
  // Seeded directly, because add_queued_response takes only a message and an expiry. The queue now
  // holds four answers, of which the expired and the used one must not be listed.
  emulator_.seed("agent_notification_queue",
                 json::array({{{"user_id", user_id_}, {"message", "used"}, {"used_at", at(std::chrono::seconds(0))}}}));

  auto listed = wait(service().fetch_queued_responses());
  ASSERT_TRUE(listed) << listed.error().full_description;
  std::vector<std::string> messages;
  for (const auto& response : *listed) messages.push_back(response.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"ship it", "later"}));

  ASSERT_TRUE(wait(service().remove_queued_response(lasting->id)));
  // A delete that matches no row counts as success, so a caller may repeat it.
  ASSERT_TRUE(wait(service().remove_queued_response(lasting->id))) << "removing twice is no error";
  EXPECT_EQ(wait(service().fetch_queued_responses())->size(), 1U);
}

// Built on the plain services fixture, without the sign-in of the tests above, so the test makes
// its own manager and never gives it a client.
class UnconfiguredPingTest : public ServicesTest {};

TEST_F(UnconfiguredPingTest, EveryOperationNeedsAClient) {
  SupabaseClientManager manager(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  RealtimeService channels(manager, RealtimeServiceSeams{.clock = &clock_});
  PingService service(manager, channels);
  auto pending = QCoro::waitFor(service.fetch_pending_notifications());
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error().app_error->kind, Kind::notInitialized);
  auto test = QCoro::waitFor(service.send_test_notification());
  ASSERT_FALSE(test);
  // The empty journal shows that both calls failed before anything was sent.
  EXPECT_TRUE(emulator_.journal().requests().empty());
}

}  // namespace
}  // namespace mw::services::test_support
