#pragma once

// The ping settings screen: the switch for agents' pings (shared with the
// rest of the application as "pingEnabled"), the test ping whose answer
// sheet it opens, and the two set-up commands it shows.
//
// The answer sheet shows the test ping while the screen presents it. An
// answer leaves the sheet open and idle; only its own dismissal closes it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

#include "core/platform/clock.hpp"
#include "desktop/models/agent_notifications.hpp"
#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/windows/ping/answer_sheet.hpp"

class QSettings;

namespace mw::services {
class PingService;
}

namespace mw::views::ping {

// What the screen asks of the cloud for its test ping.
class TestPings {
 public:
  virtual ~TestPings() = default;

  [[nodiscard]] virtual state::ProviderTask<models::AgentNotification> send_test_notification() = 0;
  [[nodiscard]] virtual state::ProviderTask<void> respond(std::string notification_id, std::string response) = 0;
  [[nodiscard]] virtual state::ProviderTask<void> dismiss(std::string notification_id) = 0;
};

// The ping service's own calls; the answer names no device.
class ServiceTestPings final : public TestPings {
 public:
  // `service` outlives this.
  explicit ServiceTestPings(services::PingService& service) : service_(service) {}

  state::ProviderTask<models::AgentNotification> send_test_notification() override;
  state::ProviderTask<void> respond(std::string notification_id, std::string response) override;
  state::ProviderTask<void> dismiss(std::string notification_id) override;

 private:
  services::PingService& service_;
};

class PingSettingsState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool pingEnabled READ ping_enabled WRITE set_ping_enabled NOTIFY pingEnabledChanged)
  Q_PROPERTY(bool isTestingPing READ is_testing_ping NOTIFY isTestingPingChanged)
  Q_PROPERTY(bool testButtonEnabled READ test_button_enabled NOTIFY isTestingPingChanged)
  Q_PROPERTY(bool hasTestNotification READ has_test_notification NOTIFY testNotificationChanged)
  Q_PROPERTY(QString testNotificationId READ test_notification_id NOTIFY testNotificationChanged)
  Q_PROPERTY(bool showTestResponse READ show_test_response WRITE set_show_test_response NOTIFY showTestResponseChanged)
  // The test ping's form while the sheet is shown; no form otherwise.
  Q_PROPERTY(mw::views::ping::AnswerSheet* answerSheet READ answer_sheet CONSTANT)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(QString errorAlertMessage READ error_alert_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool showError READ show_error WRITE set_show_error NOTIFY showErrorChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString enableLabel READ enable_label CONSTANT)
  Q_PROPERTY(QString enableFooter READ enable_footer CONSTANT)
  Q_PROPERTY(QString testLabel READ test_label CONSTANT)
  Q_PROPERTY(QString testFooter READ test_footer CONSTANT)
  Q_PROPERTY(QString setupHeader READ setup_header CONSTANT)
  Q_PROPERTY(QString setupAddCommand READ setup_add_command CONSTANT)
  Q_PROPERTY(QString setupAuthCommand READ setup_auth_command CONSTANT)
  Q_PROPERTY(QString errorTitle READ error_title CONSTANT)
  Q_PROPERTY(QString okText READ ok_text CONSTANT)

 public:
  static constexpr const char* ping_enabled_key = "pingEnabled";

  // `pings` and `clock` (which judges the test ping's expiry) outlive the
  // screen; `preferences` keeps "pingEnabled" (none: this run only).
  PingSettingsState(TestPings& pings, QSettings* preferences, const platform::Clock& clock, QObject* parent = nullptr);

  [[nodiscard]] bool ping_enabled() const;
  void set_ping_enabled(bool enabled);
  [[nodiscard]] bool is_testing_ping() const noexcept { return is_testing_ping_; }
  [[nodiscard]] bool test_button_enabled() const noexcept { return !is_testing_ping_; }
  // The ping the answer sheet shows.
  [[nodiscard]] const std::optional<models::AgentNotification>& test_notification() const noexcept {
    return test_notification_;
  }
  [[nodiscard]] bool has_test_notification() const noexcept { return test_notification_.has_value(); }
  [[nodiscard]] QString test_notification_id() const;
  [[nodiscard]] bool show_test_response() const noexcept { return show_test_response_; }
  // False from outside: the sheet closed by the platform; the ping stays.
  void set_show_test_response(bool show);
  [[nodiscard]] AnswerSheet* answer_sheet() noexcept { return &answer_sheet_; }
  [[nodiscard]] QString error_message() const;
  [[nodiscard]] QString error_alert_message() const;
  [[nodiscard]] bool show_error() const noexcept { return show_error_; }
  void set_show_error(bool show);

  [[nodiscard]] static QString title() { return QStringLiteral("Ping"); }
  [[nodiscard]] static QString enable_label() { return QStringLiteral("Enable Ping"); }
  [[nodiscard]] static QString enable_footer() {
    return QStringLiteral("Allow AI coding agents to send you notifications.");
  }
  [[nodiscard]] static QString test_label() { return QStringLiteral("Send Test Ping"); }
  [[nodiscard]] static QString test_footer() { return QStringLiteral("Verify Ping is working correctly."); }
  [[nodiscard]] static QString setup_header() { return QStringLiteral("Setup"); }
  [[nodiscard]] static QString setup_add_command() {
    return QStringLiteral("claude mcp add --transport stdio marblewick-ping -- marblewick-ping");
  }
  [[nodiscard]] static QString setup_auth_command() { return QStringLiteral("marblewick-ping auth"); }
  [[nodiscard]] static QString error_title() { return QStringLiteral("Error"); }
  [[nodiscard]] static QString ok_text() { return QStringLiteral("OK"); }

  Q_INVOKABLE void sendTestPing();
  // The answer sheet's answer; its outcome is not shown.
  Q_INVOKABLE void respondToTest(const QString& response);
  // The answer sheet's own dismissal: closed, and the ping dismissed in
  // the cloud unless it was answered.
  Q_INVOKABLE void dismissTestResponse();

  [[nodiscard]] QCoro::Task<void> send_test_ping();
  [[nodiscard]] QCoro::Task<void> respond_to_test(std::string response);
  [[nodiscard]] QCoro::Task<void> dismiss_test_response();

 signals:
  void pingEnabledChanged();
  void isTestingPingChanged();
  void testNotificationChanged();
  void showTestResponseChanged();
  void errorMessageChanged();
  void showErrorChanged();

 private:
  // The sheet's respond action; the screen may go while the answer is out.
  static QCoro::Task<void> answer_through(QPointer<PingSettingsState> self, std::string response);
  // Shows the test ping in the sheet while it is presented, else nothing.
  void follow_sheet();
  void set_is_testing_ping(bool testing);
  void set_test_notification(std::optional<models::AgentNotification> notification);
  void set_error_message(std::optional<std::string> message);

  TestPings& pings_;
  QSettings* preferences_;
  bool ping_enabled_in_memory_ = true;
  bool is_testing_ping_ = false;
  std::optional<models::AgentNotification> test_notification_;
  // The test pings answered successfully: a dismissal leaves them be.
  std::optional<std::string> answered_id_;
  // The test ping whose answer is on its way.
  std::optional<std::string> answering_id_;
  bool show_test_response_ = false;
  std::optional<std::string> error_message_;
  bool show_error_ = false;
  AnswerSheet answer_sheet_;
};

}  // namespace mw::views::ping
