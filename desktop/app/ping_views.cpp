/*
 * Builds the ping objects that QML reaches, and starts or stops the cloud's ping manager as
 * circumstances change. The settings switch, the connection to the cloud and the return to the
 * front each reach the manager by their own path, with their own conditions. With no cloud
 * services the settings work over an object that refuses each call, there is no presenter, and the
 * paths that start or stop the manager return early.
 */
#include "desktop/app/ping_views.hpp"

#include <QSettings>

#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/app/cloud_services.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"
#include "desktop/views/windows/ping/settings_state.hpp"
#include "desktop/views/windows/ping/sheet_presenter.hpp"
#include "desktop/views/windows/ping/sidebar_button.hpp"
#include "desktop/views/windows/ping/window_state.hpp"

namespace mw::shell {
namespace ping_views_wiring {

constexpr const char* ping_window_id = "ping-notifications";

// The settings' test ping without the cloud: refused as signed out, as the
// window's loads are.
class NoTestPings final : public views::ping::TestPings {
 public:
  state::ProviderTask<models::AgentNotification> send_test_notification() override { co_return unavailable(); }
  state::ProviderTask<void> respond(std::string /*notification_id*/, std::string /*response*/) override {
    co_return unavailable();
  }
  state::ProviderTask<void> dismiss(std::string /*notification_id*/) override { co_return unavailable(); }

 private:
  static std::unexpected<models::MarblewickError> unavailable() {
    return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::authentication, "Not logged in"});
  }
};

}  // namespace ping_views_wiring

PingViews::PingViews(state::AppState& state, CloudServices* cloud, QSettings* preferences, WindowRegistry& windows,
                     QObject* parent)
    : QObject(parent), state_(state), cloud_(cloud), windows_(windows) {
  // Both branches must fill test_pings_: it is dereferenced just below to build the settings.
  if (cloud_ != nullptr) {
    test_pings_ = std::make_unique<views::ping::ServiceTestPings>(cloud_->pings());
    presenter_ = std::make_unique<views::ping::PingSheetPresenter>(cloud_->ping_manager(), platform::machine_clock());
  } else {
    test_pings_ = std::make_unique<ping_views_wiring::NoTestPings>();
  }
  settings_ = std::make_unique<views::ping::PingSettingsState>(*test_pings_, preferences, platform::machine_clock());
  sidebar_button_ = std::make_unique<views::ping::PingSidebarButton>(
      [this] { windows_.open(QString::fromLatin1(ping_views_wiring::ping_window_id)); });
  // Connected only after the button exists, since the handler writes the count to it; without a
  // presenter the button gets no count from here.
  if (presenter_) {
    connect(presenter_.get(), &views::ping::PingSheetPresenter::pendingCountChanged, this,
            [this] { sidebar_button_->set_pending_count(presenter_->pending_count()); });
  }
  connect(settings_.get(), &views::ping::PingSettingsState::pingEnabledChanged, this, &PingViews::follow_ping_enabled);
  connect(&state_, &state::AppState::isSupabaseConnectedChanged, this, [this] {
    if (cloud_ == nullptr) return;
    // A new connection starts the manager only under the conditions of start_if_enabled; a lost
    // one stops it whatever the settings say.
    if (state_.is_supabase_connected()) {
      start_if_enabled();
    } else {
      cloud_->ping_manager().stop();
    }
  });
}

PingViews::~PingViews() {
  // The presenter reads the manager, which the cloud services keep.
  presenter_.reset();
}

QObject* PingViews::presenter() const { return presenter_.get(); }
QObject* PingViews::sidebar_button() const { return sidebar_button_.get(); }
QObject* PingViews::settings() const { return settings_.get(); }

QObject* PingViews::newWindowState(QObject* window) {
  // A new state for each call, with `window` as its parent and no pointer kept here. Its close
  // callback goes through windows_ by way of this object, so both must still be there when it is
  // called.
  auto* made = new views::ping::PingWindowState(
      state_.pings(), platform::machine_clock(), &platform::machine_sleeper(),
      [this] { windows_.close(QString::fromLatin1(ping_views_wiring::ping_window_id)); }, window);
  return made;
}

void PingViews::start_if_enabled() {
  // The null test comes first because the last one dereferences cloud_. A held session is required
  // here as well as the switch, unlike in follow_ping_enabled.
  if (cloud_ == nullptr || !settings_->ping_enabled() || !cloud_->signed_in()) return;
  cloud_->ping_manager().start();
}

void PingViews::came_to_front() {
  if (cloud_ == nullptr) return;
  if (settings_->ping_enabled()) cloud_->ping_manager().start();
  // Decided by the subscription and not by the switch, so a manager that is still subscribed drops
  // its expired pings even when the setting is off.
  if (cloud_->ping_manager().is_subscribed()) cloud_->ping_manager().remove_expired_notifications();
}

void PingViews::ping_enabled_changed_elsewhere() {
  // The settings' signal: its switch shows the change, and the manager
  // follows through follow_ping_enabled.
  emit settings_->pingEnabledChanged();
}

void PingViews::follow_ping_enabled() {
  if (cloud_ == nullptr) return;
  // Switched on, the pings start whether or not the notebook is connected
  // yet: the manager's own connection waits for the cloud.
  if (settings_->ping_enabled()) {
    cloud_->ping_manager().start();
  } else {
    cloud_->ping_manager().stop();
  }
}

}  // namespace mw::shell
