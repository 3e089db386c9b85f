#pragma once

// PingNotificationManager: the agents' pings that wait for the user's
// answer, on the GUI thread. It is fed by the ping channel (new pings,
// pings answered elsewhere, the channel's state) and, while the channel is
// down, by polling every 10 s; it keeps the pings in a queue, oldest first,
// shows each new one as a system notification, sends the user's answers and
// dismissals, and keeps the answers that failed for want of a network (see
// OfflineResponses) until the channel is joined again.
//
// Pings are never dropped to make room: only the notifications on screen
// are limited (to 10; the oldest goes). A failed answer leaves its ping in
// the queue with the reason, unless it was kept to be sent later; answers
// that can no longer be sent are reported with why. A secret answer is
// never kept on disk, and no answer ever reaches the log.
//
// Published fields are Q_PROPERTYs whose setters signal only a change.
// Background work runs as QCoro tasks that hold the manager through a
// QPointer and stop when it is gone; every wait goes through the injected
// Sleeper and every reading of the time through the injected Clock.
//
// The ping operations, the notification centre, the clock and the sleeper
// outlive the manager. The manager answers the centre's responses once
// started (it installs itself as the centre's response handler).

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <spdlog/logger.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/models/agent_notifications.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/notifications/notification_centre.hpp"
#include "desktop/services/ping/ping_operations.hpp"
#include "desktop/state/model_metatypes.hpp"
#include "desktop/state/ping/offline_responses.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

// The manager's log ("PingNotifications"). Answers never go into it.
[[nodiscard]] spdlog::logger& ping_notifications_log();

class PingNotificationManager final : public QObject {
  Q_OBJECT

  // clang-format off
  Q_PROPERTY(bool isSubscribed READ is_subscribed NOTIFY isSubscribedChanged)
  Q_PROPERTY(std::vector<models::AgentNotification> notificationQueue READ notification_queue NOTIFY notificationQueueChanged)
  Q_PROPERTY(std::set<std::string> queuedNotificationIds READ queued_notification_ids NOTIFY notificationQueueChanged)
  // Follows the queue (and the time): read it again when the queue changes.
  Q_PROPERTY(std::optional<models::AgentNotification> currentNotification READ current_notification NOTIFY notificationQueueChanged)
  Q_PROPERTY(bool showResponseSheet READ show_response_sheet WRITE set_show_response_sheet NOTIFY showResponseSheetChanged)
  Q_PROPERTY(services::NotificationAuthorizationStatus permissionStatus READ permission_status NOTIFY permissionStatusChanged)
  Q_PROPERTY(bool permissionDenied READ permission_denied NOTIFY permissionDeniedChanged)
  Q_PROPERTY(std::optional<std::string> subscriptionError READ subscription_error NOTIFY subscriptionErrorChanged)
  Q_PROPERTY(std::optional<std::string> responseError READ response_error NOTIFY responseErrorChanged)
  // An answer given in a notification that did not arrive: said in the
  // window, the sheet left closed until the user opens it.
  Q_PROPERTY(std::optional<std::string> unsentAnswer READ unsent_answer NOTIFY unsentAnswerChanged)
  Q_PROPERTY(bool isResponding READ is_responding NOTIFY isRespondingChanged)
  Q_PROPERTY(services::PingConnectionState connectionState READ connection_state NOTIFY connectionStateChanged)
  Q_PROPERTY(bool isPolling READ is_polling NOTIFY isPollingChanged)
  Q_PROPERTY(int consecutivePollingFailures READ consecutive_polling_failures NOTIFY consecutivePollingFailuresChanged)
  Q_PROPERTY(std::vector<OfflineResponse> offlineResponseQueue READ offline_response_queue NOTIFY offlineResponseQueueChanged)
  // clang-format on

 public:
  // Notifications shown at once; the oldest goes for a new one.
  static constexpr std::size_t max_queue_size = 10;
  // Longest message put into a notification whole.
  static constexpr std::size_t max_lock_screen_message_length = 100;
  static constexpr std::size_t max_response_length = 10'000;
  static constexpr std::size_t max_offline_queue_size = OfflineResponses::max_entries;
  static constexpr std::chrono::seconds polling_interval{10};
  static constexpr int max_consecutive_polling_failures = 5;
  // The title of a ping that has none.
  static constexpr std::string_view default_title = "Ping from AI Agent";

  // The answers kept while offline lie in `offline_directory` (the
  // application's configuration directory).
  PingNotificationManager(services::PingOperations& pings, services::NotificationCentre& centre,
                          std::filesystem::path offline_directory, const platform::Clock& clock,
                          platform::Sleeper& sleeper, QObject* parent = nullptr);
  ~PingNotificationManager() override;

  PingNotificationManager(const PingNotificationManager&) = delete;
  PingNotificationManager& operator=(const PingNotificationManager&) = delete;

