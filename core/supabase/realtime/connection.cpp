/*
 * Keeps a realtime client connected: it joins channels, turns incoming frames into events on a
 * bounded queue and replaces a lost connection. Engine holds the client's state and confines most
 * of it to one strand, while each connection has its own Link with a read pump, a write pump and a
 * heartbeat timer. Frames pass from Link::incoming through Engine::handle_incoming to the event
 * queue. A lost Link reports back to the Engine, whose handler runs one attempt at a time and
 * builds the next Link in reestablish. Events that find no room are counted, and the consumer is
 * later told to catch up.
 */
#include "core/supabase/realtime/connection.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "core/supabase/realtime/changes.hpp"
#include "core/supabase/realtime/io_thread.hpp"
#include "core/supabase/realtime/websocket.hpp"
#include "core/supabase/realtime/wire.hpp"

namespace mw::supabase::realtime {

namespace asio = boost::asio;
using Strand = asio::strand<asio::io_context::executor_type>;
using steady = std::chrono::steady_clock;
using wall = std::chrono::system_clock;

namespace {

// The reason of a reply whose status is not "ok" ("unknown" without one);
// none for an "ok".
std::optional<std::string> refusal_of(const nlohmann::json& payload) {
  // A reply counts as accepted only with an explicit "ok". Anything malformed is a refusal, so a
  // channel is never marked joined on an unreadable answer.
  if (!payload.is_object()) return std::string("unknown");
  const auto status = payload.find("status");
  if (status != payload.end() && *status == "ok") return std::nullopt;
  const auto response = payload.find("response");
  if (response != payload.end() && response->is_object()) {
    // A payload with status "error" and a response whose reason is "denied" gives "denied"; a
    // reason that is not a text falls through to "unknown".
    const auto reason = response->find("reason");
    if (reason != response->end() && reason->is_string()) return reason->get<std::string>();
  }
  return std::string("unknown");
}

RealtimeEvent problem(std::string message) { return RealtimeEvent(events::Error{.message = std::move(message)}); }

}  // namespace

double machine_draw() {
  // One generator per thread, seeded once, so draws need no lock. The result lies in the range
  // from 0 up to but not including 1.
  thread_local std::mt19937_64 source{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(source);
}

// Declared early because Engine stores pointers to it. The Engine methods that call into a Link
// are defined after the Link class for the same reason.
class Link;

// The state of one client, owned by its strand. Every member below the
// queue and the cell is touched on the strand only.
class Engine : public std::enable_shared_from_this<Engine> {
 public:
  // The token is copied from the member config_, not from the parameter, which has been moved from
  // by then. This relies on config_ being declared before access_token_.
  Engine(RealtimeConfig config, RealtimeSeams seams)
      : strand_(asio::make_strand(realtime_io())),
        config_(std::move(config)),
        seams_(std::move(seams)),
        access_token_(config_.access_token) {
    // Transport and draw get defaults here, so later code calls them without a test. The
    // on_backoff hook stays optional and is tested where it is used.
    if (!seams_.transport) seams_.transport = beast_transport();
    if (!seams_.draw) seams_.draw = machine_draw;
  }

  // ---- for any thread ----------------------------------------------------
  template <class T, class Work>
  T on_strand(Work work) {
    std::promise<T> answer;
    auto future = answer.get_future();
    asio::post(strand_, [&answer, work = std::move(work)]() mutable { work(answer); });
    return future.get();
  }

  platform::Channel<RealtimeEvent> events =
      platform::Channel<RealtimeEvent>::bounded(event_queue_capacity, event_hold_capacity);
  StateCell state;
  std::atomic<std::uint64_t> dropped{0};
  // The handles of the joined channels, as the strand last left them.
  [[nodiscard]] bool joined(SubscriptionHandle handle) const {
    std::lock_guard lock(joined_mutex_);
    return std::ranges::find(joined_handles_, handle.id) != joined_handles_.end();
  }

  // Drops told of by a FullSyncRequired the consumer has not taken yet:
  // they count as dropped until it has.
  std::atomic<std::uint64_t> untold{0};

  void handed_on(std::uint64_t n) {
    // Added to one counter before it is taken from the other: a reader in between may count these
    // drops twice, but does not miss them because of the move.
    untold.fetch_add(n);
    dropped.fetch_sub(n);
  }
  // Called with each event the consumer takes.
  std::optional<RealtimeEvent> taken(std::optional<RealtimeEvent> event) {
    if (event) {
      if (const auto* notice = std::get_if<events::FullSyncRequired>(&*event)) {
        auto current = untold.load();
        // Subtracts no more than is there, so the unsigned counter cannot wrap: 5 untold and a
        // notice of 8 leave 0. The loop repeats when another thread changed the value, with
        // `current` reloaded by the failed exchange.
        while (!untold.compare_exchange_weak(current, current - std::min(current, notice->dropped_count))) {
        }
      }
    }
    return event;
  }
  [[nodiscard]] std::uint64_t dropped_so_far() const {
    const std::uint64_t a = dropped.load();
    const std::uint64_t b = untold.load();
    // The sum stops at the maximum instead of wrapping round to a small number.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
  }

  void count_drop() {
    auto current = dropped.load();
    // Counting stops one below the maximum, so the counter never wraps to 0 and makes the losses
    // look undone.
    while (current < UINT64_MAX - 1 && !dropped.compare_exchange_weak(current, current + 1)) {
    }
  }
  // Offers without waiting; a refusal is counted and warned about.
  void emit(RealtimeEvent event, std::string_view warning, bool counted = true) {
    if (auto refused = events.sender.try_send(std::move(event))) {
      if (counted) count_drop();
      spdlog::warn("{}{}", warning, refusal_text(*refused));
    }
  }
  // The same for an event the consumer must see: held until the queue has
  // room. Answers whether it was taken.
  bool emit_held(RealtimeEvent event, std::string_view warning, bool counted = true) {
    auto refused = events.sender.try_send_or_hold(std::move(event));
    if (!refused) return true;
    if (counted) count_drop();
    spdlog::warn("{}{}", warning, refusal_text(*refused));
    return false;
  }

  // Changes lost while connected would otherwise be made good only at the
  // next reconnection: as soon as the queue has room again the consumer is
  // told to catch up, ahead of whatever comes next.
  void report_drops_while_connected() {
    // The count is read once, and exactly that number is put in the notice and handed on. Drops
    // counted in the meantime stay for the next notice.
    const std::uint64_t n = dropped.load();
    if (n == 0 || state.load().kind != ConnectionState::Kind::Connected) return;
    // try_send returns the refusal, so a value here means that the event was not taken. The count
    // then stays untouched.
    if (events.sender.try_send(RealtimeEvent(events::FullSyncRequired{
            .reason = std::to_string(n) + " event(s) dropped due to channel backpressure", .dropped_count = n}))) {
      return;  // still full: the next change or heartbeat tries again
    }
    handed_on(n);
  }

  // ---- on the strand ---------------------------------------------------
  std::string next_ref() { return std::to_string(ref_counter_++); }
  void clear_stale_state();
  // After every change of which channels are joined.
  void publish_joined();
  std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> pending_resubscriptions() const;

  Result<void> connect();
  Result<SubscriptionHandle> subscribe(std::vector<PostgresChangeConfig> configs);
  void unsubscribe(SubscriptionHandle handle);
  void set_access_token(std::string_view token);
  RealtimeHealth health();
  std::vector<std::string> topics();
  JoinStatus join_status(SubscriptionHandle handle);
  void shut_down();
  void retry_now();

  // The loop's calls into the shared state.
  void link_lost(Link& link);
  void link_finished(const std::shared_ptr<Link>& link, bool reconnect, std::uint32_t attempt);
  void handle_text(std::string text);
  void heartbeat_tick(Link& link);

  const RealtimeTimings& timings() const { return seams_.timings; }
  std::chrono::nanoseconds spread(std::chrono::nanoseconds wait) const {
    return seams_.timings.spread(wait, seams_.draw());
  }
  void backoff_seen(std::chrono::nanoseconds delay) const {
    if (seams_.on_backoff) seams_.on_backoff(delay);
  }
  Strand& strand() { return strand_; }
  bool auto_reconnect() const { return config_.auto_reconnect; }
  // Tells whether this link is the one frames go out on. A link that has been replaced must not
  // clear the state of its successor.
  bool current(const Link* link) const { return ws_tx_.get() == link; }

 private:
  friend class Link;
  std::optional<Error> handle_incoming(std::string text);
  void retry_failed_resubscriptions();
  void rejoin_or_keep(std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> pairs);
  void mark_rejoined(const std::string& topic, const std::string& ref);
  SubscriptionHandle record_channel(const std::string& topic, std::vector<PostgresChangeConfig> configs,
                                    const std::string& ref, std::optional<SubscriptionHandle> given = std::nullopt);
  void scan_join_timeouts();
  void keep_failed(std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> failed);
  std::shared_ptr<Link> open_link(std::shared_ptr<WebSocket> socket);

  // The reconnect handler.
  void signal(std::uint32_t attempt);
  void run_handler();
  void attempt(std::uint32_t attempt);
  void attempt_failed(std::uint32_t attempt);
  void reestablish(std::uint32_t attempt, std::shared_ptr<WebSocket> socket);
  void send_join(const std::string& topic, const std::vector<PostgresChangeConfig>& configs);
  void create_subscription(SubscriptionHandle handle, std::vector<PostgresChangeConfig> configs);

  Strand strand_;
  RealtimeConfig config_;
  RealtimeSeams seams_;

  std::map<std::string, ChannelState> channels_;
  // Usually the same link as loop_, but this one is cleared as soon as the connection is lost,
  // while loop_ stays until a new link replaces it. Code that sends tests this pointer.
  std::shared_ptr<Link> ws_tx_;            // the connection frames go out on
  std::shared_ptr<Link> loop_;             // the loop the handler replaces
  // Links hold the engine and the engine holds links, so the two keep each other alive until
  // shut_down empties these members.
  std::set<std::shared_ptr<Link>> links_;  // every loop still running
  std::optional<std::string> pending_heartbeat_ref_;
  // Joins that found the outgoing queue full, kept for the next heartbeat tick. Their channels
  // remain in channels_ under the same topics.
  std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> failed_resubscriptions_;
  std::optional<std::string> last_error_;
  std::optional<SecretString> access_token_;
  // Queued while disconnected, under the handle the caller was given.
  std::deque<std::pair<SubscriptionHandle, std::vector<PostgresChangeConfig>>> pending_subscriptions_;
  // Topics left on the current connection: what the service still sends
  // for them before it has taken the leave is not handed on.
  std::set<std::string> left_topics_;
  // Not cleared when a connection is lost, unlike last_message_at_, so health still shows the last
  // answer of an earlier connection.
  std::optional<wall::time_point> last_heartbeat_ack_;
  std::optional<wall::time_point> last_message_at_;
  std::uint64_t ref_counter_ = 1;
  std::uint32_t missed_heartbeats_ = 0;
  bool connecting_ = false;
  // Joins waiting for room in the outgoing queue. They have no entry in channels_ yet but count
  // towards the channel limit.
  std::size_t joins_in_flight_ = 0;

  // Set by the first successful connect. Until then signals and retry_now do nothing, so a client
  // that never connected does not start attempts by itself.
  bool handler_started_ = false;
  // True from the start of an attempt to its end, including the wait after a failed one. It keeps
  // two attempts from overlapping.
  bool handler_busy_ = false;
  std::deque<std::uint32_t> signals_;
  // The socket of the running attempt. It belongs to no Link yet, so shut_down needs this pointer
  // to close it.
  std::shared_ptr<WebSocket> attempt_socket_;
  std::optional<asio::steady_timer> handler_timer_;
  // The handler waits between two attempts; a wait cut short by retry_now
  // is told apart by its number from the one that replaced it.
  bool handler_waiting_ = false;
  std::uint64_t wait_number_ = 0;
  bool stopped_ = false;

  mutable std::mutex joined_mutex_;  // held only to copy or read the list
  std::vector<std::uint64_t> joined_handles_;
};

// One websocket connection and its loop: the read pump, the write pump over
// the outgoing queue, and the heartbeat ticker.
class Link : public std::enable_shared_from_this<Link> {
 public:
  Link(std::shared_ptr<Engine> engine, std::shared_ptr<WebSocket> socket)
      : engine_(std::move(engine)), socket_(std::move(socket)), timer_(engine_->strand()) {}

  void start() {
    // Due at once, yet the tick runs from a timer callback, after the current strand work is done.
    // Joins queued in the same step therefore go out ahead of the first heartbeat.
    next_tick_ = steady::now();
    read_next();
    schedule_tick();
    pump();
  }

  // Queued now, or refused (full: false; ended: false).
  bool try_push(std::string text) {
    // Refuses while older frames are parked even if the queue has room, so that nothing overtakes
    // them.
    if (ended_ || queue_.size() >= outgoing_queue_capacity || !parked_.empty()) return false;
    queue_.push_back(std::move(text));
    pump();
    return true;
  }
  // Queued now or as room appears; `queued` says which it came to.
  void push_waiting(std::string text, std::function<void(bool)> queued) {
    if (ended_) return queued(false);
    if (queue_.size() < outgoing_queue_capacity && parked_.empty()) {
      queue_.push_back(std::move(text));
      queued(true);
      return pump();
    }
    parked_.push_back({std::move(text), std::move(queued)});
  }
  [[nodiscard]] bool ended() const { return ended_; }

  // Stops everything at once, without events or a reconnect.
  void abort() {
    // A link that was lost has ended without being aborted and may still wait to reconnect. Such a
    // link must pass this test, so that aborted_ gets set and stops the wait.
    if (ended_ && aborted_) return;
    aborted_ = true;
    end_io();
  }

  // The connection is gone (closed, failed or dead): the one way every
  // loss goes. The reader hears of it by one Disconnected, which waits for
  // room rather than be lost: its catch-up at the return depends on it.
  void lost(std::string reason) {
    // Read, write and heartbeat can each notice the same loss. The first one handles it and the
    // others end here.
    if (ended_) return;
    if (engine_->current(this)) engine_->clear_stale_state();
    // Must come before the reconnect wait is set up, because it cancels the same timer that the
    // wait uses below.
    end_io();
    (void)engine_->emit_held(RealtimeEvent(events::Disconnected{.reason = std::move(reason)}),
                             "Event channel full, dropping Disconnected event: ");
    if (engine_->auto_reconnect() && attempt_ < max_reconnect_attempts) {
      // A link is lost at most once and its counter is 0 until then, so this is attempt 1 of a new
      // outage. Later attempts are numbered by the engine's handler.
      const std::uint32_t n = ++attempt_;
      engine_->state.store(ConnectionState::reconnecting(n));
      engine_->emit(RealtimeEvent(events::Reconnecting{.attempt = n}),
                    "Event channel full, dropping Reconnecting event: ");
      const auto delay = engine_->spread(engine_->timings().backoff(n));
      engine_->backoff_seen(delay);
      waiting_to_reconnect_ = true;
      timer_.expires_after(delay);
      timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        // A cancelled timer can still deliver a callback that was already queued without an error.
        // The flags catch that case, so exit does not run twice for one loss.
        if (ec || self->aborted_ || !self->waiting_to_reconnect_) return;
        self->waiting_to_reconnect_ = false;
        self->exit(true);
      });
      return;
    }
    exit(false);
  }

