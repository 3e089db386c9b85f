#pragma once

// Where a path that comes from outside the notebook (a proxy client's) may
// lead: only to a note file where the notebook itself puts or tracks them,
// below its notes folder or a directory its configuration tracks, that the
// watcher would track and that is no other note's; never through a
// symbolic link, never to one of the notebook's own files.
//
// Reads the file system at the moment of the call only; keeps no state,
// takes no lock, and may run on any thread. A link made after the check is
// not seen.

#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/file_stamp.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::path_places {

// A folder the user names, resolved once when the notebook opens: opened
// then (a link the user set up beforehand followed to where it leads), so
// that every later access goes beneath this descriptor without following
// a link, and a link put in its place afterwards is seen as not this one.
struct HeldFolder {
  security::UniqueFd directory;  // O_PATH
  // Where it really lies, every link resolved.
  std::filesystem::path real;
  // The name the user gave was a link to it.
  bool through_link = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// `folder` opened as HeldFolder says; none when it is not there (or not a
// folder) now.
[[nodiscard]] std::shared_ptr<const HeldFolder> hold_folder(const std::filesystem::path& folder);

// How a folder looked: its identity and times, which an entry made,
// renamed or removed in it moves.
using FolderStamp = platform::FileStamp;

// `folder`'s stamp now (a final link followed with `follow`); none when it
// is not there or no folder.
[[nodiscard]] std::optional<FolderStamp> folder_stamp(const std::filesystem::path& folder, bool follow);

// Whether the stamp's times lie far enough before `now` (the wall clock's)
// that a change made after the stamp was taken moves them: well above the
// coarsest tick a file system's clock moves by.
[[nodiscard]] bool settled(const FolderStamp& stamp, std::chrono::system_clock::time_point now);

// `folder` looked at now: whether no entry is at its name (a link there is
// one), and what to remember that by while the folder that would hold it
// stays as it was (its parent's stamp, one look instead of two at the name
// per access): none where the parent cannot be read or is not settled.
struct AbsenceLook {
  bool absent = false;
  std::optional<FolderStamp> lasting;
};
[[nodiscard]] AbsenceLook look_for_absence(const std::filesystem::path& folder,
                                           std::chrono::system_clock::time_point now);

// Whether `folder` is still absent as a look found it: `parent` is its
// parent's stamp then, unchanged since.
[[nodiscard]] bool still_absent(const std::filesystem::path& folder, const FolderStamp& parent);

struct NotebookPlaces {
  // The folders note files may lie below: the notes folder, then the
  // configured roots.
  std::vector<std::filesystem::path> folders;
  // The notes folder (the first of `folders`) as the notebook opened it,
  // when it was there then: a link to it set up beforehand is the user's,
  // and its files are reached beneath it.
  std::shared_ptr<const HeldFolder> notes_held;
  // The notes folder was not there at this access (AbsentFolder): no file
  // lies in it, and nothing at its name is looked at.
  bool notes_absent = false;
  // The notebook's own directories, judged as own_files::directory_holding
  // judges them.
  std::vector<std::filesystem::path> own_directories;
  // Folders of another notebook's note files (for a git-served notebook,
  // the notes folder the daemon syncs): nothing below one is this
  // notebook's, whatever else holds it.
  std::vector<std::filesystem::path> others_folders;
  // The note extensions (ASCII case ignored) and the exclude patterns of
  // the configuration.
  std::vector<std::string> extensions;
  std::vector<std::string> exclude;
};

// What the "marblewick.toml" that MarblewickConfig::discover_from finds from
// `start` says of note files.
struct ConfiguredPlaces {
  // MarblewickConfig::root_directories, against that file's directory.
  std::vector<std::filesystem::path> roots;
  std::vector<std::string> extensions;
  std::vector<std::string> exclude;
  // The file found, none without one.
  std::optional<std::filesystem::path> file;
};

// No roots, the default extensions and no exclusion when no file is found
// or it cannot be read.
[[nodiscard]] ConfiguredPlaces configured_places(const std::filesystem::path& start,
                                                 const platform::UserPaths& paths);

// Success when `path` may become the file of the note `note_id`: it lies
// strictly below one of `places.folders` (as written, made absolute, or
// with its links resolved), no component of it below that folder is a
// symbolic link, dangling or not (a configured root itself may be one, the
// notes folder may not: open_note_place holds it to the same rule), and it
// is a file the watcher would track there: its
// name has one of `places.extensions`, no folder of it below that folder
// is hidden (a name starting with "."), and no exclude pattern takes it or
// a folder on its way, as watcher::PathFilter judges them against the
// folders. Missing components are fine: a note's file may not exist yet;
// an existing entry must be a file that carries `note_id`, so that a note
// never takes over a file of another note or of the user's. Refusals are
// Validation, checked in this order ({path} with undecodable bytes
// replaced):
//   "path contains null byte"
//   "path is not absolute: {path}"                  (the empty text too)
//   "path is not in normal form: {path}"            (a "." or ".." component,
//                                                    a trailing separator)
//   "the notes folder is a symbolic link, and notes are never read or
//    written through one: {notes folder} (make it a real folder)"
//   "path is one of the notebook's own files: {path}"
//   "path is in another notebook's notes folder: {path}"
//   "path passes through a symbolic link: {link}"   (when a folder holds it)
//   "path is outside the notes folder and the configured roots: {path}"
//   "path is not a note file: {path}"               (its extension)
//   "path passes through a hidden folder: {folder}"
//   "path is excluded by the configuration: {path}"
//   "path holds a file that is not this note's: {path}"
[[nodiscard]] Result<void> check_place(const NotebookPlaces& places, std::string_view path,
                                       std::string_view note_id);

// The folder a new note's file is made in, for `notes_folder` (the first
// of `places.folders`): the folder itself when it is no link (or none at
// all), where the held notes folder really lies while a link the user set
// up before the notebook opened still leads there; otherwise check_place's
// refusal of a notes folder that is a link.
[[nodiscard]] Result<std::filesystem::path> notes_folder_to_create_in(const NotebookPlaces& places,
                                                                      const std::filesystem::path& notes_folder);

// Whether `path` lies strictly below one of `places.folders`, as written,
// made absolute or with its links resolved; nothing on disk is judged.
[[nodiscard]] bool within_places(const NotebookPlaces& places, const std::filesystem::path& path);

// The folder of a stored note path about to be read or written, opened so
// that the file's name is looked up in it and nowhere else.
struct OpenedPlace {
  security::UniqueFd directory;
  std::filesystem::path name;
  // The notes folder held since the notebook opened, when the file lies
  // directly in it: no descriptor of its own is opened then.
  std::shared_ptr<const HeldFolder> held;
  // Neither: a path outside every folder opened for its file alone
  // (Reach::File), `name` the whole path.
  [[nodiscard]] int fd() const noexcept {
    if (directory.is_open()) return directory.get();
    return held ? held->directory.get() : AT_FDCWD;
  }
};

// What the caller of open_note_place does at the path: reads and writes
// entries of its folder, or opens the file alone (a read that keeps
// nothing for a write).
enum class Reach { Folder, File };

// Opens the folder holding the file at `path` (a note's stored path) for one
// read or write. Below one of `places.folders` (as written, made absolute,
// or below where that folder really is), each folder on the way is opened
// from that folder down without following a link; the notes folder (the
// first of `places.folders`) must be no link itself, a configured root may
// be one. Nothing when a folder on the way is missing. A path below a
// notes folder that is a link gets check_place's Validation for it,
// confined or not.
// With `confined` the path must also pass check_place for `note_id`, what
// lies at the path judged in the opened folder: nothing there yet, an
// empty file, or a file that carries `note_id` (a stored path may come from whoever wrote
// the notebook's rows, never from the note itself). Any refusal is NotFound
// "note file path not allowed: {path}: {reason}". Without it, `note_id` is
// not used, a link on the way below a folder is refused the same way and a
// path outside every folder (the user's own choice) is reached as the
// system reaches it (for Reach::File not opened at all: the file is opened
// by its whole path); other failures are FileRead with the system's reason.
// A path below one of `places.others_folders` is refused either way, as
// NotFound "note file path not allowed: {path}: path is in another
// notebook's notes folder: {path}".
[[nodiscard]] Result<std::optional<OpenedPlace>> open_note_place(const NotebookPlaces& places,
                                                                 const std::filesystem::path& path, bool confined,
                                                                 std::string_view note_id,
                                                                 Reach reach = Reach::Folder);

}  // namespace mw::path_places
