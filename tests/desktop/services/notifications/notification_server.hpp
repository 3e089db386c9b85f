#pragma once

// A private session bus with python-dbusmock's notification server on it,
// one connection the centre and the test share (so that what the centre
// sends reaches the server before the test's next question), and readers of
// the server's record of calls.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTest>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/services/notifications/freedesktop_notification_centre.hpp"
#include "desktop/services/notifications/ping_categories.hpp"
#include "tests/support/private_dbus.hpp"

namespace mw::services {

inline void PrintTo(const NotificationResponse& response, std::ostream* out) {
  *out << "{" << response.request_identifier << ", " << response.action_identifier;
  for (const auto& [key, value] : response.user_info) *out << ", " << key << "=" << value;
  if (response.user_text) *out << ", text \"" << *response.user_text << "\"";
  *out << "}";
}

}  // namespace mw::services

namespace mw::services::test_support {

inline const QString notifications_service = QStringLiteral("org.freedesktop.Notifications");
inline const QString notifications_path = QStringLiteral("/org/freedesktop/Notifications");
inline const QString mock_interface = QStringLiteral("org.freedesktop.DBus.Mock");

// Everything a server can list that the centre reads.
inline const std::string full_capabilities = "actions body body-markup inline-reply";

// One Notify call as the server received it.
struct NotifyCall {
  QString app_name;
  uint replaces_id = 0;
  QString app_icon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int expire_timeout = 0;
};

// The bus, the shared connection and the server's record, for a fixture to
// hold beside its own (the ping tests hold it beside the cloud emulator).
class NotificationServer {
 public:
  // Why the bus could not be had; empty once it is up. `skip`: what the
  // machine lacks, for GTEST_SKIP.
  struct Opening {
    std::string skip;
    std::string failure;
  };
  Opening open_bus() {
    auto programs = mw::test::dbus_mock_programs();
    if (!programs) return {.skip = "dbus-daemon or python3-dbusmock is not installed"};
    bus_ = std::make_unique<mw::test::PrivateDbus>(*programs);
    if (bus_->address().empty()) return {.failure = "dbus-daemon printed no address"};
    connection_name_ = QStringLiteral("marblewick-notify-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(bus_->address()), connection_name_));
    if (!connection_->isConnected()) return {.failure = connection_->lastError().message().toStdString()};
    return {};
  }

  void close_bus() {
    centre_.reset();
    connection_.reset();
    if (!connection_name_.isEmpty()) QDBusConnection::disconnectFromBus(connection_name_);
    bus_.reset();
  }

  // A server listing `capabilities` (space-separated), up and answering.
  void start_server(const std::string& capabilities) {
    // The name must be free first, or the old server's would pass for the new.
    if (server_running_) stop_server();
    server_running_ = true;
    bus_->start_mock("notification_daemon", R"({"capabilities": ")" + capabilities + R"("})");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return connection_->interface()->isServiceRegistered(notifications_service); }, 30000))
        << "the mock notification server never came up";
  }

  void stop_server() {
    server_running_ = false;
    bus_->stop_mock();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !connection_->interface()->isServiceRegistered(notifications_service); }, 30000));
  }

  // The centre on the shared connection, with the ping categories and a
  // handler that keeps every response.
  FreedesktopNotificationCentre& centre() {
    if (!centre_) {
      centre_ = std::make_unique<FreedesktopNotificationCentre>(*connection_);
      centre_->set_categories(ping_notifications::categories());
      centre_->set_response_handler([this](NotificationResponse response) { responses_.push_back(response); });
    }
    return *centre_;
  }

  static NotificationRequest ping_request(const std::string& id, std::string_view category,
                                          std::string body = "Deploy to production?") {
    NotificationRequest request;
    request.identifier = id;
    request.title = "Ping from AI Agent";
    request.body = std::move(body);
    request.sound = true;
    request.category_identifier = std::string(category);
    request.user_info = {{std::string(ping_notifications::notification_id_key), id}};
    return request;
  }

  // Posts and returns the server's id of the notification: the mock
  // numbers new notifications 1, 2, ... and keeps a replaced one's id.
  uint post(const NotificationRequest& request) {
    const auto posted = QCoro::waitFor(centre().post(request));
    EXPECT_TRUE(posted) << (posted ? "" : posted.error().description());
    const auto calls = notify_calls();
    if (calls.empty()) return 0;
    if (calls.back().replaces_id != 0) return calls.back().replaces_id;
    return static_cast<uint>(std::ranges::count(calls, 0U, &NotifyCall::replaces_id));
  }

  std::vector<QVariantList> method_calls(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(notifications_service, notifications_path, mock_interface, "GetMethodCalls");
    call << method;
    const QDBusMessage reply = connection_->call(call);
    std::vector<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage) {
      ADD_FAILURE() << reply.errorMessage().toStdString();
      return calls;
    }
    const auto record = reply.arguments().constFirst().value<QDBusArgument>();
    record.beginArray();
    while (!record.atEnd()) {
      qulonglong when = 0;
      QVariantList arguments;
      record.beginStructure();
      record >> when >> arguments;
      record.endStructure();
      calls.push_back(arguments);
    }
    record.endArray();
    return calls;
  }

  std::vector<NotifyCall> notify_calls() {
    std::vector<NotifyCall> calls;
    for (const QVariantList& a : method_calls(QStringLiteral("Notify"))) {
      if (a.size() != 8) {
        ADD_FAILURE() << "Notify with " << a.size() << " arguments";
        continue;
      }
      calls.push_back({.app_name = a[0].toString(),
                       .replaces_id = a[1].toUInt(),
                       .app_icon = a[2].toString(),
                       .summary = a[3].toString(),
                       .body = a[4].toString(),
                       .actions = a[5].toStringList(),
                       .hints = qdbus_cast<QVariantMap>(a[6]),
                       .expire_timeout = a[7].toInt()});
    }
    return calls;
  }

  std::vector<uint> closed_ids() {
    std::vector<uint> ids;
    for (const QVariantList& a : method_calls(QStringLiteral("CloseNotification"))) ids.push_back(a.value(0).toUInt());
    return ids;
  }

  // The server's signal `name` with `arguments` of `signature`.
  void emit_server_signal(const QString& name, const QString& signature, const QVariantList& arguments) {
    QVariantList wrapped;
    for (const QVariant& argument : arguments) wrapped << QVariant::fromValue(QDBusVariant(argument));
    QDBusMessage call =
        QDBusMessage::createMethodCall(notifications_service, notifications_path, mock_interface, "EmitSignal");
    call << notifications_service << name << signature << QVariant::fromValue(wrapped);
    const QDBusMessage reply = connection_->call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  void invoke_action(uint id, const QString& key) {
    emit_server_signal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, key});
  }
  void close_by_server(uint id, uint reason) {
    emit_server_signal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, reason});
  }
  void reply_inline(uint id, const QString& text) {
    emit_server_signal(QStringLiteral("NotificationReplied"), QStringLiteral("us"), {id, text});
  }

  // Replies are handed over in the order they came: once this one is in,
  // the centre has had the server's answer to every earlier call (its
  // Notify among them) and knows the notification.
  void round_trip() {
    QDBusPendingCallWatcher watcher(connection_->asyncCall(QDBusMessage::createMethodCall(
        notifications_service, notifications_path, notifications_service, QStringLiteral("GetCapabilities"))));
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
  }

  // Signals arrive in the order the server sent them: once a response to a
  // later signal is in, every earlier signal has been handled.
  [[nodiscard]] bool responses_reach(std::size_t count) {
    return QTest::qWaitFor([&] { return responses_.size() >= count; }, 20000);
  }

  std::unique_ptr<mw::test::PrivateDbus> bus_;
  QString connection_name_;
  std::unique_ptr<QDBusConnection> connection_;
  std::unique_ptr<FreedesktopNotificationCentre> centre_;
  std::vector<NotificationResponse> responses_;
  bool server_running_ = false;
};

class NotificationServerTest : public ::testing::Test, public NotificationServer {
 protected:
  void SetUp() override {
    const auto opening = open_bus();
    if (!opening.skip.empty()) GTEST_SKIP() << opening.skip;
    ASSERT_TRUE(opening.failure.empty()) << opening.failure;
  }
  void TearDown() override { close_bus(); }
};

}  // namespace mw::services::test_support
