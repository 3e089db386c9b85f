/*
 * Turns JSON ping rows into models and checks the result, along with the rules for queued answers
 * and the keys of the JSON bodies; no server takes part. Several tests take one valid row, change
 * a few columns and pass it through both reading steps, so a failure points at the changed
 * columns. Times come from a manual clock, which lets fallback dates and expiries be compared for
 * equality. Log captures cover the cases where a bad value is reported in the log rather than
 * returned as an error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data/json/json.hpp"
#include "desktop/services/ping/ping_records.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services::ping {
namespace {

using nlohmann::json;
using Status = models::AgentNotificationStatus;

// Serves as both creation and expiry time of the base row. Conversion does not refuse a row for
// being expired, so the tests need not care how this compares with the clock.
constexpr const char* stamp = "2026-03-05T10:20:30.123Z";

class PingRecordsTest : public ::testing::Test {
 protected:
  test::ManualClock clock_;
  // Rounded down to whole microseconds so that it equals the fallback dates the converters take
  // from the same clock.
  models::Date now() const { return std::chrono::floor<std::chrono::microseconds>(clock_.wall_now()); }

  static json row() {
    return {{"id", "p1"},          {"user_id", "u1"},     {"message", "Deploy now?"},
            {"status", "pending"}, {"created_at", stamp}, {"expires_at", stamp}};
  }
  // Goes through serialized text so that both steps which can refuse a row are run: reading the
  // JSON into the record, then converting the record to the model. A failure of the first step is
  // wrapped in the error type of the second, so a test looks at one result.
  RowRead converted(const json& value) {
    auto record = mw::json::read<AgentNotificationRecord>(value.dump());
    if (!record) return std::unexpected(models::MarblewickError{.kind = models::MarblewickErrorKind::internal,
                                                                .payload = record.error().brief()});
    return to_agent_notification(std::move(*record), clock_);
  }
  // A set, so the order of keys plays no part. Text that is not JSON makes parse throw, which
  // fails the test.
  static std::set<std::string> keys_of(const std::string& body) {
    std::set<std::string> keys;
    const json parsed = json::parse(body);
    for (const auto& [key, value] : parsed.items()) keys.insert(key);
    return keys;
  }
};

TEST_F(PingRecordsTest, OnlyTheFourStatusWordsConvert) {
  struct Case {
    const char* status;
    std::optional<Status> expected;
  };
  for (const auto& [status, expected] :
       {Case{"pending", Status::pending}, Case{"responded", Status::responded}, Case{"expired", Status::expired},
        Case{"dismissed", Status::dismissed}, Case{"Responded", std::nullopt}, Case{"cancelled", std::nullopt},
        Case{"", std::nullopt}}) {
    json value = row();
    value["status"] = status;
    auto notification = converted(value);
    EXPECT_EQ(notification.has_value(), expected.has_value()) << status;
    // The values are compared only when both exist; a mismatch in presence has already been
    // reported above.
    if (notification && expected) {
      EXPECT_EQ(notification->status, *expected) << status;
    }
  }
}

TEST_F(PingRecordsTest, TimestampsReadInEveryInternetFormAndFallBackSafely) {
  test::LogCapture log;
  for (const char* text : {"2026-03-05T10:20:30Z", "2026-03-05T10:20:30.123Z", "2026-03-05T10:20:30.123456+00:00"}) {
    json value = row();
    value["created_at"] = text;
    ASSERT_TRUE(converted(value)) << text;
  }
  // The silent log is the real proof here: a date that did not read would still give a
  // notification, by way of the fallback, but would leave an error line.
  EXPECT_TRUE(log.lines().empty()) << log.text();

  // A date without a time counts as unreadable. The two columns fall back differently: creation
  // becomes now, while expiry becomes a moment before now, so the ping is closed rather than open
  // without end.
  json value = row();
  value["created_at"] = "2026-03-05";
  value["expires_at"] = "never";
  const auto notification = converted(value);
  ASSERT_TRUE(notification);
  EXPECT_EQ(notification->created_at, now());
  EXPECT_LT(notification->expires_at, now()) << "an expiry that does not read is no open question";
  EXPECT_TRUE(notification->is_expired(clock_));
  EXPECT_TRUE(log.has("error Failed to parse created_at date: 2026-03-05, using safe fallback")) << log.text();
  EXPECT_TRUE(log.has("error Failed to parse expires_at date: never, using safe fallback")) << log.text();

  value = row();
  // Null is treated more strictly than unreadable text: text gets a fallback, null fails the row.
  value["expires_at"] = nullptr;
  EXPECT_FALSE(converted(value)) << "a missing expiry is no row";
}

TEST_F(PingRecordsTest, OptionalColumnsAndQuestionsStayAsTheRowHasThem) {
  json value = row();
  auto plain = converted(value);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->questions, std::nullopt);
  EXPECT_EQ(plain->input_type, std::nullopt);

  // An empty array gives an optional that holds an empty list, distinct from the nullopt of the
  // absent column above. A null in an optional column such as responded_device_id is accepted.
  value["questions"] = json::array();
  value["input_type"] = "multi_select";
  value["options_data"] = {"a", "b"};
  value["responded_device_id"] = nullptr;
  auto empty = converted(value);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->questions, std::vector<models::NotificationQuestion>{});
  EXPECT_EQ(empty->input_type, "multi_select");
  EXPECT_EQ(empty->effective_options(), (std::vector<std::string>{"a", "b"}));

  value["questions"] = {{{"id", "q1"}, {"label", "Env?"}, {"type", "choice"}, {"options", {"prod", "dev"}}},
                        {{"id", "q2"}, {"label", "Why?"}, {"type", "text"}, {"multi_select", true}}};
  auto asked = converted(value);
  ASSERT_TRUE(asked);
  ASSERT_EQ(asked->questions->size(), 2U);
  // A flag the question leaves out stays nullopt and is not turned into false.
  EXPECT_EQ((*asked->questions)[0].multi_select, std::nullopt);
  EXPECT_EQ((*asked->questions)[1].multi_select, true);

  value["questions"] = {{{"id", "q1"}, {"label", 3}, {"type", "choice"}}};
  EXPECT_FALSE(converted(value)) << "a question of the wrong shape fails the row";
}

TEST_F(PingRecordsTest, AReplyIsReadRowByRowSoABadRowHidesNoOther) {
  test::LogCapture log;
  json bad_status = row();
  bad_status["id"] = "p2";
  bad_status["status"] = "cancelled";
  json bad_type = row();
  bad_type["id"] = "p3";
  bad_type["response"] = 42;
  json secret = row();
  secret["id"] = "p4";
  secret["response"] = {{"hidden", "hunter2"}};
  // Of the four rows only p1 survives: p2 has an unknown status word, p3 a number and p4 an object
  // where the response should be text. That makes the three log lines expected below.
  const auto rows = notifications_of(json::array({row(), bad_status, bad_type, secret}).dump(), clock_);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1U);
  EXPECT_EQ(rows->front().id, "p1");
  EXPECT_EQ(log.lines_starting("error Dropped agent notification row").size(), 3U) << log.text();
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos) << "a row's values are never logged";
  // An object instead of an array is a failure of the whole reply, unlike a bad row inside an
  // array.
  EXPECT_FALSE(notifications_of("{}", clock_));
}

TEST_F(PingRecordsTest, AQueuedAnswerIsUsableUnlessUsedOrExpired) {
  const auto at = [](std::string_view text) { return *models::read_date(text); };
  models::QueuedResponse response{.id = "q", .user_id = "u", .message = "yes", .created_at = now()};
  EXPECT_TRUE(is_usable(response, now())) << "no expiry";
  response.expires_at = now();
  EXPECT_FALSE(is_usable(response, now())) << "an expiry equal to now has passed";
  response.expires_at = now() + std::chrono::seconds(1);
  EXPECT_TRUE(is_usable(response, now()));
  // The expiry is still one second ahead at this point, so only used_at can make the answer
  // unusable.
  response.used_at = at("2026-01-01T00:00:00Z");
  EXPECT_FALSE(is_usable(response, now())) << "used, whatever the expiry";

  test::LogCapture log;
  const QueuedResponseRecord record{.id = "q",
                                    .user_id = "u",
                                    .message = "yes",
                                    .created_at = "soon",
                                    .expires_at = "whenever",
                                    .used_at = std::nullopt,
                                    .used_for_notification_id = {}};
  // The expiry rule is the reverse of the one for pings: an unreadable expiry here means no
  // expiry, so the answer stays usable.
  const models::QueuedResponse read = to_queued_response(record, clock_);
  EXPECT_EQ(read.created_at, now());
  EXPECT_EQ(read.expires_at, std::nullopt) << "an unreadable expiry is none, and usable";
  EXPECT_TRUE(is_usable(read, now()));
  EXPECT_TRUE(log.has("error Failed to parse queue.created_at date: soon, using safe fallback")) << log.text();
}

TEST_F(PingRecordsTest, UsableAnswersComeOldestFirstAndEqualTimesKeepTheirOrder) {
  const auto answer = [&](std::string id, int minutes) {
    return models::QueuedResponse{
        .id = std::move(id), .user_id = "u", .message = "m", .created_at = now() - std::chrono::minutes(minutes)};
  };
  auto used = answer("used", 9);
  used.used_at = now();
  // The input has ages of 1, 5, 9 and 1 minutes. The one of 9 is used and drops out, a (5) comes
  // first, and b and c share the same time, so they must keep their input order; an unstable sort
  // could swap them.
  const auto ordered = usable_in_order({answer("b", 1), answer("a", 5), used, answer("c", 1)}, now());
  std::vector<std::string> ids;
  for (const auto& response : ordered) ids.push_back(response.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(PingRecordsTest, BodiesCarryExactlyTheirKeys) {
  // An optional that is not set leaves its key out instead of sending null, which in an update
  // would overwrite the column.
  EXPECT_EQ(keys_of(mw::json::to_string(AnswerBody{.response = "yes"})), (std::set<std::string>{"response", "status"}));
  EXPECT_EQ(keys_of(mw::json::to_string(AnswerBody{.response = "yes", .responded_device_id = "d"})),
            (std::set<std::string>{"response", "status", "responded_device_id"}));
  EXPECT_EQ(json::parse(mw::json::to_string(DismissBody{})), json({{"status", "dismissed"}}));
  EXPECT_EQ(keys_of(mw::json::to_string(QueuedAnswerBody{.user_id = "u", .message = "m"})),
            (std::set<std::string>{"user_id", "message"}));
  const json test = json::parse(mw::json::to_string(TestPingBody{.user_id = "u"}));
  EXPECT_EQ(test["options"], json({"Looks good!", "Got it", "Test response"}));
  EXPECT_EQ(test["message"], "This is a test notification from Marblewick Ping!");
}

}  // namespace
}  // namespace mw::services::ping
