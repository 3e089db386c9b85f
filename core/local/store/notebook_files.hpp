#pragma once

// The notebook's own files, which no tool may turn into a note or overwrite
// with a mirror copy: everything in the data directory of the open database
// (database, lock, key file, version snapshots, conflict files) and in the
// configuration directory (session and device tokens), except the notes
// folder of each, whose files are ordinary note files.
//
// Reads the file system at the moment of the call only (but for what
// notebook_places keeps); takes no lock.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/local/db.hpp"
#include "core/notefiles/path_places.hpp"

namespace mw::local {

// The protected directory that holds `path`, or nothing when `path` is none
// of the notebook's own files. A directory holds a path that equals it or
// lies below it, by components, outside its "notes" folder; this is judged
// both on the path as written against the directories as written and on
// the path with every existing link resolved against the directories
// resolved, so a link never leads into the notebook's files, nor out of the
// notes folder into them. The protected directories are `db.data_dir()`
// (none for the memory storage) and the configuration directory of
// `db.user_paths()`.
// The protected directories of `db`, in the order they are judged.
[[nodiscard]] std::vector<std::filesystem::path> notebook_directories(const Db& db);

[[nodiscard]] std::optional<std::filesystem::path> notebook_directory_holding(const Db& db,
                                                                              const std::filesystem::path& path);

// Where a path from outside the notebook may lead (path_places::check_place):
// below the notes folder of the data directory (as the notebook holds it
// since it opened, Db::notes_held) and the configured roots of the
// "marblewick.toml" found from there (from the notes folder when it
// exists, else from the data directory); nowhere on the memory storage,
// which keeps no files; with that file's note extensions and exclusions
// (the default extensions and none without one). Its own directories are
// notebook_directories and, for the git storage, the repository its tables
// live in. Looked for once per handle and kept: read again when the file
// found changes (its modification or change time, size or identity), so a
// file made later where none was found is seen when the notebook opens
// again. A notes folder that is not there is remembered so while its
// parent stays unchanged (path_places::look_for_absence); one made after
// the notebook opened is held once seen, when it is a real folder.
[[nodiscard]] path_places::NotebookPlaces notebook_places(const Db& db);
// The same places as kept, not copied: for a read's one access. What they
// say of the notes folder (held, absent) is this access's until the next.
[[nodiscard]] std::shared_ptr<const path_places::NotebookPlaces> kept_notebook_places(const Db& db);

// A git-served notebook at its start: each file in a notes folder the
// daemon syncs (where such a notebook made them before it had a folder of
// its own) that carries the id of one of its notes is moved into its own
// notes folder, under its name or the first numbered one free, never over
// another file, and this device's stored path follows, whichever device
// (host name) stored a path there. Of several files of one note the one a
// stored path names goes (this device's first); a note whose file this
// device keeps in its own place already moves none. A file that cannot be
// moved, and each copy left, stays where it is. Said in the log (INFO with
// how many were moved, WARN for each copy left and for this device's stored
// paths there that lead to no file of their note). The daemon's removed
// folder (notes_folder::removed_folder_name of the data directory, where it
// keeps the files of notes deleted in the cloud) is searched too, for a
// note with no file of this device there or in its own folder: the file
// last written of it goes, said at INFO with where it came from, and the
// others stay. Then each note with no
// file of this device whose file lies in the notebook's own folder (its
// path stored under another host name: this machine's before a rename, a
// container's) takes that file as this device's, said at INFO. Nothing for
// any other notebook. Answers how many files it moved or took.
std::size_t take_in_older_note_files(Db& db);

// What this handle's last walk for a note's file found
// (note_file_search.hpp), kept with its places and dropped with them.
struct NoteSearchMemory;
[[nodiscard]] std::shared_ptr<NoteSearchMemory>& note_search_memory(const Db& db);

// Why a confined notebook meets a stored path of its device outside its
// folders, said after the refusal in the log.
inline constexpr std::string_view shared_device_hint =
    " (devices are known by host name: another notebook of this host on this branch, under another home or user, "
    "keeps its note paths under this device too)";

}  // namespace mw::local