  // Whether the wait before the first attempt is running, and its end now,
  // as the first attempt of a new outage.
  [[nodiscard]] bool waiting_to_reconnect() const { return waiting_to_reconnect_ && !aborted_; }
  void reconnect_now() {
    if (!waiting_to_reconnect()) return;
    // Cleared before the cancel, so a timer callback that is already on its way finds nothing left
    // to do.
    waiting_to_reconnect_ = false;
    timer_.cancel();
    attempt_ = 1;
    exit(true);
  }

  void exit(bool reconnect) {
    end_io();
    // The state becomes the default one before the engine is told, so an attempt started from
    // link_finished does not see the state of the lost connection.
    engine_->state.store(ConnectionState{});
    engine_->link_finished(shared_from_this(), reconnect, attempt_);
  }

 private:
  struct Parked {
    std::string text;
    std::function<void(bool)> queued;
  };

  void end_io() {
    if (ended_) return;
    // Set before anything else, so callbacks triggered below find the link closed and cannot queue
    // new frames.
    ended_ = true;
    timer_.cancel();
    socket_->close();
    queue_.clear();
    // Each parked frame is answered with false. A thread blocked in subscribe waits for exactly
    // this call and would hang without it. The list is taken out first, so a callback cannot
    // disturb the loop.
    for (auto& parked : std::exchange(parked_, {})) parked.queued(false);
  }

