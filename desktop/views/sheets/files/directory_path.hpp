#pragma once

// The folders from the root down to one folder, found by following parent
// ids one lookup at a time. The caller does the lookups (they wait on the
// notebook): it asks `next_lookup()` for the id to look up and hands the
// answer to `found()`, until there is nothing left to look up.
//
// The walk ends at a root folder, and quietly at a parent that cannot be
// found (a failed lookup counts as one): the path then starts at the
// highest folder found. A notebook may hold a parent cycle, so the walk
// also ends at the first folder it has already met, and once the path
// holds `max_depth` folders.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/models/note.hpp"

namespace mw::views::sheets {

class DirectoryPathWalk {
 public:
  static constexpr std::size_t max_depth = 256;

  explicit DirectoryPathWalk(models::Directory directory);

  // The parent to look up next; none once the walk is over.
  [[nodiscard]] const std::optional<std::string>& next_lookup() const noexcept { return next_lookup_; }
  // The answer to `next_lookup()`: the folder, or none.
  void found(std::optional<models::Directory> parent);

  // Root first, the walked-from folder last.
  [[nodiscard]] std::vector<models::Directory> path() const;

 private:
  void take(models::Directory folder);

  // Walked-from folder first.
  std::vector<models::Directory> upward_;
  std::set<std::string> met_;
  std::optional<std::string> next_lookup_;
};

}  // namespace mw::views::sheets
