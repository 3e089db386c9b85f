// Folders changed on other devices: each change handed to the core, which
// makes, renames, moves or removes the folder here, then the tree reloaded.
// Folder changes carry no content and are not debounced; only a running
// pull holds them back (it brings the same rows down itself).

#include <QPointer>

#include <string>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/live/payloads.hpp"
#include "desktop/state/live/subscribe_support.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {

QCoro::Task<bool> AppState::subscribe_to_directory_changes() {
  const QPointer<AppState> self(this);
  services::ChangeHandlers<models::Directory> handlers{
      .on_insert =
          [self](models::Directory directory) {
            if (self) self->handle_remote_directory_change(std::move(directory), "INSERT");
          },
      .on_update =
          [self](models::Directory directory) {
            if (self) self->handle_remote_directory_change(std::move(directory), "UPDATE");
          },
      .on_delete =
          [self](std::string directory_id) {
            if (self) self->handle_remote_directory_delete(std::move(directory_id));
          },
  };
  auto joined = co_await options_.cloud.realtime->subscribe_to_directories(std::move(handlers));
  co_return live::joined_or_logged(joined, "Directory realtime sync not available: {}");
}

QCoro::Task<void> AppState::handle_remote_directory_change(models::Directory directory, std::string event_type) {
  QPointer<AppState> self(this);
  co_await bound(self, apply_remote_directory_change(std::move(directory), std::move(event_type)));
  // Also after a skipped or failed change: the tree shows what the
  // notebook holds.
  schedule_tree_reload();
}

QCoro::Task<void> AppState::apply_remote_directory_change(models::Directory directory, std::string event_type) {
  auto& log = app_state_log();
  const std::string id = directory.id;
  if (sync_session_.is_pulling()) {
    log.info("Skipping {} for directory {}: pull operation in progress", event_type, id);
    co_return;
  }
  // A soft-deleted row carries its deletion time: the core removes it.
  std::string payload = live::directory_payload(directory);
  std::string table = "directories";
  std::string event = event_type;
  QPointer<AppState> self(this);
  auto processed =
      co_await bound(self, core_.process_realtime_event(std::move(event), std::move(table), std::move(payload)));
  if (!processed) {
    const std::string text = "Failed to sync remote folder: " + bridge::to_model(processed.error()).description();
    log.error("{}", text);
    set_last_sync_error(std::optional<std::string>(text));
    increment_consecutive_sync_failures();
    co_return;
  }
  log.info("Processed remote {} for directory {}", event_type, id);
}

QCoro::Task<void> AppState::handle_remote_directory_delete(std::string directory_id) {
  QPointer<AppState> self(this);
  co_await bound(self, apply_remote_directory_deletion(directory_id));
  // The selection goes also when a pull held the deletion back: the pull
  // removes the folder all the same.
  if (note_windows_.is_folder_window_open(directory_id)) {
    note_windows_.hold_folder_deletion(directory_id);
    co_return;
  }
  clear_selection_for_remotely_deleted_directory(directory_id);
}

QCoro::Task<void> AppState::apply_remote_directory_deletion(std::string directory_id) {
  auto& log = app_state_log();
  if (sync_session_.is_pulling()) {
    log.info("Skipping DELETE for directory {}: pull operation in progress", directory_id);
    co_return;
  }
  std::string payload = live::deletion_payload(directory_id);
  std::string table = "directories";
  std::string event = "DELETE";
  QPointer<AppState> self(this);
  auto processed =
      co_await bound(self, core_.process_realtime_event(std::move(event), std::move(table), std::move(payload)));
  if (!processed) {
    const std::string text = "Failed to sync folder deletion: " + bridge::to_model(processed.error()).description();
    log.error("{}", text);
    set_last_sync_error(std::optional<std::string>(text));
    increment_consecutive_sync_failures();
    co_return;
  }
  log.info("Processed remote deletion for directory {}", directory_id);
}

void AppState::clear_selection_for_remotely_deleted_directory(const std::string& directory_id) {
  if (selected_directory_ && selected_directory_->id == directory_id) {
    // The main window tells the user; the open note stays open.
    set_remotely_deleted_item(RemotelyDeletedItem{selected_directory_->name, "folder"});
    set_selected_directory(std::nullopt);
  }
  schedule_tree_reload();
}

}  // namespace mw::state
