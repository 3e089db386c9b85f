// The update check and install: the handlers start work on the App's
// background tasks and return at once; the tasks (updates_tasks.cpp) report
// only through the background queue.

#include <string>
#include <utility>

#include "tui/actions/account/updates.hpp"
#include "tui/actions/account/updates_tasks.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

constexpr std::string_view kCriticalMessage = "A critical security update is required.";
constexpr std::string_view kYankedMessage = "This version has been yanked due to critical issues.";
constexpr std::string_view kNoServer = "No update server configured";

// The updater's settings, or none when MARBLEWICK_UPDATE_SERVER is set to
// empty text (updates are switched off).
std::optional<mw::update::UpdaterConfig> updater_config(const AppServices& services, const update::UpdateSource& source,
                                                        const std::optional<std::string>& backend_key) {
  const std::optional<std::string> server = services.environment("MARBLEWICK_UPDATE_SERVER");
  if (server && server->empty()) return std::nullopt;
  mw::update::UpdaterConfig config = mw::update::UpdaterConfig::defaults(services.paths);
  config.server_url = server.value_or(source.server_url);
  config.anon_key.reset();
  if (backend_key && !backend_key->empty()) config.anon_key = *backend_key;
  config.public_key = source.public_key;
  if (!source.package_lists.empty()) config.package_lists = source.package_lists;
  return config;
}

}  // namespace

UpdateActions& UpdateActions::of(App& app) { return app.updates(); }

void UpdateActions::check_for_updates() {
  if (state_.update_check_running) return;
  state_.update_check_running = true;
  auto config = updater_config(services_, source_, backend_key_);
  if (!config) {
    state_.update_check_running = false;
    return;
  }
  tasks_.spawn([config = std::move(*config), transport = source_.transport, queues = queues_](std::stop_token) {
    updates::run_check(config, transport, *queues);
  });
}

void UpdateActions::show_update_notification(std::string_view version, std::string_view download_url, bool critical) {
  state_.update_check_running = false;
  state_.update_notification = UpdateNotification{
      .version = std::string(version), .download_url = std::string(download_url), .critical = critical};
}

void UpdateActions::show_critical_update_blocker(std::string_view version, std::string_view download_url, bool yanked) {
  state_.update_check_running = false;
  state_.update_installing = false;
  state_.critical_update_blocker =
      CriticalUpdateBlocker{.version = std::string(version),
                            .download_url = std::string(download_url),
                            .message = std::string(yanked ? kYankedMessage : kCriticalMessage)};
}

void UpdateActions::download_and_install_update(std::string_view version, std::string_view) {
  auto config = updater_config(services_, source_, backend_key_);
  if (!config) {
    // Nothing will end this install, so the dialog must not wait for it.
    update_install_finished(kNoServer, false);
    return;
  }
  if (state_.critical_update_blocker) state_.update_installing = true;
  updates::InstallRequest request{.version = std::string(version), .executable = source_.executable};
  tasks_.spawn([config = std::move(*config), transport = source_.transport, request = std::move(request),
                queues = queues_](std::stop_token) { updates::run_install(config, transport, request, *queues); });
}

void UpdateActions::update_install_finished(std::string_view outcome, bool installed) {
  state_.update_installing = false;
  if (auto& blocker = state_.critical_update_blocker) {
    blocker->message = std::string(outcome);
    blocker->outcome = installed ? CriticalUpdateBlocker::Outcome::Installed : CriticalUpdateBlocker::Outcome::Failed;
    blocker->progress = 0;
    return;
  }
  Feedback::alert(modal_, std::string(outcome));
}

}  // namespace mw::tui