  void read_next() {
    // The next read is asked for only after the previous message was handled, so messages are
    // processed in order. The captured pointer keeps the link alive while the read is pending.
    socket_->read(max_frame_bytes, [self = shared_from_this()](Incoming in) { self->incoming(std::move(in)); });
  }

  void incoming(Incoming in) {
    if (ended_) return;
    switch (in.kind) {
      // A text that cannot be parsed is reported by the engine but does not end the connection;
      // reading goes on below.
      case Incoming::Kind::text:
        engine_->handle_text(std::move(in.text));
        if (ended_) return;
        attempt_ = 0;
        break;
      case Incoming::Kind::too_large:
        engine_->emit(problem("Message too large: " + std::to_string(in.size) + " bytes (max " +
                              std::to_string(max_frame_bytes) + ")"),
                      "Event channel full, dropping oversized message error: ");
        // The change it carried (a large note) is lost like a dropped
        // event: the consumer is told to catch up, which reads it by id.
        engine_->count_drop();
        engine_->report_drops_while_connected();
        break;
      case Incoming::Kind::binary:
        // Binary frames are ignored, and reading goes on.
        break;
      case Incoming::Kind::closed:
        return lost("Connection closed");
      case Incoming::Kind::failed:
        return broke(in.error, in.network);
    }
    read_next();
  }

  // A read or a write failed: the reader is told, and the connection is
  // made again. A connection the network took away is an outage's ordinary
  // course, a warning; anything else is a fault worth an error.
  void broke(std::string_view error, bool network) {
    if (network) {
      spdlog::warn("WebSocket connection lost error={}", error);
      return lost("Connection lost");
    }
    spdlog::error("WebSocket error occurred error={}", error);
    lost("Connection error");
  }

