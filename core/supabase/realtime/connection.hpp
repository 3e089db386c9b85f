#pragma once

// RealtimeClient: one websocket to the hosted backend's realtime service,
// its channels, heartbeats and reconnection, and the queue of events it
// turns the traffic into.
//
// Everything the connection owns lives on a strand of the process's
// realtime thread (io_thread.hpp): the channels, the heartbeat and join
// bookkeeping, the sockets and timers. The blocking calls below post their
// work there and wait for its answer, so they must not be called on that
// thread. Only the event queue and the published state cross threads
// without the strand: polling, emitting and `state` never wait for a
// connect or any other work in progress.
//
// Nothing on the strand waits for queue room. A frame that must wait (a
// join, a heartbeat, a token update) is parked behind the full outgoing
// queue and moves in as the socket drains it; a rejoin the connection loop
// retries is simply tried again on the next heartbeat.
//
// Teardown never blocks: the destructor stops the reconnect handler and
// closes every live connection; their handlers then run out on the
// realtime thread, and the last one frees the state.
//
// Frames, tokens and the websocket URL (it holds the key) never reach a
// log line.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/supabase/realtime/config.hpp"
#include "core/supabase/realtime/connection_state.hpp"
#include "core/supabase/realtime/timings.hpp"
#include "core/supabase/realtime/events.hpp"
#include "core/supabase/realtime/subscription.hpp"

namespace mw::supabase::realtime {

// websocket.hpp: kept out of this header, since it brings in Boost.Asio.
class Transport;

// A draw in [0, 1) from the machine's random source; any thread.
[[nodiscard]] double machine_draw();

struct RealtimeSeams {
  std::shared_ptr<Transport> transport;  // null: beast_transport()
  RealtimeTimings timings;
  // Sees every back-off before it is slept (loop and handler alike).
  std::function<void(std::chrono::nanoseconds)> on_backoff;
  // A draw in [0, 1] for each wait kept trying spreads (timings.spread), on
  // the connection's own thread; null: the machine's random source.
  std::function<double()> draw;
};

// What a health check reads.
struct RealtimeHealth {
  ConnectionState state;
  std::uint32_t missed_heartbeats = 0;
  std::optional<std::string> last_error;
  std::optional<std::chrono::system_clock::time_point> last_message_at;
  std::optional<std::chrono::system_clock::time_point> last_heartbeat_ack;
  std::uint64_t dropped_events = 0;
  std::size_t channels = 0;
};

struct JoinStatus {
  enum class Kind : std::uint8_t { waiting, joined, refused, gone };
  Kind kind = Kind::gone;
  std::string reason;  // refused

  bool operator==(const JoinStatus&) const = default;
};

class Engine;

class RealtimeClient {
 public:
  explicit RealtimeClient(RealtimeConfig config, RealtimeSeams seams = {});
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;
  ~RealtimeClient();

  // Opens the websocket (bounded by 30 s), starts its loop, publishes
  // Connected and starts the reconnect handler the first time. Errors:
  // RealtimeConnection "connection attempt already in progress",
  // "connection timeout" or "connection failed" (the state stays
  // Connecting). Success at once when already Connected.
  [[nodiscard]] Result<void> connect();

  // Joins one channel ("realtime:public:<ref>") for these changes, or, when
  // not connected, queues the request for the next reconnect (at most 100;
  // the oldest goes). SubscriptionLimitExceeded at 100 channels;
  // RealtimeDisconnected without a connection; RealtimeSubscription
  // "subscription failed" when the connection ends before the join is
  // queued.
  [[nodiscard]] Result<SubscriptionHandle> subscribe(std::vector<PostgresChangeConfig> configs);

  // Leaves the handle's channel: a "phx_leave" goes out when connected,
  // the channel is forgotten (never rejoined) and changes the service still
  // sends for it are dropped. A request still queued for the reconnect is
  // withdrawn. An unknown or already left handle is no work.
  void unsubscribe(SubscriptionHandle handle);

  // Every later join carries this token; an open connection gets one
  // "access_token" frame per channel now.
  void set_access_token(std::string_view token);

  // Offers an event of the caller's own to the queue; dropped with a
  // warning when it is full. Never waits.
  void emit_event(RealtimeEvent event);
  // The next queued event, without waiting.
  [[nodiscard]] std::optional<RealtimeEvent> poll_event();
  // The next event, waiting up to `limit` for one, or none sooner once
  // `interrupt_wait` is called (from any thread).
  [[nodiscard]] std::optional<RealtimeEvent> wait_event(std::chrono::nanoseconds limit);
  void interrupt_wait();

  // Tells the connection that the network answered (another request
  // succeeded): a wait before its next attempt ends at once and the
  // attempts count from the first again. Without a lost connection, before
  // the first connect and with auto-reconnect off, no work. Never waits;
  // any thread.
  void retry_now();

  [[nodiscard]] ConnectionState state() const;
  [[nodiscard]] RealtimeHealth health() const;
  // The channels' topics, in the order they are rejoined.
  [[nodiscard]] std::vector<std::string> channel_topics() const;
  // Where the handle's channel stands: waiting while its join is
  // unanswered or queued for the reconnect (a rejoin after a reconnect
  // waits again), refused with the service's reason, gone once left, given
  // up or for a handle never given.
  [[nodiscard]] JoinStatus join_status(SubscriptionHandle handle) const;
  // Whether the handle's channel is joined on the open connection, read
  // without waiting on the realtime thread: a caller that must not be held
  // by a stuck connection reads it as it last stood.
  [[nodiscard]] bool joined(SubscriptionHandle handle) const;

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace mw::supabase::realtime
