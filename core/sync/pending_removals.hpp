#pragma once

// The removals of note files that wait before they reach the cloud. An
// editor that saves by renaming (the file to a backup name, then a new file
// under the old one), a move out of the watched folders and back, a slow
// disk: each looks like a removal for a while. A note is deleted in the
// cloud only once its removal has been quiet for the grace period, with no
// file carrying its id turning up meanwhile; a file that does turn up is
// the note's new path.
//
// Keeps its removals in memory only: the ones still waiting when the
// daemon stops are found again at its next start (a mapped file that is
// missing where this device had the note).
//
// Not thread-safe: the sync loop's thread owns it.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/clock.hpp"

namespace mw::sync {

inline constexpr std::chrono::milliseconds removal_grace_period{3000};

struct HeldRemoval {
  std::string note_id;          // ASCII lower case
  std::filesystem::path path;   // where its file was
  platform::Clock::Instant since;
  bool operator==(const HeldRemoval&) const = default;
};

class PendingRemovals {
 public:
  // Reads the monotonic time of `clock`, which must outlive it.
  explicit PendingRemovals(std::chrono::milliseconds grace = removal_grace_period,
                           const platform::Clock& clock = platform::machine_clock());

  [[nodiscard]] std::chrono::milliseconds grace() const noexcept { return grace_; }

  // Holds the removal of the note's file at `path`. A note held already
  // keeps its first time (a removal seen twice waits no longer) and takes
  // the latest path.
  void hold(std::string_view note_id, std::filesystem::path path);
  // A file carrying the note's id turned up: its removal is no removal.
  // Whether one was held.
  bool drop(std::string_view note_id);
  [[nodiscard]] bool holds(std::string_view note_id) const;
  [[nodiscard]] bool empty() const noexcept { return held_.empty(); }

  // Takes the removals held for the whole grace period, oldest first.
  [[nodiscard]] std::vector<HeldRemoval> take_due();

 private:
  std::chrono::milliseconds grace_;
  const platform::Clock& clock_;
  std::map<std::string, HeldRemoval, std::less<>> held_;
};

}  // namespace mw::sync