  void schedule_tick() {
    timer_.expires_at(next_tick_);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->ended_) return;
      // Missed ticks come back to back: the next one is due a period after
      // this one was, not after now.
      self->next_tick_ += self->engine_->timings().heartbeat_period();
      self->engine_->heartbeat_tick(*self);
      // The tick itself may declare the connection dead, and lost then uses this timer for the
      // reconnect wait. Scheduling again would cancel that wait.
      if (!self->ended_) self->schedule_tick();
    });
  }

  void pump() {
    // At most one write is under way. Each completed write calls pump again, and so does each
    // newly queued frame; the flag makes the extra calls harmless.
    if (writing_ || ended_ || queue_.empty()) return;
    writing_ = true;
    std::string text = std::move(queue_.front());
    queue_.pop_front();
    // Taking the front frame freed a place, which the oldest parked frame fills. Frames thus leave
    // in the order in which they were handed in.
    while (!parked_.empty() && queue_.size() < outgoing_queue_capacity) {
      queue_.push_back(std::move(parked_.front().text));
      // The entry is moved out and removed before its callback runs, so the callback meets queues
      // that are already consistent.
      auto queued = std::move(parked_.front().queued);
      parked_.pop_front();
      queued(true);
    }
    socket_->write(std::move(text), [self = shared_from_this()](Sent sent) {
      self->writing_ = false;
      // When the link ended during the write, its loss has been dealt with already and the result
      // no longer matters.
      if (self->ended_) return;
      // As lost as a failed read: the peer reset it while the read waits.
      if (sent != Sent::ok) return self->broke("write failed", sent == Sent::lost);
      self->pump();
    });
  }

  std::shared_ptr<Engine> engine_;
  std::shared_ptr<WebSocket> socket_;
  asio::steady_timer timer_;
  steady::time_point next_tick_;
  std::deque<std::string> queue_;
  std::deque<Parked> parked_;
  std::uint32_t attempt_ = 0;
  bool waiting_to_reconnect_ = false;
  bool writing_ = false;
  bool ended_ = false;
  bool aborted_ = false;
};

// ---- shared state ---------------------------------------------------------

void Engine::clear_stale_state() {
  // Channels are kept but marked as not joined, which is what pending_resubscriptions looks for
  // when the connection is back. The pending heartbeat has to go too, or the next connection would
  // start with a miss.
  ws_tx_.reset();
  pending_heartbeat_ref_.reset();
  missed_heartbeats_ = 0;
  last_error_.reset();
  last_message_at_.reset();
  left_topics_.clear();
  for (auto& [topic, channel] : channels_) channel.joined = false;
  publish_joined();
}

void Engine::publish_joined() {
  std::vector<std::uint64_t> handles;
  for (const auto& [topic, channel] : channels_) {
    if (channel.joined) handles.push_back(channel.handle_id);
  }
  // The list is built before the lock is taken, so readers on other threads are held up only for
  // the move.
  std::lock_guard lock(joined_mutex_);
  joined_handles_ = std::move(handles);
}

std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> Engine::pending_resubscriptions() const {
  std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> out;
  for (const auto& [topic, channel] : channels_) {
    if (!channel.joined) out.emplace_back(topic, channel.configs);
  }
  return out;
}

void Engine::keep_failed(std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> failed) {
  // The oldest entries, at the front, go first: with a limit of 10 and 12 failures, the first 2
  // are dropped.
  if (failed.size() > max_failed_resubscriptions) {
    const std::size_t dropped_count = failed.size() - max_failed_resubscriptions;
    failed.erase(failed.begin(), failed.begin() + static_cast<std::ptrdiff_t>(dropped_count));
    spdlog::warn("Dropping oldest failed resubscriptions due to queue overflow dropped={} max={}", dropped_count,
                 max_failed_resubscriptions);
  }
  failed_resubscriptions_ = std::move(failed);
}

std::shared_ptr<Link> Engine::open_link(std::shared_ptr<WebSocket> socket) {
  auto link = std::make_shared<Link>(shared_from_this(), std::move(socket));
  links_.insert(link);
  return link;
}

// ---- connect ----------------------------------------------------------------

Result<void> RealtimeClient::connect() { return engine_->connect(); }

// Visits the strand three times: to claim the attempt, to open the socket and to install the link.
// The calling thread blocks for the whole of it. Already being connected is a success, while a
// second call during an attempt is an error.
Result<void> Engine::connect() {
  enum class Start { go, connected, busy };
  const Start start = on_strand<Start>([this](auto& answer) {
    if (state.load().kind == ConnectionState::Kind::Connected) return answer.set_value(Start::connected);
    if (connecting_) {
      spdlog::error("Connection attempt already in progress state={}", debug_text(state.load()));
      return answer.set_value(Start::busy);
    }
    clear_stale_state();
    // Claimed in the same strand step as the test above, so of two simultaneous callers only one
    // goes on.
    connecting_ = true;
    answer.set_value(Start::go);
  });
  if (start == Start::connected) return {};
  if (start == Start::busy)
    return std::unexpected(Error::realtime_connection("connection attempt already in progress"));

  state.store(ConnectionState{ConnectionState::Kind::Connecting});
  // For the failure returns below; the last strand step clears the flag itself when the connection
  // stands.
  auto clear_connecting = [this] {
    on_strand<bool>([this](auto& answer) {
      connecting_ = false;
      answer.set_value(true);
    });
  };
  auto endpoint = endpoint_of(config_.websocket_url());
  if (!endpoint) {
    spdlog::error("WebSocket connection failed error={}", endpoint.error().display());
    clear_connecting();
    return std::unexpected(Error::realtime_connection("connection failed"));
  }

  struct Opened {
    std::shared_ptr<WebSocket> socket;
    std::optional<std::string> failure;
    bool timed_out = false;
  };
  const Opened opened = on_strand<Opened>([this, &endpoint](std::promise<Opened>& answer) {
    auto socket = seams_.transport->make(strand_);
    // The timeout and the connect result race, and whichever comes first sets this flag. The loser
    // must not touch `answer`: a promise can be set only once, and the caller's frame that holds
    // it may be gone by then.
    auto settled = std::make_shared<bool>(false);
    auto timer = std::make_shared<asio::steady_timer>(strand_, timings().connect_timeout());
    timer->async_wait([socket, settled, &answer](boost::system::error_code ec) {
      if (ec || *settled) return;
      *settled = true;
      // Closes the half-open socket. If its connect handler still runs afterwards, it finds the
      // attempt settled and does nothing.
      socket->close();
      answer.set_value(Opened{.timed_out = true});
    });
    socket->connect(*endpoint, [socket, settled, timer, &answer](std::optional<std::string> failure) {
      if (*settled) return;
      *settled = true;
      // Cancelling alone is not enough, since an expired timer may have its callback queued
      // already; the flag covers that case.
      timer->cancel();
      answer.set_value(Opened{.socket = failure ? nullptr : socket, .failure = std::move(failure)});
    });
  });
  if (opened.timed_out) {
    spdlog::error("WebSocket connection timed out timeout_secs=30");
    clear_connecting();
    return std::unexpected(Error::realtime_connection("connection timeout"));
  }
  if (!opened.socket) {
    spdlog::error("WebSocket connection failed error={}", opened.failure.value_or("unknown"));
    clear_connecting();
    return std::unexpected(Error::realtime_connection("connection failed"));
  }

  return on_strand<Result<void>>([this, socket = opened.socket](auto& answer) {
    // No link owns the new socket yet, so it has to be closed by hand when the client was torn
    // down in the meantime.
    if (stopped_) {
      socket->close();
      return answer.set_value(std::unexpected(Error::realtime_connection("connection failed")));
    }
    auto link = open_link(socket);
    ws_tx_ = link;
    loop_ = link;
    link->start();
    connecting_ = false;
    last_message_at_ = wall::now();
    state.store(ConnectionState{ConnectionState::Kind::Connected});
    emit(RealtimeEvent(events::Connected{}), "Event channel full, dropping Connected event: ");

    // Channels left from an earlier connection are joined again under their old topics. Those that
    // find the queue full are retried on a heartbeat tick.
    rejoin_or_keep(pending_resubscriptions());
    // From here on, a loss of the connection may start attempts.
    handler_started_ = true;
    answer.set_value(Result<void>{});
  });
}

