// The realtime service's supervision of its connection: the state machine,
// the reconnect cycle that opens every stored feed again, the heartbeat
// check, the session check, and the health the service reports.

#include <QCoro/QCoroTask>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <utility>

#include "desktop/services/realtime/realtime_core.hpp"

#include "core/platform/thread_handoff.hpp"

namespace mw::services {

namespace rt = supabase::realtime;

namespace realtime::feed {

// On the GUI thread, where the session lives: brings it up to date and tells
// the service how that went.
QCoro::Task<void> refresh_realtime_session(SupabaseClientManager& manager, std::weak_ptr<RealtimeService::Core> core) {
  auto session = co_await manager.ensure_valid_session();
  const bool ok = session.has_value();
  if (auto live = core.lock()) {
    RealtimeService::Core* raw = live.get();
    raw->post([raw, ok] { raw->token_refreshed(ok); });
  }
}

}  // namespace realtime::feed

namespace {

// The order in which a reconnection opens the stored feeds.
constexpr std::array<std::string_view, 11> reopening_order{feed_key::notes,
                                                           feed_key::directories,
                                                           feed_key::tags,
                                                           feed_key::workspaces,
                                                           feed_key::shared_workspaces,
                                                           feed_key::teams,
                                                           feed_key::team_invitations,
                                                           feed_key::note_tags,
                                                           feed_key::note_workspaces,
                                                           feed_key::shared_workspace_notes,
                                                           feed_key::team_membership};

std::chrono::nanoseconds reconnect_delay(int attempt) {
  const int shift = std::clamp(attempt - 1, 0, 30);
  return std::min<std::chrono::nanoseconds>(RealtimeService::base_reconnect_delay * (std::int64_t{1} << shift),
                                            RealtimeService::max_reconnect_delay);
}

// Over its upper half, as the daemon's waits are: the devices one outage cut
// off do not all come back in step.
std::chrono::nanoseconds spread(std::chrono::nanoseconds wait, const std::function<double()>& draw) {
  rt::RealtimeTimings kept;
  kept.keep_trying = true;
  return kept.spread(wait, draw ? draw() : rt::machine_draw());
}

bool is_connected(const ConnectionState& state) { return state.kind == ConnectionState::Kind::connected; }

}  // namespace

// ---- the state machine -------------------------------------------------------

void RealtimeService::Core::update_state(ConnectionState state) {
  const bool was_connected = is_connected(state_);
  state_ = state;
  if (on_state_change_) deliver(nullptr, on_state_change_, state);
  const auto now = clock_.monotonic_now();
  if (is_connected(state) && !was_connected) {
    last_stable_ = now;
    // The heartbeat monitor: its first check one period from now.
    heartbeat_due_ = now + heartbeat_interval;
    subscription_start_ = now;
    if (!last_traffic_) last_traffic_ = now;
    // The first session is watched too, not only a reconnected one.
    if (!token_due_ && !token_refresh_running_) start_token_refresh_monitor();
    // Nothing the feeds carried while they were down is sent again, however
    // short the outage was.
    if (outage_since_) missed_events_ = true;
    outage_since_.reset();
  } else if (!is_connected(state) && was_connected) {
    heartbeat_due_.reset();
    outage_since_ = now;
  }
}

bool RealtimeService::Core::is_healthy() const {
  return !live_keys().empty() && is_connected(state_) && last_traffic_ &&
         clock_.monotonic_now() - *last_traffic_ < heartbeat_timeout;
}

bool RealtimeService::Core::check_connection_health() {
  if (is_healthy()) return true;
  spdlog::error("Connection health check failed - triggering reconnection");
  update_state(ConnectionState{});
  schedule_reconnect();
  return false;
}

// ---- the reconnect cycle -----------------------------------------------------

void RealtimeService::Core::schedule_reconnect() {
  if (reconnection_paused_) return;
  if (!std::ranges::any_of(feeds_, [](const auto& entry) { return entry.second.stored; })) return;
  const auto now = clock_.monotonic_now();
  if (last_stable_ && now - *last_stable_ >= stable_connection_threshold) reconnect_attempts_ = 0;
  failed_retry_due_.reset();
  cycle_ = Cycle{.generation = ++cycle_generation_};
  reconnect_attempt();
}

void RealtimeService::Core::reconnect_attempt() {
  if (!cycle_) return;
  const auto now = clock_.monotonic_now();
  if (reconnect_attempts_ < std::numeric_limits<int>::max()) ++reconnect_attempts_;
  update_state(ConnectionState{.kind = ConnectionState::Kind::reconnecting, .attempt = reconnect_attempts_});
  cycle_->attempt_due = now + spread(reconnect_delay(reconnect_attempts_), seams_.connection.draw);
}

void RealtimeService::Core::resubscribe_all(std::uint64_t generation, Completion done) {
  // A connection that is gone is opened afresh by the first feed.
  if (client_ && client_->state().kind != rt::ConnectionState::Kind::Connected) drop_client();
  resubscribe_from(0, generation, std::move(done));
}

void RealtimeService::Core::resubscribe_from(std::size_t row, std::uint64_t generation, Completion done) {
  if (row > 0 && (!cycle_ || cycle_->generation != generation)) {
    return done(std::unexpected(CloudFailure::cancellation()));
  }
  for (std::size_t next = row; next < reopening_order.size(); ++next) {
    const auto found = feeds_.find(reopening_order[next]);
    if (found == feeds_.end() || !found->second.stored || !found->second.reopen) continue;
    // A copy: the open replaces the stored one.
    auto reopen = found->second.reopen;
    reopen([this, next, generation, done](CloudResult<void> opened) {
      if (!opened) return done(std::move(opened));
      resubscribe_from(next + 1, generation, done);
    });
    return;
  }
  done({});
}

void RealtimeService::Core::handle_reconnect_success() {
  reconnect_attempts_ = 0;
  cycle_.reset();
  heartbeat_failures_ = 0;
  bookkeeping_.forget_changes();
  update_state(ConnectionState{.kind = ConnectionState::Kind::connected});
  start_token_refresh_monitor();
  if (on_reconnected_) QMetaObject::invokeMethod(&gui_, platform::handed_over(on_reconnected_), Qt::QueuedConnection);
}

void RealtimeService::Core::pause_reconnection() {
  reconnection_paused_ = true;
  ++cycle_generation_;
  cycle_.reset();
}

void RealtimeService::Core::resume_reconnection() {
  reconnection_paused_ = false;
  if (state_.kind == ConnectionState::Kind::disconnected || state_.kind == ConnectionState::Kind::failed) {
    schedule_reconnect();
  }
}

void RealtimeService::Core::force_reconnect() {
  reconnect_attempts_ = 0;
  schedule_reconnect();
}

void RealtimeService::Core::disconnect_all() {
  heartbeat_due_.reset();
  // The cycle, its retry after failing and the session check go too: none
  // of them may bring a signed-out user's feeds back.
  ++cycle_generation_;
  cycle_.reset();
  failed_retry_due_.reset();
  stop_token_refresh_monitor();
  for (auto& join : std::exchange(pending_, {})) {
    if (client_) client_->unsubscribe(join.handle);
    join.done(std::unexpected(CloudFailure::cancellation()));
  }
  for (auto& [key, feed] : feeds_) {
    if (feed.handle && client_) client_->unsubscribe(*feed.handle);
  }
  drop_client();
  feeds_.clear();
  on_state_change_ = nullptr;
  on_reconnected_ = nullptr;
  on_gap_ = nullptr;
  on_dropped_ = nullptr;
  bookkeeping_.forget_changes();
  update_state(ConnectionState{});
  // Closed on purpose: whoever opens the feeds again reads what they need.
  outage_since_.reset();
}

// ---- the heartbeat check -----------------------------------------------------

void RealtimeService::Core::count_heartbeat_failure() {
  heartbeat_failures_ = std::min(heartbeat_failures_ + 1, max_heartbeat_failure_counter);
}

void RealtimeService::Core::perform_heartbeat_check() {
  const auto now = clock_.monotonic_now();
  if (!is_connected(state_)) {
    heartbeat_failures_ = 0;
    return;
  }
  if (subscription_start_ && now - *subscription_start_ < heartbeat_grace_period) {
    heartbeat_failures_ = 0;
    return;
  }
  if (!last_traffic_) {
    count_heartbeat_failure();
    handle_heartbeat_failure(heartbeat_failures_ >= max_heartbeat_failures);
    return;
  }
  const auto silence = now - *last_traffic_;
  if (silence > zombie_timeout) {
    count_heartbeat_failure();
    handle_heartbeat_failure(true);
    if (on_zombie_) deliver(nullptr, on_zombie_, std::chrono::duration<double>(silence).count());
    return;
  }
  if (silence > heartbeat_timeout) {
    count_heartbeat_failure();
    handle_heartbeat_failure(heartbeat_failures_ >= max_heartbeat_failures);
    return;
  }
  heartbeat_failures_ = 0;
}

void RealtimeService::Core::handle_heartbeat_failure(bool clear_channels) {
  if (clear_channels) {
    for (auto& [key, feed] : feeds_) {
      if (feed.handle && client_) client_->unsubscribe(*feed.handle);
    }
    // A silent socket is not reused: the reconnection opens a fresh one.
    drop_client();
  }
  update_state(ConnectionState{});
  schedule_reconnect();
}

void RealtimeService::Core::observe_traffic() {
  if (!client_) return;
  const auto health = client_->health();
  if (health.last_message_at == seen_message_at_ && health.last_heartbeat_ack == seen_heartbeat_ack_) return;
  seen_message_at_ = health.last_message_at;
  seen_heartbeat_ack_ = health.last_heartbeat_ack;
  last_traffic_ = clock_.monotonic_now();
}

// ---- the session check -------------------------------------------------------

void RealtimeService::Core::start_token_refresh_monitor() {
  token_due_ = clock_.monotonic_now() + token_check_interval;
}

void RealtimeService::Core::stop_token_refresh_monitor() { token_due_.reset(); }

bool RealtimeService::Core::session_due() const {
  const auto session = manager_.session();
  if (!session) return false;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock_.wall_now().time_since_epoch()).count();
  const auto left = static_cast<std::int64_t>(session->expires_at) - now;
  return left <= token_refresh_buffer.count();
}

