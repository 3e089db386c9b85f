#pragma once

// A note's file found by the id its metadata carries, for a note whose
// mapped file the user renamed or moved on disk while no file index was
// watching (the MCP server, the proxy server): the notebook's folders are
// walked once, on that miss only.
//
// Like every operation on a `Db`, this needs it exclusively.

#include <optional>
#include <string>

#include "core/local/db.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// The first file below the notebook's folders (notebook_places: the notes
// folder, then the configured roots) whose metadata names `note_id`, with a
// note extension, outside every hidden folder and every notebook's data
// directory (own_files::is_notebook_data_directory: another notebook's
// notes are never this one's), no link followed; `except` (the stale path)
// is passed over. None when there is none or the memory storage keeps no
// files.
[[nodiscard]] std::optional<std::string> find_note_file_by_id(const Db& db, const Uuid& note_id,
                                                              const std::string& except);

// For a note whose mapped file on this device is gone: its file found by
// id (find_note_file_by_id) and the note mapped there, as the file index
// would have it (on a handle for reads only the mapping stays as it was,
// logged, and the next read looks again). None without a mapping (a note
// that never had a file here is not searched for), while the mapped file
// is there, and when nothing is found.
[[nodiscard]] std::optional<std::string> refind_moved_note_file(Db& db, const Uuid& note_id);

}  // namespace mw::local
