// The stop of all background work, and the tree with its check that the
// open note and the selected folder still exist.

#include <QPointer>

#include <string>
#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/log.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {

void AppState::cancel_cloud_work() {
  push_queues_.stop_retry_timers();
  sync_session_.stop_retry_timer();
  note_pushes_.stop_debounces();
  live_changes_.stop_timers();
  settings_cache_.stop_preload();
}

void AppState::stop_all_timers_and_tasks() {
  mirror_syncs_.stop_timer();
  daemon_.stop_health_checks();
  note_windows_.stop_timeouts();
  cancel_cloud_work();
  app_state_log().info("All timers and tasks stopped");
}

void AppState::stop_cloud_timers_and_tasks() {
  cancel_cloud_work();
  app_state_log().info("Cloud timers and tasks stopped");
}

void AppState::stop_mirror_source_watcher() {
  mirror_syncs_.stop_watching();
  app_state_log().info("Mirror source watcher stopped");
}

bool AppState::directory_exists(const std::string& id) const {
  if (root_directory_ && root_directory_->id == id) return true;
  const std::optional<models::TreeItem> found = notebook_index_.tree_item(id);
  return found && found->is_directory();
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_tree() {
  // What was open before the first wait: the checks below use these, not
  // a selection made meanwhile.
  const std::optional<std::string> open_note_id = selected_note_id_;
  std::optional<std::string> open_note_name;
  if (selected_note_) open_note_name = selected_note_->display_name();
  std::optional<std::string> folder_id;
  std::optional<std::string> folder_name;
  if (selected_directory_) {
    folder_id = selected_directory_->id;
    folder_name = selected_directory_->name;
  }

  QPointer<AppState> self(this);
  auto root = co_await bound(self, core_.get_root_directory(), bridge::CoreResult<void>{});
  if (!root) co_return std::unexpected(std::move(root.error()));
  auto tree = co_await bound(self, core_.get_tree(root->id), bridge::CoreResult<void>{});
  if (!tree) co_return std::unexpected(std::move(tree.error()));

  std::optional<models::Directory> new_root = bridge::to_model(*root);
  std::vector<models::TreeItem> items;
  items.reserve(tree->size());
  for (const auto& item : *tree) items.push_back(bridge::to_model(item));

  NotebookIndex::Tree indexed = NotebookIndex::tree_of(*new_root, items);

  // An unchanged tree assigns nothing, so the sidebar does not redraw.
  if (new_root != root_directory_ || items != tree_items_.rows()) {
    set_root_directory(std::move(new_root));
    tree_items_.assign(std::move(items));
  }
  notebook_index_.replace_tree(std::move(indexed));
  follow_selected_note_names();
  // A tag linked or unlinked elsewhere changes no row of the tree.
  if (auto tags = co_await bound(self, all_note_tags(), bridge::CoreResult<void>{})) {
    if (loaded_note_tags_ != *tags) {
      loaded_note_tags_ = std::move(*tags);
      emit noteTagsChanged();
    }
  }

  if (open_note_id) {
    auto still_there = co_await bound(self, core_.get_note(*open_note_id), bridge::CoreResult<void>{});
    // A note opened meanwhile is not the one this check is about.
    const bool still_open = selected_note_id_ == open_note_id;
    if (still_open && !still_there && is_note_gone(still_there.error())) {
      // The editor's text stays: what was typed is not lost with the note,
      // and the closed editor's kept text is offered as the feed's
      // deletion offers it.
      live_changes_.open_note_deleted(*open_note_id);
      set_remotely_deleted_item(RemotelyDeletedItem{open_note_name.value_or("Note"), "note"});
      app_state_log().info("Open note {} was deleted elsewhere", *open_note_id);
      set_selected_note_id(std::nullopt);
      set_selected_note(std::nullopt);
      edited_note_.forget_version();
      set_can_save(false);
    } else if (!still_there) {
      app_state_log().warn("Could not re-read the open note {}: {}", *open_note_id, still_there.error().description());
    }
  }
  const bool same_folder = folder_id && selected_directory_ && selected_directory_->id == *folder_id;
  if (same_folder && !directory_exists(*folder_id)) {
    set_remotely_deleted_item(RemotelyDeletedItem{folder_name.value_or("Folder"), "folder"});
    set_selected_directory(std::nullopt);
  }
  co_return bridge::CoreResult<void>{};
}

void AppState::follow_selected_note_names() {
  // A rename, a new alias or a pin from the tree reaches the open note's
  // titles and its editor's pin label through here; its version stays the
  // one the editor saves over.
  if (!selected_note_ || selected_note_id_ != selected_note_->id) return;
  const std::optional<models::Note> listed = notebook_index_.note(selected_note_->id);
  if (!listed) return;
  const models::Note& row = *listed;
  if (row.name == selected_note_->name && row.alias == selected_note_->alias &&
      row.is_pinned == selected_note_->is_pinned) {
    return;
  }
  models::Note renamed = *selected_note_;
  renamed.name = row.name;
  renamed.alias = row.alias;
  renamed.is_pinned = row.is_pinned;
  set_selected_note(std::move(renamed));
}

}  // namespace mw::state
