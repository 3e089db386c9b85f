#pragma once

// The last listing `list_notes` answered, kept with where the notebook's
// rows stood when it was read (local::ChangeStamp). While they stand there
// the same listing is answered again from it, byte for byte: an unchanged
// notebook lists the same, and reading and writing it anew cost a listing
// of thousands of notes most of its time on the server.

#include <cstddef>
#include <string>

#include "core/local/local_notebook.hpp"

namespace mw::mcp::tools {

// Where the first note the limit left out lies: none left out, in the
// listing's start itself, or in a directory below it.
enum class ListingCut { none, in_start, below_start };

struct ListingMemo {
  bool held = false;
  local::ChangeStamp stamp;
  // What was listed.
  std::string start_id;
  bool recursive = true;
  unsigned max_depth = 0;
  std::size_t limit = 0;
  // What was answered: the embedded text, and where the limit cut it.
  std::string text;
  ListingCut cut = ListingCut::none;
};

}  // namespace mw::mcp::tools
