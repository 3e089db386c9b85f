/*
 * Stores styled rows in flat arrays and rebuilds a Line on request. Each level records only ends:
 * a row's end in the runs, a run's end in the text, so a start is the previous end. That makes
 * rows append-only, and push must keep the three arrays in step.
 */
#include "tui/toolkit/packed_lines.hpp"

#include <algorithm>
#include <limits>

namespace mw::tui {

std::uint32_t PackedLines::style_index(const Style& style) {
  // Neighbouring spans often share a style, so the last hit is tried before the linear search; the
  // bound covers the empty table.
  if (last_style_ < styles_.size() && styles_[last_style_] == style) return static_cast<std::uint32_t>(last_style_);
  const auto found = std::find(styles_.begin(), styles_.end(), style);
  // For a new style this is the old size, which is the index push_back then fills.
  last_style_ = static_cast<std::size_t>(found - styles_.begin());
  if (found == styles_.end()) styles_.push_back(style);
  return static_cast<std::uint32_t>(last_style_);
}

void PackedLines::push(const Line& row) {
  const std::size_t row_start = runs_.size();
  for (const Span& span : row.spans) {
    if (span.content.empty()) continue;
    // Offsets are 32 bits: rows past 4 GiB of characters stay empty.
    if (text_.size() + span.content.size() > std::numeric_limits<std::uint32_t>::max()) break;
    text_ += span.content;
    const std::uint32_t style = style_index(span.style);
    // Merges only within this row, since extending an earlier row's run would move text into that
    // row. Spans "ab" and "c" in one style, then "d" in another, give runs ending at 3 and 4.
    if (runs_.size() > row_start && runs_.back().style == style) {
      runs_.back().end = static_cast<std::uint32_t>(text_.size());
    } else {
      runs_.push_back({static_cast<std::uint32_t>(text_.size()), style});
    }
  }
  // Recorded even when no run was added, so an empty row keeps its index.
  row_ends_.push_back(static_cast<std::uint32_t>(runs_.size()));
}

std::size_t PackedLines::held_bytes() const noexcept {
  return text_.capacity() + runs_.capacity() * sizeof(Run) + row_ends_.capacity() * sizeof(std::uint32_t) +
         styles_.capacity() * sizeof(Style);
}

void PackedLines::shrink_to_fit() {
  text_.shrink_to_fit();
  runs_.shrink_to_fit();
  row_ends_.shrink_to_fit();
}

Line PackedLines::line(std::size_t index) const {
  Line out;
  const std::size_t first = index == 0 ? 0 : row_ends_[index - 1];
  const std::size_t last = row_ends_[index];
  std::size_t start = first == 0 ? 0 : runs_[first - 1].end;
  out.spans.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    out.spans.emplace_back(std::string_view(text_).substr(start, runs_[i].end - start), styles_[runs_[i].style]);
    start = runs_[i].end;
  }
  return out;
}

std::vector<Line> PackedLines::lines(std::size_t first, std::size_t last) const {
  // Clamping last before first makes a reversed range come out empty.
  last = std::min(last, size());
  std::vector<Line> out;
  for (std::size_t i = std::min(first, last); i < last; ++i) out.push_back(line(i));
  return out;
}

}  // namespace mw::tui