// ---- subscribe and the token ------------------------------------------------

Result<SubscriptionHandle> RealtimeClient::subscribe(std::vector<PostgresChangeConfig> configs) {
  return engine_->subscribe(std::move(configs));
}

Result<SubscriptionHandle> Engine::subscribe(std::vector<PostgresChangeConfig> configs) {
  // Read before the strand is entered, so the connection may be gone by the time the work runs.
  // The test of ws_tx_ further down catches that.
  const bool connected = state.load().kind == ConnectionState::Kind::Connected;
  return on_strand<Result<SubscriptionHandle>>([this, connected, &configs](auto& answer) {
    if (!connected) {
      // Makes room by dropping the oldest queued subscription. Its caller already holds a handle,
      // and join_status answers "gone" for it from then on.
      while (pending_subscriptions_.size() >= max_pending_subscriptions) {
        spdlog::warn("Dropping oldest pending subscription due to queue overflow dropped_count={} max={}",
                     pending_subscriptions_.front().second.size(), max_pending_subscriptions);
        pending_subscriptions_.pop_front();
      }
      const SubscriptionHandle handle = SubscriptionHandle::next();
      pending_subscriptions_.emplace_back(handle, std::move(configs));
      return answer.set_value(handle);
    }
    // Joins still waiting for room count as well: 3 channels and 2 waiting joins make 5. Otherwise
    // several callers at once could pass the limit together.
    const std::size_t current = channels_.size() + joins_in_flight_;
    if (current >= max_channels) {
      spdlog::error("Maximum subscription limit reached error_type=subscription_limit_exceeded current={} max={}",
                    current, max_channels);
      return answer.set_value(std::unexpected(Error::subscription_limit_exceeded(current, max_channels)));
    }
    const std::string ref = next_ref();
    // The ref makes the topic unique: ref 7 gives "realtime:public:7". A later rejoin uses a new
    // ref but keeps this topic.
    const std::string topic = "realtime:public:" + ref;
    if (!ws_tx_) return answer.set_value(std::unexpected(Error::realtime_disconnected()));
    std::string frame = join_frame(topic, configs, ref, access_token_);
    ++joins_in_flight_;
    ws_tx_->push_waiting(
        std::move(frame), [this, &answer, topic, ref, configs = std::move(configs)](bool queued) mutable {
          --joins_in_flight_;
          if (!queued) {
            spdlog::error("Failed to send join message error={}", "the connection ended");
            return answer.set_value(std::unexpected(Error::realtime_subscription("subscription failed")));
          }
          answer.set_value(record_channel(topic, std::move(configs), ref));
        });
  });
}

void RealtimeClient::unsubscribe(SubscriptionHandle handle) { engine_->unsubscribe(handle); }

void Engine::unsubscribe(SubscriptionHandle handle) {
  on_strand<bool>([this, handle](auto& answer) {
    // The handle may belong to a subscription that was never sent; removing it here keeps
    // reestablish from joining it later.
    std::erase_if(pending_subscriptions_, [&](const auto& pending) { return pending.first == handle; });
    const auto channel =
        std::ranges::find_if(channels_, [&](const auto& entry) { return entry.second.handle_id == handle.id; });
    if (channel == channels_.end()) return answer.set_value(false);
    // Copied because the erase below destroys the map entry, while the leave frame still needs
    // both texts.
    const std::string topic = channel->first;
    const std::string join_ref = channel->second.join_ref;
    channels_.erase(channel);
    publish_joined();
    // Without this, the next heartbeat tick would join the topic again.
    std::erase_if(failed_resubscriptions_, [&](const auto& failed) { return failed.first == topic; });
    // Without a connection the service holds no channel to leave. The
    // frame never waits here: a full queue parks it.
    if (ws_tx_) {
      left_topics_.insert(topic);
      ws_tx_->push_waiting(leave_frame(topic, next_ref(), join_ref), [](bool) {});
    }
    answer.set_value(true);
  });
}

void RealtimeClient::set_access_token(std::string_view token) { engine_->set_access_token(token); }

void Engine::set_access_token(std::string_view token) {
  on_strand<bool>([this, token](auto& answer) {
    config_.access_token = SecretString::copy_of(token);
    // Later joins, including those after a reconnection, are built from this copy, so they carry
    // the new token.
    access_token_ = config_.access_token;
    if (ws_tx_) {
      // Every channel gets its own frame, including those whose join is still unanswered. Without
      // a connection nothing is sent, and the next joins bring the token.
      for (const auto& [topic, channel] : channels_) {
        ws_tx_->push_waiting(access_token_frame(topic, *access_token_, next_ref()), [](bool) {});
      }
    }
    answer.set_value(true);
  });
}

// ---- the loop's work ----------------------------------------------------------

void Engine::handle_text(std::string text) {
  if (auto failure = handle_incoming(std::move(text))) {
    spdlog::error("Failed to handle incoming message error={}", failure->display());
    emit(problem(std::string(failure->user_message())), "Event channel full, dropping message parsing error: ");
  }
}

