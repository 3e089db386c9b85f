// The workspaces, tags, mirrors and user settings read into the published
// lists and their indexes.

#include <QPointer>

#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {

QCoro::Task<bridge::CoreResult<std::vector<models::WorkspaceDisplayItem>>>
AppState::list_workspaces_for_current_user() {
  std::vector<models::WorkspaceDisplayItem> items;
  items.reserve(workspaces_.rows().size());
  for (const auto& workspace : workspaces_.rows()) items.push_back(models::WorkspaceDisplayItem::from(workspace));
  // The teams' shared workspaces live in the cloud; signed out there are
  // none to list.
  if (is_supabase_connected_) app_state_log().info("Shared workspaces: not yet listed");
  co_return items;
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_workspaces() {
  QPointer<AppState> self(this);
  auto listed = co_await core_.list_workspaces();
  if (!self) co_return bridge::CoreResult<void>{};
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  workspaces_.assign(converted_rows(*listed));

  auto display = co_await list_workspaces_for_current_user();
  if (!self) co_return bridge::CoreResult<void>{};
  if (!display) co_return std::unexpected(std::move(display.error()));
  std::unordered_map<std::string, models::WorkspaceDisplayItem> by_id;
  by_id.reserve(display->size());
  for (const auto& item : *display) by_id.insert_or_assign(item.id, item);
  all_workspaces_for_display_.assign(std::move(*display));
  workspaces_for_display_by_id = std::move(by_id);
  co_return bridge::CoreResult<void>{};
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_tags() {
  QPointer<AppState> self(this);
  auto listed = co_await core_.list_tags();
  if (!self) co_return bridge::CoreResult<void>{};
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  std::vector<models::Tag> rows;
  std::unordered_map<std::string, models::Tag> by_id;
  rows.reserve(listed->size());
  for (const auto& tag : *listed) {
    rows.push_back(bridge::to_model(tag));
    by_id.insert_or_assign(rows.back().id, rows.back());
  }
  tags_.assign(std::move(rows));
  tags_by_id = std::move(by_id);
  co_return bridge::CoreResult<void>{};
}

QCoro::Task<bridge::CoreResult<std::vector<models::FileMirror>>> AppState::refresh_cached_mirror_counts() {
  auto listed = co_await core_.get_mirrors();
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  co_return converted_rows(*listed);
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_mirrors() {
  QPointer<AppState> self(this);
  auto listed = co_await refresh_cached_mirror_counts();
  if (!self) co_return bridge::CoreResult<void>{};
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  mirrors_.assign(std::move(*listed));
  if (mirror_source_watcher) mirror_source_watcher->update_watched_sources(mirrors_.rows());
  co_return bridge::CoreResult<void>{};
}

QCoro::Task<bridge::CoreResult<std::vector<models::Note>>> AppState::recent_notes(std::uint32_t limit) {
  auto listed = co_await core_.get_recent_notes(limit);
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  co_return converted_rows(*listed);
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_user_settings() {
  QPointer<AppState> self(this);
  auto read = co_await core_.get_user_settings();
  if (!self) co_return bridge::CoreResult<void>{};
  // Settings are a convenience: the notebook works without them.
  if (!read) {
    app_state_log().debug("Could not load user settings: {}", read.error().description());
  } else if (*read) {
    apply_user_settings(std::move((*read)->settings));
  }
  co_return bridge::CoreResult<void>{};
}

void AppState::apply_user_settings(ffi::FfiUserSettings settings) {
  cached_user_settings = std::move(settings);
  // A choice that came from the cloud is not saved back to it.
  if (local_preferences_.apply_note_display_mode(cached_user_settings->note_display_mode)) {
    skip_next_display_mode_save = true;
    emit noteDisplayPreferenceChanged();
  }
}

}  // namespace mw::state
