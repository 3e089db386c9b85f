#pragma once

// The order in which notes are listed: pinned notes first, each group in
// the order the provider gave. No sort by name or date.

#include <vector>

#include "desktop/models/note.hpp"

namespace mw::views::tree {

[[nodiscard]] std::vector<models::Note> pinned_first(std::vector<models::Note> notes);

}  // namespace mw::views::tree
