#include "desktop/state/sync/sync_session.hpp"

#include <algorithm>

namespace mw::state {

std::optional<SyncSession::Retry> SyncSession::next_retry() {
  if (retry_attempts_ >= max_initial_sync_retry_attempts) return std::nullopt;
  const auto delay = std::min<std::chrono::seconds>(max_initial_sync_retry_delay,
                                                    first_initial_sync_retry_delay * (1 << retry_attempts_));
  ++retry_attempts_;
  if (retry_timer_) retry_timer_->cancel();
  retry_timer_ = TaskHandle{};
  return Retry{.attempt = retry_attempts_, .delay = delay, .timer = *retry_timer_};
}

void SyncSession::retry_succeeded() {
  retry_attempts_ = 0;
  stop_retry_timer();
}

void SyncSession::stop_retry_timer() {
  if (retry_timer_) retry_timer_->cancel();
  retry_timer_.reset();
}

bool SyncSession::count_failure(models::Date now) {
  if (now - last_counted_failure_ < failure_counting_window) return false;
  last_counted_failure_ = now;
  return true;
}

}  // namespace mw::state
