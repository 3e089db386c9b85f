// The per-address limiter on a fake clock: bursts, replenishment, refusals
// and their waits, what RATE_LIMIT_PER_MINUTE builds, sharing between
// threads, and how many addresses it remembers.

#include "server/rate_limiter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::server {
namespace {

using namespace std::chrono_literals;

// Checks below take their time as an argument, as an offset from this fixed instant, so no test
// sleeps and the waits come out exact.
const RateLimiter::Instant start = RateLimiter::Instant{} + 1h;

// Parses under a log capture, since reading a valid limit logs a line. A value that is refused
// marks the test failed but does not stop it: the caller goes on with a default RateLimit.
RateLimit limit_of(std::string_view value) {
  test::LogCapture log;
  auto limit = RateLimiter::limit_from_value(value);
  EXPECT_TRUE(limit.has_value()) << value;
  return limit.value_or(RateLimit{});
}

// Not a plain query: an admission uses up one request of the address's allowance, so the number
// and order of calls matter.
bool admitted(RateLimiter& limiter, std::string_view address, RateLimiter::Instant now) {
  return !limiter.check(address, now).has_value();
}

TEST(RateLimiter, RefusesTheRequestAfterTheBurstUntilOneIsReplenished) {
  RateLimiter limiter(limit_of("2"));
  EXPECT_TRUE(admitted(limiter, "192.0.2.1", start));
  EXPECT_TRUE(admitted(limiter, "192.0.2.1", start));

  // Two a minute is one every 60 s / 2 = 30 s, so with the burst gone at `start` the next is due
  // at start + 30s.
  EXPECT_EQ(limiter.check("192.0.2.1", start), RateLimitRefusal{30});
  // Waits are cut down to whole seconds: 29.5 s left reads as 29, and the 1 ms left on the next
  // line as 0, which is still a refusal.
  EXPECT_EQ(limiter.check("192.0.2.1", start + 500ms), RateLimitRefusal{29});
  EXPECT_EQ(limiter.check("192.0.2.1", start + 29'999ms), RateLimitRefusal{0});
  // This instant is earlier than the one just checked; the answer is again 29 because the refusal
  // in between changed nothing.
  const auto refusal = limiter.check("192.0.2.1", start + 500ms);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->body(), "Too Many Requests! Wait for 29s");
  EXPECT_EQ(refusal->headers(), (std::vector<HeaderField>{{"x-ratelimit-after", "29"}, {"retry-after", "29"}}));
  // Refusals take nothing.
  EXPECT_TRUE(admitted(limiter, "192.0.2.2", start + 1s));

  EXPECT_TRUE(admitted(limiter, "192.0.2.1", start + 30s));
  // The request that came back at 30 s was the only one, so the full 30 s wait starts over.
  EXPECT_EQ(limiter.check("192.0.2.1", start + 30s), RateLimitRefusal{30});
  // A quiet minute fills the whole burst again, and no more than it.
  EXPECT_TRUE(admitted(limiter, "192.0.2.1", start + 10min));
  EXPECT_TRUE(admitted(limiter, "192.0.2.1", start + 10min));
  EXPECT_FALSE(admitted(limiter, "192.0.2.1", start + 10min));
}

TEST(RateLimiter, SixtyThousandAMinuteReplenishesEveryMillisecond) {
  RateLimiter limiter(limit_of("60000"));
  EXPECT_EQ(limiter.limit().period, 1ms);
  for (int i = 0; i < 60'000; ++i) ASSERT_TRUE(admitted(limiter, "::1", start)) << i;
  // The next request is due in 1 ms, which is 0 in whole seconds.
  EXPECT_EQ(limiter.check("::1", start), RateLimitRefusal{0});
  EXPECT_TRUE(admitted(limiter, "::1", start + 1ms));
  EXPECT_FALSE(admitted(limiter, "::1", start + 1ms));
}

TEST(RateLimiter, SpellingsOfOneAddressShareAnAllowance) {
  const std::vector<std::vector<std::string>> groups = {
      {"10.0.0.1", "::ffff:10.0.0.1", "::FFFF:a00:1"},
      {"2001:db8::1", "2001:DB8:0:0::1", "2001:0db8:0000:0000:0000:0000:0000:0001"},
  };
  for (const auto& spellings : groups) {
    SCOPED_TRACE(spellings.front());
    // The burst equals the number of spellings, 3 and then 2, so the first pass empties a shared
    // allowance exactly. A spelling counted on its own would still have requests left and be
    // admitted in the second pass.
    RateLimiter limiter(limit_of(fmt::format("{}", spellings.size())));
    for (const std::string& address : spellings) EXPECT_TRUE(admitted(limiter, address, start)) << address;
    for (const std::string& address : spellings) EXPECT_FALSE(admitted(limiter, address, start)) << address;
  }
  // IPv4-compatible and plain IPv6 forms are other clients.
  RateLimiter limiter(limit_of("1"));
  EXPECT_TRUE(admitted(limiter, "10.0.0.1", start));
  EXPECT_TRUE(admitted(limiter, "::10.0.0.1", start));
  EXPECT_TRUE(admitted(limiter, "::a00:2", start));
}

// One row: the value read and what must come of it. `log` is compared for each row, `period` only
// where a limit is expected, and `error` only where `per_minute` is none.
struct ValueCase {
  std::optional<std::string> value;
  std::optional<std::uint32_t> per_minute;  // none: refused
  // 60,000 ms divided by `per_minute`, rounded down: 7 gives 8571 ms. For 60001 the division would
  // give 0, and that row expects a refusal.
  std::chrono::milliseconds period{0};
  std::vector<std::string> log;
  std::string error;
};

TEST(RateLimiter, ReadsTheLimitFromItsValue) {
  auto enabled = [](std::uint32_t n) {
    return std::vector<std::string>{fmt::format("info rate limiting enabled: {} requests per minute per IP", n)};
  };
  const std::string capped =
      "warning rate limit 4294967296 exceeds the largest unsigned 32-bit number and is capped at 4294967295";
  // Text that is no number falls back to 100 with no warning, and so does 18446744073709551616,
  // one past the 64-bit range. 4294967296 does parse, so it is capped with a warning and then
  // refused for its size. Zero is refused, not replaced by the default.
  const std::vector<ValueCase> cases = {
      {std::nullopt, 100, 600ms, enabled(100), ""},
      {"100", 100, 600ms, enabled(100), ""},
      {"+50", 50, 1200ms, enabled(50), ""},
      {"0050", 50, 1200ms, enabled(50), ""},
      {"7", 7, 8571ms, enabled(7), ""},
      {"1", 1, 60'000ms, enabled(1), ""},
      {"60000", 60'000, 1ms, enabled(60'000), ""},
      {" 50", 100, 600ms, enabled(100), ""},
      {"50 ", 100, 600ms, enabled(100), ""},
      {"-5", 100, 600ms, enabled(100), ""},
      {"abc", 100, 600ms, enabled(100), ""},
      {"", 100, 600ms, enabled(100), ""},
      {"+", 100, 600ms, enabled(100), ""},
      {"++5", 100, 600ms, enabled(100), ""},
      {"5e3", 100, 600ms, enabled(100), ""},
      {"\xff", 100, 600ms, enabled(100), ""},
      {"18446744073709551616", 100, 600ms, enabled(100), ""},
      {"0", std::nullopt, 0ms, {}, "config: rate limit must be greater than 0"},
      {"+0", std::nullopt, 0ms, {}, "config: rate limit must be greater than 0"},
      {"60001", std::nullopt, 0ms, {}, "config: failed to build rate limiter config"},
      {"4294967296", std::nullopt, 0ms, {capped}, "config: failed to build rate limiter config"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    test::LogCapture log;
    const auto limit = RateLimiter::limit_from_value(c.value);
    EXPECT_EQ(log.lines(), c.log);
    if (!c.per_minute) {
      ASSERT_FALSE(limit.has_value());
      EXPECT_EQ(limit.error().display(), c.error);
      continue;
    }
    // The streamed error is evaluated only when the assertion fails, so error() is not called on a
    // limit that was accepted.
    ASSERT_TRUE(limit.has_value()) << limit.error().display();
    EXPECT_EQ(*limit, (RateLimit{.per_minute = *c.per_minute, .period = c.period}));
  }
}

TEST(RateLimiter, ReadsTheEnvironment) {
  test::LogCapture log;
  {
    // The inner block ends this setting before the same variable is set again below.
    const test::ScopedEnv env("RATE_LIMIT_PER_MINUTE", "+3");
    const auto limiter = RateLimiter::from_env();
    ASSERT_TRUE(limiter.has_value());
    EXPECT_EQ((*limiter)->limit().per_minute, 3u);
  }
  const test::ScopedEnv env("RATE_LIMIT_PER_MINUTE", "0");
  const auto refused = RateLimiter::from_env();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "config: rate limit must be greater than 0");
}

// 32 threads make 3,200 attempts at one instant, so nothing is replenished and exactly the burst
// of 1,000 may pass. An update lost between threads would let more through.
TEST(RateLimiter, ConcurrentRequestsOfOneAddressConsumeTheBurstOnce) {
  RateLimiter limiter(limit_of("1000"));
  std::atomic<int> admissions = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 32; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        if (admitted(limiter, "2001:db8::7", start)) ++admissions;
        // Other clients meanwhile.
        (void)limiter.check(fmt::format("198.51.100.{}", i), start);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(admissions.load(), 1000);
}

TEST(RateLimiter, ForgetsAddressesWhoseAllowanceIsFullAgain) {
  RateLimiter limiter(limit_of("60000"));
  for (std::uint32_t i = 0; i < 100'000; ++i) {
    const auto now = start + std::chrono::milliseconds(i);
    // Even numbers become IPv6 and odd ones IPv4, with `i` split over the groups so that no
    // address repeats: 65537 gives 10.1.0.1.
    const std::string address = i % 2 == 0 ? fmt::format("2001:db8::{:x}:{:x}", i >> 16, i & 0xFFFF)
                                           : fmt::format("10.{}.{}.{}", i >> 16, (i >> 8) & 0xFF, i & 0xFF);
    ASSERT_TRUE(admitted(limiter, address, now)) << address;
  }
  // Each allowance is full again 1 ms after its single request, so hardly any entry still matters;
  // the bound leaves room for stale ones not yet swept.
  EXPECT_LE(limiter.tracked_addresses(), 1024u);
}

TEST(RateLimiter, RemembersAddressesStillShortOfTheirBurst) {
  RateLimiter limiter(limit_of("2"));
  ASSERT_TRUE(admitted(limiter, "192.0.2.1", start));
  ASSERT_TRUE(admitted(limiter, "192.0.2.1", start));
  // Ten thousand other clients sweep the map many times while the first
  // has one request back but not yet its whole burst.
  for (int i = 0; i < 10'000; ++i) {
    (void)limiter.check(fmt::format("2001:db8::{:x}", i), start + 30s + std::chrono::milliseconds(i));
  }
  EXPECT_TRUE(admitted(limiter, "192.0.2.1", start + 40s));
  // The request that returned at 30 s was just taken and the next is due at 60 s, hence 20. Had
  // the address been forgotten, a fresh burst of two would have admitted this one.
  EXPECT_EQ(limiter.check("192.0.2.1", start + 40s), RateLimitRefusal{20});
}

}  // namespace
}  // namespace mw::server
