#pragma once

// The ping settings screen for Qt Quick tests: `SettingsPings` makes
// screens over an in-memory stand-in for the cloud whose test pings ask yes
// or no, can fail or wait until released, and records the answers and
// dismissals that reach it. It also makes the sidebar's "Pings" button,
// whose action it records.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "desktop/models/agent_notifications.hpp"
#include "desktop/models/error.hpp"
#include "desktop/views/windows/ping/settings_state.hpp"
#include "desktop/views/windows/ping/sidebar_button.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::ping_settings_fixture {

class SettingsFakePings final : public views::ping::TestPings {
 public:
  explicit SettingsFakePings(const ManualClock& clock) : clock_(clock) {}

  QStringList responded_ids;
  QStringList responses;
  QStringList dismissed;
  // The next test ping fails with this network error's text.
  std::optional<std::string> failure;
  // Test pings wait for release() while set.
  bool hold = false;
  int made = 0;

  [[nodiscard]] bool waiting() const noexcept { return waiting_ != nullptr; }
  void release() {
    if (auto waiting = std::exchange(waiting_, nullptr)) waiting.resume();
  }
  void clear() {
    responded_ids.clear();
    responses.clear();
    dismissed.clear();
    failure.reset();
    hold = false;
  }

  state::ProviderTask<models::AgentNotification> send_test_notification() override { return make_test_ping(this); }
  state::ProviderTask<void> respond(std::string notification_id, std::string response) override {
    responded_ids.append(QString::fromStdString(notification_id));
    responses.append(QString::fromStdString(response));
    return done();
  }
  state::ProviderTask<void> dismiss(std::string notification_id) override {
    dismissed.append(QString::fromStdString(notification_id));
    return done();
  }

 private:
  struct Gate {
    SettingsFakePings* pings;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { pings->waiting_ = handle; }
    void await_resume() const noexcept {}
  };

  static state::ProviderTask<models::AgentNotification> make_test_ping(SettingsFakePings* pings) {
    if (pings->hold) co_await Gate{pings};
    if (auto failure = std::exchange(pings->failure, std::nullopt)) {
      co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::network, *failure});
    }
    models::AgentNotification ping;
    ping.id = "test-ping-" + std::to_string(++pings->made);
    ping.user_id = "user-1";
    ping.message = "This is a test notification from Marblewick Ping!";
    ping.input_type = "confirmation";
    ping.created_at = std::chrono::time_point_cast<std::chrono::microseconds>(pings->clock_.wall_now());
    ping.expires_at = ping.created_at + std::chrono::hours(1);
    co_return ping;
  }
  static state::ProviderTask<void> done() { co_return state::ProviderResult<void>{}; }

  const ManualClock& clock_;
  std::coroutine_handle<> waiting_;
};

class SettingsPings final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList respondedIds READ responded_ids NOTIFY recorded)
  Q_PROPERTY(QStringList responses READ responses NOTIFY recorded)
  Q_PROPERTY(QStringList dismissed READ dismissed NOTIFY recorded)
  Q_PROPERTY(bool holdTests READ hold_tests WRITE set_hold_tests NOTIFY recorded)
  Q_PROPERTY(bool testWaiting READ test_waiting NOTIFY recorded)
  // Calls of the sidebar button's action.
  Q_PROPERTY(int buttonClicks READ button_clicks NOTIFY recorded)

 public:
  [[nodiscard]] QStringList responded_ids() const { return pings_.responded_ids; }
  [[nodiscard]] QStringList responses() const { return pings_.responses; }
  [[nodiscard]] QStringList dismissed() const { return pings_.dismissed; }
  [[nodiscard]] bool hold_tests() const noexcept { return pings_.hold; }
  void set_hold_tests(bool hold) {
    pings_.hold = hold;
    emit recorded();
  }
  [[nodiscard]] bool test_waiting() const noexcept { return pings_.waiting(); }
  [[nodiscard]] int button_clicks() const noexcept { return button_clicks_; }

  // Drops the screen and what earlier tests recorded.
  Q_INVOKABLE void reset() {
    pings_.release();
    delete screen_.data();
    delete button_.data();
    pings_.clear();
    button_clicks_ = 0;
    emit recorded();
  }

  // A fresh screen with pings switched on (this run only).
  Q_INVOKABLE QObject* makeScreen() {
    delete screen_.data();
    screen_ = new views::ping::PingSettingsState(pings_, nullptr, clock_, this);
    return screen_.data();
  }

  // A fresh sidebar button with no pending ping.
  Q_INVOKABLE QObject* makeButton() {
    delete button_.data();
    button_ = new views::ping::PingSidebarButton(
        [this] {
          ++button_clicks_;
          emit recorded();
        },
        this);
    return button_.data();
  }

  // The next test ping fails with a network error of `message`.
  Q_INVOKABLE void failNextTest(const QString& message) {
    pings_.failure = message.toStdString();
    emit recorded();
  }

  // Lets the held test ping come back.
  Q_INVOKABLE void releaseTest() {
    pings_.release();
    emit recorded();
  }

 signals:
  void recorded();

 private:
  ManualClock clock_;
  SettingsFakePings pings_{clock_};
  QPointer<views::ping::PingSettingsState> screen_;
  QPointer<views::ping::PingSidebarButton> button_;
  int button_clicks_ = 0;
};

}  // namespace mw::test::ping_settings_fixture
