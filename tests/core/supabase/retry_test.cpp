// The retrying send with the recording HTTP client, a clock moved by hand
// and a sleeper that waits no time: which replies are resent, how long each
// wait is, and how the loop ends.

#include <gtest/gtest.h>

#include "core/supabase/retry.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/recording_http_client.hpp"

namespace mw::supabase {
namespace {

using std::chrono::seconds;
using Waits = std::vector<std::chrono::nanoseconds>;

// A failure without any reply, the kind that is worth sending again.
Error refused() { return Error::network(HttpError{.code = 7, .message = "connection refused"}); }

// Forwards to the recording client; each send first takes `per_send` of
// clock time, as a request that runs into its time-out does.
class SlowClient final : public net::HttpClient {
 public:
  // Both references are kept, so the recording client and the clock must outlive this object.
  SlowClient(test::RecordingHttpClient& inner, test::ManualClock& clock, std::chrono::nanoseconds per_send)
      : inner_(inner), clock_(clock), per_send_(per_send) {}
  Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    // Time passes before the inner client answers, so a send that fails still uses up its share of
    // the budget.
    clock_.advance(per_send_);
    return inner_.send(request);
  }

 private:
  test::RecordingHttpClient& inner_;
  test::ManualClock& clock_;
  std::chrono::nanoseconds per_send_;
};

class CloudRetry : public ::testing::Test {
 protected:
  test::RecordingHttpClient http;
  test::ManualClock clock;
  // Keeps a reference to `clock`, which must therefore be declared above it. Waiting moves that
  // clock forward, so waits count against the time budget although no real time passes.
  test::ManualSleeper sleeper{clock};
  RetryConfig config;
  // A request that passes the checks made before sending: a valid address, and https because it
  // carries credentials. Tests spoil one part of it at a time.
  net::HttpRequest request{.method = "POST",
                           .url = "https://project.example.test/rest/v1/notes",
                           .url_source = security::UrlSource::UserConfigured,
                           .credentials = true,
                           .body = SecretString(R"({"name":"n"})")};

  Result<net::HttpResponse> run(net::HttpClient& client) {
    return execute_with_retry(client, request, config, clock, sleeper);
  }
  Result<net::HttpResponse> run() { return run(http); }
  // An empty argument leaves the header out altogether, which is the case where the wait falls
  // back to the doubling delay.
  void rate_limited(std::string retry_after = {}) {
    test::RecordingHttpClient::Answer answer{.status = 429};
    if (!retry_after.empty()) answer.headers.emplace_back("Retry-After", retry_after);
    http.answer(std::move(answer));
  }
};

TEST_F(CloudRetry, TransportFailuresWaitTwoFourEightSixteenThenGiveUp) {
  // Five attempts have only four waits between them, as nothing follows the last one.
  for (int i = 0; i < 5; ++i) http.fail(refused());
  test::LogCapture log;
  auto reply = run();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "http: connection refused");
  EXPECT_EQ(sleeper.waits(), (Waits{seconds(2), seconds(4), seconds(8), seconds(16)}));
  EXPECT_EQ(http.sent().size(), 5u);
  // The log counts attempts from 1, and only the fifth line is an error; the ones before it are
  // warnings.
  EXPECT_EQ(log.lines().front(), "warning Network error, retrying attempt=1 error=http: connection refused");
  EXPECT_EQ(log.lines().back(),
            "error Network request failed after max retries attempt=5 error=http: connection refused");
  // Every attempt sent the same request.
  for (const auto& sent : http.sent()) EXPECT_EQ(sent.body, R"({"name":"n"})");
}

// The wait depends on how many attempts have failed, whatever the reason. The 429 comes second and
// so waits 4 seconds instead of starting again at 2.
TEST_F(CloudRetry, ATransportErrorAndARateLimitShareOneCounter) {
  http.fail(refused());
  rate_limited();
  http.answer({.status = 201, .body = "[]"});
  auto reply = run();
  ASSERT_TRUE(reply) << reply.error().display();
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(sleeper.waits(), (Waits{seconds(2), seconds(4)}));
}

