/*
 * Finds grapheme cluster breaks with ICU's character iterator, either storing them in a Clusters
 * value or only counting them. The constructor fills boundaries_ in ascending order from 0, and
 * the lookups rely on that order for their binary searches. Where ICU cannot be used, both ways
 * take each UTF-16 code unit as a cluster, so their counts agree.
 */
#include "core/text/graphemes.hpp"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace mw::graphemes {
namespace {

struct CloseBreaks {
  void operator()(UBreakIterator* breaks) const noexcept { ubrk_close(breaks); }
};

}  // namespace

Clusters::Clusters(std::u16string_view text) {
  boundaries_.push_back(0);
  if (text.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, CloseBreaks> breaks;
  // ICU counts in 32 bits; a longer text is taken one code unit at a time.
  if (text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    breaks.reset(ubrk_open(UBRK_CHARACTER, "", text.data(), static_cast<std::int32_t>(text.size()), &status));
  }
  // Both tests are needed: for a text too long for ICU nothing was opened, so status still reads
  // success and only the null pointer tells.
  if (U_FAILURE(status) || !breaks) {
    for (std::size_t at = 1; at <= text.size(); ++at) boundaries_.push_back(at);
    return;
  }
  // This stands at 0, which is already stored, so the loop adds the later breaks, the last being
  // the text's length.
  ubrk_first(breaks.get());
  for (std::int32_t next = ubrk_next(breaks.get()); next != UBRK_DONE; next = ubrk_next(breaks.get())) {
    boundaries_.push_back(static_cast<std::size_t>(next));
  }
}

std::size_t Clusters::offset_of(std::size_t index) const noexcept {
  return boundaries_[std::min(index, boundaries_.size() - 1)];
}

std::size_t Clusters::index_at(std::size_t offset) const noexcept {
  if (offset >= boundaries_.back()) return count();
  // The last start at or before the offset.
  const auto after = std::upper_bound(boundaries_.begin(), boundaries_.end(), offset);
  // With boundaries 0, 2, 3 and offset 1, upper_bound stops at the 2, entry 1, which gives cluster
  // 0.
  return static_cast<std::size_t>(after - boundaries_.begin()) - 1;
}

bool Clusters::is_boundary(std::size_t offset) const noexcept {
  return std::binary_search(boundaries_.begin(), boundaries_.end(), offset);
}

std::size_t count(std::u16string_view text) {
  if (text.empty()) return 0;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return text.size();
  UErrorCode status = U_ZERO_ERROR;
  // Counted as the breaks go by: no list of them for a long text.
  const std::unique_ptr<UBreakIterator, CloseBreaks> breaks(
      ubrk_open(UBRK_CHARACTER, "", text.data(), static_cast<std::int32_t>(text.size()), &status));
  if (U_FAILURE(status) || !breaks) return text.size();
  std::size_t clusters = 0;
  ubrk_first(breaks.get());
  while (ubrk_next(breaks.get()) != UBRK_DONE) ++clusters;
  return clusters;
}

}  // namespace mw::graphemes
