/*
 * Keeps the running state by which the feeds judge a change: is its key a repeat, did its note's
 * version jump, do changes arrive too fast. Windows are measured on the monotonic clock, so
 * setting the system time does not disturb them. A key is looked up and marked in separate calls;
 * only marking records it.
 */
#include "desktop/services/realtime/feed_bookkeeping.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <utility>

namespace mw::services::realtime {

FeedBookkeeping::FeedBookkeeping(const platform::Clock& clock) : clock_(clock), window_start_(clock.monotonic_now()) {}

std::optional<std::uint64_t> FeedBookkeeping::record_message_received() {
  const auto now = clock_.monotonic_now();
  last_message_ = clock_.wall_now();
  ++total_messages_;
  ++window_messages_;
  std::optional<std::uint64_t> warned;
  const auto elapsed = now - window_start_;
  // A window ends only when a message arrives, which still counts in it. 601 messages in 60 s give
  // about 10.02 a second and warn; 600 give exactly 10 and do not.
  if (elapsed >= rate_window) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (static_cast<double>(window_messages_) / seconds > backpressure_threshold) {
      ++backpressure_warnings_;
      warned = backpressure_warnings_;
    }
    window_start_ = now;
    window_messages_ = 0;
  }
  return warned;
}

bool FeedBookkeeping::is_duplicate(const std::string& key) const {
  const auto found = processed_.find(key);
  return found != processed_.end() && clock_.monotonic_now() - found->second < deduplication_window;
}

void FeedBookkeeping::mark_processed(std::string key) {
  const auto now = clock_.monotonic_now();
  processed_.insert_or_assign(std::move(key), now);
  if (processed_.size() <= max_deduplication_entries) return;
  // The exact complement of the test in is_duplicate, so no key that still counts as a repeat is
  // lost; the map may stay above the limit.
  std::erase_if(processed_, [&](const auto& entry) { return now - entry.second >= deduplication_window; });
}

bool FeedBookkeeping::track_note_version(const std::string& note_id, std::int64_t version) {
  const auto found = versions_.find(note_id);
  if (found != versions_.end()) {
    const std::int64_t last = found->second;
    found->second = version;
    // Unsigned: the difference of any two versions, without overflow.
    const bool gap = version > last && static_cast<std::uint64_t>(version) - static_cast<std::uint64_t>(last) >
                                           static_cast<std::uint64_t>(max_allowed_version_gap);
    if (gap) {
      ++detected_gaps_;
      spdlog::error("Gap detected for note {}: expected {}, got {} (total gaps: {})", note_id, last + 1, version,
                    detected_gaps_);
      return true;
    }
    return false;
  }
  versions_.emplace(note_id, version);
  // The 5001st note cuts the map to 2500. The new note may itself be erased, and its next version
  // then counts as a first sighting.
  if (versions_.size() > max_version_tracking_entries) {
    while (versions_.size() > version_entries_after_trim) versions_.erase(versions_.begin());
  }
  return false;
}

void FeedBookkeeping::reset_metrics() {
  total_messages_ = 0;
  window_messages_ = 0;
  window_start_ = clock_.monotonic_now();
  backpressure_warnings_ = 0;
  detected_gaps_ = 0;
}

void FeedBookkeeping::forget_changes() {
  processed_.clear();
  versions_.clear();
}

}  // namespace mw::services::realtime
