#pragma once

// What the state keeps of the mirror syncs it starts itself: the timer of
// the periodic pass, the watcher of the mirrors' sources, a pass left for
// the network's return, and the mirrors whose sync failed for a reason,
// tried again when the network is back. Owned by AppState, which runs the
// passes (mirror_sync.cpp).

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "desktop/state/mirror_source_watcher.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

class MirrorSyncs {
 public:
  // A new timer's handle, the one before stopped.
  [[nodiscard]] TaskHandle restart_timer();
  [[nodiscard]] const std::optional<TaskHandle>& timer() const noexcept { return timer_; }
  void stop_timer();

  void watch(std::unique_ptr<MirrorSourceWatcher> watcher) { watcher_ = std::move(watcher); }
  // None before the start-up made it and after it was stopped.
  [[nodiscard]] MirrorSourceWatcher* watcher() const noexcept { return watcher_.get(); }
  // Stopped, then gone.
  void stop_watching();
  // Gone without a stop, as the state goes: it holds the state's core.
  void drop_watcher() { watcher_.reset(); }

  // A periodic pass came due offline: it runs when the network is back.
  void owe_pass_on_reconnect() noexcept { pass_owed_on_reconnect_ = true; }
  [[nodiscard]] bool is_pass_owed_on_reconnect() const noexcept { return pass_owed_on_reconnect_; }
  // Whether one was owed; none is any more.
  bool take_pass_owed_on_reconnect() noexcept { return std::exchange(pass_owed_on_reconnect_, false); }

  void mirror_synced(const std::string& mirror_id) { failed_.erase(mirror_id); }
  void mirror_failed(const std::string& mirror_id) { failed_.insert(mirror_id); }
  [[nodiscard]] const std::set<std::string>& failed() const noexcept { return failed_; }
  // The failed ones, none left.
  [[nodiscard]] std::set<std::string> take_failed() { return std::exchange(failed_, {}); }

 private:
  std::optional<TaskHandle> timer_;
  std::unique_ptr<MirrorSourceWatcher> watcher_;
  bool pass_owed_on_reconnect_ = false;
  std::set<std::string> failed_;
};

}  // namespace mw::state
