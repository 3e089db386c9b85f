// The daemon's global hotkey on X11: a `HotkeyManager` grabbing the
// settings' combination, and a handler thread that hands each press and
// release to the process's daemon while the daemon keeps it active.
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "core/dictation/daemon.hpp"
#include "core/dictation/hotkey.hpp"

namespace mw::dictation {
namespace {

// The daemon as the hotkey handler drives it.
class DaemonHotkeyTarget final : public HotkeyTarget {
 public:
  explicit DaemonHotkeyTarget(DictationDaemon& daemon) : daemon_(daemon) {}
  DictationState get_state() override { return daemon_.get_state(); }
  Result<DictationSettings> get_settings() override { return daemon_.get_settings(); }
  Result<void> start_dictation() override { return daemon_.start_dictation(); }
  Result<std::string> stop_dictation() override { return daemon_.stop_dictation(); }

 private:
  DictationDaemon& daemon_;
};

// Lends the process's daemon for the length of one event.
Result<void> lend_process_daemon(const std::function<void(HotkeyTarget&)>& use) {
  auto access = get_daemon();
  if (!access) return std::unexpected(std::move(access.error()));
  DaemonHotkeyTarget target(**access);
  use(target);
  return {};
}

class X11HotkeyListener final : public HotkeyListener {
 public:
  ~X11HotkeyListener() override { stop(); }

  Result<void> start(const DictationSettings& settings, std::shared_ptr<const std::atomic<bool>> active) override {
    stop();
    auto manager = std::make_unique<HotkeyManager>(settings.hotkey_key, settings.hotkey_modifiers);
    auto receiver = manager->start();
    if (!receiver) return std::unexpected(std::move(receiver.error()));
    manager_ = std::move(manager);
    handler_ = std::thread([receiver = std::move(*receiver), active = std::move(active)]() mutable {
      run_hotkey_handler(receiver, *active, lend_process_daemon);
    });
    return {};
  }

  // The manager's stop closes the queue, which ends the handler.
  void stop() override {
    if (manager_) manager_->stop();
    if (handler_.joinable()) handler_.join();
    manager_.reset();
  }

 private:
  std::unique_ptr<HotkeyManager> manager_;
  std::thread handler_;
};

}  // namespace

HotkeyListenerFactory x11_hotkey_listener() {
  return [] { return std::make_unique<X11HotkeyListener>(); };
}

}  // namespace mw::dictation