std::optional<Error> Engine::handle_incoming(std::string text) {
  // Set before parsing, so even an unreadable message counts as a sign of life in health.
  last_message_at_ = wall::now();
  auto frame = read_frame(text);
  if (!frame) {
    spdlog::error("Failed to parse Phoenix message error={}", frame.error().brief());
    return Error::realtime_connection("message parse error");
  }
  if (frame->event == "phx_reply") {
    // Only the answer to the newest heartbeat counts, since each tick replaces the pending ref. A
    // late answer to an older one resets nothing.
    if (frame->topic == "phoenix" && pending_heartbeat_ref_ && frame->ref && *frame->ref == *pending_heartbeat_ref_) {
      pending_heartbeat_ref_.reset();
      missed_heartbeats_ = 0;
      last_heartbeat_ack_ = wall::now();
    }
    // The service's 1.0.0 replies carry no join_ref; a join's ref is its
    // join_ref, so the ref of such a reply names the join it answers.
    const std::optional<std::string>& join = frame->join_ref ? frame->join_ref : frame->ref;
    if (join) {
      for (auto& [topic, channel] : channels_) {
        // Replies without a join_ref to heartbeat, leave or token frames come through here as
        // well. Their refs come from the same counter as the joins, so they match no channel.
        if (channel.join_ref != *join) continue;
        // A refusal confirms nothing: the join stays unanswered until its
        // timeout gives it up.
        if (auto refusal = refusal_of(frame->payload.to_json())) {
          spdlog::error("Channel join refused topic={} reason={}", topic, *refusal);
          // Kept for join_status, which reports the channel as refused with this reason until the
          // join is sent again or times out.
          channel.refusal = std::move(*refusal);
          break;
        }
        channel.joined = true;
        channel.refusal.reset();
        publish_joined();
        emit(RealtimeEvent(events::SubscriptionConfirmed{.topic = channel.topic}),
             "Event channel full, dropping SubscriptionConfirmed: ");
        break;
      }
    }
  } else if (frame->event == "phx_error") {
    std::string reason = "unknown error";
    if (const auto payload = frame->payload.to_json(); payload.is_object()) {
      const auto found = payload.find("reason");
      if (found != payload.end() && found->is_string()) reason = found->get<std::string>();
    }
    // Kept for health until the connection is lost or made anew. The channel itself stays marked
    // as it was.
    last_error_ = reason;
    emit(problem(std::move(reason)), "Event channel full, dropping phx_error event: ");
  } else if (frame->event == "phx_close") {
    // The service closes a channel it was asked to leave: no disconnect.
    if (left_topics_.erase(frame->topic) > 0) return std::nullopt;
    (void)emit_held(RealtimeEvent(events::Disconnected{.reason = "Channel closed"}),
                    "Event channel full, dropping Disconnected event: ");
  } else if (frame->event == "postgres_changes") {
    if (left_topics_.contains(frame->topic)) return std::nullopt;
    // A payload without a readable change is dropped unlogged.
    if (auto change = read_change(frame->payload)) {
      // Decoding may yield no event, with its warning already logged. The undecoded form always
      // yields one.
      auto event = config_.decode_changes ? parse_postgres_change(std::move(*change))
                                          : std::optional(undecoded_change(std::move(*change)));
      if (event) {
        // Sent first, so that the consumer learns of earlier losses before it sees a newer change.
        report_drops_while_connected();
        emit(std::move(*event), "Event channel full, dropping postgres_changes event: ");
      }
    }
  } else {
    emit(RealtimeEvent(
             events::Unknown{.table = std::nullopt, .event_type = frame->event, .payload = frame->payload.to_json()}),
         "Event channel full, dropping unknown event type: ");
  }
  return std::nullopt;
}

void Engine::heartbeat_tick(Link& link) {
  if (pending_heartbeat_ref_) {
    // A pending ref means the previous heartbeat got no answer. If none is answered, the ticks
    // after the first count 1, 2 and 3, and the third miss ends the connection. One matching reply
    // sets the count back to 0.
    if (missed_heartbeats_ < UINT32_MAX) ++missed_heartbeats_;
    if (missed_heartbeats_ > 2) {
      return link.lost("Connection appears dead: " + std::to_string(missed_heartbeats_) +
                       " consecutive heartbeats unanswered");
    }
  }
  report_drops_while_connected();
  const std::string ref = next_ref();
  pending_heartbeat_ref_ = ref;
  // Waits for room rather than being refused, so a full queue delays the heartbeat but does not
  // lose it.
  link.push_waiting(heartbeat_frame(ref), [](bool) {});
  retry_failed_resubscriptions();
  // Comes after the retry, so a join that was just sent again has a fresh send time and is not
  // judged by its old one.
  scan_join_timeouts();
}

// The list is emptied before the retry, so the entries that fail again can be stored as the new
// list without duplicates.
void Engine::retry_failed_resubscriptions() { rejoin_or_keep(std::exchange(failed_resubscriptions_, {})); }

void Engine::rejoin_or_keep(std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> pairs) {
  std::vector<std::pair<std::string, std::vector<PostgresChangeConfig>>> failed;
  for (auto& [topic, configs] : pairs) {
    const std::string ref = next_ref();
    // Never waits: a full queue is a failed enqueue, tried on the next tick.
    if (!ws_tx_ || !ws_tx_->try_push(join_frame(topic, configs, ref, access_token_))) {
      // The configs are moved only on this path. A ref used up by a failed try is simply skipped;
      // refs need to be unique, not gapless.
      failed.emplace_back(topic, std::move(configs));
      continue;
    }
    mark_rejoined(topic, ref);
  }
  if (!failed.empty()) keep_failed(std::move(failed));
}

void Engine::mark_rejoined(const std::string& topic, const std::string& ref) {
  if (auto channel = channels_.find(topic); channel != channels_.end()) {
    // Replacing the ref makes a late reply to the earlier join match nothing, so only the newest
    // join can confirm the channel.
    channel->second.join_ref = ref;
    channel->second.join_sent_at = steady::now();
    channel->second.refusal.reset();
  }
}

void Engine::scan_join_timeouts() {
  const auto now = steady::now();
  // Collected first, because erasing from the map inside the loop would invalidate its iterator.
  std::vector<std::string> expired;
  for (const auto& [topic, channel] : channels_) {
    if (!channel.joined && timings().join_timed_out(channel.join_sent_at, now)) expired.push_back(topic);
  }
  for (const auto& topic : expired) {
    if (auto refused = events.sender.try_send(problem("subscription join timeout for topic: " + topic))) {
      count_drop();
      spdlog::warn("Event channel full, dropping join timeout error for topic {}: {}", topic, refusal_text(*refused));
    }
    // Only channels that are not joined are removed, so the published list of joined handles needs
    // no update. The subscription is given up, and join_status then answers "gone".
    channels_.erase(topic);
  }
}

void Engine::link_finished(const std::shared_ptr<Link>& link, bool reconnect, std::uint32_t attempt) {
  links_.erase(link);
  if (reconnect && !stopped_) signal(attempt);
}

// ---- the reconnect handler --------------------------------------------------

void Engine::signal(std::uint32_t attempt) {
  if (stopped_ || !handler_started_) return;
  // The handler is the queue's only reader and never waits on itself: a
  // signal beyond its room is dropped (another is already pending).
  if (signals_.size() < reconnect_queue_capacity) signals_.push_back(attempt);
  run_handler();
}

