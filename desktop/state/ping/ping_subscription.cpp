// The manager's feed: the ping channel and its states, the polling that
// stands in while the channel is down, and the system notification of each
// new ping.

#include <QMetaObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/platform/thread_handoff.hpp"
#include "core/security/validation.hpp"
#include "desktop/services/notifications/ping_categories.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"

namespace mw::state {
namespace {

namespace ping_ids = services::ping_notifications;

// `size()` counts bytes, which equals the characters shown only because the ellipsis is three
// plain dots: 100 - 3 leaves 97 for the text.
constexpr std::string_view message_ellipsis = "...";
// A longer message is cut to this and the ellipsis, the limit in all.
constexpr std::size_t shortened_message_length =
    PingNotificationManager::max_lock_screen_message_length - message_ellipsis.size();

}  // namespace

// ---- the channel ----

services::PingHandlers PingNotificationManager::channel_handlers() {
  // The channel's calls reach the manager through its event loop, as new
  // work after whatever runs now, and only for this subscription.
  const Self self(this);
  // Taken by value when the handlers are built. A call made for session 3 that runs when
  // `session_` is 4 does nothing.
  const std::uint64_t session = session_;
  // `Value` is deduced from each method's parameter. `handle_responded` takes a const reference,
  // so the decayed type is what gets stored: the posted call runs after the channel's own call has
  // returned, when a reference could dangle.
  const auto queued = [self, session]<class Value>(void (PingNotificationManager::*act)(Value)) {
    return std::function<void(std::decay_t<Value>)>([self, session, act](std::decay_t<Value> value) {
      if (!self) return;
      QMetaObject::invokeMethod(self.data(), platform::handed_over([self, session, act, value = std::move(value)] {
                                  // Tested when the call runs, not when it is posted: a
                                  // subscription can end while the call waits in the event loop.
                                  if (self && self->session_ == session) (self.data()->*act)(value);
                                }),
                                Qt::QueuedConnection);
    });
  };
  return services::PingHandlers{
      .on_new = queued(&PingNotificationManager::enqueue),
      .on_responded = queued(&PingNotificationManager::handle_responded),
      .on_connection_state_change = queued(&PingNotificationManager::handle_connection_state_change),
  };
}

// Static, with `self` held by value, so the coroutine's frame stays usable when the manager goes
// during the wait. A QCoro task runs at once up to its first suspension, so the caller's live
// manager covers the uses of `self` before the `co_await`.
QCoro::Task<void> PingNotificationManager::subscribe(Self self, TaskHandle handle) {
  auto& pings = self->pings_;
  services::PingHandlers handlers = self->channel_handlers();
  const auto subscribed = co_await pings.subscribe_to_pings(std::move(handlers));
  // A cancelled attempt reports nothing, not even its failure, so it can't start polling after the
  // subscription was ended.
  if (!self || handle.is_cancelled()) co_return;
  if (!subscribed) {
    self->handle_subscription_error(subscribed.error());
    co_return;
  }
  // The pending pings are loaded on every join (the connected state),
  // this first one included.
  self->set_subscription_error(std::nullopt);
}

void PingNotificationManager::handle_subscription_error(const services::CloudFailure& failure) {
  set_is_subscribed(false);
  set_subscription_error("Failed to subscribe: " + failure.localized_description);
  start_polling();
}

QCoro::Task<void> PingNotificationManager::load_pending_notifications(Self self, TaskHandle handle) {
  auto& pings = self->pings_;
  auto pending = co_await pings.fetch_pending_notifications();
  if (!self || handle.is_cancelled()) co_return;
  if (!pending) {
    // Only logged. `after_connect` still goes on to send the kept answers, and the next join loads
    // again.
    ping_notifications_log().error("Failed to load existing pending notifications: {}",
                                   pending.error().localized_description);
    co_return;
  }
  // Already waiting when the channel joined: queued quietly, beyond the
  // limit of the notifications on screen.
  bool added = false;
  // The service lists the newest first; the queue keeps the oldest first.
  std::ranges::stable_sort(*pending, {}, &models::AgentNotification::created_at);
  // The append stands first because `||` skips its right side: the other way round, nothing after
  // the first added ping would be queued.
  for (auto& notification : *pending) added = self->append_queued(std::move(notification)) || added;
  if (added) emit self->notificationQueueChanged();
}

void PingNotificationManager::handle_connection_state_change(services::PingConnectionState state) {
  using Kind = services::PingConnectionState::Kind;
  // Read before `state` is moved from in the next line.
  const Kind kind = state.kind;
  set_connection_state(std::move(state));
  switch (kind) {
    case Kind::disconnected:
    case Kind::connecting:
      return;
    case Kind::connected: {
      // Ends the polling before the load below starts, so a poll still waiting for its reply finds
      // its handle cancelled and drops the result.
      stop_polling();
      set_subscription_error(std::nullopt);
      // A second join soon after the first cancels the first one's load and flush. The new task
      // needs a new handle, since the old one stays cancelled.
      if (connection_retry_task_) connection_retry_task_->cancel();
      connection_retry_task_ = TaskHandle{};
      (void)after_connect(Self(this), *connection_retry_task_);
      return;
    }
    case Kind::reconnecting:
      // Polling is neither started nor stopped here: it goes on if an earlier failure started it.
      set_subscription_error("Reconnecting...");
      return;
    case Kind::failed:
      set_subscription_error("Connection lost. Using polling fallback.");
      // A repeated failed state changes nothing in a running poll, whose failure count goes on.
      start_polling();
      return;
  }
}

QCoro::Task<void> PingNotificationManager::after_connect(Self self, TaskHandle handle) {
  // What arrived while the channel was away is found by asking again.
  co_await load_pending_notifications(self, handle);
  if (!self || handle.is_cancelled()) co_return;
  const std::stop_token stop = handle.token();
  co_await self->flush_offline_queue(stop);
}

QCoro::Task<void> PingNotificationManager::reconnect() {
  const Self self(this);
  const auto reconnected = co_await bound(self, pings_.reconnect());
  if (!reconnected) {
    set_subscription_error("Reconnection failed: " + reconnected.error().localized_description);
    co_return;
  }
  // Pending pings are not loaded here; that follows from the connected state.
  set_subscription_error(std::nullopt);
  stop_polling();
}

void PingNotificationManager::machine_woke() {
  if (!is_subscribed_) return;
  // Done before the channel is tried, so expired pings go even when joining fails.
  remove_expired_notifications();
  (void)reconnect();
}

// ---- polling ----

void PingNotificationManager::start_polling() {
  if (is_polling_) return;
  set_is_polling(true);
  set_consecutive_polling_failures(0);
  // Stored before the loop is called, because the loop runs at once up to its first suspension and
  // `stop_polling` must already have a handle to cancel.
  polling_task_ = TaskHandle{};
  (void)polling_loop(Self(this), *polling_task_);
}

void PingNotificationManager::stop_polling() {
  // The loop holds its own copy of the handle and ends through the cancellation; resetting the
  // member alone would leave it running.
  if (polling_task_) polling_task_->cancel();
  polling_task_.reset();
  set_is_polling(false);
}

QCoro::Task<void> PingNotificationManager::polling_loop(Self self, TaskHandle handle) {
  // Polls first and waits afterwards, so the first poll is immediate. Each wait can outlast the
  // manager or the polling, hence the checks after both.
  for (;;) {
    if (!self || handle.is_cancelled()) co_return;
    co_await poll_once(self, handle);
    if (!self || handle.is_cancelled()) co_return;
    platform::Sleeper& sleeper = self->sleeper_;
    const std::stop_token stop = handle.token();
    const bool waited = co_await wait_on(sleeper, polling_interval, stop);
    if (!waited) co_return;
  }
}

QCoro::Task<void> PingNotificationManager::poll_once(Self self, TaskHandle handle) {
  // `self` is used unchecked: `polling_loop` tests it just before the call.
  self->remove_expired_notifications();
  auto& pings = self->pings_;
  auto pending = co_await pings.fetch_pending_notifications();
  // Polling ended meanwhile (a join, stop()): what it found is not wanted.
  if (!self || handle.is_cancelled()) co_return;
  if (pending) {
    // One success starts the count afresh, so four failures, a success and four more failures
    // don't stop the polling.
    self->set_consecutive_polling_failures(0);
    std::ranges::stable_sort(*pending, {}, &models::AgentNotification::created_at);
    for (auto& notification : *pending) {
      // Goes through `enqueue`, so unlike the pings loaded on a join, these are shown. Sorted
      // oldest first, 12 new ones leave the 10 newest on screen. The ids are looked up anew for
      // each ping, which also catches one listed twice.
      if (!self->queued_notification_ids_.contains(notification.id)) self->enqueue(std::move(notification));
    }
    co_return;
  }
  const int failures = self->consecutive_polling_failures_ + 1;
  self->set_consecutive_polling_failures(failures);
  ping_notifications_log().error("Polling failed ({}/{}): {}", failures, max_consecutive_polling_failures,
                                 pending.error().localized_description);
  // Failures 1 to 4 leave the loop to try again after the interval; the fifth goes on to end it.
  if (failures < max_consecutive_polling_failures) co_return;
  ping_notifications_log().error("Polling stopped after {} consecutive failures", max_consecutive_polling_failures);
  // Cancels the handle that `polling_loop` is running with, so the loop ends at its check after
  // this call.
  self->stop_polling();
  self->set_subscription_error("Polling stopped after repeated failures");
}

// ---- system notifications ----

services::NotificationRequest PingNotificationManager::notification_request_for(
    const models::AgentNotification& notification) {
  services::NotificationRequest request;
  request.identifier = notification.id;
  // A missing title and an empty one both get the default.
  request.title = notification.title && !notification.title->empty() ? *notification.title : std::string(default_title);
  // Counted in grapheme clusters, so a cut never splits an emoji or an accented letter. A message
  // of 100 stays whole; one of 101 becomes 97 and the three dots.
  const bool cut = security::count_grapheme_clusters(notification.message) > max_lock_screen_message_length;
  request.body = cut ? security::first_grapheme_clusters(notification.message, shortened_message_length) +
                           std::string(message_ellipsis)
                     : notification.message;
  request.sound = true;
  if (notification.input_type == "confirmation") {
    // Yes and No answer only a question shown whole.
    request.category_identifier =
        std::string(cut ? ping_ids::category_identifier : ping_ids::confirm_category_identifier);
  } else if (notification.input_type == "text") {
    request.category_identifier = std::string(ping_ids::text_category_identifier);
  } else {
    request.category_identifier = std::string(ping_ids::category_identifier);
  }
  // `handle_notification_action` finds the ping by this entry and ignores a response without it.
  request.user_info = {{std::string(ping_ids::notification_id_key), notification.id}};
  return request;
}

void PingNotificationManager::post_system_notification(const models::AgentNotification& notification) {
  // Erased first, so posting a ping again moves it to the newest place. With 10 on screen and this
  // one among them, 9 remain and no other has to go.
  std::erase(shown_ids_, notification.id);
  if (shown_ids_.size() >= max_queue_size) {
    // The ping itself stays queued; only its notification makes room.
    const std::string oldest = shown_ids_.front();
    remove_delivered({oldest});
  }
  // Entered before posting, so that `post_request` finds the id to take back if the post fails.
  shown_ids_.push_back(notification.id);
  (void)post_request(Self(this), notification_request_for(notification));
}

QCoro::Task<void> PingNotificationManager::post_request(Self self, services::NotificationRequest request) {
  auto& centre = self->centre_;
  // Copied because `request` is moved into the post, and the id is needed after it.
  const std::string id = request.identifier;
  const auto posted = co_await centre.post(std::move(request));
  if (!self || posted) co_return;
  // A notification that never appeared must not hold one of the 10 places. Its ping stays in the
  // queue.
  std::erase(self->shown_ids_, id);
  ping_notifications_log().error("Failed to add system notification: {}", posted.error().description());
  self->set_subscription_error("Failed to show notification: " + posted.error().description());
}

}  // namespace mw::state
