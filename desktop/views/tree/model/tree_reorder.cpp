#include "desktop/views/tree/model/tree_reorder.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace mw::views::tree {

namespace {

// The folder's notes in their new order, numbered from 0 with the gap;
// notes whose position is already right are not written again.
ReorderPlan renumbered_plan(const std::vector<const models::Note*>& others, std::size_t insert_at,
                            const std::string& moved_id) {
  ReorderPlan plan;
  plan.renumbered = true;
  std::int64_t position = 0;
  for (std::size_t index = 0; index <= others.size(); ++index) {
    if (index == insert_at) {
      plan.writes.emplace_back(moved_id, position);
      position += reorder_gap;
    }
    if (index == others.size()) break;
    if (others[index]->sort_order != position) plan.writes.emplace_back(others[index]->id, position);
    position += reorder_gap;
  }
  return plan;
}

ReorderPlan single_write(const std::string& moved_id, std::int64_t position) {
  ReorderPlan plan;
  plan.writes.emplace_back(moved_id, position);
  return plan;
}

}  // namespace

ReorderPlan plan_reorder(const std::vector<models::Note>& siblings_by_sort_order, const std::string& moved_id,
                         std::optional<std::string> before_id) {
  const models::Note* moved = nullptr;
  std::vector<const models::Note*> others;
  others.reserve(siblings_by_sort_order.size());
  for (const auto& note : siblings_by_sort_order) {
    if (note.id == moved_id) {
      if (moved == nullptr) moved = &note;
    } else {
      others.push_back(&note);
    }
  }

  if (!before_id) {
    if (others.empty()) return single_write(moved_id, moved != nullptr ? moved->sort_order : 0);
    std::int64_t after_last = 0;
    if (__builtin_add_overflow(others.back()->sort_order, reorder_gap, &after_last)) {
      return renumbered_plan(others, others.size(), moved_id);
    }
    return single_write(moved_id, after_last);
  }

  if (*before_id == moved_id) {
    if (moved == nullptr) return {};
    return single_write(moved_id, moved->sort_order);
  }
  const auto target =
      std::find_if(others.begin(), others.end(), [&](const models::Note* note) { return note->id == *before_id; });
  if (target == others.end()) return {};
  const auto index = static_cast<std::size_t>(target - others.begin());
  const std::int64_t t = (*target)->sort_order;

  if (index == 0) {
    std::int64_t before_first = 0;
    if (__builtin_sub_overflow(t, reorder_gap, &before_first)) return renumbered_plan(others, 0, moved_id);
    return single_write(moved_id, before_first);
  }
  const std::int64_t p = others[index - 1]->sort_order;
  // No whole number lies strictly between the two: sharing one would leave
  // the order to the names.
  if (p >= t || p == t - 1) return renumbered_plan(others, index, moved_id);
  // Rounds toward p, as p + (t - p) / 2 would, without its overflow.
  return single_write(moved_id, std::midpoint(p, t));
}

}  // namespace mw::views::tree
