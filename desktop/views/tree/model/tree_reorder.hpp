#pragma once

// Where a note dragged within its folder lands: just before the note it is
// dropped on, in the gap between that note and the one before it. When no
// such gap is left, or the arithmetic would leave the 64-bit range, the
// folder's notes are numbered anew so that none shares a position.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/note.hpp"

namespace mw::views::tree {

// The distance kept between neighbours placed at a folder's edge or
// numbered anew.
inline constexpr std::int64_t reorder_gap = 1000;

struct ReorderPlan {
  // Note id and new sort position, in the folder's new order. The moved
  // note is always among them, even when its position stays the same.
  std::vector<std::pair<std::string, std::int64_t>> writes;
  // Every note of the folder was given a new position, 0, 1000, 2000, ...
  bool renumbered = false;
};

// `siblings_by_sort_order` are the folder's notes, smallest position first
// (they may include the moved note). The moved note goes before `before_id`,
// or after the last note when there is none. Nothing is written when
// `before_id` names no sibling; dropped on itself, the note keeps its
// position.
[[nodiscard]] ReorderPlan plan_reorder(const std::vector<models::Note>& siblings_by_sort_order,
                                       const std::string& moved_id, std::optional<std::string> before_id);

}  // namespace mw::views::tree
