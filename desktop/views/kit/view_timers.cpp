#include "desktop/views/kit/view_timers.hpp"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace mw::kit {

struct QtViewTimers::State {
  // Parent of every timer, so that those still running end with us.
  QObject owner;
  std::map<std::uint64_t, QTimer*> timers;
  std::uint64_t last_id = 0;

  void forget(std::uint64_t id) {
    const auto found = timers.find(id);
    if (found == timers.end()) return;
    QTimer* timer = found->second;
    timers.erase(found);
    timer->stop();
    // Not deleted here: this may be the timer's own timeout signal.
    timer->deleteLater();
  }
};

QtViewTimers::QtViewTimers() : state_(std::make_unique<State>()) {}

QtViewTimers::~QtViewTimers() = default;

QtViewTimers& QtViewTimers::shared() {
  // Kept for the whole process, like the other singletons views reach.
  static QtViewTimers* const timers = new QtViewTimers();
  return *timers;
}

TimerHandle QtViewTimers::start_once(std::chrono::milliseconds after, Callback callback) {
  return start(std::max(after, std::chrono::milliseconds(0)), false, std::move(callback));
}

TimerHandle QtViewTimers::start_repeating(std::chrono::milliseconds every, Callback callback) {
  return start(std::max(every, std::chrono::milliseconds(1)), true, std::move(callback));
}

TimerHandle QtViewTimers::start(std::chrono::milliseconds interval, bool repeating, Callback callback) {
  const std::uint64_t id = ++state_->last_id;
  auto* timer = new QTimer(&state_->owner);
  timer->setSingleShot(!repeating);
  timer->setInterval(
      static_cast<int>(std::min<std::chrono::milliseconds::rep>(interval.count(), std::numeric_limits<int>::max())));
  // Shared, so that a callback that cancels its own timer keeps running.
  auto shared_callback = std::make_shared<Callback>(std::move(callback));
  State* state = state_.get();
  const auto on_timeout = [state, id, repeating, shared_callback] {
    const auto keep = shared_callback;
    if (!repeating) state->forget(id);
    (*keep)();
  };
  QObject::connect(timer, &QTimer::timeout, timer, on_timeout);
  state_->timers.emplace(id, timer);
  timer->start();
  return TimerHandle{id};
}

void QtViewTimers::cancel(TimerHandle handle) { state_->forget(handle.id); }

}  // namespace mw::kit
