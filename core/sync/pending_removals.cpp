/*
 * Waiting removals sit in a map keyed by the lower-cased note id: holding adds one, dropping
 * cancels it, and taking the due ones erases them as it hands them over. Ages come from the
 * monotonic clock, so setting the system's time does not shift them.
 */
#include "core/sync/pending_removals.hpp"

#include <algorithm>
#include <utility>

#include "core/security/validation.hpp"

namespace mw::sync {

PendingRemovals::PendingRemovals(std::chrono::milliseconds grace, const platform::Clock& clock)
    : grace_(grace), clock_(clock) {}

void PendingRemovals::hold(std::string_view note_id, std::filesystem::path path) {
  std::string id = security::ascii_lower(note_id);
  if (auto held = held_.find(id); held != held_.end()) {
    held->second.path = std::move(path);
    return;
  }
  const auto now = clock_.monotonic_now();
  held_.emplace(id, HeldRemoval{.note_id = id, .path = std::move(path), .since = now});
}

bool PendingRemovals::drop(std::string_view note_id) { return held_.erase(security::ascii_lower(note_id)) > 0; }

bool PendingRemovals::holds(std::string_view note_id) const {
  return held_.contains(security::ascii_lower(note_id));
}

std::vector<HeldRemoval> PendingRemovals::take_due() {
  const auto now = clock_.monotonic_now();
  std::vector<HeldRemoval> due;
  for (auto it = held_.begin(); it != held_.end();) {
    // Held at 1000 ms with a grace of 3000 ms, a removal is due from 4000 ms on.
    if (now - it->second.since >= grace_) {
      due.push_back(std::move(it->second));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  // The map was walked in id order; equal times keep that order.
  std::ranges::stable_sort(due, {}, &HeldRemoval::since);
  return due;
}

}  // namespace mw::sync
