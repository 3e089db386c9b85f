// The workspaces, tags, mirrors and user settings read into the published
// lists and their indexes, and every note of the notebook for the sharing
// views.

#include <QPointer>

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "core/text/utf8.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/services/workspaces/workspace_records.hpp"

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace {

// Signed out or without a cloud client: no shared workspace to list, and
// no failure either.
bool means_signed_out(const services::CloudFailure& failure) {
  // Just these two kinds count as signed out. With any other kind, append_shared_workspaces gives
  // up the whole list and returns an error.
  const auto kind = failure.to_error().kind;
  return kind == models::MarblewickErrorKind::notInitialized || kind == models::MarblewickErrorKind::authentication;
}

// Puts a cloud failure into the error type of the core's calls, so that callers handle one kind of
// error whether the local or the shared list failed.
bridge::CallError shared_list_error(const services::CloudFailure& failure) {
  return ffi::FfiError{ffi::FfiErrorKind::NetworkError, failure.to_error().description()};
}

// By name, case folded; equal names keep their order.
void sort_by_name(std::vector<models::WorkspaceDisplayItem>& items) {
  // Folding makes "alpha" sort before "Beta", which a plain byte comparison would reverse. A name
  // that cannot be folded is compared as it stands.
  const auto folded = [](const std::string& name) { return utf8::to_lower(name).value_or(name); };
  std::stable_sort(items.begin(), items.end(),
                   [&](const auto& left, const auto& right) { return folded(left.name) < folded(right.name); });
}

}  // namespace

// Appends the workspaces of each team to the local ones and returns the longer list. The items are
// taken by value because they must live in the coroutine across its suspensions. The caller keeps
// the service alive until the task ends.
QCoro::Task<bridge::CoreResult<std::vector<models::WorkspaceDisplayItem>>> AppState::append_shared_workspaces(
    services::TeamService& teams, std::vector<models::WorkspaceDisplayItem> items) {
  QPointer<AppState> self(this);
  auto fetched = co_await teams.fetch_teams();
  // The state may be destroyed while the request runs, so this test follows each await here.
  if (!self) co_return items;
  if (!fetched) {
    if (means_signed_out(fetched.error())) co_return items;
    co_return std::unexpected(shared_list_error(fetched.error()));
  }
  for (const auto& team : *fetched) {
    auto shared = co_await teams.fetch_shared_workspaces(team.id);
    if (!self) co_return items;
    if (!shared) {
      // A sign-out between two teams keeps what was gathered so far: with three teams and the
      // sign-out at the third, the local items and those of the first two are returned.
      if (means_signed_out(shared.error())) co_return items;
      co_return std::unexpected(shared_list_error(shared.error()));
    }
    for (const auto& workspace : *shared) items.push_back(services::workspaces::display_item(workspace));
  }
  co_return items;
}

// Gathers the list for display without publishing it: the core's workspaces, then the shared ones
// if there is a team service and a connection, then one sort over both. load_workspaces publishes
// the result.
QCoro::Task<bridge::CoreResult<std::vector<models::WorkspaceDisplayItem>>>
AppState::list_workspaces_for_current_user() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.list_workspaces(), std::vector<models::WorkspaceDisplayItem>{});
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  std::vector<models::WorkspaceDisplayItem> items;
  items.reserve(listed->size());
  for (const auto& workspace : *listed)
    items.push_back(models::WorkspaceDisplayItem::from(bridge::to_model(workspace)));

  services::TeamService* teams = options_.cloud.teams;
  if (teams != nullptr && sync_status_.connected()) {
    auto gathered = co_await bound(self, append_shared_workspaces(*teams, std::move(items)),
                                   std::vector<models::WorkspaceDisplayItem>{});
    // A failed shared list fails the whole call. The local items were moved into the call above
    // and are not returned without the shared ones.
    if (!gathered) co_return std::unexpected(std::move(gathered.error()));
    items = std::move(*gathered);
  }
  // The sort is stable and the local items come first, so a local "Work" stays ahead of a shared
  // "work".
  sort_by_name(items);
  co_return items;
}

