/*
 * Cancels the timer or stops the watcher before letting go of it; with none held, stopping does
 * nothing.
 */
#include "desktop/state/mirror_syncs.hpp"

namespace mw::state {

TaskHandle MirrorSyncs::restart_timer() {
  if (timer_) timer_->cancel();
  timer_ = TaskHandle{};
  return *timer_;
}

void MirrorSyncs::stop_timer() {
  if (timer_) timer_->cancel();
  timer_.reset();
}

void MirrorSyncs::stop_watching() {
  if (watcher_) watcher_->stop();
  watcher_.reset();
}

}  // namespace mw::state
