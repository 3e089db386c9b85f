/*
 * Turns J and K into a new sort order for the selected item, and Esc into leaving the mode.
 * `consume` picks the direction and `reorder_item` does the work: it sorts the siblings into
 * pairs, asks `calculate_new_sort_order` for a value, checks it with `passes_neighbour` and stores
 * it. Where the value would not get past the neighbour, the siblings are renumbered and the value
 * is worked out again. A pair's `position` points into the unsorted child list, so that list must
 * not change while the pairs are in use.
 */
#include "core/state/notebook/consume/reorder_mode.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace mw::store::reorder_mode {

namespace {

// Leaves room for repeated halving: between 1000 and 2000 the midpoints can be 1500, then 1250,
// and so on before the room runs out.
constexpr std::int64_t gap = 1000;

// The halving truncates toward zero, so close values give back one of the two: 3 and 4 make 7 / 2
// = 3.
std::optional<std::int64_t> midpoint(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum / 2;
}

// A sum overflows only when both operands have the same sign, so the sign of `b` alone tells which
// limit was crossed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// What the selection is reordered as: its id, its parent's id and its kind.
struct Item {
  std::string id;
  std::string parent_id;
  bool is_note = false;
};

std::optional<Item> selected_item(const NotebookState& state) {
  if (const Note* note = state.selected.note()) return Item{note->id, note->directory_id, true};
  if (const Directory* directory = state.selected.directory(); directory != nullptr && !is_root(*directory)) {
    return Item{directory->id, directory->parent_id, false};
  }
  return std::nullopt;
}

// The siblings by sort order; equal ones by `tie_name`, as the tree shows
// them.
template <class Sibling>
std::vector<SortOrderPair> sorted_pairs(const std::vector<Sibling>& siblings, auto sort_order_of, auto tie_name) {
  std::vector<SortOrderPair> pairs;
  pairs.reserve(siblings.size());
  for (std::size_t i = 0; i < siblings.size(); ++i) pairs.push_back({i, sort_order_of(siblings[i])});
  // A stable sort keeps the loaded order where both the sort order and the tie name are equal;
  // directories, which all give the same tie name, depend on this.
  std::ranges::stable_sort(pairs, [&](const SortOrderPair& a, const SortOrderPair& b) {
    if (a.sort_order != b.sort_order) return a.sort_order < b.sort_order;
    return tie_name(siblings[a.position]) < tie_name(siblings[b.position]);
  });
  return pairs;
}

// Whether `value` takes the item at `index` past its neighbour.
bool passes_neighbour(std::span<const SortOrderPair> pairs, std::size_t index, Direction direction,
                      std::int64_t value) noexcept {
  // Strict, so a tie does not count as passing. The neighbour is read without a bounds check: call
  // this only after `calculate_new_sort_order` gave a value for the same pairs, index and
  // direction, which proves that the neighbour exists.
  return direction == Direction::Down ? value > pairs[index + 1].sort_order : value < pairs[index - 1].sort_order;
}

NotebookTransition moved(Direction direction) {
  return NoteTreeTransition::ReorderMode{direction == Direction::Up ? ReorderCode::MovedUp : ReorderCode::MovedDown};
}

}  // namespace

std::optional<std::int64_t> calculate_new_sort_order(std::span<const SortOrderPair> pairs, std::size_t index,
                                                     Direction direction) noexcept {
  const std::size_t n = pairs.size();
  auto s = [&](std::size_t k) { return pairs[k].sort_order; };
  if (direction == Direction::Down) {
    // The empty case must come first: n is unsigned, and 0 - 1 would wrap to a huge value.
    if (n == 0 || index >= n - 1) return std::nullopt;
    if (index + 1 == n - 1) return saturating_add(s(index + 1), gap);
    // With 1000, 2000, 3000 and index 0 this is 2500, between the second and the third.
    return midpoint(s(index + 1), s(index + 2));
  }
  if (index == 0 || index - 1 >= n) return std::nullopt;
  if (index == 1) {
    // Half of a first value at or below −2000, less 1000, would not come
    // before it.
    if (s(0) <= -2 * gap) return saturating_add(s(0), -gap);
    // A first value of 1000 gives 500 - 1000 = -500.
    return s(0) / 2 - gap;
  }
  return midpoint(s(index - 2), s(index - 1));
}

