/*
 * Rebuilds each tab's path by flattening the tree, finding the tab's note in the list and walking
 * backwards to its ancestors. A directory opened for one tab stays open for the tabs after it.
 */
#include "core/state/notebook/breadcrumb.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/state/notebook/directory.hpp"

namespace mw::store::breadcrumb {

namespace {

std::optional<std::size_t> position_of(const std::vector<TreeEntry>& entries, std::string_view id) {
  auto found = std::ranges::find(entries, id, &TreeEntry::id);
  if (found == entries.end()) return std::nullopt;
  return static_cast<std::size_t>(found - entries.begin());
}

}  // namespace

Result<void> update_breadcrumbs(NotebookState& state, CoreBackend& backend) {
  const std::size_t count = state.tabs.size();
  for (std::size_t index = 0; index < count; ++index) {
    // open_all receives the whole mutable state, so the index is checked again against the current
    // number of tabs.
    if (index >= state.tabs.size()) return std::unexpected(Error::invalid_state("tab index out of bounds"));
    const Note note = state.tabs[index].note;

    std::vector<TreeEntry> entries = state.root.tree_items(0);
    std::optional<std::size_t> at = position_of(entries, note.id);
    if (!at) {
      auto opened = directory::open_all(state, note.directory_id, backend);
      if (!opened) return std::unexpected(std::move(opened.error()));
      // The entries borrow their strings from the tree, so the list must be rebuilt after opening
      // directories.
      entries = state.root.tree_items(0);
      at = position_of(entries, note.id);
    }

    // Each entry above the note with a smaller depth than every one taken
    // so far is the next directory up.
    std::vector<std::string> crumbs{note.name};
    if (at) {
      std::uint64_t depth = entries[*at].depth;
      // For root 0, A 1, n1 2, B 1, n2 2, starting at n2 takes B, skips n1 and A, then takes root;
      // reversed, that reads root, B, n2.
      for (std::size_t j = *at; j-- > 0;) {
        if (entries[j].depth < depth) {
          crumbs.emplace_back(entries[j].name);
          depth = entries[j].depth;
        }
      }
    }
    std::ranges::reverse(crumbs);
    state.tabs[index].breadcrumbs = std::move(crumbs);
  }
  return {};
}

}  // namespace mw::store::breadcrumb
