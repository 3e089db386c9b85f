// The debounced reloads that changes from other devices set off: each
// replaces the one pending, so a burst of changes reloads once.

#include <QPointer>

#include "desktop/state/list_loads.hpp"
#include "desktop/state/live/live_changes.hpp"

namespace mw::state {

void LiveChanges::reload_soon(ListReload list) {
  const auto delay = list == ListReload::tree ? tree_reload_delay : label_reload_delay;
  using Load = QCoro::Task<bridge::CoreResult<void>> (ListLoads::*)();
  const Load load = list == ListReload::tree   ? &ListLoads::load_tree
                    : list == ListReload::tags ? &ListLoads::load_tags
                                               : &ListLoads::load_workspaces;
  // A failed reload leaves what is shown.
  [](QPointer<LiveChanges> self, platform::Sleeper& sleeper, TaskHandle handle, std::chrono::milliseconds wait,
     Load run, ListReload of) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, wait, handle.token())) co_return;
    if (!self || handle.is_cancelled()) co_return;
    (void)co_await (self->parts_.loads.*run)();
    if (!self) co_return;
    self->reload_ended(of, handle);
  }(QPointer<LiveChanges>(this), parts_.sleeper, schedule_reload(list), delay, load, list);
}

TaskHandle LiveChanges::schedule_reload(ListReload list) {
  auto& slot = reloads_.at(static_cast<std::size_t>(list));
  if (slot) slot->cancel();
  slot = TaskHandle{};
  return *slot;
}

void LiveChanges::reload_ended(ListReload list, const TaskHandle& handle) {
  // A cancelled one was replaced or stopped: the slot is not its own.
  if (!handle.is_cancelled()) reloads_.at(static_cast<std::size_t>(list)).reset();
}

}  // namespace mw::state