// Fills two lists in two steps: the core's own workspaces, then the display list with the shared
// ones. If the second step fails, workspaces_ is already new, while the display list and the index
// keep their former rows.
QCoro::Task<bridge::CoreResult<void>> AppState::load_workspaces() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.list_workspaces(), bridge::CoreResult<void>{});
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  workspaces_.assign(converted_rows(*listed));

  auto display = co_await bound(self, list_workspaces_for_current_user(), bridge::CoreResult<void>{});
  if (!display) co_return std::unexpected(std::move(display.error()));
  // The list first: the index follows once its views have redrawn.
  const std::vector<models::WorkspaceDisplayItem> indexed = *display;
  all_workspaces_for_display_.assign(std::move(*display));
  notebook_index_.replace_workspaces(indexed);
  co_return bridge::CoreResult<void>{};
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_tags() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.list_tags(), bridge::CoreResult<void>{});
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  std::vector<models::Tag> rows;
  rows.reserve(listed->size());
  for (const auto& tag : *listed) rows.push_back(bridge::to_model(tag));
  // Copied before the move below, because the index is filled after tags_ has taken the rows.
  const std::vector<models::Tag> indexed = rows;
  tags_.assign(std::move(rows));
  notebook_index_.replace_tags(indexed);
  co_return bridge::CoreResult<void>{};
}

// Despite its name it neither counts nor caches: it reads the mirrors from the core and returns
// them converted. load_mirrors stores them.
QCoro::Task<bridge::CoreResult<std::vector<models::FileMirror>>> AppState::refresh_cached_mirror_counts() {
  auto listed = co_await core_.get_mirrors();
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  co_return converted_rows(*listed);
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_mirrors() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, refresh_cached_mirror_counts(), bridge::CoreResult<void>{});
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  mirrors_.assign(std::move(*listed));
  // The watcher gets the rows from mirrors_, since listed was moved from above. There may be no
  // watcher; then the list alone is updated.
  if (MirrorSourceWatcher* watcher = mirror_syncs_.watcher()) watcher->update_watched_sources(mirrors_.rows());
  co_return bridge::CoreResult<void>{};
}

// Applies up to two copies in turn: the stored one at once, then the cloud's if there is a
// connection and a settings service. A failed cloud read still ends as a success, with the stored
// copy in force.
QCoro::Task<bridge::CoreResult<void>> AppState::load_user_settings() {
  QPointer<AppState> self(this);
  // This machine's copy first: the switch and the choices hold offline.
  if (auto stored = local_preferences_.user_settings()) apply_user_settings(bridge::ffi_value(*stored));
  if (!sync_status_.connected() || options_.cloud.settings == nullptr) co_return bridge::CoreResult<void>{};
  auto read = co_await bound(self, options_.cloud.settings->load(), bridge::CoreResult<void>{});
  // Settings are a convenience: the notebook works without them.
  if (!read) {
    app_state_log().debug("Could not load user settings: {}", read.error().to_error().description());
    co_return bridge::CoreResult<void>{};
  }
  // Stored before it is applied, so that the next start has the newer copy even when offline.
  local_preferences_.set_user_settings(*read);
  apply_user_settings(bridge::ffi_value(*read));
  co_return bridge::CoreResult<void>{};
}

void AppState::apply_user_settings(ffi::FfiUserSettings settings) {
  // The cache takes the settings over, so the display mode below is read from the cache and no
  // longer from the moved parameter.
  settings_cache_.keep_user_settings(std::move(settings));
  // A choice that came from the cloud is not saved back to it.
  if (local_preferences_.apply_note_display_mode(settings_cache_.user_settings()->note_display_mode)) {
    // Set before the signal, because directly connected slots run inside the emit and may try to
    // save the mode. When the stored choice already matches, neither the skip nor the signal
    // happens.
    settings_cache_.skip_next_display_mode_save();
    emit noteDisplayPreferenceChanged();
  }
}

ProviderTask<std::vector<models::Note>> AppState::fetch_all_notes() {
  // The core's search finds nothing for an empty text, so every note is
  // read from the tree, in its order.
  QPointer<AppState> self(this);
  auto items = co_await bound(self, load_full_tree(), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(std::move(items.error()));
  std::vector<models::Note> notes;
  for (auto& item : *items) {
    // Rows of other kinds are passed over. The notes are moved out, as the tree rows are not used
    // again.
    if (auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value)) notes.push_back(std::move(row->note));
  }
  co_return notes;
}

}  // namespace mw::state
