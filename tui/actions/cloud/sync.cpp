// Sync now, which makes the screen catch up with the back end, and the
// switches of automatic sync and settings sync.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "tui/actions/labels.hpp"
#include "tui/util/log_result.hpp"
#include "tui/app/app.hpp"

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

void App::handle_sync_now() {
  if (!actions::backend_or_alert(*this)) return;
  if (refused_without_cloud(*this)) return;
  context.alert_message = "Syncing...";
  // Each reload reports its own failure; none stops the others.
  (void)handle_tui_action(TuiAction(TuiActionKind::RefreshTree), std::nullopt);
  if (context.show_workspaces_section) {
    (void)handle_tui_action(TuiAction(TuiActionKind::LoadWorkspacesCache), std::nullopt);
  }
  (void)handle_tui_action(TuiAction(TuiActionKind::LoadNoteTagsCache), std::nullopt);
  context.last_sync = utc_stamp(clock().wall_now());
  context.alert_message = "Sync completed";
}

void App::handle_toggle_auto_sync() {
  if (refused_without_cloud(*this)) return;
  context.auto_sync = !context.auto_sync;
  context.store_setting("auto_sync", sync_flag_text(context.auto_sync));
  context.alert_message = std::string("Auto-sync ") + on_off(context.auto_sync);
  if (context.settings_sync_enabled && store.backend()) handle_push_settings_to_cloud();
}

void App::handle_toggle_settings_sync() {
  if (refused_without_cloud(*this)) return;
  context.settings_sync_enabled = !context.settings_sync_enabled;
  if (const auto* settings_store = services.settings_store) {
    if (auto saved = settings_store->update("settings_sync_enabled", sync_flag_text(context.settings_sync_enabled));
        !saved) {
      log("Settings sync: Failed to save preference: " + display_text(saved.error()));
    }
  }
  if (!context.settings_sync_enabled) {
    context.alert_message = "Settings sync disabled";
    return;
  }
  handle_push_settings_to_cloud();
  context.alert_message = "Settings sync enabled";
}

}  // namespace mw::tui
