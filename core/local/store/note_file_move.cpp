/*
 * Gives a note a new path and, where it can, renames its file to match. A first step decides
 * whether there is a file to move and opens both folders; the rename then works through those open
 * folders, and the mapping is recorded after it. Where no move is due, only the mapping is
 * recorded. Mirrors are re-pointed last, once file and mapping agree.
 */
#include "core/local/store/note_file_move.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// Owns both opened folders from the checks until the rename and its possible undo, so all of them
// act on the same folders even if a path is changed meanwhile.
struct Move {
  path_places::OpenedPlace from;
  path_places::OpenedPlace to;
  std::string old_path;
};

// The rename the new path asks for, when there is one to make.
Result<std::optional<Move>> move_to_make(Db& db, const Uuid& device, const Uuid& note, const std::string& new_path) {
  if (db.storage_kind() == Storage::Kind::Memory) return std::nullopt;
  auto current = security::validate_uuid(db.current_device_id().value_or(""));
  if (!current || *current != device) return std::nullopt;
  auto mapped = fetch_note_path(db, device, note);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  if (!*mapped || **mapped == new_path) return std::nullopt;
  const path_places::NotebookPlaces places = notebook_places(db);
  const bool confined = db.note_paths_confined();

  auto from = path_places::open_note_place(places, fs::path(**mapped), confined, note.text());
  // An old path that cannot be reached or read does not fail the request: there is just no file to
  // take along. The new path differs, as a refusal there is returned as an error.
  if (!from || !*from) return std::nullopt;
  auto text = security::read_file_at((*from)->fd(), (*from)->name, **mapped, security::FinalLink::Refuse);
  if (!text) return std::nullopt;
  auto document = ParsedDocument::parse(*text);
  // A file at the old path that does not carry this note's id may belong to something else, so it
  // stays where it is.
  if (!document || !file_note::carries_note_id(*document, note.text())) return std::nullopt;

  auto to = path_places::open_note_place(places, fs::path(new_path), confined, note.text());
  if (!to) return std::unexpected(std::move(to.error()));
  if (!*to) return std::nullopt;
  struct stat status {};
  // Success means the name is taken, even by a dangling link, since links are not followed.
  if (::fstatat((*to)->fd(), (*to)->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return std::nullopt;
  return Move{std::move(**from), std::move(**to), std::move(**mapped)};
}

}  // namespace

Result<void> set_note_path_moving_file(Db& db, const ops::SetNotePath& request) {
  auto device = security::validate_uuid(request.device_id);
  if (!device) return std::unexpected(std::move(device.error()));
  auto note = security::validate_uuid(request.note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  const std::string new_path = request.local_path;

  auto move = move_to_make(db, *device, *note, new_path);
  if (!move) return std::unexpected(std::move(move.error()));
  if (!*move) return set_note_path(db, *device, *note, new_path);

  Move& m = **move;
  // The earlier look at the new path can be outdated by now; RENAME_NOREPLACE makes the kernel
  // refuse with EEXIST instead of overwriting.
  if (::renameat2(m.from.fd(), m.from.name.c_str(), m.to.fd(), m.to.name.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    // Something came to the new path meanwhile: it is judged as any file there.
    if (error == EEXIST) return set_note_path(db, *device, *note, new_path);
    return std::unexpected(Error::file_write(
        fmt::format("move note file {} to {}: {}", m.old_path, new_path, os_error_message(error))));
  }
  if (auto recorded = set_note_path(db, *device, *note, new_path); !recorded) {
    // The undo does not overwrite either: if a file has come to the old name, the note's file
    // stays at the new path and this is logged. The caller gets the recording error in both cases.
    if (::renameat2(m.to.fd(), m.to.name.c_str(), m.from.fd(), m.from.name.c_str(), RENAME_NOREPLACE) != 0) {
      spdlog::error("A note's file moved for its new path could not be put back note_id={} path={} error={}", *note,
                    new_path, os_error_message(errno));
    }
    return recorded;
  }
  spdlog::info("Moved a note's file to its new path note_id={} old_path={} new_path={}", *note, m.old_path, new_path);
  // The file's mirrors follow it, as they follow a rename the watcher sees.
  if (auto mirrors = update_moved_mirror_source_path(db, m.old_path, new_path); !mirrors) {
    // Only logged, because the move and its mapping already stand.
    spdlog::warn("Mirrors of a moved note file not re-pointed old_path={} new_path={} error={}", m.old_path, new_path,
                 mirrors.error().display());
  }
  return {};
}

}  // namespace mw::local
