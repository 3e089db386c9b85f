#include "desktop/app/cloud_services.hpp"

#include <utility>

#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/services/notifications/freedesktop_notification_centre.hpp"
#include "desktop/services/ping/ping_service.hpp"
#include "desktop/services/realtime/realtime_service.hpp"
#include "desktop/services/settings_service.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"

namespace mw::shell {

CloudServices::CloudServices(std::unique_ptr<TokenStorage> store, const std::filesystem::path& config_dir)
    : manager_(std::make_unique<services::SupabaseClientManager>(std::move(store))),
      channels_(std::make_unique<services::RealtimeService>(*manager_)),
      pings_(std::make_unique<services::PingService>(*manager_, *channels_)),
      settings_(std::make_unique<services::SettingsService>(*manager_)),
      user_settings_(std::make_unique<state::ServiceCloudUserSettings>(*settings_)),
      centre_(std::make_unique<services::FreedesktopNotificationCentre>()),
      ping_manager_(std::make_unique<state::PingNotificationManager>(
          *pings_, *centre_, config_dir, platform::machine_clock(), platform::machine_sleeper())) {}

CloudServices::~CloudServices() {
  // The manager's tasks hold the ping service; the channels go last.
  ping_manager_->stop();
  ping_manager_.reset();
  centre_.reset();
  pings_.reset();
  channels_.reset();
}

QCoro::Task<services::CloudResult<void>> CloudServices::configure(services::CloudEndpoint endpoint) {
  return manager_->configure(std::move(endpoint));
}

bool CloudServices::signed_in() const { return manager_->session().has_value(); }

}  // namespace mw::shell
