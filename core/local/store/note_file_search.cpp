#include "core/local/store/note_file_search.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error/not_found.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

// A folder the walk entered, as it was just before its entries were read
// (none: not there).
struct SearchedFolder {
  std::string path;
  // A configured root may be reached through a link; below it nothing is.
  bool follow = false;
  std::optional<path_places::FolderStamp> stamp;
};

struct NoteSearchMemory {
  std::vector<SearchedFolder> folders;
  // The files carrying each id (lower-cased), in the walk's order.
  std::unordered_map<std::string, std::vector<std::string>> files_by_id;
  // No folder's times were so recent that a change after the walk could
  // share them.
  bool trusted = false;
  // The ids whose many files this walk's memory has said.
  std::set<std::string, std::less<>> said;
};

namespace {

SearchedFolder folder_as_now(std::string path, bool follow) {
  auto stamp = path_places::folder_stamp(path, follow);
  return {.path = std::move(path), .follow = follow, .stamp = stamp};
}

// The id the text's metadata carries: the block the notebook writes read
// without a YAML parser, any other form as the injector reads it.
std::optional<std::string> carried_id(std::string_view text) {
  if (auto own = frontmatter_injector::read_own_block(text)) return std::string(own->id);
  if (!frontmatter_injector::may_carry_metadata(text)) return std::nullopt;
  return frontmatter_injector::extract_existing_uuid(text);
}

bool searched_note_extension(const fs::path& path, const std::vector<std::string>& extensions) {
  const auto extension = security::lexical_extension(path.native());
  if (!extension) return false;
  for (const std::string& wanted : extensions) {
    if (security::equals_ignoring_ascii_case(*extension, wanted)) return true;
  }
  return false;
}

std::shared_ptr<NoteSearchMemory> walk(const Db& db) {
  auto memory = std::make_shared<NoteSearchMemory>();
  const auto started = db.clock().wall_now();
  const path_places::NotebookPlaces places = notebook_places(db);
  for (const fs::path& root : places.folders) {
    memory->folders.push_back(folder_as_now(display_path(root), true));
    if (!memory->folders.back().stamp) continue;
    std::error_code error;
    // Links are never followed: a directory link is walked past, a file
    // link is no note's file.
    fs::recursive_directory_iterator entry(root, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && entry != end; entry.increment(error)) {
      std::error_code unread;
      const fs::file_status status = entry->symlink_status(unread);
      if (unread) continue;
      if (fs::is_directory(status)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with('.') || platform::is_notebook_data_directory(entry->path())) {
          entry.disable_recursion_pending();
        } else {
          // Taken before the iterator reads its entries.
          memory->folders.push_back(folder_as_now(display_path(entry->path()), false));
        }
        continue;
      }
      if (!fs::is_regular_file(status) || !searched_note_extension(entry->path(), places.extensions)) continue;
      if (cleanup::is_conflict_copy_name(entry->path().filename().native())) continue;
      auto text = security::read_to_string_no_follow(entry->path());
      if (!text) continue;
      auto id = carried_id(*text);
      if (!id || !security::is_uuid(*id)) continue;
      memory->files_by_id[security::ascii_lower(*id)].push_back(display_path(entry->path()));
    }
  }
  memory->trusted = std::ranges::all_of(memory->folders, [&](const SearchedFolder& folder) {
    return !folder.stamp || path_places::settled(*folder.stamp, started);
  });
  return memory;
}

// Whether every folder the walk entered is as it was then.
bool unchanged(const NoteSearchMemory& memory) {
  if (!memory.trusted) return false;
  return std::ranges::all_of(memory.folders, [](const SearchedFolder& folder) {
    return path_places::folder_stamp(folder.path, folder.follow) == folder.stamp;
  });
}

std::shared_ptr<NoteSearchMemory> current_memory(const Db& db) {
  if (std::shared_ptr<NoteSearchMemory> kept = note_search_memory(db); kept && unchanged(*kept)) return kept;
  // Kept only once walked: the walk reads the places, which may be read
  // again meanwhile.
  std::shared_ptr<NoteSearchMemory> fresh = walk(db);
  note_search_memory(db) = fresh;
  return fresh;
}

}  // namespace

bool text_names_a_note(std::string_view text) {
  // The notebook's own block is one only with a valid id.
  if (frontmatter_injector::read_own_block(text)) return true;
  if (!frontmatter_injector::may_carry_metadata(text)) return false;
  auto id = frontmatter_injector::extract_existing_uuid(text);
  return id && security::is_uuid(*id);
}

std::vector<std::string> find_note_files_by_id(const Db& db, const Uuid& note_id, const std::string& except) {
  if (!db.data_dir()) return {};
  for (bool walked_again = false;; walked_again = true) {
    const std::shared_ptr<NoteSearchMemory> memory = current_memory(db);
    std::vector<std::string> found;
    auto files = memory->files_by_id.find(security::ascii_lower(note_id.text()));
    if (files != memory->files_by_id.end()) {
      for (const std::string& path : files->second) {
        if (path != except) found.push_back(path);
      }
    }
    // A file written over in place changes no folder: what the memory
    // answers is read again before it counts.
    if (walked_again || found.size() != 1) return found;
    auto text = security::read_to_string_no_follow(found.front());
    auto id = text ? carried_id(*text) : std::nullopt;
    if (id && security::equals_ignoring_ascii_case(*id, note_id.text())) return found;
    note_search_memory(db).reset();
  }
}

Result<std::optional<std::string>> move_to_file_carrying_id(Db& db, const Uuid& note_id, const std::string& stale) {
  if (db.storage_kind() == Storage::Kind::Memory) return std::nullopt;
  auto device = security::validate_uuid(db.current_device_id().value_or(""));
  if (!device) return std::nullopt;
  std::vector<std::string> found = find_note_files_by_id(db, note_id, stale);
  if (found.empty()) return std::nullopt;
  if (found.size() > 1) {
    std::string text = shared_note_id_refusal(found[0], found[1], note_id.text(), stale);
    std::shared_ptr<NoteSearchMemory>& memory = note_search_memory(db);
    if (memory && memory->said.insert(note_id.text()).second) {
      spdlog::warn("More than one file carries a note's id; the note is moved to neither note_id={} old_path={} "
                   "files={}, {}",
                   note_id, stale, found[0], found[1]);
    }
    return std::unexpected(Error::not_found(std::move(text)));
  }
  if (auto written = set_note_path(db, *device, note_id, found.front()); !written) {
    spdlog::info("Found a note's file moved on disk, its mapping left for a write note_id={} path={} error={}",
                 note_id, found.front(), written.error().display());
    return std::optional<std::string>(std::move(found.front()));
  }
  spdlog::info("Found a note's file moved on disk by its id note_id={} old_path={} new_path={}", note_id, stale,
               found.front());
  return std::optional<std::string>(std::move(found.front()));
}

Result<std::optional<std::string>> refind_moved_note_file(Db& db, const Uuid& note_id) {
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
  return move_to_file_carrying_id(db, note_id, **mapped);
}

}  // namespace mw::local
