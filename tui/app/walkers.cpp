// The two walks over every directory of a back end, from the root.

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/directory_walk.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {

// All or nothing: when the walk fails part way, the notes gathered so far are dropped and the
// error is returned.
Result<std::vector<Note>> collect_all_directory_notes(CoreBackend& backend) {
  std::vector<Note> all;
  auto walked = walk_directory_notes(backend, backend.root_id(), [&](std::vector<Note> notes) {
    std::ranges::move(notes, std::back_inserter(all));
    // False lets the walk go on to the next directory; the search below returns true to end it at
    // the first match.
    return false;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return all;
}

// A note that is nowhere in the tree is a success holding nothing; an error means the walk itself
// failed.
Result<std::optional<Note>> find_note_in_directory_tree(CoreBackend& backend, std::string_view note_id) {
  std::optional<Note> found;
  auto walked = walk_directory_notes(backend, backend.root_id(), [&](std::vector<Note> notes) {
    const auto match = std::ranges::find(notes, note_id, &Note::id);
    if (match == notes.end()) return false;
    found = std::move(*match);
    return true;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return found;
}

}  // namespace mw::tui
