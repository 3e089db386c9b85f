// The process ending while calls still run on the worker pool: each child
// process below starts one call, lets it get under way, and exits. The exit
// must end cleanly, the call having ended first, while the log and libcurl
// it uses are still there, and must not wait for a server that never
// answers.
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "core/ffi/futures.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/supabase/retry.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/raw_http_server.hpp"

namespace mw::ffi {
namespace {

using namespace std::chrono_literals;

void ignored(std::uint64_t, std::int8_t) {}

// Runs `body` on the pool, waits until `under_way` says it is, and exits;
// the body's result is written to stderr, where the parent reads it.
[[noreturn]] void exit_during(std::function<std::string()> body, std::future<void> under_way) {
  // The log as well, for the parent to read.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("pool exit"));
  auto future = CoreFuture::make(worker_pool(), [body = std::move(body)]() mutable {
    const std::string ended = body();
    std::fprintf(stderr, "the call ended: %s\n", ended.c_str());
    spdlog::info("The call ended outcome={}", ended);
    return CallOutcome{};
  });
  future->poll(ignored, 0);
  if (under_way.wait_for(30s) != std::future_status::ready) std::fprintf(stderr, "the call never got under way\n");
  std::exit(0);
}

net::HttpRequest request_to(std::string url) {
  net::HttpRequest request{.url = std::move(url), .url_source = security::UrlSource::UserConfigured};
  request.limits.timeout = 0ms;  // only the exit can end the exchange
  return request;
}

std::string text_of(const Result<net::HttpResponse>& reply) {
  return reply ? "status " + std::to_string(reply->status) : reply.error().display();
}

// Tells the test the retry loop is waiting, then waits as the machine does.
class AnnouncingSleeper final : public platform::Sleeper {
 public:
  explicit AnnouncingSleeper(std::promise<void>& waiting) : waiting_(waiting) {}
  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) override {
    if (!announced_) waiting_.set_value();
    announced_ = true;
    return platform::machine_sleeper().sleep_for(delay, stop);
  }
  bool start_wait(std::chrono::nanoseconds, std::stop_token, std::function<void(bool)>) override { return false; }

 private:
  std::promise<void>& waiting_;
  bool announced_ = false;
};

class PoolExitDeathTest : public testing::Test {
 protected:
  // Each child starts afresh, with a pool of its own.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PoolExitDeathTest, AnExchangeWithAServerThatNeverAnswersIsGivenUp) {
  EXPECT_EXIT(
      {
        test::RawHttpServer silent;
        exit_during(
            [url = silent.url("/")] {
              net::CurlHttpClient http;
              return text_of(http.send(request_to(url)));
            },
            std::async(std::launch::async, [&silent] { (void)silent.wait_for_requests(1); }));
      },
      testing::ExitedWithCode(0), "the call ended: .*request cancelled");
}

TEST_F(PoolExitDeathTest, AWaitBetweenRetriesIsCutShort) {
  EXPECT_EXIT(
      {
        std::promise<void> waiting;
        auto under_way = waiting.get_future();
        exit_during(
            [&waiting] {
              net::CurlHttpClient http;
              AnnouncingSleeper sleeper(waiting);
              // No one listens there: each attempt fails at once, and the
              // wait after it would be an hour.
              const supabase::RetryConfig config{
                  .initial_delay = 1h, .max_delay = 1h, .overall_timeout = 24h, .max_retries = 5};
              return text_of(supabase::execute_with_retry(
                  http, request_to("http://127.0.0.1:" + std::to_string(test::free_port()) + "/"), config,
                  platform::machine_clock(), sleeper));
            },
            std::move(under_way));
      },
      testing::ExitedWithCode(0), "the call ended: .*request cancelled");
}

TEST_F(PoolExitDeathTest, ACallThatIgnoresTheEndDoesNotHoldTheExit) {
  EXPECT_EXIT(
      {
        std::promise<void> started;
        auto under_way = started.get_future();
        exit_during(
            [&started] {
              std::promise<void> never;
              started.set_value();
              never.get_future().wait();
              return std::string("unreachable");
            },
            std::move(under_way));
      },
      testing::ExitedWithCode(0), "still running as the process ended");
}

}  // namespace
}  // namespace mw::ffi
