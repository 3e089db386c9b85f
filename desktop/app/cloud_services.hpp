#pragma once

// The cloud services the application runs beside its notebook, made only
// when the cloud's endpoint is known: one client of Marblewick Cloud over
// the session this user's programs share, its realtime channels, the
// user's settings row, and the agents' pings with the manager that answers
// them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <QCoro/QCoroTask>

#include "core/auth/auth_tokens.hpp"
#include "core/platform/user_paths.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::services {
class FreedesktopNotificationCentre;
class PingService;
class RealtimeService;
class SettingsService;
}  // namespace mw::services

namespace mw::state {
class CloudUserSettings;
class PingNotificationManager;
class ServiceRealtimeFeeds;
}  // namespace mw::state

namespace mw::shell {

class CloudServices {
 public:
  // The session is read from, and kept in, `store`, the one this user's
  // programs share; the answers kept while offline lie in `config_dir`.
  CloudServices(std::unique_ptr<TokenStorage> store, const std::filesystem::path& config_dir);
  ~CloudServices();
  CloudServices(const CloudServices&) = delete;
  CloudServices& operator=(const CloudServices&) = delete;

  // Builds the client for `endpoint` and takes up the stored session.
  [[nodiscard]] QCoro::Task<services::CloudResult<void>> configure(services::CloudEndpoint endpoint);
  [[nodiscard]] bool signed_in() const;

  [[nodiscard]] services::SupabaseClientManager& manager() noexcept { return *manager_; }
  // The change feeds and the connection they share with the pings' channel.
  [[nodiscard]] services::RealtimeService& realtime() noexcept { return *channels_; }
  [[nodiscard]] state::RealtimeFeeds& feeds() noexcept;
  [[nodiscard]] services::PingService& pings() noexcept { return *pings_; }
  [[nodiscard]] state::CloudUserSettings& user_settings() noexcept { return *user_settings_; }
  [[nodiscard]] state::PingNotificationManager& ping_manager() noexcept { return *ping_manager_; }

  // The machine woke from sleep: the pings' channel and the change feeds are
  // joined again at once, whatever the sleep left of their connection.
  void machine_woke();

 private:
  std::unique_ptr<services::SupabaseClientManager> manager_;
  std::unique_ptr<services::RealtimeService> channels_;
  std::unique_ptr<state::ServiceRealtimeFeeds> feeds_;
  std::unique_ptr<services::PingService> pings_;
  std::unique_ptr<services::SettingsService> settings_;
  std::unique_ptr<state::CloudUserSettings> user_settings_;
  std::unique_ptr<services::FreedesktopNotificationCentre> centre_;
  std::unique_ptr<state::PingNotificationManager> ping_manager_;
};

// The cloud's services over `session_store`, or else over the session
// store this user's programs share; none without a configuration folder
// or when that store does not open.
[[nodiscard]] std::unique_ptr<CloudServices> open_cloud_services(const platform::UserPaths& paths,
                                                                 std::unique_ptr<TokenStorage> session_store);

// Where Marblewick Cloud is: SUPABASE_URL and SUPABASE_ANON_KEY when the
// environment names them, else this build's own (`built_url`, `built_key`);
// none when neither names one (a build made without a cloud).
[[nodiscard]] std::optional<services::CloudEndpoint> application_endpoint(std::string_view built_url,
                                                                          std::string_view built_key);

// The state's options with the cloud's parts it reads; unchanged without
// a cloud.
[[nodiscard]] state::AppStateOptions with_cloud(state::AppStateOptions options, CloudServices* cloud);

}  // namespace mw::shell
