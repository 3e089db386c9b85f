#include "desktop/state/app_state.hpp"

#include <QCoreApplication>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

std::atomic<bool> app_state_runtime_started{false};

// An interface test run drives the real application without its run time.
bool launched_for_interface_tests() {
  static const bool flagged = [] {
    if (QCoreApplication::instance() == nullptr) return false;
    return QCoreApplication::arguments().contains(QStringLiteral("--uitesting"));
  }();
  return flagged;
}

void start_core_runtime_once() {
  static std::once_flag started;
  std::call_once(started, [] {
    bridge::initialize_runtime();
    app_state_runtime_started = true;
  });
}

bridge::MarblewickCore core_after_runtime(bool testing) {
  if (!testing && !launched_for_interface_tests()) start_core_runtime_once();
  return bridge::MarblewickCore();
}

}  // namespace

bool core_runtime_started() noexcept { return app_state_runtime_started; }

spdlog::logger& app_state_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("AppState");
  return *logger;
}

AppState::AppState(AppStateOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), core_(core_after_runtime(options_.testing)) {}

// Waits on worker threads wake when their handles are cancelled.
AppState::~AppState() {
  // Both hold parts of this object (the core); they go before it does.
  network_monitor.reset();
  mirror_source_watcher.reset();
  stop_all_timers_and_tasks();
}

void AppState::begin_sync_operation() { set_active_sync_count(active_sync_count_ + 1); }

void AppState::end_sync_operation() { set_active_sync_count(std::max(0, active_sync_count_ - 1)); }

}  // namespace mw::state