void Engine::run_handler() {
  // Called again whenever the handler becomes free, so a signal queued during an attempt is picked
  // up afterwards.
  if (stopped_ || handler_busy_ || signals_.empty()) return;
  handler_busy_ = true;
  const std::uint32_t next = signals_.front();
  signals_.pop_front();
  attempt(next);
}

void Engine::attempt(std::uint32_t number) {
  auto endpoint = endpoint_of(config_.websocket_url());
  if (!endpoint) {
    spdlog::error("Reconnection failed error={}", endpoint.error().display());
    emit(problem("reconnection failed"), "Event channel full, dropping reconnection error event: ");
    return attempt_failed(number);
  }
  auto socket = seams_.transport->make(strand_);
  attempt_socket_ = socket;
  auto settled = std::make_shared<bool>(false);
  // One timer serves both the connect limit and the wait after a failure. Replacing it destroys
  // the old timer, which cancels whatever still waited on it.
  handler_timer_.emplace(strand_, timings().connect_timeout());
  handler_timer_->async_wait([self = shared_from_this(), socket, settled, number](boost::system::error_code ec) {
    if (ec || *settled || self->stopped_) return;
    *settled = true;
    socket->close();
    self->attempt_socket_.reset();
    self->emit(problem("Reconnection timeout"), "Event channel full, dropping reconnection timeout error: ");
    self->attempt_failed(number);
  });
  socket->connect(*endpoint, [self = shared_from_this(), socket, settled, number](std::optional<std::string> failure) {
    // After a timeout or a teardown the late result is ignored, and the socket has been closed by
    // then.
    if (*settled || self->stopped_) return;
    *settled = true;
    self->handler_timer_->cancel();
    self->attempt_socket_.reset();
    if (failure) {
      // An outage fails every attempt alike: said once, then kept quiet.
      if (number == 1) {
        spdlog::warn("Reconnection failed error={}", *failure);
      } else {
        spdlog::debug("Reconnection attempt {} failed error={}", number, *failure);
      }
      self->emit(problem("reconnection failed"), "Event channel full, dropping reconnection error event: ");
      return self->attempt_failed(number);
    }
    self->reestablish(number, socket);
  });
}

void Engine::attempt_failed(std::uint32_t number) {
  // Giving up leaves the handler free but plans no further attempt. A queued signal, a later
  // retry_now or a new connect can still start one.
  if (number >= max_reconnect_attempts && !timings().keep_trying) {
    handler_busy_ = false;
    return run_handler();
  }
  const auto delay = spread(timings().wait_after_attempt(number));
  backoff_seen(delay);
  handler_timer_.emplace(strand_, delay);
  handler_waiting_ = true;
  // The number ties the callback to this wait. When retry_now raises the counter, a callback that
  // is already queued no longer matches and returns.
  const std::uint64_t wait = ++wait_number_;
  handler_timer_->async_wait([self = shared_from_this(), number, wait](boost::system::error_code ec) {
    if (ec || self->stopped_ || wait != self->wait_number_) return;
    self->handler_waiting_ = false;
    // Has to be cleared before the signal, because run_handler returns at once while the handler
    // is busy.
    self->handler_busy_ = false;
    // The number stays at its maximum instead of wrapping to 0, which would restart the back-off.
    self->signal(number == std::numeric_limits<std::uint32_t>::max() ? number : number + 1);
  });
}

void Engine::reestablish(std::uint32_t number, std::shared_ptr<WebSocket> socket) {
  auto link = open_link(std::move(socket));
  // Set before the joins below, since send_join and create_subscription use this pointer without
  // testing it.
  ws_tx_ = link;
  connecting_ = false;
  last_message_at_ = wall::now();
  state.store(ConnectionState{ConnectionState::Kind::Connected});
  // The daemon starts its catch-up from these two, so they wait for room
  // rather than be lost; the count is cleared only by what was handed on,
  // and drops after it are reported by the next notice.
  if (const std::uint64_t n = dropped.load(); n > 0) {
    // Passed as not counted: the notice is not a lost change, and when it is refused the old count
    // stays for the next one.
    if (emit_held(
            RealtimeEvent(events::FullSyncRequired{
                .reason = std::to_string(n) + " event(s) dropped due to channel backpressure during disconnection",
                .dropped_count = n}),
            "Event channel full, dropping FullSyncRequired event: ", false)) {
      handed_on(n);
    }
  }
  (void)emit_held(RealtimeEvent(events::Reconnected{.attempt = number}),
                  "Event channel full, dropping Reconnected event: ");
  // Ahead of anything the new loop sends: its first heartbeat comes after.
  for (const auto& [topic, configs] : pending_resubscriptions()) send_join(topic, configs);
  // The queue is taken out whole, and each entry keeps the handle its caller received when it
  // subscribed offline.
  for (auto& [handle, configs] : std::exchange(pending_subscriptions_, {})) {
    create_subscription(handle, std::move(configs));
  }
  // The old link has normally ended by now. Aborting it also stops a reconnect wait that could
  // otherwise signal another attempt.
  if (auto previous = std::exchange(loop_, link)) {
    previous->abort();
    links_.erase(previous);
    spdlog::info("Aborted previous connection loop task before spawning new one");
  }
  // Reading starts only now, when all channels are recorded, so each join's reply finds its
  // channel.
  link->start();
  handler_busy_ = false;
  run_handler();
}

void Engine::send_join(const std::string& topic, const std::vector<PostgresChangeConfig>& configs) {
  const std::string ref = next_ref();
  ws_tx_->push_waiting(join_frame(topic, configs, ref, access_token_), [](bool) {});
  mark_rejoined(topic, ref);
}

void Engine::create_subscription(SubscriptionHandle handle, std::vector<PostgresChangeConfig> configs) {
  if (channels_.size() >= max_channels) {
    spdlog::warn("Dropping queued subscription: maximum subscription limit reached current={} max={}", channels_.size(),
                 max_channels);
    // The caller already has its handle, so the only sign of this besides the log is join_status
    // answering "gone".
    return;
  }
  const std::string ref = next_ref();
  const std::string topic = "realtime:public:" + ref;
  ws_tx_->push_waiting(join_frame(topic, configs, ref, access_token_), [](bool) {});
  (void)record_channel(topic, std::move(configs), ref, handle);
}

