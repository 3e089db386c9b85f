#pragma once

// PingService: the questions AI agents put to the user ("pings", the
// "agent_notifications" table) and the answers written for them in advance
// ("agent_notification_queue"), in Marblewick Cloud.
//
// Every operation builds its requests afresh with the client the manager
// holds (notInitialized without one) and is sent once: none is repeated
// after a network failure. Which rows a request sees and may change is the
// backend's to decide, by the signed-in user's rules; inserts name the
// user as the session's id in lower case.
//
// Answering and dismissing are two steps, a read and an update that holds
// only while the ping is still pending; when another device answered in
// between, the update changes nothing and the call fails with invalidState
// "Notification has already been responded to". Answers are never logged.
//
// The live channel ("agent-notifications-changes": pings inserted and
// updated) is one more channel on the realtime service's connection, never
// a socket of its own. A subscriber hears of each new pending ping of the
// signed-in user and of each ping answered, dismissed or expired. When the
// channel is lost (its connection went, or it was silent too long) it is
// joined again up to five times, 1, 2, 4, 8 and 16 s apart; after that the
// state stays failed until the next subscription or reconnect. The channel
// counts as silent only when the connection saw no traffic at all (its
// heartbeat answers included) for 90 s, checked every 30 s from two
// minutes after the join; so an idle channel stays joined.
//
// A row that does not read, or whose status is none of the four, is
// logged by its place and dropped; so is a row of another user.
//
// Apart from the channel, the service keeps nothing between calls. Use it
// on the GUI thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/platform/sleeper.hpp"

#include "desktop/models/agent_notifications.hpp"
#include "desktop/models/date.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/ping/ping_operations.hpp"
#include "desktop/services/realtime/realtime_service.hpp"

namespace mw::services {

class PingService final : public PingOperations {
 public:
  static constexpr std::string_view channel_name = "agent-notifications-changes";
  static constexpr int max_reconnect_attempts = 5;
  static constexpr std::chrono::seconds base_reconnect_delay{1};
  static constexpr std::chrono::seconds max_reconnect_delay{30};
  static constexpr std::chrono::seconds heartbeat_interval{30};
  static constexpr std::chrono::seconds heartbeat_timeout{90};
  static constexpr std::chrono::seconds heartbeat_grace_period{120};

  // Both outlive the service; the waits go through `sleeper` (the
  // machine's when null).
  PingService(SupabaseClientManager& manager, RealtimeService& channels, platform::Sleeper* sleeper = nullptr);
  ~PingService() override;
  PingService(const PingService&) = delete;
  PingService& operator=(const PingService&) = delete;

  // ---- the live channel ----
  // Fails: notInitialized without a configured client (the handlers stay
  // stored), or the join's failure.
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_pings(PingHandlers handlers) override;
  // (Re)joins with the stored handlers; invalidState "Handlers not set.
  // Call subscribeToPings first." without them.
  [[nodiscard]] QCoro::Task<CloudResult<void>> connect_channel();
  [[nodiscard]] QCoro::Task<void> unsubscribe() override;
  [[nodiscard]] QCoro::Task<CloudResult<void>> reconnect() override;
  [[nodiscard]] PingConnectionState connection_state() const override { return state_; }

  // The pings still waiting for an answer and not expired, newest first. A
  // row that does not read, or whose status is none of the four, is left
  // out (and logged by its place in the reply), never shown as pending.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::AgentNotification>>> fetch_pending_notifications() override;
  // None when no row has that id (a UUID; anything else is a validation
  // error).
  [[nodiscard]] QCoro::Task<CloudResult<std::optional<models::AgentNotification>>> fetch_notification(
      std::string id) override;
  // Fails: notFound "Notification not found", expired "Notification has
  // expired" (judged before the status), invalidState "Notification has
  // already been responded to".
  [[nodiscard]] QCoro::Task<CloudResult<void>> respond(std::string notification_id, std::string response,
                                                       std::optional<std::string> device_id = std::nullopt) override;
  // As `respond`, with the same failures.
  [[nodiscard]] QCoro::Task<CloudResult<void>> dismiss(std::string notification_id) override;
  // A ping to the signed-in user with three choices; notFound "Agent
  // notification not created" when the insert returns no row.
  [[nodiscard]] QCoro::Task<CloudResult<models::AgentNotification>> send_test_notification();

  // notFound "Queue item not created" when the insert returns no row.
  [[nodiscard]] QCoro::Task<CloudResult<models::QueuedResponse>> add_queued_response(
      std::string message, std::optional<models::Date> expires_at);
  // The answers not used yet and not expired, oldest first.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::QueuedResponse>>> fetch_queued_responses();
  // No row with that id is no error.
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_queued_response(std::string id);

 private:
  // What the background work holds: the service while it lives.
  using Self = std::weak_ptr<PingService*>;

  void set_state(PingConnectionState state);
  void schedule_reconnect();
  void start_heartbeat();
  void handle_heartbeat_timeout();
  // Stops the channel's deliveries and the heartbeat; the channel is left
  // by the caller.
  void forget_channel();
  void take_change(std::uint64_t join, const PingHandlers& handlers, HostedChange change);
  void channel_lost(std::uint64_t join);
  [[nodiscard]] QCoro::Task<void> check_heartbeat();

  static QCoro::Task<void> reconnection_run(Self self, std::stop_token stop);
  static QCoro::Task<void> heartbeat_loop(Self self, std::stop_token stop);
  static QCoro::Task<void> leave_channel(Self self);

  SupabaseClientManager& manager_;
  RealtimeService& channels_;
  platform::Sleeper& sleeper_;

  std::optional<PingHandlers> handlers_;
  PingConnectionState state_;
  bool channel_held_ = false;
  // Each join's number: deliveries and losses of an older join are void.
  std::uint64_t join_ = 0;
  int reconnect_attempts_ = 0;
  std::stop_source reconnect_run_;
  std::stop_source heartbeat_;
  std::optional<platform::Clock::Time> last_message_time_;
  std::optional<platform::Clock::Instant> subscription_start_;

  std::shared_ptr<PingService*> self_;
};

}  // namespace mw::services
