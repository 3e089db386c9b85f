// Sync now, which makes the screen catch up with the back end, and the
// switches of automatic sync and settings sync.

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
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
bool refused_without_cloud(const store::Marblewick& store, ModalState& modal) {
  auto refused = actions::sync_refusal(store);
  if (!refused) return false;
  Feedback::alert(modal, *std::move(refused));
  return true;
}

}  // namespace

void CloudNotebookActions::sync_now() {
  if (refused_without_cloud(store_, context_)) return;
  if (!actions::backend_or_alert(store_, context_)) return;
  Feedback::alert(context_, "Syncing...");
  // Each reload reports its own failure; none stops the others.
  run_action_(TuiAction(TuiActionKind::RefreshTree));
  if (context_.show_workspaces_section) {
    run_action_(TuiAction(TuiActionKind::LoadWorkspacesCache));
  }
  run_action_(TuiAction(TuiActionKind::LoadNoteTagsCache));
  context_.last_sync = utc_stamp(clock_.wall_now());
  Feedback::alert(context_, "Sync completed");
}

void CloudNotebookActions::toggle_auto_sync() {
  if (refused_without_cloud(store_, context_)) return;
  context_.auto_sync = !context_.auto_sync;
  context_.store_setting("auto_sync", sync_flag_text(context_.auto_sync));
  Feedback::alert(context_, std::string("Auto-sync ") + on_off(context_.auto_sync));
  if (context_.settings_sync_enabled && store_.backend()) push_settings_to_cloud();
}

void CloudNotebookActions::toggle_settings_sync() {
  // Only the cloud notebook stores the preferences in the account (and
  // applies the account's copy each time it opens); elsewhere the switch
  // is not turned on, and says who does store settings. Turning it off
  // always works.
  const auto refused = actions::settings_sync_refusal(store_);
  if (refused && !context_.settings_sync_enabled) {
    Feedback::alert(context_, *refused);
    return;
  }
  context_.settings_sync_enabled = !context_.settings_sync_enabled;
  if (const auto* settings_store = services_.settings_store) {
    if (auto saved = settings_store->update("settings_sync_enabled", sync_flag_text(context_.settings_sync_enabled));
        !saved) {
      feedback_.log("Settings sync: Failed to save preference: " + display_text(saved.error()));
    }
  }
  if (!context_.settings_sync_enabled) {
    Feedback::alert(context_, "Settings sync disabled: changes are no longer sent to your account.");
    return;
  }
  push_settings_to_cloud();
  Feedback::alert(context_,
                  "Settings sync enabled: your preferences are stored in the cloud now and after each change made "
                  "with the cloud notebook open, which applies them each time it opens.");
}

}  // namespace mw::tui
