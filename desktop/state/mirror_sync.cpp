// Mirror syncs started by the state itself (the periodic pass, the sync of
// every enabled mirror at once) and what the network's return sets off.

#include <QPointer>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {

QCoro::Task<void> AppState::perform_mirror_sync() {
  QPointer<AppState> self(this);
  auto synced = co_await bound(self, core_.sync_all_mirrors());
  auto& log = app_state_log();
  if (!synced) {
    log.error("Mirror sync failed: {}", bridge::to_model(synced.error()).description());
    co_return;
  }
  int succeeded = 0;
  int failed = 0;
  for (const auto& result : *synced) {
    if (result.success) {
      ++succeeded;
      mirror_syncs_.mirror_synced(result.mirror_id);
      continue;
    }
    ++failed;
    // Only a failure with a reason is retried when the network is back.
    if (result.error) {
      log.error("Mirror sync failed for {}: {}", result.mirror_id, *result.error);
      mirror_syncs_.mirror_failed(result.mirror_id);
    }
  }
  if (succeeded + failed > 0) log.info("Mirror sync completed: {} synced, {} failed", succeeded, failed);
}

void AppState::check_mirror_sync() {
  // Each pass runs on its own; the next tick does not wait for it.
  periodic_mirror_check();
}

QCoro::Task<void> AppState::periodic_mirror_check() {
  QPointer<AppState> self(this);
  // The core keeps the schedule: true at the first check, then once per
  // period while automatic mirror sync is on.
  const bool due = co_await core_.check_periodic_mirror_sync_in_worker();
  if (!self || !due) co_return;
  if (is_online_) {
    co_await perform_mirror_sync();
  } else {
    mirror_syncs_.owe_pass_on_reconnect();
  }
}

QCoro::Task<bridge::CoreResult<std::vector<models::MirrorSyncResult>>> AppState::refresh_mirrors() {
  auto listed = co_await refresh_cached_mirror_counts();
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  std::vector<models::FileMirror> enabled;
  for (auto& mirror : *listed) {
    if (mirror.enabled) enabled.push_back(std::move(mirror));
  }
  co_return co_await mirror_sync_group_body(std::move(enabled));
}

QCoro::Task<std::vector<models::MirrorSyncResult>> AppState::mirror_sync_group_body(
    std::vector<models::FileMirror> mirrors) {
  // Every sync starts before the first is awaited, so the core runs them
  // side by side; each result is recorded as its sync ends.
  auto ended = std::make_shared<std::vector<models::MirrorSyncResult>>();
  ended->reserve(mirrors.size());
  std::vector<QCoro::Task<void>> children;
  children.reserve(mirrors.size());
  for (auto& mirror : mirrors) {
    children.push_back([](AppState& state, models::FileMirror one,
                          std::shared_ptr<std::vector<models::MirrorSyncResult>> into) -> QCoro::Task<void> {
      into->push_back(co_await state.sync_mirror_task(std::move(one)));
    }(*this, std::move(mirror), ended));
  }
  for (auto& child : children) co_await std::move(child);
  co_return std::move(*ended);
}

QCoro::Task<models::MirrorSyncResult> AppState::sync_mirror_task(models::FileMirror mirror) {
  auto synced = co_await core_.sync_mirror(mirror.id);
  if (synced) co_return bridge::to_model(*synced);
  co_return models::MirrorSyncResult{.mirror_id = std::move(mirror.id),
                                     .success = false,
                                     .error = bridge::to_model(synced.error()).description(),
                                     .bytes_written = std::nullopt};
}

void AppState::handle_network_change(bool was_online, bool is_online) {
  set_is_online(is_online);
  if (!was_online && is_online) handle_network_restored();
}

QCoro::Task<void> AppState::sync_mirrors_after_reconnection(int generation) {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  if (mirror_syncs_.take_pass_owed_on_reconnect()) {
    co_await bound(self, perform_mirror_sync());
    if (!sync_session_.is_current(generation)) co_return;
  }

  if (mirror_syncs_.failed().empty()) co_return;
  log.info("Retrying {} network-failed mirrors", mirror_syncs_.failed().size());
  const std::set<std::string> taken = mirror_syncs_.take_failed();
  for (const std::string& mirror_id : taken) {
    if (!sync_session_.is_current(generation)) co_return;
    auto synced = co_await bound(self, core_.sync_mirror(mirror_id));
    if (!sync_session_.is_current(generation)) co_return;
    if (!synced) {
      log.error("Retry failed for mirror {}: {}", mirror_id, bridge::to_model(synced.error()).description());
      mirror_syncs_.mirror_failed(mirror_id);
    } else if (!synced->success) {
      // The core answers a copy it could not make as a result, not as an
      // error: that mirror is still not synced.
      log.error("Retry failed for mirror {}: {}", mirror_id, synced->error.value_or("unknown error"));
      mirror_syncs_.mirror_failed(mirror_id);
    } else {
      log.info("Retry succeeded for mirror: {}", mirror_id);
    }
  }
}

void AppState::handle_network_restored() {
  app_state_log().info("Network restored - triggering sync");
  live_changes_.perform_reconnection_sync();
}

}  // namespace mw::state
