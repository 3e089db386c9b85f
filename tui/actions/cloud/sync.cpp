// Sync now, which makes the screen catch up with the back end, and the
// switches of automatic sync and settings sync.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/util/log_result.hpp"

namespace mw::tui {
namespace {

const char* on_off(bool on) { return on ? "enabled" : "disabled"; }
const char* sync_flag_text(bool on) { return on ? "true" : "false"; }

// "2026-01-05 09:07:03 UTC"
std::string utc_stamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", utc);
}

// On a notebook without the cloud the alert says why nothing syncs.
bool refused_without_cloud(App& app) {
  auto refused = actions::sync_refusal(app);
  if (!refused) return false;
  app.context.alert_message = std::move(refused);
  return true;
}

}  // namespace

void CloudNotebookActions::sync_now() {
  if (!actions::backend_or_alert(app_)) return;
  if (refused_without_cloud(app_)) return;
  app_.context.alert_message = "Syncing...";
  // Each reload reports its own failure; none stops the others.
  (void)app_.handle_tui_action(TuiAction(TuiActionKind::RefreshTree), std::nullopt);
  if (app_.context.show_workspaces_section) {
    (void)app_.handle_tui_action(TuiAction(TuiActionKind::LoadWorkspacesCache), std::nullopt);
  }
  (void)app_.handle_tui_action(TuiAction(TuiActionKind::LoadNoteTagsCache), std::nullopt);
  app_.context.last_sync = utc_stamp(app_.clock().wall_now());
  app_.context.alert_message = "Sync completed";
}

void CloudNotebookActions::toggle_auto_sync() {
  if (refused_without_cloud(app_)) return;
  app_.context.auto_sync = !app_.context.auto_sync;
  app_.context.store_setting("auto_sync", sync_flag_text(app_.context.auto_sync));
  app_.context.alert_message = std::string("Auto-sync ") + on_off(app_.context.auto_sync);
  if (app_.context.settings_sync_enabled && app_.store.backend()) push_settings_to_cloud();
}

void CloudNotebookActions::toggle_settings_sync() {
  if (refused_without_cloud(app_)) return;
  app_.context.settings_sync_enabled = !app_.context.settings_sync_enabled;
  if (const auto* settings_store = app_.services.settings_store) {
    if (auto saved =
            settings_store->update("settings_sync_enabled", sync_flag_text(app_.context.settings_sync_enabled));
        !saved) {
      app_.log("Settings sync: Failed to save preference: " + display_text(saved.error()));
    }
  }
  if (!app_.context.settings_sync_enabled) {
    app_.context.alert_message = "Settings sync disabled";
    return;
  }
  push_settings_to_cloud();
  app_.context.alert_message = "Settings sync enabled";
}

}  // namespace mw::tui