void RealtimeService::Core::refresh_token_if_needed() {
  if (live_keys().empty() || token_refresh_running_) return;
  if (!session_due()) return;
  start_session_refresh();
}

void RealtimeService::Core::start_session_refresh() {
  token_refresh_running_ = true;
  QMetaObject::invokeMethod(&gui_, platform::handed_over([&manager = manager_, core = self_] {
    (void)realtime::feed::refresh_realtime_session(manager, core);
  }),
                            Qt::QueuedConnection);
}

void RealtimeService::Core::token_refreshed(bool ok) {
  token_refresh_running_ = false;
  if (ok) hand_on_token();
  if (const auto waiting = std::exchange(renewal_before_attempt_, std::nullopt)) {
    if (!cycle_ || cycle_->generation != *waiting) return;
    if (ok) {
      // Renewed: the attempt goes at once, with the new token.
      cycle_->attempt_due = clock_.monotonic_now();
      return;
    }
    // No session to offer: the feed cannot join until the user signs in
    // again, and says so; a new cycle later tries again.
    cycle_.reset();
    update_state(ConnectionState{.kind = ConnectionState::Kind::failed,
                                 .message = "Signed out: sign in again to receive changes from other devices"});
    failed_retry_due_ = clock_.monotonic_now() + failed_retry_interval;
    return;
  }
  if (ok) return;
  stop_token_refresh_monitor();
  schedule_reconnect();
}

