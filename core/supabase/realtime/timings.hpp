#pragma once

// The realtime connection's clock constants, in one value so that tests can
// run the whole protocol faster. Every constant is a whole number of
// `second`s; `scaled(100)` makes a second last 10 ms.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace mw::supabase::realtime {

struct RealtimeTimings {
  std::chrono::nanoseconds second{std::chrono::seconds(1)};
  // How long opening a socket may take, in seconds.
  std::int64_t connect_seconds = 30;
  // Whether an outage is tried through to its end: the wait between two
  // attempts never grows past `probe()` and no attempt is the last. Off,
  // the back-off alone paces them and the tenth is the last, leaving the
  // owner to start again.
  bool keep_trying = false;

  [[nodiscard]] static RealtimeTimings scaled(std::int64_t divisor) {
    return RealtimeTimings{.second = std::chrono::nanoseconds(std::chrono::seconds(1)) / std::max<std::int64_t>(divisor, 1)};
  }

  [[nodiscard]] std::chrono::nanoseconds heartbeat_period() const { return second * 20; }
  [[nodiscard]] std::chrono::nanoseconds connect_timeout() const { return second * connect_seconds; }
  // A join unconfirmed for this many whole seconds is given up.
  static constexpr std::int64_t join_timeout_seconds = 11;
  // min(1 s × 2^(n − 1), 300 s), saturating; n = 0 counts as 1.
  [[nodiscard]] std::chrono::nanoseconds backoff(std::uint32_t n) const {
    const std::uint32_t shift = n == 0 ? 0 : std::min<std::uint32_t>(n - 1, 9);
    return second * std::min<std::int64_t>(std::int64_t{1} << shift, 300);
  }
  // The longest wait between attempts when keep_trying is on: the return
  // of the network is noticed within it, however long the outage.
  static constexpr std::int64_t probe_seconds = 3;
  [[nodiscard]] std::chrono::nanoseconds probe() const { return second * probe_seconds; }
  // The wait before attempt `n` + 1 after attempt `n` failed.
  [[nodiscard]] std::chrono::nanoseconds wait_after_attempt(std::uint32_t n) const {
    const std::chrono::nanoseconds wait = backoff(n == std::numeric_limits<std::uint32_t>::max() ? n : n + 1);
    return keep_trying ? std::min(wait, probe()) : wait;
  }
  // Kept trying, a wait is drawn from its upper half by `draw` (in [0, 1];
  // anything else counts as its nearest end): the devices one outage cut
  // off come back spread out rather than in step, none later than before.
  [[nodiscard]] std::chrono::nanoseconds spread(std::chrono::nanoseconds wait, double draw) const {
    if (!keep_trying) return wait;
    const double share = draw >= 0.0 ? 0.5 + 0.5 * std::min(draw, 1.0) : 0.5;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(wait * share);
  }
  // Whether a join sent at `sent` and unconfirmed at `now` has timed out:
  // whole elapsed seconds, fractions ignored; a future instant has not.
  [[nodiscard]] bool join_timed_out(std::chrono::steady_clock::time_point sent,
                                    std::chrono::steady_clock::time_point now) const {
    if (now <= sent) return false;
    return (now - sent) / second >= join_timeout_seconds;
  }
};

// Attempts made per outage; a failed last attempt schedules none.
inline constexpr std::uint32_t max_reconnect_attempts = 10;
inline constexpr std::size_t event_queue_capacity = 256;
inline constexpr std::size_t event_hold_capacity = 16;  // what must not be lost, beyond the capacity
inline constexpr std::size_t outgoing_queue_capacity = 64;
inline constexpr std::size_t reconnect_queue_capacity = 4;
inline constexpr std::size_t max_channels = 100;
inline constexpr std::size_t max_pending_subscriptions = 100;
inline constexpr std::size_t max_failed_resubscriptions = 100;
inline constexpr std::size_t max_frame_bytes = 1024 * 1024;

}  // namespace mw::supabase::realtime
