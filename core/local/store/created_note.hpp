#pragma once

// A note the system makes itself, with its own markdown file in the notes
// folder of the data directory from the start, so that every operation on
// note files works on it as on a file the user tracks.
//
// Needs the Db exclusively from the first step to the last, as every Db
// operation does.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::local {

// The record answered (CreatedNote) is declared in
// core/local/local_notebook.hpp, through which front ends reach it.

// Creates the note row (add_note: origin Created, a new time-ordered id) in
// `directory_id` under `name`, then, on a storage with a data directory:
//  1. a new file in the notes folder (notes_folder::create_note_file, the
//     folder created owner-only when missing) named after the note, holding
//     only the front matter's metadata block with the note's id;
//  2. that path as this device's mapping of the note;
//  3. when `content` is not empty, the content as
//     file_note::text_under_note_id has it (the note's id always in its
//     metadata) written through the one save (update_note_content of
//     note_save.hpp), and then that text
//     stored as the first snapshot.
// The row, the mapping and the text are one transaction, committed once the
// file holds the text: a process killed part-way leaves no row without its
// file (at most a file without a row).
// On the memory storage a non-empty `content` is stored and snapshotted the
// same way, and no file is made.
// Any failure but the snapshot's removes what the call made (the file, the
// mapping, the row) and is answered: add_note's errors; InvalidState "no
// device registered - cannot resolve note path" (before anything is
// written); notes_folder's errors; the mapping's and update_note_content's
// errors. A failed snapshot is kept in `snapshot_error`.
[[nodiscard]] Result<CreatedNote> create_note_with_file(Db& db, std::string_view directory_id, std::string name,
                                                        std::string_view content);

// The same for a row add_note_with_id makes (its errors first), without a
// first text.
[[nodiscard]] Result<CreatedNote> create_note_with_file(Db& db, const ops::AddNoteWithId& request);

}  // namespace mw::local
