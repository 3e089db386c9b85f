// The two walks over every directory of a back end. Depth first with an
// explicit stack from the root: each directory's notes, then its children
// pushed in the order the back end lists them, so the last child is
// visited first. The visited set keeps the walk finite when a directory is
// listed twice or the tree has a cycle (the local root is its own parent).

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

// Walks until `take` answers true for a directory's notes; the first
// failure of the back end ends the walk.
template <class Take>
Result<void> walk(CoreBackend& backend, Take take) {
  std::set<std::string, std::less<>> visited;
  std::vector<std::string> stack{backend.root_id()};
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(id).second) continue;
    auto notes = backend.fetch_notes({.directory_id = id});
    if (!notes) return std::unexpected(std::move(notes.error()));
    if (take(std::move(*notes))) return {};
    auto children = backend.fetch_directories({.parent_id = std::move(id)});
    if (!children) return std::unexpected(std::move(children.error()));
    for (Directory& child : *children) stack.push_back(std::move(child.id));
  }
  return {};
}

}  // namespace

Result<std::vector<Note>> App::collect_all_directory_notes(CoreBackend& backend) {
  std::vector<Note> all;
  auto walked = walk(backend, [&](std::vector<Note> notes) {
    std::ranges::move(notes, std::back_inserter(all));
    return false;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return all;
}

Result<std::optional<Note>> App::find_note_in_directory_tree(CoreBackend& backend, std::string_view note_id) {
  std::optional<Note> found;
  auto walked = walk(backend, [&](std::vector<Note> notes) {
    const auto match = std::ranges::find(notes, note_id, &Note::id);
    if (match == notes.end()) return false;
    found = std::move(*match);
    return true;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return found;
}

}  // namespace mw::tui
