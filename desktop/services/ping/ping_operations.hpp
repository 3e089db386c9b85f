#pragma once

// What the application does with pings, whoever carries it out: the live
// channel of new and answered pings and the operations on one ping.
// PingService is the real one; the ping notification manager is written
// against this, so that it can be tested without a server.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/agent_notifications.hpp"
#include "desktop/services/cloud_failure.hpp"

namespace mw::services {

// The live channel's state.
struct PingConnectionState {
  enum class Kind : std::uint8_t { disconnected, connecting, connected, reconnecting, failed };
  Kind kind = Kind::disconnected;
  // failed: what made it fail.
  std::optional<CloudFailure> error;

  [[nodiscard]] bool is(Kind other) const { return kind == other; }
};

// A subscriber's three callbacks, all called on the GUI thread.
struct PingHandlers {
  // A ping inserted as pending.
  std::function<void(models::AgentNotification)> on_new;
  // The id of a ping answered, dismissed or expired, here or elsewhere.
  std::function<void(std::string)> on_responded;
  std::function<void(PingConnectionState)> on_connection_state_change;
};

class PingOperations {
 public:
  virtual ~PingOperations() = default;

  // Stores the handlers (replacing earlier ones) and joins the channel;
  // fails as the join does. Once subscribed, the channel is joined again
  // by itself after a loss, and the state tells how that goes.
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> subscribe_to_pings(PingHandlers handlers) = 0;
  // Leaves the channel and forgets the handlers: nothing more is called.
  [[nodiscard]] virtual QCoro::Task<void> unsubscribe() = 0;
  // Joins again at once with the stored handlers; invalidState "Not
  // subscribed. Call subscribeToPings first." without them.
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> reconnect() = 0;
  [[nodiscard]] virtual PingConnectionState connection_state() const = 0;

  // The pings still waiting for an answer and not expired, newest first.
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::vector<models::AgentNotification>>>
  fetch_pending_notifications() = 0;
  [[nodiscard]] virtual QCoro::Task<CloudResult<std::optional<models::AgentNotification>>> fetch_notification(
      std::string id) = 0;
  // Fail: notFound "Notification not found", expired "Notification has
  // expired", invalidState "Notification has already been responded to".
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> respond(std::string notification_id, std::string response,
                                                               std::optional<std::string> device_id) = 0;
  [[nodiscard]] virtual QCoro::Task<CloudResult<void>> dismiss(std::string notification_id) = 0;
};

}  // namespace mw::services
