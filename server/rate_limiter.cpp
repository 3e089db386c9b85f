#include "server/rate_limiter.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

namespace mw::server {
namespace {

constexpr std::string_view limit_variable = "RATE_LIMIT_PER_MINUTE";
constexpr std::uint64_t default_per_minute = 100;
constexpr std::size_t shard_count = 16;
// A shard is swept once it holds this many addresses, or twice as many as
// were left by its last sweep, so sweeping costs O(1) per check on average.
constexpr std::size_t least_sweep_size = 64;

// An optional "+" and digits that fit in 64 bits, else nothing.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One key per client: an IP address as its 16 bytes, IPv4 in its mapped
// IPv6 form so that both spellings of one client share an allowance.
std::string address_key(std::string_view address) {
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    bytes[10] = bytes[11] = 0xFF;
    std::memcpy(bytes.data() + 12, &v4, 4);
  } else if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
    return "t" + text;
  }
  return "a" + std::string(bytes.begin(), bytes.end());
}

std::int64_t nanoseconds(RateLimiter::Instant instant) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
}

}  // namespace

std::vector<HeaderField> RateLimitRefusal::headers() const {
  const std::string wait = std::to_string(wait_seconds);
  return {{"x-ratelimit-after", wait}, {"retry-after", wait}};
}

std::string RateLimitRefusal::body() const { return fmt::format("Too Many Requests! Wait for {}s", wait_seconds); }

// Each address maps to its theoretical arrival time: the instant at which
// its allowance is full again, in nanoseconds of the clock.
struct RateLimiter::Shard {
  mutable std::mutex mutex;
  std::unordered_map<std::string, std::int64_t> arrivals;
  std::size_t sweep_size = least_sweep_size;
};

Result<std::shared_ptr<RateLimiter>> RateLimiter::from_env() {
  const char* value = std::getenv(limit_variable.data());
  auto limit = limit_from_value(value ? std::optional<std::string_view>(value) : std::nullopt);
  if (!limit) return std::unexpected(std::move(limit.error()));
  return std::make_shared<RateLimiter>(*limit);
}

Result<RateLimit> RateLimiter::limit_from_value(std::optional<std::string_view> value) {
  const std::uint64_t requested = value ? parse_count(*value).value_or(default_per_minute) : default_per_minute;
  if (requested == 0) return std::unexpected(Error::config("rate limit must be greater than 0"));
  constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
  if (requested > largest) {
    spdlog::warn("rate limit {} exceeds the largest unsigned 32-bit number and is capped at {}", requested, largest);
  }
  const std::uint64_t period_ms = 60'000 / requested;
  // Checked before anything says the limiter is on: a refused value starts
  // no server.
  if (period_ms == 0) return std::unexpected(Error::config("failed to build rate limiter config"));
  const auto per_minute = static_cast<std::uint32_t>(std::min(requested, largest));
  spdlog::info("rate limiting enabled: {} requests per minute per IP", per_minute);
  return RateLimit{.per_minute = per_minute, .period = std::chrono::milliseconds(period_ms)};
}

RateLimiter::RateLimiter(RateLimit limit) : limit_(limit), shards_(std::make_unique<Shard[]>(shard_count)) {}

RateLimiter::~RateLimiter() = default;

std::optional<RateLimitRefusal> RateLimiter::check(std::string_view address, Instant now) {
  const std::string key = address_key(address);
  Shard& shard = shards_[std::hash<std::string>{}(key) % shard_count];
  const std::int64_t at = nanoseconds(now);
  const std::int64_t period = std::chrono::duration_cast<std::chrono::nanoseconds>(limit_.period).count();
  // How far ahead of `now` the arrival time may run: the burst less the
  // request being taken.
  const std::int64_t tolerance = period * (static_cast<std::int64_t>(std::max<std::uint32_t>(limit_.per_minute, 1)) - 1);

  const std::scoped_lock lock(shard.mutex);
  if (shard.arrivals.size() >= shard.sweep_size) {
    std::erase_if(shard.arrivals, [at](const auto& entry) { return entry.second <= at; });
    shard.sweep_size = std::max(least_sweep_size, 2 * shard.arrivals.size());
  }
  const auto found = shard.arrivals.find(key);
  const std::int64_t arrival = found == shard.arrivals.end() ? at : std::max(found->second, at);
  if (arrival - at > tolerance) {
    const std::int64_t wait = arrival - tolerance - at;
    return RateLimitRefusal{.wait_seconds = static_cast<std::uint64_t>(wait / 1'000'000'000)};
  }
  if (found == shard.arrivals.end()) {
    shard.arrivals.emplace(key, arrival + period);
  } else {
    found->second = arrival + period;
  }
  return std::nullopt;
}

std::size_t RateLimiter::tracked_addresses() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < shard_count; ++i) {
    const std::scoped_lock lock(shards_[i].mutex);
    total += shards_[i].arrivals.size();
  }
  return total;
}

}  // namespace mw::server
