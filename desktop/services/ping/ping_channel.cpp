// The ping service's live channel: joining it on the realtime service's
// connection, what its rows tell a subscriber, the rejoining after a loss
// and the watchdog of silence.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/text/utf8.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/services/ping/ping_records.hpp"
#include "desktop/services/ping/ping_service.hpp"

namespace mw::services {

namespace {

using Kind = models::MarblewickErrorKind;
using State = PingConnectionState::Kind;

CloudFailure channel_failure(Kind kind, std::string message) {
  return CloudFailure::of(models::MarblewickError{.kind = kind, .payload = std::move(message)});
}

bool is_answered(models::AgentNotificationStatus status) {
  using Status = models::AgentNotificationStatus;
  return status == Status::responded || status == Status::dismissed || status == Status::expired;
}

// Doubles with each attempt up to the cap: attempt 1 shifts by 0 and gives the base delay, attempt
// 4 shifts by 3 and gives eight times the base. The clamp keeps the shift valid for any attempt
// number.
std::chrono::nanoseconds reconnect_delay(int attempt) {
  const int shift = std::clamp(attempt - 1, 0, 30);
  return std::min<std::chrono::nanoseconds>(PingService::base_reconnect_delay * (std::int64_t{1} << shift),
                                            PingService::max_reconnect_delay);
}

}  // namespace

// self_ owns only a pointer to the service, not the service. Coroutines and callbacks keep a weak
// Self of it, which expires with the service and tells them not to touch it any more.
PingService::PingService(SupabaseClientManager& manager, RealtimeService& channels, platform::Sleeper* sleeper)
    : manager_(manager),
      channels_(channels),
      sleeper_(sleeper != nullptr ? *sleeper : platform::machine_sleeper()),
      self_(std::make_shared<PingService*>(this)) {}

PingService::~PingService() {
  reconnect_run_.request_stop();
  heartbeat_.request_stop();
  if (channel_held_) (void)channels_.close_hosted_channel(std::string(channel_name));
}

void PingService::set_state(PingConnectionState state) {
  state_ = std::move(state);
  if (handlers_ && handlers_->on_connection_state_change) handlers_->on_connection_state_change(state_);
}

// The handlers are stored first because connect_channel checks and copies them. A retry run still
// waiting is stopped, so that it does not join a second time behind this one.
QCoro::Task<CloudResult<void>> PingService::subscribe_to_pings(PingHandlers handlers) {
  handlers_ = std::move(handlers);
  reconnect_attempts_ = 0;
  reconnect_run_.request_stop();
  return connect_channel();
}

// One join attempt, shared by subscribing, reconnect() and the retry run. Both refusals at the top
// come before any state changes, so a refused call leaves a running channel alone.
QCoro::Task<CloudResult<void>> PingService::connect_channel() {
  if (!manager_.realtime_config()) {
    co_return std::unexpected(CloudFailure::of(models::MarblewickError{.kind = Kind::notInitialized}));
  }
  if (!handlers_ || !handlers_->on_new || !handlers_->on_responded) {
    co_return std::unexpected(channel_failure(Kind::invalidState, "Handlers not set. Call subscribeToPings first."));
  }
  set_state(PingConnectionState{.kind = State::connecting});
  forget_channel();
  // forget_channel has already raised the number, so one join moves it by two (4 becomes 6). Only
  // equality with join_ is ever tested, so gaps do no harm.
  const std::uint64_t join = ++join_;
  // Kept as they are now: a later subscription's handlers reach only its
  // own join.
  const PingHandlers handlers = *handlers_;
  Self self = self_;

  // Both callbacks may outlive the service and this join. They reach the service through Self and
  // carry the join number, by which the receiving method drops what belongs to an older join.
  HostedChannel channel{
      .table = std::string(ping::notifications_table),
      .kinds = {HostedChange::Kind::insert, HostedChange::Kind::update},
      .on_change =
          [self, join, handlers](HostedChange change) {
            if (auto service = self.lock()) (*service)->take_change(join, handlers, std::move(change));
          },
      .on_lost =
          [self, join] {
            if (auto service = self.lock()) (*service)->channel_lost(join);
          },
  };
  // Opening replaces the channel kept under the name, so the old one is
  // left first by the realtime service itself.
  auto joined = co_await channels_.open_hosted_channel(std::string(channel_name), std::move(channel));
  // Must come before the next test: join_ is a member and may be read only while the service
  // exists.
  if (self.expired()) co_return joined;
  // A later join has taken over; this one's outcome is only the caller's.
  if (join != join_) co_return joined;
  // A failed join schedules nothing itself. Within a retry run the loop tries again; after a
  // direct subscribe or reconnect() the state stays failed until the caller acts.
  if (!joined) {
    channel_held_ = false;
    set_state(PingConnectionState{.kind = State::failed, .error = joined.error()});
    co_return joined;
  }
  channel_held_ = true;
  reconnect_attempts_ = 0;
  set_state(PingConnectionState{.kind = State::connected});
  start_heartbeat();
  co_return joined;
}

// Raising join_ turns every callback and pending join of the old number stale. The channel itself
// is not closed here, and channel_held_ is left to the callers.
void PingService::forget_channel() {
  ++join_;
  heartbeat_.request_stop();
}

void PingService::take_change(std::uint64_t join, const PingHandlers& handlers, HostedChange change) {
  if (join != join_) return;
  // Noted before decoding, so that even a row that cannot be read counts as a sign of life for the
  // watchdog.
  last_message_time_ = manager_.clock().wall_now();
  const bool inserted = change.kind == HostedChange::Kind::insert;
  auto notification = ping::notification_of(change.new_row, manager_.clock());
  if (!notification) {
    spdlog::error("{}{}", inserted ? "Failed to decode Realtime insertion: " : "Failed to decode Realtime update: ",
                  notification.error().payload);
    return;
  }
  // The backend's rules decide what a channel carries; a row of someone
  // else is still never shown.
  const auto session = manager_.session();
  // User ids are compared in lower case, so "AB12" and "ab12" are the same user. Without a session
  // no row is passed on.
  if (!session || utf8::lower_case(session->user_id) != utf8::lower_case(notification->user_id)) {
    spdlog::error("Dropped a realtime agent notification of another user");
    return;
  }
  // Only a pending insertion is new to the subscriber; a row inserted already answered is silent,
  // and so is an update that leaves the status unanswered.
  if (inserted) {
    if (notification->status == models::AgentNotificationStatus::pending) handlers.on_new(std::move(*notification));
  } else if (is_answered(notification->status)) {
    handlers.on_responded(std::move(notification->id));
  }
}

// A loss counts only for the current join once it is held; while a join is under way its own
// result tells the outcome. Forgetting the channel also makes a repeated report stale.
void PingService::channel_lost(std::uint64_t join) {
  if (join != join_ || !channel_held_) return;
  channel_held_ = false;
  forget_channel();
  schedule_reconnect();
}

void PingService::schedule_reconnect() {
  if (!handlers_ || !handlers_->on_new || !handlers_->on_responded) return;
  set_state(PingConnectionState{.kind = State::reconnecting});
  // At most one retry run is live. A stop source cannot be reset once stopped, so the new run gets
  // a fresh one.
  reconnect_run_.request_stop();
  reconnect_run_ = std::stop_source();
  (void)reconnection_run(self_, reconnect_run_.get_token());
}

QCoro::Task<void> PingService::reconnection_run(Self self, std::stop_token stop) {
  for (;;) {
    int attempt = 0;
    platform::Sleeper* sleeper = nullptr;
    {
      // The lock is released before the wait: held across it, it would keep Self from expiring
      // although the service is gone.
      auto service = self.lock();
      if (!service || stop.stop_requested()) co_return;
      attempt = ++(*service)->reconnect_attempts_;
      sleeper = &(*service)->sleeper_;
    }
    if (!co_await wait_for(*sleeper, reconnect_delay(attempt), stop)) co_return;
    PingService* joining = nullptr;
    if (auto service = self.lock()) joining = *service;
    if (joining == nullptr) co_return;
    // Not held across the join: the service may go meanwhile.
    const bool joined = (co_await joining->connect_channel()).has_value();
    // A run stopped during its join ends silently, since whoever stopped it now decides the state.
    if (joined || stop.stop_requested()) co_return;
    auto service = self.lock();
    if (!service) co_return;
    // The attempt that reaches the limit is the last, and its own join error is replaced by the
    // general one below.
    if (attempt < max_reconnect_attempts) continue;
    (*service)->set_state(PingConnectionState{
        .kind = State::failed, .error = channel_failure(Kind::network, "Max reconnection attempts reached")});
    co_return;
  }
}

void PingService::start_heartbeat() {
  heartbeat_.request_stop();
  heartbeat_ = std::stop_source();
  // The grace period is measured on the monotonic clock, which clock changes do not move. Silence
  // uses wall time, to be comparable with the connection's last traffic, and starts counting at
  // the join.
  subscription_start_ = manager_.clock().monotonic_now();
  last_message_time_ = manager_.clock().wall_now();
  (void)heartbeat_loop(self_, heartbeat_.get_token());
}

QCoro::Task<void> PingService::heartbeat_loop(Self self, std::stop_token stop) {
  for (;;) {
    platform::Sleeper* sleeper = nullptr;
    {
      auto service = self.lock();
      if (!service) co_return;
      sleeper = &(*service)->sleeper_;
    }
    if (!co_await wait_for(*sleeper, heartbeat_interval, stop)) co_return;
    PingService* checking = nullptr;
    if (auto service = self.lock()) checking = *service;
    if (checking == nullptr) co_return;
    co_await checking->check_heartbeat();
    // The check may have ended this very loop through a timeout, or the service may be gone; the
    // token is the loop's own copy and can be read either way.
    if (stop.stop_requested()) co_return;
  }
}

QCoro::Task<void> PingService::check_heartbeat() {
  if (!state_.is(State::connected)) co_return;
  const auto& clock = manager_.clock();
  if (subscription_start_ && clock.monotonic_now() - *subscription_start_ < heartbeat_grace_period) co_return;
  // Any traffic of the connection counts as life, heartbeat answers too: a
  // quiet account's channel is not torn down.
  Self self = self_;
  const auto status = co_await channels_.status();
  // The channel may have been lost or left during the wait for the status, and then there is
  // nothing to time out.
  if (self.expired() || !state_.is(State::connected)) co_return;
  auto last = last_message_time_;
  if (status.last_traffic && (!last || *status.last_traffic > *last)) last = status.last_traffic;
  if (!last) {
    spdlog::error("Ping heartbeat: no messages received after grace period, reconnecting");
    handle_heartbeat_timeout();
    co_return;
  }
  const auto silence = std::chrono::duration<double>(clock.wall_now() - *last);
  // Silence of exactly the timeout still passes, as does a negative one after the wall clock was
  // set back.
  if (silence <= heartbeat_timeout) co_return;
  spdlog::error("Ping heartbeat: no message for {}s (timeout: {}s), reconnecting",
                static_cast<std::int64_t>(silence.count()), heartbeat_timeout.count());
  handle_heartbeat_timeout();
}

// The join is forgotten before the channel is left, so a loss reported by the closing cannot start
// a second reconnection.
void PingService::handle_heartbeat_timeout() {
  forget_channel();
  if (channel_held_) {
    channel_held_ = false;
    (void)leave_channel(self_);
  }
  set_state(PingConnectionState{.kind = State::disconnected});
  schedule_reconnect();
}

QCoro::Task<void> PingService::leave_channel(Self self) {
  RealtimeService* channels = nullptr;
  if (auto service = self.lock()) channels = &(*service)->channels_;
  if (channels == nullptr) co_return;
  co_await channels->close_hosted_channel(std::string(channel_name));
}

// The retry run and the join are ended before the wait, so neither can bring the channel back
// meanwhile. The join's own copy of the handlers is cut off by forget_channel, not by the reset.
QCoro::Task<void> PingService::unsubscribe() {
  reconnect_run_.request_stop();
  forget_channel();
  handlers_.reset();
  Self self = self_;
  // Also when none is held: a join still under way is given up.
  channel_held_ = false;
  co_await channels_.close_hosted_channel(std::string(channel_name));
  if (self.expired()) co_return;
  last_message_time_.reset();
  subscription_start_.reset();
  set_state(PingConnectionState{});
}

// Joins at once with the handlers already kept, in place of any waiting retry. The count restarts,
// so a later loss has all its attempts again.
QCoro::Task<CloudResult<void>> PingService::reconnect() {
  if (!handlers_ || !handlers_->on_new || !handlers_->on_responded) {
    co_return std::unexpected(channel_failure(Kind::invalidState, "Not subscribed. Call subscribeToPings first."));
  }
  reconnect_attempts_ = 0;
  reconnect_run_.request_stop();
  co_return co_await connect_channel();
}

}  // namespace mw::services
