#pragma once

// A listing of the notes below one directory, read with two statements
// whatever the size of the tree: every directory row once, then the notes of
// the walked directories in the walk's order. The record answered
// (NoteListing) is the local notebook's own (core/local/local_notebook.hpp).

#include <cstddef>
#include <string_view>

#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::local {

// Depth first from `start_id` (canonical): a directory's own notes (in the
// order `fetch_notes` answers them) before those of its children (in the
// order `fetch_directories` answers them), down to `max_depth` levels below
// the start (the start is level 0), or the start alone when not
// `recursive`; at most `limit` notes, the first ones of that order. An id
// that names no directory lists nothing.
// Fails with a statement's error, or RowConversion for an undecodable row.
[[nodiscard]] Result<NoteListing> list_notes_below(Db& db, std::string_view start_id, bool recursive,
                                                   unsigned max_depth, std::size_t limit);

}  // namespace mw::local
