/*
 * Builds the cloud services as one chain, takes them down in a fixed order and lends them to the
 * application state. `open_cloud_services` picks the session store and creates the chain;
 * `configure` then gives the client its endpoint, which `application_endpoint` works out.
 * `with_cloud` hands out plain pointers into the object, so it must outlive the state that reads
 * them.
 */
#include "desktop/app/cloud_services.hpp"

#include <string>
#include <utility>

#include "core/daemon/daemon_token_storage.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/app/log.hpp"
#include "desktop/services/notifications/freedesktop_notification_centre.hpp"
#include "desktop/services/ping/ping_service.hpp"
#include "desktop/services/realtime/realtime_service.hpp"
#include "desktop/services/settings_service.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"

namespace mw::shell {

// Members are initialised in the order the header declares them, and later ones take references to
// earlier ones: the channels use the manager, the pings use both, and the ping manager uses the
// pings and the notification centre. Reordering the declarations would pass references out of
// members not yet built.
CloudServices::CloudServices(std::unique_ptr<TokenStorage> store, const std::filesystem::path& config_dir)
    : manager_(std::make_unique<services::SupabaseClientManager>(std::move(store))),
      channels_(std::make_unique<services::RealtimeService>(*manager_)),
      feeds_(std::make_unique<state::ServiceRealtimeFeeds>(*channels_)),
      pings_(std::make_unique<services::PingService>(*manager_, *channels_)),
      settings_(std::make_unique<services::SettingsService>(*manager_)),
      user_settings_(std::make_unique<state::ServiceCloudUserSettings>(*settings_)),
      centre_(std::make_unique<services::FreedesktopNotificationCentre>()),
      ping_manager_(std::make_unique<state::PingNotificationManager>(
          *pings_, *centre_, config_dir, platform::machine_clock(), platform::machine_sleeper())) {}

CloudServices::~CloudServices() {
  // The manager's tasks hold the ping service; the channels go last. The
  // answers still waiting for a network are the next start's to send.
  ping_manager_->shut_down();
  // From here users go before what they use: the ping manager before the centre and the pings, the
  // feeds and the pings before the channels. The client manager is declared first and so is
  // destroyed last, after the settings services that refer to it.
  ping_manager_.reset();
  centre_.reset();
  pings_.reset();
  feeds_.reset();
  channels_.reset();
}

state::RealtimeFeeds& CloudServices::feeds() noexcept { return *feeds_; }

void CloudServices::machine_woke() {
  ping_manager_->machine_woke();
  channels_->force_reconnect();
}

QCoro::Task<services::CloudResult<void>> CloudServices::configure(services::CloudEndpoint endpoint) {
  return manager_->configure(std::move(endpoint));
}

bool CloudServices::signed_in() const { return manager_->session().has_value(); }

std::unique_ptr<CloudServices> open_cloud_services(const platform::UserPaths& paths,
                                                   std::unique_ptr<TokenStorage> session_store) {
  if (!paths.config_dir) return nullptr;
  // A store passed in wins, and the shared one is then not opened at all.
  if (session_store) return std::make_unique<CloudServices>(std::move(session_store), *paths.config_dir);
  auto store = DaemonTokenStorage::open(paths);
  if (!store) {
    shell_log().warn("The session store could not be opened; running without the cloud: {}", store.error().display());
    return nullptr;
  }
  return std::make_unique<CloudServices>(std::make_unique<DaemonTokenStorage>(std::move(*store)), *paths.config_dir);
}

std::optional<services::CloudEndpoint> application_endpoint(std::string_view built_url, std::string_view built_key) {
  std::optional<services::CloudEndpoint> built;
  // The URL alone decides whether the build names an endpoint; a key without a URL is ignored.
  if (!built_url.empty()) {
    built = services::CloudEndpoint{.url = std::string(built_url), .anon_key = SecretString::copy_of(built_key)};
  }
  return services::endpoint_from_environment(built);
}

state::AppStateOptions with_cloud(state::AppStateOptions options, CloudServices* cloud) {
  if (cloud == nullptr) return options;
  options.cloud.realtime = &cloud->feeds();
  options.cloud.pings = &cloud->pings();
  options.cloud.settings = &cloud->user_settings();
  // Stopping goes through a closure, so the state needs no knowledge of the ping manager.
  options.cloud.stop_pings = [cloud] { cloud->ping_manager().stop(); };
  return options;
}

}  // namespace mw::shell
