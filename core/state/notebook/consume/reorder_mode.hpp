#pragma once

// Reorder mode: the selected note or directory moves one place up or down
// among its siblings. A move renumbers nothing: the item gets one new sort
// order between the two siblings it is to stand between (smaller comes
// first), stored through the back end and then written into the tree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/event/event.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store::reorder_mode {

enum class Direction : std::uint8_t { Down, Up };

// A sibling: its place in its parent's list and its sort order.
struct SortOrderPair {
  std::size_t position = 0;
  std::int64_t sort_order = 0;

  bool operator==(const SortOrderPair&) const = default;
};

// The sort order that puts the item at `index` of `pairs` (ascending by
// sort order) one place further in `direction`, with s(k) the sort order
// at k:
//   down  none for the last item; before the last, s(last) + 1000
//         (saturating); else the midpoint of s(index + 1) and s(index + 2);
//   up    none for the first item; for the second, s(0) / 2 − 1000, or
//         s(0) − 1000 (saturating) when s(0) ≤ −2000, where half of it
//         would not come before it; else the midpoint of s(index − 2) and
//         s(index − 1).
// A midpoint whose sum leaves the 64-bit range is none. Divisions truncate
// toward zero.
[[nodiscard]] std::optional<std::int64_t> calculate_new_sort_order(std::span<const SortOrderPair> pairs,
                                                                   std::size_t index, Direction direction) noexcept;

// Moves the selected item one place in `direction`: answers ReorderMode
// MovedUp or MovedDown after the back end stored the new sort order and
// the tree's and the selection's copies took it (the list order stays).
// Nothing, without a back-end call, when no move can be made: nothing
// selected, a root directory, a parent not loaded or not open, the item
// missing from its list, the first item up or the last down, a midpoint
// out of range, or a new sort order equal to the item's own (siblings
// sharing one value). A back-end failure answers its error; nothing
// changes then.
[[nodiscard]] Result<NotebookTransition> reorder_item(NotebookState& state, CoreBackend& backend, Direction direction);

// Reorder mode's input: J moves down, K up (reorder_item); Esc leaves for
// the selection mode and answers ReorderMode Left; everything else comes
// back Unhandled. Only Esc leaves the mode.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event);

}  // namespace mw::store::reorder_mode
