/*
 * Moves pinned notes ahead with a stable partition: A, B (pinned), C, D (pinned) becomes B, D, A,
 * C.
 */
#include "desktop/views/tree/rows/pinned_first.hpp"

#include <algorithm>

namespace mw::views::tree {

std::vector<models::Note> pinned_first(std::vector<models::Note> notes) {
  std::stable_partition(notes.begin(), notes.end(), [](const models::Note& note) { return note.is_pinned; });
  return notes;
}

}  // namespace mw::views::tree
