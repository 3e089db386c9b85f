#pragma once

// What the change feeds keep between changes: the keys of changes accepted
// in the last minute (a repeat within it is dropped), the last version seen
// of each note (a jump of more than one is a gap), and the message rate
// (a minute above ten changes a second is a backpressure warning).
//
// One thread uses it: the realtime service's own.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/platform/clock.hpp"

namespace mw::services::realtime {

class FeedBookkeeping {
 public:
  static constexpr std::chrono::seconds deduplication_window{60};
  static constexpr std::size_t max_deduplication_entries = 1000;
  static constexpr std::chrono::seconds rate_window{60};
  static constexpr double backpressure_threshold = 10.0;
  static constexpr std::int64_t max_allowed_version_gap = 1;
  static constexpr std::size_t max_version_tracking_entries = 5000;
  static constexpr std::size_t version_entries_after_trim = 2500;

  explicit FeedBookkeeping(const platform::Clock& clock);

  // Counts one change; the new warning count when a rate window ended
  // above the threshold.
  std::optional<std::uint64_t> record_message_received();

  // A key accepted less than a minute ago.
  [[nodiscard]] bool is_duplicate(const std::string& key) const;
  // Accepts the key now; above the entry limit, keys a minute old or older go.
  void mark_processed(std::string key);

  // True for a gap: the note's last seen version was exceeded by more than
  // one. The new version is remembered in every case, a lower one too.
  bool track_note_version(const std::string& note_id, std::int64_t version);

  // What a reconnection or a full disconnect forgets.
  void forget_changes();
  // The counters and the rate window start again; the last message time,
  // the keys and the versions stay.
  void reset_metrics();

  [[nodiscard]] std::size_t processed_count() const { return processed_.size(); }
  [[nodiscard]] std::size_t tracked_versions() const { return versions_.size(); }
  [[nodiscard]] std::uint64_t total_messages_received() const { return total_messages_; }
  [[nodiscard]] std::uint64_t backpressure_warnings() const { return backpressure_warnings_; }
  [[nodiscard]] std::uint64_t detected_gaps() const { return detected_gaps_; }
  [[nodiscard]] std::optional<platform::Clock::Time> last_message_time() const { return last_message_; }

 private:
  const platform::Clock& clock_;
  std::unordered_map<std::string, platform::Clock::Instant> processed_;
  // Ordered: an overfull map sheds the lowest ids first.
  std::map<std::string, std::int64_t, std::less<>> versions_;
  std::uint64_t total_messages_ = 0;
  std::uint64_t window_messages_ = 0;
  platform::Clock::Instant window_start_;
  std::uint64_t backpressure_warnings_ = 0;
  std::uint64_t detected_gaps_ = 0;
  std::optional<platform::Clock::Time> last_message_;
};

}  // namespace mw::services::realtime
