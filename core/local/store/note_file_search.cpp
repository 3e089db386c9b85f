#include "core/local/store/note_file_search.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

bool searched_note_extension(const fs::path& path, const std::vector<std::string>& extensions) {
  const auto extension = security::lexical_extension(path.native());
  if (!extension) return false;
  for (const std::string& wanted : extensions) {
    if (security::equals_ignoring_ascii_case(*extension, wanted)) return true;
  }
  return false;
}

bool searched_file_names_note(const fs::path& file, const Uuid& note_id) {
  auto text = security::read_to_string_no_follow(file);
  if (!text) return false;
  auto document = ParsedDocument::parse(*text);
  return document && file_note::carries_note_id(*document, note_id.text());
}

}  // namespace

std::optional<std::string> find_note_file_by_id(const Db& db, const Uuid& note_id, const std::string& except) {
  if (!db.data_dir()) return std::nullopt;
  const path_places::NotebookPlaces places = notebook_places(db);
  for (const fs::path& folder : places.folders) {
    std::error_code error;
    // Links are never followed: a directory link is walked past, a file
    // link is no note's file.
    fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && entry != end; entry.increment(error)) {
      std::error_code unread;
      const fs::file_status status = entry->symlink_status(unread);
      if (unread) continue;
      if (fs::is_directory(status)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with('.') || own_files::is_notebook_data_directory(entry->path())) {
          entry.disable_recursion_pending();
        }
        continue;
      }
      if (!fs::is_regular_file(status) || !searched_note_extension(entry->path(), places.extensions)) continue;
      const std::string path = display_path(entry->path());
      if (path != except && searched_file_names_note(entry->path(), note_id)) return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> refind_moved_note_file(Db& db, const Uuid& note_id) {
  if (db.storage_kind() == Storage::Kind::Memory) return std::nullopt;
  auto device = security::validate_uuid(db.current_device_id().value_or(""));
  if (!device) return std::nullopt;
  auto mapped = fetch_note_path(db, *device, note_id);
  if (!mapped || !*mapped) return std::nullopt;
  // Gone, not refused: a path that now leads through a link is no file moved
  // away, and the note stays unread rather than answered from elsewhere.
  auto place = path_places::open_note_place(notebook_places(db), fs::path(**mapped), db.note_paths_confined(),
                                            note_id.text());
  if (!place) return std::nullopt;
  struct stat status {};
  if (*place && ::fstatat((*place)->fd(), (*place)->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return std::nullopt;
  }
  auto found = find_note_file_by_id(db, note_id, **mapped);
  if (!found) return std::nullopt;
  if (auto written = set_note_path(db, *device, note_id, *found); !written) {
    spdlog::info("Found a note's file moved on disk, its mapping left for a write note_id={} path={} error={}",
                 note_id, *found, written.error().display());
    return found;
  }
  spdlog::info("Found a note's file moved on disk by its id note_id={} old_path={} new_path={}", note_id, **mapped,
               *found);
  return found;
}

}  // namespace mw::local
