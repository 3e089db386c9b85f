#include "desktop/state/sync/push_queues.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace mw::state {
namespace {

// A queue's file beside the notebook; none without a configuration
// directory.
std::optional<std::filesystem::path> queue_file(const platform::UserPaths& paths, const char* name) {
  if (!paths.config_dir) return std::nullopt;
  return *paths.config_dir / name;
}

}  // namespace

PushQueues::PushQueues(const platform::UserPaths& paths)
    : notes_(queue_file(paths, "sync-retry-queue.json")),
      deletions_(queue_file(paths, "deletion-retry-queue.json")),
      folders_and_labels_(queue_file(paths, "directory-sync-retry-queue.json")) {}

std::optional<TaskHandle> PushQueues::arm_retry_timer() {
  if (!any_waiting() || retry_timer_) return std::nullopt;
  retry_timer_ = TaskHandle{};
  return retry_timer_;
}

void PushQueues::forget_retry_timer() {
  if (retry_timer_) forgotten_retry_timers_.push_back(*std::exchange(retry_timer_, std::nullopt));
}

void PushQueues::cancel_retry_timer() {
  if (retry_timer_) retry_timer_->cancel();
  retry_timer_.reset();
}

void PushQueues::stop_retry_timers() {
  cancel_retry_timer();
  for (const auto& forgotten : forgotten_retry_timers_) forgotten.cancel();
  forgotten_retry_timers_.clear();
}

void PushQueues::back_off(int failures) {
  const double seconds = std::min(static_cast<double>(max_retry_interval.count()),
                                  static_cast<double>(base_retry_interval.count()) * std::pow(2.0, failures));
  retry_interval_ = std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

void PushQueues::give_up_deletion(const std::string& note_id, std::string error) {
  given_up_deletions_[note_id] = std::move(error);
}

void PushQueues::forget_all() {
  notes_.clear();
  deletions_.clear();
  folders_and_labels_.clear();
  reset_backoff();
}

}  // namespace mw::state
