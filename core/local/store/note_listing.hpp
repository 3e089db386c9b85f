#pragma once

// The walks below one directory, each read with two statements whatever the
// size of the tree: every directory row once, then the notes of the walked
// directories in the walk's order; and the walk up a directory's parents,
// one statement. The records answered (NoteListing, DirectoryTree) are the
// local notebook's own (core/local/local_notebook.hpp).
//
// A walk enters each directory once: a parent cycle stored in the table
// (which move_directory refuses to make, but an older or hand-edited
// database may hold) cannot make one loop.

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

// The same walk, each note handed to `sink` as its row is read; see
// each_note_below in core/local/local_notebook.hpp.
[[nodiscard]] Result<bool> each_note_below(Db& db, std::string_view start_id, bool recursive, unsigned max_depth,
                                           std::size_t limit, ListedNoteSink& sink);

// Everything below `start_id` (canonical); see read_directory_tree in
// core/local/local_notebook.hpp.
[[nodiscard]] Result<DirectoryTree> read_directory_tree(Db& db, std::string_view start_id);

// Whether `ancestor_id` is a parent on the chain above `directory_id`
// (canonical); see is_directory_below in core/local/local_notebook.hpp.
[[nodiscard]] Result<bool> is_directory_below(Db& db, std::string_view directory_id, std::string_view ancestor_id);

}  // namespace mw::local