void RealtimeService::Core::hand_on_token() {
  if (!client_) return;
  const auto config = manager_.realtime_config();
  if (!config || !config->access_token) return;
  if (last_token_ && last_token_->expose() == config->access_token->expose()) return;
  last_token_ = *config->access_token;
  // Each channel takes it as it is: no leave, no join.
  client_->set_access_token(config->access_token->expose());
}

void RealtimeService::Core::watch_for_wake() {
  if (awake_clock_ == nullptr) return;
  const auto now = std::pair{clock_.monotonic_now(), awake_clock_->monotonic_now()};
  const auto last = std::exchange(last_look_, now);
  if (!last) return;
  const auto slept = (now.first - last->first) - (now.second - last->second);
  // Whatever the sleep left of the connection, it is rebuilt from the
  // first attempt; with nothing stored there is nothing to rebuild.
  if (slept >= wake_threshold) force_reconnect();
}

// ---- the timers --------------------------------------------------------------

void RealtimeService::Core::run_timers() {
  const auto now = clock_.monotonic_now();
  if (cycle_ && cycle_->attempt_due && now >= *cycle_->attempt_due) {
    cycle_->attempt_due.reset();
    const std::uint64_t generation = cycle_->generation;
    // An expired session is renewed before the channels offer it again:
    // every join with it would be refused.
    if (session_due()) {
      renewal_before_attempt_ = generation;
      if (!token_refresh_running_) start_session_refresh();
    } else {
      resubscribe_all(generation, [this, generation](CloudResult<void> done) {
        if (!cycle_ || cycle_->generation != generation) return;
        if (done) return handle_reconnect_success();
        if (done.error().cancelled) {
          cycle_.reset();
          return;
        }
        // The next attempt starts from a fresh connection.
        drop_client();
        reconnect_attempt();
      });
    }
  }
  if (failed_retry_due_ && now >= *failed_retry_due_) {
    failed_retry_due_.reset();
    force_reconnect();
  }
  if (heartbeat_due_ && now >= *heartbeat_due_) {
    heartbeat_due_ = now + heartbeat_interval;
    perform_heartbeat_check();
  }
  if (token_due_ && now >= *token_due_) {
    token_due_ = now + token_check_interval;
    refresh_token_if_needed();
  }
}

