// The start-up: the notebook taken over from the daemon, opened in the
// configuration directory, the device registered and the notebook loaded.

#include <QPointer>
#include <QSysInfo>

#include <spdlog/spdlog.h>

#include <string>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {
namespace {

// Time between two calls of check_mirror_sync. start_repeating waits before it calls, so the first
// check comes five seconds after the timer starts, not at once.
constexpr std::chrono::seconds mirror_sync_check_interval{5};

std::string device_name_of_this_host() {
  const QString name = QSysInfo::machineHostName();
  // The core is never given an empty device name: a host without one registers as "Linux".
  return name.isEmpty() ? std::string("Linux") : name.toStdString();
}

}  // namespace

// The loading flag goes up before the first wait, so a second call made while this one is
// suspended returns at once. The paths that give up later lower the flag and leave is_initialized_
// false, so the start-up can be tried again.
QCoro::Task<void> AppState::initialize() {
  if (is_initialized_ || is_loading_) co_return;
  if (options_.uitesting) {
    // An interface test's notebook is its own; this user's is left alone.
    app_state_log().info("Interface-test launch: no notebook opened");
    co_return;
  }
  // Messages of an earlier failed attempt must not stand beside this one's outcome.
  set_error_message(std::nullopt);
  set_database_locked_message(std::nullopt);
  set_is_loading(true);
  QPointer<AppState> self(this);

  // Awaited before the backend is opened, so that the open starts only once the take-over has
  // finished. Its outcome is not looked at here.
  co_await bound(self, daemon_.take_over_notebook());

  if (!options_.paths.config_dir) {
    set_error_message("Failed to initialize: no configuration directory (HOME or MARBLEWICK_CONFIG_DIR)");
    set_is_loading(false);
    co_return;
  }
  auto opened = co_await bound(self, core_.open_local_backend(options_.paths.config_dir->string()));
  if (!opened) {
    fail_start_up(opened.error());
    co_return;
  }
  auto finished = co_await bound(self, finish_initialization());
  if (!finished) {
    fail_start_up(finished.error());
    co_return;
  }
  set_is_loading(false);
}

// Sets one of two messages: a locked database has its own, with the core's text unchanged, and
// other failures get the general one with a prefix. core_error is null when the error carries no
// FfiError, hence the check before its kind is read.
void AppState::fail_start_up(const bridge::CallError& error) {
  const ffi::FfiError* core_error = error.core_error();
  if (core_error != nullptr && core_error->kind == ffi::FfiErrorKind::DatabaseLocked) {
    // No hand-off to another instance here: the holder's text is shown.
    set_database_locked_message(core_error->message);
  } else {
    set_error_message("Failed to initialize: " + core_error_message(bridge::to_model(error)));
  }
  set_is_loading(false);
}

// A failed registration does not stop the start-up, but a failed load does: it returns before the
// state counts as initialized and before the timers and monitors start.
QCoro::Task<bridge::CoreResult<void>> AppState::finish_initialization() {
  QPointer<AppState> self(this);
  co_await bound(self, register_device(), bridge::CoreResult<void>{});
  if (auto loaded = co_await load_initial_data(); !loaded) co_return loaded;
  // load_initial_data is awaited without bound, so the state may be gone by now; no member may be
  // touched before this check.
  if (!self) co_return bridge::CoreResult<void>{};
  set_is_initialized(true);
  live_changes_.register_recovery_handlers();
  // Not awaited: the start-up ends while the first pass may still be running.
  if (sync_status_.connected()) {
    start_initial_sync();
  } else {
    co_await bound(self, enable_realtime_subscriptions(), bridge::CoreResult<void>{});
  }
  start_network_monitor();
  start_mirror_sync_timer();
  start_mirror_source_watcher();
  co_return bridge::CoreResult<void>{};
}

// On failure the device id stays unset, and the file-tracking calls then answer "No device ID
// available".
QCoro::Task<void> AppState::register_device() {
  QPointer<AppState> self(this);
  auto registered = co_await bound(self, core_.register_device(device_name_of_this_host(), "linux"));
  if (!registered) {
    app_state_log().info("Device registration skipped (not logged in): {}",
                         bridge::to_model(registered.error()).description());
    co_return;
  }
  settings_cache_.device_registered(registered->id);
}

QCoro::Task<bridge::CoreResult<void>> AppState::load_initial_data() {
  // Each starts at once and runs to its first core call; the core's store
  // thread takes them in this order.
  auto tree = load_tree();
  auto workspaces = load_workspaces();
  auto tags = load_tags();
  auto mirrors = load_mirrors();
  auto settings = load_user_settings();
  bridge::CoreResult<void> first{};
  // The error returned is the first in this list's order, not the first in time: if workspaces and
  // tags both fail, the workspaces' error is returned.
  for (auto* load : {&tree, &workspaces, &tags, &mirrors, &settings}) {
    // Every load is awaited, a failed one's successors too, so none runs on
    // past the start-up that began it.
    auto loaded = co_await std::move(*load);
    if (!loaded && first) first = std::move(loaded);
  }
  co_return first;
}

// Without a reachability service there is no monitor, so neither network changes nor wake-ups
// arrive through it.
void AppState::start_network_monitor() {
  if (options_.reachability == nullptr) return;
  QPointer<AppState> self(this);
  network_monitor_ = std::make_unique<NetworkMonitor>(
      *options_.reachability,
      [self](bool was_online, bool is_online) {
        if (self) self->handle_network_change(was_online, is_online);
      },
      [self] {
        if (self) self->handle_wake();
      });
}

void AppState::handle_wake() {
  app_state_log().info("Woke from sleep");
  emit machineWoke();
}

void AppState::start_mirror_sync_timer() {
  start_repeating(mirror_syncs_.restart_timer(), mirror_sync_check_interval, &AppState::check_mirror_sync);
  app_state_log().info("Mirror sync timer started");
}

void AppState::start_mirror_source_watcher() {
  mirror_syncs_.watch(std::make_unique<MirrorSourceWatcher>(core_, *options_.sleeper));
  // Gives the new watcher the mirrors already loaded, which is why the watcher starts after
  // load_initial_data.
  mirror_syncs_.watcher()->update_watched_sources(mirrors_.rows());
  app_state_log().info("Mirror source watcher initialized");
}

// The lambda captures nothing: a coroutine's frame keeps its parameters, while captures would go
// with the temporary lambda at the end of the statement. The sleeper is held by reference and has
// to outlive the loop. Each wait begins after the previous tick returned, so ticks do not overlap.
void AppState::start_repeating(const TaskHandle& handle, std::chrono::nanoseconds interval,
                               void (AppState::*tick)()) {
  [](QPointer<AppState> self, platform::Sleeper& sleeper, std::stop_token stop, std::chrono::nanoseconds every,
     void (AppState::*on_tick)()) -> QCoro::Task<void> {
    while (co_await bound(self, wait_on(sleeper, every, stop))) {
      ((*self).*on_tick)();
    }
  }(QPointer<AppState>(this), *options_.sleeper, handle.token(), interval, tick);
}

}  // namespace mw::state
