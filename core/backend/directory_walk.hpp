#pragma once

// A walk over a directory and every directory below it, depth first with
// an explicit stack: each directory's notes, then its children pushed in
// the order the back end lists them, so the last child is visited first.
// The visited set keeps the walk finite when a directory is listed twice or
// the tree has a cycle (the local root is its own parent).

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"

namespace mw {

// Walks from `start` until `take` answers true for a directory's notes
// (given as a std::vector<Note>); the first failure of the back end ends
// the walk.
template <class Take>
Result<void> walk_directory_notes(CoreBackend& backend, std::string start, Take take) {
  std::set<std::string, std::less<>> visited;
  std::vector<std::string> stack{std::move(start)};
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

}  // namespace mw
