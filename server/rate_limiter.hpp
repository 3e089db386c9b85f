#pragma once

// Requests per minute per client address, read once from
// RATE_LIMIT_PER_MINUTE at start-up, kept by the generic cell rate
// algorithm: an address not seen lately may send `rate` requests at once,
// and one more becomes allowed every 60,000 / rate milliseconds, up to
// `rate` again.
//
// Addresses are the connection's peer, never a forwarding header; an
// IPv4-mapped IPv6 address counts as its IPv4 address. Time comes in with
// every check, so callers pass their clock's reading (tests a fake one).
//
// Thread safety: `check` may be called from any number of threads at once;
// concurrent requests from one address each consume its allowance exactly
// once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "server/header_field.hpp"

namespace mw::server {

struct RateLimit {
  std::uint32_t per_minute = 100;  // also the burst size
  std::chrono::milliseconds period{600};  // one request is replenished per period
  bool operator==(const RateLimit&) const = default;
};

// A request that found no allowance, answered 429 without going further.
struct RateLimitRefusal {
  // Until the next request is allowed, in whole seconds rounded down: the
  // value of both `retry-after` and `x-ratelimit-after`.
  std::uint64_t wait_seconds = 0;

  // `x-ratelimit-after` and `retry-after`, both the wait.
  [[nodiscard]] std::vector<HeaderField> headers() const;
  // "Too Many Requests! Wait for {wait_seconds}s", as plain text.
  [[nodiscard]] std::string body() const;
  bool operator==(const RateLimitRefusal&) const = default;
};

class RateLimiter {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // Reads RATE_LIMIT_PER_MINUTE; see `limit_from_value`.
  [[nodiscard]] static Result<std::shared_ptr<RateLimiter>> from_env();

  // The limit a value of RATE_LIMIT_PER_MINUTE asks for (none: unset). A
  // value other than an optional "+" and decimal digits, or too large for
  // 64 bits, means 100. Fails with Config "rate limit must be greater than
  // 0" for 0; a value above 4,294,967,295 logs a warning "rate limit {n}
  // exceeds the largest unsigned 32-bit number and is capped at
  // 4294967295"; a value above 60,000 leaves no whole millisecond between
  // requests and fails with Config "failed to build rate limiter config".
  // An accepted limit is logged at info: "rate limiting enabled: {rate}
  // requests per minute per IP".
  [[nodiscard]] static Result<RateLimit> limit_from_value(std::optional<std::string_view> value);

  explicit RateLimiter(RateLimit limit);
  ~RateLimiter();
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  const RateLimit& limit() const noexcept { return limit_; }

  // Takes one request of `address` (an IPv4 or IPv6 address text) at `now`:
  // none when it is admitted, else how long to wait. A text that is no IP
  // address is keyed as it stands.
  [[nodiscard]] std::optional<RateLimitRefusal> check(std::string_view address, Instant now);

  // How many addresses the limiter remembers. An address whose allowance is
  // full again is forgotten in time, as a fresh one would start the same.
  [[nodiscard]] std::size_t tracked_addresses() const;

 private:
  struct Shard;

  RateLimit limit_;
  std::unique_ptr<Shard[]> shards_;
};

}  // namespace mw::server
