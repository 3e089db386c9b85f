// The update check and install: the handlers start work on the App's
// background tasks and return at once; the tasks (updates_tasks.cpp) report
// only through the background queue.

#include <string>
#include <utility>

#include "tui/actions/account/updates.hpp"
#include "tui/actions/account/updates_tasks.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

constexpr std::string_view kCriticalMessage = "A critical security update is required.";
constexpr std::string_view kYankedMessage = "This version has been yanked due to critical issues.";
constexpr std::string_view kNoServer = "No update server configured";

// The updater's settings, or none when MARBLEWICK_UPDATE_SERVER is set to
// empty text (updates are switched off).
std::optional<mw::update::UpdaterConfig> updater_config(App& app) {
  const std::optional<std::string> server = app.services.environment("MARBLEWICK_UPDATE_SERVER");
  if (server && server->empty()) return std::nullopt;
  mw::update::UpdaterConfig config = mw::update::UpdaterConfig::defaults(app.services.paths);
  config.server_url = server.value_or(app.update_source.server_url);
  config.anon_key.reset();
  if (app.backend_key && !app.backend_key->empty()) config.anon_key = *app.backend_key;
  config.public_key = app.update_source.public_key;
  if (!app.update_source.package_lists.empty()) config.package_lists = app.update_source.package_lists;
  return config;
}

}  // namespace

UpdateActions& UpdateActions::of(App& app) { return app.updates(); }

void UpdateActions::check_for_updates() {
  if (app_.context.update_check_running) return;
  app_.context.update_check_running = true;
  auto config = updater_config(app_);
  if (!config) {
    app_.context.update_check_running = false;
    return;
  }
  app_.tasks.spawn([config = std::move(*config), transport = app_.update_source.transport,
                    queues = app_.background](std::stop_token) { updates::run_check(config, transport, *queues); });
}

void UpdateActions::show_update_notification(std::string_view version, std::string_view download_url, bool critical) {
  app_.context.update_check_running = false;
  app_.context.update_notification = UpdateNotification{
      .version = std::string(version), .download_url = std::string(download_url), .critical = critical};
}

void UpdateActions::show_critical_update_blocker(std::string_view version, std::string_view download_url, bool yanked) {
  app_.context.update_check_running = false;
  app_.context.update_installing = false;
  app_.context.critical_update_blocker =
      CriticalUpdateBlocker{.version = std::string(version),
                            .download_url = std::string(download_url),
                            .message = std::string(yanked ? kYankedMessage : kCriticalMessage)};
}

void UpdateActions::download_and_install_update(std::string_view version, std::string_view) {
  auto config = updater_config(app_);
  if (!config) {
    // Nothing will end this install, so the dialog must not wait for it.
    update_install_finished(kNoServer, false);
    return;
  }
  if (app_.context.critical_update_blocker) app_.context.update_installing = true;
  updates::InstallRequest request{.version = std::string(version), .executable = app_.update_source.executable};
  app_.tasks.spawn(
      [config = std::move(*config), transport = app_.update_source.transport, request = std::move(request),
       queues = app_.background](std::stop_token) { updates::run_install(config, transport, request, *queues); });
}

void UpdateActions::update_install_finished(std::string_view outcome, bool installed) {
  app_.context.update_installing = false;
  if (auto& blocker = app_.context.critical_update_blocker) {
    blocker->message = std::string(outcome);
    blocker->outcome = installed ? CriticalUpdateBlocker::Outcome::Installed : CriticalUpdateBlocker::Outcome::Failed;
    blocker->progress = 0;
    return;
  }
  app_.context.alert_message = std::string(outcome);
}

}  // namespace mw::tui
