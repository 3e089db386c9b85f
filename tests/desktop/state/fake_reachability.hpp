#pragma once

// A ReachabilitySource that a test drives: each path and wake delivered
// from a thread of its own, as a platform's watcher does.

#include <mutex>
#include <thread>
#include <utility>

#include "desktop/state/network_monitor.hpp"

namespace mw::test {

class FakeReachability final : public state::ReachabilitySource {
 public:
  void start(PathHandler on_path, WakeHandler on_wake) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(on_path);
    wake_handler_ = std::move(on_wake);
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    handler_ = nullptr;
    wake_handler_ = nullptr;
    stopped_ = true;
  }

  void deliver(state::PathStatus status) {
    std::thread([this, status] {
      std::lock_guard lock(mutex_);
      if (handler_) handler_(status);
    }).join();
  }

  void deliver_wake() {
    std::thread([this] {
      std::lock_guard lock(mutex_);
      if (wake_handler_) wake_handler_();
    }).join();
  }

  [[nodiscard]] bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  mutable std::mutex mutex_;
  PathHandler handler_;
  WakeHandler wake_handler_;
  bool stopped_ = false;
};

}  // namespace mw::test