Result<NotebookTransition> reorder_item(NotebookState& state, CoreBackend& backend, Direction direction) {
  std::optional<Item> item = selected_item(state);
  if (!item) return NotebookTransition::Nothing{};
  DirectoryItem* parent = state.root.find_mut(item->parent_id);
  if (parent == nullptr || !parent->children) return NotebookTransition::Nothing{};
  DirectoryItemChildren& children = *parent->children;

  std::vector<SortOrderPair> pairs =
      item->is_note
          ? sorted_pairs(
                children.notes, [](const Note& note) { return note.sort_order; },
                [](const Note& note) -> std::string_view { return note.name; })
          : sorted_pairs(
                children.directories, [](const DirectoryItem& child) { return child.directory.sort_order; },
                // The tree lists directories as loaded: no name decides.
                [](const DirectoryItem&) { return std::string_view(); });
  // Matched by id, because the selection holds its own copy and not a place in the list.
  const auto is_item = [&](const SortOrderPair& pair) {
    return item->is_note ? children.notes[pair.position].id == item->id
                         : children.directories[pair.position].directory.id == item->id;
  };
  const auto found = std::ranges::find_if(pairs, is_item);
  if (found == pairs.end()) return NotebookTransition::Nothing{};
  const auto index = static_cast<std::size_t>(found - pairs.begin());
  // The sibling at `position` of the children stored, and loaded, at `value`.
  const auto store = [&](std::size_t position, std::int64_t value) -> Result<void> {
    if (item->is_note) {
      Note& sibling = children.notes[position];
      if (auto done = backend.reorder_note({.note_id = sibling.id, .sort_order = value}); !done) return done;
      sibling.sort_order = value;
    } else {
      Directory& sibling = children.directories[position].directory;
      if (auto done = backend.reorder_directory({.directory_id = sibling.id, .sort_order = value}); !done) return done;
      sibling.sort_order = value;
    }
    return {};
  };
  std::optional<std::int64_t> sort_order = calculate_new_sort_order(pairs, index, direction);
  if (!sort_order) return NotebookTransition::Nothing{};
  // Take three notes at 0, the first moving down: the midpoint is 0, which is not above the
  // neighbour's 0. Renumbering makes them 1000, 2000, 3000, and the second calculation gives 2500.
  if (!passes_neighbour(pairs, index, direction, *sort_order)) {
    // Siblings that share values (every new note has 0) leave no room
    // between them: they are numbered apart first, in the order shown.
    // From the last, so a failure part-way keeps that order.
    for (std::size_t k = pairs.size(); k-- > 0;) {
      const std::int64_t value = static_cast<std::int64_t>(k + 1) * gap;
      if (pairs[k].sort_order == value) continue;
      if (auto stored = store(pairs[k].position, value); !stored) return std::unexpected(std::move(stored.error()));
      // The pairs must follow the stored values, since the next calculation reads them and not the
      // tree.
      pairs[k].sort_order = value;
    }
    sort_order = calculate_new_sort_order(pairs, index, direction);
    if (!sort_order || !passes_neighbour(pairs, index, direction, *sort_order)) return NotebookTransition::Nothing{};
  }

  // `found` is still valid here: renumbering changes values in `pairs` but never its size or
  // order.
  if (auto stored = store(found->position, *sort_order); !stored) return std::unexpected(std::move(stored.error()));
  // The selection is a separate copy of the note or directory, so without this it would keep the
  // old sort order.
  if (auto* note = std::get_if<Note>(&state.selected.value)) note->sort_order = *sort_order;
  if (auto* directory = std::get_if<Directory>(&state.selected.value)) directory->sort_order = *sort_order;
  return moved(direction);
}

Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event) {
  const Key* key = std::get_if<Key>(&event.value);
  if (key == nullptr) return NotebookTransition::Unhandled{std::move(event)};
  switch (key->kind()) {
    case Key::CapJ:
      return reorder_item(state, backend, Direction::Down);
    case Key::CapK:
      return reorder_item(state, backend, Direction::Up);
    case Key::Esc:
      state.return_to_selection_mode();
      return NoteTreeTransition::ReorderMode{ReorderCode::Left};
    default:
      return NotebookTransition::Unhandled{std::move(event)};
  }
}

}  // namespace mw::store::reorder_mode