SubscriptionHandle Engine::record_channel(const std::string& topic, std::vector<PostgresChangeConfig> configs,
                                          const std::string& ref, std::optional<SubscriptionHandle> given) {
  auto channel = ChannelState::create(topic, std::move(configs), ref);
  // Replaces the handle id made by create, so a subscription queued offline stays known under the
  // one its caller holds.
  if (given) channel.handle_id = given->id;
  const SubscriptionHandle handle{channel.handle_id};
  channels_[topic] = std::move(channel);
  return handle;
}

// Whatever wait stands between the connection and its next attempt ends
// now, and the attempts count from the first again: the network answered
// another request, so the outage's back-off no longer tells how soon it
// may be back.
void Engine::retry_now() {
  // Does nothing before the first successful connect, while a caller is connecting, or when
  // reconnecting is switched off.
  if (stopped_ || !handler_started_ || connecting_ || !config_.auto_reconnect) return;
  if (state.load().kind == ConnectionState::Kind::Connected) return;
  // The first wait of an outage runs in the lost link and the later ones in the handler, so both
  // places have to be checked.
  if (loop_ && loop_->waiting_to_reconnect()) return loop_->reconnect_now();
  if (handler_waiting_) {
    handler_waiting_ = false;
    // Voids the callback of the running wait, which the cancel below may be too late to stop.
    ++wait_number_;
    if (handler_timer_) handler_timer_->cancel();
    handler_busy_ = false;
    // Older signals would run first and carry the old attempt numbers, so they are dropped before
    // attempt 1 is queued.
    signals_.clear();
    return signal(1);
  }
  // The attempts were given up: a new outage's first.
  if (!handler_busy_ && signals_.empty() && !ws_tx_) signal(1);
}

// ---- teardown and reads -------------------------------------------------------

void Engine::shut_down() {
  // Set first, since the callbacks of the handler's timer and socket test it and return without
  // starting anything new.
  stopped_ = true;
  if (handler_started_) spdlog::info("Aborted reconnect handler task on RealtimeClient drop");
  if (loop_) spdlog::info("Aborted connection loop task on RealtimeClient drop");
  if (handler_timer_) handler_timer_->cancel();
  if (attempt_socket_) attempt_socket_->close();
  attempt_socket_.reset();
  signals_.clear();
  // Aborting raises no events and no reconnect, but it does answer parked frames, which releases
  // threads still waiting in subscribe. Dropping the links here and below also breaks the
  // ownership circle between engine and links.
  for (const auto& link : std::exchange(links_, {})) link->abort();
  ws_tx_.reset();
  loop_.reset();
  events.sender.close();
}

RealtimeHealth Engine::health() {
  // All strand-owned values are read in one step, so they belong to the same moment. The drop
  // count includes losses whose notice has not been taken yet.
  return on_strand<RealtimeHealth>([this](auto& answer) {
    answer.set_value(RealtimeHealth{.state = state.load(),
                                    .missed_heartbeats = missed_heartbeats_,
                                    .last_error = last_error_,
                                    .last_message_at = last_message_at_,
                                    .last_heartbeat_ack = last_heartbeat_ack_,
                                    .dropped_events = dropped_so_far(),
                                    .channels = channels_.size()});
  });
}

std::vector<std::string> Engine::topics() {
  return on_strand<std::vector<std::string>>([this](auto& answer) {
    std::vector<std::string> out;
    // Lists channels whose join is still unanswered too, but not subscriptions queued while
    // disconnected.
    for (const auto& [topic, channel] : channels_) out.push_back(topic);
    answer.set_value(std::move(out));
  });
}

JoinStatus Engine::join_status(SubscriptionHandle handle) {
  return on_strand<JoinStatus>([this, handle](auto& answer) {
    for (const auto& [topic, channel] : channels_) {
      // A handle found here is joined, refused or waiting. One that is only queued also counts as
      // waiting, and "gone" covers those that were unsubscribed, timed out or pushed out of a full
      // queue.
      if (channel.handle_id != handle.id) continue;
      if (channel.joined) return answer.set_value(JoinStatus{.kind = JoinStatus::Kind::joined});
      if (channel.refusal) {
        return answer.set_value(JoinStatus{.kind = JoinStatus::Kind::refused, .reason = *channel.refusal});
      }
      return answer.set_value(JoinStatus{.kind = JoinStatus::Kind::waiting});
    }
    const bool queued =
        std::ranges::any_of(pending_subscriptions_, [&](const auto& pending) { return pending.first == handle; });
    answer.set_value(JoinStatus{.kind = queued ? JoinStatus::Kind::waiting : JoinStatus::Kind::gone});
  });
}

// ---- the client -------------------------------------------------------------

RealtimeClient::RealtimeClient(RealtimeConfig config, RealtimeSeams seams)
    : engine_(std::make_shared<Engine>(std::move(config), std::move(seams))) {}

RealtimeClient::~RealtimeClient() {
  // Never waits: the strand runs the teardown, the engine lives until its
  // last handler has run.
  asio::post(engine_->strand(), [engine = engine_] { engine->shut_down(); });
}

void RealtimeClient::emit_event(RealtimeEvent event) {
  // Goes straight to the queue from the calling thread. Unlike the engine's own events, a refused
  // one is logged but not added to the drop count.
  if (auto refused = engine_->events.sender.try_send(std::move(event))) {
    spdlog::warn("Event channel full, dropping emitted event: {}", refusal_text(*refused));
  }
}

std::optional<RealtimeEvent> RealtimeClient::poll_event() {
  // Passes through taken, as wait_event does, so that a catch-up notice clears its share of the
  // drop count once the consumer has it.
  return engine_->taken(engine_->events.receiver.try_receive());
}

std::optional<RealtimeEvent> RealtimeClient::wait_event(std::chrono::nanoseconds limit) {
  return engine_->taken(engine_->events.receiver.receive_within(limit));
}
void RealtimeClient::interrupt_wait() { engine_->events.receiver.interrupt(); }
void RealtimeClient::retry_now() {
  // Only posts the request and returns. The captured pointer keeps the engine alive until it has
  // run, even if the client is destroyed first.
  asio::post(engine_->strand(), [engine = engine_] { engine->retry_now(); });
}
ConnectionState RealtimeClient::state() const { return engine_->state.load(); }
RealtimeHealth RealtimeClient::health() const { return engine_->health(); }
std::vector<std::string> RealtimeClient::channel_topics() const { return engine_->topics(); }

JoinStatus RealtimeClient::join_status(SubscriptionHandle handle) const { return engine_->join_status(handle); }
// Answers from the published list, so unlike join_status it does not block on the strand.
bool RealtimeClient::joined(SubscriptionHandle handle) const { return engine_->joined(handle); }

}  // namespace mw::supabase::realtime
