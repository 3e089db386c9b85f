// Folders changed on other devices: each change handed to the core, which
// makes, renames, moves or removes the folder here, then the tree reloaded.
// Folder changes carry no content and are not debounced; only a running
// pull holds them back (it brings the same rows down itself).

#include <QPointer>

#include <string>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/state/live/live_changes.hpp"
#include "desktop/state/live/payloads.hpp"
#include "desktop/state/live/subscribe_support.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/note_windows.hpp"
#include "desktop/state/sync/sync_session.hpp"

namespace mw::state {

QCoro::Task<bool> LiveChanges::subscribe_to_directories() {
  const QPointer<LiveChanges> self(this);
  services::ChangeHandlers<models::Directory> handlers{
      .on_insert =
          [self](models::Directory directory) {
            if (self) self->handle_directory_change(std::move(directory), "INSERT");
          },
      .on_update =
          [self](models::Directory directory) {
            if (self) self->handle_directory_change(std::move(directory), "UPDATE");
          },
      .on_delete =
          [self](std::string directory_id) {
            if (self) self->handle_directory_delete(std::move(directory_id));
          },
  };
  auto joined = co_await parts_.feeds->subscribe_to_directories(std::move(handlers));
  co_return live::joined_or_logged(joined, "Directory realtime sync not available: {}");
}

QCoro::Task<void> LiveChanges::handle_directory_change(models::Directory directory, std::string event_type) {
  QPointer<LiveChanges> self(this);
  co_await bound(self, apply_directory_change(std::move(directory), std::move(event_type)));
  // Also after a skipped or failed change: the tree shows what the
  // notebook holds.
  reload_soon(ListReload::tree);
}

QCoro::Task<void> LiveChanges::apply_directory_change(models::Directory directory, std::string event_type) {
  auto& log = app_state_log();
  const std::string id = directory.id;
  if (parts_.session.is_pulling()) {
    log.info("Skipping {} for directory {}: pull operation in progress", event_type, id);
    co_return;
  }
  // A soft-deleted row carries its deletion time: the core removes it.
  std::string payload = live::directory_payload(directory);
  std::string table = "directories";
  std::string event = event_type;
  QPointer<LiveChanges> self(this);
  auto processed =
      co_await bound(self, parts_.core.process_realtime_event(std::move(event), std::move(table), std::move(payload)));
  if (!processed) {
    const std::string text = "Failed to sync remote folder: " + bridge::to_model(processed.error()).description();
    log.error("{}", text);
    parts_.sync_status.failed(text);
    co_return;
  }
  log.info("Processed remote {} for directory {}", event_type, id);
}

QCoro::Task<void> LiveChanges::handle_directory_delete(std::string directory_id) {
  QPointer<LiveChanges> self(this);
  co_await bound(self, apply_directory_deletion(directory_id));
  // The selection goes also when a pull held the deletion back: the pull
  // removes the folder all the same.
  if (parts_.windows.is_folder_window_open(directory_id)) {
    parts_.windows.hold_folder_deletion(directory_id);
    co_return;
  }
  parts_.open_note.clear_selection_for_remotely_deleted_directory(directory_id);
}

QCoro::Task<void> LiveChanges::apply_directory_deletion(std::string directory_id) {
  auto& log = app_state_log();
  if (parts_.session.is_pulling()) {
    log.info("Skipping DELETE for directory {}: pull operation in progress", directory_id);
    co_return;
  }
  std::string payload = live::deletion_payload(directory_id);
  std::string table = "directories";
  std::string event = "DELETE";
  QPointer<LiveChanges> self(this);
  auto processed =
      co_await bound(self, parts_.core.process_realtime_event(std::move(event), std::move(table), std::move(payload)));
  if (!processed) {
    const std::string text = "Failed to sync folder deletion: " + bridge::to_model(processed.error()).description();
    log.error("{}", text);
    parts_.sync_status.failed(text);
    co_return;
  }
  log.info("Processed remote deletion for directory {}", directory_id);
}

}  // namespace mw::state
