#pragma once

// The notification centre on Linux: the freedesktop notification server
// (org.freedesktop.Notifications on the session bus) over QtDBus.
//
// The server shows what it is sent and numbers it; the centre keeps which
// server id shows which request, with the request's user info and what its
// keys answer as, until the notification closes, is removed or the server
// goes. A signal about an id the centre did not post (another program's
// notification) is ignored. A choice of action or a reply is the user's
// answer: the closing that usually follows it is no dismissal.
//
// Permission is the server's presence: there is nobody to ask on Linux.
// Nor is there anything like presentation options while the application is
// in front: the server decides how a notification appears.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "desktop/services/notifications/freedesktop_presentation.hpp"
#include "desktop/services/notifications/notification_centre.hpp"

namespace mw::services {

class FreedesktopNotificationCentre final : public QObject, public NotificationCentre {
  Q_OBJECT

 public:
  // On the session bus.
  explicit FreedesktopNotificationCentre(QObject* parent = nullptr);
  // On `bus`, a connection of the caller's (a bus of a test's own).
  explicit FreedesktopNotificationCentre(QDBusConnection bus, QObject* parent = nullptr);
  ~FreedesktopNotificationCentre() override;

  FreedesktopNotificationCentre(const FreedesktopNotificationCentre&) = delete;
  FreedesktopNotificationCentre& operator=(const FreedesktopNotificationCentre&) = delete;

  void set_categories(std::vector<NotificationCategory> categories) override;
  // Granted when a server answers; without one, not granted and the error
  // says why.
  [[nodiscard]] QCoro::Task<NotificationAuthorization> request_authorization(
      NotificationAuthorizationOptions options) override;
  // Authorized while a server answers, else denied.
  [[nodiscard]] QCoro::Task<NotificationAuthorizationStatus> authorization_status() override;
  // Asks the server what it can do, then sends the notification (as the
  // replacement of the request's delivered one, if any).
  [[nodiscard]] QCoro::Task<NotificationPosting> post(NotificationRequest request) override;
  void remove_delivered(const std::vector<std::string>& identifiers) override;
  void remove_all_delivered() override;
  void set_response_handler(NotificationResponseHandler handler) override;

 private slots:
  void on_action_invoked(uint id, const QString& action_key);
  void on_notification_replied(uint id, const QString& text);
  void on_notification_closed(uint id, uint reason);
  void on_server_changed();

 private:
  struct Delivered {
    std::string request_identifier;
    NotificationUserInfo user_info;
    freedesktop::Presentation presentation;
    // The user answered through an action or a reply.
    bool answered = false;
  };

  [[nodiscard]] QCoro::Task<std::expected<freedesktop::ServerCapabilities, models::MarblewickError>>
  server_capabilities();
  [[nodiscard]] static QCoro::Task<QDBusMessage> reply_to(QDBusPendingCall call);
  [[nodiscard]] QDBusMessage notify_call(const NotificationRequest& request,
                                         const freedesktop::Presentation& presentation, std::uint32_t replaces) const;
  // Whether `post` is still the request's latest post and not removed.
  [[nodiscard]] bool is_current(const std::string& request_identifier, std::uint64_t post) const;
  void close(std::uint32_t server_id);
  void forget(std::uint32_t server_id);
  void respond(NotificationResponse response);
  void subscribe();

  QDBusConnection bus_;
  QDBusServiceWatcher server_watcher_;
  std::map<std::string, NotificationCategory> categories_;
  std::map<std::uint32_t, Delivered> delivered_;
  std::map<std::string, std::uint32_t> server_ids_;
  // The posts still waiting for the server, each request's latest.
  std::map<std::string, std::uint64_t> pending_posts_;
  std::uint64_t last_post_ = 0;
  NotificationResponseHandler on_response_;
};

}  // namespace mw::services
