#pragma once

// What the windows reach the agents' pings through: the main window's
// answer sheet and sidebar button, the ping settings screen, and the ping
// window's state, one per opening of the window. The ping manager runs
// while pings are switched on and this user is signed in to the cloud.
// Without the cloud the screens are there and say they cannot reach it.

#include <QObject>
#include <QPointer>

#include <memory>

class QSettings;

namespace mw::state {
class AppState;
}

namespace mw::views::ping {
class PingSettingsState;
class PingSheetPresenter;
class PingSidebarButton;
class TestPings;
}  // namespace mw::views::ping

namespace mw::shell {

class CloudServices;
class WindowRegistry;

class PingViews final : public QObject {
  Q_OBJECT
  // None without the cloud.
  Q_PROPERTY(QObject* presenter READ presenter CONSTANT)
  Q_PROPERTY(QObject* sidebarButton READ sidebar_button CONSTANT)
  Q_PROPERTY(QObject* settings READ settings CONSTANT)

 public:
  // All of them outlive this; `cloud` may be null.
  PingViews(state::AppState& state, CloudServices* cloud, QSettings* preferences, WindowRegistry& windows,
            QObject* parent = nullptr);
  ~PingViews() override;

  [[nodiscard]] QObject* presenter() const;
  [[nodiscard]] QObject* sidebar_button() const;
  [[nodiscard]] QObject* settings() const;
  [[nodiscard]] views::ping::PingSettingsState& settings_state() noexcept { return *settings_; }

  // The ping window's state, owned by `window` (the window it is drawn in).
  Q_INVOKABLE QObject* newWindowState(QObject* window);

  // Starts the ping manager when pings are on and a session is held.
  void start_if_enabled();
  // The application came back to the front with the cloud connected: the
  // manager started when pings are on, and the pings that expired
  // meanwhile dropped.
  void came_to_front();
  // "pingEnabled" was changed elsewhere (the tray's switch): the manager and
  // the settings follow it as they follow the settings' own switch.
  void ping_enabled_changed_elsewhere();

 private:
  void follow_ping_enabled();

  state::AppState& state_;
  CloudServices* cloud_;
  WindowRegistry& windows_;
  std::unique_ptr<views::ping::TestPings> test_pings_;
  std::unique_ptr<views::ping::PingSettingsState> settings_;
  std::unique_ptr<views::ping::PingSheetPresenter> presenter_;
  std::unique_ptr<views::ping::PingSidebarButton> sidebar_button_;
};

}  // namespace mw::shell
