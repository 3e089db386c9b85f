/*
 * Tracks how many units the text and its baseline share at each end, so that an edit only narrows
 * those counts and rereads the middle.
 */
#include "desktop/state/editor_save_state.hpp"

#include <algorithm>
#include <cstddef>

#include "core/text/utf16.hpp"

namespace mw::state {

void UnsavedText::compare(std::u16string_view text, std::u16string_view baseline) {
  const utf16::SharedEnds ends = utf16::shared_ends(text, baseline);
  same_head_ = ends.prefix;
  same_tail_ = ends.suffix;
  unsaved_ = text.size() != baseline.size() || same_head_ != text.size();
}

void UnsavedText::compare_after_edit(std::u16string_view text, std::u16string_view baseline, std::size_t position,
                                     std::size_t removed, std::size_t old_size) {
  same_head_ = std::min(same_head_, position);
  // An edit leaves only the units behind it known: with old_size 10, position 4 and removed 2, at
  // most 4 remain.
  same_tail_ = std::min(same_tail_, old_size - std::min(old_size, position + removed));
  if (text.size() != baseline.size()) {
    unsaved_ = true;
    return;
  }
  const std::size_t head = std::min(same_head_, text.size());
  // The tail may not reach into the head, or units would be counted twice.
  const std::size_t end = text.size() - std::min(same_tail_, text.size() - head);
  const auto differs = std::mismatch(text.begin() + static_cast<std::ptrdiff_t>(head),
                                     text.begin() + static_cast<std::ptrdiff_t>(end),
                                     baseline.begin() + static_cast<std::ptrdiff_t>(head));
  same_head_ = static_cast<std::size_t>(differs.first - text.begin());
  unsaved_ = same_head_ != end;
  if (!unsaved_) same_head_ = text.size();
}

}  // namespace mw::state
