#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mw::bridge {

// Where a waiting call resumes: on the thread that made it. The default
// posts to that thread's Qt event loop (a queued call to an object living
// there); a test without one installs a pumped resumer for its thread.
class Resumer {
 public:
  virtual ~Resumer() = default;
  virtual void post(std::function<void()> work) = 0;
};

// The calling thread's resumer, made on first use.
[[nodiscard]] std::shared_ptr<Resumer> current_resumer();
// Sets the calling thread's resumer (null: the default again); the previous.
std::shared_ptr<Resumer> set_thread_resumer(std::shared_ptr<Resumer> resumer);

// A resumer that queues work until its thread runs it, for tests that have
// no event loop.
class PumpedResumer final : public Resumer {
 public:
  void post(std::function<void()> work) override;
  // Runs queued work as it comes until `done` holds; false when `limit`
  // went by first.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void()>> queue_;
};

}  // namespace mw::bridge