// ---- what the service reports ------------------------------------------------

RealtimeHealthMetrics RealtimeService::Core::health_metrics() {
  RealtimeHealthMetrics out;
  out.connection_state = state_;
  out.total_messages_received = bookkeeping_.total_messages_received();
  out.backpressure_warnings = bookkeeping_.backpressure_warnings();
  out.detected_gaps = bookkeeping_.detected_gaps();
  out.consecutive_heartbeat_failures = heartbeat_failures_;
  out.active_channels = live_keys().size();
  out.last_message_time = bookkeeping_.last_message_time();
  out.is_healthy = is_healthy();
  return out;
}

void RealtimeService::Core::reset_metrics() { bookkeeping_.reset_metrics(); }

RealtimeStatus RealtimeService::Core::status() {
  RealtimeStatus out;
  out.connection_state = state_;
  out.last_subscription_time = last_subscription_;
  out.total_messages_received = bookkeeping_.total_messages_received();
  out.backpressure_warnings = bookkeeping_.backpressure_warnings();
  out.detected_gaps = bookkeeping_.detected_gaps();
  out.channels = live_keys();
  out.last_message_time = bookkeeping_.last_message_time();
  if (last_traffic_) {
    const auto ago = clock_.monotonic_now() - *last_traffic_;
    out.last_traffic = clock_.wall_now() - std::chrono::duration_cast<platform::Clock::Time::duration>(ago);
  }
  out.has_stored_handlers = std::ranges::any_of(feeds_, [](const auto& entry) { return entry.second.stored; });
  out.recent_changes = bookkeeping_.processed_count();
  out.tracked_versions = bookkeeping_.tracked_versions();
  out.consecutive_heartbeat_failures = heartbeat_failures_;
  out.reconnect_attempts = reconnect_attempts_;
  out.reconnecting = cycle_.has_value();
  out.reconnection_paused = reconnection_paused_;
  out.token_monitor_running = token_due_.has_value();
  out.events_may_have_been_missed = missed_events_;
  out.needs_resubscription =
      out.channels.empty() || !last_subscription_ || clock_.wall_now() - *last_subscription_ > resubscription_age;
  return out;
}

}  // namespace mw::services