  [[nodiscard]] bool is_subscribed() const noexcept { return is_subscribed_; }
  [[nodiscard]] const std::vector<models::AgentNotification>& notification_queue() const noexcept {
    return notification_queue_;
  }
  [[nodiscard]] const std::set<std::string>& queued_notification_ids() const noexcept {
    return queued_notification_ids_;
  }
  // The oldest queued ping that has not expired.
  [[nodiscard]] std::optional<models::AgentNotification> current_notification() const;
  [[nodiscard]] bool show_response_sheet() const noexcept { return show_response_sheet_; }
  // The shell closes the sheet without an answer through this.
  void set_show_response_sheet(bool value);
  [[nodiscard]] services::NotificationAuthorizationStatus permission_status() const noexcept {
    return permission_status_;
  }
  [[nodiscard]] bool permission_denied() const noexcept { return permission_denied_; }
  [[nodiscard]] const std::optional<std::string>& subscription_error() const noexcept { return subscription_error_; }
  [[nodiscard]] const std::optional<std::string>& response_error() const noexcept { return response_error_; }
  [[nodiscard]] const std::optional<std::string>& unsent_answer() const noexcept { return unsent_answer_; }
  // The user read the notice: gone, and with `answer_again` the sheet opens
  // on the waiting pings.
  void close_unsent_answer(bool answer_again);
  [[nodiscard]] bool is_responding() const noexcept { return is_responding_; }
  [[nodiscard]] const services::PingConnectionState& connection_state() const noexcept { return connection_state_; }
  [[nodiscard]] bool is_polling() const noexcept { return is_polling_; }
  [[nodiscard]] int consecutive_polling_failures() const noexcept { return consecutive_polling_failures_; }
  [[nodiscard]] const std::vector<OfflineResponse>& offline_response_queue() const noexcept {
    return offline_.entries();
  }

  // ---- queue, answers and the offline queue ----

  // Registers the three ping categories and asks to show notifications.
  void register_notification_categories();
  // Answers the centre's responses, registers the categories and subscribes;
  // nothing while subscribed.
  void start();
  // Ends the tasks, empties the queues (reporting answers that were still
  // waiting), removes the delivered notifications and unsubscribes: pings
  // switched off, or the account signed out.
  void stop();
  // As stop, but the answers kept while offline stay in their file, for
  // the next start to send: the application quits.
  void shut_down();
  // Checks and starts sending `text` (as given) for the current ping;
  // returns at once.
  void respond(std::string text);
  // Removes the current ping here and dismisses it on the backend.
  void dismiss_current_notification();
  void remove_expired_notifications();
  // A ping that arrived: queued and shown unless it expired or is queued.
  void enqueue(models::AgentNotification notification);
  // A ping answered, dismissed or expired, here or elsewhere.
  void handle_responded(const std::string& notification_id);
  // Sends the kept answers again (until `stop` is asked), or, when not
  // subscribed, gives them up.
  QCoro::Task<void> flush_offline_queue(std::stop_token stop = {});
  void handle_authorization_result(const services::NotificationAuthorization& result);
  QCoro::Task<void> refresh_permission_status();

  // ---- subscription, polling and system notifications ----

  // Joins the channel again (after a wake).
  QCoro::Task<void> reconnect();
  // The machine woke from sleep: while subscribed, the pings that expired
  // meanwhile go and the channel is joined again at once.
  void machine_woke();
  void handle_connection_state_change(services::PingConnectionState state);
  void start_polling();
  void stop_polling();
  // The notification shown for `notification`: its id as the request
  // identifier and in the user info, its title, its message (cut to 97
  // characters and "..." when longer than 100) and its category.
  [[nodiscard]] static services::NotificationRequest notification_request_for(
      const models::AgentNotification& notification);

  // ---- the centre's responses ----

  QCoro::Task<void> handle_notification_action(services::NotificationResponse response);
  QCoro::Task<void> respond_from_notification(std::string notification_id, std::string response);
  QCoro::Task<void> open_notification(std::string id);
  // Queues a ping again after its answer in a notification did not arrive
  // (`reason`), and says so in `unsent_answer`; nothing opens.
  QCoro::Task<void> keep_unanswered(std::string id, std::string reason);
  // Puts a loaded ping in front of the user in the response sheet.
  void show_notification(models::AgentNotification notification);

 signals:
  void isSubscribedChanged();
  void notificationQueueChanged();
  void showResponseSheetChanged();
  void permissionStatusChanged();
  void permissionDeniedChanged();
  void subscriptionErrorChanged();
  void responseErrorChanged();
  void unsentAnswerChanged();
  void isRespondingChanged();
  void connectionStateChanged();
  void isPollingChanged();
  void consecutivePollingFailuresChanged();
  void offlineResponseQueueChanged();

