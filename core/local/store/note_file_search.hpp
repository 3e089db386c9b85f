#pragma once

// A note's file found by the id its metadata carries, for a note whose
// mapped file the user renamed or moved on disk while no file index was
// watching (the MCP server, the proxy server).
//
// A walk reads every file of the notebook's folders, so what it finds is
// kept with the handle's places: each folder entered with its stamp and
// entries, and each file with its stamp and the id it carries. Until one of
// those folders changes (a file made, renamed, moved or removed in it, or
// a folder appearing), a look for any id is answered from that memory; a
// folder changed since brings the next look a walk of its own, which lists
// only the folders that changed and reads only the files whose stamp moved
// (a file written over in place changes no folder: one remembered carrying
// the id is read again before it is answered, one that took the id so is
// seen at the next walk).
// Times too recent to tell a later change apart are not trusted: such a
// folder is listed and such a file read again at the next walk, so the
// memory never hides a move made while the walk ran.
//
// Like every operation on a `Db`, this needs it exclusively.

#include <optional>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// The files below the notebook's folders (notebook_places: the notes
// folder, then the configured roots) whose metadata names `note_id`, in the
// walk's order: those with a note extension, outside every hidden folder
// and every notebook's data directory (platform::is_notebook_data_directory:
// another notebook's notes are never this one's), no link followed. A
// conflict copy (metadata::is_conflict_copy_name) is never the note, and
// `except` (the stale path) is passed over. Empty when there is none or the
// memory storage keeps no files.
[[nodiscard]] std::vector<std::string> find_note_files_by_id(const Db& db, const Uuid& note_id,
                                                             const std::string& except);

// The one file of find_note_files_by_id, with the note's mapping moved
// there as the file index would have it (on a handle for reads only the
// mapping stays as it was, logged, and the next read looks again); nothing
// when none carries the id. Where two or more carry it the note is moved
// to none of them: NotFound shared_note_id_refusal (core/error/not_found.hpp),
// naming two, which the client hears with it (logged as a warning once a
// walk found it).
[[nodiscard]] Result<std::optional<std::string>> move_to_file_carrying_id(Db& db, const Uuid& note_id,
                                                                          const std::string& stale);

// For a note whose mapped file on this device is gone: its file found by
// id, as move_to_file_carrying_id finds it. Nothing without a mapping (a
// note that never had a file here is not searched for), while the mapped
// file is there, and when nothing is found; the ambiguity's NotFound.
[[nodiscard]] Result<std::optional<std::string>> refind_moved_note_file(Db& db, const Uuid& note_id);

// Whether `text` (a note file's) names a note by a valid id in its
// metadata, its front matter's or its comment's, as the walk reads it.
[[nodiscard]] bool text_names_a_note(std::string_view text);

}  // namespace mw::local