TEST_F(CloudRetry, RetryAfterIsTakenWhenItIsAWholeNumber) {
  // Accepted are digits with at most one leading plus, limited to the 32-second cap, so 120 waits
  // 32. Anything else, spaces and dates included, is treated as no header and gives the first
  // delay of 2 seconds. The last two rows sit on either side of the unsigned 64-bit limit: the
  // largest value is read and capped, one that does not fit is ignored. The cap has to come before
  // the conversion to nanoseconds, which would overflow.
  const struct {
    std::string value;
    std::chrono::nanoseconds wait;
  } cases[] = {
      {"3", seconds(3)},
      {"120", seconds(32)},
      {"+7", seconds(7)},
      {"0", seconds(0)},
      {"1.5", seconds(2)},
      {"-1", seconds(2)},
      {" 3", seconds(2)},
      {"3 ", seconds(2)},
      {"+", seconds(2)},
      {"Wed, 21 Oct 2026 07:28:00 GMT", seconds(2)},
      {"99999999999999999999", seconds(2)},  // beyond 64 bits
      {"18446744073709551615", seconds(32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A new sleeper per case starts with an empty list of waits. The clock is shared and runs on
    // for 88 seconds over the table, beyond the 60-second budget, so the budget must be measured
    // from the start of each call.
    test::ManualSleeper fresh(clock);
    rate_limited(c.value);
    http.answer({.status = 200, .body = "[]"});
    ASSERT_TRUE(execute_with_retry(http, request, config, clock, fresh));
    EXPECT_EQ(fresh.waits(), Waits{c.wait});
  }
}

TEST_F(CloudRetry, TheFifthRateLimitEndsTheCallWithoutAWait) {
  for (int i = 0; i < 5; ++i) rate_limited();
  test::LogCapture log;
  auto reply = run();
  ASSERT_FALSE(reply);
  // The last 429 is turned into an error; the caller never receives it as a reply.
  EXPECT_EQ(reply.error().display(), "supabase: Rate limit exceeded");
  EXPECT_EQ(sleeper.waits(), (Waits{seconds(2), seconds(4), seconds(8), seconds(16)}));
  EXPECT_EQ(log.lines().front(), "warning Rate limited, retrying attempt=1 retry_after=none");
  EXPECT_EQ(log.lines().back(), "error Rate limit exceeded attempt=5 max=5");
}

TEST_F(CloudRetry, ServerErrorsAndOtherRefusalsAreNotResent) {
  // These replies are returned as they are, with a success result, and judging the status is left
  // to the caller. Five statuses must therefore make exactly five sends.
  for (const long status : {500L, 503L, 401L, 404L, 409L}) {
    http.answer({.status = status});
    auto reply = run();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, status);
  }
  EXPECT_EQ(http.sent().size(), 5u);
  EXPECT_TRUE(sleeper.waits().empty());
}

// The clock runs 30 for the first send, 2 waiting, 30 for the second and 4 waiting, which makes
// 66. The budget is looked at before a send, so at 32 the second one still goes out, and at 66 the
// third does not. The error names the 60-second limit, the log the time really spent.
TEST_F(CloudRetry, TwoTimeOutsSpendTheBudget) {
  SlowClient slow(http, clock, seconds(30));
  http.fail(Error::network(HttpError{.code = 28, .message = "Operation timed out after 30000 milliseconds"}));
  http.fail(Error::network(HttpError{.code = 28, .message = "Operation timed out after 30000 milliseconds"}));
  test::LogCapture log;
  auto reply = run(slow);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "supabase: operation timed out after 60 seconds (2 attempts)");
  EXPECT_EQ(http.sent().size(), 2u);
  EXPECT_EQ(log.lines().back(), "error Operation exceeded overall timeout elapsed_secs=66 timeout_secs=60 attempts=2");
}

TEST_F(CloudRetry, AnOversizedReplyIsNotResent) {
  // Here a reply did arrive, with status 200, and sending again would only fetch the same large
  // body once more.
  http.fail(Error::network(HttpError{.code = 23, .status = 200, .message = "response larger than 268435456 bytes"}));
  auto reply = run();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "http: response larger than 268435456 bytes");
  EXPECT_EQ(http.sent().size(), 1u);
}

TEST_F(CloudRetry, ARequestThatCannotBeSentIsRefusedBeforeAnything) {
  // The first pair has a malformed address, the second a line feed inside a header value. Both end
  // in the same message.
  for (const auto& [url, header] : {std::pair<std::string, std::string>{"not a url", "apikey: k"},
                                    std::pair<std::string, std::string>{"https://h.example.test", "apikey: k\nx"}}) {
    request.url = url;
    request.headers = {SecretString(header)};
    auto reply = run();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().display(), "supabase: failed to clone request for retry");
  }
  // Credentials over plain http to another machine: the rule's own refusal.
  request.url = "http://project.example.test/rest/v1/notes";
  // The header with the line feed is still set from the loop and would be refused first, hiding
  // the rule under test.
  request.headers.clear();
  EXPECT_EQ(run().error().kind(), ErrorKind::Security);
  // Covers all three refusals above: none of them reached the HTTP client.
  EXPECT_TRUE(http.sent().empty());
}

TEST_F(CloudRetry, AStopEndsTheWait) {
  std::stop_source stop;
  request.stop = stop.get_token();
  http.fail(refused());
  // The stop is already requested when the call begins, so the wait after the first failure ends
  // at once. The result is the cancellation, and no second send follows.
  stop.request_stop();
  auto reply = run();
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "http: request cancelled");
  EXPECT_EQ(http.sent().size(), 1u);
}

TEST(CloudBackoff, DoublesFromTheInitialDelayUpToTheCap) {
  const RetryConfig config;
  // The delay is 2 seconds doubled once per earlier attempt: 2, 4, 8, 16, 32.
  EXPECT_EQ(backoff_delay(config, 1), seconds(2));
  EXPECT_EQ(backoff_delay(config, 4), seconds(16));
  EXPECT_EQ(backoff_delay(config, 5), seconds(32));
  // Two doubled 199 times is far beyond 64 bits, so the cap must hold without that product being
  // computed.
  EXPECT_EQ(backoff_delay(config, 200), seconds(32));
  // Leading zeros are allowed and the number is still read as decimal.
  EXPECT_EQ(parse_retry_after("007"), 7u);
}

}  // namespace
}  // namespace mw::supabase