 private:
  using Self = QPointer<PingNotificationManager>;

  // Valid while its expiry lies strictly after `now`.
  [[nodiscard]] static bool is_valid_at(const models::AgentNotification& notification, platform::Clock::Time now);
  [[nodiscard]] platform::Clock::Time now() const { return clock_.wall_now(); }
  // Removes every queued ping with the id; whether one was queued.
  bool remove_queued(const std::string& notification_id);
  // Appends without posting or limit; false when already queued.
  bool append_queued(models::AgentNotification notification);
  // An open sheet stays open while a ping is left to show; a closed one
  // stays closed.
  void show_sheet_while_current();
  void remove_delivered(const std::vector<std::string>& notification_ids);
  void report_dropped_responses(const std::vector<std::string>& reasons);
  void discard_offline_responses(std::string_view reason);
  void end_pings(bool discard_offline);
  void add_to_offline_queue(const std::string& notification_id, const std::string& response);

  void handle_subscription_error(const services::CloudFailure& failure);
  [[nodiscard]] services::PingHandlers channel_handlers();
  void post_system_notification(const models::AgentNotification& notification);
  void handle_centre_response(services::NotificationResponse response);

  static QCoro::Task<void> request_authorization(Self self);
  static QCoro::Task<void> send_response(Self self, models::AgentNotification notification, std::string text);
  static QCoro::Task<void> sync_dismissal(Self self, std::string notification_id);
  static QCoro::Task<void> subscribe(Self self, TaskHandle handle);
  static QCoro::Task<void> load_pending_notifications(Self self, TaskHandle handle);
  static QCoro::Task<void> after_connect(Self self, TaskHandle handle);
  static QCoro::Task<void> polling_loop(Self self, TaskHandle handle);
  static QCoro::Task<void> poll_once(Self self, TaskHandle handle);
  static QCoro::Task<void> post_request(Self self, services::NotificationRequest request);
  static QCoro::Task<void> unsubscribe(services::PingOperations& pings);

  void set_is_subscribed(bool value) { publish(is_subscribed_, value, &PingNotificationManager::isSubscribedChanged); }
  void set_permission_status(services::NotificationAuthorizationStatus value) {
    publish(permission_status_, value, &PingNotificationManager::permissionStatusChanged);
  }
  void set_permission_denied(bool value) {
    publish(permission_denied_, value, &PingNotificationManager::permissionDeniedChanged);
  }
  void set_subscription_error(std::optional<std::string> value) {
    publish(subscription_error_, std::move(value), &PingNotificationManager::subscriptionErrorChanged);
  }
  void set_response_error(std::optional<std::string> value) {
    publish(response_error_, std::move(value), &PingNotificationManager::responseErrorChanged);
  }
  void set_unsent_answer(std::optional<std::string> value) {
    publish(unsent_answer_, std::move(value), &PingNotificationManager::unsentAnswerChanged);
  }
  void set_is_responding(bool value) { publish(is_responding_, value, &PingNotificationManager::isRespondingChanged); }
  void set_connection_state(services::PingConnectionState value);
  void set_is_polling(bool value) { publish(is_polling_, value, &PingNotificationManager::isPollingChanged); }
  void set_consecutive_polling_failures(int value) {
    publish(consecutive_polling_failures_, value, &PingNotificationManager::consecutivePollingFailuresChanged);
  }

  template <class T>
  void publish(T& field, T value, void (PingNotificationManager::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    emit(this->*changed)();
  }

  services::PingOperations& pings_;
  services::NotificationCentre& centre_;
  const platform::Clock& clock_;
  platform::Sleeper& sleeper_;
  OfflineResponses offline_;

  bool is_subscribed_ = false;
  std::vector<models::AgentNotification> notification_queue_;
  std::set<std::string> queued_notification_ids_;
  bool show_response_sheet_ = false;
  services::NotificationAuthorizationStatus permission_status_ =
      services::NotificationAuthorizationStatus::not_determined;
  bool permission_denied_ = false;
  std::optional<std::string> subscription_error_;
  std::optional<std::string> response_error_;
  std::optional<std::string> unsent_answer_;
  bool is_responding_ = false;
  services::PingConnectionState connection_state_;
  bool is_polling_ = false;
  int consecutive_polling_failures_ = 0;

  std::optional<TaskHandle> polling_task_;
  std::optional<TaskHandle> connection_retry_task_;
  std::optional<TaskHandle> subscription_task_;
  // The ids of the notifications this manager has on screen, oldest first.
  std::vector<std::string> shown_ids_;
  // Counts subscriptions: the channel's calls for an earlier one are
  // ignored.
  std::uint64_t session_ = 0;
  bool answering_centre_ = false;
};

}  // namespace mw::state
