// The debounced reloads that changes from other devices set off: each
// replaces the one pending, so a burst of changes reloads once.

#include <QPointer>

#include "desktop/state/app_state.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {

void AppState::reload_after(std::chrono::milliseconds delay,
                            QCoro::Task<bridge::CoreResult<void>> (AppState::*reload)(), ListReload list) {
  // A failed reload leaves what is shown.
  [](QPointer<AppState> self, platform::Sleeper& sleeper, TaskHandle handle, std::chrono::milliseconds wait,
     QCoro::Task<bridge::CoreResult<void>> (AppState::*run)(), ListReload of) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, wait, handle.token())) co_return;
    if (!self || handle.is_cancelled()) co_return;
    (void)co_await ((*self).*run)();
    if (!self) co_return;
    self->live_changes_.reload_ended(of, handle);
  }(QPointer<AppState>(this), *options_.sleeper, live_changes_.schedule_reload(list), delay, reload, list);
}

void AppState::schedule_tree_reload() { reload_after(tree_reload_delay, &AppState::load_tree, ListReload::tree); }

void AppState::schedule_tag_reload() { reload_after(label_reload_delay, &AppState::load_tags, ListReload::tags); }

void AppState::schedule_workspace_reload() {
  reload_after(label_reload_delay, &AppState::load_workspaces, ListReload::workspaces);
}

void AppState::schedule_settings_preload() {
  [](QPointer<AppState> self, platform::Sleeper& sleeper, TaskHandle handle,
     std::chrono::milliseconds delay) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, delay, handle.token())) co_return;
    if (!self || handle.is_cancelled()) co_return;
    co_await self->preload_settings_cache();
    if (self) self->settings_cache_.preload_ended(handle);
  }(QPointer<AppState>(this), *options_.sleeper, settings_cache_.schedule_preload(), settings_preload_delay);
}

}  // namespace mw::state
